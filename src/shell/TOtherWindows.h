#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kestrova {

// The program's other windows while the main window is minimised: Hide
// takes them along, Show brings back those still open. Made by the main
// window, which it belongs to.
class TOtherWindows : public QObject {
public:
    explicit TOtherWindows(QWidget& main);

    void Hide();
    void Show();

protected:
    // A hidden window being closed (see Closing).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Closing(QObject* watched, QEvent* event);

    QWidget& FMain;
    // The windows that went with the main window and have not closed since.
    std::vector<QPointer<QWidget>> FHidden;
};

} // namespace kestrova
