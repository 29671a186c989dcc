#include "pages/TTimePages.h"

#include "pages/PageFrame.h"
#include "pages/PageText.h"
#include "pages/TStoreNames.h"
#include "transit/TBusStore.h"
#include "transit/TDepartures.h"

#include <algorithm>
#include <map>
#include <vector>

namespace kestrova {

namespace {

// Departures looked at for the next ones of each line: enough for a busy
// stop's next hours.
constexpr std::size_t DeparturesLookedAt = 400;
// Times shown per line and direction.
constexpr std::size_t TimesPerLine = 4;

// The date and time chooser: a plain form whose submit calls the page's
// command with the chosen values. The time is typed as HH:MM, a 24-hour
// clock like every time on the page (a time field would show the engine's
// locale, "12:10 AM"); a value that is no such time shows a message and
// calls nothing.
std::string Chooser(const TPageTexts& texts, std::string_view call, std::string_view name, const std::string& date,
    const std::optional<std::string>& time)
{
    std::string form = "<form class=\"shike\"";
    if (time)
        form += " novalidate=\"novalidate\"";
    form += " onsubmit=\"";
    if (time)
        form += "var t=document.getElementById('_time');if(!t.checkValidity()){t.setAttribute('aria-invalid','true');"
                "document.getElementById('_bad').hidden=false;t.focus();return false;}";
    form += std::string(call) + "('" + ScriptArg(name) + "',document.getElementById('_date').value"
        + (time ? ",document.getElementById('_time').value" : "") + ");return false;\">";
    form += "<label for=\"_date\">" + std::string(texts.DateLabel) + "</label><input id=\"_date\" type=\"date\" value=\""
        + date + "\"/> ";
    if (time)
        form += "<label for=\"_time\">" + std::string(texts.TimeLabel) + "</label><input id=\"_time\" type=\"text\" "
                "inputmode=\"numeric\" size=\"5\" maxlength=\"5\" pattern=\"([01][0-9]|2[0-3]):[0-5][0-9]\" value=\""
            + *time + "\"/> ";
    form += "<button type=\"submit\">" + std::string(texts.ShowTimes) + "</button> ";
    form += "<a href=\"javascript:void(0);\" onclick=\"" + std::string(call) + "('" + ScriptArg(name) + "',''"
        + (time ? ",''" : "") + ")\">" + std::string(texts.Now) + "</a>";
    if (time)
        form += " <span id=\"_bad\" class=\"bad\" role=\"alert\" hidden=\"hidden\">" + std::string(texts.BadTime) + "</span>";
    form += "</form>";
    return form;
}

std::string Head(std::string_view title, const std::string& appPath)
{
    return frame::PlainHead() + frame::StyleLink(appPath + "data/style.css") + "<title>" + std::string(title)
        + "</title></head><body><div class=\"wrap\"><div class=\"main shike\" style=\"background:none;\">";
}

constexpr const char* Tail = "</div></div></body></html>";

// The validity paragraph; false when the day is outside the dates covered
// (a notice then, and no times).
bool AppendValidity(std::string& page, const TPageTexts& texts, const TTimetable& timetable, std::int64_t day)
{
    const std::string first = TServiceClock::DateText(timetable.FirstDay());
    const std::string last = TServiceClock::DateText(timetable.LastDay());
    page += "<p class=\"shike\">" + Fill(texts.Covers, {first, last}) + "</p>";
    if (day > timetable.LastDay()) {
        page += "<p class=\"shike\"><b>" + Fill(texts.Ended, {last}) + "</b></p>";
        return false;
    }
    if (day < timetable.FirstDay()) {
        page += "<p class=\"shike\"><b>" + Fill(texts.NotYet, {first}) + "</b></p>";
        return false;
    }
    return true;
}

// Where a trip goes: its headsign, else its pattern's last stop.
std::string Destination(const TTimetable& timetable, const TTimedTrip& trip, const TTimedPattern& pattern, TStoreNames& names)
{
    const std::string_view sign = timetable.Headsign(trip.headsign);
    if (!sign.empty())
        return std::string(sign);
    for (auto row = pattern.stations.rbegin(); row != pattern.stations.rend(); ++row)
        if (*row != 0)
            return names.Station(*row);
    return {};
}

// A local date and clock time as shown, marked when it falls after the
// given date.
std::string ShownLocal(const TPageTexts& texts, const TServiceClock::TLocal& local, std::int64_t day)
{
    std::string text = TServiceClock::ClockText(local.seconds);
    if (local.day > day)
        text += "<small>" + std::string(texts.NextDay) + "</small>";
    return text;
}

// A time as the clock shows it, marked when it falls after the given date.
std::string ShownTime(const TPageTexts& texts, const TServiceClock& clock, std::int64_t instant, std::int64_t day)
{
    return ShownLocal(texts, clock.Local(instant), day);
}

// The times of one service day as the clock shows them, for the many cells
// of a line's timetable. The day's start is looked up in the zone once, and
// so is the offset from UTC at its start and two days on: where the two
// agree, the clocks do not change in between (no zone changes them twice
// within two days), and a cell's clock time is its service time moved by
// that offset, with no look-up per cell. Otherwise (around a change of the
// clocks), and for a time beyond the two days, each time is looked up.
class TDayTimes {
public:
    TDayTimes(const TServiceClock& clock, std::int64_t day)
        : FClock(clock)
        , FDay(day)
        , FStart(clock.DayStart(day))
        , FOffset(OffsetAt(clock, FStart))
        , FSteady(OffsetAt(clock, FStart + Span) == FOffset)
    {
    }

