/*
 * Runs complete update checks against HTTP and TLS servers inside the test process, with a
 * temporary program folder, a test signing key and a fake window. MakeThread sets up a checker,
 * and RunToEnd starts it and plays the main thread until the run has ended. After that a test
 * compares the requests the server saw, the events the window recorded, the files left in the
 * folder and UpdateState. In these tests that state is 0 when no program was offered, 1 after a
 * verified download and -1 after a failed one. Tests that loop over cases assign a new fake window
 * for a case where its earlier events would disturb the checks.
 */
#include "base/AppPath.h"
#include "update/TCheckUpdateThread.h"
#include "threads/TQueueDispatcher.h"
#include "TestHttpServer.h"
#include "TestTlsServer.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::THttpAnswer;
using test::THttpRequest;
using test::TTestHttpServer;
using TMode = THttpAnswer::TMode;

// The status texts must match the window's byte for byte, because the tests compare whole events
// and look up progress values by the text they came with.
const std::string Starting = "开始更新，下载更新程序";
const std::string Downloaded = "下载更新程序成功,准备更新!";
const std::string Failed = "下载更新程序失败!";
// These are the lines that MakeThread's address gives once %s is filled with the file name and %d
// with ParentID, here 10.
const std::string VersionLine = "GET /UpdateApp.php?App=Update.txt&ParentID=10 HTTP/1.1";
const std::string ProgramLine = "GET /UpdateApp.php?App=Kestrova.exe&ParentID=10 HTTP/1.1";

// Looks for the query part and not just the file name, so a redirect target such as
// /moved/Update.txt does not count as a version request.
bool IsVersionRequest(const THttpRequest& request)
{
    return request.Target().find("App=Update.txt") != std::string::npos;
}

// The update program of the tests: a script that notes where it was started.
std::string Program(std::size_t size = 0)
{
    // The script is 28 bytes long. A larger size is reached with a shell comment, which changes
    // the digest but not what the script does: for 100, "#", 70 times "k" and a line end. The "#"
    // and the line end need two bytes, so a size above 28 must be at least 30.
    std::string program = "#!/bin/sh\npwd > started.txt\n";
    if (program.size() < size)
        program += "#" + std::string(size - program.size() - 2, 'k') + "\n";
    return program;
}

class TCheckUpdateThreadTest : public ::testing::Test {
protected:
    // The main dispatcher and the program folder are set for the whole process, so two of these
    // fixtures must not be alive at the same time.
    TCheckUpdateThreadTest()
    {
        TBaseThread::SetMainDispatcher(FDispatcher);
        SetAppPath(FApp.Path().string());
        std::filesystem::create_directories(FApp.Path() / "data");
    }
    ~TCheckUpdateThreadTest() override
    {
        // The dispatcher is shut down before it is taken out of TBaseThread, and the fixture's
        // members, such as the window, are destroyed after both steps.
        FDispatcher->Shutdown();
        TBaseThread::SetMainDispatcher(nullptr);
    }

    // The version file that announces the program, signed with the test key.
    [[nodiscard]] std::string SignedVersionFile(const std::string& program, const std::string& version = "1.0.0.2") const
    {
        return FKey.VersionFile(version, program);
    }

    // An endpoint that offers the program as a newer version.
    static TTestHttpServer::THandler Offering(const std::string& versionFile, const THttpAnswer& program)
    {
        // The answers are captured by value: the handler is used after this function has returned,
        // when references to temporary arguments would dangle.
        return [versionFile, program](const THttpRequest& request) {
            return IsVersionRequest(request) ? THttpAnswer::Ok(versionFile) : program;
        };
    }

    // An endpoint that offers a newer version once, then answers 503 to
    // every request: the first pass fails at the program, every later one
    // at the version file. Counts the version requests.
    [[nodiscard]] TTestHttpServer::THandler FailingAfterTheFirstVersionFile(std::atomic<int>& versionRequests) const
    {
        // The counter is captured by reference, so it must outlive the server, and it is atomic
        // because the server counts while the test's thread may read it.
        return [versionFile = SignedVersionFile(Program()), &versionRequests](const THttpRequest& request) {
            // The && keeps other requests from being counted. The first version request finds 0
            // and gets the file; from then on the count is above 0 and everything gets 503.
            if (IsVersionRequest(request) && versionRequests++ == 0)
                return THttpAnswer::Ok(versionFile);
            return THttpAnswer::Status(503);
        };
    }

    std::shared_ptr<TCheckUpdateThread> MakeThread(int port)
    {
        auto thread = std::make_shared<TCheckUpdateThread>();
        // The tests read UpdateState and Version after the run, so the thread object must not free
        // itself at its end.
        thread->FreeOnTerminate = false;
        thread->DownLoadPath = "http://127.0.0.1:" + std::to_string(port) + "/UpdateApp.php?App=%s&ParentID=%d";
        thread->ParentID = 10;
        thread->PublicKey = FKey.PublicHex();
        thread->LocalVersion = "1.0.0.1";
        thread->Ui = &FUi;
        // FEnded and FFailure are plain members that RunToEnd reads without a lock, so this
        // callback has to arrive on the test's thread by way of the dispatcher.
        thread->OnTerminate = [this](TBaseThread& ended) {
            FEnded = true;
            FFailure = ended.FatalMessage();
        };
        return thread;
    }

