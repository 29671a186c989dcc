#include "transit/TBusDAL.h"
#include "support/TestDb.h"
#include "transit/TransitErrors.h"
#include "support/WriteLockHolder.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// The shared index answers without touching the rows, yet a lookup while
// another process holds the write lock fails just as the statements would,
// and answers again once the lock is gone.
TEST(FastStoreLock, AWarmIndexStillFailsWhileAnotherProcessHoldsTheWriteLock)
{
    test::TestDb db(std::string(test::TestDb::Schema())
                    + "insert into bus values (1, 420, 1, '1路', '10|', '', '');"
                      "insert into station values (10, 420, '轮渡', '1|', 'L');");
    TBusDAL store(TDbConnection::Open(db.Path()));
    store.CityID = 420;
    ASSERT_EQ(store.GetLine("1路").Count(), 1); // the index is built

    {
        const test::WriteLockHolder lock(db.Path());
        try {
            store.GetLine("1路");
            ADD_FAILURE() << "the lookup answered under another process's write lock";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(store.GetLine("1路").Count(), 1);
}

} // namespace
} // namespace kestrova
