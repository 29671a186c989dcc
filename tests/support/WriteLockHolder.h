#pragma once

#include <string>
#include <sys/types.h>

namespace kestrova::test {

// Another process that holds the write lock of a database (an exclusive
// transaction) from construction until destruction.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::string& dbPath);
    ~WriteLockHolder();
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

private:
    pid_t FChild = -1;
    int FRelease = -1;
};

} // namespace kestrova::test