    // Runs the thread with the test's thread as the main thread until its
    // run has ended; between the steps, poke() may act as the main thread.
    void RunToEnd(const std::shared_ptr<TCheckUpdateThread>& thread, const std::function<void()>& poke = {})
    {
        // Cleared for each run, since a value left by an earlier run of the same test would end
        // the loop at once.
        FEnded = false;
        thread->Start();
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!FEnded && std::chrono::steady_clock::now() < deadline) {
            // The short slices return control every 10 ms or so, which gives poke its turn while
            // the run is still going on.
            FDispatcher->ProcessUntil([this] { return FEnded; }, 10ms);
            if (poke)
                poke();
        }
        // A fatal failure leaves this helper but not the test that called it, so the checks after
        // RunToEnd still run and may fail as well.
        ASSERT_TRUE(FEnded) << "the update run did not end";
        // The end has been reported, but the thread itself may still be on its way out; its fields
        // are read after it has been waited for.
        thread->WaitFor();
        EXPECT_EQ(FFailure, "");
        EXPECT_FALSE(FUi.OffMainThread) << "the window was touched off the main thread";
    }

    [[nodiscard]] bool Saved(const std::string& name) const { return std::filesystem::exists(FApp.Path() / name); }

    test::TempFolder FApp;
    test::TReleaseKey FKey;
    // Threads hold a pointer to this object. The tests reset it by assigning a new value, which
    // keeps the address the same.
    test::TFakeUi FUi;
    std::shared_ptr<TQueueDispatcher> FDispatcher = std::make_shared<TQueueDispatcher>();
    bool FEnded = false;
    std::string FFailure;
};

TEST_F(TCheckUpdateThreadTest, AsksForTheVersionFileWithTheExactRequest)
{
    // The announced version equals the local one, so the run stops after this request and nothing
    // but the version file is fetched.
    const std::string versionFile = SignedVersionFile(Program(), "1.0.0.1");
    TTestHttpServer server([&](const THttpRequest&) { return THttpAnswer::Ok(versionFile); });
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].line, VersionLine);
    // Multimaps compare equal whatever the order of different header names, but a header that is
    // missing, repeated or added makes them differ.
    const std::multimap<std::string, std::string> expected = {
        {"Host", "127.0.0.1:" + std::to_string(server.Port())},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 1.1.4322)"},
        {"Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*"},
        {"Accept-Language", "zh-cn"},
        {"Content-Type", "application/x-www-form-urlencoded"},
    };
    const std::multimap<std::string, std::string> sent(requests[0].headers.begin(), requests[0].headers.end());
    EXPECT_EQ(sent, expected);

    // Not newer: the version file stays, nothing is shown.
    EXPECT_EQ(test::ReadBytes(FApp.File("data/Update.txt")), versionFile);
    EXPECT_FALSE(FUi.Shown());
    EXPECT_EQ(thread->UpdateState(), 0);
    EXPECT_EQ(thread->Version(), "1.0.0.1");
}

TEST_F(TCheckUpdateThreadTest, FollowsRedirectsAndSendsCookiesBack)
{
    const std::string program = Program();
    const std::string versionFile = SignedVersionFile(program);
    // The first request is redirected and sets one cookie, the target sets a second one, and the
    // program request must then carry both.
    TTestHttpServer server([&](const THttpRequest& request) {
        if (request.Target() == "/moved/Update.txt") {
            THttpAnswer answer = THttpAnswer::Ok(versionFile);
            answer.headers.emplace_back("Set-Cookie", "step=2; Path=/");
            return answer;
        }
        if (IsVersionRequest(request)) {
            THttpAnswer answer = THttpAnswer::Redirect("/moved/Update.txt");
            answer.headers.emplace_back("Set-Cookie", "sid=abc; Path=/");
            return answer;
        }
        return THttpAnswer::Ok(program);
    });
    // The answer is Cancel, so the program is not started and can be compared on disk afterwards.
    FUi.RestartAnswer = false;
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    const auto requests = server.Requests();
    ASSERT_EQ(server.RequestLines(),
              (std::vector<std::string>{VersionLine, "GET /moved/Update.txt HTTP/1.1", ProgramLine}));
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc");
    // Each cookie is looked for by itself, so the test does not depend on their order in the
    // header.
    const std::string cookies = requests[2].Header("Cookie");
    EXPECT_NE(cookies.find("sid=abc"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("step=2"), std::string::npos) << cookies;
    // The redirect's own body is not part of the version file.
    EXPECT_EQ(test::ReadBytes(FApp.File("data/Update.txt")), versionFile);
    // Cancel: the window closes and the verified program stays.
    EXPECT_EQ(FUi.Events.back(), "close");
    EXPECT_EQ(thread->UpdateState(), 1);
    EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);
}

