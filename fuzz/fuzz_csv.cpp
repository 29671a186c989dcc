// CSV tables of transit feeds: any bytes give records, a spoilt record or a
// CSV error, never a crash; what is read does not depend on how the bytes
// arrive (one read, or small chunks into a small buffer that must grow),
// and the fields never hold more bytes than the input.
#include "import/CsvReader.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrova::import;

namespace {

// Every record as its fields and line, the bytes handed out chunk at a time;
// a spoilt record as "!line"; a final CSV error as "error line".
std::vector<std::string> ReadAll(const std::string& text, std::size_t chunk, std::size_t buffer)
{
    TCsvReader reader(std::make_unique<TMemorySource>(text, chunk), "fuzz.csv", buffer);
    std::vector<std::string> out;
    std::size_t bytes = 0;
    try {
        while (true) {
            try {
                if (!reader.NextRecord())
                    break;
            } catch (const TCsvReader::ECsvRowError& e) {
                out.push_back("!" + std::to_string(e.Line()));
                continue;
            }
            std::string record = std::to_string(reader.Line()) + ":";
            for (const auto field : reader.Fields()) {
                bytes += field.size();
                record += std::to_string(field.size()) + "=" + std::string(field) + ";";
            }
            out.push_back(record);
        }
    } catch (const ECsvError& e) {
        out.push_back("error " + std::to_string(e.Line()));
    }
    if (bytes > text.size())
        __builtin_trap();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (ReadAll(text, chunk, 4) != ReadAll(text, text.size() + 1, 1 << 16))
        __builtin_trap();
    return 0;
}
