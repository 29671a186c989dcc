// The downloaded version file and dotted versions: any bytes load, a saved
// table loads back with the same records, and no two versions are each
// newer than the other.
#include "TCheckUpdateThread.h"
#include "TTxtDatFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

std::vector<std::string> Significant(std::vector<std::string> fields)
{
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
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

    // Saving and loading keeps every record but for the empty fields at its
    // end (a saved line cannot tell a last empty field from none).
    const std::string path = Folder() + "/Update.txt";
    table.SaveFromFile(path);
    {
        // A saved first field that begins with the bytes of a byte-order
        // mark is read back as one: the file format cannot tell them apart.
        std::ifstream in(path, std::ios::binary);
        char head[3] = {};
        in.read(head, 3);
        const std::string start(head, static_cast<std::size_t>(in.gcount()));
        if (start.rfind("\xEF\xBB\xBF", 0) == 0 || start.rfind("\xFF\xFE", 0) == 0 || start.rfind("\xFE\xFF", 0) == 0)
            return 0;
    }
    kestrova::TTxtDatFile again;
    again.LoadFromFile(path);
    if (again.Count() != table.Count())
        std::abort();
    for (int i = 0; i < table.Count(); ++i) {
        if (Significant(*table.GetItem(i)) != Significant(*again.GetItem(i)))
            std::abort();
    }

    const std::size_t half = size / 2;
    const std::string a = bytes.substr(0, half);
    const std::string b = bytes.substr(half);
    if (kestrova::IsNewerVersion(a, a) || (kestrova::IsNewerVersion(a, b) && kestrova::IsNewerVersion(b, a)))
        std::abort();
    return 0;
}
