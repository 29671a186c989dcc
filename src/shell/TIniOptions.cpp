/*
 * Moves the chosen city's name and ID between an ini file's City section and one options object
 * shared by the program.
 */
#include "TIniOptions.h"

#include "TIniFile.h"

#include <filesystem>

namespace kestrova {

namespace {
constexpr const char* Section = "City";
constexpr const char* KeyCity = "City";
constexpr const char* KeyID = "ID";
} // namespace

void TIniOptions::LoadSettings(const TIniFile* ini)
{
    if (ini == nullptr)
        return;
    FCityCity = ini->ReadString(Section, KeyCity, DefaultCityCity);
    FCityID = ini->ReadInteger(Section, KeyID, DefaultCityID);
}

void TIniOptions::SaveSettings(TIniFile* ini) const
{
    if (ini == nullptr)
        return;
    ini->WriteString(Section, KeyCity, FCityCity);
    ini->WriteInteger(Section, KeyID, FCityID);
}

void TIniOptions::LoadFromFile(const std::string& fileName)
{
    // A missing file leaves both fields as they were, whereas LoadSettings overwrites both.
    if (!std::filesystem::exists(fileName))
        return;
    const TIniFile ini(fileName);
    LoadSettings(&ini);
}

void TIniOptions::SaveToFile(const std::string& fileName) const
{
    TIniFile ini(fileName);
    SaveSettings(&ini);
    ini.UpdateFile();
}

TIniOptions& IniOptions()
{
    // Built on the first call; later callers get the same object, so settings loaded through it
    // are seen by all of them.
    static TIniOptions options;
    return options;
}

} // namespace kestrova
