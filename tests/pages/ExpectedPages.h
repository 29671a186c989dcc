/*
 * Assembles complete HTML pages as strings, byte for byte, for comparison with the pages a program
 * produces. Each page function appends its fragments in page order: head, stylesheet link, title
 * and script, search box, then the lists built from the caller's records. Fragments pass through Q
 * first and Fill second, while values are escaped by Html for text and by Js for script calls
 * before Fill inserts them. Blocks used by several pages are functions of their own, and some
 * leave elements open that the next fragment closes, so their place in the sequence matters.
 * Nothing is kept between calls; the finished string goes to SamePage.
 */
#pragma once

// The expected page texts, assembled here from a transcription of the page
// fragments that is kept apart from the page code on purpose: a slip in
// either copy makes the whole-page comparison fail.
//
// Fragments are written as Q(R"~(...)~"): the text between the delimiters
// is the fragment exactly, except that the two characters \t stand for one
// TAB. No fragment contains a real backslash, so this reads back one to one
// against the fragment list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::expected {

// ---------------------------------------------------------------------------
// Fragment helpers

// A fragment as quoted: "\t" becomes one TAB.
inline std::string Q(std::string_view quoted)
{
    // Q has to run on the fragment before values go in. Run afterwards, it would also turn a
    // backslash and t inside a value into a TAB.
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // Only a backslash directly followed by t is replaced; a backslash before another
        // character, or at the very end, is copied as it stands. The length check keeps the
        // look-ahead inside the text.
        if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += quoted[i];
        }
    }
    return out;
}

// Fills "%s" and "%d" from left to right with ready-made values.
inline std::string Fill(const std::string& fragment, std::initializer_list<std::string> values)
{
    // The fragment is read once and inserted values are not read again, so a stop name that itself
    // contains %s comes out unchanged. %d is handled just like %s, as numbers arrive already
    // turned into text.
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        // A percent sign before any other character, as in a CSS width of 100%, is copied
        // literally.
        if (fragment[i] == '%' && i + 1 < fragment.size() && (fragment[i + 1] == 's' || fragment[i + 1] == 'd')) {
            // Too few or too many values throw instead of giving a slightly wrong page, so a
            // miscounted call shows up as an error in this header and not as a page difference.
            if (next == values.end())
                throw std::logic_error("too few values for fragment: " + fragment);
            out += *next++;
            ++i;
        } else {
            out += fragment[i];
        }
    }
    if (next != values.end())
        throw std::logic_error("too many values for fragment: " + fragment);
    return out;
}

