/*
 * Checks the object that page scripts call and the scheme handler that finds app files. Calls go
 * in by name with string arguments; TMyExternal looks the name up, checks the argument count and
 * drives a TBridgeHost step by step. A recording host stands in for the main window and turns each
 * step into a short text, so a test compares one list to check both the steps and their order. The
 * scheme tests need no host: they build a folder tree and look at the path that ResolveFile
 * returns, which is empty for a refusal.
 */
#include "pages/PageFrame.h"
#include "bridge/TKestrovaScheme.h"
#include "bridge/TMyExternal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace kestrova {
namespace {

// Records what the script object asks of the main window, in order.
class TRecordingHost : public TBridgeHost {
public:
    // One entry per call from the script object, such as "click1" or "flag1=1", oldest first.
    std::vector<std::string> Calls;
    bool FailOnClick = false;

    void ClickTab(Tab tab) override
    {
        // Recorded before the throw below, so a click that fails still shows in the list.
        Calls.push_back("click" + std::to_string(static_cast<int>(tab)));
        if (FailOnClick)
            throw std::runtime_error("Cannot open file \"Images/zhandian.bmp\".");
    }
    void SetIndexFlag(Tab tab, int value) override
    {
        Calls.push_back("flag" + std::to_string(static_cast<int>(tab)) + "=" + std::to_string(value));
    }
    void ShowTripBusy() override { Calls.push_back("busy"); }
    void SetBusyCursor() override { Calls.push_back("cursor"); }
    void StartQuery(TCommand command, const std::vector<std::string>& params) override
    {
        std::string call = "query" + std::to_string(NumberOf(command));
        for (const auto& p : params)
            call += " " + p;
        Calls.push_back(call);
    }
    void SetCity(const std::string& name) override { Calls.push_back("city " + name); }
};

// Ids follow the position in the table: the first method is 201 and the fifteenth 215. Inserting a
// method anywhere but at the end would shift the ids after it and fail here.
TEST(TMyExternal, DispatchTableHasTheFifteenMethodsInOrder)
{
    const auto& methods = TMyExternal::Methods();
    ASSERT_EQ(methods.size(), 15U);
    for (std::size_t i = 0; i < methods.size(); ++i)
        EXPECT_EQ(methods[i].dispId, static_cast<std::int32_t>(201 + i));
    // Lookup ignores case, so a page may write DoViewHc or doviewsearchline and still reach the
    // method.
    EXPECT_EQ(TMyExternal::GetIDOfName("DoViewHc")->dispId, 211); // the pages' spelling
    EXPECT_EQ(TMyExternal::GetIDOfName("doviewsearchline")->dispId, 212);
    EXPECT_EQ(TMyExternal::GetIDOfName("DoViewDepartures")->dispId, 213);
    EXPECT_EQ(TMyExternal::GetIDOfName("doviewtimetable")->dispId, 214);
    EXPECT_EQ(TMyExternal::GetIDOfName("DoViewTimedHc")->dispId, 215);
    EXPECT_FALSE(TMyExternal::GetIDOfName("DoNothing"));
    // Only case is forgiven: the trailing space makes this an unknown name.
    EXPECT_FALSE(TMyExternal::GetIDOfName("DoViewHC "));
}

// One script call and the host calls it must lead to, in order.
struct CallCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument type and uses it to print a case; without it a failure would
// show the struct as raw bytes.
void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds nothing of its own; it only ties the parameter type to the tests below.
class TMyExternalCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(TMyExternalCallTest, RunsItsStepsInOrder)
{
    TRecordingHost host;
    TMyExternal external(host);
    const auto result = external.InvokeByName(GetParam().name, GetParam().args);
    EXPECT_EQ(result.code, TMyExternal::S_OK) << result.message;
    // Compares the whole list, so a missing, extra or swapped step fails as well as a wrong one.
    EXPECT_EQ(host.Calls, GetParam().calls);
}

// Tabs: 0 lines, 1 stops, 2 transfers.
INSTANTIATE_TEST_SUITE_P(
    Methods, TMyExternalCallTest,
    ::testing::Values(
        CallCase{"DoLineIndex", {}, {"click0", "query1"}},
        CallCase{"DoLineArea", {"思明区"}, {"click0", "query2 Area=思明区"}},
        CallCase{"DoViewLine", {"1路"}, {"click0", "cursor", "query3 Line=1路"}},
        CallCase{"DoViewSearchLine", {"1"}, {"click0", "cursor", "query4 Line=1"}},
        CallCase{"DoStationIndex", {}, {"flag1=1", "click1", "query5"}},
        CallCase{"DoViewStation", {"O'Neil & <Co>"}, {"flag1=1", "click1", "query6 Station=O'Neil & <Co>"}},
        CallCase{"DoSearchStation", {"a=b"}, {"flag1=1", "click1", "cursor", "query7 Station=a=b"}},
        CallCase{"DoGJLetter", {"X"}, {"flag1=1", "click1", "cursor", "query8 Letter=X"}},
        CallCase{"DoViewHcIndex", {}, {"flag2=1", "click2", "query9"}},
        CallCase{"DoSearchHC", {"轮渡", ""}, {"flag2=1", "click2", "cursor", "query10 Chufa=轮渡 Mudi="}},
        CallCase{"DoViewHc", {"轮渡", "江头"}, {"flag2=1", "click2", "busy", "cursor", "query11 Chufa=轮渡 Mudi=江头"}},
        CallCase{"DoChangeCity", {"泉州"}, {"city 泉州"}},
        CallCase{"DoViewDepartures", {"轮渡", "2026-03-03", "00:10"},
            {"flag1=1", "click1", "cursor", "query12 Station=轮渡 Date=2026-03-03 Time=00:10"}},
        CallCase{"DoViewTimetable", {"1路", ""}, {"click0", "cursor", "query13 Line=1路 Date="}},
        // Like the trip without times: the transfers tab, busy while it searches.
        CallCase{"DoViewTimedHC", {"轮渡", "江头", "2026-03-03", "23:50", "1"},
            {"flag2=1", "click2", "busy", "cursor", "query14 Chufa=轮渡 Mudi=江头 Date=2026-03-03 Time=23:50 Arrive=1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An exception from the host must not reach the script: it comes back as a code together with its
// own text.
TEST(TMyExternal, FailuresBecomeResultCodesWithTheMessage)
{
    TRecordingHost host;
    host.FailOnClick = true;
    TMyExternal external(host);
    // A full run would be flag, click, cursor, query8. The click throws, so the list stops after
    // two entries.
    const auto failed = external.InvokeByName("DoGJLetter", {"A"});
    EXPECT_EQ(failed.code, TMyExternal::E_UNEXPECTED);
    EXPECT_EQ(failed.message, "Cannot open file \"Images/zhandian.bmp\".");
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"flag1=1", "click1"})); // no worker started

    EXPECT_EQ(external.InvokeByName("DoNothing", {}).code, TMyExternal::DISP_E_UNKNOWNNAME);
    // The count has to match exactly: one argument too few fails here, and one too many on the
    // next line.
    EXPECT_EQ(external.InvokeByName("DoViewLine", {}).code, TMyExternal::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(external.InvokeByName("DoLineIndex", {"x"}).code, TMyExternal::DISP_E_BADPARAMCOUNT);

    // The same call through the entry point that returns a map. The host still fails on a click,
    // so the error code has to survive the conversion.
    const QVariantMap viaChannel = external.invoke("doviewline", {"1路"});
    EXPECT_EQ(viaChannel.value("code").toInt(), TMyExternal::E_UNEXPECTED);
}

// ResolveFile answers with the file's canonical path, or with an empty string when it refuses. The
// expected path is made canonical too, because the temporary folder may itself be reached through
// a link.
TEST(TKestrovaScheme, ServesOnlyFilesInsideTheAppFolder)
{
    QTemporaryDir root;
    const QString app = root.path() + "/app";
    QDir().mkpath(app + "/data");
    QDir().mkpath(root.path() + "/secret");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(app + "/data/style.css").open(QIODevice::WriteOnly);
    QFile(root.path() + "/secret/key").open(QIODevice::WriteOnly);
    QFile::link(root.path() + "/secret/key", app + "/data/link");
    // setPath takes the path as plain text, so a percent sign in it would stand for itself. The
    // encoded case further down therefore has to be written out as a full address.
    const auto url = [](const QString& path) {
        QUrl u;
        u.setScheme("kestrova");
        u.setHost("app");
        u.setPath(path);
        return u;
    };
    EXPECT_EQ(TKestrovaScheme::ResolveFile(url(app + "/data/style.css"), app), QFileInfo(app + "/data/style.css").canonicalFilePath());
    EXPECT_EQ(TKestrovaScheme::ResolveFile(url(app + "/data/../../secret/key"), app), "");
    EXPECT_EQ(TKestrovaScheme::ResolveFile(url(app + "/data/link"), app), ""); // a link leading out
    EXPECT_EQ(TKestrovaScheme::ResolveFile(url(app + "/data"), app), "");      // a folder
    // "app2" begins with the app folder's name but is a folder beside it, so a bare prefix
    // comparison would be wrong.
    EXPECT_EQ(TKestrovaScheme::ResolveFile(url(root.path() + "/app2/x"), app), "");
    // The file is the one accepted above; only the scheme differs, and that alone is enough to
    // refuse it.
    EXPECT_EQ(TKestrovaScheme::ResolveFile(QUrl::fromLocalFile(app + "/data/style.css"), app), "");
    // "%2e%2e" and the like decode before the check.
    EXPECT_EQ(TKestrovaScheme::ResolveFile(QUrl("kestrova://app" + app + "/data/%2e%2e/%2e%2e/secret/key"), app), "");
}

// The link address that a page writes for its stylesheet leads back to the
// file, whatever the folder is called, and escapes never lead outside.
TEST(TKestrovaScheme, DecodesTheStylesheetAddressOfAnyFolder)
{
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/secret");
    QFile(root.path() + "/secret/key").open(QIODevice::WriteOnly);
    // Resolving against a page address keeps the scheme and host, so only the path comes from the
    // address under test.
    const auto fetch = [](const QString& address, const QString& app) {
        // Addressed as a page's link is, relative to the page.
        return TKestrovaScheme::ResolveFile(QUrl("kestrova://app/.kestrova-page/1").resolved(QUrl(address)), app);
    };
    for (const QString folder : {"my app", "公交", "100%", "C#", "what?", "50%41", "#%23%25?", "C# 100%", "back\\slash", "tab\there"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString app = root.path() + "/" + folder + "/app";
        ASSERT_TRUE(QDir().mkpath(app + "/data"));
        // The file has to exist: canonicalFilePath gives an empty string for a missing one, which
        // would look the same as a refusal.
        QFile(app + "/data/style.css").open(QIODevice::WriteOnly);
        const auto address = [](const QString& path) {
            return QString::fromStdString(frame::StylesheetAddress(path.toStdString()));
        };
        EXPECT_EQ(fetch(address(app + "/data/style.css"), app), QFileInfo(app + "/data/style.css").canonicalFilePath());
        // Two steps up from the app folder lead to the root and its existing secret/key, so a
        // refusal here does not come from a missing file.
        EXPECT_EQ(fetch(address(app + "/../../secret/key"), app), "");
        // With %2F for the slashes the dots are no separate segments while the address is
        // resolved; they turn into steps up only on decoding, so the check has to come after it.
        EXPECT_EQ(fetch(address(app) + "/data/%2e%2e%2F%2e%2e%2F..%2F..%2Fsecret/key", app), "");
    }
}

} // namespace
} // namespace kestrova
