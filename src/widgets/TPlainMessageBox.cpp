#include "widgets/TPlainMessageBox.h"

#include "widgets/DialogStyle.h"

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
