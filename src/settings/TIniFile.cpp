/*
 * Reads and edits sections of key=value settings while keeping the file as a list of raw lines,
 * each with its own line ending. Reads classify the lines afresh on each call, and a write
 * replaces one line or inserts what is missing, so comments, blank lines and unknown text survive.
 * Changes stay in memory until UpdateFile, which writes the text to a temporary file and renames
 * it over the target, or rewrites the target in place where the folder refuses a new file. File
 * errors other than a missing file on loading are thrown with the system's message.
 */
#include "settings/TIniFile.h"

#include "base/AsciiText.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// What one line of the file is, with its section name or its key and value
// (all trimmed).
struct TLineKind {
    enum { Other, Section, Key } Kind = Other;
    std::string_view Name;
    std::string_view Value;
};

// Name and Value are views into the line given, so they are valid only as long as its text is. "
// Key = a=b " gives the key "Key" with the value "a=b", as only the first "=" splits.
TLineKind Classify(std::string_view line)
{
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return {};
    // Text after the "]" is ignored. A line that opens with "[" but never closes is Other, even
    // when it contains "=".
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return {};
        return {TLineKind::Section, Trim(text.substr(1, close - 1)), {}};
    }
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {TLineKind::Key, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))};
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Refuses names that Classify would not read back as the same entry: a key "a=b" would return as
// the key "a", and a line break would split the entry in two. Outer blanks of a value are let
// through, and reading trims them.
void CheckWritable(std::string_view section, std::string_view key, std::string_view value)
{
    if (section.empty() || Trim(section) != section || HasLineBreak(section) ||
        section.find(']') != std::string_view::npos)
        throw std::invalid_argument("INI section name cannot be stored: \"" + std::string(section) + "\"");
    if (key.empty() || Trim(key) != key || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';' || key.front() == '#')
        throw std::invalid_argument("INI key name cannot be stored: \"" + std::string(key) + "\"");
    if (HasLineBreak(value))
        throw std::invalid_argument("INI value of key \"" + std::string(key) +
                                    "\" contains a line break and cannot be stored");
}

std::runtime_error FileError(const std::string& what, const std::string& fileName, int error)
{
    return std::runtime_error(what + " \"" + fileName + "\": " + std::strerror(error));
}

// The whole file; false when it does not exist (or a folder on its path is
// missing or is a file).
bool ReadWholeFile(const std::string& fileName, std::string& content)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw FileError("cannot open the INI file", fileName, errno);
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw FileError("cannot read the INI file", fileName, error);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// A single write may take fewer bytes than asked, so the part written is cut off and the rest
// tried again. On false, errno still holds the cause, which the callers read.
bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Together with the process number this keeps temporary names apart between threads and between
// successive saves of one process.
std::atomic<unsigned> TempCounter{0};

// Rewrites an existing file through its own descriptor, for a file whose
// folder cannot take the temporary file of an atomic replace. The room for
// the new text is reserved before writing, so a full disk fails with the old
// text still whole; 0 on success, else the error number.
int WriteInPlace(const std::string& fileName, std::string_view content)
{
    // Opened without O_TRUNC, so the old text is still there if reserving the room fails.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!content.empty()) {
        // posix_fallocate returns its error number and does not set errno.
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
        if (error == EOPNOTSUPP || error == EINVAL)
            error = 0; // the file system cannot reserve; write and see
    }
    if (error == 0 && !WriteAll(fd, content))
        error = errno;
    // Cuts off what is left of a longer old text: after writing 60 bytes over 100, the last 40
    // would otherwise remain.
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A failing close counts only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName))
{
    std::string content;
    // A missing file gives an object without lines: reads return their defaults, and UpdateFile
    // creates the file.
    if (!ReadWholeFile(FFileName, content))
        return;
    std::string_view rest = content;
    // Left in place, the mark would stand before a "[" on the first line and hide that section
    // header. Text() puts it back.
    if (rest.starts_with(Bom)) {
        FHasBom = true;
        rest.remove_prefix(Bom.size());
    }
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        // A last line without a line feed is stored with an empty ending, so that Text() adds
        // none.
        if (lf == std::string_view::npos) {
            FLines.push_back({std::string(rest), {}});
            break;
        }
        std::string_view text = rest.substr(0, lf);
        // The ending is kept per line, so a file that mixes "\r\n" and "\n" keeps its mixture.
        const bool crlf = text.ends_with('\r');
        if (crlf)
            text.remove_suffix(1);
        FLines.push_back({std::string(text), crlf ? "\r\n" : "\n"});
        rest.remove_prefix(lf + 1);
    }
}

