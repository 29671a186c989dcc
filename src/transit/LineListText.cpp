/*
 * Turns line-list texts into pieces and numbers, and values into quoted text for error messages.
 * SplitLineList and ReadLineListNumbers each try a cheap path for plain text first and fall back
 * to a general one. The general number path cuts with SplitLineList and converts with StrToInt,
 * whose EConvertError it hands back as a message. Both number paths must give the same numbers for
 * a text that either could read.
 */
#include "transit/LineListText.h"

#include "transit/TransitErrors.h"

#include <algorithm>
#include <charconv>

namespace kestrova {

namespace {

// NUL and bytes from 128 up are not blanks, so UTF-8 names are not cut inside a character.
bool IsBlank(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

} // namespace

std::vector<std::string> SplitLineList(std::string_view text)
{
    std::vector<std::string> pieces;
    // Without blanks and quotes (the usual "102|103|117|") the rule below
    // comes down to cutting at every "|"; done directly, it is much cheaper.
    if (!text.empty()
        && std::none_of(text.begin(), text.end(), [](char c) { return IsBlank(c) || c == '"'; })) {
        // One piece more than there are bars: "102|103|117|" has three bars and gives four pieces,
        // the last one empty.
        pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1);
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = text.find('|', start);
            if (bar == std::string_view::npos) {
                pieces.emplace_back(text.substr(start));
                return pieces;
            }
            pieces.emplace_back(text.substr(start, bar - start));
            start = bar + 1;
        }
    }
    std::size_t pos = 0;
    const std::size_t end = text.size();
    auto skipBlanks = [&] {
        while (pos < end && IsBlank(text[pos]))
            ++pos;
    };

    skipBlanks();
    while (pos < end) {
        std::string piece;
        if (text[pos] == '"') {
            ++pos;
            while (pos < end) {
                if (text[pos] == '"') {
                    // A doubled quote is one quote inside the piece: "a""b" in the text yields
                    // a"b. A piece whose closing quote is absent runs to the end of the text.
                    if (pos + 1 < end && text[pos + 1] == '"') {
                        piece += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos; // closing quote
                    break;
                }
                piece += text[pos++];
            }
        } else {
            const std::size_t start = pos;
            // At a bar this takes nothing, which gives the empty middle piece of "1||2". The bar
            // is then skipped below, so the loop still moves on.
            while (pos < end && text[pos] != '|' && !IsBlank(text[pos]))
                ++pos;
            piece.assign(text.substr(start, pos - start));
        }
        pieces.push_back(std::move(piece));
        skipBlanks();
        if (pos < end && text[pos] == '|') {
            // The loop ends after a bar that is the last character, so its empty piece is added
            // here. A bar followed by blanks up to the end adds none.
            if (pos == end - 1)
                pieces.emplace_back();
            ++pos;
            skipBlanks();
        }
    }
    return pieces;
}

std::optional<std::string> ReadLineListNumbers(std::string_view text, std::vector<std::int32_t>& out)
{
    // The usual text holds only digits and "|", each number short enough
    // for 32 bits: read it in place, in one pass.
    const std::size_t begin = out.size();
    std::int32_t value = 0;
    int digits = 0;
    bool simple = true;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        // Nine digits reach at most 999999999, which fits 32 bits. A tenth digit, a sign or a
        // blank leaves this path.
        if (digit < 10 && digits < 9) {
            value = value * 10 + static_cast<std::int32_t>(digit);
            ++digits;
        } else if (c == '|') {
            if (digits > 0)
                out.push_back(value);
            value = 0;
            digits = 0;
        } else {
            simple = false;
            break;
        }
    }
    if (simple) {
        if (digits > 0)
            out.push_back(value);
        return std::nullopt;
    }
    // Drops what the quick pass appended, since the whole text is read again; the caller's earlier
    // numbers stay.
    out.resize(begin);
    for (const std::string& piece : SplitLineList(text)) {
        if (piece.empty())
            continue;
        try {
            // Numbers before the bad piece are kept: "12|x|7" appends 12 and returns the error for
            // 'x'.
            out.push_back(StrToInt(piece));
        } catch (const EConvertError& e) {
            return e.what();
        }
    }
    return std::nullopt;
}

std::string QuotedForMessage(std::string_view text)
{
    // Counts characters, not bytes, and never splits one: a UTF-8
    // continuation byte (10xxxxxx) belongs to the character before it.
    constexpr std::size_t MaxChars = 40;
    std::size_t chars = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        // The count is compared before it grows, so the loop stops at the first byte of character
        // 41, and a text of exactly 40 characters gets no ellipsis.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && chars++ == MaxChars)
            break;
    }
    // Appended in place: GCC 12 misreads text glued to the front of a
    // string as an overlapping copy and warns in the release build.
    std::string quoted(1, '\'');
    quoted.append(text.substr(0, end));
    if (end < text.size())
        quoted.append("\u2026");
    quoted.push_back('\'');
    return quoted;
}

std::int32_t StrToInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto* first = digits.data();
    const auto* last = digits.data() + digits.size();
    // from_chars accepts a minus sign itself, so "--5" comes back as -5 here and is refused by the
    // value < 0 test. The 64-bit value lets "-2147483648" through, though its digits alone exceed
    // the 32-bit maximum.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    const std::int64_t signedValue = negative ? -value : value;
    if (digits.empty() || ec != std::errc() || ptr != last || value < 0
        || signedValue < INT32_MIN || signedValue > INT32_MAX)
        throw EConvertError(QuotedForMessage(text) + " is not a valid integer value");
    return static_cast<std::int32_t>(signedValue);
}

} // namespace kestrova
