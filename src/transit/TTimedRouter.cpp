#include "transit/TTimedRouter.h"

namespace kestrova {

TTimedRouter::TTimedRouter(const TTimetable& timetable)
    : FTimetable(timetable)
{
}

std::vector<TTimedPlan> TTimedRouter::Plan(const TTimedQuery&) const
{
    // The search comes next; until then no plan is found.
    return {};
}

} // namespace kestrova
