#pragma once

// What a folder holds, to show that something left it exactly as it was.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace kestrova::test {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry under the folder with its owner, mode and, for files, bytes;
// nothing for a folder that is not there.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string value = std::to_string(info.st_uid) + ":" + std::to_string(info.st_mode);
        if (entry.is_regular_file())
            value += ":" + ReadFile(entry.path());
        entries[fs::relative(entry.path(), root).string()] = value;
    }
    return entries;
}

} // namespace kestrova::test
