#include "pages/SafeRemark.h"

#include "base/AsciiText.h"

#include <array>
#include <cctype>

namespace kestrova {

namespace {

constexpr std::array<std::string_view, 16> AllowedTags = {"b", "strong", "i", "em", "u", "br", "p", "span", "font",
                                                           "sub", "sup", "small", "big", "div", "s", "strike"};
constexpr std::array<std::string_view, 7> AllowedAttributes = {"color", "size", "face", "style",
                                                                "class", "align", "title"};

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

// A style value must not reach outside the page or evaluate anything.
bool SafeStyle(std::string_view value)
{
    std::string lower;
    for (const char c : value)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string_view bad : {"url(", "expression", "javascript:", "@import", "\\", "image-set(", "&"}) {
        if (lower.find(bad) != std::string::npos)
            return false;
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

} // namespace

std::string SafeRemark(std::string_view remark)
{
    std::string out;
    out.reserve(remark.size());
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
                out += tag;
                i = close + 1;
                continue;
            }
        }
        out += "&lt;";
        ++i;
    }
    return out;
}

} // namespace kestrova