TEST_F(TCheckUpdateThreadTest, AnHttpsEndpointStaysOnHttpsWithCheckedCertificates)
{
    // A signed version file that names no newer version: taken, nothing shown.
    const std::string versionFile = SignedVersionFile(Program(), "1.0.0.1");
    // This server would hand out an acceptable file. If the checker followed the redirect to plain
    // HTTP, the file would be saved and the request would show in its list.
    TTestHttpServer plain([&](const THttpRequest&) { return THttpAnswer::Ok(versionFile); });
    test::TTestTlsServer secure(TTestHttpServer::ClosedPort());
    // Builds a raw response. A call without a body, as for the redirect, announces a length of 0,
    // so the client does not wait for more.
    const auto answer = [](const std::string& head, const std::string& body = {}) {
        return head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    secure.Answer("moved.txt", answer("HTTP/1.1 200 OK", versionFile));
    struct TCase {
        const char* name;
        std::string location;
        bool trusted;
        bool taken;
    };
    // The location and the trust in the certificate vary one at a time against the first case,
    // which must succeed; this shows that the refusals come from the one thing that was changed.
    const std::vector<TCase> cases = {
        {"to https", secure.BaseUrl() + "/moved.txt", true, true},
        {"to plain http", plain.BaseUrl() + "/moved.txt", true, false},
        {"certificate not trusted", secure.BaseUrl() + "/moved.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        secure.Answer("UpdateApp.php?App=Update.txt&ParentID=10",
                      answer("HTTP/1.1 302 Found\r\nLocation: " + c.location));
        // Port 0 is a filler, as the address that MakeThread builds is replaced on the next line.
        auto thread = MakeThread(0);
        thread->DownLoadPath = secure.BaseUrl() + "/UpdateApp.php?App=%s&ParentID=%d";
        thread->CaFile = c.trusted ? secure.CaFile() : std::string();
        RunToEnd(thread);
        // The first case leaves a saved file behind, so the refused cases also show that a run
        // removes the version file of an earlier one.
        EXPECT_EQ(Saved("data/Update.txt"), c.taken);
        EXPECT_FALSE(FUi.Shown());
    }
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(TCheckUpdateThreadTest, ASignedNewerProgramIsSavedAndStartedOnOk)
{
    const std::string program = Program();
    TTestHttpServer server(Offering(SignedVersionFile(program), THttpAnswer::Ok(program)));
    FUi.RestartAnswer = true;
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{VersionLine, ProgramLine}));
    // The whole list is compared, so its order counts too: the window is cleared and shown before
    // the download, and the question comes after the success text.
    EXPECT_EQ(FUi.Events, (std::vector<std::string>{"update ", "show " + Starting + " 1.0.0.2", "update " + Starting,
                                                    "update " + Downloaded, "ask restart", "quit"}));
    EXPECT_EQ(thread->UpdateState(), 1);
    EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);

    // The program runs on its own, in the program folder.
    EXPECT_EQ(test::WaitForLine(FApp.File("started.txt")), FApp.Path().string() + "\n");
}