    [[nodiscard]] std::string Shown(const TPageTexts& texts, std::int32_t time) const
    {
        const std::int64_t instant = FStart + time;
        if (!FSteady || time < 0 || time > Span)
            return ShownTime(texts, FClock, instant, FDay);
        const std::int64_t local = instant + FOffset;
        const std::int64_t day = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
        return ShownLocal(texts, {day, static_cast<std::int32_t>(local - day * 86400)}, FDay);
    }

private:
    static constexpr std::int32_t Span = 2 * 86400;

    static std::int64_t OffsetAt(const TServiceClock& clock, std::int64_t instant)
    {
        const TServiceClock::TLocal local = clock.Local(instant);
        return local.day * 86400 + local.seconds - instant;
    }

    const TServiceClock& FClock;
    std::int64_t FDay;
    std::int64_t FStart;
    std::int64_t FOffset;
    bool FSteady;
};

} // namespace

TTimePages::TTimePages(TBusStore& store, std::string appPath, TLanguage language)
    : FStore(store)
    , FAppPath(std::move(appPath))
    , FLanguage(language)
    , FTexts(PageTexts(language))
{
}

std::string TTimePages::ViewDepartures(const std::string& station, const TTimeChoice& when)
{
    std::string page = Head(FTexts.TitleDepartures, FAppPath);
    const auto timetable = FStore.Timetable();
    const TStation stop = FStore.GetStationFromName(station);
    if (!timetable || stop.ID == 0 || timetable->At(stop.ID).empty()) {
        page += "<p class=\"shike\">" + std::string(FTexts.NoTimetable) + "</p>" + Tail;
        return page;
    }
    const TServiceClock clock(timetable->TimeZone());
    const TServiceClock::TLocal now = clock.Local(when.now);
    const std::int64_t day = when.day.value_or(now.day);
    const std::int32_t seconds = when.seconds.value_or(when.day ? 0 : now.seconds);
    const std::int64_t from = clock.Instant(day, seconds);
    const std::string date = TServiceClock::DateText(day);
    const std::string time = TServiceClock::ClockText(seconds);

    page += "<h3>" + Fill(FTexts.DeparturesAt, {HtmlText(stop.Name), date + " " + time}) + "</h3>";
    page += Chooser(FTexts, "window.external.DoViewDepartures", stop.Name, date, time);
    if (!AppendValidity(page, FTexts, *timetable, day)) {
        page += Tail;
        return page;
    }
    // Earlier and later by an hour, across midnight.
    const auto moved = [&](std::int64_t by) {
        const TServiceClock::TLocal at = clock.Local(from + by);
        return "window.external.DoViewDepartures('" + ScriptArg(stop.Name) + "','" + TServiceClock::DateText(at.day)
            + "','" + TServiceClock::ClockText(at.seconds) + "')";
    };
    page += "<p class=\"shike\"><a href=\"javascript:void(0);\" onclick=\"" + moved(-3600) + "\">" + std::string(FTexts.Earlier)
        + "</a> <a href=\"javascript:void(0);\" onclick=\"" + moved(3600) + "\">" + std::string(FTexts.Later) + "</a></p>";

    TStoreNames names(FStore);
    // The next departures, by line and direction in the order they first
    // leave.
    struct TGroup {
        std::int64_t bid;
        std::uint8_t direction;
        std::vector<std::pair<std::string, std::string>> times; // (destination, shown time)
        std::int32_t headway = 0;
    };
    std::vector<TGroup> groups;
    for (const TDeparture& d : DeparturesFrom(*timetable, clock, stop.ID, from, DeparturesLookedAt)) {
        const TTimedPattern& pattern = timetable->Pattern(d.pattern);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) {
            return g.bid == pattern.bid && g.direction == pattern.direction;
        });
        if (group == groups.end()) {
            groups.push_back({pattern.bid, pattern.direction, {}, 0});
            group = groups.end() - 1;
        }
        if (group->times.size() >= TimesPerLine)
            continue;
        if (d.trip->headway > 0 && group->headway == 0)
            group->headway = d.trip->headway;
        group->times.emplace_back(Destination(*timetable, *d.trip, pattern, names), ShownTime(FTexts, clock, d.instant, day));
    }
    if (groups.empty()) {
        page += "<p class=\"shike\">" + std::string(FTexts.NoDepartures) + "</p>";
    } else {
        page += "<table class=\"shike\"><tr><th>" + std::string(FTexts.LineColumn) + "</th><th>"
            + std::string(FTexts.TowardColumn) + "</th><th>" + std::string(FTexts.TimesColumn) + "</th></tr>";
        for (const TGroup& g : groups) {
            const std::string& line = names.Line(g.bid);
            page += "<tr><td><a href=\"javascript:void(0);\" onclick=\"window.external.DoViewLine('" + ScriptArg(line)
                + "')\">" + HtmlText(line) + "</a></td><td>" + HtmlText(g.times.front().first) + "</td><td>";
            for (std::size_t i = 0; i < g.times.size(); ++i)
                page += (i ? ", " : "") + g.times[i].second;
            if (g.headway > 0)
                page += " (" + Fill(FTexts.EveryMinutes, {std::to_string(g.headway / 60)}) + ")";
            page += "</td></tr>";
        }
        page += "</table>";
    }

    // First and last bus of each line and direction on the date.
    page += "<h3>" + Fill(FTexts.FirstLastHeading, {date}) + "</h3>";
    const std::vector<TFirstLast> ends = FirstAndLast(*timetable, clock, stop.ID, day);
    if (ends.empty()) {
        page += "<p class=\"shike\">" + std::string(FTexts.NoDepartures) + "</p>";
    } else {
        page += "<table class=\"shike\"><tr><th>" + std::string(FTexts.LineColumn) + "</th><th>"
            + std::string(FTexts.TowardColumn) + "</th><th>" + std::string(FTexts.FirstBus) + "</th><th>"
            + std::string(FTexts.LastBus) + "</th></tr>";
        for (const TFirstLast& e : ends) {
            const TTimedPattern& pattern = timetable->Pattern(e.last.pattern);
            page += "<tr><td>" + HtmlText(names.Line(e.bid)) + "</td><td>"
                + HtmlText(Destination(*timetable, *e.last.trip, pattern, names)) + "</td><td>"
                + ShownTime(FTexts, clock, e.first.instant, day) + "</td><td>" + ShownTime(FTexts, clock, e.last.instant, day)
                + "</td></tr>";
        }
        page += "</table>";
    }
    page += Tail;
    return page;
}

