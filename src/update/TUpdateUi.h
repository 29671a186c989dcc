#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// Where the update stands, as the checker reports it to the window, which
// words it.
enum class TUpdateStep {
    None,        // nothing to say yet
    Starting,    // the update program is being downloaded
    Downloaded,  // downloaded and verified, ready to run
    Failed,      // the download failed or the file did not verify
    WaitingRetry // the next pass starts after SecondsLeft
};

// The step with its figures: the percent of the download, and the seconds
// left before the next pass while the step is WaitingRetry.
struct TUpdateStatus {
    TUpdateStep Step = TUpdateStep::None;
    std::int32_t Progress = 0;
    std::int32_t SecondsLeft = 0;
};

// What the update checker needs of the update window and the user. The
// checker calls these on the main thread only (through its dispatcher).
class TUpdateUi {
public:
    virtual ~TUpdateUi() = default;

    // Writes the status and the version, then shows the window (not modal).
    virtual void ShowForm(const TUpdateStatus& status, const std::string& version) = 0;
    // Writes the status and its percent; repaints at once.
    virtual void UpdateForm(const TUpdateStatus& status) = 0;
    [[nodiscard]] virtual bool Exists() const = 0;

    // "升级程序" / "升级失败！是否重启程序重新更新？", Yes / No: true for Yes.
    virtual bool AskRetry() = 0;
    // "升级程序" / "升级完成！程序将重新启动！", OK / Cancel: true for OK.
    virtual bool AskRestart() = 0;
    // "升级程序" / "无法启动更新程序！": the update program could not be started.
    virtual void TellCannotStart() = 0;
    // Unbinds the close question and closes the window.
    virtual void CloseWithoutQuestion() = 0;
    // Ends the program at once: no window is asked whether it may close.
    virtual void QuitApplication() = 0;
};

} // namespace kestrova
