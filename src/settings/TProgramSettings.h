#pragma once

#include "settings/TIniOptions.h"

#include <cstdint>
#include <string>

namespace kestrova {

class TIniFile;

// The [Update] section of the file beside the program: where the update
// check asks, the release signing key, and the largest update program taken.
// The user's own file never sets these: whoever installed the program does.
struct TUpdateSettings {
    static constexpr std::uint64_t DefaultMaxBytes = std::uint64_t{256} * 1024 * 1024;

    // The endpoint; empty: no update check at all.
    std::string URL;
    std::string PublicKey;
    std::uint64_t MaxBytes = DefaultMaxBytes;

    // The MaxBytes key as a byte count: a positive decimal number (blanks
    // around it allowed) that libcurl can take, else the default.
    [[nodiscard]] static std::uint64_t MaxBytesSetting(const std::string& text);
    // Takes the section's keys from the file.
    void Load(const TIniFile& ini);
};

// Every setting the desktop program uses, read once at start: the file
// beside the program, then (when that one is not where saves go) the user's
// own, each read once. The values are handed to whoever needs them: the
// windows take the city and the language, the update check its section.
struct TProgramSettings {
    // The city and the language; the defaults when a file could not be read.
    TIniOptions Options;
    // The update check's section, from the program's file alone; empty when
    // that file could not be read (no check this time).
    TUpdateSettings Update;
    // Why a file could not be read; empty when all went well.
    std::string Error;

    [[nodiscard]] static TProgramSettings Read(const std::string& programFile, const std::string& userFile);
    // The program's own files (SettingsFile, UserSettingsFile).
    [[nodiscard]] static TProgramSettings ReadProgramFiles();
};

// The language setting of the program's settings files, for the tools that
// read nothing else: the empty text when none is set or the files cannot be
// read.
[[nodiscard]] std::string SettingsLanguage();

} // namespace kestrova
