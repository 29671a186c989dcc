#include "shell/TFrmAddCity.h"

#include "base/AppPath.h"
#include "import/FeedNames.h"
#include "shell/UiLanguage.h"
#include "widgets/DialogStyle.h"
#include "transit/TDbConnection.h"
#include "transit/TCityCatalog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kestrova {

namespace {

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* PlainLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // names and messages come from feeds and files
    label->setWordWrap(true);
    return label;
}

// A row of buttons at the right, the first one the default.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace

TFrmAddCity::TFrmAddCity(const QString& feed, QWidget* parent)
    : QDialog(parent)
    , FFeed(QFileInfo(feed).absoluteFilePath())
{
    setObjectName("FrmAddCity");
    setWindowTitle(tr("添加城市"));
    setMinimumWidth(520);
    StyleDialog(this);

    lbTitle = DialogTitle(tr("添加城市"), this);
    pgSteps = new QStackedWidget(this);
    pgSteps->setObjectName("pgSteps");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(lbTitle);
    layout->addWidget(pgSteps);
    tsNames = MakeNamesPage();
    tsProgress = MakeProgressPage();
    tsSummary = MakeSummaryPage();
    tsMessage = MakeMessagePage();
    for (QWidget* page : {tsNames, tsProgress, tsSummary, tsMessage})
        pgSteps->addWidget(page);
    // Enter clicks the default button of the page shown (ShowPage), and
    // only that one: no button becomes the default by taking the focus, so
    // an Enter pressed while the import runs never cancels it.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    connect(&FRunner, &TCityImportRunner::progressed, this, &TFrmAddCity::ShowProgress);
    connect(&FRunner, &TCityImportRunner::warned, this, [this](const QString& text) {
        new QListWidgetItem(style()->standardIcon(QStyle::SP_MessageBoxWarning), text, lstSummary);
    });
    connect(&FRunner, &TCityImportRunner::succeeded, this, &TFrmAddCity::ShowSummary);
    connect(&FRunner, &TCityImportRunner::failed, this,
            [this](const QString& message, TCityImportRunner::TFailure kind) {
                QString reason;
                switch (kind) {
                case TCityImportRunner::TFailure::Feed:
                    reason = tr("这不是可以导入的 GTFS 公交数据：缺少必需的表或列，或者没有可用的线路。");
                    break;
                case TCityImportRunner::TFailure::Unreadable:
                    reason = tr("文件无法读取：它不是 zip 压缩包，或者已经损坏。");
                    break;
                case TCityImportRunner::TFailure::DiskFull:
                    reason = tr("磁盘已满，城市无法写入。请腾出空间后再试。");
                    break;
                case TCityImportRunner::TFailure::Database:
                    reason = tr("无法写入你的城市数据库。");
                    break;
                case TCityImportRunner::TFailure::Other:
                    reason = tr("导入时出错。");
                    break;
                }
                ShowFailure(reason, message);
            });
    connect(&FRunner, &TCityImportRunner::cancelled, this, [this] {
        if (FCloseWhenStopped) {
            QDialog::reject();
            return;
        }
        ShowMessage(tr("已取消导入。\n\n城市数据库没有改变。"), true);
    });

    // A feed that cannot even be opened is told about at once.
    const QFileInfo file(FFeed);
    if (!file.exists()) {
        ShowFailure(tr("找不到这个文件或文件夹。"), {});
        return;
    }
    if (!file.isReadable() || (file.isDir() && !file.isExecutable())) {
        ShowFailure(tr("没有读取它的权限。"), {});
        return;
    }
    ReadDatabase();
    NamesChanged();
    ShowPage(tsNames, btnImport, edCity);
    StartSuggesting();
}

void TFrmAddCity::StartSuggesting()
{
    // Nothing of the feed is read on the window's thread: a stranger's file
    // may be slow to read (a network folder, a huge record) and the window
    // must answer meanwhile. The result comes back queued to this window,
    // and is dropped with the window's other posted calls when it has gone.
    edCity->setPlaceholderText(tr("正在读取公交数据……"));
    // The names are made in the window's language and apart from the
    // cities the database has.
    std::vector<std::string> taken;
    for (const QString& city : FCities.keys())
        taken.push_back(city.toStdString());
    FSuggesting = std::thread([this, feed = QFile::encodeName(FFeed).toStdString(), taken = std::move(taken),
                               language = ProgramLanguage()] {
        const import::TFeedNames names = import::SuggestFeedNames(feed, language, taken);
        QMetaObject::invokeMethod(
            this,
            [this, province = FromStd(names.province), city = FromStd(names.city), operatorName = FromStd(names.operatorName)] {
                ShowSuggestions(province, city, operatorName);
            },
            Qt::QueuedConnection);
    });
}

