/*
 * Turns the outcome of an import into worded text, in English or Chinese. SummarizeImport writes
 * the headline, then has one helper for each section build its items from the outcome's report and
 * city. The helpers share one TWords, which holds the language and supplies the counts, lists and
 * separators, so a section takes its language from there and keeps no state of its own.
 * SummaryText works later and apart, laying out a finished summary as lines without knowing its
 * language.
 */
#include "import/ImportSummary.h"

#include "base/AsciiText.h"

#include <string_view>

namespace kestrova::import {

namespace {

// Words of the summary in the two languages.
class TWords {
public:
    // Anything but Chinese is worded in English.
    explicit TWords(TLanguage language)
        : FChinese(language == TLanguage::Chinese)
    {
    }

    [[nodiscard]] bool Chinese() const { return FChinese; }
    // Hands back one of the two pointers as it is, so a caller that goes on with + needs a
    // std::string on one side.
    [[nodiscard]] const char* Pick(const char* zh, const char* en) const { return FChinese ? zh : en; }

    // "3 stops" / "1 stop" in English; the count and the measure word in Chinese.
    [[nodiscard]] std::string Count(std::uint64_t n, const char* zhUnit, const char* enOne, const char* enMany) const
    {
        // In English only 1 takes the singular, so zero reads "0 stops". The callers below reach
        // this from their English branches alone and pass an empty measure word; a Chinese call
        // has to supply a real one.
        const std::string number = std::to_string(n);
        if (FChinese)
            return number + " " + zhUnit;
        return number + " " + (n == 1 ? enOne : enMany);
    }

    // "A, B and C" / "A、B、C".
    [[nodiscard]] std::string List(const std::vector<std::string>& names) const
    {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The separator is chosen by the name about to be added: with three names, i = 1 gives
            // ", " and i = 2, the last, gives " and ". Two names therefore read "A and B", one
            // name stands alone, and an empty list gives an empty text.
            if (i > 0)
                text += FChinese ? "\xE3\x80\x81" : (i + 1 == names.size() ? " and " : ", "); // 、
            text += names[i];
        }
        return text;
    }

    // A list of names after its title, the first MaxSummaryNames of them and
    // how many more: "Routes skipped, no trips (25): 3, 7, …, and 5 more".
    [[nodiscard]] std::string Names(const char* zhTitle, const char* enTitle, const std::vector<std::string>& names) const
    {
        // The number in brackets is the full count, not how many names are shown. The leading
        // std::string makes the rest a string concatenation.
        std::string text = std::string(Pick(zhTitle, enTitle)) + (FChinese ? "\xEF\xBC\x88" : " (") // （
            + std::to_string(names.size()) + (FChinese ? "\xEF\xBC\x89\xEF\xBC\x9A" : "): ");        // ）：
        for (std::size_t i = 0; i < names.size() && i < MaxSummaryNames; ++i)
            text += (i == 0 ? "" : Pick("\xEF\xBC\x8C", ", ")) + names[i]; // ，
        // Exactly MaxSummaryNames names are shown whole with no tail. With 25 names and a limit of
        // 20, the loop stops after the twentieth and 25 - 20 gives ", and 5 more".
        if (names.size() > MaxSummaryNames)
            text += More(names.size() - MaxSummaryNames);
        return text;
    }

    // What follows a list cut short: "…, and 5 more" / "……等，另有 5 个".
    [[nodiscard]] std::string More(std::size_t more) const
    {
        // The text opens with its own comma, as it is appended straight after the last name shown.
        if (FChinese)
            return "\xEF\xBC\x8C\xE5\x8F\xA6\xE6\x9C\x89 " + std::to_string(more) + " \xE4\xB8\xAA"; // ，另有 N 个
        return ", and " + std::to_string(more) + " more";
    }

