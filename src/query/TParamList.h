#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A command's parameters: lines of key "=" value. The value of a key is
// everything after the first "=" of the first line whose key matches,
// letter case ignored; a missing key gives the empty text.
class TParamList {
public:
    void Add(std::string line) { FLines.push_back(std::move(line)); }
    void Add(std::string_view key, std::string_view value);
    [[nodiscard]] std::string Values(std::string_view key) const;
    [[nodiscard]] const std::vector<std::string>& Lines() const { return FLines; }
    [[nodiscard]] int Count() const { return static_cast<int>(FLines.size()); }

private:
    std::vector<std::string> FLines;
};

} // namespace kestrova
