#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace kestrova {

// The application's standard error report: a message box with the
// failure's message. It does not block the caller (the box is opened, not
// executed), so a failure inside a handler never stalls pages or workers.
void ShowErrorReport(QWidget* parent, const QString& message);
// Lets tests see reports instead of boxes.
void SetErrorReportHook(std::function<void(const QString&)> hook);

// Runs a window event handler: a failure goes to the standard error report
// and skips the handler's remaining steps.
template <typename F>
void Guarded(QWidget* window, F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorReport(window, QString::fromUtf8(e.what()));
    }
}

} // namespace kestrova
