/*
 * Forks a child that opens the database, starts an exclusive transaction and then waits. One pipe
 * tells the constructor that the child has been through its SQL, and the other lets the destructor
 * wake it to roll back and exit.
 */
#include "support/WriteLockHolder.h"

#include <sqlite3.h>

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

WriteLockHolder::WriteLockHolder(const std::string& dbPath)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        throw std::runtime_error("pipe failed");
    FChild = fork();
    if (FChild == 0) {
        sqlite3* handle = nullptr;
        sqlite3_open(dbPath.c_str(), &handle);
        sqlite3_exec(handle, "begin exclusive; update bus set name = name;", nullptr, nullptr, nullptr);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        sqlite3_exec(handle, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        // _exit skips the exit handlers and stream buffers that the child inherited from the test
        // process.
        _exit(0);
    }
    // Without this copy of the write end, the read below returns 0 if the child dies early,
    // instead of waiting for ever.
    close(ready[1]);
    close(release[0]);
    FRelease = release[1];
    char byte = 0;
    const bool locked = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!locked)
        throw std::runtime_error("the lock holder did not start");
}

WriteLockHolder::~WriteLockHolder()
{
    const char byte = 1;
    (void)!write(FRelease, &byte, 1);
    close(FRelease);
    int status = 0;
    // Waiting makes sure the child has ended its transaction before the destructor returns, and
    // leaves no zombie process.
    waitpid(FChild, &status, 0);
}

} // namespace kestrova::test
