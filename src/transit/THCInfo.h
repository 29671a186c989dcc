#pragma once

#include "transit/TBusLine.h"
#include "transit/TRecordList.h"
#include "transit/TStation.h"

namespace kestrova {

// One trip plan with one change: ride StartLine to HCStation, then EndLine.
// Only ID and Name of the two lines are filled.
class THCInfo {
public:
    TStation HCStation;
    TBusLine StartLine;
    TBusLine EndLine;
};

using THCInfoList = TRecordList<THCInfo>;

} // namespace kestrova
