#include "TBmpButton.h"

#include <QBitmap>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace kestrova {

TBmpButton::TBmpButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QPixmap TBmpButton::Transparent(const QImage& image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(QColor(0x80, 0x80, 0x00).rgb(), Qt::MaskInColor)));
    return pixmap;
}

void TBmpButton::SetUp(const QPixmap& picture)
{
    FUp = picture;
    update();
}

void TBmpButton::SetHot(const QPixmap& picture)
{
    FHot = picture;
}

void TBmpButton::SetDown(const QPixmap& picture)
{
    FDown = picture;
}

void TBmpButton::LoadUp(const QString& file)
{
    QImage image;
    if (!QFileInfo(file).isFile() || !image.load(file))
        throw std::runtime_error(("Cannot open file \"" + file + "\".").toStdString());
    SetUp(Transparent(image));
}

void TBmpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap* picture = &FUp;
    if (isDown() && !FDown.isNull())
        picture = &FDown;
    else if (FHover && !FHot.isNull())
        picture = &FHot;
    painter.drawPixmap(0, 0, *picture);
}

void TBmpButton::enterEvent(QEnterEvent* event)
{
    FHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TBmpButton::leaveEvent(QEvent* event)
{
    FHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kestrova
