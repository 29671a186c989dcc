// make-city-db: writes a large transit database of made-up cities, the same
// file for the same seed and sizes. The first city is the largest; city k
// (from 0) has 1/(k+1) of its lines and stops. Each city is cut into
// districts; a line runs through its home district and often the next one,
// drawing a fifth of its stops from the district's few hub stops, so hub
// stops carry well over sixty lines while two hubs of distant districts share
// none. Names mix Chinese and Latin, some repeat, remarks carry "&lt;" and
// line-list texts end in "|".
//
//   make-city-db OUT.db [--seed N] [--cities N] [--lines N] [--stops N]
//                [--min-stops N] [--max-stops N] [--indexes]
//
// --indexes adds the obvious indexes (by city and number, name and letter).

#include "base/DatabaseError.h"
#include "base/TSqlStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using kestrova::ExecSql;
using kestrova::TSqlStatement;
using kestrova::TSqlTransaction;

// splitmix64: fixed arithmetic, so a seed gives the same file everywhere.
class TRandom {
public:
    // The seed is the starting state itself, so 0 is as usable as any other value.
    explicit TRandom(std::uint64_t seed)
        : FState(seed)
    {
    }
    // The state moves on by a fixed step and a mixed copy is returned; unsigned arithmetic wraps
    // the same way on every platform. Each call uses up one step, so adding, dropping or
    // reordering a draw anywhere changes all the data generated after it.
    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    // Both ends are included: Between(30, 90) is 30 + Below(61). low must not exceed high, and
    // Below must not get 0, because it divides by its argument.
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low + 1); }
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the divisor is 2 to
    // the power 53. The quotient lies from 0 up to but not including 1, so a p of 0 never succeeds
    // and a p of 1 always does.
    bool Chance(double p) { return static_cast<double>(Next() >> 11) / 9007199254740992.0 < p; }

private:
    std::uint64_t FState;
};

// lines and stops are the sizes of the first city; WriteCity divides them for the later ones.
// minStops and maxStops bound the stops of one line in one direction. An empty out means that no
// file was named.
struct TOptions {
    std::string out;
    std::uint64_t seed = 1;
    int cities = 10;
    int lines = 2500;
    int stops = 20000;
    int minStops = 30;
    int maxStops = 90;
    bool indexes = false;
};

// Cities and areas step through this table by index, while stops draw from it at random. Its size
// feeds the modulo and the draws, so adding a name changes the whole file for a given seed.
const char* const Places[] = {"中山", "湖滨", "江头", "文灶", "轮渡", "思明", "莲坂", "嘉禾", "仙岳", "金尚", "吕厝",
                              "枋湖", "五缘", "会展", "集美", "海沧", "同安", "翔安", "白城", "东渡", "高崎", "园博",
                              "杏林", "马銮", "前埔", "瑞景", "观音山", "天地", "长青", "松柏", "湖里", "钟宅", "殿前",
                              "禾山", "梧村", "火炬", "软件园", "新阳", "霞阳", "石湖山"};
const char* const Kinds[] = {"路口", "站", "公园", "小学", "中学", "医院", "大厦", "广场", "村", "社区", "北", "南",
                             "新村", "花园", "市场", "码头", "路", "街", "枢纽站", "总站"};
// Some names hold an apostrophe or an ampersand, which need care in SQL text and in HTML. Here
// they reach the database only as bound values.
const char* const Latin[] = {"Software Park", "BRT Hub", "Harbour View", "O'Brien Square", "Tech & Trade Centre",
                             "Airport T3", "Lakeside", "Old Town Gate", "Ferry Pier", "University Rd"};
const char* const Remarks[] = {"首班6:00 末班22:00", "票价&lt;2元", "无人售票,刷卡&lt;9折", "空调车 2元",
                               "夜班 &gt; 22点", "首末班时间以站牌为准,查*公*交*上*8*6*8*4*公*交*网", ""};
// The array also holds the closing zero byte, which is why the draw in WriteCity uses sizeof minus
// 1.
const char Letters[] = "ABCDEFGHJKLMNPQRSTWXYZ";

// Being noreturn lets the value lambda in main and the class constructor below call it in the
// middle of their work without a fallback result.
[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "make-city-db: " << message << '\n';
    std::exit(1);
}

