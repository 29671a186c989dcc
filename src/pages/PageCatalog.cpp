/*
 * Keeps the wording of the pages in two constant tables with the same fields, and turns counts
 * into text to go with them. A page builder takes a table from PageTexts and appends its texts or
 * passes them to Fill; for a counted text it picks the form with PluralForm and writes the number
 * with FormatCount. Fill works by position, so a translation must keep the order of the
 * placeholders, even where another order would read better. Headings and titles are appended
 * without escaping, so a text must already be valid HTML. A field left out of a table still
 * compiles and becomes an empty text.
 */
#include "pages/PageCatalog.h"

namespace kestrova {

namespace {

// The program's own texts, as the pages have always shown them.
constexpr TPageTexts Chinese{
    .TitleLineIndex = "公交查询（首页）",
    .TitleLineArea = "公交线路区域查询",
    .TitleLine = "公交查询(搜索路线)",
    .TitleStationIndex = "公交站点查询（首页）",
    .TitleStation = "公交查询(搜索站点)",
    .TitleStationList = "公交查询（首页）",
    .TitleTransfer = "公交查询（首页）",
    .TitleCities = "公交城市（首页）",
    .LetterBarHeading = "公交站点:",
    .AreaListHeading = "公交线路:",
    // Stop names are indexed by the initial of their pinyin, and no syllable
    // starts with U or V.
    .Letters = "ABCDEFGHIJKLMNOPQRSTWXYZ",
    // Stations of a Chinese city are found by their pinyin initial, those
    // that start with a digit too ("1号码头" under H).
    .DigitGroup = "",
    .LineLabel = "线路：",
    .StationLabel = "站点：",
    .BackToIndex = "返回索引页",
    .FromLabel = "出发地：",
    .ToLabel = "目的地：",
    .StartLabel = "起点站：",
    .EndLabel = "终点站：",
    .ChooseTrip = "换乘",
    .Outbound = "去程",
    .Return = "返程",
    .StopCount = {"（%d站）", "（%d站）"},
    .NoLineFound = "没找到和<b> %s </b>有关的线路",
    .StationsLike = "和<b>%s</b>相似的站点：",
    .StationsFound = {"一共为您找到<span>%d</span> 个和<b>%s</b> 相似的公交站点",
                      "一共为您找到<span>%d</span> 个和<b>%s</b> 相似的公交站点"},
    .TripChoiceIntro = "为您查找到与<font class=\"hong\">  %s </font> 和<font class=\"hong\">  %s  "
                       "</font>相似的一些站点,请您确认一下您要换乘的准确站点。",
    .DirectHeading = {"由“%s”到“%s”共<b b style=\" color:#F00;\">%d</b>种乘车方案:",
                      "由“%s”到“%s”共<b b style=\" color:#F00;\">%d</b>种乘车方案:"},
    .ChangeHeading = {"由“%s”到“%s”共%d种乘车方案:", "由“%s”到“%s”共%d种乘车方案:"},
    .DirectPlans = "直达方案",
    .ChangePlans = "转车方案",
    .DirectAt = "在 ",
    .ChangeAt = "在",
    .Take = "【坐】",
    .DirectTo = "【直达】",
    .RideTo = "到",
    .ChangeTo = "【换乘】",
    .NoTripTooFar = "1.您要查询的路线要转三次车以上，本站只提供两次转车，  如有不便，请见谅！",
    .NoTripNames = "2.没有熟人准确的站点名称，你可以从输入提示站点中选取站点来查询。 ",
    .TitleDepartures = "发车时刻",
    .TitleTimetable = "线路时刻表",
    .DeparturesLink = "发车时刻",
    .TimetableLink = "时刻表",
    .DeparturesAt = "%s 发车时刻（%s）",
    .TimetableOf = "%s 时刻表（%s）",
    .DateLabel = "日期：",
    .TimeLabel = "时间：",
    .BadTime = "请输入24小时制时间，格式为“时:分”，如 07:30。",
    .ShowTimes = "查询",
    .Now = "现在",
    .Earlier = "更早",
    .Later = "更晚",
    .LineColumn = "线路",
    .TowardColumn = "开往",
    .TimesColumn = "时间",
    .NextDay = "（次日）",
    .EveryMinutes = "每%d分钟一班",
    .FirstLastHeading = "%s 首末班车",
    .FirstBus = "首班",
    .LastBus = "末班",
    .Covers = "本时刻表适用于%s至%s。",
    .Ended = "本时刻表已于%s结束，不再显示时刻。",
    .NotYet = "本时刻表自%s起生效，此前不显示时刻。",
    .NoDepartures = "没有班次。",
    .NoTimetable = "没有这个站点或线路的时刻。",
    .TitleTimedTrips = "按时刻换乘",
    .LeaveAt = "出发时间",
    .ArriveBy = "到达时间",
    .LeavingAt = "%s 出发",
    .ArrivingBy = "%s 前到达",
    .FindTimedTrips = "按时刻查询",
    .TimedHeading = "由“%s”到“%s”",
    .UntimedTrips = "不看时刻的换乘方案",
    .PlanChanges = {"换乘%d次", "换乘%d次"},
    .NoChange = "直达",
    .OnFoot = "步行即到",
    .Minutes = "%d分钟",
    .HoursMinutes = "%d小时%d分钟",
    .RideLeg = "乘 %s，开往%s",
    .BoardAt = "%s 在%s上车",
    .AlightAt = "%s 在%s下车",
    .WalkLeg = "步行%s到%s",
    .WaitLeg = "等候%s",
    .NoTimedPlan = "这个时间没有找到乘车方案。可以换一个时间，或查看不看时刻的换乘方案。",
    .DayBefore = "（前一日）",
};

// English as a rider reads it: short, with "&nbsp;" after a label that
// floats beside its search box.
constexpr TPageTexts English{
    .TitleLineIndex = "Bus lines",
    .TitleLineArea = "Lines of an area",
    .TitleLine = "Bus line search",
    .TitleStationIndex = "Bus stops",
    .TitleStation = "Lines at a stop",
    .TitleStationList = "Bus stop search",
    .TitleTransfer = "Trip planner",
    .TitleCities = "Cities",
    .LetterBarHeading = "Stops by letter:",
    .AreaListHeading = "Lines by area:",
    // Latin stop names start with any letter.
    .Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    .DigitGroup = "0\xE2\x80\x93" "9", // 0–9
    .LineLabel = "Line:&nbsp;",
    .StationLabel = "Stop:&nbsp;",
    .BackToIndex = "Back to index",
    .FromLabel = "From:&nbsp;",
    .ToLabel = "To:&nbsp;",
    .StartLabel = "From:&nbsp;",
    .EndLabel = "To:&nbsp;",
    .ChooseTrip = "Find trips",
    .Outbound = "Outbound",
    .Return = "Return",
    .StopCount = {"(%d stop)", "(%d stops)"},
    .NoLineFound = "No line matches <b> %s </b>",
    .StationsLike = "Stops like <b>%s</b>: ",
    .StationsFound = {"Found <span>%d</span> stop like <b>%s</b>", "Found <span>%d</span> stops like <b>%s</b>"},
    .TripChoiceIntro = "Stops like <font class=\"hong\">%s</font> and <font class=\"hong\">%s</font>: "
                       "please choose the exact stops of your trip.",
    .DirectHeading = {"From \"%s\" to \"%s\": <b b style=\" color:#F00;\">%d</b> route",
                      "From \"%s\" to \"%s\": <b b style=\" color:#F00;\">%d</b> routes"},
    .ChangeHeading = {"From \"%s\" to \"%s\": %d route", "From \"%s\" to \"%s\": %d routes"},
    .DirectPlans = "Direct",
    .ChangePlans = "With one change",
    .DirectAt = "At ",
    .ChangeAt = "At ",
    .Take = " take ",
    .DirectTo = " straight to ",
    .RideTo = " to ",
    .ChangeTo = " then change to ",
    .NoTripTooFar = "1. No trip with at most one change of bus was found. Sorry!",
    .NoTripNames = "2. Not sure of a stop's exact name? Search for part of it and pick it from the list. ",
    .TitleDepartures = "Departures",
    .TitleTimetable = "Line timetable",
    .DeparturesLink = "Departures",
    .TimetableLink = "Timetable",
    .DeparturesAt = "Departures at %s (%s)",
    .TimetableOf = "Timetable of %s (%s)",
    .DateLabel = "Date:&nbsp;",
    .TimeLabel = "Time:&nbsp;",
    .BadTime = "Give a 24-hour time as HH:MM, for example 07:30.",
    .ShowTimes = "Show",
    .Now = "Now",
    .Earlier = "Earlier",
    .Later = "Later",
    .LineColumn = "Line",
    .TowardColumn = "To",
    .TimesColumn = "Times",
    .NextDay = " (next day)",
    .EveryMinutes = "every %d min",
    .FirstLastHeading = "First and last bus on %s",
    .FirstBus = "First",
    .LastBus = "Last",
    .Covers = "This timetable covers %s to %s.",
    .Ended = "This timetable ended on %s; no times are shown.",
    .NotYet = "This timetable starts on %s; no times are shown before.",
    .NoDepartures = "No departures.",
    .NoTimetable = "No times for this stop or line.",
    .TitleTimedTrips = "Trips by the clock",
    .LeaveAt = "Leave at",
    .ArriveBy = "Arrive by",
    .LeavingAt = "Leaving at %s",
    .ArrivingBy = "Arriving by %s",
    .FindTimedTrips = "Find times",
    .TimedHeading = "From %s to %s",
    .UntimedTrips = "Routes without times",
    .PlanChanges = {"%d change", "%d changes"},
    .NoChange = "no change",
    .OnFoot = "on foot",
    .Minutes = "%d min",
    .HoursMinutes = "%d h %d min",
    .RideLeg = "Take %s toward %s",
    .BoardAt = "%s board at %s",
    .AlightAt = "%s get off at %s",
    .WalkLeg = "Walk %s to %s",
    .WaitLeg = "Wait %s",
    .NoTimedPlan = "No trip was found for this time. Try another time, or the routes without times.",
    .DayBefore = " (day before)",
};

} // namespace

// Returns a reference to one of the two tables above, so nothing is copied and the result stays
// valid for the whole run. The same holds for the views inside it, which point at string literals.
// Callers may therefore keep the reference, or call this again for each line or direction as the
// line blocks do, at no real cost.
const TPageTexts& PageTexts(TLanguage language)
{
    // Chinese is the fallback: a language added to TLanguage shows Chinese texts until it gets its
    // own table and a case here.
    return language == TLanguage::English ? English : Chinese;
}

// Builds the number by hand instead of through a locale, so the result depends on the language
// argument alone and not on the settings of the machine. The result holds only digits, commas and
// a minus sign, so it needs no escaping before it goes into Fill. For 12345 the English result is
// "12,345" and the Chinese one "12345"; below 1000 both are the same.
std::string FormatCount(TLanguage language, long long count)
{
    // The sign is kept out of the digits because the loop below places commas by counting them.
    // With the minus sign among them, -123 would have four characters and come out as "-,123".
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string text = count < 0 ? "-" : "";
    // digits.size() - i is the number of digits still to be written, the current one included, so
    // a comma is due when that is a multiple of three. For 1234567 this holds at i = 1 (six left)
    // and i = 4 (three left), which gives "1,234,567". For 123 it holds only at i = 0, where the
    // test on i prevents a leading comma.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma before each group of three digits that follows another.
        if (language == TLanguage::English && i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Returns only the wording; the number still has to be filled in. AppendDirection shows the usual
// use: the same count goes to this function and to FormatCount, and Fill joins the two, so 1 gives
// "(1 stop)" and 12 gives "(12 stops)" in English. The result is a view of the text that the
// TPlural refers to, not a copy, so it lasts as long as that text does.
std::string_view PluralForm(const TPlural& plural, long long count)
{
    // Zero takes Other, as English wants ("0 stops"), and so does a negative count. A language
    // with more than two forms would need more fields in TPlural and a choice by language here.
    return count == 1 ? plural.One : plural.Other;
}

} // namespace kestrova
