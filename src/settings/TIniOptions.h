#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

class TIniFile;

// The current city, by name and by number, remembered between runs in the
// settings file: section "City", keys "City" (the name) and "ID" (the
// number). The program has one of these, IniOptions(); the class stands on
// its own so that tests can make their own.
class TIniOptions {
public:
    static constexpr const char* DefaultCityCity = "厦门";
    static constexpr std::int32_t DefaultCityID = 420;

    TIniOptions() = default;

    // The current city's name, under the name the whole program and its
    // tests use for it; the file keeps it as [City] City.
    [[nodiscard]] const std::string& CityCity() const { return FCityCity; }
    void SetCityCity(std::string value) { FCityCity = std::move(value); }
    [[nodiscard]] std::int32_t CityID() const { return FCityID; }
    void SetCityID(std::int32_t value) { FCityID = value; }
    // The language chosen in the settings, section "General", key
    // "Language": "zh", "en", or the empty text when the system decides.
    // Kept as written; ChooseLanguage judges it.
    [[nodiscard]] const std::string& Language() const { return FLanguage; }
    void SetLanguage(std::string value)
    {
        FLanguage = std::move(value);
        FLanguageFromUser = false;
    }

    // Takes the keys from the file; a missing section or key gives that
    // key's default, and so does an "ID" that is not a whole number. A null
    // file does nothing.
    void LoadSettings(const TIniFile* ini);
    // Takes only the keys the file holds, keeping the others as they are:
    // the user's file read over the one beside the program.
    void LoadOverrides(const TIniFile& ini);
    // Takes only the language from the user's file, when it holds one: the
    // user's choice of language wins even where the program's file is the
    // home of the other keys. A save in place then leaves the program's own
    // language key as it was.
    void LoadUserLanguage(const TIniFile& ini);
    // Writes the keys into the file in memory (the language only when one
    // is chosen); a null file does nothing.
    // Throws std::invalid_argument for a city name with a line break.
    void SaveSettings(TIniFile* ini) const;

    // Loads from the file if it exists; a missing file leaves the object as
    // it is and creates nothing. Throws std::runtime_error when the file
    // exists but cannot be read.
    void LoadFromFile(const std::string& fileName);
    // Writes both keys into the file, creating it when missing; the rest of
    // an existing file stays as it was. Throws std::runtime_error naming the
    // file when it cannot be written, and std::invalid_argument for a city
    // name with a line break; the file on disk is then unchanged.
    void SaveToFile(const std::string& fileName) const;

    // The settings of a program whose folder may be closed to its user. The
    // file beside the program is their home whenever it can be written (it
    // is writable, or missing from a writable folder): then it is read and
    // saved, as in a portable folder, and only the language is taken from
    // the user's file, which wins for it. Otherwise it holds the defaults of
    // whoever installed the program, the user's own file is read after it so
    // that each key found there wins, and saves go to the user's file (its
    // folders made when missing).
    void LoadFromFiles(const std::string& programFile, const std::string& userFile);
    // Saves as above and returns the file written. On failure it throws as
    // SaveToFile does, and neither file nor any folder has been written.
    std::string SaveToFiles(const std::string& programFile, const std::string& userFile) const;

private:
    std::string FCityCity = DefaultCityCity;
    std::int32_t FCityID = DefaultCityID;
    std::string FLanguage;
    bool FLanguageFromUser = false; // taken from the user's file over a program's file saved in place
};

// Whether the settings file can be written where it is: the file is
// writable, or it is missing and its folder can take it.
[[nodiscard]] bool CanWriteInPlace(const std::string& fileName);

// The program's settings object, created with the defaults on first use and
// living until the program ends.
TIniOptions& IniOptions();

} // namespace kestrova