// Most servers keep the connection open for the next request; the client
// closes it when the run ends, whichever way it ends, and that close must
// find the client whole (under AddressSanitizer a freed client shows here).
TEST_F(TCheckUpdateThreadTest, AConnectionKeptOpenIsClosedWhenTheRunEnds)
{
    // The three cases end the run by different ways: the program quits, the window closes, or
    // nothing was offered at all.
    const std::string program = Program();
    struct TCase {
        const char* name;
        std::string version;
        bool restart;
        std::string last; // the last thing the window heard; empty: nothing shown
    };
    const std::vector<TCase> cases = {
        {"OK", "1.0.0.2", true, "quit"},
        {"Cancel", "1.0.0.2", false, "close"},
        {"not newer", "1.0.0.1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new window the "not newer" case would still find the events of the case before
        // it.
        FUi = test::TFakeUi();
        FUi.RestartAnswer = c.restart;
        THttpAnswer versionFile = THttpAnswer::Ok(SignedVersionFile(program, c.version));
        THttpAnswer programFile = THttpAnswer::Ok(program);
        // Both answers leave the connection open, so the client still holds it when the run is
        // over and has to close it itself.
        versionFile.keepAlive = programFile.keepAlive = true;
        TTestHttpServer server([&](const THttpRequest& request) {
            return IsVersionRequest(request) ? versionFile : programFile;
        });
        auto thread = MakeThread(server.Port());
        RunToEnd(thread);
        if (c.last.empty())
            EXPECT_FALSE(FUi.Shown());
        else
            EXPECT_EQ(FUi.Events.back(), c.last);
    }
}

TEST_F(TCheckUpdateThreadTest, TheVersionFileMustBeSignedAsAWhole)
{
    const std::string program = Program();
    const std::string digest = test::TReleaseKey::DigestLine(program);
    // A file that passes has three lines: the version, the sha256 digest of the program, and a
    // signature over the two lines before it. The signed text uses LF line ends whatever the file
    // uses, which is why the LF and CR forms pass too.
    const std::string good = SignedVersionFile(program);
    test::TReleaseKey otherKey;
    // The signed file of an older release, with a newer version written over
    // its first line.
    std::string forged = SignedVersionFile(program, "1.0.0.0");
    // The new version has the same 7 characters as the old one, so just the version differs and
    // the rest of the file, signature included, stays in place.
    forged.replace(0, 7, "9.9.9.9");
    std::string digestChanged = good;
    // "sha256" and the tab are 7 characters, so this is the place of the first digest digit.
    const auto digestAt = digestChanged.find("sha256\t") + 7;
    // Swapping one hex digit for another keeps the digest line well formed, so the refusal must
    // come from the signature.
    digestChanged[digestAt] = digestChanged[digestAt] == '0' ? '1' : '0';
    // The 40 bytes are the final CR LF and 38 of the 128 signature digits, which leaves 90.
    std::string truncated = good.substr(0, good.size() - 40);
    struct TCase {
        const char* name;
        std::string versionFile;
        bool requested; // the program is asked for
        bool refused;   // the check ends silently, with a line on standard error
    };
    // Where the form is at fault, as with the short digest or the absent sha256 line, the
    // signature itself fits the text, so the check of the form has to catch it. The CR file is 3
    // bytes shorter than the CR LF one, one for each line, and cutting at 4 less removes the last
    // line end too. Signed files whose version is not newer, has another number of parts or is
    // empty are not refused: the check ends without a word.
    const std::vector<TCase> cases = {
        {"good", good, true, false},
        {"good, LF line ends", FKey.VersionFile("1.0.0.2", program, "\n"), true, false},
        {"good, CR line ends, no line end at the end", FKey.VersionFile("1.0.0.2", program, "\r").substr(0, good.size() - 4),
         true, false},
        {"forged version with an old signature", forged, false, true},
        {"digest changed after signing", digestChanged, false, true},
        {"digest not 64 hex digits", FKey.SignedLines("1.0.0.2", digest.substr(0, digest.size() - 1)), false, true},
        {"no sha256 line", "1.0.0.2\r\n" + FKey.SignatureLine("1.0.0.2\n") + "\r\n", false, true},
        {"no signature", "1.0.0.2\r\n" + digest + "\r\n", false, true},
        {"signature by another key", otherKey.VersionFile("1.0.0.2", program), false, true},
        {"signature not hexadecimal", "1.0.0.2\r\n" + digest + "\r\ned25519\t" + std::string(128, 'g'), false, true},
        {"the old form: a signature of the program only", "1.0.0.2\r\n" + FKey.SignatureLine(program) + "\r\n", false,
         true},
        {"binary", std::string("\x7f" "ELF\0\1\2\3", 8), false, true},
        {"unsigned, newer", "1.0.0.2\r\n", false, true},
        {"an error page with status 200", "<html><body><h1>Error 500</h1>Update.txt</body></html>\n", false, true},
        {"a network's login page", "<!DOCTYPE html>\n<html>\n<head><title>Hotel Wi-Fi</title></head>\n"
                                   "<body><form action=\"/login\"><input name=\"room\"></form></body>\n</html>\n",
         false, true},
        {"truncated in the signature", truncated, false, true},
        {"signed, not newer", SignedVersionFile(program, "1.0.0.1"), false, false},
        {"signed, older", SignedVersionFile(program, "1.0.0.0"), false, false},
        {"signed, other number of parts", SignedVersionFile(program, "1.0.1"), false, false},
        {"signed, no version on the first line", SignedVersionFile(program, ""), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        // Cancel keeps the saved program in place, so the accepted cases can compare it after the
        // run.
        FUi.RestartAnswer = false;
        TTestHttpServer server(Offering(c.versionFile, THttpAnswer::Ok(program)));
        auto thread = MakeThread(server.Port());
        ::testing::internal::CaptureStderr();
        RunToEnd(thread);
        // This also ends the capture, which must happen before the next case starts a new one.
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::vector<std::string> requested =
            c.requested ? std::vector<std::string>{VersionLine, ProgramLine} : std::vector<std::string>{VersionLine};
        EXPECT_EQ(server.RequestLines(), requested);
        // The file as it came is kept for a look; nothing of it was used.
        EXPECT_EQ(test::ReadBytes(FApp.File("data/Update.txt")), c.versionFile);
        if (c.requested) {
            EXPECT_EQ(thread->UpdateState(), 1);
            EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);
        } else {
            // Nothing on screen, whether refused or merely not newer.
            EXPECT_FALSE(FUi.Shown());
            EXPECT_EQ(thread->UpdateState(), 0);
        }
        if (c.refused) {
            // One line end in the text means one message, however many things are wrong with the
            // file.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            // rfind with position 0 can match at the very start and nowhere else, so this tests
            // for a prefix.
            EXPECT_EQ(said.rfind("Kestrova: update check ended: version file refused: ", 0), 0U) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

TEST_F(TCheckUpdateThreadTest, WithoutAValidPublicKeyNothingIsAsked)
{
    TTestHttpServer server(Offering(SignedVersionFile(Program()), THttpAnswer::Ok(Program())));
    // In turn: an empty key, 62 digits, 66 digits, 64 characters that are not hexadecimal, and 64
    // characters of which the first is a space. The last one has the right length, but a parser
    // that skips blanks could let it through.
    for (const std::string& key : {std::string(), FKey.PublicHex().substr(2), FKey.PublicHex() + "00",
                                   std::string(64, 'g'), " " + FKey.PublicHex().substr(1)}) {
        SCOPED_TRACE(key);
        auto thread = MakeThread(server.Port());
        thread->PublicKey = key;
        ::testing::internal::CaptureStderr();
        RunToEnd(thread);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Kestrova: no update check: [Update] PublicKey must be 64 hexadecimal digits\n");
    }
    // The key is judged before the network is used; the server was ready to offer a program in all
    // five runs.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(FUi.Shown());
}

TEST_F(TCheckUpdateThreadTest, OkStartsTheVerifiedProgramAndEndsCancelKeepsIt)
{
    const std::string program = Program();
    // These bytes are signed like any other program, so they pass the verification and fail when
    // they are to be started.
    const std::string broken = std::string("\x7f" "ELF broken", 11);
    struct TCase {
        const char* name;
        std::string program;
        bool ok;
        std::vector<std::string> ending;
        bool started;
    };
    const std::vector<TCase> cases = {
        // The program ends at once, asking nothing more.
        {"OK", program, true, {"ask restart", "quit"}, true},
        // The window closes; the verified file stays for a later look.
        {"Cancel", program, false, {"ask restart", "close"}, false},
        // A program that cannot be started: say so and keep running.
        {"OK, cannot be started", broken, true, {"ask restart", "cannot start", "close"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        FUi.RestartAnswer = c.ok;
        // A note left by the OK case would make the Cancel case look as if its program had been
        // started.
        std::filesystem::remove(FApp.File("started.txt"));
        TTestHttpServer server(Offering(SignedVersionFile(c.program), THttpAnswer::Ok(c.program)));
        auto thread = MakeThread(server.Port());
        RunToEnd(thread);

        EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{VersionLine, ProgramLine}));
        // Takes as many events from the end as the case expects. The minimum keeps the iterator
        // inside the list: with one event and two expected, the one is taken and the comparison
        // fails.
        const std::vector<std::string> ending(FUi.Events.end() - std::min(FUi.Events.size(), c.ending.size()),
                                              FUi.Events.end());
        EXPECT_EQ(ending, c.ending);
        EXPECT_EQ(thread->UpdateState(), 1);
        EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), c.program);
        // Only the owner may read, write or run it.
        EXPECT_EQ(std::filesystem::status(FApp.File("Kestrova.bak")).permissions(), std::filesystem::perms::owner_all);
        if (c.started)
            EXPECT_EQ(test::WaitForLine(FApp.File("started.txt")), FApp.Path().string() + "\n");
        else
            EXPECT_FALSE(Saved("started.txt"));
    }
}

TEST_F(TCheckUpdateThreadTest, WhatIsStartedIsWhatWasVerified)
{
    // The two scripts write different words to the same file, so the word that arrives tells which
    // of them ran.
    const std::string program = "#!/bin/sh\necho verified > started.txt\n";
    TTestHttpServer server(Offering(SignedVersionFile(program), THttpAnswer::Ok(program)));
    FUi.RestartAnswer = true;
    // While the question waits, another program takes the file's name.
    FUi.BeforeRestartAnswer = [this] {
        const std::string swapped = FApp.File("swapped");
        test::WriteBytes(swapped, "#!/bin/sh\necho swapped > started.txt\n");
        std::filesystem::permissions(swapped, std::filesystem::perms::owner_all);
        // The rename moves the name to another file and leaves the verified one as it was for
        // whoever holds it open. Writing into Kestrova.bak would change the verified bytes
        // themselves.
        std::filesystem::rename(swapped, FApp.File("Kestrova.bak"));
    };
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    EXPECT_EQ(FUi.Events.back(), "quit");
    EXPECT_EQ(test::WaitForLine(FApp.File("started.txt")), "verified\n");
}

TEST_F(TCheckUpdateThreadTest, AFailedOrUntrustedProgramIsNeverKept)
{
    const std::string program = Program();
    // At one byte a second these 628 bytes would take over ten minutes, longer than RunToEnd
    // waits. A limit of 2 seconds on silence alone would not end it, since a byte comes each
    // second; the time-out has to cut a transfer that still moves.
    THttpAnswer trickle = THttpAnswer::Ok(program + std::string(600, '#'));
    trickle.block = 1;
    trickle.pause = 1000ms;
    // 4096 bytes against a cap of 4095, one byte too many. With no length announced, the excess
    // can be noticed only while the body is read.
    THttpAnswer tooBigUnannounced = THttpAnswer::Ok(Program(4096));
    tooBigUnannounced.announceLength = false;
    // The defaults let a case name just its answer and run with 30 seconds and the normal cap.
    struct TCase {
        const char* name;
        THttpAnswer answer;
        long timeout = 30;
        std::uint64_t maxBytes = TCheckUpdateThread::DefaultMaxBytes;
    };
    // The 404 and 500 answers carry the right program as their body, so the status alone must be
    // enough to fail them.
    const std::vector<TCase> cases = {
        {"other bytes than signed", THttpAnswer::Ok(Program(100))},
        {"one byte more than signed", THttpAnswer::Ok(program + "\n")},
        {"empty program", THttpAnswer::Ok("")},
        {"not found", THttpAnswer::Status(404, program)},
        {"server error", THttpAnswer::Status(500, program)},
        {"connection dropped mid-body", THttpAnswer::Of(TMode::DropMidBody)},
        {"connection dropped at once", THttpAnswer::Of(TMode::DropAtOnce)},
        {"no answer within the time-out", THttpAnswer::Of(TMode::Hang), 1},
        {"a trickle of one byte a second", trickle, 2},
        {"announced length over the cap", THttpAnswer::Ok(Program(4096)), 30, 4095},
        {"no length, body over the cap", tooBigUnannounced, 30, 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        TTestHttpServer server(Offering(SignedVersionFile(program), c.answer));
        auto thread = MakeThread(server.Port());
        thread->ReadTimeoutSeconds = c.timeout;
        thread->MaxBytes = c.maxBytes;
        RunToEnd(thread);
        EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{VersionLine, ProgramLine}));
        // The full list shows that "ask restart" does not occur: a program that failed is not
        // offered for starting.
        EXPECT_EQ(FUi.Events, (std::vector<std::string>{"update ", "show " + Starting + " 1.0.0.2",
                                                        "update " + Starting, "update " + Failed, "ask retry",
                                                        "close"}));
        EXPECT_EQ(thread->UpdateState(), -1);
        // The bar does not stay full after a failure.
        EXPECT_EQ(FUi.ProgressWith(Failed), std::vector<std::int32_t>{0});
        EXPECT_FALSE(Saved("Kestrova.bak"));
    }
}

TEST_F(TCheckUpdateThreadTest, AnyThingInTheProgramFilesPlaceFailsTheDownload)
{
    // A folder that cannot be deleted stands where the program would go: the
    // file is only ever made new, never opened as it is.
    std::filesystem::create_directories(FApp.Path() / "Kestrova.bak" / "inside");
    const std::string program = Program();
    TTestHttpServer server(Offering(SignedVersionFile(program), THttpAnswer::Ok(program)));
    // A plain remove fails on a folder that is not empty, so the name stays taken and the new file
    // cannot be made.
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);
    EXPECT_EQ(thread->UpdateState(), -1);
    EXPECT_EQ(FUi.Events.back(), "close");
    // Shows that the way was not cleared by deleting the folder with its contents.
    EXPECT_TRUE(std::filesystem::is_directory(FApp.Path() / "Kestrova.bak" / "inside"));
}

