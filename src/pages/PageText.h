#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrova {

// A value shown as text in element content or an attribute: &, <, > and "
// become character references, and so does CR, which HTML would otherwise
// turn into LF.
std::string HtmlText(std::string_view value);

// A value inside the single quotes of a script call in an attribute: first
// made safe for a single-quoted script string (\ ' CR LF), then HtmlText.
// The browser undoes both, so the script receives exactly the value.
std::string ScriptArg(std::string_view value);

// Fills the "%s" and "%d" placeholders of a page fragment from left to
// right with values that are already escaped or formatted. Placeholders in
// the values themselves are left alone.
std::string Fill(std::string_view fragment, std::initializer_list<std::string_view> values);

// HtmlText and ScriptArg appended to a page under construction: the largest
// pages repeat a link tens of thousands of times, and most names need no
// escaping at all.
void AppendHtmlText(std::string& page, std::string_view value);
void AppendScriptArg(std::string& page, std::string_view value);

} // namespace kestrova
