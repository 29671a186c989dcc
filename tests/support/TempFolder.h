/*
 * Gives a test a private folder on disk, plus helpers that write and read whole files in binary
 * mode, so line ends and byte-order marks are compared exactly as stored. The folder lives as long
 * as its object, which cannot be copied, so it is removed by one owner only.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrova::test {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        // The process number separates test processes that run side by side, the counter the
        // folders within one process.
        static std::atomic<int> counter{0};
        FPath = std::filesystem::temp_directory_path() /
                ("kestrova-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A process number can come round again, so a folder left by an earlier run is cleared
        // first.
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // A test may have taken away the owner's permissions, without which the contents could not
        // be removed. Errors go into ec because a destructor must not throw.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
    [[nodiscard]] std::string File(const std::string& name) const { return (FPath / name).string(); }

    // The names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path FPath;
};

// ASSERT_TRUE returns from this function only: the test is marked as failed, but the caller goes
// on.
inline void WriteBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << fileName;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kestrova::test
