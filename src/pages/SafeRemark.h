#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A line's remark is markup from the database. It keeps its harmless
// formatting (b, i, u, br, p, span, font ... with colour, size, face,
// style, align or title attributes, a style only of colour, font weight and
// size, decoration and alignment) exactly as written; the "<" of
// any other tag, comment or declaration is written as "&lt;", so it shows as
// text and nothing in a remark can run script or load anything. A "<" that
// opens nothing ("票价<2元") is left as it is. A closing tag that closes
// nothing the remark opened, and a <big> or <small> inside another, show as
// text too: a remark stays inside its own box, at a size near the page's.
std::string SafeRemark(std::string_view remark);

} // namespace kestrova
