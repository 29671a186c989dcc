#pragma once

#include "pages/PageCatalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class TBusStore;

// The eleven pages of the three tabs, each composed as one HTML text from
// the store's answers. appPath is the program folder with a trailing "/";
// every page links <appPath>data/style.css. The fixed texts are those of
// the language; the data are shown as the store holds them.
class TBusPages {
public:
    TBusPages(TBusStore& store, std::string appPath, TLanguage language = TLanguage::Chinese);

    // Lines tab (commands 1 to 4).
    std::string ViewLineIndex();
    std::string ViewLineArea(const std::string& area);
    std::string ViewLine(const std::string& line);
    std::string SearchLine(const std::string& line);
    // Stops tab (commands 5 to 8).
    std::string ViewStationIndex();
    std::string ViewStation(const std::string& zd);
    std::string SearchStation(const std::string& zd);
    std::string ViewGJLetter(const std::string& letter);
    // Transfers tab (commands 9 to 11).
    std::string ViewHCIndex();
    std::string ViewSearchHC(const std::string& chufa, const std::string& mudi);
    std::string ViewHC(const std::string& chufa, const std::string& mudi);

    // The moment the trip choice page's time fields start from, in a city
    // with a timetable (default: the system clock when the page is made).
    void SetNow(std::int64_t now) { FNow = now; }

private:
    std::string StyleLink() const;
    // Whether the city has a timetable: the stop, line and trip pages then
    // link to its pages.
    bool HasTimes();
    static std::string TimesLink(std::string_view call, std::string_view name, std::string_view rest, std::string_view text);

    TBusStore& FStore;
    std::string FAppPath;
    TLanguage FLanguage;
    const TPageTexts& FTexts;
    std::optional<bool> FHasTimes;
    std::optional<std::int64_t> FNow;
};

} // namespace kestrova
