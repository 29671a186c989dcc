// Feeds made to hurt: each is refused within its limit, or read within a
// bound of time, naming the table and the limit.

#include "FeedFixture.h"
#include "support/TempFolder.h"
#include "import/FeedNames.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace kestrova::import::test {
namespace {

using TClock = std::chrono::steady_clock;

// A zip whose entries are packed with bzip2, which turns long runs of one
// byte into almost nothing: a few KB unpack to tens of MiB.
void WriteBzip2Zip(const std::filesystem::path& path, const TFiles& files)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, text] : files) {
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_BZIP2, 9), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string Repeated(const std::string& row, std::size_t times)
{
    std::string text;
    text.reserve(row.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += row;
    return text;
}

TEST(HostileFeed, EachIsRefusedAtItsLimitNamingTableAndLimit)
{
    const auto agencyHeader = std::string("agency_id,agency_name,agency_url,agency_timezone\n");
    const struct {
        const char* name;
        std::function<void(TFiles&)> change;
        std::string message;
        bool folder = false; // a folder of tables, where no zip check comes first
    } cases[] = {
        {"one record without a line end",
            [&](TFiles& f) { f["agency.txt"] = agencyHeader + "RT,\"" + std::string(3 << 20, 'x'); },
            "agency.txt:2: a record longer than 1 MiB (the limit of one record)"},
        {"one long field", [&](TFiles& f) { f["stops.txt"] += "Q," + std::string(70 << 10, 'q') + ",52,13\n"; },
            "stops.txt:8: a field longer than 64 KiB (the limit of one field)"},
        {"a table over its rows", [&](TFiles& f) { f["agency.txt"] += Repeated(",\n", 100'000); },
            "agency.txt: the table has more than 100,000 rows (the limit of agency.txt)"},
        {"a table over its bytes",
            [&](TFiles& f) { f["agency.txt"] += Repeated(std::string(1000, ' ') + "\n", 17'000); },
            "agency.txt: the table is larger than 16 MiB (the limit of agency.txt)", true},
        {"a zip bomb", [&](TFiles& f) { f["stops.txt"] += Repeated(std::string(4095, ' ') + "\n", 17 << 8); },
            "stops.txt: unpacks to more than 1000 times its packed size (a zip bomb)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrova::test::TempFolder folder;
        TFiles files = BaseFeed();
        c.change(files);
        auto feed = folder.Path() / "feed";
        if (c.folder) {
            WriteFolder(feed, files);
        } else {
            feed += ".zip";
            WriteBzip2Zip(feed, files);
            EXPECT_LT(std::filesystem::file_size(feed), 64U << 10);
        }
        const auto start = TClock::now();
        TImportReport report;
        try {
            auto source = TFeedSource::Open(feed.string());
            ReadFeed(*source, {}, report);
            ADD_FAILURE() << "imported";
        } catch (const EImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(TClock::now() - start, std::chrono::seconds(3));
    }
}

// Thousands of stops of one name at one spot, or spread within the merge
// distance, are grouped in bounded time; the import's cancel check is asked
// all along and stops it at once.
TEST(HostileFeed, StopsOfOneNameAtOneSpotAreGroupedQuicklyAndCancelReacts)
{
    const auto feed = [](std::size_t atOneSpot, std::size_t spread) {
        TFiles files = BaseFeed();
        for (std::size_t i = 0; i < atOneSpot; ++i)
            files["stops.txt"] += "S" + std::to_string(i) + ",Alder Road,52.000,13.000\n";
        for (std::size_t i = 0; i < spread; ++i) // within some 200 m
            files["stops.txt"] += "P" + std::to_string(i) + ",Alder Road,52." + std::to_string(100000 + i % 1700) + ",13.00"
                + std::to_string(1000 + i / 1700) + "\n";
        return files;
    };
    {
        const auto start = TClock::now();
        TImportReport report;
        std::vector<std::string> warnings;
        const TCityModel city = ReadFeedFiles(feed(16'000, 0), {}, report, warnings);
        EXPECT_LT(TClock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(city.stations.size(), 6U); // the line stops, unchanged
    }
    struct TStop {};
    TReadOptions options;
    const TClock::time_point allowed = TClock::now();
    std::size_t calls = 0;
    options.cancel = [&] {
        ++calls;
        if (TClock::now() > allowed)
            throw TStop();
    };
    TImportReport report;
    std::vector<std::string> warnings;
    EXPECT_THROW(ReadFeedFiles(feed(0, 6'000), options, report, warnings), TStop);
    EXPECT_LT(TClock::now() - allowed, std::chrono::milliseconds(500));
    EXPECT_GT(calls, 0U);
}

// stop_times.txt in any order is read in a bounded number of passes, and no
// trip holds more rows than its limit.
TEST(HostileFeed, StopTimesAreReadWithinTheirBudgetsInAnyOrder)
{
    // Trips interleaved row by row: the file is not grouped by trip.
    const auto interleaved = [](std::size_t trips, std::size_t rows) {
        TFiles files = BaseFeed();
        std::string table = "trip_id,stop_id,stop_sequence\n";
        for (std::size_t t = 0; t < trips; ++t)
            files["trips.txt"] += "R1,S,x" + std::to_string(t) + ",0\n";
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t t = 0; t < trips; ++t)
                table += "x" + std::to_string(t) + "," + std::string(1, "ABCD"[r % 4]) + "," + std::to_string(r) + "\n";
        files["stop_times.txt"] = BaseFeed()["stop_times.txt"] + table.substr(table.find('\n') + 1);
        return files;
    };
    {
        // One trip larger than the budget of rows held at once.
        TReadOptions options;
        options.openRowBudget = 4;
        TImportReport report;
        std::vector<std::string> warnings;
        ReadFeedFiles(interleaved(3, 12), options, report, warnings);
        // A count, then at most one reading per trip (eight, each more
        // than half the budget).
        EXPECT_GT(report.stopTimePasses, 2U);
        EXPECT_LE(report.stopTimePasses, 2U + 8U);
        EXPECT_EQ(report.tripsSkipped, 0U);
    }
    {
        // More trips than readings allowed, each of its own share.
        TReadOptions options;
        options.openRowBudget = 1;
        TImportReport report;
        std::vector<std::string> warnings;
        try {
            ReadFeedFiles(interleaved(101, 2), options, report, warnings);
            ADD_FAILURE() << "imported";
        } catch (const EImportError& e) {
            EXPECT_NE(std::string(e.what()).find("stop_times.txt: the table is not grouped by trip_id and would have to "
                                                 "be read more than 100 times (the limit)"),
                std::string::npos)
                << e.what();
        }
    }
    {
        // One trip over the limit of one trip, grouped: warned about and skipped.
        TFiles files = BaseFeed();
        files["trips.txt"] += "R1,S,long,0\n";
        for (std::size_t r = 0; r <= 100'000; ++r)
            files["stop_times.txt"] += "long," + std::string(1, "ABCD"[r % 4]) + "," + std::to_string(r) + "\n";
        TImportReport report;
        std::vector<std::string> warnings;
        ReadFeedFiles(files, {}, report, warnings);
        EXPECT_EQ(report.tripsSkipped, 1U);
        ASSERT_FALSE(warnings.empty());
        EXPECT_NE(warnings.back().find("trip long: more than 100000 stop times (the limit of one trip); the trip is skipped"),
            std::string::npos)
            << warnings.back();
    }
}

// The suggested names come from the first few KiB of agency.txt and
// feed_info.txt: a record of 8 MiB costs no more than a short one.
TEST(HostileFeed, NameSuggestionReadsOnlyAShortPrefix)
{
    kestrova::test::TempFolder folder;
    TFiles files = BaseFeed();
    files["agency.txt"] = "agency_name,agency_timezone\n\"" + std::string(8 << 20, 'x') + "\"\n";
    files["feed_info.txt"] = "feed_publisher_name\nRiver Transit\n" + std::string(8 << 20, '\n');
    const auto zip = folder.Path() / "riverton.zip";
    WriteBzip2Zip(zip, files);
    const auto start = TClock::now();
    const TFeedNames names = SuggestFeedNames(zip.string());
    EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(names.city, "River Transit");
}

// What a folder's table is, is told by the descriptor opened, without
// blocking and without following a link.
TEST(HostileFeed, OnlyRegularFilesOfAFolderAreRead)
{
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string message;
    } cases[] = {
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
            "stops.txt: not a regular file"},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
            "stops.txt: not a regular file"},
        {"a link to a file", [](const std::filesystem::path& p) { std::filesystem::create_symlink("real.txt", p); },
            "stops.txt: a link, which is not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrova::test::TempFolder folder;
        TFiles files = BaseFeed();
        files["real.txt"] = files["stops.txt"];
        files.erase("stops.txt");
        WriteFolder(folder.Path(), files);
        c.make(folder.Path() / "stops.txt");
        try {
            TImportReport report;
            auto source = TFeedSource::Open(folder.Path().string());
            ReadFeed(*source, {}, report);
            ADD_FAILURE() << "imported";
        } catch (const EImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Another user swaps a table for a FIFO and back while the feed is read:
// every reading ends, with the table read or refused.
TEST(HostileFeed, ATableSwappedForAFifoNeverBlocks)
{
    kestrova::test::TempFolder folder;
    const auto table = folder.Path() / "stops.txt";
    const auto fifo = folder.Path() / "fifo";
    const auto file = folder.Path() / "file";
    WriteFolder(folder.Path(), {{"stops.txt", BaseFeed()["stops.txt"]}});
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            std::error_code ec;
            if (i % 2 == 0) {
                ::mkfifo(fifo.c_str(), 0600);
                std::filesystem::rename(fifo, table, ec);
            } else {
                std::ofstream(file) << "stop_id,stop_name\nA,Alder Road\n";
                std::filesystem::rename(file, table, ec);
            }
        }
    });
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        try {
            auto source = TFeedSource::Open(folder.Path().string());
            auto bytes = source->Table("stops.txt");
            char buffer[256];
            if (bytes)
                while (bytes->Read(buffer, sizeof buffer) > 0) {
                }
            ++read;
        } catch (const EImportError&) {
            ++refused;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(read + refused, 300);
}

} // namespace
} // namespace kestrova::import::test
