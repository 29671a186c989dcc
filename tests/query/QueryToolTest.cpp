/*
 * Runs the query tool as a program of its own and judges it by what a caller sees: standard
 * output, standard error and exit status. RunTool passes the arguments on, and the ToolRun that
 * comes back is compared with the expected texts. Some tests point the tool at a temporary small
 * city through --db; the others leave that option out and so depend on the tool's own default
 * database.
 */
#include "support/TestDb.h"
#include "support/ToolRun.h"
#include "WorkerHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova {
namespace {

using test::ToolRun;

ToolRun RunTool(const std::vector<std::string>& args)
{
    return test::RunTool(KESTROVA_QUERY_TOOL, args);
}

TEST(QueryTool, WritesThePageAndNothingElse)
{
    test::TestDb db(test::SmallCitySql());
    const ToolRun run = RunTool({"--db", db.Path(), "--app-dir", "/srv/app", "3", "Line=1路"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A search from the back that may start only at index 0 is a starts-with test: a byte before
    // the doctype gives npos.
    EXPECT_EQ(run.out.rfind("<!DOCTYPE", 0), 0U);
    // The closing tag is 7 characters long, so even one newline after it fails here.
    EXPECT_EQ(run.out.substr(run.out.size() - 7), "</html>");
    EXPECT_NE(run.out.find("<link href=\"/srv/app/data/style.css\""), std::string::npos);
    EXPECT_NE(run.out.find("票价<1元"), std::string::npos);

    // A number without a page is no error: the status stays 0 and nothing is printed.
    const ToolRun empty = RunTool({"--db", db.Path(), "15"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

TEST(QueryTool, ShippedSampleShowsXiamen)
{
    const ToolRun run = RunTool({"1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("DoLineArea('思明区')"), std::string::npos);
    EXPECT_NE(run.out.find(std::string("<link href=\"") + KESTROVA_APP_DIR + "/data/style.css\""), std::string::npos);
}

// --lang picks the language of the page's own texts; an unknown one is one
// line on standard error and the page comes in the language the tool would
// have chosen without it (the tests run under LC_ALL=C.UTF-8: Chinese).
TEST(QueryTool, LangChoosesThePageLanguage)
{
    const struct {
        std::vector<std::string> args;
        const char* text;
        bool complains;
    } cases[] = {
        {{"--lang", "en", "5"}, "<h3>Stops by letter:</h3>", false},
        {{"--lang", "zh", "5"}, "<h3>公交站点:</h3>", false},
        {{"--lang", "fr", "5"}, "<h3>公交站点:</h3>", true},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args[1];
        // The whole of standard error is compared, so a second message or a missing line end fails
        // too.
        EXPECT_EQ(run.err, c.complains ? "kestrova-query: unknown language 'fr' in --lang (zh or en), ignored\n" : "");
    }
    // An unknown language is ignored with status 0, but --lang without a value is a usage error.
    EXPECT_EQ(RunTool({"--lang"}).status, 2);
}

TEST(QueryTool, ExitStatusTellsWhatWentWrong)
{
    test::TestDb db(test::SmallCitySql());
    db.Exec("update bus set line1='1|x|' where bid=1;");
    const std::string missing = db.Folder().string() + "/missing.db";
    // Status 1 stands for a lookup that failed, 2 for a call that could not be carried out as
    // given, a missing database included.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--db", db.Path(), "3", "Line=1路"}, 1, "lookup failed"},
        {{"--db", missing, "1"}, 2, "not found"},
        {{}, 2, "no COMMAND"},
        {{"--city"}, 2, "--city"},
        {{"--db", db.Path(), "three"}, 2, "unknown option"},
        {{"--db", db.Path(), "3", "Line"}, 2, "KEY=VALUE"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Asking for a missing database must not leave a new, empty one behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Example"), std::string::npos);
    EXPECT_NE(help.out.find("Chufa is the trip's start"), std::string::npos);
}

} // namespace
} // namespace kestrova