    [[nodiscard]] const char* Colon() const { return FChinese ? "\xEF\xBC\x9A" : ": "; } // ：

private:
    bool FChinese;
};

// Any mode other than "agency" and "prefix", an empty one included, is worded as grouping by route
// type.
std::string AreaModeWords(const TWords& w, const std::string& mode)
{
    if (mode == "agency")
        return w.Pick("按运营公司", "by agency");
    if (mode == "prefix")
        return w.Pick("按线路名前缀", "by name prefix");
    return w.Pick("按线路类型", "by route type");
}

TSummarySection LinesSection(const TWords& w, const TImportOutcome& outcome)
{
    const TImportReport& r = outcome.report;
    TSummarySection s{w.Pick("线路", "Lines"), {}};
    // The city's lines include those made from trip variants, which are told separately: 12 lines
    // with 3 variants read "9 lines from ..., and 3 more for trip variants". The subtraction is
    // unsigned, so variantLineCount must not exceed the number of lines.
    const std::size_t ofRoutes = outcome.city.lines.size() - r.variantLineCount;
    if (w.Chinese()) {
        std::string text = std::to_string(ofRoutes) + " 条线路，来自 " + std::to_string(r.routes) + " 条路线";
        if (r.variantLineCount)
            text += "；另有 " + std::to_string(r.variantLineCount) + " 条由车次变体而来";
        s.items.push_back(text);
        s.items.push_back(std::to_string(outcome.city.areas.size()) + " 个线路分区（" + AreaModeWords(w, r.areaMode) + "）");
    } else {
        std::string text = w.Count(ofRoutes, "", "line", "lines") + " from " + w.Count(r.routes, "", "route", "routes");
        if (r.variantLineCount)
            text += ", and " + std::to_string(r.variantLineCount) + " more for trip variants";
        s.items.push_back(text);
        s.items.push_back(w.Count(outcome.city.areas.size(), "", "area", "areas") + ", " + AreaModeWords(w, r.areaMode));
    }
    if (!r.noTrips.empty())
        s.items.push_back(w.Names("没有车次而跳过的路线", "Routes skipped, no trips", r.noTrips));
    if (!r.noStops.empty())
        s.items.push_back(w.Names("没有可用站点而跳过的路线", "Routes skipped, no usable stops", r.noStops));
    if (!r.oneDirection.empty())
        s.items.push_back(w.Names("只有一个方向的线路", "Lines with one direction only", r.oneDirection));
    // One item per route, its variant lines joined by semicolons. The stops of each are the
    // stations no line of the route had when that variant was picked, so a station shared by two
    // variants counts for the first one made.
    for (const TOfRoute<TVariantLine>& route : r.variantLines) {
        // "Route B41: B41 (to Kings Plaza) serves 1 stop more" / "路线 B41：B41（往…）多停 1 个站点"
        std::string text = w.Pick("路线 ", "Route ") + route.route + w.Colon();
        for (std::size_t i = 0; i < route.items.size(); ++i) {
            const TVariantLine& line = route.items[i];
            if (i > 0)
                text += w.Pick("；", "; ");
            text += line.line
                + (w.Chinese() ? " 多停 " + std::to_string(line.stops) + " 个站点"
                               : " serves " + w.Count(line.stops, "", "stop", "stops") + " more");
        }
        s.items.push_back(text);
    }
    return s;
}

TSummarySection StationsSection(const TWords& w, const TImportOutcome& outcome)
{
    const TImportReport& r = outcome.report;
    TSummarySection s{w.Pick("站点", "Stations"), {}};
    if (w.Chinese())
        s.items.push_back(std::to_string(outcome.city.stations.size()) + " 个站点，由 " + std::to_string(r.stops)
            + " 个停靠点合并而成（合并了 " + std::to_string(r.stopsMerged) + " 个）");
    else
        s.items.push_back(w.Count(outcome.city.stations.size(), "", "station", "stations") + " from "
            + w.Count(r.stops, "", "stop", "stops") + " (" + std::to_string(r.stopsMerged) + " merged)");
    if (r.transferMerges)
        s.items.push_back(w.Chinese() ? "通过 transfers.txt 合并的站点：" + std::to_string(r.transferMerges) + " 个"
                                      : "Stations joined through transfers.txt: " + std::to_string(r.transferMerges));
    // Each joined station gets an item of its own, and this list is not cut at MaxSummaryNames.
    for (const TJoinedStation& joined : r.joinedNames)
        s.items.push_back(w.Chinese() ? joined.name + "：由 " + w.List(joined.from) + " 合并，各个名字都能找到它"
                                      : joined.name + ", joined from " + w.List(joined.from) + ", found by each name");
    if (!r.renamed.empty()) {
        // The pairs are worded first so that Names can treat each as one name and cut the list
        // short.
        std::vector<std::string> renamed;
        for (const TRenamedStation& station : r.renamed)
            renamed.push_back(w.Chinese() ? station.from + " 改名为 " + station.to
                                          : station.from + " renamed " + station.to);
        s.items.push_back(w.Names("为与别处同名站点区分而改名的站点", "Stations renamed apart from others of the same name",
                                  renamed));
    }
    // The line named is not always one of this route's: ChooseLines puts another route's name
    // there when a part-time variant's stations are left to that route.
    for (const TOfRoute<TStopsJoined>& route : r.variantsJoined) {
        // "Route S78: Foo St and Bar St joined line S78" / "路线 S78：Foo St、Bar St 并入线路 S78"
        std::string text = w.Pick("路线 ", "Route ") + route.route + w.Colon();
        for (std::size_t i = 0; i < route.items.size(); ++i) {
            const TStopsJoined& join = route.items[i];
            if (i > 0)
                text += w.Pick("；", "; ");
            text += w.Chinese() ? w.List(join.stations) + " 并入线路 " + join.line
                                : w.List(join.stations) + " joined line " + join.line;
        }
        s.items.push_back(text);
    }
    // WarnAboutLeftOut counts distinct stations here, so one left out by several routes counts
    // once.
    if (r.stopsLeftOut)
        s.items.push_back(w.Chinese() ? "只有少数车次停靠而未收入的站点：" + std::to_string(r.stopsLeftOut) + " 个"
                                      : "Stops left out, served only by less common trip variants: "
                                            + std::to_string(r.stopsLeftOut));
    return s;
}

TSummarySection TripsSection(const TWords& w, const TImportReport& r)
{
    TSummarySection s{w.Pick("车次", "Trips"), {}};
    std::string text = w.Chinese() ? std::to_string(r.trips) + " 个车次，" + std::to_string(r.stopTimes) + " 条到站时刻"
                                   : w.Count(r.trips, "", "trip", "trips") + ", "
                                         + w.Count(r.stopTimes, "", "stop time", "stop times");
    s.items.push_back(text);
    if (r.tripsSkipped)
        s.items.push_back(w.Chinese() ? "跳过的车次：" + std::to_string(r.tripsSkipped) + " 个"
                                      : "Trips skipped: " + std::to_string(r.tripsSkipped));
    // A single pass is the normal case and is not mentioned.
    if (r.stopTimePasses > 1)
        s.items.push_back(w.Chinese() ? "stop_times.txt 没有按车次排列，读了 " + std::to_string(r.stopTimePasses) + " 遍"
                                      : "stop_times.txt is not grouped by trip: read "
                                            + std::to_string(r.stopTimePasses) + " times");
    return s;
}

TSummarySection WarningsSection(const TWords& w, const TImportReport& r)
{
    TSummarySection s{w.Pick("警告", "Warnings"), {}};
    // A count of zero adds no item, so this section can end up empty, unlike the other three,
    // which each open with an unconditional item.
    const auto count = [&](std::uint64_t n, const char* zh, const char* en) {
        if (n)
            s.items.push_back(std::string(w.Pick(zh, en)) + w.Colon() + std::to_string(n));
    };
    count(r.tripsRepeatingSequence, "重复给出 stop_sequence 的车次", "Trips giving a stop_sequence twice");
    count(r.stopsWithoutPosition, "没有可用位置的停靠点", "Stops without a usable position");
    count(r.latin1Fields, "不是 UTF-8、按 Latin-1 读取的字段", "Fields not valid UTF-8, read as Latin-1");
    count(r.warnings, "跳过的行和其他问题（导入时逐条列出）", "Rows skipped and other faults (each told as the feed was read)");
    return s;
}

} // namespace

