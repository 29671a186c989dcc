#include "shell/TFeedDropFilter.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace kestrova {

TFeedDropFilter::TFeedDropFilter(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

TFeedDropFilter::~TFeedDropFilter()
{
    qApp->removeEventFilter(this);
}

void TFeedDropFilter::Watch(QWidget* window)
{
    // A drop is offered to the deepest widget that takes drops, or its
    // nearest parent that does: the window itself takes them for every part
    // of it that does not (labels, pictures, buttons).
    window->setAcceptDrops(true);
    FWindows.push_back(window);
}

QString TFeedDropFilter::FeedOf(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    const QFileInfo file(data->urls().front().toLocalFile());
    if (file.isDir() || (file.isFile() && file.suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0))
        return file.absoluteFilePath();
    // A table of a feed's folder stands for the folder.
    if (file.isFile() && file.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 &&
        QFileInfo(file.dir(), QStringLiteral("stops.txt")).isFile())
        return file.absolutePath();
    return {};
}

namespace {

// The one local file a drag carries, whatever it is; empty otherwise.
QString LocalFileOf(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    return data->urls().front().toLocalFile();
}

} // namespace

bool TFeedDropFilter::Watched(QObject* object) const
{
    if (!object->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(object)->window();
    for (const QPointer<QWidget>& watched : FWindows)
        if (watched == window)
            return true;
    return false;
}

bool TFeedDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    if (!Watched(watched))
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QString feed = FeedOf(drop->mimeData());
    // Any other single file is taken too, to be told that it is no feed:
    // a drop that does nothing leaves the user guessing.
    const QString other = feed.isEmpty() ? LocalFileOf(drop->mimeData()) : QString();
    if (feed.isEmpty() && other.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        if (!feed.isEmpty())
            emit feedDropped(feed);
        else
            emit otherFileDropped(other);
    }
    return true;
}

} // namespace kestrova
