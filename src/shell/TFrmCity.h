#pragma once

#include <QScrollArea>
#include <QWebEngineView>
#include <QWidget>

#include <memory>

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

signals:
    void pageLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    std::shared_ptr<TDbConnection> FCon;
    std::unique_ptr<TExternalContainer> FwbControl;
};

} // namespace kestrova
