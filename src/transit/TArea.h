#pragma once

#include "transit/TRecordList.h"

#include <cstdint>
#include <string>

namespace kestrova {

// One area (district) of a city; the line index is grouped by area.
class TArea {
public:
    std::int32_t ID = 0;
    std::int32_t PID = 0;
    std::int32_t CID = 0;
    std::string Name;
};

using TAreaList = TRecordList<TArea>;

} // namespace kestrova
