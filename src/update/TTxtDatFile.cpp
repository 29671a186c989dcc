#include "update/TTxtDatFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrova {

namespace {

// Characters up to U+0020 are trimmed. In UTF-8 every byte of a multi-byte
// character is 0x80 or above, so trimming byte by byte never cuts one.
bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string Trim(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsTrimmed(text[first]))
        ++first;
    while (last > first && IsTrimmed(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 bytes (after the byte order mark) to UTF-8, stopping at a NUL unit.
// A lone surrogate becomes U+FFFD; an odd last byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes, std::size_t start, bool bigEndian)
{
    std::string out;
    const auto unitAt = [&](std::size_t pos) -> char16_t {
        const auto hi = static_cast<unsigned char>(bytes[pos + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[pos + (bigEndian ? 1 : 0)]);
        return static_cast<char16_t>((hi << 8) | lo);
    };
    for (std::size_t pos = start; pos + 1 < bytes.size(); pos += 2) {
        const char16_t unit = unitAt(pos);
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit <= 0xDBFF && pos + 3 < bytes.size()) {
            const char16_t next = unitAt(pos + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
                pos += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, unit);
    }
    return out;
}

// The whole text of the bytes: the byte order mark picks the encoding;
// without one the bytes are taken as they are (the system's code page is
// UTF-8). The text ends at the first NUL.
std::string DecodeText(const std::string& bytes)
{
    if (bytes.rfind("\xFF\xFE", 0) == 0)
        return Utf16ToUtf8(bytes, 2, false);
    if (bytes.rfind("\xFE\xFF", 0) == 0)
        return Utf16ToUtf8(bytes, 2, true);
    const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const std::size_t nul = bytes.find('\0', start);
    return bytes.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
}

// The extension with its dot, from the last "." of the last path element.
std::string Extension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

void SplitStr(const std::string& text, const std::string& separator, std::vector<std::string>& fields)
{
    fields.clear();
    if (text.empty())
        return;
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t found = text.find(separator); found != std::string::npos;
             found = text.find(separator, start)) {
            fields.push_back(Trim(text.substr(start, found - start)));
            start = found + separator.size();
        }
    }
    // The rest counts when it holds anything, even if only blanks.
    if (start < text.size())
        fields.push_back(Trim(text.substr(start)));
}

TTxtDatFile::TTxtDatFile()
{
    FHash.reserve(256);
}

int TTxtDatFile::Add(const std::string& text)
{
    TRecord fields;
    SplitStr(text, Separator(), fields);
    return Add(fields);
}

int TTxtDatFile::Add(const TRecord& fields)
{
    const int index = Count();
    FRecords.push_back(fields);
    // A line without any character has no first field to enter.
    if (!fields.empty())
        FHash.insert_or_assign(fields.front(), index);
    return index;
}

const TTxtDatFile::TRecord* TTxtDatFile::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &FRecords[static_cast<std::size_t>(index)];
}

std::string TTxtDatFile::GetLineText(int index) const
{
    const TRecord& record = FRecords.at(static_cast<std::size_t>(index));
    const std::string separator = Separator();
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0)
            line += separator;
        line += record[i];
    }
    return line;
}

void TTxtDatFile::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    FRecords.erase(FRecords.begin() + index);
}

void TTxtDatFile::Clear()
{
    FHash.clear();
    FRecords.clear();
}

void TTxtDatFile::LoadFromStream(std::istream& stream)
{
    Clear();
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const std::string text = DecodeText(bytes);
    // A line ends at CR, LF or CR LF; a break at the very end starts no line.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            Add(text.substr(pos));
            break;
        }
        Add(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

void TTxtDatFile::LoadFromFile(const std::string& fileName)
{
    FileFormat = LowerAscii(Extension(fileName)) == ".csv" ? 1 : 0;
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    LoadFromStream(file);
}

void TTxtDatFile::SaveFromFile(const std::string& fileName) const
{
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw std::runtime_error("Cannot create file \"" + fileName + "\"");
    for (int i = 0; i < Count(); ++i)
        file << GetLineText(i) << "\r\n";
    file.close();
    if (file.fail())
        throw std::runtime_error("Cannot write file \"" + fileName + "\"");
}

int TTxtDatFile::IndexOf(const std::string& text) const
{
    if (text.empty())
        return -1;
    for (int i = 0; i < Count(); ++i) {
        const TRecord& record = FRecords[static_cast<std::size_t>(i)];
        if (record.size() >= 2 && record[1].find(text) != std::string::npos)
            return i;
    }
    return -1;
}

} // namespace kestrova
