/*
 * Feeds SafeRemark a table of remarks and compares each result with the text the page must show.
 * An accepted tag comes back unchanged, down to its case and quotes; a refused tag keeps all its
 * characters except the opening angle bracket, which becomes an entity, so the reader sees the tag
 * as text. The rows are independent: gtest runs the one test body once per row and carries no
 * state between them.
 */
#include "pages/SafeRemark.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Both members point at string literals, which live for the whole run, so the copies gtest makes
// of a case stay valid.
struct RemarkCase {
    const char* remark;
    const char* page;
};

// No name generator is given below, so gtest numbers the cases from 0 in table order; a row put in
// the middle shifts the number of every later case.
class SafeRemarkTest : public ::testing::TestWithParam<RemarkCase> {};

TEST_P(SafeRemarkTest, KeepsFormattingAndDisarmsTheRest)
{
    // The match is exact, so nothing may be added either: the row ending in "d" leaves its BIG tag
    // open and gets no closing tag appended.
    EXPECT_EQ(SafeRemark(GetParam().remark), GetParam().page);
}

// Nesting decides the last rows. Where a p holds a b, the closing p also ends the b, so the later
// closing b has nothing to close and shows as text. Of two nested big tags the inner one is
// refused, so the first closing big ends the outer one and the second is left over.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeRemarkTest,
    ::testing::Values(
        // Formatting the data really holds stays byte for byte.
        RemarkCase{"首班6:00<br/>末班22:00", "首班6:00<br/>末班22:00"},
        RemarkCase{"<b>环岛观光线</b>，票价&lt;2元 &amp; &gt;", "<b>环岛观光线</b>，票价&lt;2元 &amp; &gt;"},
        RemarkCase{"<BR><Br /><p align=center><font color=\"red\" size='2'>x</font></p>",
                   "<BR><Br /><p align=center><font color=\"red\" size='2'>x</font></p>"},
        RemarkCase{"<span style=\"color:#F00; font-weight:bold\">红</span>",
                   "<span style=\"color:#F00; font-weight:bold\">红</span>"},
        RemarkCase{"a < b > c, 票价<2元, <30分钟", "a < b > c, 票价<2元, <30分钟"},
        RemarkCase{"<p style='text-align:center;text-decoration:underline;font-size:14px;color:rgb(0, 128, 0);'>",
                   "<p style='text-align:center;text-decoration:underline;font-size:14px;color:rgb(0, 128, 0);'>"},
        RemarkCase{"<span style=\"font-size:x-large\">", "<span style=\"font-size:x-large\">"},
        // A style that places, sizes or layers a box, or text that grows
        // without bound, could cover the view: the tag shows as text.
        RemarkCase{"<div style=\"position:fixed;top:0;left:0;width:100%;height:100%;z-index:9\">",
                   "&lt;div style=\"position:fixed;top:0;left:0;width:100%;height:100%;z-index:9\">"},
        RemarkCase{"<span style=\"color:red;z-index:1\">", "&lt;span style=\"color:red;z-index:1\">"},
        RemarkCase{"<p style=\"margin-top:-500px\">", "&lt;p style=\"margin-top:-500px\">"},
        RemarkCase{"<span style=\"transform:scale(50)\">", "&lt;span style=\"transform:scale(50)\">"},
        RemarkCase{"<span style=\"font-size:400px\">", "&lt;span style=\"font-size:400px\">"},
        RemarkCase{"<span style=\"font-size:3em\">", "&lt;span style=\"font-size:3em\">"},
        RemarkCase{"<span style=\"color:red !important\">", "&lt;span style=\"color:red !important\">"},
        RemarkCase{"<span style=\"color:rgb(1,2,3) url(x)\">", "&lt;span style=\"color:rgb(1,2,3) url(x)\">"},
        RemarkCase{"<span style=\"color:red;/**/position:fixed\">", "&lt;span style=\"color:red;/**/position:fixed\">"},
        RemarkCase{"<div class=\"main\">", "&lt;div class=\"main\">"},
        // Anything that could run, load or break out shows as text.
        RemarkCase{"<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>"},
        RemarkCase{"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)>"},
        RemarkCase{"<b onclick=\"alert(1)\">x</b>", "&lt;b onclick=\"alert(1)\">x&lt;/b>"},
        RemarkCase{"<b ONMOUSEOVER=alert(1)>", "&lt;b ONMOUSEOVER=alert(1)>"},
        RemarkCase{"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=\"javascript:alert(1)\">x&lt;/a>"},
        RemarkCase{"<span style=\"background:url(http://x/y.png)\">", "&lt;span style=\"background:url(http://x/y.png)\">"},
        RemarkCase{"<span style=\"x:&#117;rl(y)\">", "&lt;span style=\"x:&#117;rl(y)\">"},
        RemarkCase{"<span title=\"a>b\" onclick=x>", "&lt;span title=\"a>b\" onclick=x>"},
        RemarkCase{"<b/onclick=alert(1)>", "&lt;b/onclick=alert(1)>"},
        RemarkCase{"<scr<script>ipt>", "&lt;scr&lt;script>ipt>"},
        RemarkCase{"<!-- x --><iframe src=a>", "&lt;!-- x -->&lt;iframe src=a>"},
        RemarkCase{"<b", "&lt;b"},
        RemarkCase{"<?xml x?><!DOCTYPE y>", "&lt;?xml x?>&lt;!DOCTYPE y>"},
        RemarkCase{"</b onclick=x>", "&lt;/b onclick=x>"},
        RemarkCase{"", ""},
        // Closing tags close only what the remark opened; sizes do not nest.
        RemarkCase{"x</p></div><b>y</b>", "x&lt;/p>&lt;/div><b>y</b>"},
        RemarkCase{"<p><b>a</p>b</b>", "<p><b>a</p>b&lt;/b>"},
        RemarkCase{"<big><big>x</big></big>", "<big>&lt;big>x</big>&lt;/big>"},
        RemarkCase{"<big>a</big><small>b<b>c</b></small><BIG><small>d", "<big>a</big><small>b<b>c</b></small><BIG>&lt;small>d"},
        RemarkCase{"<span><br/><p/></span></span>", "<span><br/><p/></span>&lt;/span>"}));

} // namespace
} // namespace kestrova