TEST_F(TCheckUpdateThreadTest, AHugeBodyIsRefusedAtTheCapInLittleMemory)
{
    struct TCase {
        const char* name;
        bool announceLength;
    };
    for (const TCase c : {TCase{"no length", false}, TCase{"announced length", true}}) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        // 600 MB made up as it goes out, against the default cap of 256 MiB.
        THttpAnswer huge;
        // 600,000,000 bytes against a cap of 268,435,456. The server shares this process, so a
        // body held ready in its memory would spoil the measurement below.
        huge.generated = std::uint64_t{600} * 1000 * 1000;
        huge.announceLength = c.announceLength;
        TTestHttpServer server(Offering(SignedVersionFile(Program()), huge));
        auto thread = MakeThread(server.Port());
        // The bounds below are worked out for 256 MiB, so a changed default must stop the test
        // here.
        ASSERT_EQ(thread->MaxBytes, std::uint64_t{256} * 1024 * 1024);
        const std::int64_t baseline = test::ResidentKiB("VmRSS");
        // The peak otherwise counts from the start of the process, and an earlier test's peak
        // could hide the growth of this run. The reset therefore comes after the baseline is read
        // and right before the run.
        test::ResetPeakResident();
        RunToEnd(thread);
        const std::int64_t peak = test::ResidentKiB("VmHWM");
        RecordProperty(std::string("peak_growth_kib_") + (c.announceLength ? "announced" : "no_length"),
                       std::to_string(peak - baseline));

        EXPECT_EQ(thread->UpdateState(), -1);
        EXPECT_FALSE(Saved("Kestrova.bak"));
        if (c.announceLength) {
            // Refused on the announced length: no more body was read than
            // the socket buffers took in.
            EXPECT_LT(server.BodyBytesSent(), std::uint64_t{32} * 1024 * 1024);
        } else {
            // Cut at the cap.
            EXPECT_GE(server.BodyBytesSent(), thread->MaxBytes);
            // The server may have sent more than the client read, since the socket buffers take
            // some in; 32 MiB is the allowance for that.
            EXPECT_LT(server.BodyBytesSent(), thread->MaxBytes + 32 * 1024 * 1024);
        }
        // Held in memory, the body alone would add 256 MiB.
        EXPECT_LT(peak - baseline, 96 * 1024) << "baseline " << baseline << " KiB, peak " << peak << " KiB";
    }
}

