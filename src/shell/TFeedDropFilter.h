#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMimeData;

namespace kestrova {

// Lets a transit feed be dropped on the program's windows: a zip file or a
// folder dragged from the file manager over any part of a watched window,
// its browser views included, is taken as a feed to import. Other drags go
// on to the widget below as before. It watches the application's events,
// since a browser view would otherwise take the drop as a page to open.
class TFeedDropFilter : public QObject {
    Q_OBJECT
public:
    explicit TFeedDropFilter(QObject* parent = nullptr);
    ~TFeedDropFilter() override;
    TFeedDropFilter(const TFeedDropFilter&) = delete;
    TFeedDropFilter& operator=(const TFeedDropFilter&) = delete;

    // Drops on this window and everything in it are watched.
    void Watch(QWidget* window);

    // The feed a drag carries: its one local file when that is a folder or
    // ends in .zip, or the folder of a table (.txt) beside a stops.txt;
    // empty otherwise.
    static QString FeedOf(const QMimeData* data);

signals:
    void feedDropped(const QString& path);
    // One local file dropped that is no feed (nor a table of a feed's folder).
    void otherFileDropped(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool Watched(QObject* object) const;

    QList<QPointer<QWidget>> FWindows;
};

} // namespace kestrova
