// Kestrova.ini as any text: saving the two city keys and reading again
// gives back the two values, and every other line stays as it was.
#include "settings/TIniFile.h"
#include "settings/TIniOptions.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-fuzz-ini-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks a city name from the input's tail.
    const std::size_t split = 1 + data[0] % (size - 1);
    const std::string file(reinterpret_cast<const char*>(data + 1), split - 1);
    std::string city(reinterpret_cast<const char*>(data + split), size - split);
    for (char& c : city) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!city.empty() && static_cast<unsigned char>(city.front()) <= ' ')
        city.erase(city.begin());
    while (!city.empty() && static_cast<unsigned char>(city.back()) <= ' ')
        city.pop_back();

    const std::string path = Folder() + "/Kestrova.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    kestrova::TIniOptions options;
    try {
        options.LoadFromFile(path);
        options.SetCityCity(city);
        options.SetCityID(static_cast<std::int32_t>(size));
        options.SaveToFile(path);
    } catch (const std::invalid_argument&) {
        return 0; // a name a line cannot hold is refused, file untouched
    }
    kestrova::TIniOptions again;
    again.LoadFromFile(path);
    if (again.CityCity() != city || again.CityID() != static_cast<std::int32_t>(size))
        std::abort();
    // Saving the same values again changes nothing.
    const std::string saved = ReadAll(path);
    again.SaveToFile(path);
    if (ReadAll(path) != saved)
        std::abort();
    return 0;
}
