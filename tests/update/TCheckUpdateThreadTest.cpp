#include "AppPath.h"
#include "TCheckUpdateThread.h"
#include "TQueueDispatcher.h"
#include "TestHttpServer.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::THttpAnswer;
using test::THttpRequest;
using test::TTestHttpServer;
using TMode = THttpAnswer::TMode;

const std::string Starting = "开始更新，下载更新程序";
const std::string Downloaded = "下载更新程序成功,准备更新!";
const std::string Failed = "下载更新程序失败!";
const std::string VersionLine = "GET /UpdateApp.php?App=Update.txt&ParentID=10 HTTP/1.1";
const std::string ProgramLine = "GET /UpdateApp.php?App=Kestrova.exe&ParentID=10 HTTP/1.1";

bool IsVersionRequest(const THttpRequest& request)
{
    return request.Target().find("App=Update.txt") != std::string::npos;
}

// The update program of the tests: a script that notes where it was started.
std::string Program(std::size_t size = 0)
{
    std::string program = "#!/bin/sh\npwd > started.txt\n";
    if (program.size() < size)
        program += "#" + std::string(size - program.size() - 2, 'k') + "\n";
    return program;
}

class TCheckUpdateThreadTest : public ::testing::Test {
protected:
    TCheckUpdateThreadTest()
    {
        TBaseThread::SetMainDispatcher(FDispatcher);
        SetAppPath(FApp.Path().string());
        std::filesystem::create_directories(FApp.Path() / "data");
    }
    ~TCheckUpdateThreadTest() override
    {
        FDispatcher->Shutdown();
        TBaseThread::SetMainDispatcher(nullptr);
    }

    // The version file that announces the program, signed with the test key.
    [[nodiscard]] std::string SignedVersionFile(const std::string& program, const std::string& version = "1.0.0.2") const
    {
        return version + "\r\n" + FKey.SignatureLine(program) + "\r\n";
    }

    // An endpoint that offers the program as a newer version.
    static TTestHttpServer::THandler Offering(const std::string& versionFile, const THttpAnswer& program)
    {
        return [versionFile, program](const THttpRequest& request) {
            return IsVersionRequest(request) ? THttpAnswer::Ok(versionFile) : program;
        };
    }

    std::shared_ptr<TCheckUpdateThread> MakeThread(int port)
    {
        auto thread = std::make_shared<TCheckUpdateThread>();
        thread->FreeOnTerminate = false;
        thread->DownLoadPath = "http://127.0.0.1:" + std::to_string(port) + "/UpdateApp.php?App=%s&ParentID=%d";
        thread->ParentID = 10;
        thread->PublicKey = FKey.PublicHex();
        thread->LocalVersion = "1.0.0.1";
        thread->Ui = &FUi;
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
        FEnded = false;
        thread->Start();
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!FEnded && std::chrono::steady_clock::now() < deadline) {
            FDispatcher->ProcessUntil([this] { return FEnded; }, 10ms);
            if (poke)
                poke();
        }
        ASSERT_TRUE(FEnded) << "the update run did not end";
        thread->WaitFor();
        EXPECT_EQ(FFailure, "");
        EXPECT_FALSE(FUi.OffMainThread) << "the window was touched off the main thread";
    }

    [[nodiscard]] bool Saved(const std::string& name) const { return std::filesystem::exists(FApp.Path() / name); }

    test::TempFolder FApp;
    test::TReleaseKey FKey;
    test::TFakeUi FUi;
    std::shared_ptr<TQueueDispatcher> FDispatcher = std::make_shared<TQueueDispatcher>();
    bool FEnded = false;
    std::string FFailure;
};

TEST_F(TCheckUpdateThreadTest, AsksForTheVersionFileWithTheExactRequest)
{
    TTestHttpServer server([](const THttpRequest&) { return THttpAnswer::Ok("1.0.0.1\r\n"); });
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].line, VersionLine);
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
    EXPECT_EQ(test::ReadBytes(FApp.File("data/Update.txt")), "1.0.0.1\r\n");
    EXPECT_FALSE(FUi.Shown());
    EXPECT_EQ(thread->UpdateState(), 0);
    EXPECT_EQ(thread->Version(), "1.0.0.1");
}