// A value shown as text: & < > " and CR as character references.
inline std::string Html(std::string_view value)
{
    // One pass over the input, so the ampersands it adds are not escaped again: A&B becomes
    // A&amp;B once. Single quotes pass through, which suits the double-quoted attributes used
    // here; a value inside single quotes needs Js.
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // An HTML parser turns a raw carriage return into a line feed, so only the character
        // reference keeps it.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// A value between the single quotes of a script call inside an attribute:
// script string escapes first, then the text escapes.
inline std::string Js(std::string_view value)
{
    // The browser undoes these steps in reverse: it decodes the attribute first and then runs the
    // script. For O'Hare "A" the first step gives O\'Hare "A", and Html then turns the double
    // quotes into &quot;, so neither kind of quote ends its string early.
    std::string script;
    for (char c : value) {
        switch (c) {
        case '\\': script += "\\\\"; break;
        case '\'': script += "\\'"; break;
        // Line breaks become script escapes here, before Html sees them. Html alone would write a
        // reference that the browser decodes to a raw carriage return, which ends a script string.
        case '\r': script += "\\r"; break;
        case '\n': script += "\\n"; break;
        default: script += c;
        }
    }
    // By now the text holds no carriage return, so Html only has the ampersand, angle brackets and
    // double quotes left to replace.
    return Html(script);
}

// ---------------------------------------------------------------------------
// Records as the pages are expected to show them (written out by hand in the
// tests, never read from the store).

struct Line {
    // Plain text that is escaped when shown, unlike info, which goes into the page as it is. The
    // stop lists below are plain names in travel order, and an empty one leaves out that
    // direction.
    std::string name;
    std::string info; // the remark after the store's cleaning, markup
    std::vector<std::string> go;
    std::vector<std::string> back;
};

// A trip with one change: startLine is taken as far as the stop change, endLine from there on. The
// two end stops are not stored here, because HCPage gets them once for all plans.
struct Plan {
    std::string startLine;
    std::string change;
    std::string endLine;
};

// ---------------------------------------------------------------------------
// Head forms, stylesheet link

inline std::string PlainHead()
{
    // The head element stays open, so that the page can add its stylesheet link and title; each
    // page closes it after the title.
    return Q(R"~(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">)~") +
           Q(R"~(<html xmlns="http://www.w3.org/1999/xhtml">)~") +
           Q(R"~(<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8" />)~");
}

// The added meta asks Internet Explorer for its version 7 mode. It comes before the stylesheet
// link, as that browser honours it only near the top of the head.
inline std::string CompatHead()
{
    return PlainHead() + Q(R"~(<meta http-equiv="x-ua-compatible" content="ie=7" />)~");
}

// The single space before the doctype is part of the compared bytes. The three pages of the
// transfers tab start this way.
inline std::string SpacedHead() { return " " + PlainHead(); }

// appPath ends with "/"; the stylesheet is data/style.css below it.
inline std::string StyleLink(const std::string& appPath)
{
    // The path is joined without adding a separator: /opt/app/ gives /opt/app/data/style.css,
    // while /opt/app would give /opt/appdata/style.css. It is escaped because it stands inside an
    // attribute.
    return Fill(Q(R"~(<link href="%s" rel="stylesheet" type="text/css" />)~"), {Html(appPath + "data/style.css")});
}

// ---------------------------------------------------------------------------
// Shared blocks

inline const char* const LetterBarLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
                                              "M", "N", "O", "P", "Q", "R", "S", "T", "W", "X", "Y", "Z"};

// The letter bar of the three index pages.
inline std::string LetterBar()
{
    // Self-contained: it closes all that it opens. The 24 letters leave out U and V, and
    // GJLetterPage uses the same array, so a change to it alters four pages.
    std::string s;
    s += Q(R"~(            \t<div class="zd">)~");
    s += Q(R"~(                \t<h3>公交站点:</h3>)~");
    s += Q(R"~(                    <ul>)~");
    // The letter is used twice, as the argument of the call and as the label. Plain capitals need
    // no escaping.
    for (const char* letter : LetterBarLetters)
        s += Fill(Q(R"~(                    \t<li><a href="javascript:void(0);" onclick="window.external.DoGJLetter('%s')">%s</a></li>)~"),
                  {letter, letter});
    s += Q(R"~(                  <div class="clear"></div> )~");
    s += Q(R"~(  </ul>                 </div>  )~");
    return s;
}

// The area list of the index pages; nothing at all without areas.
inline std::string AreaList(const std::vector<std::string>& areas)
{
    // Without areas the heading goes as well, so an index page then runs from the letter bar
    // straight into its closing fragment.
    if (areas.empty())
        return {};
    std::string s;
    s += Q(R"~(    <div class="xl">   )~");
    s += Q(R"~(<h3>公交线路:</h3><ul>)~");
    // The same name is escaped in two ways, Js inside the onclick call and Html for the visible
    // label. The other link lists follow this pattern.
    for (const auto& area : areas)
        s += Fill(Q(R"~(<li><a href="javascript:void(0);" onclick="window.external.DoLineArea('%s')">%s</a></li>)~"),
                  {Js(area), Html(area)});
    // Ends the xl block opened above and also the box02 block that the index page opened before
    // calling.
    s += Q(R"~(<div class="clear"></div> </ul>  </div>  </div>)~");
    return s;
}

// Gives one direction of a line as a list. The opening must already have been through Q and must
// open exactly one ul, which the last fragment here closes. For stops A, B, C with highlight B the
// result is A with a dash, B marked and with a dash, C without a dash, then the count 3.
inline std::string DirectionList(const std::string& opening, const std::vector<std::string>& stops,
                                 const std::optional<std::string>& highlight)
{
    // A line without this direction gets no list at all, not even the label or a count of zero.
    if (stops.empty())
        return {};
    std::string s = opening;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const bool last = i + 1 == stops.size();
        // Names are compared unescaped and in full, so a stop that the line passes twice is marked
        // both times. Without a highlight nothing is marked.
        const bool lit = highlight && *highlight == stops[i];
        std::string fragment;
        if (!lit && !last)
            fragment = Q(R"~(<li><a  href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a>-</li>)~");
        else if (!lit && last)
            fragment = Q(R"~(<li><a  href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a></li>)~");
        else if (lit && !last)
            fragment = Q(R"~(<li class="Highlight"><a  href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a>-</li>)~");
        else
            fragment = Q(R"~(<li class="Highlight"><a  href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a></li>)~");
        s += Fill(fragment, {Js(stops[i]), Html(stops[i])});
    }
    // The count is one more list item, in full-width brackets. It counts entries, so a stop listed
    // twice counts twice.
    s += Fill(Q(R"~(<li>（%d站）</li>)~"), {std::to_string(stops.size())});
    s += Q(R"~(<div class="clear"></div> </ul>)~");
    return s;
}

// One block per line, optionally marking every stop of one name.
inline std::string LineBlocks(const std::vector<Line>& lines, const std::optional<std::string>& highlight = std::nullopt)
{
    // No lines give an empty string; a page that wants a message for that case has to add it
    // itself, as SearchLinePage does.
    std::string s;
    for (const auto& line : lines) {
        // The remark is already markup and is inserted unescaped; escaping it would show its tags
        // as text. The name is plain and goes through Html.
        s += Fill(Q(R"~(<h3>%s</h3><p style=" font-size:12px;">%s</p>)~"), {Html(line.name), line.info});
        // The two openings differ in more than the label: the TAB stands before the list here and
        // before its first item in the return direction.
        s += DirectionList(Q(R"~(\t<ul class="gongjxl"> <li>去程</li>)~"), line.go, highlight);
        s += DirectionList(Q(R"~(<ul class="gongjxl">\t<li>返程</li>)~"), line.back, highlight);
    }
    return s;
}

