// The fast store against the literal one: on many random small databases,
// with and without indexes, every page and every store operation must come
// out byte for byte the same, or fail in both with the same kind of error.

#include "transit/TBusDAL.h"
#include "pages/TBusPages.h"
#include "transit/TCityIndex.h"
#include "support/TestDb.h"
#include "transit/TransitErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// The SplitMix64 generator. Its whole state is one 64-bit number, so copying the object marks a
// place in the sequence and assigning the copy back returns to it; the test below depends on that
// to replay draws.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed)
        : FState(seed * 0x9E3779B97F4A7C15ULL + 1)
    {
    }
    std::uint64_t Next()
    {
        // Unsigned arithmetic wraps modulo 2^64, which the algorithm counts on. The state only
        // moves by a fixed step, and the shifts and multiplications turn it into the result.
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive: 0 would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Chance(5) is true for the draws 0 to 4 out of 0 to 99. It takes one draw whatever the
    // answer.
    bool Chance(int percent) { return Below(100) < percent; }
    // The list must not be empty. The result refers into the list, so when a temporary list is
    // passed it has to be copied or used up within the same expression, as the callers here do.
    template <typename T>
    const T& Pick(const std::vector<T>& items)
    {
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::uint64_t FState;
};

// Makes an SQL string literal by doubling single quotes: O'Brien becomes 'O''Brien'.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Names picked to upset comparisons and escaping: pairs that differ only in ASCII case or in the
// case of Ä, the LIKE wildcards % and _, quotes, a backslash, HTML characters, the empty name, and
// names contained in others, such as 路 in 路口 in 大路口.
const std::vector<std::string> StopNames = {
    "轮渡", "中山公园", "文灶", "湖滨南路", "O'Brien", "o'brien", "A&B", "a&b <x>", "100%", "10_0", "x_y%z",
    "路口", "大路口", "Tom's \"Bar\"", "back\\slash", "Ä", "ä", "", " ", "路", "站 北",
};
// 1路 stands here twice to be drawn twice as often, which makes several lines with one name more
// likely.
const std::vector<std::string> LineNames = {"1路", "1路", "2路", "K'2 <快> & 夜", "BRT1", "brt1", "%", "_", "夜1路", ""};
// Some remarks already hold HTML entities, and the starred text comes once after an ASCII comma
// and once after a full-width one.
const std::vector<std::string> Remarks = {"", "票价&lt;2元", "&gt;,查*公*交*上*8*6*8*4*公*交*网", "a&lt;&lt;b",
                                          "，查*公*交*上*8*6*8*4*公*交*网", "plain"};
// Each entry is a set of indexes for one database, the first being none at all. Different indexes
// can make SQLite return rows in a different order where a statement does not fix it, and the fast
// store has to match that order too. None of them is unique, because the rows repeat numbers and
// creating such an index could fail.
const std::vector<std::string> IndexSets = {
    "",
    "create index s1 on station(cid, sid); create index s2 on station(cid, name); create index s3 on station(cid, areas);"
    "create index b1 on bus(cid, bid); create index b2 on bus(cid, name); create index b3 on bus(bid);",
    "create index s4 on station(name, sid); create index b4 on bus(cid, name, bid);",
    "create index s5 on station(cid, name desc); create index s6 on station(cid, areas, name);"
    "create index b5 on bus(bid, name);",
    "create index s7 on station(sid); create index b6 on bus(name);",
    "create index s8 on station(cid, sid, name); create index b7 on bus(cid, bid desc);",
    "create index s9 on station(sid, cid); create index s10 on station(lower(name));",
    // The reads walk one index, the letter and line-name statements another
    // whose keys they do not hold all equal.
    "create index s11 on station(cid, sid); create index s12 on station(areas, cid, name);"
    "create index b8 on bus(cid, bid); create index b9 on bus(name, cid, bid);",
};

// A small random database: two cities and a few rows of city 0, stops and
// lines whose texts may name missing rows, repeat, end in "|", hold spaces
// or (rarely) pieces that are not numbers.
struct TRandomCity {
    // The lists hold the names drawn for the rows, from which Key later makes its parameters. A
    // stop name is listed even when its row was given null instead, so a parameter may match
    // nothing.
    std::string sql;
    std::vector<std::string> stopNames;
    std::vector<std::string> lineNames;
    std::vector<std::string> areaNames;
};

// Writes a whole database as one SQL text: tables first, then the rows in shuffled order, then
// perhaps indexes. Everything random comes from the generator passed in, so the seed printed by a
// failing check is enough to build the same database again.
TRandomCity MakeCity(TRandom& random)
{
    TRandomCity city;
    std::string& sql = city.sql;
    sql = "pragma synchronous=off; pragma journal_mode=memory;"; // throw-away files: no disk waits
    // Of the twelve values, 0 gives columns without types, 1 gives stop names that compare without
    // regard to case, and the other ten give the usual schema.
    const int schema = random.Below(12);
    if (schema == 0) // no declared types: the store must leave it to the statements
        sql += "create table province(pid, name); create table city(cid, pid, name);"
              "create table area(aid, pid, cid, name);"
              "create table bus(bid, cid, aid, name, line1, line2, other);"
              "create table station(sid, cid, name, buses, areas);";
    else if (schema == 1)
        sql += "create table province(pid integer, name text); create table city(cid integer, pid integer, name text);"
              "create table area(aid integer, pid integer, cid integer, name text);"
              "create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);"
              "create table station(sid integer, cid integer, name text collate nocase, buses text, areas text);";
    else
        sql += test::TestDb::Schema();

    // Rows and lists draw from the same numbers. Several rows can therefore share a number, and a
    // list can name a number that no row received.
    std::vector<std::string> stopNumbers = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "99"};
    std::vector<std::string> lineNumbers = {"1", "2", "3", "4", "5", "6", "7", "77"};
    // Builds the text of a list column, with separators and entries that are now and then
    // irregular. Three entries usually give something like "1|2|7|", but "1 2||x" is possible as
    // well. Length 0 gives an empty text or, in 5 of 100 cases, a lone "|".
    const auto lineList = [&](const std::vector<std::string>& numbers, int length) {
        std::string text;
        if (random.Chance(5))
            text += "|";
        for (int i = 0; i < length; ++i) {
            // The second chance is drawn only when the first fails, so a space comes in 10% of the
            // gaps, "||" in 4.5% and a single "|" in the rest.
            if (i > 0)
                text += random.Chance(10) ? " " : (random.Chance(5) ? "||" : "|");
            if (random.Chance(2))
                text += "x";
            else if (random.Chance(3))
                text += "\"" + random.Pick(numbers) + "\"";
            else
                text += random.Pick(numbers);
        }
        if (length > 0 && random.Chance(70))
            text += "|";
        return text;
    };

    // Rows are collected before they go into the SQL, so that they can be shuffled across all
    // tables.
    std::vector<std::string> rows;
    // Areas 1 and 3 belong to city 2, areas 2 and 4 to city 1. Names are drawn independently, so
    // two areas can share one.
    for (int area = 1; area <= 4; ++area) {
        const std::string name = random.Pick(std::vector<std::string>{"思明区", "湖里区", "A&B<区>", "海沧区"});
        city.areaNames.push_back(name);
        rows.push_back("insert into area values (" + std::to_string(area) + ", 0, " + std::to_string(1 + area % 2)
                       + ", " + Quote(name) + ");");
    }
    const int lines = 2 + random.Below(8);
    for (int i = 0; i < lines; ++i) {
        // About 7.5% of the numbers are null and as many are the text 'b', which SQLite stores as
        // text even in an integer column.
        const std::string bid = random.Chance(85) ? random.Pick(lineNumbers) : (random.Chance(50) ? "null" : "'b'");
        const std::string name = random.Pick(LineNames);
        city.lineNames.push_back(name);
        const std::string cid = std::to_string(random.Chance(10) ? 0 : 1 + random.Below(2));
        // The area number runs from 1 to 5 while only areas 1 to 4 exist, so some lines point to
        // an area that is not there.
        rows.push_back("insert into bus values (" + bid + ", " + cid + ", " + std::to_string(1 + random.Below(5))
                       + ", " + Quote(name) + ", " + Quote(lineList(stopNumbers, random.Below(6))) + ", "
                       + Quote(lineList(stopNumbers, random.Below(6))) + ", "
                       + (random.Chance(10) ? "null" : Quote(random.Pick(Remarks))) + ");");
    }
    const int stops = 3 + random.Below(12);
    for (int i = 0; i < stops; ++i) {
        const std::string sid = random.Chance(90) ? random.Pick(stopNumbers) : (random.Chance(50) ? "null" : "'s'");
        const std::string name = random.Pick(StopNames);
        city.stopNames.push_back(name);
        const std::string cid = std::to_string(random.Chance(10) ? 0 : 1 + random.Below(2));
        // "L" and "l" differ only in case, and "LL" begins with "L", so a letter match that is too
        // loose shows up.
        const std::string letter = random.Pick(std::vector<std::string>{"L", "Z", "l", "", "LL"});
        rows.push_back("insert into station values (" + sid + ", " + cid + ", "
                       + (random.Chance(5) ? "null" : Quote(name)) + ", "
                       + Quote(lineList(lineNumbers, random.Below(5))) + ", "
                       + (random.Chance(5) ? "null" : Quote(letter)) + ");");
    }
    // A Fisher-Yates shuffle: the last open place is swapped with a random one at or before it. It
    // varies the rowids, and with them the order in which rows come back without an index.
    for (std::size_t i = rows.size(); i > 1; --i)
        std::swap(rows[i - 1], rows[static_cast<std::size_t>(random.Below(static_cast<int>(i)))]);
    for (const std::string& row : rows)
        sql += row;
    // The two unusual schemas stay without indexes.
    if (schema >= 2)
        sql += IndexSets[static_cast<std::size_t>(random.Below(static_cast<int>(IndexSets.size())))];
    return city;
}

