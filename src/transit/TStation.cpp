/*
 * Splits a line-list text into the pieces a stop keeps.
 */
#include "transit/TStation.h"

#include "transit/LineListText.h"

namespace kestrova {

void TStation::SetBusLineText(std::string_view text)
{
    BusLine = SplitLineList(text);
}

} // namespace kestrova
