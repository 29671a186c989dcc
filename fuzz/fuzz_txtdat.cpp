// The downloaded version file and dotted versions: any bytes load, a table
// reaches a fixed point after one save and load, and no two versions are
// each newer than the other.
#include "TCheckUpdateThread.h"
#include "TTxtDatFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string SaveText(const kestrova::TTxtDatFile& table, const std::string& path)
{
    table.SaveFromFile(path);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-fuzz-txt-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(bytes);
    kestrova::TTxtDatFile table;
    table.LoadFromStream(stream);
    for (int i = 0; i < table.Count(); ++i)
        (void)table.GetLineText(i);

    // One save and load may drop blanks and empty last fields; after that
    // the text must stay the same.
    const std::string path = Folder() + "/Update.txt";
    SaveText(table, path);
    kestrova::TTxtDatFile again;
    again.LoadFromFile(path);
    const std::string second = SaveText(again, path);
    kestrova::TTxtDatFile third;
    third.LoadFromFile(path);
    if (SaveText(third, path) != second)
        std::abort();

    const std::size_t half = size / 2;
    const std::string a = bytes.substr(0, half);
    const std::string b = bytes.substr(half);
    if (kestrova::IsNewerVersion(a, a) || (kestrova::IsNewerVersion(a, b) && kestrova::IsNewerVersion(b, a)))
        std::abort();
    return 0;
}