TEST_F(TCheckUpdateThreadTest, ABadVersionAnswerEndsTheCheckSilently)
{
    const std::string program = Program();
    std::string huge = SignedVersionFile(program);
    // Each padding line has 14 bytes, so the loop ends between 65537 and 65550 bytes, just over
    // the limit of 65536.
    while (huge.size() <= 64 * 1024)
        huge += "padding line\r\n";
    THttpAnswer hugeUnannounced = THttpAnswer::Ok(huge);
    hugeUnannounced.announceLength = false;

    struct TCase {
        const char* name;
        THttpAnswer answer;
        // Compared as a prefix, so a case may give the start of the message. An empty reason
        // accepts any wording after the fixed part.
        std::string reason; // how the line on standard error goes on
        bool serverDown = false;
        long timeout = 30;
    };
    // The 404 and 500 answers carry a correctly signed file, which must not be used because of the
    // status.
    const std::vector<TCase> cases = {
        {"empty answer", THttpAnswer::Ok(""), "empty answer"},
        {"not found", THttpAnswer::Status(404, SignedVersionFile(program)), "HTTP status 404"},
        {"server error", THttpAnswer::Status(500, SignedVersionFile(program)), "HTTP status 500"},
        {"server down", THttpAnswer::Ok(SignedVersionFile(program)), "Couldn't connect", true},
        {"too big", THttpAnswer::Ok(huge), "answer larger than 65536 bytes"},
        {"too big without a length", hugeUnannounced, "answer larger than 65536 bytes"},
        {"connection dropped", THttpAnswer::Of(TMode::DropMidBody), ""},
        {"no answer within the time-out", THttpAnswer::Of(TMode::Hang), "Timeout", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        TTestHttpServer server([&](const THttpRequest& request) {
            return IsVersionRequest(request) ? c.answer : THttpAnswer::Ok(program);
        });
        // For the case of a server that is down, the thread gets a port where nothing listens; the
        // server above is still made but must see no request.
        auto thread = MakeThread(c.serverDown ? TTestHttpServer::ClosedPort() : server.Port());
        thread->ReadTimeoutSeconds = c.timeout;
        ::testing::internal::CaptureStderr();
        RunToEnd(thread);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("Kestrova: update check ended: no version file: " + c.reason, 0), 0U) << said;
        EXPECT_EQ(server.RequestLines().size(), c.serverDown ? 0U : 1U);
        EXPECT_FALSE(FUi.Shown());
        EXPECT_EQ(thread->UpdateState(), 0);
        // An answer that fails in transfer is not saved, unlike a complete file that is refused
        // for its signature.
        EXPECT_FALSE(Saved("data/Update.txt"));
        EXPECT_FALSE(Saved("Kestrova.bak"));
    }
}

