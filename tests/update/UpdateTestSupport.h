#pragma once

#include "update/TUpdateUi.h"
#include "support/TempFolder.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

inline std::string ToHex(const unsigned char* bytes, std::size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// The file's text once it holds a whole line, as a program started by the
// test writes it; what it holds after 30 seconds otherwise.
inline std::string WaitForLine(const std::string& fileName)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string text = ReadBytes(fileName);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        text = ReadBytes(fileName);
    }
    return text;
}

// A line of /proc/self/status in KiB ("VmRSS": resident now, "VmHWM": the
// peak); -1 when missing.
inline std::int64_t ResidentKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1));
    return -1;
}

// Starts the peak of resident memory (VmHWM) again from what is resident now.
inline void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A release key pair made for the test.
class TReleaseKey {
public:
    TReleaseKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(FPublic, FSecret);
    }
    [[nodiscard]] std::string PublicHex() const { return ToHex(FPublic, sizeof FPublic); }
    // The signature line, "ed25519<TAB><hex>", for the bytes.
    [[nodiscard]] std::string SignatureLine(const std::string& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             FSecret);
        return "ed25519\t" + ToHex(signature, sizeof signature);
    }
    // The digest line, "sha256<TAB><hex>", of the program.
    static std::string DigestLine(const std::string& program)
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(program.data()), program.size());
        return "sha256\t" + ToHex(digest, sizeof digest);
    }
    // A version file as the release tool makes it: the version line, the
    // digest line and the signature of both (each ended by LF), written
    // with the given line end.
    [[nodiscard]] std::string VersionFile(const std::string& versionLine, const std::string& program,
                                          const std::string& lineEnd = "\r\n") const
    {
        return SignedLines(versionLine, DigestLine(program), lineEnd);
    }
    [[nodiscard]] std::string SignedLines(const std::string& line1, const std::string& line2,
                                          const std::string& lineEnd = "\r\n") const
    {
        return line1 + lineEnd + line2 + lineEnd + SignatureLine(line1 + "\n" + line2 + "\n") + lineEnd;
    }

private:
    unsigned char FPublic[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char FSecret[crypto_sign_SECRETKEYBYTES]{};
};

// The update window and the user, as the test scripts them. Every call is
// recorded; a call that does not come on the test's (main) thread is noted.
class TFakeUi : public TUpdateUi {
public:
    struct TUpdate {
        std::string info;
        std::int32_t progress;
    };

    // The step in the words the window shows in Chinese, so the events read
    // as the window would show them.
    static std::string Sentence(const TUpdateStatus& status)
    {
        switch (status.Step) {
        case TUpdateStep::None: return "";
        case TUpdateStep::Starting: return "开始更新，下载更新程序";
        case TUpdateStep::Downloaded: return "下载更新程序成功,准备更新!";
        case TUpdateStep::Failed: return "下载更新程序失败!";
        case TUpdateStep::WaitingRetry: return std::to_string(status.SecondsLeft) + "秒后重试";
        }
        return "?";
    }

    void ShowForm(const TUpdateStatus& status, const std::string& version) override
    {
        Check();
        Events.push_back("show " + Sentence(status) + " " + version);
    }
    void UpdateForm(const TUpdateStatus& status) override
    {
        Check();
        const std::string info = Sentence(status);
        const std::int32_t progress = status.Progress;
        Updates.push_back({info, progress});
        // Runs of status updates with the same sentence count once.
        const std::string event = "update " + info;
        if (Events.empty() || Events.back() != event)
            Events.push_back(event);
        if (OnUpdate)
            OnUpdate(progress);
    }
    [[nodiscard]] bool Exists() const override
    {
        Check();
        return WindowExists;
    }
    bool AskRetry() override
    {
        Check();
        Events.emplace_back("ask retry");
        if (RetryAnswers.empty())
            return false;
        const bool answer = RetryAnswers.front();
        RetryAnswers.pop_front();
        return answer;
    }
    bool AskRestart() override
    {
        Check();
        Events.emplace_back("ask restart");
        if (BeforeRestartAnswer)
            BeforeRestartAnswer();
        return RestartAnswer;
    }
    void TellCannotStart() override
    {
        Check();
        Events.emplace_back("cannot start");
    }
    void CloseWithoutQuestion() override
    {
        Check();
        Events.emplace_back("close");
    }
    void QuitApplication() override
    {
        Check();
        Events.emplace_back("quit");
    }

    [[nodiscard]] bool Shown() const
    {
        for (const auto& event : Events)
            if (event.rfind("show", 0) == 0 || event.rfind("ask", 0) == 0)
                return true;
        return false;
    }
    // The progress values shown with the given status sentence, in order.
    [[nodiscard]] std::vector<std::int32_t> ProgressWith(const std::string& info) const
    {
        std::vector<std::int32_t> values;
        for (const auto& update : Updates)
            if (update.info == info)
                values.push_back(update.progress);
        return values;
    }

    bool WindowExists = true;
    std::deque<bool> RetryAnswers; // answers to the failure question; No when none is left
    bool RestartAnswer = false;    // answer to the restart question
    std::function<void(std::int32_t)> OnUpdate;
    std::function<void()> BeforeRestartAnswer; // runs while the restart question waits

    std::vector<std::string> Events;
    std::vector<TUpdate> Updates;
    mutable bool OffMainThread = false;

private:
    void Check() const
    {
        if (std::this_thread::get_id() != FMainThread)
            OffMainThread = true;
    }
    std::thread::id FMainThread = std::this_thread::get_id();
};

} // namespace kestrova::test
