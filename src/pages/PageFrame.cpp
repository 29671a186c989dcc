/*
 * Produces the parts that several pages share: document heads, the stylesheet link, the letter
 * bar, the area list and the blocks of a line. The short parts are returned as strings, while the
 * Append functions write at the end of the caller's page, so the order of the calls is the order
 * on the page. Names from the data are escaped on the way in, and a line's remark goes through
 * SafeRemark instead, which lets simple formatting through.
 */
#include "pages/PageFrame.h"

#include "pages/PageText.h"
#include "pages/SafeRemark.h"

#include <vector>

namespace kestrova::frame {

std::string PlainHead()
{
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">"
           "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />";
}

std::string CompatHead()
{
    return PlainHead() + "<meta http-equiv=\"x-ua-compatible\" content=\"ie=7\" />";
}

std::string SpacedHead()
{
    return " " + PlainHead();
}

// Works in two passes: the first only looks for a character the browser would misread, and the
// second rewrites the path if there is one. "50%.css" stays as it is, since ".c" are not hex
// digits, but "a\50%.css" becomes "a%5C50%25.css".
std::string StylesheetAddress(std::string_view path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // A "%" counts only with two hex digits after it; the size test keeps a "%" near the end of
    // the path from reading past it.
    const auto misread = [&](std::size_t i) {
        const char c = path[i];
        return c == '#' || c == '?' || c == '\\' || c == '\t' || c == '\n' || c == '\r'
            || (c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2]));
    };
    bool escaped = false;
    for (std::size_t i = 0; i < path.size() && !escaped; ++i)
        escaped = misread(i);
    if (!escaped)
        return std::string(path);
    // Once the address holds escapes, every "%" must be one.
    std::string address;
    address.reserve(path.size() + 16);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Unsigned, so that the shift and mask below give an index from 0 to 15. A backslash is
        // 0x5C and becomes "%5C".
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '%' || misread(i)) {
            address += '%';
            address += Hex[c >> 4];
            address += Hex[c & 0x0F];
        } else {
            address += path[i];
        }
    }
    return address;
}

std::string StyleLink(std::string_view stylesheetPath)
{
    // Two layers in this order: first the URL escapes, then the HTML ones for the attribute, which
    // the browser undoes in reverse.
    return Fill("<link href=\"%s\" rel=\"stylesheet\" type=\"text/css\" />",
                {HtmlText(StylesheetAddress(stylesheetPath))});
}

void AppendLetterBar(std::string& page, const TPageTexts& texts)
{
    page += "            \t<div class=\"zd\">";
    page += "                \t<h3>";
    page += texts.LetterBarHeading;
    page += "</h3>";
    page += "                    <ul>";
    // Strings rather than characters, so that the digit group, which is longer than one character,
    // can follow the letters in the same loop.
    std::vector<std::string> entries;
    for (const char letter : texts.Letters)
        entries.emplace_back(1, letter);
    if (!texts.DigitGroup.empty())
        entries.emplace_back(texts.DigitGroup);
    for (const std::string& l : entries) {
        // The entries go into the script call and the text unescaped, so the letters and the digit
        // group of a language must not hold quotes, backslashes or markup characters.
        page += Fill("                    \t<li><a href=\"javascript:void(0);\" "
                     "onclick=\"window.external.DoGJLetter('%s')\">%s</a></li>",
                     {l, l});
    }
    page += "                  <div class=\"clear\"></div> ";
    page += "  </ul>                 </div>  ";
}

void AppendAreaList(std::string& page, const TAreaList& areas, const TPageTexts& texts)
{
    if (areas.IsEmpty())
        return;
    page += "    <div class=\"xl\">   ";
    page += "<h3>";
    page += texts.AreaListHeading;
    page += "</h3><ul>";
    for (const TArea& area : areas) {
        page += Fill("<li><a href=\"javascript:void(0);\" onclick=\"window.external.DoLineArea('%s')\">%s</a></li>",
                     {ScriptArg(area.Name), HtmlText(area.Name)});
    }
    page += "<div class=\"clear\"></div> </ul>  </div>  </div>";
}

namespace {

// Writes one direction of a line. The heading must open both the list and its first item, because
// this function closes them; an empty direction returns before that, so no tag is left open.
void AppendDirection(std::string& page, const TStationList& stops, std::string_view heading,
                     std::string_view name, TLanguage language, std::optional<std::string_view> highlight)
{
    if (stops.IsEmpty())
        return;
    page += heading;
    page += name;
    page += "</li>";
    const int count = stops.Count();
    for (int i = 0; i < count; ++i) {
        const TStation& stop = *stops.GetItem(i);
        // Without a highlight nothing is marked. The comparison is exact, and a stop that the
        // direction passes twice is marked both times.
        const bool marked = highlight && stop.Name == *highlight;
        page += marked ? "<li class=\"Highlight\"><a  href=\"javascript:void(0);\" "
                         "onclick=\"window.external.DoViewStation('"
                       : "<li><a  href=\"javascript:void(0);\" onclick=\"window.external.DoViewStation('";
        AppendScriptArg(page, stop.Name);
        page += "')\">";
        AppendHtmlText(page, stop.Name);
        // The hyphen joins a stop to the next, so the last one goes without: three stops read
        // A-B-C.
        page += i == count - 1 ? "</a></li>" : "</a>-</li>";
    }
    page += "<li>";
    page += Fill(PluralForm(PageTexts(language).StopCount, count), {FormatCount(language, count)});
    page += "</li>";
    page += "<div class=\"clear\"></div> </ul>";
}

} // namespace

void AppendLineBlocks(std::string& page, const TBusLineList& lines, TLanguage language,
                      std::optional<std::string_view> highlight)
{
    // Room for every block at once: a line search runs to megabytes, and a
    // page grown by doubling copies itself again and again.
    std::size_t room = page.size() + 1024;
    // Only an estimate: a link's own markup takes about 90 bytes and the name appears in it twice.
    // If escaping makes the page longer, the string simply grows.
    for (const TBusLine& line : lines) {
        room += 256 + line.Name.size() + line.Info.size();
        for (const TStationList* stops : {&line.GoLine, &line.BackLine})
            for (int i = 0; i < stops->Count(); ++i)
                room += 100 + 2 * stops->GetItem(i)->Name.size();
    }
    page.reserve(room);
    for (const TBusLine& line : lines) {
        page += Fill("<h3>%s</h3><p style=\" font-size:12px;\">%s</p>", {HtmlText(line.Name), SafeRemark(line.Info)});
        const TPageTexts& texts = PageTexts(language);
        AppendDirection(page, line.GoLine, "\t<ul class=\"gongjxl\"> <li>", texts.Outbound, language, highlight);
        AppendDirection(page, line.BackLine, "<ul class=\"gongjxl\">\t<li>", texts.Return, language, highlight);
    }
}

} // namespace kestrova::frame
