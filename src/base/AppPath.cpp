/*
 * Works out where the program's database and settings lie, without creating a folder or file.
 * Shipped files hang off the program folder, the user's own off an XDG base folder or the home
 * folder. The override path is the state the calls share, and the mutex guards it.
 */
#include "base/AppPath.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace kestrova {

namespace {
std::mutex PathMutex;
std::string OverridePath;

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// A base folder of the user's files: the variable when it holds an absolute
// path (relative ones are to be ignored), else the folder under the home.
std::filesystem::path UserBaseFolder(const char* variable, const char* underHome)
{
    // An empty variable fails this test too, since its first character is the terminator.
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return std::filesystem::path(HomeFolder()) / underHome;
}
} // namespace

std::string GetAppPath()
{
    {
        // The inner block drops the lock before the lookup below; the returned copy is made while
        // it is still held.
        const std::lock_guard lock(PathMutex);
        if (!OverridePath.empty())
            return OverridePath;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link the folder is the working directory at the time of the call.
    std::string folder = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void SetAppPath(const std::string& folder)
{
    // A relative folder is fixed against the working directory now, so a later change of directory
    // does not move it. "/opt/a/../b" is kept as "/opt/b/".
    std::string path = std::filesystem::absolute(folder).lexically_normal().string();
    if (path.empty() || path.back() != '/')
        path += '/';
    const std::lock_guard lock(PathMutex);
    OverridePath = path;
}

std::string ShippedDatabaseFile()
{
    return GetAppPath() + "data/Kestrova.db";
}

std::string UserDatabaseFile()
{
    return (UserBaseFolder("XDG_DATA_HOME", ".local/share") / "kestrova" / "Kestrova.db").string();
}

std::string DatabaseFile()
{
    std::string user = UserDatabaseFile();
    std::error_code ec;
    // With ec a failed check counts as no file instead of throwing, and the shipped path is
    // returned.
    return std::filesystem::is_regular_file(user, ec) ? user : ShippedDatabaseFile();
}

std::string SettingsFile()
{
    return GetAppPath() + "Kestrova.ini";
}

std::string UserSettingsFile()
{
    return (UserBaseFolder("XDG_CONFIG_HOME", ".config") / "kestrova" / "Kestrova.ini").string();
}

} // namespace kestrova