// Returns the index of the first matching line, or -1. A section that occurs several times is
// searched in all its occurrences, and keys above the first section header never match.
std::ptrdiff_t TIniFile::FindKey(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const TLineKind line = Classify(FLines[i].Text);
        if (line.Kind == TLineKind::Section)
            inSection = SameTextIgnoringCase(line.Name, section);
        else if (inSection && line.Kind == TLineKind::Key && SameTextIgnoringCase(line.Name, key))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const
{
    const auto index = FindKey(section, key);
    if (index < 0)
        return std::string(defaultValue);
    return std::string(Classify(FLines[static_cast<std::size_t>(index)].Text).Value);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) >= 0;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const
{
    const std::string text = ReadString(section, key, {});
    std::string_view number = text; // ReadString has trimmed it
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // One sign at most, then digits only: "12x", "+-5" and a lone "-" all give the default.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return defaultValue;
    if (number.front() == '+')
        number = digits; // from_chars takes "-" but not "+"
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // "2147483648" is one too large and gives the default, while "-2147483648" is still read.
    if (error != std::errc() || end != number.data() + number.size())
        return defaultValue; // out of range
    return value;
}

// New lines take the first ending found in the file, so they follow its style; "\n" serves when
// there is none.
std::string TIniFile::DefaultEol() const
{
    for (const TLine& line : FLines) {
        if (!line.Eol.empty())
            return line.Eol;
    }
    return "\n";
}

// Must run before a line is put after the last one; otherwise "a=1" without an ending and a new
// "b=2" would join into "a=1b=2".
void TIniFile::TerminateLastLine()
{
    if (!FLines.empty() && FLines.back().Eol.empty())
        FLines.back().Eol = DefaultEol();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    CheckWritable(section, key, value);
    std::string text(key);
    text += '=';
    text += value;

    if (const auto index = FindKey(section, key); index >= 0) {
        // Only the text is replaced and the ending stays. The line takes the caller's spelling and
        // spacing: "Key = 1" becomes "key=2".
        FLines[static_cast<std::size_t>(index)].Text = std::move(text);
        return;
    }

    // The key goes after the last key line of the section's first occurrence.
    std::ptrdiff_t insertAfter = -1;
    // For the lines "[A]", "x=1", an empty line and "; note", the new key lands right after "x=1".
    // In a section without keys it lands under the header.
    bool inSection = false;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const TLineKind line = Classify(FLines[i].Text);
        if (line.Kind == TLineKind::Section) {
            if (inSection)
                break;
            inSection = SameTextIgnoringCase(line.Name, section);
            if (inSection)
                insertAfter = static_cast<std::ptrdiff_t>(i);
        } else if (inSection && line.Kind == TLineKind::Key) {
            insertAfter = static_cast<std::ptrdiff_t>(i);
        }
    }

    const std::string eol = DefaultEol();
    // No such section yet, so the header and the key are added at the end of the file.
    if (insertAfter < 0) {
        TerminateLastLine();
        std::string header(1, '[');
        header += section;
        header += ']';
        FLines.push_back({std::move(header), eol});
        FLines.push_back({std::move(text), eol});
        return;
    }
    const auto position = static_cast<std::size_t>(insertAfter) + 1;
    if (position == FLines.size())
        TerminateLastLine();
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(position), TLine{std::move(text), eol});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Text() const
{
    std::string text;
    if (FHasBom)
        text = Bom;
    for (const TLine& line : FLines) {
        text += line.Text;
        text += line.Eol;
    }
    return text;
}

void TIniFile::UpdateFile()
{
    namespace fs = std::filesystem;
    const std::string content = Text();

    // Replacing a symbolic link would turn it into a plain file; write the
    // file it points to instead.
    fs::path target = FFileName;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = std::move(resolved);
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    // A read-only file stays as it is, though its folder would let a rename
    // replace it.
    if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT)
        throw FileError("cannot write the INI file", FFileName, errno);

    // A hidden, unique name beside the file, so the rename stays within one
    // file system and never meets another writer's temporary file.
    std::string tempName;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the name is already taken, say by a file left over
    // from an ended process. The next try has a new counter value; any other error ends the loop
    // at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        std::string name(1, '.');
        name += target.filename().string();
        name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(TempCounter.fetch_add(1));
        tempName = (folder / name).string();
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // Kept aside because the access call below can change errno.
        const int error = errno;
        // A folder closed to this user may still hold a file open to it.
        if ((error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0) {
            if (const int inPlace = WriteInPlace(target.string(), content); inPlace != 0)
                throw FileError("cannot write the INI file", FFileName, inPlace);
            return;
        }
        throw FileError("cannot write the INI file", FFileName, error);
    }

    // The file keeps its permission bits; a new one gets 0666 less the umask.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    // Flushed before the rename, so that a crash cannot leave the target's name on a file whose
    // data never reached the disk.
    bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Holds a meaningful value only when written is false; it is taken here because close may
    // change errno.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // The rename swaps the file in one step: a reader finds either the whole old text or the whole
    // new one.
    if (written && ::rename(tempName.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    // Whichever step failed, the target still has its old text, and only the temporary file has to
    // go.
    if (!written) {
        ::unlink(tempName.c_str());
        throw FileError("cannot write the INI file", FFileName, error);
    }

    // Make the rename itself durable; the file is complete either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, as the new settings are already in place under their name.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace kestrova