// An outcome of one call: the text it produced, or the kind of its failure.
std::string Outcome(const std::function<std::string()>& call)
{
    // Other exception types are not caught, so they end the test as a failure instead of counting
    // as an outcome. The "ok:" prefix keeps a returned text apart from the name of an error.
    try {
        return "ok:" + call();
    } catch (const EConvertError&) {
        return "EConvertError";
    } catch (const EDatabaseError&) {
        return "EDatabaseError";
    }
}

// Each entry is followed by ";", so an empty entry still shows and differs from no entry at all.
void Write(std::ostream& out, const TStation& s)
{
    out << "[" << s.ID << "," << s.CID << "," << s.Name << "," << s.Letter << ",";
    for (const std::string& entry : s.BusLine)
        out << entry << ";";
    out << "]";
}

// Both directions are written out with all their stops, so a difference in order or in a nested
// stop is found as well.
void Write(std::ostream& out, const TBusLine& line)
{
    out << "{" << line.ID << "," << line.PID << "," << line.CID << "," << line.AID << "," << line.Name << ","
        << line.Info << ",go:";
    for (const TStation& s : line.GoLine)
        Write(out, s);
    out << ",back:";
    for (const TStation& s : line.BackLine)
        Write(out, s);
    out << "}";
}

// Turns a result into text that can be compared, choosing the branch by type at compile time. A
// type not named here must have a Write overload of its own, or the code does not compile.
template <typename T>
std::string Text(const T& value)
{
    std::ostringstream out;
    if constexpr (std::is_same_v<T, TStationList> || std::is_same_v<T, TBusLineList>) {
        for (const auto& item : value)
            Write(out, item);
    } else if constexpr (std::is_same_v<T, THCInfoList>) {
        for (const THCInfo& plan : value) {
            Write(out, plan.HCStation);
            Write(out, plan.StartLine);
            Write(out, plan.EndLine);
        }
    } else if constexpr (std::is_same_v<T, TAreaList>) {
        for (const TArea& area : value)
            out << area.ID << "," << area.PID << "," << area.CID << "," << area.Name << ";";
    } else if constexpr (std::is_same_v<T, std::string>) {
        out << value;
    } else {
        Write(out, value);
    }
    return out.str();
}