// The output file's connection, closed when it goes.
class TDatabase {
public:
    explicit TDatabase(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK)
            Fail("cannot create " + path);
    }
    // SQLite will not close a connection that still has prepared statements, so every
    // TSqlStatement on it must be gone by now; main sees to that with an inner block.
    ~TDatabase() { sqlite3_close(FDb); }
    // A copy would close the same handle a second time.
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    [[nodiscard]] sqlite3* Get() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
};

// One prepared statement for each table, made once in main and run again for each row of each
// city. The Bind numbers in WriteCity follow the order of the question marks there.
struct TInserts {
    TSqlStatement area;
    TSqlStatement bus;
    TSqlStatement station;
};

// Works in a fixed order: areas, stop names, lines, stops. The station rows have to come last,
// because each one lists the lines that call there, and linesAt is complete only when the last
// line has been drawn.
void WriteCity(TInserts& insert, TRandom& random, const TOptions& options, int city)
{
    // main writes the city row with the same sum, 100 + city; the two must agree or the rows
    // belong to no city.
    const int cid = 100 + city;
    // With the defaults, city 0 gets 2500 lines and 20000 stops, and city 9 gets 250 and 2000. The
    // lower limits keep small cities usable: 200 stops in 2 districts still leave 100 stops for
    // each, well above the 10 hubs that pickStop counts on.
    const int lineCount = std::max(20, options.lines / (city + 1));
    const int stopCount = std::max(200, options.stops / (city + 1));
    const int districts = std::max(2, stopCount / 1000);
    const int hubsPerDistrict = 10;
    const int areaCount = std::min(12, districts + 2);

    for (int a = 0; a < areaCount; ++a) {
        // The numbers of city 100 start at 10000 and those of city 101 at 10100. With at most 12
        // areas in a city they cannot meet.
        insert.area.Bind(1, cid * 100 + a)
            .Bind(2, city)
            .Bind(3, cid)
            .Bind(4, std::string(Places[(city * 7 + a) % std::size(Places)]) + "区")
            .Run();
    }

    // Stops: numbered by district; the first few of each district are hubs.
    std::vector<std::string> names(static_cast<std::size_t>(stopCount));
    for (int s = 0; s < stopCount; ++s) {
        std::string& name = names[static_cast<std::size_t>(s)];
        // The test on s comes first because Below(0) would divide by zero. A copied name gives two
        // stops with different numbers and the same name.
        if (s > 0 && random.Chance(0.05)) {
            name = names[random.Below(static_cast<std::uint32_t>(s))]; // both sides of the road
        } else if (random.Chance(0.06)) {
            name = std::string(Latin[random.Below(std::size(Latin))]) + " " + std::to_string(s);
        } else {
            name = std::string(Places[random.Below(std::size(Places))]) + Kinds[random.Below(std::size(Kinds))];
            // Seven stops in a row share a suffix: 0 to 6 get 0, 7 to 13 get 1. Latin names carry
            // the stop number itself, so they repeat only through the copying above.
            name += std::to_string(s / 7);
        }
    }
    // With 20000 stops in 20 districts, stop 1500 gives 1500 * 20 / 20000, which is district 1.
    // pickStop uses the reverse calculation for the district's bounds.
    const auto districtOf = [&](int s) { return s * districts / stopCount; };
    const auto pickStop = [&](int district) {
        // The range runs from first up to but not including last: district 1 of 20 covers stops
        // 1000 to 1999, and its hubs are 1000 to 1009. The plain draw can hit a hub too, so the
        // hubs' real share is a little above a fifth.
        const int first = district * stopCount / districts;
        const int last = (district + 1) * stopCount / districts;
        if (random.Chance(0.2))
            return first + static_cast<int>(random.Below(hubsPerDistrict));
        return first + static_cast<int>(random.Below(static_cast<std::uint32_t>(last - first)));
    };

    // For each stop, the numbers of the lines that call there, collected while the lines are drawn
    // and written out with the stop at the end.
    std::vector<std::vector<int>> linesAt(static_cast<std::size_t>(stopCount));
    // Lines of city 100 count from 1000000 and those of city 101 from 1010000, so the numbers stay
    // distinct while a city has no more than 10000 lines.
    const int firstBid = cid * 10000;
    for (int l = 0; l < lineCount; ++l) {
        const int bid = firstBid + l;
        const int home = static_cast<int>(random.Below(static_cast<std::uint32_t>(districts)));
        // Half of the lines stay at home; the others move on to the next district, and from the
        // last one back to district 0.
        const int away = random.Chance(0.5) ? (home + 1) % districts : home;
        const int length = static_cast<int>(random.Between(options.minStops, options.maxStops));
        std::vector<int> go;
        for (int i = 0; i < length; ++i) {
            // The first half of the stops comes from home and the second from away, so a line
            // crosses between districts once, in the middle.
            int stop = pickStop(i < length / 2 ? home : away);
            // A stop equal to the one just before it is drawn again once, from the home district,
            // and that second draw is taken as it comes.
            if (!go.empty() && stop == go.back())
                stop = pickStop(home);
            go.push_back(stop);
        }
        // Back: the reverse, with a few stops across the road.
        std::vector<int> back(go.rbegin(), go.rend());
        for (int& stop : back) {
            // The replacement comes from the same district as the stop it replaces, so the way
            // back still follows the same course.
            if (random.Chance(0.1))
                stop = pickStop(districtOf(stop));
        }
        std::string line1, line2;
        for (const int s : go) {
            // Stop 5 of city 100 becomes "10000005|". The same sum gives the stop's number in the
            // station table, and the bar closes each entry, the last one included.
            line1 += std::to_string(cid * 100000 + s) + "|";
            // Lines are drawn in rising number order, so if this line is already listed at the
            // stop it must be the last entry. Looking at back() alone therefore catches a stop
            // that the line visits twice, on the way out or on the way back.
            auto& at = linesAt[static_cast<std::size_t>(s)];
            if (at.empty() || at.back() != bid)
                at.push_back(bid);
        }
        for (const int s : back) {
            line2 += std::to_string(cid * 100000 + s) + "|";
            auto& at = linesAt[static_cast<std::size_t>(s)];
            if (at.empty() || at.back() != bid)
                at.push_back(bid);
        }
        std::string name;
        switch (random.Below(10)) {
        case 0: name = "BRT" + std::to_string(l % 40 + 1) + "号线"; break;
        case 1: name = "K" + std::to_string(l); break;
        case 2: name = "夜" + std::to_string(l % 90 + 1) + "路"; break;
        case 3: name = "快线" + std::to_string(l); break;
        default: name = std::to_string(l + 1) + "路"; break;
        }
        // The area comes from the home district, wrapped to the number of areas: with 20 districts
        // and 12 areas, district 13 falls into area 1.
        insert.bus.Bind(1, bid)
            .Bind(2, cid)
            .Bind(3, cid * 100 + static_cast<int>(home % areaCount))
            .Bind(4, name)
            .Bind(5, line1)
            .Bind(6, line2)
            .Bind(7, Remarks[random.Below(std::size(Remarks))])
            .Run();
    }

    // Stops go in shuffled, so the table's order is not the numbers' order.
    std::vector<int> order(static_cast<std::size_t>(stopCount));
    for (int s = 0; s < stopCount; ++s)
        order[static_cast<std::size_t>(s)] = s;
    // A Fisher-Yates shuffle: each step swaps the last open place with one drawn from all open
    // places, itself included. It uses random and not std::shuffle, whose result may differ
    // between standard libraries.
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[random.Below(static_cast<std::uint32_t>(i))]);
    for (const int s : order) {
        std::string buses;
        std::vector<int> at = linesAt[static_cast<std::size_t>(s)];
        std::sort(at.begin(), at.end());
        // unique removes only equal neighbours, so it relies on the sort before it.
        at.erase(std::unique(at.begin(), at.end()), at.end());
        for (const int bid : at)
            buses += std::to_string(bid) + "|";
        // A stop that no line calls at is still written, with an empty line list.
        insert.station.Bind(1, cid * 100000 + s)
            .Bind(2, cid)
            .Bind(3, names[static_cast<std::size_t>(s)])
            .Bind(4, buses)
            .Bind(5, std::string(1, Letters[random.Below(sizeof Letters - 1)]))
            .Run();
    }
}

