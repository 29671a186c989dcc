#include "shell/TFeedDropFilter.h"

#include <QApplication>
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
    return {};
}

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
    if (feed.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit feedDropped(feed);
    return true;
}

} // namespace kestrova
