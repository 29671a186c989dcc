#include "update/RunFile.h"

#include "base/TFd.h"

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrova {

namespace {

// The new process, between fork and exec (async-signal-safe calls only):
// the signal mask and handlers start afresh, the program becomes descriptor
// 3 and the report pipe 4 (moved above both first, so neither overwrites the
// other); standard input, output and error stay, everything else is closed.
// A script's descriptor stays open across the exec, for its interpreter
// reads it through /dev/fd/3. A failed exec writes its errno to the pipe.
[[noreturn]] void ExecProgram(int programFd, int reportFd, bool script, const char* folder, char* const argv[],
                              int lastFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    const int program = ::fcntl(programFd, F_DUPFD, 10);
    const int pipe = ::fcntl(reportFd, F_DUPFD, 10);
    if (program < 0 || pipe < 0 || ::dup2(program, 3) != 3 || ::dup2(pipe, 4) != 4)
        ::_exit(127);
    if (::close_range(5, ~0U, 0) != 0)
        for (int fd = 5; fd < lastFd; ++fd)
            ::close(fd);
    ::fcntl(4, F_SETFD, FD_CLOEXEC);
    ::fcntl(3, F_SETFD, script ? 0 : FD_CLOEXEC);
    int error = ::chdir(folder) == 0 ? 0 : errno;
    if (error == 0) {
        ::fexecve(3, argv, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(4, &error, sizeof error);
    ::_exit(127);
}

} // namespace

bool RunFile(int programFd, const std::string& fileName)
{
    if (programFd < 0 || fileName.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(fileName, ec);
    if (ec)
        return false;
    // A script is read by its interpreter through /dev/fd/N, so its
    // descriptor must stay open across the exec; a binary's must not.
    char start[2] = {};
    const bool script = ::pread(programFd, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';

    // Everything the new process needs is prepared before fork: between fork
    // and exec only async-signal-safe calls are allowed.
    const std::string file = path.string();
    const std::string folder = path.parent_path().string();
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    // Where the kernel lacks close_range, the descriptors below this are
    // closed one by one.
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = openMax > 0 && openMax < 1048576 ? static_cast<int>(openMax) : 1048576;
    // The new process reports a failed exec through this pipe; a successful
    // exec closes it without a word.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    TFd reportRead(report[0]);
    TFd reportWrite(report[1]);

    // Two forks: the middle process ends at once and is reaped here, so the
    // update program passes to the system's init process, never lingers as
    // a zombie of this one, and is not waited for.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            ExecProgram(programFd, report[1], script, folder.c_str(), argv, lastFd);
        if (child < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    reportWrite.Reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(reportRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == 0;
}

} // namespace kestrova
