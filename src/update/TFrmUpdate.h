#pragma once

#include "update/TUpdateUi.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;

namespace kestrova {

class TCheckUpdateThread;

// The window of a running update: version, status, download progress and
// the time passed. Only the update checker shows, fills and closes it; its
// own decision is the question before it closes, which stops the checker.
class TFrmUpdate : public QWidget, public TUpdateUi {
    Q_OBJECT
public:
    // appVersion: the program's version, shown in the bottom bar.
    explicit TFrmUpdate(QString appVersion, QWidget* parent = nullptr);

    // The running checker, held weakly: once it has ended, the close
    // question has nobody left to stop.
    void SetUpdate(std::weak_ptr<TCheckUpdateThread> update) { FUpdate = std::move(update); }
    // The window that ShowForm centres this one on.
    void SetMainWindow(QWidget* main) { FMainWindow = main; }

    // Answers a question box; tests replace it to answer for the user.
    using TAsker = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& caption,
                                                             const QString& text, QMessageBox::StandardButtons)>;
    static void SetAsker(TAsker asker);

    // TUpdateUi
    void ShowForm(const TUpdateStatus& status, const std::string& version) override;
    void UpdateForm(const TUpdateStatus& status) override;
    [[nodiscard]] bool Exists() const override { return true; }
    bool AskRetry() override;
    bool AskRestart() override;
    void TellCannotStart() override;
    void CloseWithoutQuestion() override;
    void QuitApplication() override;

    [[nodiscard]] quint32 Time() const { return FTime; }
    [[nodiscard]] bool CloseQueryBound() const { return FCloseQueryBound; }
    // The elapsed-time text for a number of seconds ("59秒", "1分钟0秒").
    static QString ElapsedText(quint32 seconds);
    // The checker's step in words, in the window's language.
    static QString InfoText(const TUpdateStatus& status);
    void tmr1Timer();

    QWidget* rzpnl1;
    QLabel* lbl1;
    QLabel* lbl2;
    QGroupBox* rzgrpbx1;
    QProgressBar* rzProgress;
    QLabel* lbl4;
    QLabel* lbl7;
    QLabel* lblVersion;
    QLabel* lbl8;
    QLabel* lblInfo;
    QLabel* lbl5;
    QLabel* lbl6;
    QWidget* rzpnl_Bottom;
    QLabel* rzvrsnfsts2;
    QLabel* rzvrsnfsts1;
    QTimer* tmr1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons);

    quint32 FTime = 0;
    // Shown by the update and not closed since (it may be hidden with the
    // minimised program meanwhile).
    bool FOpen = false;
    bool FCloseQueryBound = true;
    std::weak_ptr<TCheckUpdateThread> FUpdate;
    QPointer<QWidget> FMainWindow;
};

} // namespace kestrova
