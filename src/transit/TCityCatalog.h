#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

class TSqliteConnection;

// The provinces and cities of a database: the one place that reads the
// province and city tables. The windows and the city page ask it which
// cities there are and which number a city has.
class TCityCatalog {
public:
    struct TProvince {
        std::int32_t Pid = 0;
        std::string Name;
    };
    struct TCity {
        std::int32_t Cid = 0;
        std::string Name;
        // The name of its province; empty when the province is missing.
        std::string Province;
    };

    explicit TCityCatalog(TSqliteConnection& db) : FDb(db) {}

    // Every province, in the table's order.
    [[nodiscard]] std::vector<TProvince> Provinces() const;
    // The names of a province's cities, in the table's order.
    [[nodiscard]] std::vector<std::string> CityNamesOf(std::int32_t pid) const;
    // Every city with its province, by number.
    [[nodiscard]] std::vector<TCity> Cities() const;
    // The number of the first city of that name; 0 when there is none.
    [[nodiscard]] std::int32_t CityID(const std::string& name) const;

private:
    TSqliteConnection& FDb;
};

} // namespace kestrova
