#pragma once

#include "transit/TRecordList.h"
#include "transit/TStation.h"

#include <string_view>

namespace kestrova {

class TStationList : public TRecordList<TStation> {
public:
    // Appends one stop per non-empty piece of a line-list text, holding only
    // its number. Does not clear first. A piece that is not a number throws
    // EConvertError; the stops appended before it stay.
    void LoadFromText(std::string_view text);
};

} // namespace kestrova
