#include "update/VersionFile.h"

#include "update/TTxtDatFile.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

namespace kestrova {

namespace {

// A version part as a decimal number; anything else counts as 0.
std::int64_t VersionPart(const std::string& part)
{
    const char* first = part.data();
    const char* last = part.data() + part.size();
    if (first != last && *first == '+')
        ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return 0;
    return value;
}

// The fields joined with ","; a field holding a blank, a control character,
// a comma or a double quote is quoted with its quotes doubled, and a lone
// empty field is written as two quotes.
std::string DelimitedText(const std::vector<std::string>& fields)
{
    if (fields.size() == 1 && fields.front().empty())
        return "\"\"";
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i > 0)
            text += ',';
        const bool quote = std::any_of(field.begin(), field.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == ',';
        });
        if (!quote) {
            text += field;
            continue;
        }
        text += '"';
        for (const char c : field) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

} // namespace

bool IsNewerVersion(const std::string& local, const std::string& remote)
{
    std::vector<std::string> localParts;
    std::vector<std::string> remoteParts;
    SplitStr(local, ".", localParts);
    SplitStr(remote, ".", remoteParts);
    if (localParts.size() != remoteParts.size())
        return false;
    for (std::size_t i = 0; i < localParts.size(); ++i) {
        const std::int64_t mine = VersionPart(localParts[i]);
        const std::int64_t theirs = VersionPart(remoteParts[i]);
        if (mine != theirs)
            return theirs > mine;
    }
    return false;
}

std::string VersionText(std::string_view versionLine)
{
    // Only the line that the signature covers is read, through the same
    // table reader as every other delimited text file.
    TTxtDatFile table;
    std::istringstream stream{std::string(versionLine)};
    table.LoadFromStream(stream);
    if (table.Count() == 0)
        return {};
    return DelimitedText(*table.GetItem(0));
}

} // namespace kestrova
