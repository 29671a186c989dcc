/*
 * Cleans, compares, sorts and re-encodes the text of an import, and measures the distance between
 * two points. TidyName is the base for names: MergeKey tidies before it joins and folds, and
 * CornerKey builds a key from the MergeKey of each street. TidyName, IndexLetter and HasHan walk
 * UTF-8 by code point, so ill-formed bytes reach them as U+FFFD, while IsUtf8 reports such bytes.
 * IndexLetter alone keeps state between calls, a transliterator and a cache of letters shared
 * behind a mutex.
 */
#include "import/TextRules.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kestrova::import {

namespace {

// Follows the Unicode White_Space property, so the no-break space and the ideographic space U+3000
// count as well as the ASCII ones.
bool IsSpace(UChar32 c)
{
    return u_isUWhiteSpace(c) != 0;
}

// Calls f(code point, byte offset) for each code point of UTF-8 text;
// ill-formed bytes give U+FFFD. f returns false to stop.
template <typename F>
void ForEachCodePoint(std::string_view text, F&& f)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        // Saved before U8_NEXT moves i on, so f gets the offset where the character starts.
        const auto at = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        if (!f(c, at))
            return;
    }
}

} // namespace

// Trims the ends and makes each run of white space one plain space: "  Bay \t View " gives "Bay
// View". A space is only noted when seen and written before the next visible character, so one at
// the end never gets out. The result is valid UTF-8 even for ill-formed input, and empty for blank
// input.
std::string TidyName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    bool pendingSpace = false;
    ForEachCodePoint(name, [&](UChar32 c, std::size_t) {
        if (IsSpace(c)) {
            pendingSpace = !out.empty();
            return true;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        // Four bytes hold the longest UTF-8 character; the macro itself checks no bounds.
        char buffer[4];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
    });
    return out;
}

// The result is for comparing names, not for showing them. Equal keys mean the same name apart
// from letter case and spacing.
std::string MergeKey(std::string_view name)
{
    std::string tidy = TidyName(name);
    // Feeds split and join words at will: "BAY VIEW" and "BAYVIEW", "A /B"
    // and "A/B" are one sign at one corner, so spaces do not count. A space
    // between two digits does: "1 23" and "12 3" are different numbers.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string joined;
    joined.reserve(tidy.size());
    for (std::size_t i = 0; i < tidy.size(); ++i) {
        if (tidy[i] == ' ' && !(i > 0 && i + 1 < tidy.size() && digit(tidy[i - 1]) && digit(tidy[i + 1])))
            continue;
        joined += tidy[i];
    }
    tidy = std::move(joined);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(tidy.data(), static_cast<std::int32_t>(tidy.size())));
    // Full case folding goes further than lower case: "Straße" and "STRASSE" both give "strasse".
    text.foldCase();
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Gives one key for a corner whatever the order of its streets or the separator: "Main St at 1st
// Ave" and "1st Ave / Main St" both become "1stave/mainst". A name without a separator gets its
// plain MergeKey.
std::string CornerKey(std::string_view name)
{
    // Cut at "/", "&" and a whole word "at" (any letter case).
    std::vector<std::string_view> streets;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Length of the separator found at i, 0 for none. The word "at" needs a space on both
        // sides and takes 4 bytes with them, so "Bay Atwood" is not cut.
        std::size_t cut = 0;
        if (name[i] == '/' || name[i] == '&')
            cut = 1;
        else if (name[i] == ' ' && i + 3 < name.size() && (name[i + 1] | 0x20) == 'a' && (name[i + 2] | 0x20) == 't'
            && name[i + 3] == ' ')
            cut = 4;
        if (!cut)
            continue;
        streets.push_back(name.substr(start, i - start));
        start = i + cut;
        // The loop's own ++i then lands on start. In "A at B" the cut is at 1, start becomes 5 and
        // the scan goes on at "B".
        i = start - 1;
    }
    if (streets.empty())
        return MergeKey(name);
    streets.push_back(name.substr(start));
    std::vector<std::string> keys;
    for (const std::string_view street : streets) {
        std::string key = MergeKey(street);
        if (key.empty())
            return MergeKey(name); // "A/" or "/B": no corner
        keys.push_back(std::move(key));
    }
    // Sorting is what makes "A/B" and "B/A" the same key.
    std::sort(keys.begin(), keys.end());
    std::string joined;
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : "/") + key;
    return joined;
}

namespace {

// Characters with more than one reading, where the transliteration's
// everyday reading gives the wrong initial for the place names riders look
// for: 厦门 is Xiamen (not sha), 长 in 长安, 长沙, 长江路 is chang (not
// zhang), 重庆 is Chongqing, 曾厝垵 is Zengcuo'an.
constexpr std::pair<std::string_view, char> PlaceReadings[] = {
    {"\xE5\x8E\xA6\xE9\x97\xA8", 'X'}, // 厦门
    {"\xE9\x95\xBF", 'C'},               // 长
    {"\xE9\x87\x8D\xE5\xBA\x86", 'C'}, // 重庆
    {"\xE6\x9B\xBE\xE5\x8E\x9D", 'Z'}, // 曾厝
};

} // namespace