TImportSummary SummarizeImport(const TImportOutcome& outcome, TLanguage language)
{
    const TWords w(language);
    TImportSummary summary;
    const std::string cid = std::to_string(outcome.result.cid);
    // City and province are taken from outcome.write, while the number and whether a city was
    // replaced come from outcome.result.
    if (w.Chinese())
        summary.headline = std::string(outcome.result.replaced ? "已替换" : "已导入") + "城市“" + outcome.write.city
            + "”（编号 " + cid + "），属于" + outcome.write.province + "。";
    else
        summary.headline = std::string(outcome.result.replaced ? "Replaced" : "Imported") + " city " + outcome.write.city
            + " (number " + cid + ") of " + outcome.write.province;
    // The order of this list is the order shown. Elements of a braced list are const, so the loop
    // takes each section by value; that copy is what std::move can empty into the summary.
    for (TSummarySection section : {LinesSection(w, outcome), StationsSection(w, outcome), TripsSection(w, outcome.report),
             WarningsSection(w, outcome.report)})
        if (!section.items.empty())
            summary.sections.push_back(std::move(section));
    return summary;
}

std::string SummaryText(const TImportSummary& summary)
{
    // TerminalSafe is given each text by itself, with the line breaks and the indent added outside
    // it, so the layout does not depend on what it does to them. Every line ends in a line break,
    // the last one too.
    std::string text = TerminalSafe(summary.headline) + "\n";
    for (const TSummarySection& section : summary.sections) {
        text += TerminalSafe(section.title) + "\n";
        for (const std::string& item : section.items)
            text += "  " + TerminalSafe(item) + "\n";
    }
    return text;
}

} // namespace kestrova::import
