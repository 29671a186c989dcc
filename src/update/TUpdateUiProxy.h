#pragma once

#include "update/TUpdateUi.h"

#include <atomic>

namespace kestrova {

// Stands in for the update window, which is made after the update check has
// started: until the window is attached, the window does not exist and
// every question answers no.
class TUpdateUiProxy : public TUpdateUi {
public:
    // Set on the main thread; Exists may be asked from the update thread.
    std::atomic<TUpdateUi*> Window{nullptr};

    void ShowForm(const TUpdateStatus& status, const std::string& version) override
    {
        if (TUpdateUi* window = Window.load())
            window->ShowForm(status, version);
    }
    void UpdateForm(const TUpdateStatus& status) override
    {
        if (TUpdateUi* window = Window.load())
            window->UpdateForm(status);
    }
    [[nodiscard]] bool Exists() const override { return Window.load() != nullptr; }
    bool AskRetry() override
    {
        TUpdateUi* window = Window.load();
        return window && window->AskRetry();
    }
    bool AskRestart() override
    {
        TUpdateUi* window = Window.load();
        return window && window->AskRestart();
    }
    void TellCannotStart() override
    {
        if (TUpdateUi* window = Window.load())
            window->TellCannotStart();
    }
    void CloseWithoutQuestion() override
    {
        if (TUpdateUi* window = Window.load())
            window->CloseWithoutQuestion();
    }
    void QuitApplication() override
    {
        if (TUpdateUi* window = Window.load())
            window->QuitApplication();
    }
};

} // namespace kestrova
