#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova {

// Cuts a line into fields at every occurrence of the separator; each field
// is trimmed of characters up to U+0020. A separator at the very end adds no
// empty field; an empty separator is never found.
void SplitStr(const std::string& text, const std::string& separator, std::vector<std::string>& fields);

// A small table of text records read from and written to a delimited text
// file: one line is one record, the separator splits it into fields.
class TTxtDatFile {
public:
    using TRecord = std::vector<std::string>;

    TTxtDatFile();

    // 1: fields separated by ","; otherwise by InLineSeprate, the separator
    // within a line (the table's own name for it, kept as spelt).
    std::int32_t FileFormat = 0;
    [[nodiscard]] const std::string& InLineSeprate() const { return FInLineSeprate; }
    void SetInLineSeprate(std::string value) { FInLineSeprate = std::move(value); }

    int Add(const std::string& text);
    int Add(const TRecord& fields);
    [[nodiscard]] const TRecord* GetItem(int index) const;
    [[nodiscard]] std::string GetLineText(int index) const;
    void Delete(int index); // throws std::out_of_range for a bad index
    void Clear();
    [[nodiscard]] int Count() const { return static_cast<int>(FRecords.size()); }

    // Reads the rest of the stream: BOM (UTF-8, UTF-16 LE, UTF-16 BE) picks
    // the encoding, CR, LF and CR LF end lines, a NUL ends the text.
    void LoadFromStream(std::istream& stream);
    // FileFormat from the name (".csv" in any case: 1, else 0), then the file.
    void LoadFromFile(const std::string& fileName);
    // Writes every record's line text, each followed by CR LF, to the file
    // (created or replaced). The name is the table's own: it saves to the file.
    void SaveFromFile(const std::string& fileName) const;
    // The first record with at least two fields whose second field contains text; -1 for none.
    [[nodiscard]] int IndexOf(const std::string& text) const;

protected:
    // First field of each record to its index (kept, never looked up).
    std::unordered_map<std::string, int> FHash;

private:
    [[nodiscard]] std::string Separator() const { return FileFormat == 1 ? std::string(",") : FInLineSeprate; }

    std::string FInLineSeprate = "\t";
    std::vector<TRecord> FRecords;
};

} // namespace kestrova