// Closes the scrolling fangan block, main and wrap, then the document. It fits only where exactly
// these three are still open, as on the line, line search and stop pages.
inline std::string LineBlockClosing() { return Q(R"~( </div>        </div>    </div></body></html>)~"); }

// ---------------------------------------------------------------------------
// Lines tab

inline std::string LineIndexPage(const std::string& appPath, const std::vector<std::string>& areas)
{
    // One of the pages with the version 7 head. With areas or without, the fragments before the
    // letter bar and the last one stay the same.
    std::string s = CompatHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title></head>)~");
    s += Q(R"~(<body scroll=no onKeyDown = "_b()">)~");
    s += Q(R"~(<script>)~");
    s += Q(R"~(function setvalue(){)~");
    // The button calls setvalue, which passes on whatever the box holds, even nothing.
    s += Q(R"~(var b="";b=document.getElementById ('_line').value;)~");
    s += Q(R"~(window.external.DoViewSearchLine(b);)~");
    // Key code 13 is Enter. Unlike the button, this path does nothing while the box is empty.
    s += Q(R"~(}function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoViewSearchLine(b);}}</script>)~");
    s += Q(R"~(\t<div class="wrap" style="overflow: hidden;">)~");
    s += Q(R"~(        <div class="main">)~");
    s += Q(R"~(            <div class="box01">)~");
    s += Q(R"~(<div class="wenben"  style="width: 410px;"><span style="float:left;line-height:25px; font-weight:bold;">线路：</span>)~");
    s += Q(R"~(\t<input id="_line" name="" type="text"  style=" height:20px;float:left; width:250px;"/>)~");
    s += Q(R"~(        <button class="chaxun"  onclick="setvalue()"></button>)~");
    s += Q(R"~(             <div class="clear"></div>)~");
    s += Q(R"~(                </div>        </div>)~");
    s += Q(R"~(          <div class="box02">)~");
    // Both blocks go inside box02, opened just above, with the letters first. AreaList counts on
    // that box being open.
    s += LetterBar();
    s += AreaList(areas);
    s += Q(R"~( </div></div>  </div></body></html>)~");
    return s;
}

