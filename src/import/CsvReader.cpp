/*
 * Splits a byte stream into CSV records inside one sliding buffer, where FBegin to FEnd is the
 * data not yet consumed. NextRecord tries to parse a record at FBegin; when the buffer ends too
 * early it calls Fill and parses again from the record's start. Parsing only notes offsets,
 * because Fill may shift or reallocate the buffer. The string_views in FFields are made once the
 * record is complete, so they point into the buffer and last until the next NextRecord.
 */
#include "import/CsvReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kestrova::import {

std::size_t TMemorySource::Read(char* buffer, std::size_t size)
{
    // At the end of the data the last term is 0, so Read returns 0, which Fill takes as the end.
    const std::size_t n = std::min({size, FMaxRead, FData.size() - FPos});
    std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
}

ECsvError::ECsvError(const std::string& file, std::uint64_t line, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what), FFile(file), FLine(line)
{
}

// Moves to a larger unit only while the division is exact, so nothing is rounded: 65536 gives "64
// KiB", 1536 stays "1536 B".
std::string ByteCount(std::uint64_t bytes)
{
    static const char* const Units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (unit + 1 < std::size(Units) && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + Units[unit];
}

// The buffer starts at chunkSize but no larger than the record limit: a 64 KiB chunk with a 16 KiB
// limit gives 16 KiB. The floor of 4 leaves room for the three-byte mark.
TCsvReader::TCsvReader(std::unique_ptr<TByteSource> source, std::string fileName, std::size_t chunkSize,
    TCsvLimits limits)
    : FSource(std::move(source)), FFileName(std::move(fileName)), FLimits(limits),
      FBuffer(std::max<std::size_t>(std::min(chunkSize, std::max<std::size_t>(limits.recordBytes, 4)), 4))
{
}

// Invalidates every offset and view into the buffer, as the unread bytes move to the front. False
// means the source had nothing more.
bool TCsvReader::Fill()
{
    if (FEof)
        return false;
    if (FBegin > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    if (FEnd == FBuffer.size()) {
        // One record longer than the buffer: it grows up to the record limit.
        if (FEnd >= FLimits.recordBytes)
            throw ECsvError(FFileName, FLine,
                "a record longer than " + ByteCount(FLimits.recordBytes) + " (the limit of one record)");
        FBuffer.resize(std::min(FBuffer.size() * 2, FLimits.recordBytes));
    }
    // There is always room here, so a read of 0 bytes can only mean the end.
    const std::size_t n = FSource->Read(FBuffer.data() + FEnd, FBuffer.size() - FEnd);
    FBytesRead += n;
    FEnd += n;
    if (n == 0)
        FEof = true;
    // A source may hand out a byte at a time, so the check waits for three bytes or the end.
    if (FFirstChunk && (FEnd >= 3 || FEof)) {
        FFirstChunk = false;
        if (FEnd >= 3 && std::memcmp(FBuffer.data(), "\xEF\xBB\xBF", 3) == 0)
            FBegin = 3;
    }
    return n > 0;
}

// Parses one record starting at FBegin. On success pos is just past the
// record's line end and lines the number of line breaks consumed.
TCsvReader::TParse TCsvReader::ParseRecord(std::size_t& pos, std::size_t& lines)
{
    const char* data = FBuffer.data();
    pos = FBegin;
    lines = 0;
    // Starts afresh on each attempt; FBegin is left alone, so NeedMore loses nothing.
    FSpans.clear();
    while (true) {
        // One field.
        if (pos < FEnd && data[pos] == '"') {
            const std::size_t begin = pos + 1;
            std::size_t i = begin;
            while (true) {
                const void* hit = std::memchr(data + i, '"', FEnd - i);
                if (!hit) {
                    if (!FEof)
                        return TParse::NeedMore;
                    throw ECsvError(FFileName, FLine, "a quoted field is not closed before the end of the file");
                }
                const std::size_t q = static_cast<const char*>(hit) - data;
                lines += std::count(data + i, data + q, '\n');
                if (q + 1 == FEnd && !FEof)
                    return TParse::NeedMore; // cannot tell a doubled quote yet
                if (q + 1 < FEnd && data[q + 1] == '"') {
                    // Steps over both quotes. For "a""b" the span covers a""b, 4 bytes; NextRecord
                    // shortens it later.
                    i = q + 2;
                    continue;
                }
                FSpans.push_back({begin, q - begin, true});
                pos = q + 1;
                break;
            }
            if (pos < FEnd && data[pos] != ',' && data[pos] != '\n' && data[pos] != '\r')
                return TParse::BadQuote;
        } else {
            const std::size_t begin = pos;
            while (pos < FEnd && data[pos] != ',' && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
            // The field may go on in the next chunk; only at the end of the file is it complete.
            if (pos == FEnd && !FEof)
                return TParse::NeedMore;
            FSpans.push_back({begin, pos - begin, false});
        }
        // What follows the field.
        if (pos == FEnd)
            return TParse::Record; // last record without a line end
        if (data[pos] == ',') {
            // A comma always opens another field, so a record "a," has two, the second empty.
            ++pos;
            continue;
        }
        if (data[pos] == '\r') {
            // A line feed may still follow in the next chunk; taken alone, it would count as an
            // extra line.
            if (pos + 1 == FEnd && !FEof)
                return TParse::NeedMore;
            ++pos;
            if (pos < FEnd && data[pos] == '\n')
                ++pos;
        } else {
            ++pos;
        }
        ++lines;
        return TParse::Record;
    }
}

bool TCsvReader::NextRecord()
{
    FFields.clear();
    while (FFirstChunk && !FEof)
        Fill(); // the byte-order mark check needs the first three bytes
    while (true) {
        if (FBegin == FEnd && !Fill())
            return false;
        // Blank lines between records are skipped.
        const char c = FBuffer[FBegin];
        if (c == '\n') {
            ++FBegin;
            ++FLine;
            continue;
        }
        if (c == '\r') {
            // Same split line end: after more data arrives, the return is looked at again together
            // with what follows it.
            if (FBegin + 1 == FEnd && Fill())
                continue;
            ++FBegin;
            if (FBegin < FEnd && FBuffer[FBegin] == '\n')
                ++FBegin;
            ++FLine;
            continue;
        }
        std::size_t pos = 0;
        std::size_t lines = 0;
        const TParse result = ParseRecord(pos, lines);
        if (result == TParse::NeedMore) {
            // The result can be ignored: at the end FEof is set, and the next parse then finishes
            // the record or throws.
            Fill();
            continue;
        }
        if (result == TParse::BadQuote) {
            // Skip the rest of the spoilt line, then report it.
            const std::uint64_t line = FLine;
            FBegin = pos;
            while (true) {
                const void* hit = std::memchr(FBuffer.data() + FBegin, '\n', FEnd - FBegin);
                if (hit) {
                    FBegin = static_cast<const char*>(hit) - FBuffer.data() + 1;
                    break;
                }
                // Drops what is buffered, so a spoilt line of any length is skipped without the
                // buffer growing.
                FBegin = FEnd;
                if (!Fill())
                    break;
            }
            // Counts the breaks inside quoted fields plus the line's own end, before throwing, so
            // the next call goes on with the right number.
            FLine += lines + 1;
            throw ECsvRowError(FFileName, line, "text after the closing quote of a field");
        }
        // Lengths are measured with doubled quotes still in place. FBegin has not moved yet, so
        // another call would fail the same way.
        for (const TSpan& span : FSpans)
            if (span.length > FLimits.fieldBytes)
                throw ECsvError(FFileName, FLine,
                    "a field longer than " + ByteCount(FLimits.fieldBytes) + " (the limit of one field)");
        FRecordLine = FLine;
        FLine += lines;
        FBegin = pos;
        for (const TSpan& span : FSpans) {
            char* field = FBuffer.data() + span.begin;
            std::size_t length = span.length;
            if (span.quoted && std::memchr(field, '"', length)) {
                // Undo doubled quotes in place; the text only gets shorter.
                std::size_t out = 0;
                for (std::size_t in = 0; in < length; ++in) {
                    field[out++] = field[in];
                    // Skips the second quote of a pair: a""b becomes a"b, length 3.
                    if (field[in] == '"')
                        ++in;
                }
                length = out;
            }
            FFields.emplace_back(field, length);
        }
        return true;
    }
}

} // namespace kestrova::import
