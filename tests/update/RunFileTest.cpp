#include "TCheckUpdateThread.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {
namespace {

// No child of the test process is left to reap, finished or not.
bool NoChildLeft()
{
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(RunFile, StartsTheFileInItsFolderWithoutThisProgramsDescriptors)
{
    test::TempFolder folder;
    const auto app = folder.Path() / "app folder";
    std::filesystem::create_directories(app);
    const std::string program = (app / "Kestrova.bak").string();
    // Descriptor 57 is open in the test; the started program must not have it.
    test::WriteBytes(program, "#!/bin/sh\n"
                              "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > fd.txt\n"
                              "pwd > ran.txt\n");
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(open, 57), 57);
    ::close(open);

    RunFile(program);
    ::close(57);

    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(test::WaitForLine((app / "ran.txt").string()), app.string() + "\n");
    EXPECT_EQ(test::ReadBytes((app / "fd.txt").string()), "closed\n");
    const auto perms = std::filesystem::status(program).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(RunFile, StartsNothingForAMissingFileOrAFolder)
{
    test::TempFolder folder;
    for (const std::string& name : {folder.File("missing"), folder.Path().string(), std::string()}) {
        RunFile(name);
        EXPECT_TRUE(NoChildLeft()) << name;
    }
    // A file that can't be run is ignored as well.
    test::WriteBytes(folder.File("garbage"), std::string("\x7f" "ELF broken", 11));
    RunFile(folder.File("garbage"));
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
} // namespace kestrova