TEST_F(TCheckUpdateThreadTest, StopCutsTheRequestInProgress)
{
    // 4 MiB in blocks of 4096 bytes are 1024 blocks, and with 20 ms after each the download lasts
    // about 20 seconds, long enough for Stop to come in the middle.
    const std::string program = Program(4 * 1024 * 1024);
    THttpAnswer slow = THttpAnswer::Ok(program);
    slow.block = 4096;
    slow.pause = 20ms;
    struct TCase {
        const char* name;
        THttpAnswer versionAnswer;
        bool shown;
    };
    const std::vector<TCase> cases = {
        // The window is still hidden: the check just ends.
        {"during the version request", THttpAnswer::Of(TMode::Hang), false},
        // The download fails; the question still comes, but the run ends
        // whatever the answer, because it is terminated.
        {"during the program download", THttpAnswer::Ok(SignedVersionFile(program)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        // Yes would normally start another pass, so an end of the run after this answer shows that
        // Stop outweighs it.
        FUi.RetryAnswers = {true};
        TTestHttpServer server([&](const THttpRequest& request) {
            return IsVersionRequest(request) ? c.versionAnswer : slow;
        });
        auto thread = MakeThread(server.Port());
        // Only Stop can end these requests before the test gives up.
        thread->ReadTimeoutSeconds = 3600;
        bool stopped = false;
        RunToEnd(thread, [&] {
            const auto progress = FUi.ProgressWith(Starting);
            // Stop must hit a request that is under way. For the download that is a percentage
            // above 0; for the version request it is enough that the server has received it,
            // because its answer hangs.
            const bool busy = c.shown ? std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0; })
                                      : !server.Requests().empty();
            // RunToEnd calls this again and again; the flag lets Stop go out once.
            if (!stopped && busy) {
                stopped = true;
                thread->Stop();
            }
        });
        EXPECT_TRUE(stopped);
        EXPECT_EQ(server.RequestLines().size(), c.shown ? 2U : 1U);
        // Less than the whole body was sent, so the transfer was cut and not merely ignored after
        // its end.
        EXPECT_LT(server.BodyBytesSent(), program.size());
        EXPECT_FALSE(Saved("Kestrova.bak"));
        if (c.shown) {
            // No "close" follows the question, as it does in an ordinary failure, because the run
            // has been terminated.
            EXPECT_EQ(FUi.Events.back(), "ask retry");
            EXPECT_EQ(thread->UpdateState(), -1);
        } else {
            EXPECT_FALSE(FUi.Shown());
        }
    }
}

TEST_F(TCheckUpdateThreadTest, YesStartsTheNextPassAtOnceAndAPassThatFailsAgainWaits)
{
    const std::string program = Program();
    const std::string versionFile = SignedVersionFile(program);
    // Version answers in turn: newer, an error, newer; program answers: an
    // error, then the program.
    std::deque<THttpAnswer> versionAnswers = {THttpAnswer::Ok(versionFile), THttpAnswer::Status(500),
                                              THttpAnswer::Ok(versionFile)};
    // Pass one gets the version file and a 404 for the program. Pass two, at once after Yes, gets
    // a 500 for the version file. Pass three, after the wait of a second, gets both and succeeds.
    std::deque<THttpAnswer> programAnswers = {THttpAnswer::Status(404), THttpAnswer::Ok(program)};
    std::mutex answersMutex;
    TTestHttpServer server([&](const THttpRequest& request) {
        // Requests may be handled outside the test's thread, so looking at the front answer and
        // removing it must be one step.
        const std::lock_guard lock(answersMutex);
        auto& answers = IsVersionRequest(request) ? versionAnswers : programAnswers;
        // A request beyond the plan gets a 500 and shows up in the list of requests; taking the
        // front of an empty deque would be undefined.
        if (answers.empty())
            return THttpAnswer::Status(500);
        THttpAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    });
    FUi.RetryAnswers = {true};
    FUi.RestartAnswer = false;
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    // Five requests for three passes: the middle one stops at its version file and does not ask
    // for the program.
    EXPECT_EQ(server.RequestLines(),
              (std::vector<std::string>{VersionLine, ProgramLine, VersionLine, VersionLine, ProgramLine}));
    const std::string show = "show " + Starting + " 1.0.0.2";
    EXPECT_EQ(FUi.Events,
              (std::vector<std::string>{"update ", show, "update " + Starting, "update " + Failed, "ask retry",
                                        // the passes after Yes, in the window that is still shown: the
                                        // first at once, the next after a second
                                        "update 1秒后重试", show, "update " + Starting, "update " + Downloaded,
                                        "ask restart", "close"}));
    EXPECT_EQ(thread->UpdateState(), 1);
    EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);
}