TEST_F(TCheckUpdateThreadTest, FollowsRedirectsAndSendsCookiesBack)
{
    const std::string program = Program();
    const std::string versionFile = SignedVersionFile(program);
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
    FUi.RestartAnswer = false;
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    const auto requests = server.Requests();
    ASSERT_EQ(server.RequestLines(),
              (std::vector<std::string>{VersionLine, "GET /moved/Update.txt HTTP/1.1", ProgramLine}));
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc");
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

TEST_F(TCheckUpdateThreadTest, ASignedNewerProgramIsSavedAndStartedOnOk)
{
    const std::string program = Program();
    TTestHttpServer server(Offering(SignedVersionFile(program), THttpAnswer::Ok(program)));
    FUi.RestartAnswer = true;
    auto thread = MakeThread(server.Port());
    RunToEnd(thread);

    EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{VersionLine, ProgramLine}));
    EXPECT_EQ(FUi.Events, (std::vector<std::string>{"update ", "show " + Starting + " 1.0.0.2", "update " + Starting,
                                                    "update " + Downloaded, "ask restart", "quit"}));
    EXPECT_EQ(thread->UpdateState(), 1);
    EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);

    // The program runs on its own, in the program folder.
    EXPECT_EQ(test::WaitForLine(FApp.File("started.txt")), FApp.Path().string() + "\n");
}

TEST_F(TCheckUpdateThreadTest, AFailedOrUntrustedProgramIsNeverKept)
{
    const std::string program = Program();
    const std::string otherProgram = Program(100);
    test::TReleaseKey otherKey;
    struct TCase {
        const char* name;
        std::string versionFile;
        THttpAnswer answer;
        std::string publicKey;
        long timeout = 30;
    };
    const std::string signature = FKey.SignatureLine(program);
    const std::vector<TCase> cases = {
        {"signature of other bytes", SignedVersionFile(otherProgram), THttpAnswer::Ok(program), FKey.PublicHex()},
        {"signature by another key", "1.0.0.2\r\n" + otherKey.SignatureLine(program), THttpAnswer::Ok(program),
         FKey.PublicHex()},
        {"no signature line", "1.0.0.2\r\n", THttpAnswer::Ok(program), FKey.PublicHex()},
        {"signature too short", "1.0.0.2\r\n" + signature.substr(0, signature.size() - 2), THttpAnswer::Ok(program),
         FKey.PublicHex()},
        {"signature not hexadecimal", "1.0.0.2\r\ned25519\t" + std::string(128, 'g'), THttpAnswer::Ok(program),
         FKey.PublicHex()},
        {"no public key", SignedVersionFile(program), THttpAnswer::Ok(program), ""},
        {"public key too short", SignedVersionFile(program), THttpAnswer::Ok(program), FKey.PublicHex().substr(2)},
        {"empty program", SignedVersionFile(""), THttpAnswer::Ok(""), FKey.PublicHex()},
        {"not found", SignedVersionFile(program), THttpAnswer::Status(404, program), FKey.PublicHex()},
        {"server error", SignedVersionFile(program), THttpAnswer::Status(500, program), FKey.PublicHex()},
        {"connection dropped mid-body", SignedVersionFile(program), THttpAnswer::Of(TMode::DropMidBody),
         FKey.PublicHex()},
        {"connection dropped at once", SignedVersionFile(program), THttpAnswer::Of(TMode::DropAtOnce),
         FKey.PublicHex()},
        {"no answer within the time-out", SignedVersionFile(program), THttpAnswer::Of(TMode::Hang), FKey.PublicHex(),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        TTestHttpServer server(Offering(c.versionFile, c.answer));
        auto thread = MakeThread(server.Port());
        thread->PublicKey = c.publicKey;
        thread->ReadTimeoutSeconds = c.timeout;
        RunToEnd(thread);
        EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{VersionLine, ProgramLine}));
        EXPECT_EQ(FUi.Events, (std::vector<std::string>{"update ", "show " + Starting + " 1.0.0.2",
                                                        "update " + Starting, "update " + Failed, "ask retry",
                                                        "close"}));
        EXPECT_EQ(thread->UpdateState(), -1);
        EXPECT_FALSE(Saved("Kestrova.bak"));
    }
}