void TFrmAddCity::ShowSuggestions(const QString& province, const QString& city, const QString& operatorName)
{
    FSuggested = true;
    // Who runs the service, as a hint: the names are the place and the kind.
    if (!operatorName.isEmpty() && operatorName != city) {
        lbOperator->setText(tr("运营公司：%1").arg(operatorName));
        lbOperator->show();
    }
    edCity->setPlaceholderText({});
    // What the user typed meanwhile stays.
    if (cbProvince->currentText().trimmed().isEmpty())
        cbProvince->setCurrentText(province.isEmpty() ? tr("导入的城市") : province);
    if (edCity->text().isEmpty()) {
        edCity->setText(city);
        edCity->selectAll();
    }
    NamesChanged();
}

void TFrmAddCity::ShowPage(QWidget* page, QPushButton* defaultButton, QWidget* focus)
{
    pgSteps->setCurrentWidget(page);
    // A dialog has one default button: setting it takes it from the others.
    if (defaultButton)
        defaultButton->setDefault(true);
    else
        for (QPushButton* button : findChildren<QPushButton*>())
            button->setDefault(false);
    focus->setFocus();
}

TFrmAddCity::~TFrmAddCity()
{
    if (FSuggesting.joinable())
        FSuggesting.join();
}

QString TFrmAddCity::FeedName() const
{
    return QDir::toNativeSeparators(FFeed);
}

QWidget* TFrmAddCity::MakeNamesPage()
{
    auto* page = new QWidget(pgSteps);
    page->setObjectName("tsNames");
    lbFeed = PlainLabel(page, tr("导入公交数据：%1").arg(FeedName()));
    lbFeed->setObjectName("lbFeed");

    cbProvince = new QComboBox(page);
    cbProvince->setObjectName("cbProvince");
    cbProvince->setEditable(true);
    cbProvince->setInsertPolicy(QComboBox::NoInsert);
    cbProvince->setAccessibleName(tr("省份"));
    edCity = new QLineEdit(page);
    edCity->setObjectName("edCity");
    edCity->setAccessibleName(tr("城市"));
    lbOperator = PlainLabel(page);
    lbOperator->setObjectName("lbOperator");
    lbOperator->setStyleSheet(QStringLiteral("color: #5b6b7a;"));
    lbOperator->hide();
    lbExists = PlainLabel(page);
    lbExists->setObjectName("lbExists");
    lbExists->setStyleSheet(QStringLiteral("color: #b04000;"));
    chkReplace = new QCheckBox(tr("替换已有的同名城市"), page);
    chkReplace->setObjectName("chkReplace");

    cbAreas = new QComboBox(page);
    cbAreas->setObjectName("cbAreas");
    cbAreas->setAccessibleName(tr("线路分区"));
    cbAreas->addItem(tr("自动（默认）"), static_cast<int>(import::TAreaMode::Auto));
    cbAreas->addItem(tr("按运营公司"), static_cast<int>(import::TAreaMode::Agency));
    cbAreas->addItem(tr("按线路名前缀"), static_cast<int>(import::TAreaMode::Prefix));
    cbAreas->addItem(tr("按线路类型"), static_cast<int>(import::TAreaMode::Type));
    lbAreas = PlainLabel(page, tr("自动：有多家运营公司时按公司分区，否则按线路名前缀（数字线路每一百条一区），前缀分不出区时按线路类型（公交、地铁……）。"));
    lbAreas->setObjectName("lbAreas");
    lbAreas->setStyleSheet(QStringLiteral("color: #5b6b7a;"));

    btnImport = new QPushButton(tr("导入"), page);
    btnImport->setObjectName("btnImport");
    btnCancel = new QPushButton(tr("取消"), page);
    btnCancel->setObjectName("btnCancel");
    connect(btnImport, &QPushButton::clicked, this, &TFrmAddCity::StartImport);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmAddCity::reject);
    connect(cbProvince, &QComboBox::currentTextChanged, this, &TFrmAddCity::NamesChanged);
    connect(edCity, &QLineEdit::textChanged, this, &TFrmAddCity::NamesChanged);
    connect(chkReplace, &QCheckBox::toggled, this, &TFrmAddCity::NamesChanged);

    auto* form = new QFormLayout;
    form->addRow(tr("省份："), cbProvince);
    form->addRow(tr("城市："), edCity);
    form->addRow(QString(), lbOperator);
    form->addRow(QString(), lbExists);
    form->addRow(QString(), chkReplace);
    form->addRow(tr("线路分区："), cbAreas);
    form->addRow(QString(), lbAreas);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lbFeed);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(ButtonRow({btnImport, btnCancel}));
    return page;
}