TEST_F(TCheckUpdateThreadTest, AFailingEndpointIsAskedAgainOnlyAfterGrowingPauses)
{
    std::atomic<int> versionRequests{0};
    TTestHttpServer server(FailingAfterTheFirstVersionFile(versionRequests));
    FUi.RetryAnswers = {true};
    auto thread = MakeThread(server.Port());
    std::optional<std::chrono::steady_clock::time_point> yes;
    RunToEnd(thread, [&] {
        // The fake window uses up its one answer when the question is asked, so an empty list
        // marks the moment of Yes.
        if (!yes && FUi.RetryAnswers.empty())
            yes = std::chrono::steady_clock::now();
        // Passes start at 0, 1 and 3 seconds after Yes, the next at 7.
        if (yes && std::chrono::steady_clock::now() - *yes > 3500ms)
            thread->Stop();
    });

    // Without pauses this would be thousands of requests.
    EXPECT_GE(versionRequests.load(), 3);
    EXPECT_LE(versionRequests.load(), 5);
    // The status line counts the wait down.
    for (const char* info : {"1秒后重试", "2秒后重试", "4秒后重试"})
        EXPECT_NE(std::find(FUi.Events.begin(), FUi.Events.end(), std::string("update ") + info), FUi.Events.end())
            << info;
}

TEST_F(TCheckUpdateThreadTest, StopEndsTheWaitBeforeTheNextPass)
{
    std::atomic<int> versionRequests{0};
    TTestHttpServer server(FailingAfterTheFirstVersionFile(versionRequests));
    FUi.RetryAnswers = {true};
    auto thread = MakeThread(server.Port());
    // Only Stop can end this wait before the test gives up.
    thread->RetryFirstDelayMs = 3600 * 1000;
    // The status line with the full wait shows that the thread has gone into the pause, so Stop
    // meets the wait and not a request.
    RunToEnd(thread, [&] {
        if (std::find(FUi.Events.begin(), FUi.Events.end(), "update 3600秒后重试") != FUi.Events.end())
            thread->Stop();
    });
    // One request from the first pass and one from the pass right after Yes; a third would mean
    // that the wait ended in another pass.
    EXPECT_EQ(versionRequests.load(), 2);
}

TEST_F(TCheckUpdateThreadTest, ProgressReachesTheWindowOnlyWithAnAnnouncedLength)
{
    // 256 KiB sent in blocks of 32 KiB make 8 steps of 12.5 percent, with pauses of 20 ms between
    // them, so values between 0 and 100 have time to be reported.
    const std::string program = Program(256 * 1024);
    struct TCase {
        const char* name;
        bool announceLength;
        bool windowExists;
    };
    const std::vector<TCase> cases = {
        {"announced length", true, true},
        {"no announced length", false, true},
        {"no window", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        FUi.WindowExists = c.windowExists;
        THttpAnswer answer = THttpAnswer::Ok(program);
        answer.announceLength = c.announceLength;
        answer.block = 32 * 1024;
        answer.pause = 20ms;
        TTestHttpServer server(Offering(SignedVersionFile(program), answer));
        auto thread = MakeThread(server.Port());
        RunToEnd(thread);
        EXPECT_EQ(thread->UpdateState(), 1);

        // Reports are sorted by the text they came with: those with the starting text belong to
        // the download, the one with the success text to its outcome.
        const std::vector<std::int32_t> during = FUi.ProgressWith(Starting);
        const std::vector<std::int32_t> after = FUi.ProgressWith(Downloaded);
        // The list must hold something before front and back are used on it below.
        ASSERT_FALSE(during.empty());
        ASSERT_EQ(after.size(), 1U);
        EXPECT_EQ(during.front(), 0);
        if (!c.windowExists) {
            // Only the run's own reports: the start and the outcome.
            EXPECT_EQ(during.size(), 1U);
            EXPECT_EQ(after.front(), 100);
        } else if (c.announceLength) {
            EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));
            EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](int p) { return p > 0 && p < 100; }));
            // The last report of the download reaches 100 before the success text comes.
            EXPECT_EQ(during.back(), 100);
            EXPECT_EQ(after.front(), 100);
        } else {
            // Blocks arrive, but no percentage is made up.
            EXPECT_GT(during.size(), 2U);
            EXPECT_TRUE(std::all_of(during.begin(), during.end(), [](int p) { return p == 0; }));
            // Even after success the bar stays at 0, since without a length no share of the whole
            // was known.
            EXPECT_EQ(after.front(), 0);
        }
    }
}

} // namespace
} // namespace kestrova
