/*
 * Builds the page of trips by the clock between two stops, and the form that asks for them. A
 * request is first resolved into stop IDs, a local date and a clock time; these become one moment
 * in the timetable's time zone, which the router searches. The resulting plans go to a second step
 * that writes the HTML: form, heading, links to earlier and later moments, then a notice or the
 * plans leg by leg. That step reads the timetable again and takes the request as typed names, so
 * it depends on the request and the plans alone. The same form builder serves the trip choice
 * page, where the stop names are read from the page at submit time.
 */
#include "pages/TTimedTripPages.h"

#include "pages/PageFrame.h"
#include "pages/PageText.h"
#include "pages/TStoreNames.h"
#include "transit/TBusStore.h"
#include "transit/TServiceClock.h"
#include "transit/TTimetable.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace kestrova {

namespace {

// A plan of a walk alone: the stations are a walk apart.
bool OnFootAlone(const TTimedPlan& plan)
{
    // A plan with no legs also counts as on foot, since none_of is true for an empty list.
    return std::none_of(plan.legs.begin(), plan.legs.end(), [](const TTimedLeg& leg) { return leg.kind == TTimedLeg::TKind::Ride; });
}

// Where a ride goes: its trip's headsign, else its pattern's last stop.
std::string Toward(const TTimetable& timetable, const TTimedLeg& leg, TStoreNames& names)
{
    // A leg may carry no trip; the pattern below then supplies the destination.
    if (leg.trip) {
        const std::string_view sign = timetable.Headsign(leg.trip->headsign);
        if (!sign.empty())
            return std::string(sign);
    }
    // The index is tested before Pattern() is called, so a leg whose pattern lies outside the
    // timetable gives an empty text.
    if (leg.pattern.Value() >= timetable.Patterns().size())
        return {};
    const TTimedPattern& pattern = timetable.Pattern(leg.pattern);
    // Read from the end, skipping rows whose station is 0, so the result is the last row that
    // names a station.
    for (auto row = pattern.stations.rbegin(); row != pattern.stations.rend(); ++row)
        if (*row != 0)
            return names.Station(*row);
    return {};
}

// A moment as the clock shows it in the feed's zone, marked when it falls
// after the day asked for, or (arriving by a time early in the morning)
// before it.
std::string ShownTime(const TPageTexts& texts, const TServiceClock& clock, std::int64_t instant, std::int64_t day)
{
    const TServiceClock::TLocal local = clock.Local(instant);
    std::string text = TServiceClock::ClockText(local.seconds);
    // Each time is compared with the day asked for, not with the trip's other times: leaving at
    // 23:50 and arriving at 00:20 marks the arrival alone.
    if (local.day > day)
        text += "<small>" + std::string(texts.NextDay) + "</small>";
    else if (local.day < day)
        text += "<small>" + std::string(texts.DayBefore) + "</small>";
    return text;
}

// Whole minutes of a span, rounded to the nearest; a walk or a wait is at
// least one.
std::int64_t MinutesOf(std::int64_t seconds)
{
    // 89 seconds give 1, 90 give 2 and 29 give 0. The minimum of one is kept by the callers: a
    // walk is raised to 1, and a wait that rounds to 0 is left out.
    return (seconds + 30) / 60;
}

std::string MinutesText(const TPageTexts& texts, std::int64_t minutes)
{
    // 59 stays in minutes, 60 becomes 1 hour 0 minutes, and 125 becomes 2 hours 5 minutes.
    if (minutes < 60)
        return Fill(texts.Minutes, {std::to_string(minutes)});
    return Fill(texts.HoursMinutes, {std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

// The name is escaped twice over, in different ways: as a script string inside the onclick
// attribute and as HTML for the visible text. The call is inserted as it is, so it must be a plain
// method name.
std::string Link(std::string_view call, const std::string& name)
{
    return "<a href=\"javascript:void(0);\" onclick=\"window.external." + std::string(call) + "('" + ScriptArg(name)
        + "')\">" + HtmlText(name) + "</a>";
}

// The form's fields: leave at or arrive by, the date and the time. start and
// end are the script expressions that give the two stop names.
std::string TimedForm(const TPageTexts& texts, std::string_view start, std::string_view end, std::int64_t day,
    std::int32_t seconds, bool arriveBy)
{
    // The time is a text field read by the 24-hour clock, as on the
    // departures page (the engine's own time field follows its locale); a
    // value that is no time shows a message and calls nothing.
    std::string form = "<form class=\"shike\" id=\"_timed\" novalidate=\"novalidate\" onsubmit=\""
        "var t=document.getElementById('_time');if(!t.checkValidity()){t.setAttribute('aria-invalid','true');"
        "document.getElementById('_bad').hidden=false;t.focus();return false;}"
        "window.external.DoViewTimedHC(" + std::string(start)
        + "," + std::string(end)
        + ",document.getElementById('_date').value,document.getElementById('_time').value,"
          "document.getElementById('_arrive').value);return false;\">";
    // The choice is named for a screen reader by its two options.
    form += "<select id=\"_arrive\" aria-label=\"" + std::string(texts.LeaveAt) + " / " + std::string(texts.ArriveBy)
        + "\"><option value=\"0\"" + std::string(arriveBy ? "" : " selected") + ">"
        + std::string(texts.LeaveAt) + "</option><option value=\"1\"" + std::string(arriveBy ? " selected" : "") + ">"
        + std::string(texts.ArriveBy) + "</option></select> ";
    form += "<label for=\"_date\">" + std::string(texts.DateLabel) + "</label><input id=\"_date\" type=\"date\" value=\""
        + TServiceClock::DateText(day) + "\"/> ";
    // The pattern wants two digits on both sides: 09:05 passes, while 9:05 and 24:00 do not. The
    // form is marked novalidate, so the onsubmit script is what applies it.
    form += "<label for=\"_time\">" + std::string(texts.TimeLabel) + "</label><input id=\"_time\" type=\"text\" "
            "inputmode=\"numeric\" size=\"5\" maxlength=\"5\" pattern=\"([01][0-9]|2[0-3]):[0-5][0-9]\" value=\""
        + TServiceClock::ClockText(seconds) + "\"/> ";
    form += "<button type=\"submit\">" + std::string(texts.FindTimedTrips) + "</button>";
    // Starts hidden; the onsubmit script finds it by this id and reveals it when the time is
    // refused.
    form += " <span id=\"_bad\" class=\"bad\" role=\"alert\" hidden=\"hidden\">" + std::string(texts.BadTime) + "</span>";
    form += "</form>";
    return form;
}

// Makes a fixed name into a script string literal, the form in which TimedForm and the
// DoViewTimedHC links take stop names.
std::string Quoted(const std::string& name)
{
    return "'" + ScriptArg(name) + "'";
}

// The dates the timetable covers; false, after a notice, when the day is
// outside them: then no plan is looked for, and no times are shown.
bool AppendValidity(std::string& page, const TPageTexts& texts, const TTimetable& timetable, std::int64_t day)
{
    const std::string first = TServiceClock::DateText(timetable.FirstDay());
    const std::string last = TServiceClock::DateText(timetable.LastDay());
    // Both end dates count as covered. ViewTimedHC tests the same bounds before it searches, and
    // the two must agree, or an uncovered day would be reported as having no plan.
    if (day > timetable.LastDay()) {
        page += "<p class=\"shike\"><b>" + Fill(texts.Ended, {last}) + "</b></p>";
        page += "<p class=\"shike\">" + Fill(texts.Covers, {first, last}) + "</p>";
        return false;
    }
    if (day < timetable.FirstDay()) {
        page += "<p class=\"shike\"><b>" + Fill(texts.NotYet, {first}) + "</b></p>";
        page += "<p class=\"shike\">" + Fill(texts.Covers, {first, last}) + "</p>";
        return false;
    }
    return true;
}

// Closes the three blocks still open in ViewPlans: fangan, main and wrap. The box01 block is
// closed there before the heading.
constexpr const char* Tail = "</div></div></div></body></html>";

} // namespace

TTimedTripPages::TTimedTripPages(TBusStore& store, std::string appPath, TLanguage language)
    : FStore(store)
    , FAppPath(std::move(appPath))
    , FLanguage(language)
    , FTexts(PageTexts(language))
{
}

// Resolves the request, searches, and hands the result to ViewPlans. A city without a timetable or
// an unknown stop name throws std::invalid_argument; a day outside the timetable does not, and
// ends as a notice on the page.
std::string TTimedTripPages::ViewTimedHC(const std::string& chufa, const std::string& mudi, const TTimeChoice& when,
    bool arriveBy)
{
    const auto timetable = FStore.Timetable();
    if (!timetable)
        throw std::invalid_argument("this city has no timetable; trips by the clock need a city imported with its times");
    const TStation from = FStore.GetStationFromName(chufa);
    if (from.ID == 0)
        throw std::invalid_argument("Chufa=" + chufa + " is no stop of this city; give its exact name");
    const TStation to = FStore.GetStationFromName(mudi);
    if (to.ID == 0)
        throw std::invalid_argument("Mudi=" + mudi + " is no stop of this city; give its exact name");

    const TServiceClock clock(timetable->TimeZone());
    const TServiceClock::TLocal now = clock.Local(when.now);
    // A time without a date means today. With neither, the current time is cut to the whole
    // minute, as the form holds HH:MM: 08:15:42 is 29742 seconds and becomes 29700. A date alone
    // when arriving gives 86340, which is 23:59 of that same day.
    TTimedTripAsk ask{chufa, mudi, when.day.value_or(now.day), 0, arriveBy};
    // A date alone asks from the start of the day, or, arriving, by its end.
    ask.seconds = when.seconds.value_or(when.day ? (arriveBy ? 24 * 3600 - 60 : 0) : now.seconds / 60 * 60);

    std::vector<TTimedPlan> plans;
    // Outside the covered dates the plans stay empty, and ViewPlans explains why.
    if (ask.day >= timetable->FirstDay() && ask.day <= timetable->LastDay()) {
        const TTimedRouter router(*timetable);
        TTimedQuery query;
        query.from = from.ID;
        query.to = to.ID;
        query.moment = clock.Instant(ask.day, ask.seconds);
        query.arriveBy = arriveBy;
        query.window = Window;
        plans = router.Plan(query);
        // Nothing within the hour: the first plan there is, however late
        // (or, arriving, however early).
        if (plans.empty()) {
            // Just the window changes; stops, moment and direction are those of the first search.
            query.window = 0;
            plans = router.Plan(query);
        }
    }
    return ViewPlans(ask, plans);
}

std::string TTimedTripPages::ViewPlans(const TTimedTripAsk& ask, const std::vector<TTimedPlan>& plans)
{
    std::string page = frame::PlainHead() + frame::StyleLink(FAppPath + "data/style.css") + "<title>"
        + std::string(FTexts.TitleTimedTrips) + "</title></head><body><div class=\"wrap\"><div class=\"main\" "
        "style=\"background:none;\"><div class=\"box01\">";
    // Written before any of the early returns, so a page that ends in a notice still lets the
    // reader choose another date or time.
    page += TimedForm(FTexts, Quoted(ask.chufa), Quoted(ask.mudi), ask.day, ask.seconds, ask.arriveBy);
    page += "<button class=\"fanhui\" onclick=\"window.external.DoViewHcIndex()\">" + std::string(FTexts.BackToIndex)
        + "</button><div class=\"clear\"></div></div>";
    page += "<div class=\"fangan\"><h2>"
        + Fill(FTexts.TimedHeading, {HtmlText(ask.chufa), HtmlText(ask.mudi)}) + "</h2>";

    const auto timetable = FStore.Timetable();
    // Here a city without a timetable gets a notice, where ViewTimedHC throws.
    if (!timetable) {
        page += "<p class=\"shike\">" + std::string(FTexts.NoTimetable) + "</p>" + Tail;
        return page;
    }
    const TServiceClock clock(timetable->TimeZone());
    const std::int64_t moment = clock.Instant(ask.day, ask.seconds);
    const std::string when = TServiceClock::DateText(ask.day) + " " + TServiceClock::ClockText(ask.seconds);
    // Earlier and later move the moment asked for by the page's window,
    // across midnight.
    const auto moved = [&](std::int64_t by) {
        // The shift is made on the moment and then turned back into a local date and time, so both
        // change together: an hour after 23:30 is 00:30 on the next date. The last argument
        // repeats the values of the form's choice, 1 for arriving and 0 for leaving.
        const TServiceClock::TLocal at = clock.Local(moment + by);
        return "window.external.DoViewTimedHC(" + Quoted(ask.chufa) + "," + Quoted(ask.mudi) + ",'"
            + TServiceClock::DateText(at.day) + "','" + TServiceClock::ClockText(at.seconds) + "','"
            + (ask.arriveBy ? "1" : "0") + "')";
    };
    page += "<p class=\"shike\">" + Fill(ask.arriveBy ? FTexts.ArrivingBy : FTexts.LeavingAt, {when})
        + " &middot; <a href=\"javascript:void(0);\" onclick=\"" + moved(-Window) + "\">" + std::string(FTexts.Earlier)
        + "</a> <a href=\"javascript:void(0);\" onclick=\"" + moved(Window) + "\">" + std::string(FTexts.Later)
        + "</a> &middot; <a href=\"javascript:void(0);\" onclick=\"window.external.DoViewHc(" + Quoted(ask.chufa) + ","
        + Quoted(ask.mudi) + ")\">" + std::string(FTexts.UntimedTrips) + "</a></p>";
    // Tested before the empty list below, so an uncovered day is explained by its dates and not as
    // a search without result.
    if (!AppendValidity(page, FTexts, *timetable, ask.day)) {
        page += Tail;
        return page;
    }
    if (plans.empty()) {
        page += "<p class=\"shike\"><b>" + std::string(FTexts.NoTimedPlan) + "</b></p>" + Tail;
        return page;
    }

    // Shared by all plans of the page, so a stop or line that recurs is read from the store once.
    TStoreNames names(FStore);
    for (const TTimedPlan& plan : plans) {
        // The length is taken from the two moments, not from the clock times shown, so midnight
        // does not disturb it. A walk alone is tested first; with zero changes it would otherwise
        // be labelled as a ride without change.
        page += "<div class=\"shikefa\"><h4>" + ShownTime(FTexts, clock, plan.departure, ask.day) + " &ndash; "
            + ShownTime(FTexts, clock, plan.arrival, ask.day) + " <span>"
            + MinutesText(FTexts, MinutesOf(plan.arrival - plan.departure)) + "</span> <span>"
            + (OnFootAlone(plan)      ? std::string(FTexts.OnFoot)
                  : plan.changes == 0 ? std::string(FTexts.NoChange)
                                      : Fill(PluralForm(FTexts.PlanChanges, plan.changes), {FormatCount(FLanguage, plan.changes)}))
            + "</span></h4><ol>";
        // Empty until a leg has been written, so no wait is shown before a plan's first leg.
        std::optional<std::int64_t> arrived;
        for (const TTimedLeg& leg : plan.legs) {
            // A wait before a ride, after the leg before it.
            if (arrived && leg.kind == TTimedLeg::TKind::Ride && MinutesOf(leg.departure - *arrived) >= 1)
                page += "<li class=\"wait\">"
                    + Fill(FTexts.WaitLeg, {MinutesText(FTexts, MinutesOf(leg.departure - *arrived))}) + "</li>";
            if (leg.kind == TTimedLeg::TKind::Walk) {
                // A walk of 20 seconds rounds to 0 and is shown as 1 minute.
                const std::int64_t minutes = std::max<std::int64_t>(1, MinutesOf(leg.arrival - leg.departure));
                page += "<li class=\"walk\">"
                    + Fill(FTexts.WalkLeg, {MinutesText(FTexts, minutes), Link("DoViewStation", names.Station(leg.toSid))})
                    + "</li>";
            } else {
                // Stays null when the pattern is outside the timetable; the ride is then written
                // without a line link. The pointer refers to an entry in the map of names, which
                // does not move when later names are added.
                const std::string* line = nullptr;
                if (leg.pattern.Value() < timetable->Patterns().size())
                    line = &names.Line(timetable->Pattern(leg.pattern).bid);
                // Toward returns plain text and is escaped here, while Link escapes its name
                // itself.
                page += "<li class=\"ride\">"
                    + Fill(FTexts.RideLeg, {line ? Link("DoViewLine", *line) : std::string(),
                                               HtmlText(Toward(*timetable, leg, names))})
                    + "<br/>"
                    + Fill(FTexts.BoardAt, {ShownTime(FTexts, clock, leg.departure, ask.day),
                                               Link("DoViewStation", names.Station(leg.fromSid))})
                    + " &rarr; "
                    + Fill(FTexts.AlightAt, {ShownTime(FTexts, clock, leg.arrival, ask.day),
                                                Link("DoViewStation", names.Station(leg.toSid))})
                    + "</li>";
            }
            // Set after walks as well as rides, so a wait counts from the end of the walk to the
            // stop: from 08:10:00 to 08:14:40 is 280 seconds, shown as 5 minutes.
            arrived = leg.arrival;
        }
        page += "</ol></div>";
    }
    page += Tail;
    return page;
}

// Gives an empty text for a city without a timetable, so there is no form to show.
std::string TTimedTripPages::ChoiceForm(std::int64_t now)
{
    const auto timetable = FStore.Timetable();
    if (!timetable)
        return {};
    const TServiceClock clock(timetable->TimeZone());
    const TServiceClock::TLocal local = clock.Local(now);
    // These expressions are evaluated at submit time and so follow the stops checked at that
    // moment. They stand inside a double-quoted onsubmit attribute and must contain no double
    // quotes. The form starts at the current minute with leaving selected.
    return TimedForm(FTexts, "document.querySelector('input[name=real_startstate]:checked').value",
        "document.querySelector('input[name=real_endstate]:checked').value", local.day, local.seconds / 60 * 60, false);
}

} // namespace kestrova
