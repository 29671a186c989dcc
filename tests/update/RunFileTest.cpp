/*
 * Starts small scripts through RunFile from an open descriptor and checks what ran, in which
 * folder, and that no child process stays behind. The scripts run on their own and report by
 * writing files into their working folder, so a test waits for a script's last file before it
 * reads the others. The failure cases expect false and, again, no child.
 */
#include "update/TCheckUpdateThread.h"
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
    // waitpid gives 0 while a child still runs and a process id once one has ended, so -1 with
    // ECHILD is the one answer that means there is no child.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The file opened read-only, as the checker holds the verified program.
TFd OpenProgram(const std::string& fileName)
{
    return TFd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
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
                              "echo \"$0\" > name.txt\n"
                              "pwd > ran.txt\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const int open = ::open("/dev/null", O_RDONLY);
    // The copy that dup2 makes does not carry the close-on-exec flag, so 57 would pass into the
    // started program if nothing on the way closed it.
    ASSERT_EQ(::dup2(open, 57), 57);
    ::close(open);

    EXPECT_TRUE(RunFile(OpenProgram(program).Get(), program));
    ::close(57);

    EXPECT_TRUE(NoChildLeft());
    // The script writes ran.txt last, so fd.txt is complete once this line has come.
    EXPECT_EQ(test::WaitForLine((app / "ran.txt").string()), app.string() + "\n");
    EXPECT_EQ(test::ReadBytes((app / "fd.txt").string()), "closed\n");
}

TEST(RunFile, RunsWhatTheDescriptorHoldsWhateverTheNameNowNames)
{
    test::TempFolder folder;
    const std::string program = folder.File("Kestrova.bak");
    test::WriteBytes(program, "#!/bin/sh\necho opened > ran.txt\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const TFd fd = OpenProgram(program);
    // Another file takes the name after the program was opened.
    std::filesystem::remove(program);
    // The name was removed first, so this makes a new file; writing into the old one would change
    // what fd reads as well.
    test::WriteBytes(program, "#!/bin/sh\necho replaced > ran.txt\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    EXPECT_TRUE(RunFile(fd.Get(), program));
    EXPECT_EQ(test::WaitForLine(folder.File("ran.txt")), "opened\n");
}

TEST(RunFile, SaysWhenNothingCouldBeStarted)
{
    test::TempFolder folder;
    // The literal is split because the E would otherwise be read as one more hex digit of \x7f.
    test::WriteBytes(folder.File("garbage"), std::string("\x7f" "ELF broken", 11));
    test::WriteBytes(folder.File("not-executable"), "#!/bin/sh\necho ran > ran.txt\n");
    std::filesystem::permissions(folder.File("garbage"), std::filesystem::perms::owner_all);
    // Read permission lets OpenProgram succeed, so the case fails at the start and not at the
    // open.
    std::filesystem::permissions(folder.File("not-executable"), std::filesystem::perms::owner_read);
    struct TCase {
        const char* name;
        TFd fd;
        std::string fileName;
    };
    TCase cases[] = {
        {"no descriptor", TFd(), folder.File("garbage")},
        {"not a program", OpenProgram(folder.File("garbage")), folder.File("garbage")},
        {"no permission to run", OpenProgram(folder.File("not-executable")), folder.File("not-executable")},
        {"a folder", TFd(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY)), folder.Path().string()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RunFile(c.fd.Get(), c.fileName)) << c.name;
        EXPECT_TRUE(NoChildLeft()) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("ran.txt")));
}

} // namespace
} // namespace kestrova