QWidget* TFrmAddCity::MakeProgressPage()
{
    auto* page = new QWidget(pgSteps);
    page->setObjectName("tsProgress");
    lbStep = PlainLabel(page);
    lbStep->setObjectName("lbStep");
    pbImport = new QProgressBar(page);
    pbImport->setObjectName("pbImport");
    pbImport->setRange(0, 1000);
    pbImport->setFormat(QStringLiteral("%p%"));
    pbImport->setAccessibleName(tr("导入进度"));
    btnStop = new QPushButton(tr("取消"), page);
    btnStop->setObjectName("btnStop");
    connect(btnStop, &QPushButton::clicked, this, &TFrmAddCity::StopImport);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PlainLabel(page, tr("正在导入：%1").arg(FeedName())));
    layout->addWidget(lbStep);
    layout->addWidget(pbImport);
    layout->addStretch();
    layout->addLayout(ButtonRow({btnStop}));
    return page;
}

QWidget* TFrmAddCity::MakeSummaryPage()
{
    auto* page = new QWidget(pgSteps);
    page->setObjectName("tsSummary");
    lbSummary = PlainLabel(page);
    lbSummary->setObjectName("lbSummary");
    lstSummary = new QListWidget(page);
    lstSummary->setObjectName("lstSummary");
    lstSummary->setAccessibleName(tr("导入结果"));
    lstSummary->setWordWrap(true);
    lstSummary->setMinimumHeight(220);
    btnSwitch = new QPushButton(tr("切换到该城市"), page);
    btnSwitch->setObjectName("btnSwitch");
    btnClose = new QPushButton(tr("关闭"), page);
    btnClose->setObjectName("btnClose");
    connect(btnSwitch, &QPushButton::clicked, this, [this] {
        emit switchRequested(FImported);
        accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &TFrmAddCity::accept);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lbSummary);
    layout->addWidget(lstSummary);
    layout->addLayout(ButtonRow({btnSwitch, btnClose}));
    return page;
}

QWidget* TFrmAddCity::MakeMessagePage()
{
    auto* page = new QWidget(pgSteps);
    page->setObjectName("tsMessage");
    lbMessage = PlainLabel(page);
    lbMessage->setObjectName("lbMessage");
    lbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnBack = new QPushButton(tr("返回"), page);
    btnBack->setObjectName("btnBack");
    btnMessageClose = new QPushButton(tr("关闭"), page);
    btnMessageClose->setObjectName("btnMessageClose");
    connect(btnBack, &QPushButton::clicked, this, [this] {
        ReadDatabase(); // it may have changed meanwhile
        NamesChanged();
        ShowPage(tsNames, btnImport, edCity);
    });
    connect(btnMessageClose, &QPushButton::clicked, this, &TFrmAddCity::reject);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lbMessage);
    layout->addStretch();
    layout->addLayout(ButtonRow({btnBack, btnMessageClose}));
    return page;
}

void TFrmAddCity::ReadDatabase()
{
    // The database the import writes to: the user's own once it exists,
    // else the shipped one, of which the import makes the user's copy.
    FCities.clear();
    const QString province = cbProvince->currentText();
    cbProvince->clear();
    try {
        const auto connection = TDbConnection::Open(DatabaseFile());
        const auto lease = connection->Acquire();
        const TCityCatalog catalog(**lease);
        // The provinces in the order of their numbers.
        std::vector<TCityCatalog::TProvince> provinces = catalog.Provinces();
        std::stable_sort(provinces.begin(), provinces.end(),
                         [](const auto& a, const auto& b) { return a.Pid < b.Pid; });
        for (const TCityCatalog::TProvince& p : provinces)
            cbProvince->addItem(FromStd(p.Name));
        for (const TCityCatalog::TCity& c : catalog.Cities())
            FCities.insert(FromStd(c.Name), {FromStd(c.Province), c.Cid});
    } catch (const std::exception&) {
        // No database to read (or an unreadable one): nothing to list. The
        // import then says what is wrong with it.
    }
    cbProvince->setCurrentText(province);
}

void TFrmAddCity::NamesChanged()
{
    const QString city = edCity->text().trimmed();
    const auto found = FCities.constFind(city);
    const bool exists = found != FCities.constEnd();
    if (exists) {
        lbExists->setText(tr("已有名为“%1”的城市（属于%2）。导入它需要替换已有的城市，替换后原来的线路和站点将被删除。")
                              .arg(city, found->province));
    }
    lbExists->setVisible(exists);
    chkReplace->setVisible(exists);
    btnImport->setEnabled(!city.isEmpty() && !cbProvince->currentText().trimmed().isEmpty() &&
                          (!exists || chkReplace->isChecked()));
}

