#pragma once

#include "shell/TFeedDropFilter.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <string>

namespace kestrova {

class TFrmAddCity;
class TFrmCity;
class TFrmMain;

// Adds and removes the user's own cities for the windows. A feed comes in
// three ways, all to the one add-city window: the city window's "add a
// city" button, a zip or folder dropped on the main or the city window, and
// the program's command line. Afterwards the main window reads the user's
// database and the city window lists the new city. An imported city is
// removed after a question; when it was the current one, the program goes
// back to the default city. Cities imported or removed by another program
// (kestrova-import in a terminal) are seen too: the user's database is
// watched, and when the city shown was replaced the window takes it again,
// when it was removed the window goes back as after a removal here.
class TCityManager : public QObject {
    Q_OBJECT
public:
    TCityManager(TFrmMain& main, TFrmCity& city, QObject* parent = nullptr);
    ~TCityManager() override;
    TCityManager(const TCityManager&) = delete;
    TCityManager& operator=(const TCityManager&) = delete;

    // Opens the add-city window for this feed (a zip, a folder, or one of
    // the .txt tables in a feed's folder). While one is open it is brought
    // to the front instead.
    void AddCity(const QString& feed);
    // Lets the user pick a feed with a file window, then AddCity.
    void ChooseFeed();
    // Asks, then removes an imported city.
    void RemoveCity(const QString& city);

    // The add-city window while one is open, else null.
    [[nodiscard]] TFrmAddCity* AddCityWindow() const;

private:
    void CityImported(const QString& city);
    void Removed(const QString& city);
    // Watches the user's database and its folder, or the folder above
    // while there is none (the first import makes the folder and the file).
    void WatchDatabase();
    // What tells a change of the database the windows read.
    [[nodiscard]] static QString DatabaseStamp();
    // The database changed (settled for a moment): the windows follow.
    void DatabaseChanged();
    // Switches the main window to a city; a failed save is reported once.
    void SwitchTo(const std::string& city);

    TFrmMain& FMain;
    TFrmCity& FCity;
    TFeedDropFilter FDrops;
    QPointer<TFrmAddCity> FAddCity;
    QFileSystemWatcher FWatcher;
    QTimer FSettle; // one change of the file comes as several signals
    QString FStamp; // of the database when last looked at
};

} // namespace kestrova
