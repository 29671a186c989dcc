#pragma once

#include "TUpdateUi.h"
#include "TempFolder.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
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

// A release key pair made for the test.
class TReleaseKey {
public:
    TReleaseKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(FPublic, FSecret);
    }
    [[nodiscard]] std::string PublicHex() const { return ToHex(FPublic, sizeof FPublic); }
    // The version file's signature line for the bytes, without line end.
    [[nodiscard]] std::string SignatureLine(const std::string& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             FSecret);
        return "ed25519\t" + ToHex(signature, sizeof signature);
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

    void ShowForm(const std::string& info, const std::string& version) override
    {
        Check();
        Events.push_back("show " + info + " " + version);
    }
    void UpdateForm(const std::string& info, std::int32_t progress) override
    {
        Check();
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
        return RestartAnswer;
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
