#include "update/TFrmUpdate.h"

#include "widgets/TPlainMessageBox.h"
#include "update/TCheckUpdateThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPainter>

namespace kestrova {

namespace {

TFrmUpdate::TAsker& Asker()
{
    static TFrmUpdate::TAsker asker;
    return asker;
}

QLabel* GreenLabel(const QString& text, QWidget* parent, int left, int top)
{
    auto* label = new QLabel(text, parent);
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: green; background: transparent;"));
    label->setTextFormat(Qt::PlainText); // the version and status may come from the endpoint
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TFrmUpdate::TFrmUpdate(QString appVersion, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmUpdate");
    setWindowTitle(tr("升级"));
    setFixedSize(517, 258);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    rzpnl1 = new QWidget(this);
    rzpnl1->setObjectName("rzpnl1");
    rzpnl1->setGeometry(0, 0, 517, 233);
    rzpnl1->setAttribute(Qt::WA_TransparentForMouseEvents);

    lbl1 = new QLabel(tr("软件升级"), this);
    lbl1->setObjectName("lbl1");
    lbl1->setGeometry(155, 12, 80, 19);
    QFont titleFont;
    titleFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    lbl1->setFont(titleFont);

    lbl2 = new QLabel(tr("软件升级是为了完善软件，提供更佳更快更丰富的功能，\r\n更好更方便为您使用！"), this);
    lbl2->setObjectName("lbl2");
    lbl2->setGeometry(154, 39, 351, 26);
    lbl2->setStyleSheet(QStringLiteral("color: palette(dark);"));

    rzgrpbx1 = new QGroupBox(this);
    rzgrpbx1->setObjectName("rzgrpbx1");
    rzgrpbx1->setGeometry(20, 71, 479, 129);
    rzgrpbx1->setStyleSheet(QStringLiteral("QGroupBox { background: white; border: 1px solid #c8d6e5; border-radius: 4px; }"));

    rzProgress = new QProgressBar(rzgrpbx1);
    rzProgress->setObjectName("rzProgress");
    rzProgress->setGeometry(92, 28, 365, 18);
    rzProgress->setRange(0, 100);
    rzProgress->setValue(0);
    rzProgress->setStyleSheet(QStringLiteral(
        "QProgressBar { background: white; border: 1px solid #9fb8a0; border-radius: 3px; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #8EEF69, stop:1 #71CA64); }"));

    lbl4 = GreenLabel(tr("正在升级中"), rzgrpbx1, 8, 32);
    lbl7 = GreenLabel(tr("更新版本："), rzgrpbx1, 8, 63);
    lblVersion = GreenLabel(tr("版本信息"), rzgrpbx1, 92, 63);
    lbl8 = GreenLabel(tr("更新状态："), rzgrpbx1, 8, 86);
    lblInfo = GreenLabel(tr("更新状态"), rzgrpbx1, 92, 86);
    lbl5 = GreenLabel(tr("已用时间："), rzgrpbx1, 8, 107);
    // Counts from nothing: no second has passed yet.
    lbl6 = GreenLabel(ElapsedText(0), rzgrpbx1, 92, 107);
    for (auto [label, name] : {std::pair{lbl4, "lbl4"}, {lbl7, "lbl7"}, {lblVersion, "lblVersion"}, {lbl8, "lbl8"},
                               {lblInfo, "lblInfo"}, {lbl5, "lbl5"}, {lbl6, "lbl6"}})
        label->setObjectName(name);

    rzpnl_Bottom = new QWidget(this);
    rzpnl_Bottom->setObjectName("rzpnl_Bottom");
    rzpnl_Bottom->setGeometry(0, 233, 517, 25);
    rzvrsnfsts2 = new QLabel(tr("<span style='color:green'>当前版本：</span>%1").arg(appVersion), rzpnl_Bottom);
    rzvrsnfsts2->setObjectName("rzvrsnfsts2");
    rzvrsnfsts2->setGeometry(328, 2, 165, 20);
    rzvrsnfsts1 = new QLabel(QStringLiteral("Qivendo：%1").arg(appVersion), rzpnl_Bottom);
    rzvrsnfsts1->setObjectName("rzvrsnfsts1");
    // The maker's mark sits beyond the right edge at this size, as the
    // window always had it: seen only if the window were made wider.
    rzvrsnfsts1->move(684, 0);
    rzvrsnfsts1->adjustSize();

    tmr1 = new QTimer(this);
    tmr1->setObjectName("tmr1");
    connect(tmr1, &QTimer::timeout, this, &TFrmUpdate::tmr1Timer);
    tmr1->start(1000);
}

void TFrmUpdate::SetAsker(TAsker asker)
{
    Asker() = std::move(asker);
}

QMessageBox::StandardButton TFrmUpdate::Ask(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, QMessageBox::StandardButtons buttons)
{
    if (Asker())
        return Asker()(icon, caption, text, buttons);
    TPlainMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TFrmUpdate::ElapsedText(quint32 seconds)
{
    if (seconds < 60)
        return tr("%1秒").arg(seconds);
    return tr("%1分钟%2秒").arg(QString::number(seconds / 60), QString::number(seconds % 60));
}

void TFrmUpdate::tmr1Timer()
{
    ++FTime;
    lbl6->setText(ElapsedText(FTime));
    lbl6->adjustSize();
}

void TFrmUpdate::showEvent(QShowEvent* event)
{
    // The count starts when the update opens the window (ShowForm), not at
    // every show: a restore of the minimised program shows it again while
    // the download goes on, and the time passed goes on with it.
    if (!FOpen) {
        FTime = 0;
        tmr1->start(1000);
    }
    FOpen = true;
    QWidget::showEvent(event);
}

void TFrmUpdate::paintEvent(QPaintEvent*)
{
    // The upper panel's gradient, light to the caption blue.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, 233);
    gradient.setColorAt(0, QColor(0xd7, 0xe4, 0xf2));
    gradient.setColorAt(1, QColor(0x99, 0xb4, 0xd1));
    painter.fillRect(QRect(0, 0, 517, 233), gradient);
    painter.fillRect(QRect(0, 233, 517, 25), palette().window());
}

QString TFrmUpdate::InfoText(const TUpdateStatus& status)
{
    switch (status.Step) {
    case TUpdateStep::None: return {};
    case TUpdateStep::Starting: return tr("开始更新，下载更新程序");
    case TUpdateStep::Downloaded: return tr("下载更新程序成功,准备更新!");
    case TUpdateStep::Failed: return tr("下载更新程序失败!");
    case TUpdateStep::WaitingRetry: return tr("%1秒后重试").arg(status.SecondsLeft);
    }
    return {};
}

void TFrmUpdate::ShowForm(const TUpdateStatus& status, const std::string& version)
{
    lblInfo->setText(InfoText(status));
    lblInfo->adjustSize();
    lblVersion->setText(QString::fromStdString(version));
    lblVersion->adjustSize();
    FCloseQueryBound = true;
    // Open, but hidden with the minimised program: it comes back with the
    // main window, not on its own.
    if (FOpen && !isVisible() && FMainWindow && FMainWindow->isMinimized())
        return;
    // Centred on the main window, whichever window happens to be active.
    if (!FOpen && FMainWindow && parentWidget() == nullptr)
        move(FMainWindow->frameGeometry().center() - rect().center());
    show();
}

void TFrmUpdate::UpdateForm(const TUpdateStatus& status)
{
    lblInfo->setText(InfoText(status));
    lblInfo->adjustSize();
    rzProgress->setValue(status.Progress);
    repaint();
}

bool TFrmUpdate::AskRetry()
{
    return Ask(this, QMessageBox::Question, tr("升级程序"), tr("升级失败！是否重启程序重新更新？"),
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool TFrmUpdate::AskRestart()
{
    return Ask(this, QMessageBox::Information, tr("升级程序"), tr("升级完成！程序将重新启动！"),
               QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void TFrmUpdate::TellCannotStart()
{
    Ask(this, QMessageBox::Warning, tr("升级程序"), tr("无法启动更新程序！"), QMessageBox::Ok);
}

void TFrmUpdate::CloseWithoutQuestion()
{
    FCloseQueryBound = false;
    close();
}

void TFrmUpdate::QuitApplication()
{
    // quit() would first ask every window to close, and this one would ask
    // its close question; the user has already said OK, so the event loop
    // ends without asking anyone.
    FCloseQueryBound = false;
    QCoreApplication::exit(0);
}

void TFrmUpdate::closeEvent(QCloseEvent* event)
{
    if (!FCloseQueryBound) {
        FOpen = false;
        event->accept();
        return;
    }
    if (Ask(this, QMessageBox::Warning, tr("升级程序"), tr("确定退出更新程序吗？"),
            QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    if (const auto update = FUpdate.lock()) // an ended checker is left alone
        update->Stop();
    FOpen = false;
    event->accept();
}

} // namespace kestrova
