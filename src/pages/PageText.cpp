/*
 * Escapes values for the places where they stand in a page and puts them into fragments. Values
 * are escaped first and filled in afterwards, since Fill copies them as they are.
 */
#include "pages/PageText.h"

namespace kestrova {

std::string HtmlText(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A raw CR would reach the document as LF (HTML folds line ends),
        // so a value with one would not come back to the bridge unchanged.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// The script escapes must come first, because the browser undoes the HTML layer before the script
// runs. A CR is already "\r" by the time HtmlText sees the text.
std::string ScriptArg(std::string_view value)
{
    std::string script;
    script.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': script += "\\\\"; break;
        case '\'': script += "\\'"; break;
        case '\r': script += "\\r"; break;
        case '\n': script += "\\n"; break;
        default: script += c;
        }
    }
    return HtmlText(script);
}

std::string Fill(std::string_view fragment, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(fragment.size() + 32);
    const auto* next = values.begin();
    std::size_t from = 0; // the first character not yet copied
    // Ends when the values run out, leaving further placeholders as written; surplus values are
    // ignored. A "%" before any other character is copied as text.
    for (std::size_t at = fragment.find('%'); at != std::string_view::npos && next != values.end();
         at = fragment.find('%', at + 1)) {
        if (at + 1 < fragment.size() && (fragment[at + 1] == 's' || fragment[at + 1] == 'd')) {
            out += fragment.substr(from, at - from);
            out += *next++;
            from = at + 2;
            // Steps over the placeholder's letter, so the search resumes behind it.
            ++at;
        }
    }
    out += fragment.substr(from);
    return out;
}

void AppendHtmlText(std::string& page, std::string_view value)
{
    // This set must match the cases of HtmlText, or a character would slip through unescaped.
    if (value.find_first_of("&<>\"\r") == std::string_view::npos)
        page += value;
    else
        page += HtmlText(value);
}

void AppendScriptArg(std::string& page, std::string_view value)
{
    // Must cover the characters of both ScriptArg and HtmlText.
    if (value.find_first_of("\\'\r\n&<>\"") == std::string_view::npos)
        page += value;
    else
        page += ScriptArg(value);
}

} // namespace kestrova
