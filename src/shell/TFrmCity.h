#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace kestrova {

class TDbConnection;
class TExternalContainer;
class TBridgeHost;

// The city window: a page listing every province with its cities; a click
// on a city changes the city through the script bridge.
class TFrmCity : public QWidget {
    Q_OBJECT
public:
    TFrmCity(TBridgeHost& host, std::shared_ptr<TDbConnection> connection, QWidget* parent = nullptr);
    ~TFrmCity() override;

    QScrollArea* ScrollBox1;
    QWebEngineView* WebBrowser1;
    // Beside the page: add a city from a feed, remove an imported one.
    QPushButton* btnAddCity;
    QPushButton* btnRemoveCity;
    QMenu* mnuRemoveCity;

    // The database the page lists, when it is another file than before.
    void SetConnection(std::shared_ptr<TDbConnection> connection) { FCon = std::move(connection); }
    // The cities that may be removed (the user's imported ones).
    void SetRemovableCities(std::function<QStringList()> removable) { FRemovable = std::move(removable); }
    // Builds the page again when the window is shown: the cities changed.
    void Refresh();

signals:
    void pageLoaded();
    void addCityClicked();
    void removeCityRequested(const QString& city);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ShowRemoveMenu();

    std::shared_ptr<TDbConnection> FCon;
    std::function<QStringList()> FRemovable;
    std::unique_ptr<TExternalContainer> FwbControl;
};

} // namespace kestrova