// Accepts only a whole number from 0 to 100000000. Empty text fails the first test and "12x" the
// second; a number too large for strtol comes back as the limit of long and fails the range. The
// upper limit also makes the cast to int exact. The seed passes through here too.
int Number(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 100000000)
        Fail(std::string("not a size: ") + text);
    return static_cast<int>(value);
}

constexpr const char* Usage = "usage: make-city-db OUT.db [--seed N] [--cities N] [--lines N] [--stops N] "
                              "[--min-stops N] [--max-stops N] [--indexes]\n";

} // namespace

// Writes everything into a temporary file beside the target and renames it only after the commit,
// so the output name never refers to a half-written database.
int main(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        // Options may come in any order, before or after the file name, and the last of a repeated
        // one wins. A second bare name finds out already set and ends in the usage text, as an
        // unknown option does.
        if (arg == "--seed")
            options.seed = static_cast<std::uint64_t>(Number(value()));
        else if (arg == "--cities")
            options.cities = Number(value());
        else if (arg == "--lines")
            options.lines = Number(value());
        else if (arg == "--stops")
            options.stops = Number(value());
        else if (arg == "--min-stops")
            options.minStops = Number(value());
        else if (arg == "--max-stops")
            options.maxStops = Number(value());
        else if (arg == "--indexes")
            options.indexes = true;
        else if (options.out.empty() && arg.rfind("--", 0) != 0)
            options.out = arg;
        else {
            std::cerr << Usage;
            return 2;
        }
    }
    // Between needs its bounds in order, which is checked here. lines and stops need no check,
    // because WriteCity raises small values to its own minimum.
    if (options.out.empty() || options.cities < 1 || options.minStops < 1 || options.maxStops < options.minStops) {
        std::cerr << Usage;
        return 2;
    }

    const std::string temporary = options.out + ".tmp";
    // A file left by a run that broke off would already have the tables, and creating them again
    // would fail.
    std::filesystem::remove(temporary);
    try {
        TDatabase db(temporary);
        // No journal and no syncing: a failed run leaves only the temporary
        // file, which the next run removes.
        ExecSql(db.Get(), "pragma journal_mode=off; pragma synchronous=off;");
        // A single transaction for the whole file; without it SQLite would commit after each row,
        // which is far slower. It is declared after db, so it also ends before the connection
        // closes.
        TSqlTransaction transaction(db.Get());
        ExecSql(db.Get(),
            "create table province(pid integer, name text);"
            "create table city(cid integer, pid integer, name text);"
            "create table area(aid integer, pid integer, cid integer, name text);"
            "create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);"
            "create table station(sid integer, cid integer, name text, buses text, areas text);"
            "insert into province values (1, '福建');");
        // One generator serves all cities in turn. Asking for more cities therefore adds to the
        // file without changing the rows of the earlier ones.
        TRandom random(options.seed);
        {
            // The block finalises all four statements before the indexes are built, the
            // transaction is committed and the connection closes.
            TSqlStatement insertCity(db.Get(), "insert into city values (?, 1, ?)");
            TInserts insert{TSqlStatement(db.Get(), "insert into area values (?, ?, ?, ?)"),
                TSqlStatement(db.Get(), "insert into bus values (?, ?, ?, ?, ?, ?, ?)"),
                TSqlStatement(db.Get(), "insert into station values (?, ?, ?, ?, ?)")};
            for (int city = 0; city < options.cities; ++city) {
                // Names repeat after the table's 40 places: city 40 is called the same as city 0,
                // but has number 140. The fixed 1 in the statement is the single province inserted
                // above.
                insertCity.Bind(1, 100 + city).Bind(2, std::string(Places[city % std::size(Places)]) + "市").Run();
                WriteCity(insert, random, options, city);
            }
        }
        // Built after the rows are in, since sorting once costs less than keeping ten indexes up
        // to date through each insert.
        if (options.indexes)
            ExecSql(db.Get(),
                "create index station_cid_sid on station(cid, sid);"
                "create index station_cid_name on station(cid, name);"
                "create index station_cid_areas on station(cid, areas);"
                "create index bus_cid_bid on bus(cid, bid);"
                "create index bus_cid_name on bus(cid, name);"
                "create index bus_bid on bus(bid);"
                "create index bus_aid on bus(aid);"
                "create index area_cid on area(cid);"
                "create index area_aid on area(aid);");
        transaction.Commit();
    } catch (const kestrova::EDatabaseError& e) {
        // By the time this runs, leaving the try block has already destroyed the statements, the
        // transaction and the connection, so ending the program here leaves nothing open.
        Fail(e.what());
    }
    // The connection was closed at the end of the try block, so the file is complete. On POSIX
    // systems the rename replaces an existing output file in one step.
    std::filesystem::rename(temporary, options.out);
    return 0;
}
