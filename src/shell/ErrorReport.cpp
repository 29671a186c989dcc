/*
 * Shows an error in a message box, or hands the text to a hook instead when one is set.
 */
#include "ErrorReport.h"

#include <QMessageBox>

namespace kestrova {

namespace {
std::function<void(const QString&)>& Hook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
} // namespace

void ShowErrorReport(QWidget* parent, const QString& message)
{
    if (Hook()) {
        Hook()(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Kestrova"), message, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose); // the box frees itself when closed
    // Returns at once, unlike exec, so the box must live on the heap.
    box->open();
}

void SetErrorReportHook(std::function<void(const QString&)> hook)
{
    Hook() = std::move(hook);
}

} // namespace kestrova
