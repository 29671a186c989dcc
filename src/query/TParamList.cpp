/*
 * Keeps each parameter as one whole line and splits it only when asked, so a value may itself
 * contain "=": "Line=a=b" gives "a=b" for the key "line".
 */
#include "query/TParamList.h"

#include "base/AsciiText.h"

namespace kestrova {

void TParamList::Add(std::string_view key, std::string_view value)
{
    std::string line(key);
    line += '=';
    line += value;
    FLines.push_back(std::move(line));
}

std::string TParamList::Values(std::string_view key) const
{
    for (const std::string& line : FLines) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && SameTextIgnoringCase(std::string_view(line).substr(0, eq), key))
            return line.substr(eq + 1);
    }
    return {};
}

} // namespace kestrova
