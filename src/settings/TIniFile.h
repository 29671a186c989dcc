#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A UTF-8 INI file held in memory: lines "[Section]", "key=value", comments
// starting with ";" or "#", and blank lines, ended by LF or CR LF. A leading
// UTF-8 byte-order mark is skipped on reading and kept on writing.
//
// Section and key names match with ASCII letter case ignored; spaces and tabs
// around names and values are trimmed on reading. When a section or key occurs
// more than once, the first occurrence counts, for reading and for writing.
//
// Writing changes only the line of the key written: every other line keeps
// its bytes, its line end and its place. A key that exists is replaced on its
// own line (keeping that line's end); a missing key goes right after the last
// key line of its section (right after the header when the section has no
// keys); a missing section goes, with its key, to the end of the file. Lines
// added to a file take the line end of its first line (LF for a new file).
//
// Nothing reaches the disk before UpdateFile, which replaces the file
// atomically: a temporary file in the same folder is written, flushed and
// renamed over the original, so a crash leaves either the old file or the new
// one, never half of it. A writable file in a folder that cannot be written
// is rewritten in place instead, its room reserved first so that a full disk
// fails before a byte of it changes.
class TIniFile {
public:
    // Reads the file if it exists; a missing file starts empty. Throws
    // std::runtime_error, naming the file, when the file exists but cannot be
    // read (so that a later UpdateFile cannot wipe what it could not see).
    explicit TIniFile(std::string fileName);

    [[nodiscard]] const std::string& FileName() const { return FFileName; }

    // The trimmed value of the key, or defaultValue when the section or the
    // key is missing.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;
    // Whether the section holds the key.
    [[nodiscard]] bool ValueExists(std::string_view section, std::string_view key) const;
    // The value as a whole decimal number (optional sign, surrounding spaces
    // allowed, within the signed 32-bit range); defaultValue for a missing key
    // or any other text.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue) const;

    // Sets the key to the value exactly as given. Throws std::invalid_argument
    // for what a line of the file cannot hold: a line break in the section,
    // key or value; an empty section or key, or one with surrounding spaces;
    // "]" in the section; "=" in the key, or a key starting with "[", ";" or
    // "#".
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    // Writes the text to the file (created when missing), atomically where
    // the folder can be written. A file name that is a symbolic link writes
    // the file it points to. Throws std::runtime_error naming the file when
    // it cannot be written; the file on disk is then untouched.
    void UpdateFile();

    // The whole file text as UpdateFile writes it.
    [[nodiscard]] std::string Text() const;

private:
    struct TLine {
        std::string Text; // without its line end
        std::string Eol;  // "\n", "\r\n", or empty for an unterminated last line
    };

    [[nodiscard]] std::ptrdiff_t FindKey(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::string DefaultEol() const;
    void TerminateLastLine();

    std::string FFileName;
    bool FHasBom = false;
    std::vector<TLine> FLines;
};

} // namespace kestrova
