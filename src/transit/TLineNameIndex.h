#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace kestrova {

class TSqliteConnection;

// The name of the first row of "select * from bus where bid=?" for every line
// number, over all cities: the line names of the transfer plans.
class TLineNameIndex {
public:
    static std::shared_ptr<const TLineNameIndex> Build(TSqliteConnection& db);
    [[nodiscard]] bool Supported() const { return FSupported; }
    // The name, or none when no row has this number.
    [[nodiscard]] const std::string* Name(std::int32_t bid) const;

private:
    bool FSupported = false;
    std::unordered_map<std::int32_t, std::string> FNames;
};

} // namespace kestrova
