#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::import {

// A stream of bytes read in chunks: a file on disk or an entry of a zip
// archive. Read returns 0 at the end.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // The total number of bytes, when known (for progress); 0 otherwise.
    [[nodiscard]] virtual std::uint64_t Size() const { return 0; }
};

// Bytes held in memory (tests, the fuzz target). maxRead (at least 1) caps
// the bytes one Read hands out, so that records cross chunk ends.
class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(std::string data, std::size_t maxRead = std::numeric_limits<std::size_t>::max())
        : FData(std::move(data)), FMaxRead(maxRead)
    {
    }
    std::size_t Read(char* buffer, std::size_t size) override;
    [[nodiscard]] std::uint64_t Size() const override { return FData.size(); }

private:
    std::string FData;
    std::size_t FMaxRead;
    std::size_t FPos = 0;
};

// A failure that names the file and the line where it was found.
class ECsvError : public std::runtime_error {
public:
    ECsvError(const std::string& file, std::uint64_t line, const std::string& what);
    [[nodiscard]] const std::string& File() const { return FFile; }
    [[nodiscard]] std::uint64_t Line() const { return FLine; }

private:
    std::string FFile;
    std::uint64_t FLine;
};

// The size limits of one record and of one field. A feed comes from a
// stranger: a record without a line end must not make the buffer grow until
// memory runs out.
struct TCsvLimits {
    std::size_t recordBytes = 1 << 20; // 1 MiB
    std::size_t fieldBytes = 64 << 10; // 64 KiB
};

// "1 MiB", "64 KiB", "300 B": a limit as messages and --help state it.
std::string ByteCount(std::uint64_t bytes);

// Reads RFC 4180 CSV as records of fields, streaming in chunks so that a
// file of any size is read in bounded memory.
//
// Accepted: a UTF-8 byte-order mark at the start; CRLF, LF or a lone CR at
// line ends; fields in double quotes holding commas, line breaks and doubled
// quotes; a stray quote inside an unquoted field (taken literally); blank
// lines (skipped). Two faults are reported: text after the closing quote of
// a field, which spoils only that record (NextRecord reports it through
// ECsvRowError and reading goes on with the next line), and a quote left
// open at the end of the file, which swallowed the rest of the file and is
// reported through ECsvError. A record or a field over its limit (see
// TCsvLimits) is reported through ECsvError too: the table is refused.
class TCsvReader {
public:
    class ECsvRowError : public ECsvError {
    public:
        using ECsvError::ECsvError;
    };

    // chunkSize: bytes asked of the source at a time; the buffer grows past
    // it only for a record that does not fit.
    TCsvReader(std::unique_ptr<TByteSource> source, std::string fileName, std::size_t chunkSize = 1 << 20,
        TCsvLimits limits = {});

    // Moves to the next record; false at the end of the file. After it
    // returns true, Fields() holds the record until the next call.
    bool NextRecord();

    [[nodiscard]] const std::vector<std::string_view>& Fields() const { return FFields; }
    // The line on which the current record starts (1-based).
    [[nodiscard]] std::uint64_t Line() const { return FRecordLine; }
    [[nodiscard]] std::uint64_t BytesRead() const { return FBytesRead; }
    // Bytes up to the end of the current record: what BytesRead holds
    // beyond it is read ahead in the buffer.
    [[nodiscard]] std::uint64_t BytesUsed() const { return FBytesRead - (FEnd - FBegin); }
    [[nodiscard]] std::uint64_t TotalBytes() const { return FSource->Size(); }

private:
    enum class TParse { Record, NeedMore, BadQuote };
    TParse ParseRecord(std::size_t& pos, std::size_t& lines);
    bool Fill();

    std::unique_ptr<TByteSource> FSource;
    std::string FFileName;
    TCsvLimits FLimits;
    std::vector<char> FBuffer;
    std::size_t FBegin = 0; // start of unparsed data
    std::size_t FEnd = 0;   // end of valid data
    bool FEof = false;
    bool FFirstChunk = true;
    std::uint64_t FLine = 1;
    std::uint64_t FRecordLine = 0;
    std::uint64_t FBytesRead = 0;
    std::vector<std::string_view> FFields;
    struct TSpan {
        std::size_t begin;
        std::size_t length;
        bool quoted;
    };
    std::vector<TSpan> FSpans;
};

} // namespace kestrova::import
