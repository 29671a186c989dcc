#pragma once

// A small city database for the page tests and, beside it, the records the
// pages are expected to show from it, written out by hand.
//
// City 1 is the city under test. City 2 shares line names, an area name, a
// letter and even a stop number with city 1 (its rows come first in every
// table), so anything of city 2 on a page of city 1 shows a missing city
// condition. City 3 has no areas.

#include "ExpectedPages.h"
#include "transit/TBusDAL.h"
#include "pages/TBusPages.h"
#include "transit/TDbConnection.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::pagetest {

// Stops of city 1.
inline const std::string Wenzao = "文灶";
inline const std::string Huoche = "火车站";   // on lines 1, 2 and 3; twice on the outbound list of 2
inline const std::string Hubin = "湖滨";
inline const std::string Tom = "Tom's <Bar> & \"Grill\"";
inline const std::string TomUpper = "TOM'S <BAR> & \"GRILL\""; // differs from Tom only in letter case
inline const std::string Jichang = "机场";
inline const std::string Hou = "后\\站";        // a backslash in the name
inline const std::string Jimei = "集美";
inline const std::string Daxue = "大学城";
inline const std::string HubinBei = "湖滨北";   // served by no line
inline const std::string Multi = "多行\n站";     // a line feed in the name

// Line names of city 1.
inline const std::string K2 = "K'2 <快> & 夜";

inline const char* FixtureSql()
{
    return R"sql(
insert into province values (1, '福建');
insert into city values (1, 1, '厦门');
insert into city values (2, 1, '外城');
insert into city values (3, 1, '空城');

insert into area values (10, 0, 2, '思明区');
insert into area values (1, 0, 1, '思明区');
insert into area values (2, 0, 1, '湖里区');
insert into area values (3, 0, 1, 'A&B<区>');
insert into area values (4, 0, 1, '海沧区');

insert into bus values (20, 2, 10, '1路', '101|201', '', '外城');
insert into bus values (21, 2, 1, '外城99路', '101', '', '');
insert into bus values (1, 1, 1, '1路', '101|102|103|', '103|102|101',
  '首班6:00&lt;br/>末班22:00,查*公*交*上*8*6*8*4*公*交*网');
insert into bus values (2, 1, 1, '2路', '102|104|102|103', '', '环线&amp;夜班 &gt; 22点');
insert into bus values (3, 1, 2, '3路', '105', '106|103|102|105', '');
insert into bus values (4, 1, 3, 'K''2 <快> & 夜', '104|112|106', '106|104|', '<i>夜班</i> & 周末');
insert into bus values (5, 1, 2, '5路', '', '', '停运');
insert into bus values (6, 1, 2, '5路', '108|109', NULL, NULL);

insert into station values (101, 2, '外城站', '20|21|', 'W');
insert into station values (201, 2, '湖滨外', '20|', 'H');
insert into station values (101, 1, '文灶', '1|', 'W');
insert into station values (102, 1, '火车站', '1|2|3|', 'H');
insert into station values (103, 1, '湖滨', '1|2|3|', 'H');
insert into station values (104, 1, 'Tom''s <Bar> & "Grill"', '2|4|', 'T');
insert into station values (105, 1, '机场', '3|', 'J');
insert into station values (106, 1, '后\站', '3|4|', 'H');
insert into station values (108, 1, '集美', '6|', 'J');
insert into station values (109, 1, '大学城', '6|', 'D');
insert into station values (110, 1, '湖滨北', '', 'H');
insert into station values (111, 1, '多行' || char(10) || '站', '', 'D');
insert into station values (112, 1, 'TOM''S <BAR> & "GRILL"', '4|', 'T');
)sql";
}

// The lines of city 1 as their pages must show them: the remark after the
// store's cleaning, the stops with their names from city 1.
inline const expected::Line Line1{"1路", "首班6:00<br/>末班22:00", {Wenzao, Huoche, Hubin}, {Hubin, Huoche, Wenzao}};
inline const expected::Line Line2{"2路", "环线&amp;夜班 &gt; 22点", {Huoche, Tom, Huoche, Hubin}, {}};
inline const expected::Line Line3{"3路", "", {Jichang}, {Hou, Hubin, Huoche, Jichang}};
inline const expected::Line Line4{K2, "<i>夜班</i> & 周末", {Tom, TomUpper, Hou}, {Hou, Tom}};
inline const expected::Line Line5{"5路", "停运", {}, {}};
inline const expected::Line Line6{"5路", "", {Jimei, Daxue}, {}};

// Areas of city 1 in table order.
inline const std::vector<std::string> CityAreas{"思明区", "湖里区", "A&B<区>", "海沧区"};

// An app folder whose path needs escaping in the stylesheet link.
inline const std::string AppPath = "/opt/Kestrova & Co/";

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Db = new test::TestDb(std::string(test::TestDb::Schema()) + FixtureSql());
        Connection = TDbConnection::Open(Db->Path());
    }
    static void TearDownTestSuite()
    {
        Connection.reset();
        delete Db;
        Db = nullptr;
    }

    // Pages of the given city, each call on a store of its own as a query
    // worker would have.
    TBusPages& Pages(int cityId = 1, TLanguage language = TLanguage::Chinese)
    {
        FPages.reset();
        FStore = std::make_unique<TBusDAL>(Connection);
        FStore->CityID = cityId;
        FPages = std::make_unique<TBusPages>(*FStore, AppPath, language);
        return *FPages;
    }

    static inline test::TestDb* Db = nullptr;
    static inline std::shared_ptr<TDbConnection> Connection;

private:
    std::unique_ptr<TBusDAL> FStore;
    std::unique_ptr<TBusPages> FPages;
};

} // namespace kestrova::pagetest