TEST_F(TCheckUpdateThreadTest, ABadVersionAnswerEndsTheCheckSilently)
{
    const std::string program = Program();
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    std::string huge = SignedVersionFile(program);
    while (huge.size() <= 64 * 1024)
        huge += "padding line\r\n";
    THttpAnswer hugeUnannounced = THttpAnswer::Ok(huge);
    hugeUnannounced.announceLength = false;

    struct TCase {
        const char* name;
        THttpAnswer answer;
        bool serverDown = false;
        long timeout = 30;
        bool fileKept = false;
    };
    const std::vector<TCase> cases = {
        {"empty answer", THttpAnswer::Ok("")},
        {"not found", THttpAnswer::Status(404, SignedVersionFile(program))},
        {"server error", THttpAnswer::Status(500, SignedVersionFile(program))},
        {"server down", THttpAnswer::Ok(SignedVersionFile(program)), true},
        {"too big", THttpAnswer::Ok(huge)},
        {"too big without a length", hugeUnannounced},
        {"connection dropped", THttpAnswer::Of(TMode::DropMidBody)},
        {"no answer within the time-out", THttpAnswer::Of(TMode::Hang), false, 1},
        {"binary", THttpAnswer::Ok(binary), false, 30, true},
        {"no version line", THttpAnswer::Ok("\r\n1.0.0.2\r\n"), false, 30, true},
        {"not newer", THttpAnswer::Ok("1.0.0.1\r\n" + FKey.SignatureLine(program)), false, 30, true},
        {"older", THttpAnswer::Ok("1.0.0.0"), false, 30, true},
        {"other number of parts", THttpAnswer::Ok("1.0.1"), false, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FUi = test::TFakeUi();
        TTestHttpServer server([&](const THttpRequest& request) {
            return IsVersionRequest(request) ? c.answer : THttpAnswer::Ok(program);
        });
        auto thread = MakeThread(c.serverDown ? TTestHttpServer::ClosedPort() : server.Port());
        thread->ReadTimeoutSeconds = c.timeout;
        RunToEnd(thread);
        EXPECT_EQ(server.RequestLines().size(), c.serverDown ? 0U : 1U);
        EXPECT_FALSE(FUi.Shown());
        EXPECT_EQ(thread->UpdateState(), 0);
        EXPECT_EQ(Saved("data/Update.txt"), c.fileKept);
        EXPECT_FALSE(Saved("Kestrova.bak"));
    }
}

TEST_F(TCheckUpdateThreadTest, StopCutsTheRequestInProgress)
{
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
            const bool busy = c.shown ? std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0; })
                                      : !server.Requests().empty();
            if (!stopped && busy) {
                stopped = true;
                thread->Stop();
            }
        });
        EXPECT_TRUE(stopped);
        EXPECT_EQ(server.RequestLines().size(), c.shown ? 2U : 1U);
        EXPECT_LT(server.BodyBytesSent(), program.size());
        EXPECT_FALSE(Saved("Kestrova.bak"));
        if (c.shown) {
            EXPECT_EQ(FUi.Events.back(), "ask retry");
            EXPECT_EQ(thread->UpdateState(), -1);
        } else {
            EXPECT_FALSE(FUi.Shown());
        }
    }
}

TEST_F(TCheckUpdateThreadTest, YesAfterAFailureStartsTheNextPassAtOnce)
{
    const std::string program = Program();
    const std::string versionFile = SignedVersionFile(program);
    // Version answers in turn: newer, an error, newer; program answers: an
    // error, then the program.
    std::deque<THttpAnswer> versionAnswers = {THttpAnswer::Ok(versionFile), THttpAnswer::Status(500),
                                              THttpAnswer::Ok(versionFile)};
    std::deque<THttpAnswer> programAnswers = {THttpAnswer::Status(404), THttpAnswer::Ok(program)};
    std::mutex answersMutex;
    TTestHttpServer server([&](const THttpRequest& request) {
        const std::lock_guard lock(answersMutex);
        auto& answers = IsVersionRequest(request) ? versionAnswers : programAnswers;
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

    EXPECT_EQ(server.RequestLines(),
              (std::vector<std::string>{VersionLine, ProgramLine, VersionLine, VersionLine, ProgramLine}));
    const std::string show = "show " + Starting + " 1.0.0.2";
    EXPECT_EQ(FUi.Events,
              (std::vector<std::string>{"update ", show, "update " + Starting, "update " + Failed, "ask retry",
                                        // the passes after Yes, in the window that is still shown
                                        "update " + Failed, show, "update " + Starting, "update " + Downloaded,
                                        "ask restart", "close"}));
    EXPECT_EQ(thread->UpdateState(), 1);
    EXPECT_EQ(test::ReadBytes(FApp.File("Kestrova.bak")), program);
}

TEST_F(TCheckUpdateThreadTest, ProgressReachesTheWindowOnlyWithAnAnnouncedLength)
{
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

        const std::vector<std::int32_t> during = FUi.ProgressWith(Starting);
        const std::vector<std::int32_t> after = FUi.ProgressWith(Downloaded);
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
            EXPECT_EQ(during.back(), 100);
            EXPECT_EQ(after.front(), 100);
        } else {
            // Blocks arrive, but no percentage is made up.
            EXPECT_GT(during.size(), 2U);
            EXPECT_TRUE(std::all_of(during.begin(), during.end(), [](int p) { return p == 0; }));
            EXPECT_EQ(after.front(), 0);
        }
    }
}

} // namespace
} // namespace kestrova
