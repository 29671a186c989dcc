#pragma once

class QLabel;
class QString;
class QWidget;

namespace kestrova {

// The look the program's own dialogs share with its main window and its
// pages: the pages' sans-serif face and text colour, white fields with a
// light blue-grey border, the dark blue-green of the header for titles and
// the default button, and the update window's green progress bar. Set on a
// dialog, it reaches every widget inside it. A button whose "destructive"
// property is true (one that deletes) is drawn in red.
void StyleDialog(QWidget* dialog);

// A dialog's title line, in the header's colour, above its text.
[[nodiscard]] QLabel* DialogTitle(const QString& text, QWidget* parent);

} // namespace kestrova
