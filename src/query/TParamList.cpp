#include "TParamList.h"

namespace kestrova {

namespace {

bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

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
        if (eq != std::string::npos && SameKey(std::string_view(line).substr(0, eq), key))
            return line.substr(eq + 1);
    }
    return {};
}

} // namespace kestrova
