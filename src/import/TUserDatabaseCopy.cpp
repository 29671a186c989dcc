#include "import/TUserDatabaseCopy.h"

#include <unistd.h>

namespace kestrova::import {

TUserDatabaseCopy::TUserDatabaseCopy(const std::string& target, const std::string& shipped)
{
    namespace fs = std::filesystem;
    const fs::path file(target);
    std::error_code ec;
    if (fs::exists(file, ec))
        return;
    try {
        // The folder is needed even with nothing to copy: the new file is made there.
        for (fs::path folder = file.parent_path(); !folder.empty() && !fs::exists(folder, ec);
             folder = folder.parent_path()) {
            FFolders.push_back(folder);
            if (folder == folder.parent_path())
                break;
        }
        fs::create_directories(file.parent_path());
        // The folders made for it are the user's alone: another user on the
        // machine does not even see which cities there are.
        for (const auto& folder : FFolders)
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        if (!fs::is_regular_file(shipped, ec))
            return;
        // Copied beside the target and renamed into place, so the program
        // never sees half a database.
        const fs::path temp = file.parent_path() / (file.filename().string() + ".copy-" + std::to_string(::getpid()));
        try {
            fs::copy_file(shipped, temp, fs::copy_options::overwrite_existing);
            fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
            fs::rename(temp, file);
        } catch (...) {
            fs::remove(temp, ec);
            throw;
        }
        FMade = file;
    } catch (...) {
        Undo();
        throw;
    }
}

TUserDatabaseCopy::~TUserDatabaseCopy()
{
    if (!FKept)
        Undo();
}

void TUserDatabaseCopy::Undo() noexcept
{
    std::error_code ec;
    if (!FMade.empty()) {
        std::filesystem::remove(FMade, ec);
        // A write cut short (a full disk) leaves its journal.
        std::filesystem::remove(FMade.string() + "-journal", ec);
    }
    // Only folders still empty: anything put there meanwhile stays.
    for (const auto& folder : FFolders)
        std::filesystem::remove(folder, ec);
}

} // namespace kestrova::import
