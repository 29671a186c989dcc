#include "transit/TStation.h"

#include "transit/LineListText.h"

namespace kestrova {

void TStation::SetBusLineText(const std::string& text)
{
    BusLine = SplitLineList(text);
}

} // namespace kestrova
