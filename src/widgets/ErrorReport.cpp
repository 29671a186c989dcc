#include "widgets/ErrorReport.h"
#include "widgets/TPlainMessageBox.h"

#include <QApplication>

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
    // The same failure again (a burst of lookups on a broken database) brings
    // its open box to the front instead of stacking another one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<QMessageBox*>(window);
        if (open && open->isVisible() && open->parentWidget() == parent && open->text() == TPlainMessageBox::Shown(message)) {
            open->raise();
            return;
        }
    }
    auto* box = new TPlainMessageBox(QMessageBox::Critical, QStringLiteral("Kestrova"), message, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose); // the box frees itself when closed
    box->open();
}

void SetErrorReportHook(std::function<void(const QString&)> hook)
{
    Hook() = std::move(hook);
}

} // namespace kestrova
