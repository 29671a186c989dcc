#pragma once

#include <QMessageBox>

namespace kestrova {

// A message box that shows its text as plain text, whatever the text holds.
// QMessageBox guesses rich text from the message itself, so a message that
// quotes a value from a city file ("<h3>...<a href=...>") would show a
// heading, a picture or a live link. A text longer than a screen's worth is
// cut, so a box always fits and its buttons stay reachable.
class TPlainMessageBox : public QMessageBox {
    Q_OBJECT
public:
    static constexpr qsizetype MaxChars = 1000;

    TPlainMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                     QWidget* parent = nullptr);

    // The text as the box shows it: cut after MaxChars characters.
    static QString Shown(const QString& text);
};

} // namespace kestrova
