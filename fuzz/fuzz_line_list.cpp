// Line-list texts from the database: splitting never fails, and loading the
// stops either fails on a piece that is no number or keeps every number.
#include "transit/LineListText.h"
#include "transit/TStationList.h"
#include "transit/TransitErrors.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto pieces = kestrova::SplitLineList(text);
    std::size_t numbers = 0;
    bool allNumbers = true;
    for (const auto& piece : pieces) {
        if (piece.empty())
            continue;
        try {
            kestrova::StrToInt(piece);
            ++numbers;
        } catch (const kestrova::EConvertError&) {
            allNumbers = false;
        }
    }
    kestrova::TStationList stops;
    try {
        stops.LoadFromText(text);
        if (!allNumbers || static_cast<std::size_t>(stops.Count()) != numbers)
            std::abort();
    } catch (const kestrova::EConvertError&) {
        if (allNumbers)
            std::abort();
    }
    return 0;
}