void TFrmAddCity::StartImport()
{
    if (!btnImport->isEnabled() || FRunner.Running())
        return;
    import::TWriteOptions write; // no database: the user's own, as kestrova-import writes it
    write.province = cbProvince->currentText().trimmed().toStdString();
    write.city = edCity->text().trimmed().toStdString();
    write.replace = FCities.contains(edCity->text().trimmed()) && chkReplace->isChecked();
    lstSummary->clear();
    pbImport->setValue(0);
    lbStep->setText(tr("正在打开公交数据……"));
    btnStop->setEnabled(true);
    ShowPage(tsProgress, nullptr, btnStop);
    FRunner.Start(QFile::encodeName(FFeed).toStdString(), write,
                  static_cast<import::TAreaMode>(cbAreas->currentData().toInt()));
}

void TFrmAddCity::StopImport()
{
    if (FRunner.Cancel()) {
        lbStep->setText(tr("正在取消……"));
        btnStop->setEnabled(false);
    } else {
        lbStep->setText(tr("正在写入城市数据库，马上完成，无法再取消。"));
    }
}

void TFrmAddCity::keyPressEvent(QKeyEvent* event)
{
    // Esc while the import runs stops it, and the window says it did (the
    // message page); closing the window (its title bar) ends the import
    // with the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && FRunner.Running()) {
        StopImport();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmAddCity::closeEvent(QCloseEvent* event)
{
    if (FRunner.Running()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmAddCity::reject()
{
    // Closing the window while it imports cancels the import first; the
    // window closes once the import has stopped.
    if (FRunner.Running()) {
        FCloseWhenStopped = true;
        StopImport();
        return;
    }
    QDialog::reject();
}

void TFrmAddCity::ShowProgress(int permille, TCityImportRunner::TPhase phase)
{
    pbImport->setValue(permille);
    if (!btnStop->isEnabled())
        return; // "cancelling" stays
    switch (phase) {
    case TCityImportRunner::TPhase::Tables: lbStep->setText(tr("正在读取线路、车次和站点……")); break;
    case TCityImportRunner::TPhase::StopTimes: lbStep->setText(tr("正在读取到站时刻（stop_times.txt）……")); break;
    case TCityImportRunner::TPhase::Lines: lbStep->setText(tr("正在整理线路和站点……")); break;
    case TCityImportRunner::TPhase::Writing: lbStep->setText(tr("正在写入城市数据库……")); break;
    }
}

void TFrmAddCity::ShowSummary()
{
    pbImport->setValue(1000);
    const import::TImportOutcome& outcome = FRunner.Outcome();
    FImported = FromStd(outcome.write.city);
    // The importer's own summary, in the window's language: the same
    // sections and lines kestrova-import prints.
    FSummary = import::SummarizeImport(outcome, ProgramLanguage());
    lbSummary->setText(FromStd(FSummary.headline));

    // Each section's title, then its lines; the warnings that came during
    // the import (already in the list) stay after them.
    QFont titleFont = lstSummary->font();
    titleFont.setBold(true);
    int row = 0;
    for (const import::TSummarySection& section : FSummary.sections) {
        auto* title = new QListWidgetItem(FromStd(section.title));
        title->setFont(titleFont);
        title->setForeground(QColor(0x1f, 0x4f, 0x6f));
        title->setFlags(Qt::ItemIsEnabled);
        title->setData(Qt::UserRole, SectionTitleRole);
        lstSummary->insertItem(row++, title);
        for (const std::string& line : section.items) {
            auto* item = new QListWidgetItem(QStringLiteral("    ") + FromStd(line));
            item->setData(Qt::UserRole, SectionLineRole);
            lstSummary->insertItem(row++, item);
        }
    }

    ShowPage(tsSummary, btnSwitch, btnSwitch);
    emit cityImported(FImported);
    if (FCloseWhenStopped)
        accept(); // closed while it was being written
}

void TFrmAddCity::ShowFailure(const QString& reason, const QString& detail)
{
    QString text = tr("无法导入“%1”。").arg(FeedName()) + QStringLiteral("\n\n") + reason;
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + tr("详细信息：%1").arg(detail);
    text += QStringLiteral("\n\n") + tr("城市数据库没有改变。");
    // Nothing to change and try again when the feed itself cannot be opened.
    ShowMessage(text, pgSteps->currentWidget() == tsProgress);
}

void TFrmAddCity::ShowMessage(const QString& text, bool canGoBack)
{
    if (FCloseWhenStopped) {
        QDialog::reject();
        return;
    }
    lbMessage->setText(text);
    btnBack->setVisible(canGoBack);
    QPushButton* button = canGoBack ? btnBack : btnMessageClose;
    ShowPage(tsMessage, button, button);
}

} // namespace kestrova
