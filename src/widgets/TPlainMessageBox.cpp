#include "widgets/TPlainMessageBox.h"

#include "widgets/DialogStyle.h"

#include <QAbstractButton>
#include <QIcon>

namespace kestrova {

TPlainMessageBox::TPlainMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                                   QWidget* parent)
    : QMessageBox(icon, caption, QString(), buttons, parent)
{
    StyleDialog(this);
    setTextFormat(Qt::PlainText);
    // The text may be selected and copied; nothing in it is a link.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(Shown(text));
    // Words on the buttons, as on the program's other buttons; the style's
    // pictures of standard buttons (a tick, a cross) do not match them.
    for (QAbstractButton* button : this->buttons())
        button->setIcon(QIcon());
}

QString TPlainMessageBox::Shown(const QString& text)
{
    if (text.size() <= MaxChars)
        return text;
    qsizetype end = MaxChars;
    if (text.at(end - 1).isHighSurrogate())
        --end; // never half a character
    return text.left(end) + QChar(0x2026);
}

} // namespace kestrova
