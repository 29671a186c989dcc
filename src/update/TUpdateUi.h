#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// What the update checker needs of the update window and the user. The
// checker calls these on the main thread only (through its dispatcher).
class TUpdateUi {
public:
    virtual ~TUpdateUi() = default;

    // Writes the status and the version, then shows the window (not modal).
    virtual void ShowForm(const std::string& info, const std::string& version) = 0;
    // Writes the status and the percent; repaints at once.
    virtual void UpdateForm(const std::string& info, std::int32_t progress) = 0;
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
