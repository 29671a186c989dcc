// Pictures for the package check, where no desktop is running:
//   screen_shot screen OUT.png DELAY_MS   the display after a wait
//   screen_shot entry FILE.desktop OUT.png
//                                         the menu entry as a launcher shows
//                                         it: the entry's name under its icon,
//                                         found through the icon theme
// Exit status 1 when the entry's icon is not found in the theme at 48 and
// 128 pixels.

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args[1] == "screen") {
        int status = 1;
        QTimer::singleShot(args[3].toInt(), [&] {
            status = QGuiApplication::primaryScreen()->grabWindow(0).save(args[2]) ? 0 : 1;
            QApplication::quit();
        });
        QApplication::exec();
        return status;
    }
    if (args.size() == 4 && args[1] == "entry") {
        const QSettings entry(args[2], QSettings::IniFormat);
        const QString name = entry.value("Desktop Entry/Name").toString();
        const QString iconName = entry.value("Desktop Entry/Icon").toString();
        // Without a desktop there is no theme: look where desktops look
        // ($XDG_DATA_DIRS/icons), in hicolor, where every theme falls back.
        QStringList paths;
        for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            paths << folder + "/icons";
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName("hicolor");
        const QIcon icon = QIcon::fromTheme(iconName);
        if (icon.isNull() || icon.pixmap(48).width() != 48 || icon.pixmap(128).width() != 128) {
            std::fprintf(stderr, "screen_shot: icon '%s' not found in the theme\n", qPrintable(iconName));
            return 1;
        }
        QWidget launcher;
        launcher.setStyleSheet("background: #2b2f36; color: white;");
        auto* layout = new QHBoxLayout(&launcher);
        for (const int size : {48, 128}) {
            auto* button = new QToolButton(&launcher);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIcon(icon);
            button->setIconSize(QSize(size, size));
            button->setText(name);
            button->setAutoRaise(true);
            layout->addWidget(button);
        }
        launcher.adjustSize();
        return launcher.grab().save(args[3]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: screen_shot screen OUT.png DELAY_MS | entry FILE.desktop OUT.png\n");
    return 2;
}
