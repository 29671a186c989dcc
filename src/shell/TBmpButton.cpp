/*
 * Draws a picture button whose look follows its state. Hover is tracked here, the pressed state
 * comes from QAbstractButton, and each paint picks the picture from both. Pictures loaded from a
 * file are masked first; the setters store theirs as given.
 */
#include "shell/TBmpButton.h"

#include <QBitmap>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <stdexcept>

namespace kestrova {

TBmpButton::TBmpButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, not taken by a mouse click: the focus ring is for
    // keyboard users.
    setFocusPolicy(Qt::TabFocus);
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

// Asks for no repaint, so the new picture shows at the next one.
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
    // Throws before SetUp, so a failed load keeps the old picture.
    if (!QFileInfo(file).isFile() || !image.load(file))
        throw std::runtime_error(("Cannot open file \"" + file + "\".").toStdString());
    SetUp(Transparent(image));
}

void TBmpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap* picture = &FUp;
    // Pressed wins over hover; a missing down picture falls through to hot, then up.
    if (isDown() && !FDown.isNull())
        picture = &FDown;
    else if (FHover && !FHot.isNull())
        picture = &FHot;
    painter.drawPixmap(0, 0, *picture);
    if (hasFocus()) {
        QPen pen(QColor(255, 140, 0), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its line, so the inset keeps the ring inside: at width 40 it covers
        // columns 0-1 and 38-39.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void TBmpButton::keyPressEvent(QKeyEvent* event)
{
    // Space is the button's own key; Enter presses it too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        // The event stays accepted, so Enter does not also press a dialog's default button.
        return;
    }
    QAbstractButton::keyPressEvent(event);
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
