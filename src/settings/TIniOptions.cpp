/*
 * Moves the city and the language between memory and INI files, and picks which of two files is
 * their home. Loading reads the program's file, then lays some or all of the user's keys over it;
 * saving goes to one file. Both directions ask CanWriteInPlace about the program's file, so they
 * agree while its permissions stay the same. FLanguageFromUser carries the origin of the language
 * from loading to saving.
 */
#include "settings/TIniOptions.h"

#include "settings/TIniFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {
constexpr const char* Section = "City";
constexpr const char* KeyCity = "City";
constexpr const char* KeyID = "ID";
constexpr const char* GeneralSection = "General";
constexpr const char* KeyLanguage = "Language";
// Makes the missing folders of the path, private to the user as folders of
// a user's settings should be, and returns them, outermost first.
std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    // Climbs to the nearest folder that exists, inserting at the front so parents precede
    // children: for a/b/c with only a present, the list is a/b, a/b/c. A root is its own parent,
    // so without the break the climb could go on forever.
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path())
            break;
    }
    std::vector<std::filesystem::path> made;
    for (const auto& p : missing) {
        if (::mkdir(p.c_str(), 0700) != 0) {
            // Saved at once, because the rmdir calls below may overwrite errno.
            const int error = errno;
            // Innermost first: rmdir removes only empty folders.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                ::rmdir(it->c_str());
            throw std::runtime_error("cannot create the folder \"" + p.string() + "\": " + std::strerror(error));
        }
        made.push_back(p);
    }
    return made;
}
} // namespace

bool CanWriteInPlace(const std::string& fileName)
{
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec))
        return ::access(fileName.c_str(), W_OK) == 0;
    std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty())
        folder = ".";
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void TIniOptions::LoadSettings(const TIniFile* ini)
{
    if (ini == nullptr)
        return;
    FCityCity = ini->ReadString(Section, KeyCity, DefaultCityCity);
    FCityID = ini->ReadInteger(Section, KeyID, DefaultCityID);
    FLanguage = ini->ReadString(GeneralSection, KeyLanguage, "");
}

void TIniOptions::SaveSettings(TIniFile* ini) const
{
    if (ini == nullptr)
        return;
    ini->WriteString(Section, KeyCity, FCityCity);
    ini->WriteInteger(Section, KeyID, FCityID);
    // A language taken from the user's file is not copied into this one. SetLanguage clears the
    // flag, so a new choice is written.
    if (!FLanguage.empty() && !FLanguageFromUser)
        ini->WriteString(GeneralSection, KeyLanguage, FLanguage);
}

void TIniOptions::LoadFromFile(const std::string& fileName)
{
    if (!std::filesystem::exists(fileName))
        return;
    const TIniFile ini(fileName);
    LoadSettings(&ini);
}

void TIniOptions::SaveToFile(const std::string& fileName) const
{
    // Reading the existing file first is what lets its other lines survive the save.
    TIniFile ini(fileName);
    SaveSettings(&ini);
    ini.UpdateFile();
}

void TIniOptions::LoadFromFiles(const std::string& programFile, const std::string& userFile)
{
    LoadFromFile(programFile);
    if (!std::filesystem::exists(userFile))
        return;
    const TIniFile ini(userFile);
    if (CanWriteInPlace(programFile))
        LoadUserLanguage(ini);
    else
        LoadOverrides(ini);
}

void TIniOptions::LoadUserLanguage(const TIniFile& ini)
{
    if (!ini.ValueExists(GeneralSection, KeyLanguage))
        return;
    FLanguage = ini.ReadString(GeneralSection, KeyLanguage, "");
    FLanguageFromUser = true;
}

void TIniOptions::LoadOverrides(const TIniFile& ini)
{
    // Without these checks a missing key would read as its default and replace the value from the
    // program's file.
    if (ini.ValueExists(Section, KeyCity))
        FCityCity = ini.ReadString(Section, KeyCity, DefaultCityCity);
    if (ini.ValueExists(Section, KeyID))
        FCityID = ini.ReadInteger(Section, KeyID, DefaultCityID);
    if (ini.ValueExists(GeneralSection, KeyLanguage))
        FLanguage = ini.ReadString(GeneralSection, KeyLanguage, "");
}

std::string TIniOptions::SaveToFiles(const std::string& programFile, const std::string& userFile) const
{
    if (CanWriteInPlace(programFile)) {
        SaveToFile(programFile);
        return programFile;
    }
    const auto made = MakeFolders(std::filesystem::path(userFile).parent_path());
    try {
        SaveToFile(userFile);
    } catch (...) {
        // Undoes only the folders made by this call; those that were there before are not in the
        // list.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
        throw;
    }
    return userFile;
}

TIniOptions& IniOptions()
{
    static TIniOptions options;
    return options;
}

} // namespace kestrova
