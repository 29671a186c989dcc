/*
 * Owns one file descriptor, with a negative number standing for none; a move hands the number over
 * and leaves the source empty, so it is closed once, by its last owner.
 */
#pragma once

#include <unistd.h>

namespace kestrova {

// A descriptor that closes itself.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd)
        : FFd(fd)
    {
    }
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept
        : FFd(other.Release())
    {
    }
    TFd& operator=(TFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    [[nodiscard]] int Get() const { return FFd; }
    [[nodiscard]] bool Valid() const { return FFd >= 0; }
    int Release()
    {
        const int fd = FFd;
        // Emptied so that the destructor has nothing to close; closing is now the caller's duty.
        FFd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

} // namespace kestrova