// Lists the line names of one area under its heading; with no names the heading stays above an
// empty list. The search box is written out here because its spacing differs from LineSearchBox.
inline std::string LineAreaPage(const std::string& appPath, const std::string& area, const std::vector<std::string>& lineNames)
{
    std::string s = PlainHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交线路区域查询</title></head><script>function setvalue(){var b=document.getElementById ('_line').value;)~");
    s += Q(R"~(window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13 )if ( b!='') window.external.DoViewSearchLine(b);}</script><body scroll=no onKeyDown = "_b()">)~");
    s += Q(R"~(<div class="wrap">)~");
    s += Q(R"~(        <div class="main" style="background:none; overflow-x:hidden;">)~");
    s += Q(R"~(           <div class="box01">)~");
    s += Q(R"~(           \t\t<button class="fanhui" onclick="window.external.DoLineIndex()">返回索引页</button>)~");
    s += Q(R"~(            \t<div class="wenben"  style="width: 410px;"><span style="float:left;line-height:25px; font-weight:bold;">线路：</span>)~");
    s += Q(R"~(        \t  <input id="_line" name="" type="text" style=" height:20px;float:left; width:250px;"/>)~");
    s += Q(R"~(                  <button class="chaxun" onclick="setvalue()"></button>)~");
    // Only the wenben block ends here. The box01 block stays open around the list, so the last
    // fragment of this page closes five blocks: xl, fangan, box01, main and wrap.
    s += Q(R"~(              <div class="clear"></div>      </div> )~");
    s += Q(R"~( <div class="fangan" style="height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid #E3E9EF; margin-top:30px; padding-left:5px;">)~");
    s += Q(R"~( <div class="xl">)~");
    s += Fill(Q(R"~(<h3>%s</h3>)~"), {Html(area)});
    s += Q(R"~(<ul>)~");
    // These links open a line by its exact name through DoViewLine, whereas the search box passes
    // free text to DoViewSearchLine.
    for (const auto& name : lineNames)
        s += Fill(Q(R"~(<li><a href="javascript:void(0);" onclick="window.external.DoViewLine('%s')">%s</a></li>)~"),
                  {Js(name), Html(name)});
    s += Q(R"~(  <div class="clear"></div></ul> </div> </div> </div>   </div> </body> </html>)~");
    return s;
}

// Steps shared by the line page and the line search page after their
// script: main and box01, back button, label, input, search button.
inline std::string LineSearchBox()
{
    // Leaves main, box01 and wenben open. The caller's next fragment closes the inner two and
    // opens the result block; LineBlockClosing later ends main.
    std::string s;
    s += Q(R"~(        <div class="main" style="background:none;">            <div class="box01">)~");
    s += Q(R"~(\t<button class="fanhui" onclick="window.external.DoLineIndex()">返回索引页</button>)~");
    s += Q(R"~(        \t<div class="wenben"  style="width: 410px;"><span style="float:left;line-height:25px; font-weight:bold;">线路：</span>)~");
    s += Q(R"~(       \t  <input id="_line" name="" type="text" style=" height:20px;float:left; width:250px;"/>)~");
    s += Q(R"~(                    <button class="chaxun" onclick="setvalue()"></button>  <div class="clear"></div>)~");
    return s;
}

// Shows the given lines without any highlight. With no lines the result block stays empty and has
// no message, which is a difference from SearchLinePage.
inline std::string LinePage(const std::string& appPath, const std::vector<Line>& lines)
{
    std::string s = PlainHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询(搜索路线)</title></head><body scroll=no onKeyDown = "_b()"><script>function setvalue(){var b=document.getElementById ('_line').value;)~");
    // Nearly the same script as in SearchLinePage, but the spaces around the second function and
    // its conditions differ. Sharing one copy would break the byte comparison for one of the
    // pages.
    s += Q(R"~(window.external.DoViewSearchLine(b);}function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13 ) if (b!='') window.external.DoViewSearchLine(b);}</script><div class="wrap">)~");
    s += LineSearchBox();
    s += Q(R"~(              </div>            </div>           <div class="fangan" style="height:250px;overflow-x:hidden; overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; padding-left:5px;">)~");
    s += LineBlocks(lines);
    s += LineBlockClosing();
    return s;
}

// The searched text appears only when nothing was found; otherwise the page shows just the blocks
// of the matching lines.
inline std::string SearchLinePage(const std::string& appPath, const std::string& text, const std::vector<Line>& lines)
{
    std::string s = PlainHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询(搜索路线)</title></head><body scroll=no onKeyDown = "_b()"><script>function setvalue(){var b=document.getElementById ('_line').value;)~");
    s += Q(R"~(window.external.DoViewSearchLine(b);} function _b(){var b=document.getElementById ('_line').value; if(event.keyCode ==13) if( b!='') window.external.DoViewSearchLine(b);})~");
    s += Q(R"~(</script><div class="wrap">)~");
    s += LineSearchBox();
    // The style has a space before overflow-x that LinePage does not have, so this fragment cannot
    // be shared either.
    s += Q(R"~(              </div>            </div>           <div class="fangan" style="height:250px; overflow-x:hidden;overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; padding-left:5px;">)~");
    if (lines.empty())
        s += Fill(Q(R"~(<h2>没找到和<b> %s </b>有关的线路</h2>)~"), {Html(text)});
    else
        s += LineBlocks(lines);
    s += LineBlockClosing();
    return s;
}

// ---------------------------------------------------------------------------
// Stops tab

inline std::string StationIndexPage(const std::string& appPath, const std::vector<std::string>& areas)
{
    // Laid out like LineIndexPage, but the box has the id _station and both script functions call
    // DoSearchStation.
    std::string s = CompatHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交站点查询（首页）</title></head>)~");
    s += Q(R"~(<body scroll=no onKeyDown = "_b()">)~");
    s += Q(R"~(<script>)~");
    s += Q(R"~(function setvalue(){)~");
    s += Q(R"~(var b="";b=document.getElementById ('_station').value;)~");
    s += Q(R"~(window.external.DoSearchStation(b);)~");
    s += Q(R"~(})~");
    s += Q(R"~(function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchStation(b);}}</script>)~");
    s += Q(R"~(\t<div class="wrap" style="overflow: hidden;">)~");
    s += Q(R"~(        <div class="main">)~");
    s += Q(R"~(            <div class="box01">)~");
    s += Q(R"~(<div class="wenben"  style="width: 410px;"><span style="float:left;line-height:25px; font-weight:bold;">站点：</span>)~");
    s += Q(R"~(\t<input id="_station" name="" type="text"  style=" height:20px;float:left; width:250px;"/>)~");
    s += Q(R"~(        <button class="chaxun"  onclick="setvalue()"></button>)~");
    s += Q(R"~(             <div class="clear"></div>)~");
    s += Q(R"~(                </div>        </div>)~");
    s += Q(R"~(          <div class="box02">)~");
    s += LetterBar();
    s += AreaList(areas);
    s += Q(R"~( </div></div>  </div></body></html>)~");
    return s;
}

