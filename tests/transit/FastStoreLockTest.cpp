#include "TBusDAL.h"
#include "TestDb.h"
#include "TransitErrors.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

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

    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* handle = nullptr;
        sqlite3_open(db.Path().c_str(), &handle);
        sqlite3_exec(handle, "begin exclusive; update bus set name = name;", nullptr, nullptr, nullptr);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        sqlite3_exec(handle, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    try {
        store.GetLine("1路");
        ADD_FAILURE() << "the lookup answered under another process's write lock";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    (void)!write(release[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    EXPECT_EQ(store.GetLine("1路").Count(), 1);
}

} // namespace
} // namespace kestrova
