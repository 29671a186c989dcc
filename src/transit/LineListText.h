#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Splits a line-list text ("102|103|117|") into its pieces. Spaces and
// control characters separate pieces just like "|"; a double-quoted piece
// may hold separators ("" stands for one quote). Empty pieces are kept,
// including the one that a trailing "|" yields.
std::vector<std::string> SplitLineList(std::string_view text);

// Appends the numbers of the non-empty pieces of a line-list text to `out`,
// up to the first piece that is not a number; returns that piece's
// conversion error, if any.
std::optional<std::string> ReadLineListNumbers(std::string_view text, std::vector<std::int32_t>& out);

// The text in single quotes for an error message, cut after 40 characters
// (with an ellipsis): a value from a city file may be of any length.
std::string QuotedForMessage(std::string_view text);

// Reads a decimal integer with an optional sign, as a 32-bit signed value.
// Anything else (empty text, other characters, overflow) throws EConvertError.
std::int32_t StrToInt(std::string_view text);

} // namespace kestrova
