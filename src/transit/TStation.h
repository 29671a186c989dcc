#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// One stop. BusLine holds the numbers of the lines that serve it as texts,
// exactly the pieces of its line-list text (empty pieces included).
class TStation {
public:
    std::int32_t ID = 0;
    std::int32_t CID = 0;
    std::string Name;
    std::vector<std::string> BusLine;
    std::string Letter;

    // Replaces BusLine with the pieces of a line-list text.
    void SetBusLineText(std::string_view text);
    // Copies every field; the copy shares nothing with the source.
    void Assign(const TStation& source) { *this = source; }
};

} // namespace kestrova
