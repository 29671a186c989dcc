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
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        if (fragment[i] == '%' && i + 1 < fragment.size() && (fragment[i + 1] == 's' || fragment[i + 1] == 'd')
            && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += fragment[i];
        }
    }
    return out;
}

} // namespace kestrova