// A parameter of a command: a name of the city, a part of one, or something
// that matches nothing or everything.
std::string Key(TRandom& random, const std::vector<std::string>& names)
{
    // Half of the draws, 4 to 7, give a name unchanged; 0 to 3 give one of the variants.
    switch (random.Below(8)) {
    case 0: return "";
    case 1: return random.Pick(std::vector<std::string>{"%", "_", "'", "\\", "路", "无此站", "%'%", "O'B", "A&"});
    case 2: {
        const std::string& name = random.Pick(names);
        // An empty name leaves no position to draw, and Below(0) would divide by zero.
        if (name.empty())
            return name;
        // The cut counts bytes, one to four of them, so it can split a Chinese character and pass
        // on text that is not valid UTF-8. Both stores have to treat that alike too.
        const auto start = static_cast<std::size_t>(random.Below(static_cast<int>(name.size())));
        return name.substr(start, 1 + static_cast<std::size_t>(random.Below(4)));
    }
    case 3: {
        std::string name = random.Pick(names);
        // Only a to z change, so o'brien becomes O'BRIEN. The bytes of multi-byte characters lie
        // outside that range and stay as they are.
        for (char& c : name)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        return name;
    }
    default: return random.Pick(names);
    }
}

// Builds 200 databases and makes 20 random calls on each, first through the literal store and then
// through the fast one, comparing the two outcomes as text. Both stores use the same connection
// object, city number and parameters, so the mode is the only intended difference between them.
TEST(FastStoreDifferential, PagesAndRecordsEqualTheLiteralStore)
{
    constexpr int Databases = 200;
    constexpr int CallsPerDatabase = 20;
    int fastAnswered = 0;
    int indexed = 0;
    for (int seed = 0; seed < Databases; ++seed) {
        TRandom random(static_cast<std::uint64_t>(seed));
        const TRandomCity city = MakeCity(random);
        test::TestDb db(city.sql);
        const auto connection = TDbConnection::Open(db.Path());
        TBusDAL fast(connection, TStoreMode::Fast);
        TBusDAL literal(connection, TStoreMode::Literal);
        TBusPages fastPages(fast, "/opt/kestrova/");
        TBusPages literalPages(literal, "/opt/kestrova/");
        // Supported() adds 1 or 0. The count feeds the last check, which fails when too few
        // databases get a usable index for the comparison to say much about the fast way.
        indexed += TCityIndex::Build(**connection->Acquire(), 1)->Supported();

        for (int call = 0; call < CallsPerDatabase; ++call) {
            // Calls 0 to 9 see the first data, calls 10 to 19 the changed data. Exec writes
            // through a connection of its own, so the stores have to notice a change they did not
            // make. Rowid 1 or 2 is whichever row the shuffle put there.
            if (call == CallsPerDatabase / 2) // the file changes under the shared index
                db.Exec(std::string("pragma synchronous=off; pragma journal_mode=memory;")
                        + (random.Chance(50) ? "update station set name='轮渡' where rowid=1;"
                                               "insert into bus values (3, 1, 1, '2路', '1|2|3|', '3|2|1|', '');"
                                             : "delete from station where rowid=2;"
                                               "update bus set line1='4|5|' where rowid=1;"));
            // Cities 1 and 2 get 85% of the calls directly. The rest spread over 0 to 3, where
            // city 0 has few rows and city 3 none.
            const std::int32_t cid = random.Chance(85) ? 1 + random.Below(2) : random.Below(4);
            fast.CityID = cid;
            literal.CityID = cid;
            const std::string stop = Key(random, city.stopNames);
            const std::string stop2 = Key(random, city.stopNames);
            const std::string line = Key(random, city.lineNames);
            // Runs from -1 to 12, so it includes numbers that no row can have.
            const std::int32_t number = random.Below(14) - 1;
            std::string what;
            // Takes the store and its pages as arguments, so that the same call can run on either
            // pair. It captures locals of this round by reference and must not outlive it.
            std::function<std::string(TBusDAL&, TBusPages&)> run;
            // ViewHC has three of the 25 values and SearchHC2 two, which makes them come up more
            // often. Only 24 reaches the default.
            switch (random.Below(25)) {
            case 0: what = "ViewLineIndex"; run = [](TBusDAL&, TBusPages& p) { return p.ViewLineIndex(); }; break;
            case 1:
                what = "ViewLineArea";
                // This draw happens when the call runs, not here, which is why the generator is
                // put back between the two runs below.
                run = [&](TBusDAL&, TBusPages& p) { return p.ViewLineArea(random.Pick(city.areaNames)); };
                break;
            case 2: what = "ViewLine " + line; run = [&](TBusDAL&, TBusPages& p) { return p.ViewLine(line); }; break;
            case 3: what = "SearchLine " + line; run = [&](TBusDAL&, TBusPages& p) { return p.SearchLine(line); }; break;
            case 4: what = "ViewStationIndex"; run = [](TBusDAL&, TBusPages& p) { return p.ViewStationIndex(); }; break;
            case 5: what = "ViewStation " + stop; run = [&](TBusDAL&, TBusPages& p) { return p.ViewStation(stop); }; break;
            case 6:
                what = "SearchStation " + stop;
                run = [&](TBusDAL&, TBusPages& p) { return p.SearchStation(stop); };
                break;
            case 7:
                what = "ViewGJLetter";
                run = [&](TBusDAL&, TBusPages& p) {
                    return p.ViewGJLetter(random.Pick(std::vector<std::string>{"L", "Z", "l", "", "Q"}));
                };
                break;
            case 8: what = "ViewHCIndex"; run = [](TBusDAL&, TBusPages& p) { return p.ViewHCIndex(); }; break;
            case 9:
                what = "ViewSearchHC " + stop + " / " + stop2;
                run = [&](TBusDAL&, TBusPages& p) { return p.ViewSearchHC(stop, stop2); };
                break;
            case 10:
            case 11:
            case 12:
                what = "ViewHC " + stop + " / " + stop2;
                run = [&](TBusDAL&, TBusPages& p) { return p.ViewHC(stop, stop2); };
                break;
            case 13: what = "GetLine"; run = [&](TBusDAL& s, TBusPages&) { return Text(s.GetLine(line)); }; break;
            case 14: what = "SearchLine"; run = [&](TBusDAL& s, TBusPages&) { return Text(s.SearchLine(line)); }; break;
            case 15:
                what = "GetStationLine";
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.GetStationLine(stop)); };
                break;
            case 16:
                what = "SearchStation";
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.SearchStation(stop)); };
                break;
            case 17:
                what = "GetStationFromLetter";
                // The first two bytes, not characters: a Chinese name gives an incomplete
                // character, an ASCII name its first two letters.
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.GetStationFromLetter(stop.substr(0, 2))); };
                break;
            case 18:
                what = "GetLineFromID";
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.GetLineFromID(number)); };
                break;
            case 19:
                what = "GetStationFromName";
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.GetStationFromName(stop)); };
                break;
            case 20:
                what = "GetStationFromID";
                run = [&](TBusDAL& s, TBusPages&) {
                    // Two lookups share one outcome, so if either throws, the whole call counts as
                    // that error.
                    return Text(s.GetStationFromID(number)) + "|" + s.GetStationName(number);
                };
                break;
            case 21:
                what = "SearchHC1 " + stop + " / " + stop2;
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.SearchHC1(stop, stop2)); };
                break;
            case 22:
            case 23:
                what = "SearchHC2 " + stop + " / " + stop2;
                run = [&](TBusDAL& s, TBusPages&) { return Text(s.SearchHC2(stop, stop2)); };
                break;
            default:
                what = "GetLineFromArea";
                run = [&](TBusDAL& s, TBusPages&) {
                    return Text(s.GetLineFromArea(random.Pick(city.areaNames))) + Text(s.GetArea(cid));
                };
                break;
            }
            // Both stores draw the same random parameters.
            const TRandom saved = random;
            const std::string expected = Outcome([&] { return run(literal, literalPages); });
            // Goes back to the state before the literal run, so that a draw inside run gives the
            // fast store the same value.
            random = saved;
            const std::string actual = Outcome([&] { return run(fast, fastPages); });
            // Stops at the first difference and prints what is needed to repeat it. The SQL shown
            // is the database as first built; from call 10 on, the change made above comes on top
            // of it.
            ASSERT_EQ(actual, expected) << "seed " << seed << ", call " << call << ", city " << cid << ": " << what
                                        << "\n" << city.sql;
            // rfind with position 0 matches only at the start of the text, so this adds 1 for an
            // answer and 0 for an error.
            fastAnswered += actual.rfind("ok:", 0) == 0;
        }
    }
    // Most calls answer rather than fail, and most files get an index.
    EXPECT_GT(fastAnswered, Databases * CallsPerDatabase / 2);
    // Guards against a test that passes for nothing: of 4000 calls more than 2000 must have
    // answered, and more than 100 of the 200 databases must have a supported index.
    EXPECT_GT(indexed, Databases / 2);
}

} // namespace
} // namespace kestrova
