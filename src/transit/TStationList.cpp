/*
 * Parses a line-list text, then appends a stop per number.
 */
#include "transit/TStationList.h"

#include "transit/LineListText.h"
#include "transit/TransitErrors.h"

namespace kestrova {

void TStationList::LoadFromText(std::string_view text)
{
    std::vector<std::int32_t> numbers;
    const std::optional<std::string> error = ReadLineListNumbers(text, numbers);
    // Runs before the error check, so numbers read ahead of a bad piece still become stops.
    for (const std::int32_t number : numbers)
        Add().ID = number;
    if (error)
        throw EConvertError(*error);
}

} // namespace kestrova