// Shows the lines given for the stop zd. The stop has no heading of its own; it can be seen only
// through the marked entries in the lists.
inline std::string StationPage(const std::string& appPath, const std::string& zd, const std::vector<Line>& lines)
{
    std::string s = PlainHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询(搜索站点)</title></head><script>)~");
    s += Q(R"~(function setvalue(){var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);})~");
    s += Q(R"~(function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchStation(b);}}</script>)~");
    s += Q(R"~(<body scroll=no onKeyDown = "_b()">\t<div class="wrap">        <div class="main" style="background:none;">   <div class="box01">)~");
    s += Q(R"~(<button class="fanhui" onclick="window.external.DoStationIndex()">返回索引页</button>)~");
    s += Q(R"~(<div class="wenben"  style="width: 410px;"><span style="float:left;line-height:25px; font-weight:bold;">站点：</span> <input id="_station" name="" type="text" style=" height:20px;float:left; width:250px;"/>)~");
    s += Q(R"~(<button class="chaxun" onclick="setvalue()"></button> <div class="clear"></div>    </div>   </div>)~");
    s += Q(R"~( <div class="fangan" style="height:250px; overflow-x:hidden;overflow-y:scroll; border:1px solid #E3E9EF; margin-top:-1px; padding-left:5px;">)~");
    // Passing zd turns on the highlight, so each list entry with exactly this name is marked, in
    // both directions and in every line.
    s += LineBlocks(lines, zd);
    s += LineBlockClosing();
    return s;
}

// Offers the stops similar to the searched text zd. An empty result has no separate form: the page
// then has no links and gives the count as 0.
inline std::string SearchStationPage(const std::string& appPath, const std::string& zd, const std::vector<std::string>& stops)
{
    std::string s = PlainHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title></head><script>function setvalue(){)~");
    s += Q(R"~(var b=document.getElementById ('_station').value;window.external.DoSearchStation(b);})~");
    s += Q(R"~(function _b(){var b=document.getElementById ('_station').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchStation(b);}}</script>)~");
    s += Q(R"~( <body scroll=no onKeyDown = "_b()">\t<div class="wrap"> <div class="main"> <div class="box01">)~");
    s += Q(R"~( <button class="fanhui" onclick="window.external.DoStationIndex()">返回索引页</button>)~");
    s += Q(R"~(<div style="width: 410px;" class="wenben"><span style="float:left;line-height:25px; font-weight:bold;">站点：</span>)~");
    s += Q(R"~(<input type="text" style=" height:20px;float:left; width:250px;" name="" id="_station"> <button onclick="setvalue()" class="chaxun"></button>)~");
    s += Q(R"~(<div class="clear"></div>  </div>  </div><div class="box02">    <div class="nofound">)~");
    s += Fill(Q(R"~(<p>和<b>%s</b>相似的站点：)~"), {Html(zd)});
    // The links follow each other with nothing in between, all inside the paragraph opened above
    // and closed after the loop.
    for (const auto& stop : stops)
        s += Fill(Q(R"~(<a  href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a>)~"),
                  {Js(stop), Html(stop)});
    s += Q(R"~(</p>)~");
    // The count is taken from the list itself, so it cannot disagree with the links shown.
    s += Fill(Q(R"~(<p>一共为您找到<span>%d</span> 个和<b>%s</b> 相似的公交站点</p>)~"), {std::to_string(stops.size()), Html(zd)});
    s += Q(R"~(</div>   </div>    </div></div></body></html>)~");
    return s;
}

// Shows the stops found for a letter, each linked by name. The chosen letter is not a parameter,
// as it appears nowhere in the page.
inline std::string GJLetterPage(const std::string& appPath, const std::vector<std::string>& stops)
{
    std::string s = CompatHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title>)~");
    s += Q(R"~(</head><script>function setvalue(){)~");
    // The id here is _Station with a capital S, unlike the other stop pages. Ids are
    // case-sensitive, so both script functions and the input below have to use the same spelling.
    s += Q(R"~(      var b=document.getElementById ('_Station').value;\t  window.external.DoSearchStation(b);  })~");
    s += Q(R"~(function _b(){var b=document.getElementById ('_Station').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchStation(b);}}</script>)~");
    s += Q(R"~(<body onKeyDown = "_b()">)~");
    s += Q(R"~(<div class="wrap" style="overflow: hidden;">)~");
    s += Q(R"~(        <div class="main">)~");
    s += Q(R"~(            <div class="box01">)~");
    s += Q(R"~(            \t<div style="width: 410px;" class="wenben"><span style="float:left;line-height:25px; font-weight:bold;">站点：</span>)~");
    s += Q(R"~(            \t  <input type="text" style=" height:20px;float:left; width:250px;" name="" id="_Station">)~");
    s += Q(R"~(                    <button onclick="setvalue()" class="chaxun"></button>)~");
    s += Q(R"~(                <div class="clear"></div>)~");
    s += Q(R"~(              </div>         </div>)~");
    s += Q(R"~(<div class="box02">            \t<div class="zd">)~");
    s += Q(R"~(                \t<h3>公交站点:</h3>              <ul>)~");
    // The entry for A is indented two spaces less than the others.
    s += Q(R"~(                  \t<li><a href="javascript:void(0);" onclick="window.external.DoGJLetter('A')">A</a></li>)~");
    // Takes the other 23 letters from the shared array. A is skipped because it was written out
    // above with 18 leading spaces instead of 20.
    for (const char* letter : LetterBarLetters) {
        // Comparing through string_view compares the text; two plain char pointers would compare
        // addresses.
        if (std::string_view(letter) == "A")
            continue;
        s += Fill(Q(R"~(                    \t<li><a href="javascript:void(0);" onclick="window.external.DoGJLetter('%s')">%s</a></li>)~"),
                  {letter, letter});
    }
    s += Q(R"~(<div class="clear"></div>      </ul>         </div>       <div class="zimu" >)~");
    // No stops leave the zimu block empty, without a message.
    for (const auto& stop : stops)
        s += Fill(Q(R"~(<a href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a>)~"),
                  {Js(stop), Html(stop)});
    s += Q(R"~(</div>       </div>    </div></div></body></html>)~");
    return s;
}

