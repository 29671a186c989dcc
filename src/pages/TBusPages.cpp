/*
 * Builds the HTML pages of a bus guide's three tabs (lines, stops, transfers) as single strings. A
 * page method asks FStore for its data first, then appends fixed fragments, the texts in FTexts
 * and the found names in document order, and returns the finished document. The pages talk back
 * through script calls on window.external, whose arguments are what a later page method is given:
 * typed text for the search pages, a clicked name for the others. A name goes through ScriptArg or
 * AppendScriptArg where it lands in a script call, and through HtmlText or AppendHtmlText where it
 * shows. The transfer pages also fold variants of one route into one ride before listing them.
 */
#include "pages/TBusPages.h"

#include "pages/PageFrame.h"
#include "pages/PageText.h"
#include "pages/TTimedTripPages.h"
#include "transit/TBusStore.h"
#include "transit/TServiceClock.h"

#include <algorithm>
#include <vector>

namespace kestrova {

using frame::AppendAreaList;
using frame::AppendLetterBar;
using frame::AppendLineBlocks;

// FLanguage and FTexts both come from the same language argument and must stay in step: FTexts
// supplies the wording, while FLanguage goes to the helpers that write counts and line blocks. The
// path is kept as given, and StyleLink joins to it without adding a separator.
TBusPages::TBusPages(TBusStore& store, std::string appPath, TLanguage language)
    : FStore(store)
    , FAppPath(std::move(appPath))
    , FLanguage(language)
    , FTexts(PageTexts(language))
{
}

namespace {

// The route a line belongs to, read from its name as the importer writes a
// trip variant's: the route's name with a label in brackets and maybe a
// number after it, "B41 (to Kings Plaza) 2", "1路（往厦门大学）". A name
// without such a label is its own route.
std::string_view RouteOfLine(std::string_view name)
{
    // Works on a copy of the view, so that cutting the number off leaves name whole for the cases
    // that return it unchanged. The result is a view into the caller's text and lives no longer
    // than that text, which is why callers that keep it copy it into a string.
    std::string_view rest = name;
    // Only a last word made wholly of digits is cut. "B41 (to Kings Plaza) 2" becomes "B41 (to
    // Kings Plaza)" here. The test that something follows the space matters, because a name ending
    // in a space would otherwise pass as having an empty number.
    const std::size_t space = rest.rfind(' ');
    if (space != std::string_view::npos && space + 1 < rest.size()
        && rest.find_first_not_of("0123456789", space + 1) == std::string_view::npos)
        rest = rest.substr(0, space); // " 2" after the label
    // The full-width brackets are spelled as their UTF-8 bytes, three each, so the comparison does
    // not depend on the encoding the compiler assumes for the source.
    constexpr std::string_view fullClose = "\xEF\xBC\x89"; // ）
    constexpr std::string_view fullOpen = "\xEF\xBC\x88";  // （
    std::size_t open = std::string_view::npos;
    // The closing bracket decides which opening one is looked for. The ASCII form needs a space
    // before the bracket, so "B41(x)" has no label, while the full-width form follows the name
    // directly. For "1路（往厦门大学）" the bracket is found at byte 4, after one byte for the digit and
    // three for the character, which leaves "1路".
    if (rest.ends_with(')'))
        open = rest.rfind(" (");
    else if (rest.ends_with(fullClose))
        open = rest.rfind(fullOpen);
    if (open == std::string_view::npos || open == 0)
        return name;
    // rest is a prefix of name, so a position found in rest is valid in name too.
    return name.substr(0, open);
}

// Plans that differ only by a variant of the same route are one ride: each
// plan is kept once under its key (the routes of its lines and the change
// stop), named by the route as soon as a variant is part of it. Plans
// alike without a variant stay as the search gives them.
struct TShownPlan {
    // The line boarded at the start stop, by its full name, or by its route's name once
    // OnePlanPerRide or ViewHC has folded variants together.
    std::string first;
    std::string change; // empty for a direct ride
    // The line taken after the change, empty for a direct ride. RouteOfLine gives an empty name
    // back as it is, so direct rides compare equal in this field and need no case of their own.
    std::string second;
};
// Takes the plans by value because it moves them into the result. A ride keeps the place of its
// first plan, so the order of the search survives. Two plans "B41 (to A)" and "B41 (to B)" give
// the key "B41" twice: the first is listed in full, and the second turns that entry into plain
// "B41". A variant that meets no partner keeps its full name.
std::vector<TShownPlan> OnePlanPerRide(std::vector<TShownPlan> plans)
{
    std::vector<TShownPlan> shown;
    // Runs parallel to shown: keys[i] is the key of shown[i]. Both get their new entry in the same
    // step below, and a merge rewrites shown[i] with a key equal to keys[i], so the pairing holds.
    std::vector<TShownPlan> keys;
    for (TShownPlan& plan : plans) {
        // The key owns copies of the route names. RouteOfLine returns views into plan, and plan is
        // moved from further down, so views kept here would be left pointing at moved strings.
        const TShownPlan key{std::string(RouteOfLine(plan.first)), plan.change, std::string(RouteOfLine(plan.second))};
        // True when RouteOfLine shortened at least one of the two names, which means this plan
        // rides a variant. It has to be worked out before plan is moved away.
        const bool variant = key.first != plan.first || key.second != plan.second;
        bool merged = false;
        for (std::size_t i = 0; i < shown.size() && !merged; ++i) {
            // The change stop is compared as written: the same two routes with a change at another
            // stop are another ride.
            const bool same = keys[i].first == key.first && keys[i].change == key.change && keys[i].second == key.second;
            // An equal key is not enough to merge. Either this plan or the entry already listed
            // must carry a variant's name; two plans that both read plain "7" have equal keys but
            // stay two entries.
            if (same && (variant || shown[i].first != key.first || shown[i].second != key.second)) {
                // From here on the entry is named by its routes, since it stands for more than one
                // variant. The change stop is the same in both.
                shown[i] = key;
                merged = true;
            }
        }
        if (!merged) {
            shown.push_back(std::move(plan));
            keys.push_back(key);
        }
    }
    return shown;
}

// Writes the text without escaping it, so it is meant for the page texts, not for names from the
// store or typed input.
std::string Title(std::string_view title)
{
    return "<title>" + std::string(title) + "</title>";
}

// A label floating left of its search box.
std::string Label(std::string_view text, std::string_view style = "float:left;line-height:25px; font-weight:bold;")
{
    // The style lands inside a double-quoted attribute and the text is written as markup, so the
    // style must hold no double quote and both must come from the code or the page texts.
    return "<span style=\"" + std::string(style) + "\">" + std::string(text) + "</span>";
}

} // namespace

// The path is joined by plain concatenation, so FAppPath has to end in its own separator: "app/"
// gives "app/data/style.css", while "app" would give "appdata/style.css".
std::string TBusPages::StyleLink() const
{
    return frame::StyleLink(FAppPath + "data/style.css");
}

// The store is asked at the first call and the answer is kept in FHasTimes. The test is whether an
// answer is held, not what it is, so a "no" is remembered as well. A timetable that appears after
// that first call goes unnoticed by this method.
bool TBusPages::HasTimes()
{
    if (!FHasTimes)
        FHasTimes = FStore.Timetable() != nullptr;
    return *FHasTimes;
}

// Only name is escaped, by ScriptArg, because it sits in a script string; call, rest and text are
// written as they stand and must come from the code or the page texts. rest brings its own leading
// comma: name "B41" with rest ",''" yields a call with the arguments ('B41','').
std::string TBusPages::TimesLink(std::string_view call, std::string_view name, std::string_view rest, std::string_view text)
{
    // A paragraph of its own, so that a page with the link is the page
    // without it but for this paragraph. rest: the call's other arguments
    // (an empty date, and time), for now.
    return "<p class=\"shike\"><a href=\"javascript:void(0);\" onclick=\"" + std::string(call) + "('" + ScriptArg(name)
        + "'" + std::string(rest) + ")\">" + std::string(text) + "</a></p>";
}

// ---------------------------------------------------------------- lines tab

std::string TBusPages::ViewLineIndex()
{
    // The areas are those of the city the store is set to at this moment, so CityID must be set
    // before the page is asked for.
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    // The head helpers are followed by the style link and the title, and the head is closed only
    // after those. Anything else that belongs in the head has to go in before that closing tag.
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += Title(FTexts.TitleLineIndex) + "</head>";
    page += "<body scroll=no onKeyDown = \"_b()\">";
    page += "<script>";
    page += "function setvalue(){";
    // The id must match that of the input written further down. The script and the input are
    // separate literals, so a renamed id has to change in both places.
    page += "var b=\"\";b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);";
    // Hung on the body's key event, so Enter (key code 13) works wherever the focus is on the
    // page. An empty box is ignored here, while the button's setvalue passes on whatever the box
    // holds, even nothing.
    page += "}function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoViewSearchLine(b);}}</script>";
    page += "\t<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "<div class=\"wenben\"  style=\"width: 410px;\">" + Label(FTexts.LineLabel);
    page += "\t<input id=\"_line\" name=\"\" type=\"text\"  style=\" height:20px;float:left; width:250px;\"/>";
    page += "        <button class=\"chaxun\"  onclick=\"setvalue()\"></button>";
    page += "             <div class=\"clear\"></div>";
    page += "                </div>        </div>";
    page += "          <div class=\"box02\">";
    AppendLetterBar(page, FTexts);
    AppendAreaList(page, areas, FTexts);
    page += " </div></div>  </div></body></html>";
    return page;
}

// Lists the lines of one area as links, each opening its line through DoViewLine. An area without
// lines still gives a complete page, with the heading and an empty list.
std::string TBusPages::ViewLineArea(const std::string& area)
{
    const TBusLineList lines = FStore.GetLineFromArea(area);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += Title(FTexts.TitleLineArea) + "</head><script>function setvalue(){var b=document.getElementById "
            "('_line').value;";
    page += "window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13 )if ( b!='') window.external.DoViewSearchLine(b);}</script><body scroll=no "
            "onKeyDown = \"_b()\">";
    page += "<div class=\"wrap\">";
    page += "        <div class=\"main\" style=\"background:none; overflow-x:hidden;\">";
    page += "           <div class=\"box01\">";
    page += "           \t\t<button class=\"fanhui\" onclick=\"window.external.DoLineIndex()\">";
    page += FTexts.BackToIndex;
    page += "</button>";
    page += "            \t<div class=\"wenben\"  style=\"width: 410px;\">" + Label(FTexts.LineLabel);
    page += "        \t  <input id=\"_line\" name=\"\" type=\"text\" style=\" height:20px;float:left; "
            "width:250px;\"/>";
    page += "                  <button class=\"chaxun\" onclick=\"setvalue()\"></button>";
    page += "              <div class=\"clear\"></div>      </div> ";
    page += " <div class=\"fangan\" style=\"height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid "
            "#E3E9EF; margin-top:30px; padding-left:5px;\">";
    page += " <div class=\"xl\">";
    // The area's name arrives as an argument and is shown as text, so it is escaped before Fill
    // puts it into the heading.
    page += Fill("<h3>%s</h3>", {HtmlText(area)});
    page += "<ul>";
    for (const TBusLine& line : lines) {
        // Fill uses its values in order: the first goes into the script call and the second shows
        // as the link's text. The two places need different escaping, so the calls must not be
        // swapped or shared.
        page += Fill("<li><a href=\"javascript:void(0);\" onclick=\"window.external.DoViewLine('%s')\">%s</a></li>",
                     {ScriptArg(line.Name), HtmlText(line.Name)});
    }
    page += "  <div class=\"clear\"></div></ul> </div> </div> </div>   </div> </body> </html>";
    return page;
}

namespace {

// Main and box01 with the back button, the labelled input and the search
// button: shared by the line page and the line search page.
void AppendLineSearchBox(std::string& page, const TPageTexts& texts)
{
    // Leaves three divs open: main, box01 and the one around the input. The caller closes the last
    // two and then opens the result box, while main stays open until LineBlocksEnd. The caller
    // must also have written a script with setvalue, which the button calls and which reads the
    // "_line" input.
    page += "        <div class=\"main\" style=\"background:none;\">            <div class=\"box01\">";
    page += "\t<button class=\"fanhui\" onclick=\"window.external.DoLineIndex()\">";
    page += texts.BackToIndex;
    page += "</button>";
    page += "        \t<div class=\"wenben\"  style=\"width: 410px;\">" + Label(texts.LineLabel);
    page += "       \t  <input id=\"_line\" name=\"\" type=\"text\" style=\" height:20px;float:left; "
            "width:250px;\"/>";
    page += "                    <button class=\"chaxun\" onclick=\"setvalue()\"></button>  <div "
            "class=\"clear\"></div>";
}

// Closes the result box, main and wrap, then the document. ViewLine, SearchLine and ViewStation
// share it, so each must have exactly those three divs open when it is added. One div more or less
// in any of them calls for a change there, not here.
constexpr const char* LineBlocksEnd = " </div>        </div>    </div></body></html>";

} // namespace

// Shows what the store finds under a line's name, which may be several lines. With a timetable,
// their links are gathered above the line blocks.
std::string TBusPages::ViewLine(const std::string& line)
{
    const TBusLineList lines = FStore.GetLine(line);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += Title(FTexts.TitleLine) + "</head><body scroll=no onKeyDown = \"_b()\"><script>function "
            "setvalue(){var b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);}function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13 ) if (b!='') window.external.DoViewSearchLine(b);}</script><div class=\"wrap\">";
    AppendLineSearchBox(page, FTexts);
    page += "              </div>            </div>           <div class=\"fangan\" "
            "style=\"height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; "
            "padding-left:5px;\">";
    // The link passes found.Name, not the name the page was asked for, so each of several lines
    // found opens its own timetable. The rest argument ",''" is the empty date.
    if (HasTimes())
        for (const TBusLine& found : lines)
            page += TimesLink("window.external.DoViewTimetable", found.Name, ",''", FTexts.TimetableLink);
    AppendLineBlocks(page, lines, FLanguage);
    page += LineBlocksEnd;
    return page;
}

// Same frame as ViewLine, but it starts from typed text and uses the store's search. It has a
// message for an empty result and adds no timetable links.
std::string TBusPages::SearchLine(const std::string& line)
{
    const TBusLineList lines = FStore.SearchLine(line);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += Title(FTexts.TitleLine) + "</head><body scroll=no onKeyDown = \"_b()\"><script>function "
            "setvalue(){var b=document.getElementById ('_line').value;";
    page += "window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; "
            "if(event.keyCode ==13) if( b!='') window.external.DoViewSearchLine(b);}";
    page += "</script><div class=\"wrap\">";
    AppendLineSearchBox(page, FTexts);
    page += "              </div>            </div>           <div class=\"fangan\" style=\"height:250px; "
            "overflow-x:hidden;overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; padding-left:5px;\">";
    // The message repeats what the user typed, so the text is escaped like a name from the store.
    if (lines.IsEmpty())
        page += "<h2>" + Fill(FTexts.NoLineFound, {HtmlText(line)}) + "</h2>";
    else
        AppendLineBlocks(page, lines, FLanguage);
    page += LineBlocksEnd;
    return page;
}

// ----------------------------------------------------------------- stops tab

std::string TBusPages::ViewStationIndex()
{
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += Title(FTexts.TitleStationIndex) + "</head>";
    page += "<body scroll=no onKeyDown = \"_b()\">";
    page += "<script>";
    page += "function setvalue(){";
    // This page's script and input agree on the id "_station"; ViewGJLetter spells its own with a
    // capital S, so fragments cannot be copied between the two pages unchanged.
    page += "var b=\"\";b=document.getElementById ('_station').value;";
    page += "window.external.DoSearchStation(b);";
    page += "}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "\t<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "<div class=\"wenben\"  style=\"width: 410px;\">" + Label(FTexts.StationLabel);
    page += "\t<input id=\"_station\" name=\"\" type=\"text\"  style=\" height:20px;float:left; width:250px;\"/>";
    page += "        <button class=\"chaxun\"  onclick=\"setvalue()\"></button>";
    page += "             <div class=\"clear\"></div>";
    page += "                </div>        </div>";
    page += "          <div class=\"box02\">";
    AppendLetterBar(page, FTexts);
    AppendAreaList(page, areas, FTexts);
    page += " </div></div>  </div></body></html>";
    return page;
}

// Shows the lines that serve one stop. The typed-text search is SearchStation; its result links
// call DoViewStation with the stop's name.
std::string TBusPages::ViewStation(const std::string& zd)
{
    const TBusLineList lines = FStore.GetStationLine(zd);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += Title(FTexts.TitleStation) + "</head><script>";
    page += "function setvalue(){var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "<body scroll=no onKeyDown = \"_b()\">\t<div class=\"wrap\">        <div class=\"main\" "
            "style=\"background:none;\">   <div class=\"box01\">";
    page += "<button class=\"fanhui\" onclick=\"window.external.DoStationIndex()\">";
    page += FTexts.BackToIndex;
    page += "</button>";
    page += "<div class=\"wenben\"  style=\"width: 410px;\">" + Label(FTexts.StationLabel) + " <input id=\"_station\" name=\"\" type=\"text\" style=\" "
            "height:20px;float:left; width:250px;\"/>";
    page += "<button class=\"chaxun\" onclick=\"setvalue()\"></button> <div class=\"clear\"></div>    </div>   </div>";
    page += " <div class=\"fangan\" style=\"height:250px; overflow-x:hidden;overflow-y:scroll; border:1px solid "
            "#E3E9EF; margin-top:-1px; padding-left:5px;\">";
    // A stop with no lines gets no departures link, and testing the list first spares the
    // timetable question in that case. The rest argument holds two empty strings, the date and the
    // time.
    if (!lines.IsEmpty() && HasTimes())
        page += TimesLink("window.external.DoViewDepartures", zd, ",'',''", FTexts.DeparturesLink);
    // The stop itself is handed on here, an argument that ViewLine and SearchLine leave out.
    // LineBlocksEnd then closes the three divs still open.
    AppendLineBlocks(page, lines, FLanguage, zd);
    page += LineBlocksEnd;
    return page;
}

// Lists the stops that match typed text, as links to their own pages. With no match the page is
// still complete: the list paragraph holds only its opening words, and the count below reports
// zero.
std::string TBusPages::SearchStation(const std::string& zd)
{
    const TStationList stations = FStore.SearchStation(zd);
    std::string page = frame::PlainHead();
    page += StyleLink();
    page += Title(FTexts.TitleStationList) + "</head><script>function setvalue(){";
    page += "var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);}";
    page += "function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += " <body scroll=no onKeyDown = \"_b()\">\t<div class=\"wrap\"> <div class=\"main\"> <div "
            "class=\"box01\">";
    page += " <button class=\"fanhui\" onclick=\"window.external.DoStationIndex()\">";
    page += FTexts.BackToIndex;
    page += "</button>";
    page += "<div style=\"width: 410px;\" class=\"wenben\">" + Label(FTexts.StationLabel);
    page += "<input type=\"text\" style=\" height:20px;float:left; width:250px;\" name=\"\" id=\"_station\"> "
            "<button onclick=\"setvalue()\" class=\"chaxun\"></button>";
    page += "<div class=\"clear\"></div>  </div>  </div><div class=\"box02\">    <div class=\"nofound\">";
    // This paragraph stays open through the loop, so the links run on in it, and is closed right
    // after.
    page += "<p>" + Fill(FTexts.StationsLike, {HtmlText(zd)});
    for (const TStation& station : stations) {
        page += "<a  href=\"javascript:void(0);\" onclick=\"window.external.DoViewStation('";
        AppendScriptArg(page, station.Name);
        page += "')\">";
        AppendHtmlText(page, station.Name);
        page += "</a>";
    }
    page += "</p>";
    // The count is used twice: as a number it picks the wording through PluralForm, and through
    // FormatCount it becomes the text put into that wording. Both must come from the same list as
    // the links above.
    page += "<p>"
        + Fill(PluralForm(FTexts.StationsFound, stations.Count()), {FormatCount(FLanguage, stations.Count()), HtmlText(zd)})
        + "</p>";
    page += "</div>   </div>    </div></div></body></html>";
    return page;
}

// Lists the stops filed under one letter, below a letter bar that this page writes itself instead
// of calling AppendLetterBar. The letter only selects the stops and is not written into the page.
std::string TBusPages::ViewGJLetter(const std::string& letter)
{
    const TStationList stations = FStore.GetStationFromLetter(letter);
    std::string page = frame::CompatHead();
    page += StyleLink();
    page += Title(FTexts.TitleStationList);
    page += "</head><script>function setvalue(){";
    // The id has a capital S on this page, in both script functions and in the input below. Ids
    // are case-sensitive in standards mode, so the three have to change together.
    page += "      var b=document.getElementById ('_Station').value;\t  window.external.DoSearchStation(b);  }";
    page += "function _b(){var b=document.getElementById ('_Station').value; if(event.keyCode ==13 ) if (b!='') { "
            "window.external.DoSearchStation(b);}}</script>";
    page += "<body onKeyDown = \"_b()\">";
    page += "<div class=\"wrap\" style=\"overflow: hidden;\">";
    page += "        <div class=\"main\">";
    page += "            <div class=\"box01\">";
    page += "            \t<div style=\"width: 410px;\" class=\"wenben\">" + Label(FTexts.StationLabel);
    page += "            \t  <input type=\"text\" style=\" height:20px;float:left; width:250px;\" name=\"\" "
            "id=\"_Station\">";
    page += "                    <button onclick=\"setvalue()\" class=\"chaxun\"></button>";
    page += "                <div class=\"clear\"></div>";
    page += "              </div>         </div>";
    page += "<div class=\"box02\">            \t<div class=\"zd\">";
    page += "                \t<h3>";
    page += FTexts.LetterBarHeading;
    page += "</h3>              <ul>";
    // The first entry of this bar is indented two spaces less than the rest.
    bool first = true;
    // One entry for each char of Letters, so that text must hold single-byte characters only; a
    // multi-byte UTF-8 letter would be torn into separate bytes.
    std::vector<std::string> entries;
    for (const char c : FTexts.Letters)
        entries.emplace_back(1, c);
    // A language whose texts have no digit group gets no entry for it, where an unconditional one
    // would leave a link without text. Where there is one, it comes after the letters.
    if (!FTexts.DigitGroup.empty())
        entries.emplace_back(FTexts.DigitGroup);
    for (const std::string& l : entries) {
        // The entry is used twice, as the argument of DoGJLetter and as the visible text, and is
        // not escaped in either place. The letters and the digit group must therefore hold no
        // quotes and no markup characters.
        page += Fill(first ? "                  \t<li><a href=\"javascript:void(0);\" "
                             "onclick=\"window.external.DoGJLetter('%s')\">%s</a></li>"
                           : "                    \t<li><a href=\"javascript:void(0);\" "
                             "onclick=\"window.external.DoGJLetter('%s')\">%s</a></li>",
                     {l, l});
        first = false;
    }
    page += "<div class=\"clear\"></div>      </ul>         </div>       <div class=\"zimu\" >";
    for (const TStation& station : stations) {
        page += "<a href=\"javascript:void(0);\" onclick=\"window.external.DoViewStation('";
        AppendScriptArg(page, station.Name);
        page += "')\">";
        AppendHtmlText(page, station.Name);
        page += "</a>";
    }
    page += "</div>       </div>    </div></div></body></html>";
    return page;
}

// ------------------------------------------------------------- transfers tab

namespace {

// Closes the head and opens a script that stops inside the body of setvalue. The pieces only fit
// in one order: this, then TransferSetValue, then a closing brace, which ViewHCIndex writes itself
// and the other two pages get from AppendGetRadio.
std::string TransferScriptStart(const TPageTexts& texts)
{
    return Title(texts.TitleTransfer) + "</head><script>function setvalue(){";
}
// The body of setvalue without its closing brace. It reads the inputs "_chufa" and "_mudi", so
// every page that uses it has to contain both.
constexpr const char* TransferSetValue =
    "var a=document.getElementById ('_chufa').value;var b=document.getElementById "
    "('_mudi').value;window.external.DoSearchHC(a,b);";

// Begins with the brace that ends setvalue and leaves the script open, so that the caller can add
// its key handler and close it.
void AppendGetRadio(std::string& page)
{
    // Looks for the checked button in each of the two groups by their names, which must match
    // those in ViewSearchHC. The variables are set inside the loops but read after them, which
    // works because var belongs to the whole function in JavaScript.
    page += "} function getradio(){var chufa= document.getElementsByName('real_startstate'); for(var "
            "i=0;i<chufa.length;i++){";
    page += " if(chufa[i].checked) var a = chufa[i].value; }";
    page += "var mudi= document.getElementsByName('real_endstate'); for(var i=0;i<mudi.length;i++){";
    page += " if(mudi[i].checked) var b = mudi[i].value; }window.external.DoViewHc(a,b);}";
}

// Ends the document: besides its own three divs it closes main and wrap. It must be called with
// just those two open, and nothing may be appended after it.
void AppendNoTrip(std::string& page, const TPageTexts& texts)
{
    page += " <div class=\"wuhc\">    \t<div class=\"wushuj\">    \t<div class=\"wenzi\">";
    page += "  <p>";
    page += texts.NoTripTooFar;
    page += "</p>";
    page += "\t<p>";
    page += texts.NoTripNames;
    page += "</p>";
    page += " </div> </div></div> </div>    </div> </body></html> ";
}

// A link in a trip plan: the script call that opens the name, then the name.
void AppendTripLink(std::string& page, std::string_view call, const std::string& name)
{
    // The prefix "window.external." is added here, so call is the bare method name, such as
    // "DoViewLine". The same name is escaped twice, once for the script string and once for the
    // visible text.
    page += "<span><a href=\"javascript:void(0);\" onclick=\"window.external.";
    page += call;
    page += "('";
    AppendScriptArg(page, name);
    page += "')\">";
    AppendHtmlText(page, name);
    page += "</a></span>";
}

void AppendStationLink(std::string& page, const std::string& name)
{
    AppendTripLink(page, "DoViewStation", name);
}

void AppendLineLink(std::string& page, const std::string& name)
{
    AppendTripLink(page, "DoViewLine", name);
}

} // namespace

// Start page of the transfers tab: two inputs, then the same letter bar and area list as the other
// two index pages. The button and Enter both send the two typed texts to DoSearchHC.
std::string TBusPages::ViewHCIndex()
{
    const TAreaList areas = FStore.GetArea(FStore.CityID);
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart(FTexts);
    page += TransferSetValue;
    page += "}function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}}</script>";
    page += "<body scroll=no  onKeyDown = \"_b()\"><div class=\"wrap\"> <div class=\"main\"> <div class=\"box01\">";
    page += "  \t<div style=\"width:540px;\" class=\"wenben\">" + Label(FTexts.FromLabel);
    page += "<input id=\"_chufa\" type=\"text\" style=\" height:20px; float:left;\" name=\"\">"
        + Label(FTexts.ToLabel, "float:left;line-height:25px; font-weight:bold;margin-left:5px;");
    page += "<input id=\"_mudi\" type=\"text\" style=\" height:20px; margin-left:5px;float:left;\" "
            "name=\"\"><button class=\"chaxun\" onclick=\"setvalue()\"></button>  <div class=\"clear\"></div>";
    page += " </div>  </div>      <div class=\"box02\">";
    AppendLetterBar(page, FTexts);
    AppendAreaList(page, areas, FTexts);
    page += " </div></div>  </div></body></html>";
    return page;
}

// Turns two typed texts into two lists of real stops to choose from, since a text may match
// several. The choice goes on to DoViewHc through getradio, even when there is one match on each
// side. With a timetable, a form for travelling by the clock follows, set to FNow if that has a
// value and to the service clock's time otherwise.
std::string TBusPages::ViewSearchHC(const std::string& chufa, const std::string& mudi)
{
    const TStationList starts = FStore.SearchStation(chufa);
    const TStationList ends = FStore.SearchStation(mudi);
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart(FTexts);
    page += TransferSetValue;
    AppendGetRadio(page);
    page += "function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if  (b!='') { window.external.DoSearchHC(a,b);}}</script>";
    page += "<body scroll=no  onKeyDown = \"_b()\">  <div class=\"wrap\"><div class=\"main\" "
            "style=\"background:none;\"><div class=\"box01\">";
    page += "<div class=\"wenben\" style=\"width:100%;\">" + Label(FTexts.StartLabel);
    page += "<input id=\"_chufa\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/>";
    page += Label(FTexts.EndLabel, "float:left;line-height:25px; font-weight:bold; padding-left:10px;");
    page += "<input id=\"_mudi\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/>";
    page += "<button class=\"chaxun\" onclick=\"setvalue()\" style=\" float:left; margin-left:5px;\"></button>";
    page += "<button onclick=\"window.external.DoViewHcIndex()\" class=\"fanhui\" "
            "style=\"margin-top:-2px;\">";
    page += FTexts.BackToIndex;
    page += "</button>";
    page += " <div class=\"clear\"></div> </div> </div>";
    // One side without a match is enough to rule out a trip. AppendNoTrip has already ended the
    // document, so the method must return here; past this point both lists have at least one stop.
    if (starts.IsEmpty() || ends.IsEmpty()) {
        AppendNoTrip(page, FTexts);
        return page;
    }
    page += "<div class=\"huanchen\" style=\"overflow-x:hidden; overflow-y:scroll;\"> <table align=\"center\" "
            "width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\" padding-left:0px;\">";
    // The form is closed as soon as it is opened, so the radio buttons lie outside it. Nothing is
    // submitted: getradio finds the buttons by name in the document.
    page += " <form action=\"/bus/results.htm\" method=\"get\" name=\"form1\"></form> <tbody><tr>";
    page += " <td>" + Fill(FTexts.TripChoiceIntro, {HtmlText(chufa), HtmlText(mudi)});
    page += " <br><div class=\"huoc\"><b>";
    page += FTexts.StartLabel;
    page += "</b><ul>";
    // Writes one group of radio buttons, with the first stop checked in advance. As neither list
    // is empty here, each group starts with a choice and getradio finds a value for both ends. The
    // name goes into the value attribute and the visible text, escaped in both.
    const auto appendRadios = [&page](const TStationList& stations, const char* checkedFragment,
                                      const char* otherFragment) {
        bool first = true;
        for (const TStation& station : stations) {
            page += Fill(first ? checkedFragment : otherFragment, {HtmlText(station.Name), HtmlText(station.Name)});
            first = false;
        }
    };
    appendRadios(starts, "<li><input type=\"radio\" checked=\"checked\" value=\"%s\" name=\"real_startstate\">%s</li>",
                 "<li><input type=\"radio\"  value=\"%s\" name=\"real_startstate\">%s</li>");
    page += "  </ul> <b>";
    page += FTexts.EndLabel;
    page += "</b>   <ul>";
    appendRadios(ends, "<li><input type=\"radio\" checked=\"checked\" value=\"%s\" name=\"real_endstate\">%s</li>",
                 "<li><input type=\"radio\"  value=\"%s\" name=\"real_endstate\">%s</li>");
    page += "<div class=\"clear\"></div>  </ul></div><button class=\"fanhui\" onclick=\"getradio()\">";
    page += FTexts.ChooseTrip;
    page += "</button>";
    // Where the city has a timetable, the same two stops by the clock.
    if (HasTimes())
        page += TTimedTripPages(FStore, FAppPath, FLanguage).ChoiceForm(FNow.value_or(TServiceClock::Now()));
    page += "</td>      </tr>  </tbody></table>\t</div>        </div>   </div></body></html>";
    return page;
}

// Shows how to get from one stop to another: direct rides if there are some, otherwise plans with
// one change, otherwise the no-trip message. The search results are first turned into TShownPlan
// entries and folded by OnePlanPerRide; only then is the heading written, because it needs the
// final count.
std::string TBusPages::ViewHC(const std::string& chufa, const std::string& mudi)
{
    const TBusLineList direct = FStore.SearchHC1(chufa, mudi);
    // Plans with a change are searched only when no line goes direct, so at most one of the two
    // lists has entries. The code below relies on this.
    const THCInfoList plans = direct.IsEmpty() ? FStore.SearchHC2(chufa, mudi) : THCInfoList{};
    std::string page = frame::SpacedHead();
    page += StyleLink();
    page += TransferScriptStart(FTexts);
    page += TransferSetValue;
    AppendGetRadio(page);
    page += "function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById "
            "('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}}";
    page += "</script><body scroll=no  onKeyDown = \"_b()\"><div class=\"wrap\"> <div class=\"main\"  style=\" "
            "background-image:none;\">    <div class=\"box01\">";
    page += "\t<div class=\"wenben\" style=\"width:540px; float:left;\">" + Label(FTexts.FromLabel);
    page += "<input id=\"_chufa\" name=\"\" type=\"text\" style=\" height:20px; float:left;\"/>"
        + Label(FTexts.ToLabel, "float:left;line-height:25px; font-weight:bold;margin-left:5px;");
    page += "<input id=\"_mudi\" name=\"\" type=\"text\" style=\" height:20px; margin-left:5px;float:left;\"/>";
    page += "<button onclick=\"setvalue()\" class=\"chaxun\"></button> <div class=\"clear\"></div> </div>";
    page += "<button onclick=\"window.external.DoViewHcIndex()\"class=\"fanhui\">";
    page += FTexts.BackToIndex;
    page += "</button> <div class=\"clear\"></div> </div>";
    // The link appears only if the store knows a stop by this name, which an ID other than 0
    // shows. HasTimes is asked first, so a city without a timetable skips the lookup.
    if (HasTimes() && FStore.GetStationFromName(chufa).ID != 0)
        page += TimesLink("window.external.DoViewDepartures", chufa, ",'',''", FTexts.DeparturesLink);

    // Escaped once for the heading and the start stop's link text. The raw names are still needed
    // below, because script arguments are escaped differently.
    const std::string from = HtmlText(chufa);
    const std::string to = HtmlText(mudi);
    std::vector<TShownPlan> rides;
    for (const TBusLine& line : direct)
        rides.push_back({line.Name, {}, {}});
    // A change from one line of a route to another of the same route (a
    // variant of it) is one ride on that route, named by the route: a
    // direct ride, which the page then shows instead of the changes.
    std::vector<TShownPlan> sameRoute;
    // Collects the routes that serve both legs of a plan. A change from "B41 (to A)" to "B41 (to
    // B)" gives the route "B41" for both lines and becomes one entry without a change stop; plans
    // between different routes are skipped.
    for (const THCInfo& plan : plans) {
        const std::string_view route = RouteOfLine(plan.StartLine.Name);
        if (route != RouteOfLine(plan.EndLine.Name))
            continue;
        // Several plans may lead to the same route, one for each possible change stop, and the
        // route is listed once. The view is copied into a string here, as the entry outlives this
        // pass of the loop.
        if (std::none_of(sameRoute.begin(), sameRoute.end(), [&](const TShownPlan& ride) { return ride.first == route; }))
            sameRoute.push_back({std::string(route), {}, {}});
    }
    // Must be worked out before sameRoute is moved from below, since a moved vector can no longer
    // be asked whether it held anything.
    const bool showDirect = !direct.IsEmpty() || !sameRoute.empty();
    // If one route covers the whole trip, its rides replace all plans with a change. Otherwise the
    // loop adds those plans; after a direct hit plans is empty, so the loop then adds nothing and
    // rides keeps the direct lines.
    if (direct.IsEmpty() && !sameRoute.empty())
        rides = std::move(sameRoute);
    else
        for (const THCInfo& plan : plans)
            rides.push_back({plan.StartLine.Name, plan.HCStation.Name, plan.EndLine.Name});
    rides = OnePlanPerRide(std::move(rides));
    // Counted after folding, so the number in the heading is the number of rides listed below it.
    const int count = static_cast<int>(rides.size());
    if (showDirect) {
        page += "   <div class=\"fangan\" style=\" color:#2489b0;\">";
        page += "<h2>"
            + Fill(PluralForm(FTexts.DirectHeading, count), {from, to, FormatCount(FLanguage, count)})
            + "</h2><div class=\"hcResult\">";
        page += "<div><b>";
        page += FTexts.DirectPlans;
        page += "</b>";
        // These rides hold only their first line, so the sentence is completed with the two stops
        // the page was asked for.
        for (const TShownPlan& line : rides) {
            page += " <p>";
            page += FTexts.DirectAt;
            page += Fill("<span><a href=\"javascript:void(0);\" "
                         "onclick=\"window.external.DoViewStation('%s')\">%s</a></span>",
                         {ScriptArg(chufa), from});
            page += FTexts.Take;
            AppendLineLink(page, line.first);
            page += FTexts.DirectTo;
            AppendStationLink(page, mudi);
            page += "</p> ";
        }
        page += "</div>";
        page += "</div> </div>    </div></body></html>";
    } else if (!plans.IsEmpty()) {
        page += "   <div class=\"fangan\" style=\" color:#2489b0;\">";
        page += "<h2>"
            + Fill(PluralForm(FTexts.ChangeHeading, count), {from, to, FormatCount(FLanguage, count)})
            + "</h2><div class=\"hcResult\">";
        page += "<div><b>";
        page += FTexts.ChangePlans;
        page += "</b>";
        // Room for every plan at once: the busiest trips list thousands.
        std::size_t room = page.size() + 1024;
        // An estimate for each plan: 560 bytes for all but the names, plus every name twice, since
        // a link holds it once in the script call and once as text. Names totalling 33 bytes give
        // 560 + 66 = 626. Escaping can make names longer; the string then simply grows as usual.
        for (const TShownPlan& plan : rides)
            room += 560 + 2 * (chufa.size() + mudi.size() + plan.first.size() + plan.change.size() + plan.second.size());
        // Reserving once avoids copying the growing page again and again while the plans are
        // appended.
        page.reserve(room);
        // Every plan starts at the same stop.
        const std::string start = "<p>" + std::string(FTexts.ChangeAt)
            + Fill("<span><a href=\"javascript:void(0);\" "
                   "onclick=\"window.external.DoViewStation('%s')\">%s</a></span>",
                   {ScriptArg(chufa), from})
            + std::string(FTexts.Take);
        // Each plan reads start stop, first line, change stop, second line, end stop. Only the
        // part from the first line on differs, so the opening is built once above and copied in.
        for (const TShownPlan& plan : rides) {
            page += start;
            AppendLineLink(page, plan.first);
            page += FTexts.RideTo;
            AppendStationLink(page, plan.change);
            page += FTexts.ChangeTo;
            AppendLineLink(page, plan.second);
            page += FTexts.RideTo;
            AppendStationLink(page, mudi);
            page += "</p>";
        }
        page += "</div></div>";
        page += "</div> </div>    </div></body></html>";
    } else {
        // Reached when both searches came back empty; without plans there can be no same-route
        // ride either. AppendNoTrip closes the document itself.
        AppendNoTrip(page, FTexts);
    }
    return page;
}

} // namespace kestrova
