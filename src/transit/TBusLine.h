#pragma once

#include "transit/TRecordList.h"
#include "transit/TStationList.h"

#include <cstdint>
#include <string>

namespace kestrova {

// One bus line with the stops of both directions in riding order.
class TBusLine {
public:
    std::int32_t ID = 0;
    std::int32_t PID = 0; // never filled; kept for record layout
    std::int32_t CID = 0; // never filled
    std::int32_t AID = 0; // never filled
    std::string Name;
    TStationList GoLine;   // outbound ("去程"), column line1
    TStationList BackLine; // return ("返程"), column line2
    std::string Info;      // cleaned remark, markup
};

using TBusLineList = TRecordList<TBusLine>;

} // namespace kestrova
