// The city index on its own: which row each look-up names, the conversion
// errors kept per row and field, and the read transaction of a build.
#include "transit/TCityIndex.h"
#include "support/TestDb.h"
#include "transit/TSqliteConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <type_traits>
#include <vector>

namespace kestrova {
namespace {

// A station row number cannot stand for a line row number, nor the other way
// round, nor can a plain integer stand for either.
template <typename Row>
concept StationRowArgument = requires(const TCityIndex& index, Row row) { index.Station(row); };
template <typename Row>
concept LineRowArgument = requires(const TCityIndex& index, Row row) { index.Line(row); };
static_assert(StationRowArgument<TStationRowId> && !StationRowArgument<TLineRowId>
              && !StationRowArgument<std::uint32_t>);
static_assert(LineRowArgument<TLineRowId> && !LineRowArgument<TStationRowId> && !LineRowArgument<std::uint32_t>);

// Two lines of city 1 whose every number fails to read, each with its own
// texts, so that one row's or one field's error cannot pass for another's.
const std::string Fixture = std::string(test::TestDb::Schema()) + R"sql(
insert into bus values
  (5, 1, 1, '5路', '10|20|', '20|10|', ''),
  ('b1', 1, 1, 'bad1', 'x1|', 'y1|', ''),
  ('b2', 1, 1, 'bad2', 'x2|', 'y2|', '');
insert into station values
  (10, 1, '轮渡', '5|', 'L'),
  ('s1', 1, '坏站', '5|', 'H'),
  (20, 1, '文灶', '5|', 'W');
)sql";

TEST(TCityIndex, RowsAndTheirConversionErrors)
{
    const test::TestDb file(Fixture);
    TSqliteConnection db(file.Path());
    const auto index = TCityIndex::Build(db, 1);
    ASSERT_TRUE(index->Supported());

    const std::optional<TStationRowId> ferry = index->StationBySid(10);
    ASSERT_TRUE(ferry);
    EXPECT_EQ(index->Station(*ferry).Name(), "轮渡");
    EXPECT_EQ(index->StationByName("文灶"), index->StationBySid(20));
    const std::optional<TStationRowId> bad = index->StationByName("坏站");
    ASSERT_TRUE(bad);
    EXPECT_EQ(index->StationError(*bad), "'s1' is not a valid integer value");

    const std::optional<TLineRowId> five = index->LineByBid(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(std::vector<std::int32_t>(index->Line(*five).Go(), index->Line(*five).Go() + 2),
              (std::vector<std::int32_t>{10, 20}));

    struct TCase {
        const char* line;
        std::uint8_t field;
        const char* error;
    };
    for (const TCase& c : {TCase{"bad1", TCityIndex::BidError, "'b1' is not a valid integer value"},
                           TCase{"bad1", TCityIndex::GoError, "'x1' is not a valid integer value"},
                           TCase{"bad1", TCityIndex::BackError, "'y1' is not a valid integer value"},
                           TCase{"bad2", TCityIndex::BidError, "'b2' is not a valid integer value"},
                           TCase{"bad2", TCityIndex::GoError, "'x2' is not a valid integer value"},
                           TCase{"bad2", TCityIndex::BackError, "'y2' is not a valid integer value"}}) {
        SCOPED_TRACE(std::string(c.line) + " field " + std::to_string(c.field));
        const auto rows = index->LinesByName(c.line);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_TRUE(index->Line(rows[0]).flags & c.field);
        EXPECT_EQ(index->LineError(rows[0], c.field), c.error);
    }
}

// A build only reads, and leaves the connection out of any transaction
// whether the index comes out supported or not: a transaction left open
// would pin the reader to one state of the file.
TEST(TCityIndex, BuildEndsItsReadTransaction)
{
    for (const std::string& schema :
         {std::string(test::TestDb::Schema()),
          std::string("create table bus(bid, cid, aid, name, line1, line2, other);"
                      "create table station(sid, cid, name, buses, areas);")}) {
        const test::TestDb file(schema + "insert into station values (1, 1, 'a', '', 'A');");
        TSqliteConnection db(file.Path());
        const bool typed = schema == test::TestDb::Schema();
        EXPECT_EQ(TCityIndex::Build(db, 1)->Supported(), typed);
        EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
    }
}

} // namespace
} // namespace kestrova