// ---------------------------------------------------------------------------
// Transfers tab

inline std::string HCIndexPage(const std::string& appPath, const std::vector<std::string>& areas)
{
    // The first page of the transfers tab, with two boxes: _chufa for the start and _mudi for the
    // destination. Both values go to DoSearchHC in that order.
    std::string s = SpacedHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title></head><script>function setvalue(){)~");
    s += Q(R"~(var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value;window.external.DoSearchHC(a,b);)~");
    // Enter looks only at b, the destination, so a search can start with an empty start box.
    s += Q(R"~(}function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}}</script>)~");
    s += Q(R"~(<body scroll=no  onKeyDown = "_b()"><div class="wrap"> <div class="main"> <div class="box01">)~");
    s += Q(R"~(  \t<div style="width:540px;" class="wenben"><span style="float:left;line-height:25px; font-weight:bold;">出发地：</span>)~");
    s += Q(R"~(<input id="_chufa" type="text" style=" height:20px; float:left;" name=""><span style="float:left;line-height:25px; font-weight:bold;margin-left:5px;">目的地：</span>)~");
    s += Q(R"~(<input id="_mudi" type="text" style=" height:20px; margin-left:5px;float:left;" name=""><button class="chaxun" onclick="setvalue()"></button>  <div class="clear"></div>)~");
    s += Q(R"~( </div>  </div>      <div class="box02">)~");
    // The same letter bar and area list as on the line and stop index pages, again inside box02.
    s += LetterBar();
    s += AreaList(areas);
    s += Q(R"~( </div></div>  </div></body></html>)~");
    return s;
}

// The four fragments of getradio(), shared by the trip-choice and trip pages.
inline std::string GetRadioScript()
{
    // Starts with the brace that ends setvalue, so it must directly follow a fragment that leaves
    // that function open. Both callers put it straight after the DoSearchHC call.
    std::string s;
    s += Q(R"~(} function getradio(){var chufa= document.getElementsByName('real_startstate'); for(var i=0;i<chufa.length;i++){)~");
    // The script's var belongs to the whole function, so a and b keep the checked values after
    // their loops and reach DoViewHc in the last fragment.
    s += Q(R"~( if(chufa[i].checked) var a = chufa[i].value; })~");
    s += Q(R"~(var mudi= document.getElementsByName('real_endstate'); for(var i=0;i<mudi.length;i++){)~");
    s += Q(R"~( if(mudi[i].checked) var b = mudi[i].value; }window.external.DoViewHc(a,b);})~");
    return s;
}

// The message of the trip-choice and trip pages when there is nothing to offer.
inline std::string NoTripNotice()
{
    // Ends the whole document, not just the message: after its own three blocks it closes main and
    // wrap. Callers therefore return at once and add nothing behind it.
    std::string s;
    s += Q(R"~( <div class="wuhc">    \t<div class="wushuj">    \t<div class="wenzi">)~");
    s += Q(R"~(  <p>1.您要查询的路线要转三次车以上，本站只提供两次转车，  如有不便，请见谅！</p>)~");
    s += Q(R"~(\t<p>2.没有熟人准确的站点名称，你可以从输入提示站点中选取站点来查询。 </p>)~");
    s += Q(R"~( </div> </div></div> </div>    </div> </body></html> )~");
    return s;
}

