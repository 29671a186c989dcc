#pragma once

#include "transit/TBusStore.h"

#include <cstdint>
#include <map>
#include <string>

namespace kestrova {

// Names of lines and stations as the store holds them, each read once: a
// timed page names the same lines and stops many times.
class TStoreNames {
public:
    explicit TStoreNames(TBusStore& store)
        : FStore(store)
    {
    }
    const std::string& Line(std::int64_t bid)
    {
        auto [at, added] = FLines.try_emplace(bid);
        if (added)
            at->second = FStore.GetLineFromID(static_cast<std::int32_t>(bid)).Name;
        return at->second;
    }
    const std::string& Station(std::int64_t sid)
    {
        auto [at, added] = FStations.try_emplace(sid);
        if (added)
            at->second = FStore.GetStationName(static_cast<std::int32_t>(sid));
        return at->second;
    }

private:
    TBusStore& FStore;
    std::map<std::int64_t, std::string> FLines;
    std::map<std::int64_t, std::string> FStations;
};

} // namespace kestrova
