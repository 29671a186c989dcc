#pragma once

#include "pages/PageCatalog.h"
#include "transit/TArea.h"
#include "transit/TBusLine.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::frame {

// The three forms of the document head.
std::string PlainHead();  // doctype, html tag, head with the charset meta
std::string CompatHead(); // plain head with the IE 7 compatibility meta
std::string SpacedHead(); // one space, then the plain head

// <link> to the stylesheet at the given absolute path.
std::string StyleLink(std::string_view stylesheetPath);

// The stylesheet path as the link's address. The browser reads the link as
// a URL, where "#" would end the path, "?" start a query, a backslash become
// "/", a tab or line break be dropped and "%" with two hex digits be read as
// an escape. A path with none of these is written unchanged, so the pages
// keep their exact text wherever the stylesheet was found before (a lone "%"
// is read as itself then). A path with any of them has these characters and
// every "%" written as %XX escapes, so that each "%" of the address is an
// escape; the page scheme decodes them.
std::string StylesheetAddress(std::string_view path);

// The letter bar of the three index pages, with the language's letters.
void AppendLetterBar(std::string& page, const TPageTexts& texts);

// The area list of the index pages; nothing at all for an empty list.
void AppendAreaList(std::string& page, const TAreaList& areas, const TPageTexts& texts);

// One block per line: heading, remark, and both directions with their stop
// links. With a highlight name, every stop of exactly that name is marked.
void AppendLineBlocks(std::string& page, const TBusLineList& lines, TLanguage language,
                      std::optional<std::string_view> highlight = std::nullopt);

} // namespace kestrova::frame