// Lets the user settle which stops were meant: chufa and mudi are the searched texts, from and to
// the stop names that resemble them.
inline std::string SearchHCPage(const std::string& appPath, const std::string& chufa, const std::string& mudi,
                                const std::vector<std::string>& from, const std::vector<std::string>& to)
{
    std::string s = SpacedHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title></head><script>function setvalue(){)~");
    s += Q(R"~(var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value;window.external.DoSearchHC(a,b);)~");
    s += GetRadioScript();
    s += Q(R"~(function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value; if(event.keyCode ==13 ) if  (b!='') { window.external.DoSearchHC(a,b);}}</script>)~");
    s += Q(R"~(<body scroll=no  onKeyDown = "_b()">  <div class="wrap"><div class="main" style="background:none;"><div class="box01">)~");
    s += Q(R"~(<div class="wenben" style="width:100%;"><span style="float:left;line-height:25px; font-weight:bold;">起点站：</span>)~");
    s += Q(R"~(<input id="_chufa" name="" type="text" style=" height:20px; float:left;"/>)~");
    s += Q(R"~(<span style="float:left;line-height:25px; font-weight:bold; padding-left:10px;">终点站：</span>)~");
    s += Q(R"~(<input id="_mudi" name="" type="text" style=" height:20px; float:left;"/>)~");
    s += Q(R"~(<button class="chaxun" onclick="setvalue()" style=" float:left; margin-left:5px;"></button>)~");
    s += Q(R"~(<button onclick="window.external.DoViewHcIndex()" class="fanhui" style="margin-top:-2px;">返回索引页</button>)~");
    s += Q(R"~( <div class="clear"></div> </div> </div>)~");
    // A choice needs candidates on both sides, so a single empty list is enough for the notice.
    // The search box above it is shown either way.
    if (from.empty() || to.empty())
        return s + NoTripNotice();
    s += Q(R"~(<div class="huanchen" style="overflow-x:hidden; overflow-y:scroll;"> <table align="center" width="100%" cellspacing="0" cellpadding="0" border="0" style=" padding-left:0px;">)~");
    // The form is closed as soon as it opens, so the radio buttons are not part of it. The choice
    // travels through getradio, which finds them by name.
    s += Q(R"~( <form action="/bus/results.htm" method="get" name="form1"></form> <tbody><tr>)~");
    s += Fill(Q(R"~( <td>为您查找到与<font class="hong">  %s </font> 和<font class="hong">  %s  </font>相似的一些站点,请您确认一下您要换乘的准确站点。 <br><div class="huoc"><b>起点站：</b><ul>)~"),
              {Html(chufa), Html(mudi)});
    // The first candidate is checked in advance, so getradio finds a start even if the user
    // changes nothing. With two names, the first button is checked and the second is not.
    for (std::size_t i = 0; i < from.size(); ++i)
        s += Fill(i == 0 ? Q(R"~(<li><input type="radio" checked="checked" value="%s" name="real_startstate">%s</li>)~")
                         : Q(R"~(<li><input type="radio"  value="%s" name="real_startstate">%s</li>)~"),
                  {Html(from[i]), Html(from[i])});
    s += Q(R"~(  </ul> <b>终点站：</b>   <ul>)~");
    // A different button name makes this a second group, so choosing a destination does not undo
    // the chosen start. The value uses Html and not Js, because the script reads it as data.
    for (std::size_t i = 0; i < to.size(); ++i)
        s += Fill(i == 0 ? Q(R"~(<li><input type="radio" checked="checked" value="%s" name="real_endstate">%s</li>)~")
                         : Q(R"~(<li><input type="radio"  value="%s" name="real_endstate">%s</li>)~"),
                  {Html(to[i]), Html(to[i])});
    s += Q(R"~(<div class="clear"></div>  </ul></div><button class="fanhui" onclick="getradio()">换乘</button>)~");
    s += Q(R"~(</td>      </tr>  </tbody></table>\t</div>        </div>   </div></body></html>)~");
    return s;
}

// A link that opens a stop's page. The name is plain text and is escaped here, so callers must not
// escape it first.
inline std::string StopLink(const std::string& name)
{
    return Fill(Q(R"~(<span><a href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a></span>)~"),
                {Js(name), Html(name)});
}

// The counterpart for lines, calling DoViewLine; HCPage sets both kinds side by side in its
// sentences.
inline std::string LineLink(const std::string& name)
{
    return Fill(Q(R"~(<span><a href="javascript:void(0);" onclick="window.external.DoViewLine('%s')">%s</a></span>)~"),
                {Js(name), Html(name)});
}

