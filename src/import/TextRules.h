#pragma once

#include <string>
#include <string_view>

namespace kestrova::import {

// White space trimmed at both ends and every inner run of white space made
// one space: the name as it is shown.
std::string TidyName(std::string_view name);

// The name by which stops are merged, as a rider reads it: without spaces
// (but for a space between two digits) and with letter case folded, so
// that "Main  St", "MAIN ST" and "MainSt" are one name, and so are "A /B",
// "A/ B" and "A/B"; "1 23" and "12 3" stay apart.
std::string MergeKey(std::string_view name);

// The name by which stops are grouped into stations: MergeKey, and for a
// corner of cross-streets ("A/B", "A & B", "A at B") the streets' keys in
// byte order joined by "/", so that "BROADWAY/W 72 ST" and
// "W 72 ST/BROADWAY" are one name. Riders name a corner by both streets in
// either order; feeds write each stop's street first.
std::string CornerKey(std::string_view name);

// The group of stop names that start with a digit, "0–9", as the letter
// bar of the English pages lists it.
inline constexpr const char* DigitGroup = "0\xE2\x80\x93" "9";

// The stop index letter: with digitGroup, DigitGroup for a name that starts
// with a digit ("14 St-Union Sq" is no S); else the upper-cased first Latin
// letter of the name, where a Chinese character (or any other letter) first
// gives the initial of its Latin transliteration (pinyin for Chinese).
// Empty when the name has no letter at all. A Chinese city goes without
// the digit group: its letter bar has none, and "1号码头" is found under H.
std::string IndexLetter(std::string_view name, bool digitGroup = false);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Bytes read as Latin-1 (each byte one character), written as UTF-8. Bytes
// 0x80 to 0x9F are read as Windows writes Latin-1 text ("\x80" is the euro
// sign, "\x92" a right quote), as browsers read text labelled Latin-1.
std::string Latin1ToUtf8(std::string_view text);

// True when the text holds a Chinese (Han) character.
bool HasHan(std::string_view text);

// Plain text made safe to insert into a page as markup by a reader that
// turns "&lt;" back into "<": "&" becomes "&amp;", "<" "&#60;", ">" "&gt;",
// line breaks become <br/>, and a comma that would start the advertising
// run the reader strips is written as "&#44;". The page shows the text
// exactly and no markup of the feed can run.
std::string RemarkText(std::string_view text);

// Order of line names as a rider counts them: digit runs compare as numbers
// ("2" before "10"), everything else by bytes.
bool NaturalLess(std::string_view a, std::string_view b);

// Distance in metres between two points given in degrees.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

} // namespace kestrova::import
