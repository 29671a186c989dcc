/*
 * Reads both settings files into one value, layering them as TIniOptions::LoadFromFiles does, but
 * parsing each file once and turning exceptions into the Error text. The update section comes from
 * the program's file alone.
 */
#include "settings/TProgramSettings.h"

#include "base/AppPath.h"
#include "settings/TIniFile.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace kestrova {

namespace {
constexpr const char* UpdateSection = "Update";
} // namespace

// Blanks are trimmed by hand because from_chars does not skip them. The whole remaining text must
// be digits: " 1024 " gives 1024, while "10MB" stops at the M, so end differs from last and the
// default is returned. Zero, a minus sign and overflow also give the default.
std::uint64_t TUpdateSettings::MaxBytesSetting(const std::string& text)
{
    std::uint64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    while (last != first && (last[-1] == ' ' || last[-1] == '\t'))
        --last;
    const auto [end, error] = std::from_chars(first, last, value);
    // libcurl takes the cap as a signed 64-bit count: larger ones would wrap.
    if (first == last || error != std::errc() || end != last || value == 0
        || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return DefaultMaxBytes;
    return value;
}

void TUpdateSettings::Load(const TIniFile& ini)
{
    URL = ini.ReadString(UpdateSection, "URL", "");
    PublicKey = ini.ReadString(UpdateSection, "PublicKey", "");
    // A missing key arrives as the empty text, which MaxBytesSetting turns into the default.
    MaxBytes = MaxBytesSetting(ini.ReadString(UpdateSection, "MaxBytes", ""));
}

TProgramSettings TProgramSettings::Read(const std::string& programFile, const std::string& userFile)
{
    TProgramSettings settings;
    try {
        if (std::filesystem::exists(programFile)) {
            const TIniFile ini(programFile);
            settings.Update.Load(ini);
            settings.Options.LoadSettings(&ini);
        }
    } catch (const std::exception& e) {
        settings.Error = e.what();
        // An unreadable file throws in the TIniFile constructor, before anything is loaded, so the
        // defaults stand. The user's file is then not read.
        return settings;
    }
    // The user's file wins for every key where saves cannot go beside the
    // program, and for the language everywhere.
    try {
        if (std::filesystem::exists(userFile)) {
            const TIniFile ini(userFile);
            if (CanWriteInPlace(programFile))
                settings.Options.LoadUserLanguage(ini);
            else
                settings.Options.LoadOverrides(ini);
        }
    } catch (const std::exception& e) {
        // Drops the city and language already taken from the program's file; Update keeps what was
        // read there.
        settings.Options = TIniOptions();
        settings.Error = e.what();
    }
    return settings;
}

TProgramSettings TProgramSettings::ReadProgramFiles()
{
    return Read(SettingsFile(), UserSettingsFile());
}

std::string SettingsLanguage()
{
    return TProgramSettings::ReadProgramFiles().Options.Language();
}

} // namespace kestrova
