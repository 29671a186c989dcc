#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// The SHA-256 of the update program, as the signed version file names it.
using TProgramDigest = std::array<unsigned char, 32>;

// Compares two dotted versions ("1.0.0.2"): true when remote is newer.
// Parts are trimmed; a part that is not a number counts as 0; a different
// number of parts is never newer.
bool IsNewerVersion(const std::string& local, const std::string& remote);

// The version that the first line of the version file names: the line read
// as one record of a delimited text table (byte-order mark, fields cut at
// tabs and trimmed), its fields joined again as comma-delimited text. Empty
// for a line without any field.
std::string VersionText(std::string_view versionLine);

} // namespace kestrova
