// Zip archives given as a feed: any bytes open as a feed or fail with an
// error, never a crash, a hang or memory without bound; every table reads
// to its end or fails with an error, and an entry never gives more bytes
// than the zip-bomb limit allows for the archive's size.
#include "import/FeedSource.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kestrova::import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = "/tmp/kestrova-fuzz-zip-" + std::to_string(::getpid()) + ".zip";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
        static_cast<std::streamsize>(size));
    try {
        const auto feed = TFeedSource::Open(path);
        for (const char* table : {"agency.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt"}) {
            try {
                const auto source = feed->Table(table);
                if (!source)
                    continue;
                std::vector<char> buffer(1 << 16);
                std::uint64_t total = 0;
                while (const std::size_t n = source->Read(buffer.data(), buffer.size())) {
                    total += n;
                    // No entry of an archive this small may unpack to more.
                    if (total > (std::uint64_t{16} << 20) + 1000 * std::uint64_t{size} + buffer.size())
                        __builtin_trap();
                }
                (void)feed->Describe(table);
            } catch (const std::runtime_error&) {
                // A spoilt entry: the import says so.
            }
        }
    } catch (const std::runtime_error&) {
        // Not a zip archive at all.
    }
    std::remove(path.c_str());
    return 0;
}
