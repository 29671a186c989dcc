#include "pages/SafeRemark.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace kestrova {

namespace {

constexpr std::array<std::string_view, 16> AllowedTags = {"b", "strong", "i", "em", "u", "br", "p", "span", "font",
                                                           "sub", "sup", "small", "big", "div", "s", "strike"};
// No "class": the page's own classes size and place boxes.
constexpr std::array<std::string_view, 6> AllowedAttributes = {"color", "size", "face", "style", "align", "title"};

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    for (const std::string_view allowed : names) {
        if (SameTextIgnoringCase(name, allowed))
            return true;
    }
    return false;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

std::string Lower(std::string_view text)
{
    std::string lower;
    lower.reserve(text.size());
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A font size that cannot grow without bound: a keyword of the fixed scale,
// or a number of px, pt or rem up to about three times the page's text.
// Sizes relative to the parent (em, %, "larger") are left out, since nested
// tags would multiply them.
bool SafeFontSize(std::string_view value)
{
    for (const std::string_view keyword : {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large",
                                           "smaller", "inherit"}) {
        if (value == keyword)
            return true;
    }
    std::size_t digits = 0;
    double number = 0;
    double scale = 1;
    bool point = false;
    for (; digits < value.size(); ++digits) {
        const char c = value[digits];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point)
                number += (c - '0') * (scale /= 10);
            else
                number = number * 10 + (c - '0');
        } else {
            break;
        }
    }
    if (digits == 0 || value.substr(0, digits) == ".")
        return false;
    const std::string_view unit = value.substr(digits);
    return (unit == "px" && number <= 40) || (unit == "pt" && number <= 30) || (unit == "rem" && number <= 3);
}

// A remark's inline style may change how its text looks and nothing else:
// colour, weight, size, decoration and alignment. Anything that positions,
// sizes or layers a box (position, z-index, width, margin, transform ...)
// could lay the remark over the rest of the view, so a style that names any
// other property, or a value beyond plain words, numbers and colours, makes
// the whole tag show as text.
bool SafeStyle(std::string_view value)
{
    const std::string lower = Lower(value);
    std::string_view rest = lower;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        const std::string_view declaration = Trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (declaration.empty())
            continue;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string_view property = Trimmed(declaration.substr(0, colon));
        const std::string_view propertyValue = Trimmed(declaration.substr(colon + 1));
        if (propertyValue.empty())
            return false;
        // Words, numbers, "#rgb" and "rgb(r, g, b)" colours; no url(),
        // escapes, comments, quotes or "!important".
        for (const char c : propertyValue) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#' || c == '.' || c == ',' || c == '%'
                  || c == '(' || c == ')' || c == '-' || c == ' '))
                return false;
        }
        if (std::count(propertyValue.begin(), propertyValue.end(), '(') > 1
            || (propertyValue.find('(') != std::string_view::npos && !propertyValue.starts_with("rgb(")
                && !propertyValue.starts_with("rgba(")))
            return false;
        if (property == "font-size") {
            if (!SafeFontSize(propertyValue))
                return false;
        } else if (property != "color" && property != "font-weight" && property != "text-decoration"
                   && property != "text-align") {
            return false;
        }
    }
    return true;
}

// Whether a whole tag, "<" to ">" inclusive, is harmless formatting.
bool AllowedTag(std::string_view tag)
{
    std::size_t i = 1;
    const bool closing = i < tag.size() && tag[i] == '/';
    if (closing)
        ++i;
    const std::size_t nameStart = i;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])) != 0)
        ++i;
    if (i == nameStart || !OneOf(tag.substr(nameStart, i - nameStart), AllowedTags))
        return false;
    for (;;) {
        const std::size_t before = i;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size())
            return false;
        if (tag[i] == '>')
            return i == tag.size() - 1;
        if (tag[i] == '/')
            return !closing && i + 2 == tag.size() && tag[i + 1] == '>';
        if (closing || i == before)
            return false; // attributes need a space before them, and closing tags have none
        const std::size_t attrStart = i;
        while (i < tag.size() && IsNameChar(tag[i]))
            ++i;
        const std::string_view attribute = tag.substr(attrStart, i - attrStart);
        if (attribute.empty() || !OneOf(attribute, AllowedAttributes))
            return false;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue; // an attribute without a value
        ++i;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size())
            return false;
        std::string_view value;
        if (tag[i] == '"' || tag[i] == '\'') {
            const char quote = tag[i];
            const std::size_t end = tag.find(quote, i + 1);
            if (end == std::string_view::npos)
                return false;
            value = tag.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const std::size_t valueStart = i;
            while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>' && tag[i] != '"' && tag[i] != '\''
                   && tag[i] != '=' && tag[i] != '`' && tag[i] != '/')
                ++i;
            value = tag.substr(valueStart, i - valueStart);
            if (value.empty())
                return false;
        }
        if (SameTextIgnoringCase(attribute, "style") && !SafeStyle(value))
            return false;
    }
}

// The name of an allowed tag, lower case, and whether it closes or is
// closed in itself ("<br>", "<br/>").
struct TTagKind {
    std::string name;
    bool closing = false;
    bool standsAlone = false;
};

TTagKind KindOf(std::string_view tag)
{
    TTagKind kind;
    std::size_t i = 1;
    kind.closing = tag[i] == '/';
    if (kind.closing)
        ++i;
    const std::size_t start = i;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])) != 0)
        ++i;
    kind.name = Lower(tag.substr(start, i - start));
    kind.standsAlone = kind.name == "br" || tag.ends_with("/>");
    return kind;
}

bool RelativeSize(std::string_view name)
{
    return name == "big" || name == "small";
}

} // namespace

std::string SafeRemark(std::string_view remark)
{
    std::string out;
    out.reserve(remark.size());
    // The tags the remark has opened and not yet closed. A closing tag must
    // close one of them: "</p></div>" of nothing the remark opened would
    // close the page's own boxes around it. <big> and <small> do not nest,
    // as each makes the text of the one around it larger or smaller again.
    std::vector<std::string> open;
    const auto fits = [&open](const TTagKind& kind) {
        if (kind.closing)
            return std::find(open.begin(), open.end(), kind.name) != open.end();
        return kind.standsAlone || !RelativeSize(kind.name) || std::none_of(open.begin(), open.end(), RelativeSize);
    };
    std::size_t i = 0;
    while (i < remark.size()) {
        // A "<" that cannot open a tag, comment or declaration ("票价<2元")
        // is text to the browser already and stays as written.
        const bool opens = remark[i] == '<' && i + 1 < remark.size()
            && (std::isalpha(static_cast<unsigned char>(remark[i + 1])) != 0 || remark[i + 1] == '/'
                || remark[i + 1] == '!' || remark[i + 1] == '?');
        if (!opens) {
            out += remark[i++];
            continue;
        }
        // The tag runs to the next ">", unless another "<" comes first.
        const std::size_t close = remark.find_first_of("<>", i + 1);
        if (close != std::string_view::npos && remark[close] == '>') {
            const std::string_view tag = remark.substr(i, close - i + 1);
            if (AllowedTag(tag)) {
                const TTagKind kind = KindOf(tag);
                if (fits(kind)) {
                    if (kind.closing)
                        open.erase(std::find(open.rbegin(), open.rend(), kind.name).base() - 1, open.end());
                    else if (!kind.standsAlone)
                        open.push_back(kind.name);
                    out += tag;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += "&lt;";
        ++i;
    }
    return out;
}

} // namespace kestrova
