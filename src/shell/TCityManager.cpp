#include "shell/TCityManager.h"

#include "base/AppPath.h"
#include "base/DatabaseError.h"
#include "import/CityRemoval.h"
#include "widgets/ErrorReport.h"
#include "widgets/TPlainMessageBox.h"
#include "shell/TFrmAddCity.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QStyle>

#include <sys/stat.h>

namespace kestrova {

TCityManager::TCityManager(TFrmMain& main, TFrmCity& city, QObject* parent)
    : QObject(parent)
    , FMain(main)
    , FCity(city)
{
    FDrops.Watch(&FMain);
    FDrops.Watch(&FCity);
    connect(&FDrops, &TFeedDropFilter::feedDropped, this, &TCityManager::AddCity);
    connect(&FDrops, &TFeedDropFilter::otherFileDropped, this, [this](const QString& file) {
        QWidget* over = FCity.isVisible() ? static_cast<QWidget*>(&FCity) : &FMain;
        auto* box = new TPlainMessageBox(QMessageBox::Information, tr("添加城市"),
                                         tr("“%1”不是公交数据：请拖入 GTFS 数据的 zip 文件或它的文件夹。")
                                             .arg(QFileInfo(file).fileName()),
                                         QMessageBox::Ok, over);
        box->setObjectName("msgNotAFeed");
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(&FCity, &TFrmCity::addCityClicked, this, &TCityManager::ChooseFeed);
    connect(&FCity, &TFrmCity::removeCityRequested, this, &TCityManager::RemoveCity);
    FCity.SetRemovableCities([] {
        QStringList names;
        try {
            for (const std::string& name : import::ImportedCities(UserDatabaseFile(), ShippedDatabaseFile()))
                names << QString::fromStdString(name);
        } catch (const std::exception&) {
            // An unreadable database of the user's: nothing to offer.
        }
        return names;
    });

    FSettle.setSingleShot(true);
    FSettle.setInterval(300);
    connect(&FSettle, &QTimer::timeout, this, &TCityManager::DatabaseChanged);
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, &FSettle, qOverload<>(&QTimer::start));
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, &FSettle, qOverload<>(&QTimer::start));
    WatchDatabase();
    FStamp = DatabaseStamp();
    // The city shown as it is now, to tell later whether it was replaced.
    try {
        (void)FMain.Session().CheckCity();
    } catch (const std::exception&) {
        // No database to read yet: the first change notes it.
    }
}

void TCityManager::WatchDatabase()
{
    const QString file = QString::fromStdString(UserDatabaseFile());
    const QString folder = QFileInfo(file).absolutePath();
    QStringList paths{file, folder};
    // Until the database's folder is made (the first import makes it and
    // the folders above), the nearest folder above it that there is: a
    // folder such as ~/.local/share changes often for other programs, so
    // it is watched only until then.
    QString above = QFileInfo(folder).absolutePath();
    while (!QFileInfo::exists(above) && QFileInfo(above).absolutePath() != above)
        above = QFileInfo(above).absolutePath();
    for (const QString& watched : FWatcher.directories())
        if (watched != folder)
            FWatcher.removePath(watched);
    if (!QFileInfo::exists(folder))
        paths << above;
    // Only what exists can be watched; a file replaced by rename drops out
    // of the list and is added again here after each change.
    paths.removeIf([this](const QString& path) {
        return !QFileInfo::exists(path) || FWatcher.files().contains(path) || FWatcher.directories().contains(path);
    });
    if (!paths.isEmpty())
        FWatcher.addPaths(paths);
}

QString TCityManager::DatabaseStamp()
{
    // The file the windows read and its state: a commit changes its time
    // and size, a new file its inode. The journal coming and going, and
    // other files of the folders watched, change none of them.
    const QString file = QString::fromStdString(DatabaseFile());
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return file;
    return QStringLiteral("%1 %2 %3 %4.%5")
        .arg(file)
        .arg(status.st_ino)
        .arg(status.st_size)
        .arg(status.st_mtim.tv_sec)
        .arg(status.st_mtim.tv_nsec);
}

void TCityManager::DatabaseChanged()
{
    WatchDatabase();
    QString stamp = DatabaseStamp();
    if (stamp == FStamp)
        return;
    FStamp = std::move(stamp);
    Guarded(&FMain, [this] {
        FMain.OpenCurrentDatabase();
        TCitySession::TCityFate fate = TCitySession::TCityFate::Same;
        try {
            fate = FMain.Session().CheckCity();
        } catch (const EDatabaseError&) {
            // Another program is still writing (the file is locked): look
            // again in a moment rather than tell the user.
            FStamp.clear();
            FSettle.start();
            return;
        }
        switch (fate) {
        case TCitySession::TCityFate::Gone:
            if (const auto fallback = FMain.Session().FallbackAfterRemoval(FMain.Session().CityName()))
                SwitchTo(*fallback);
            break;
        case TCitySession::TCityFate::Replaced:
            FMain.RetakeCity();
            break;
        case TCitySession::TCityFate::Same:
            break;
        }
        FCity.Refresh();
    });
}

TCityManager::~TCityManager()
{
    // An import still running stops with its window (it waits for it).
    delete FAddCity.data();
}

TFrmAddCity* TCityManager::AddCityWindow() const
{
    return FAddCity.data();
}

void TCityManager::AddCity(const QString& feed)
{
    if (FAddCity) {
        FAddCity->raise();
        FAddCity->activateWindow();
        return;
    }
    // A table of a feed's folder stands for the folder.
    const QFileInfo file(feed);
    const QString path =
        file.isFile() && file.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 ? file.absolutePath() : feed;
    QWidget* over = FCity.isVisible() ? static_cast<QWidget*>(&FCity) : &FMain;
    FAddCity = new TFrmAddCity(path, over);
    FAddCity->setAttribute(Qt::WA_DeleteOnClose);
    connect(FAddCity, &TFrmAddCity::cityImported, this, &TCityManager::CityImported);
    connect(FAddCity, &TFrmAddCity::switchRequested, this,
            [this](const QString& city) { SwitchTo(city.toStdString()); });
    FAddCity->show();
    FAddCity->raise();
    FAddCity->activateWindow();
}

void TCityManager::ChooseFeed()
{
    auto* chooser = new QFileDialog(&FCity, tr("选择 GTFS 公交数据"));
    chooser->setObjectName("dlgChooseFeed");
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setDirectory(QDir::homePath());
    // A feed is a zip, or a folder of tables: a table chosen in the folder
    // stands for the folder.
    chooser->setNameFilters({tr("GTFS 数据包 (*.zip)"), tr("GTFS 数据文件夹中的表 (*.txt)")});
    connect(chooser, &QFileDialog::fileSelected, this, &TCityManager::AddCity);
    chooser->open();
}

void TCityManager::CityImported(const QString& city)
{
    WatchDatabase(); // the first import made the file
    FStamp = DatabaseStamp();
    Guarded(&FMain, [this, &city] {
        FMain.OpenCurrentDatabase();
        // The city shown was replaced: it has a new number and new lines, so
        // the window takes it again rather than keep pages of the old one.
        if (city.toStdString() == FMain.Session().CityName())
            FMain.RetakeCity();
        FCity.Refresh();
    });
}

void TCityManager::RemoveCity(const QString& city)
{
    auto* box = new TPlainMessageBox(QMessageBox::Question, tr("删除城市"),
                                tr("确定删除城市“%1”吗？\n\n它的线路和站点将从你的城市数据库中删除，无法撤销。要再用它，需要重新导入。")
                                    .arg(city),
                                QMessageBox::Yes | QMessageBox::No, &FCity);
    box->setObjectName("msgRemoveCity");
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(tr("删除"));
    QAbstractButton* remove = box->button(QMessageBox::Yes);
    remove->setProperty("destructive", true);
    remove->style()->unpolish(remove); // the style sheet reads the property anew
    remove->style()->polish(remove);
    box->button(QMessageBox::No)->setText(tr("取消"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, city] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            Removed(city);
    });
    box->open();
}

void TCityManager::SwitchTo(const std::string& city)
{
    Guarded(&FMain, [&] {
        try {
            FMain.SetCity(city);
        } catch (const ECityNotChanged&) {
            // SetCity has shown why; a second box would only repeat it.
        }
    });
}

void TCityManager::Removed(const QString& city)
{
    try {
        import::RemoveImportedCity(UserDatabaseFile(), ShippedDatabaseFile(), city.toStdString());
    } catch (const std::exception& e) {
        ShowErrorReport(&FCity, tr("无法删除城市“%1”。\n\n%2").arg(city, QString::fromUtf8(e.what())));
        return;
    }
    Guarded(&FMain, [&] {
        FMain.OpenCurrentDatabase();
        // The current city is gone: back to the one the program starts with.
        if (const auto fallback = FMain.Session().FallbackAfterRemoval(city.toStdString()))
            SwitchTo(*fallback);
        FCity.Refresh();
    });
}

} // namespace kestrova