std::string TTimePages::ViewTimetable(const std::string& line, const TTimeChoice& when)
{
    std::string page = Head(FTexts.TitleTimetable, FAppPath);
    const auto timetable = FStore.Timetable();
    const TBusLineList lines = FStore.GetLine(line);
    const TBusLine* found = nullptr;
    for (const TBusLine& l : lines)
        if (l.Name == line) {
            found = &l;
            break;
        }
    if (!timetable || !found) {
        page += "<p class=\"shike\">" + std::string(FTexts.NoTimetable) + "</p>" + Tail;
        return page;
    }
    const TServiceClock clock(timetable->TimeZone());
    const std::int64_t day = when.day.value_or(clock.Local(when.now).day);
    const std::string date = TServiceClock::DateText(day);
    page += "<h3>" + Fill(FTexts.TimetableOf, {HtmlText(found->Name), date}) + "</h3>";
    page += Chooser(FTexts, "window.external.DoViewTimetable", found->Name, date, std::nullopt);
    if (!AppendValidity(page, FTexts, *timetable, day)) {
        page += Tail;
        return page;
    }
    const TDayTimes dayTimes(clock, day);
    for (const std::uint8_t direction : {std::uint8_t{0}, std::uint8_t{1}}) {
        const TStationList& stations = direction == 0 ? found->GoLine : found->BackLine;
        if (stations.IsEmpty())
            continue;
        page += "<h4>" + std::string(direction == 0 ? FTexts.Outbound : FTexts.Return) + "</h4>";
        const std::vector<TLineTrip> trips = LineTripsOn(*timetable, found->ID, direction, day);
        if (trips.empty()) {
            page += "<p class=\"shike\">" + std::string(FTexts.NoDepartures) + "</p>";
            continue;
        }
        page += "<table class=\"shike times\">";
        for (const TStation& station : stations) {
            page += "<tr><th>" + HtmlText(station.Name) + "</th>";
            for (const TLineTrip& t : trips) {
                const TTimedPattern& pattern = timetable->Pattern(t.pattern);
                std::string cell;
                for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                    if (pattern.stations[row] != station.ID)
                        continue;
                    const TStopTime time = timetable->TimeAt(*t.trip, row);
                    // A stop passed without stopping stays blank.
                    if (time.Boards() || time.Alights())
                        cell = dayTimes.Shown(FTexts, time.Boards() ? time.departure : time.arrival);
                    break;
                }
                page += "<td>" + cell + "</td>";
            }
            page += "</tr>";
        }
        page += "</table>";
    }
    page += Tail;
    return page;
}

} // namespace kestrova
