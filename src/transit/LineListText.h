#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Splits a line-list text ("102|103|117|") into its pieces. Spaces and
// control characters separate pieces just like "|"; a double-quoted piece
// may hold separators ("" stands for one quote). Empty pieces are kept,
// including the one that a trailing "|" yields.
std::vector<std::string> SplitLineList(std::string_view text);

// Reads a decimal integer with an optional sign, as a 32-bit signed value.
// Anything else (empty text, other characters, overflow) throws EConvertError.
std::int32_t StrToInt(std::string_view text);

} // namespace kestrova
