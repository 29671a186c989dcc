#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrova::import {

// Calls the import's cancel check from a long loop, often enough that a
// cancel is seen within 100 ms of work and seldom enough that the clock is
// not read on every turn. The check stops the import by throwing.
class TCancelPoll {
public:
    explicit TCancelPoll(const std::function<void()>& check) : FCheck(check) {}

    void operator()()
    {
        if (!FCheck || ++FTurns % TurnsPerLook != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - FLast < Interval)
            return;
        FLast = now;
        FCheck();
    }

private:
    // Every turn of the loops polled costs well under a millisecond (a
    // record of at most 1 MiB, a few distances); the check runs at least
    // every 20 ms of such work.
    static constexpr std::uint32_t TurnsPerLook = 16;
    static constexpr std::chrono::milliseconds Interval{20};

    const std::function<void()>& FCheck;
    std::uint32_t FTurns = 0;
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
};

} // namespace kestrova::import
