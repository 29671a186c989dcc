// Values filled into pages: undoing the HTML references and then the
// script-string escapes gives back exactly the value, so the bridge
// receives what was shown.
#include "pages/PageText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string UnescapeHtml(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [ref, ch] : {std::pair<const char*, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                      {"&quot;", '"'}, {"&#13;", '\r'}}) {
            const std::string r(ref);
            if (text.compare(i, r.size(), r) == 0) {
                out += ch;
                i += r.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            if (text[i] == '<' || text[i] == '>' || text[i] == '"' || text[i] == '\r')
                std::abort(); // a raw special character escaped the escaping
            out += text[i++];
        }
    }
    return out;
}

std::string UnescapeScript(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' || text[i] == '\n' || text[i] == '\r')
            std::abort(); // would end or break the single-quoted string
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            std::abort();
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case '\'': out += '\''; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        default: std::abort();
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string value(reinterpret_cast<const char*>(data), size);
    if (UnescapeHtml(kestrova::HtmlText(value)) != value)
        std::abort();
    if (UnescapeScript(UnescapeHtml(kestrova::ScriptArg(value))) != value)
        std::abort();
    // Placeholders inside values are never filled again.
    if (kestrova::Fill("<b>%s</b>%d", {value, "7"}) != "<b>" + value + "</b>7")
        std::abort();
    return 0;
}
