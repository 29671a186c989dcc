#pragma once

#include "shell/TFeedDropFilter.h"

#include <QObject>
#include <QPointer>
#include <QString>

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
// back to the default city.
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
    // Switches the main window to a city; a failed save is reported once.
    void SwitchTo(const std::string& city);

    TFrmMain& FMain;
    TFrmCity& FCity;
    TFeedDropFilter FDrops;
    QPointer<TFrmAddCity> FAddCity;
};

} // namespace kestrova
