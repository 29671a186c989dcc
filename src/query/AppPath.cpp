/*
 * Builds the paths of the database and settings files on one program folder. A folder set by
 * SetAppPath wins over the executable's own, and either ends in "/" so that a file name can be
 * appended directly.
 */
#include "AppPath.h"

#include <filesystem>
#include <mutex>

namespace kestrova {

namespace {
std::mutex PathMutex;
std::string OverridePath;
} // namespace

std::string GetAppPath()
{
    {
        const std::lock_guard lock(PathMutex);
        if (!OverridePath.empty())
            return OverridePath;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string folder = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void SetAppPath(const std::string& folder)
{
    // Made absolute before it is stored, so a later change of working directory cannot move it.
    std::string path = std::filesystem::absolute(folder).lexically_normal().string();
    if (path.empty() || path.back() != '/')
        path += '/';
    const std::lock_guard lock(PathMutex);
    OverridePath = path;
}

std::string DatabaseFile()
{
    return GetAppPath() + "data/Kestrova.db";
}

std::string SettingsFile()
{
    return GetAppPath() + "Kestrova.ini";
}

} // namespace kestrova
