#pragma once

#include "base/Language.h"
#include "pages/PageCatalog.h"
#include "pages/TTimePages.h"
#include "transit/TTimedRouter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

class TBusStore;
class TTimetable;

// A trip asked for by the clock: two stations by their exact names, a
// local date and clock time in the feed's time zone, and whether the rider
// leaves then or must arrive by then.
struct TTimedTripAsk {
    std::string chufa;
    std::string mudi;
    std::int64_t day = 0;     // days since 1970-01-01
    std::int32_t seconds = 0; // since the local midnight
    bool arriveBy = false;
};

// Trips by the clock for a city with a timetable: the form on the trip
// choice page, and the page of timed plans (command 14). The search and
// the page are apart, so that a page can be made from plans built by hand.
class TTimedTripPages {
public:
    TTimedTripPages(TBusStore& store, std::string appPath, TLanguage language = TLanguage::Chinese);

    // Finds the plans and shows them. Fails with std::invalid_argument
    // when the city has no timetable or a name is no station of the city.
    std::string ViewTimedHC(const std::string& chufa, const std::string& mudi, const TTimeChoice& when, bool arriveBy);

    // The page of the plans found for the ask, in the order given.
    std::string ViewPlans(const TTimedTripAsk& ask, const std::vector<TTimedPlan>& plans);

    // The date, time and leave at / arrive by fields with their button,
    // for the trip choice page, set to now; they send the stops checked in
    // the page's two radio groups.
    std::string ChoiceForm(std::int64_t now);

    // How far apart the plans of one page leave (arrive, when arriving by),
    // and how far earlier and later move.
    static constexpr std::int32_t Window = 3600;

private:
    TBusStore& FStore;
    std::string FAppPath;
    TLanguage FLanguage;
    const TPageTexts& FTexts;
};

} // namespace kestrova