// The trip page. Direct lines win; plans are shown only without a direct
// line; with neither the page ends in the no-trip notice.
inline std::string HCPage(const std::string& appPath, const std::string& chufa, const std::string& mudi,
                          const std::vector<std::string>& directLines, const std::vector<Plan>& plans)
{
    // Unlike on SearchHCPage, chufa and mudi are the stops the trip runs between, and every listed
    // way repeats them as links.
    std::string s = SpacedHead() + StyleLink(appPath);
    s += Q(R"~(<title>公交查询（首页）</title></head><script>function setvalue(){)~");
    s += Q(R"~(var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value;window.external.DoSearchHC(a,b);)~");
    s += GetRadioScript();
    s += Q(R"~(function _b(){var a=document.getElementById ('_chufa').value;var b=document.getElementById ('_mudi').value; if(event.keyCode ==13 ) if (b!='') { window.external.DoSearchHC(a,b);}})~");
    s += Q(R"~(</script><body scroll=no  onKeyDown = "_b()"><div class="wrap"> <div class="main"  style=" background-image:none;">    <div class="box01">)~");
    s += Q(R"~(\t<div class="wenben" style="width:540px; float:left;"><span style="float:left;line-height:25px; font-weight:bold;">出发地：</span>)~");
    s += Q(R"~(<input id="_chufa" name="" type="text" style=" height:20px; float:left;"/><span style="float:left;line-height:25px; font-weight:bold;margin-left:5px;">目的地：</span>)~");
    s += Q(R"~(<input id="_mudi" name="" type="text" style=" height:20px; margin-left:5px;float:left;"/>)~");
    s += Q(R"~(<button onclick="setvalue()" class="chaxun"></button> <div class="clear"></div> </div>)~");
    s += Q(R"~(<button onclick="window.external.DoViewHcIndex()"class="fanhui">返回索引页</button> <div class="clear"></div> </div>)~");
    // This branch returns by itself, so plans passed along with direct lines do not appear on the
    // page, nor in the count.
    if (!directLines.empty()) {
        s += Q(R"~(   <div class="fangan" style=" color:#2489b0;">)~");
        s += Fill(Q(R"~(<h2>由“%s”到“%s”共<b b style=" color:#F00;">%d</b>种乘车方案:</h2><div class="hcResult">)~"),
                  {Html(chufa), Html(mudi), std::to_string(directLines.size())});
        s += Q(R"~(<div><b>直达方案</b>)~");
        for (const auto& line : directLines) {
            // Written out instead of calling StopLink because the link is part of one fragment
            // with the words before it. Here a space stands before the link; the plans below have
            // none.
            s += Fill(Q(R"~( <p>在 <span><a href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a></span>)~"),
                      {Js(chufa), Html(chufa)});
            s += Q(R"~(【坐】)~");
            s += LineLink(line);
            s += Q(R"~(【直达】)~");
            s += StopLink(mudi);
            s += Q(R"~(</p> )~");
        }
        s += Q(R"~(</div>)~");
        s += Q(R"~(</div> </div>    </div></body></html>)~");
        return s;
    }
    if (!plans.empty()) {
        s += Q(R"~(   <div class="fangan" style=" color:#2489b0;">)~");
        // The heading is close to the one for direct lines, but there the count is bold and red
        // and here it is plain, so the two need separate fragments.
        s += Fill(Q(R"~(<h2>由“%s”到“%s”共%d种乘车方案:</h2><div class="hcResult">)~"),
                  {Html(chufa), Html(mudi), std::to_string(plans.size())});
        s += Q(R"~(<div><b>转车方案</b>)~");
        // Each plan reads: at the start stop take startLine to the change stop, change to endLine,
        // ride to the destination. Only the middle three names come from the plan.
        for (const auto& plan : plans) {
            s += Fill(Q(R"~(<p>在<span><a href="javascript:void(0);" onclick="window.external.DoViewStation('%s')">%s</a></span>)~"),
                      {Js(chufa), Html(chufa)});
            s += Q(R"~(【坐】)~");
            s += LineLink(plan.startLine);
            s += Q(R"~(到)~");
            s += StopLink(plan.change);
            s += Q(R"~(【换乘】)~");
            s += LineLink(plan.endLine);
            s += Q(R"~(到)~");
            s += StopLink(mudi);
            s += Q(R"~(</p>)~");
        }
        s += Q(R"~(</div></div>)~");
        s += Q(R"~(</div> </div>    </div></body></html>)~");
        return s;
    }
    // Reached only when both lists are empty. The notice closes what the search box part left
    // open.
    return s + NoTripNotice();
}

// ---------------------------------------------------------------------------
// Comparison with a readable report

// Shows a stretch of page text with tabs as "→" and line breaks as "↵",
// widened to whole UTF-8 characters.
inline std::string Excerpt(const std::string& text, std::size_t from, std::size_t to)
{
    // UTF-8 continuation bytes have 10 as their top two bits, which the mask tests. A position
    // past the end counts as no continuation byte, and that is what stops the second loop below.
    auto isContinuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // Callers may ask for more than there is. The end is cut to the text first, so that a start
    // beyond it gives an empty result.
    to = std::min(to, text.size());
    // The start moves back to a lead byte and the end moves forward to the next one. For a
    // three-byte character at offsets 10 to 12, a start of 11 becomes 10 and an end of 11 becomes
    // 13, so no character is cut in half.
    while (from > 0 && isContinuation(from))
        --from;
    while (isContinuation(to))
        ++to;
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == '\t')
            out += "→";
        else if (text[i] == '\n')
            out += "↵";
        else if (text[i] == '\r')
            out += "␍";
        else
            out += text[i];
    }
    return out;
}

// Equal pages pass. Otherwise both pages are written to the build folder
// (the actual one can be opened in a browser), and the report names the byte
// offset of the first difference, shows about 80 bytes of each page from a
// little before it, and a unified diff of the pages broken into lines after
// each tag.
::testing::AssertionResult SamePage(const std::string& expected, const std::string& actual);

} // namespace kestrova::expected
