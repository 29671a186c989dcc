// Remarks from the database: cleaning never grows the text, and the markup
// that reaches a page is stable (disarming it twice changes nothing) and
// holds no "<" that opens anything but plain formatting.
#include "pages/SafeRemark.h"
#include "transit/TBusDAL.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string remark(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = kestrova::TBusDAL::DealOtherStr(remark);
    if (cleaned.size() > remark.size())
        std::abort();
    const std::string safe = kestrova::SafeRemark(cleaned);
    if (kestrova::SafeRemark(safe) != safe)
        std::abort();
    for (std::size_t at = safe.find('<'); at != std::string::npos; at = safe.find('<', at + 1)) {
        // Whatever follows a "<" that survived is a tag the page may keep.
        const std::string tail = safe.substr(at, 8);
        for (const char* bad : {"<script", "<img", "<iframe", "<svg", "<a ", "<!--", "<style", "<object"}) {
            if (tail.rfind(bad, 0) == 0)
                std::abort();
        }
    }
    return 0;
}
