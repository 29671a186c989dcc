#include "TStation.h"

#include "LineListText.h"

namespace kestrova {

void TStation::SetBusLineText(const std::string& text)
{
    BusLine = SplitLineList(text);
}

} // namespace kestrova
