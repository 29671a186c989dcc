// The names suggested for a feed: any agency.txt and feed_info.txt give a
// city and a province of valid UTF-8, each of at most 60 characters, and
// never an error; the first byte picks whether the tables come as a folder
// or as a zip archive (the rest of the input then is the archive).
#include "import/FeedNames.h"
#include "import/TextRules.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using namespace kestrova::import;

namespace {

std::size_t Characters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

void Write(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("kestrova-fuzz-names-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    fs::path feed;
    if (data[0] % 2 == 0) {
        // agency.txt, then feed_info.txt after the first form feed.
        feed = root / "feed";
        fs::create_directories(feed);
        const std::size_t split = rest.find('\f');
        Write(feed / "agency.txt", rest.substr(0, split));
        if (split != std::string_view::npos)
            Write(feed / "feed_info.txt", rest.substr(split + 1));
    } else {
        feed = root / "feed.zip";
        Write(feed, rest);
    }
    const TFeedNames names = SuggestFeedNames(feed.string());
    if (!IsUtf8(names.city) || !IsUtf8(names.province) || Characters(names.city) > 60
        || Characters(names.province) > 60 || names.city.empty())
        __builtin_trap();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
