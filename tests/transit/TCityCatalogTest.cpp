#include "transit/TCityCatalog.h"

#include "support/TestDb.h"
#include "transit/TSqliteConnection.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Names = std::vector<std::string>;

// Rows stored out of number order, a city whose province is missing, and a
// name used twice: the catalog keeps the table's order where the windows
// show it, numbers the cities, and answers the first city of a name.
TEST(TCityCatalog, ListsProvincesAndCitiesAndNumbersACity)
{
    const test::TestDb db(std::string(test::TestDb::Schema())
                          + "insert into province values (2, '福建'), (1, '广东');"
                            "insert into city values (421, 2, '泉州'), (420, 2, '厦门'), (430, 1, '广州'),"
                            " (500, 9, '孤城'), (600, 1, '泉州');");
    TSqliteConnection connection(db.Path());
    const TCityCatalog catalog(connection);

    const auto provinces = catalog.Provinces();
    ASSERT_EQ(provinces.size(), 2U);
    EXPECT_EQ(provinces[0].Pid, 2);
    EXPECT_EQ(provinces[0].Name, "福建");
    EXPECT_EQ(provinces[1].Name, "广东");

    EXPECT_EQ(catalog.CityNamesOf(2), (Names{"泉州", "厦门"}));
    EXPECT_EQ(catalog.CityNamesOf(1), (Names{"广州", "泉州"}));
    EXPECT_EQ(catalog.CityNamesOf(7), Names{});

    Names listed;
    for (const auto& city : catalog.Cities())
        listed.push_back(std::to_string(city.Cid) + city.Name + "/" + city.Province);
    EXPECT_EQ(listed, (Names{"420厦门/福建", "421泉州/福建", "430广州/广东", "500孤城/", "600泉州/广东"}));

    EXPECT_EQ(catalog.CityID("厦门"), 420);
    EXPECT_EQ(catalog.CityID("泉州"), 421);
    EXPECT_EQ(catalog.CityID("无此城"), 0);
}

} // namespace
} // namespace kestrova