// Returns the capital under which a name is listed, or an empty string when no character yields a
// letter. The first character that gives one decides, and others are passed over: "23 St" gives
// "S", unless digitGroup is set, when its leading digit gives DigitGroup.
std::string IndexLetter(std::string_view name, bool digitGroup)
{
    if (digitGroup) {
        const std::string tidy = TidyName(name);
        if (!tidy.empty() && tidy.front() >= '0' && tidy.front() <= '9')
            return DigitGroup;
    }
    static std::mutex mutex;
    static std::unique_ptr<icu::Transliterator> toLatin;
    static std::unordered_map<UChar32, char> cache;

    char letter = 0;
    ForEachCodePoint(name, [&](UChar32 c, std::size_t at) {
        // The fixed readings are tried first at each position, against the bytes from here on, so
        // that a word of two characters can match before its first character is transliterated
        // alone.
        const std::string_view rest = name.substr(at);
        for (const auto& [word, initial] : PlaceReadings)
            if (rest.substr(0, word.size()) == word) {
                letter = initial;
                return false;
            }
        if (c < 0x80) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                // Clearing bit 0x20 makes an ASCII letter upper case: 'b' is 0x62 and becomes
                // 0x42, 'B'.
                letter = static_cast<char>(c & ~0x20);
                return false;
            }
            return true;
        }
        if (!u_isalpha(c))
            return true;
        // Guards both the cache and the shared transliterator, so it is held until this character
        // is done. ASCII letters have returned before this and never wait for it.
        const std::lock_guard lock(mutex);
        const auto known = cache.find(c);
        if (known != cache.end()) {
            letter = known->second;
            // A cached 0 means the character gave no letter, so the walk goes on to the next one.
            return letter == 0;
        }
        if (!toLatin) {
            UErrorCode status = U_ZERO_ERROR;
            toLatin.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                toLatin.reset();
        }
        char found = 0;
        if (toLatin) {
            icu::UnicodeString text(c);
            toLatin->transliterate(text);
            for (std::int32_t i = 0; i < text.length(); ++i) {
                const char16_t u = text.charAt(i);
                if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
                    found = static_cast<char>(u & ~0x20);
                    break;
                }
            }
        }
        // A 0 is stored too, which saves transliterating the same fruitless character again.
        cache.emplace(c, found);
        letter = found;
        return found == 0;
    });
    return letter ? std::string(1, letter) : std::string();
}

// Stops at the first ill-formed sequence. Empty text and plain ASCII pass.
bool IsUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Each byte becomes one character, so no input is refused: 0xE9 gives the two bytes of "é", and
// 0x80 the three of "€". Text that is already UTF-8 must not come here, as its multi-byte
// characters would be encoded a second time.
std::string Latin1ToUtf8(std::string_view text)
{
    // Bytes 0x80 to 0x9F as Windows writes Latin-1 text; the five it
    // leaves unused stay the control codes of ISO 8859-1.
    static constexpr char16_t Windows[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        const UChar32 code = c >= 0x80 && c < 0xA0 ? Windows[c - 0x80] : c;
        char buffer[4];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, code);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// True as soon as one character has the Han script; the walk ends there. Empty text gives false.
bool HasHan(std::string_view text)
{
    bool han = false;
    ForEachCodePoint(text, [&](UChar32 c, std::size_t) {
        UErrorCode status = U_ZERO_ERROR;
        han = uscript_getScript(c, &status) == USCRIPT_HAN;
        return !han;
    });
    return han;
}

// Escapes text for markup in a single pass, so the "&" of an entity written here is not escaped
// again. Going byte by byte is fine for UTF-8, because the bytes tested are ASCII and never occur
// inside a longer character.
std::string RemarkText(std::string_view text)
{
    static constexpr std::string_view AdvertStart = ",\xE6\x9F\xA5"; // ",查"
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&gt;"; break;
        case '\r':
            // Skips the "\n" of a "\r\n" pair, which would otherwise give two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "<br/>";
            break;
        case '\n': out += "<br/>"; break;
        case ',':
            // Only the comma is replaced; the character after it is copied as usual. The sequence
            // in AdvertStart therefore never appears in the result, while other commas stay as
            // they are.
            if (text.substr(i, AdvertStart.size()) == AdvertStart)
                out += "&#44;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

// Orders runs of digits by value and the rest by byte, so "Stop 9" comes before "Stop 10". Digits
// are compared as text, so a number of any length works without overflow. Names that differ only
// in leading zeros, such as "7" and "07", are equivalent: neither is less.
bool NaturalLess(std::string_view a, std::string_view b)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            // Compare the numbers without leading zeros: longer is larger.
            std::size_t is = i;
            std::size_t js = j;
            // The last digit is always left, so "000" is compared as "0" and not as nothing.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            // Both runs have the same length here, so text order is also number order.
            const int cmp = a.substr(is, ie - is).compare(b.substr(js, je - js));
            if (cmp != 0)
                return cmp < 0;
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned, so that the bytes of non-ASCII characters sort after ASCII even
        // where char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one text is used up here. The one with nothing left goes first, and if both are,
    // the result is false, as a strict ordering for sorting requires.
    return a.size() - i < b.size() - j;
}

// Great-circle distance by the haversine formula, from degrees, on a sphere. One degree of
// latitude comes to about 111,195 m. Points on either side of the 180th meridian need no special
// case, since the squared sine of half the difference is the same either way round.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double EarthRadius = 6371000.0;
    constexpr double Rad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * Rad;
    const double dLon = (lon2 - lon1) * Rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * Rad) * std::cos(lat2 * Rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift the root slightly above 1 for points on opposite sides of the globe, where
    // asin would give NaN.
    return 2 * EarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace kestrova::import
