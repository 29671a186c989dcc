/*
 * Gives dialogs a common font and style sheet, which Qt carries on to the widgets inside them. The
 * sheet picks out special widgets by object name or property, so the name DialogTitle sets and the
 * sheet's title rule must change together.
 */
#include "widgets/DialogStyle.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace kestrova {

namespace {

// The colours of the pages (data/style.css): text, the header's blue-green,
// its lighter accent, borders and the panels' grey.
constexpr const char* Sheet = R"CSS(
QDialog, QMessageBox { background: #f7f9fb; }
QLabel { color: #2b3440; background: transparent; }
QLabel#lbDialogTitle { color: #1f4f6f; font-weight: bold; }
QPushButton {
  color: #1f4f6f; background: #fff; border: 1px solid #c5d0da; border-radius: 4px;
  padding: 5px 16px; min-width: 56px;
}
QPushButton:hover { background: #eaf2f8; border-color: #2d6a8e; }
QPushButton:focus { border: 1px solid #1f5f8b; }
QPushButton:default { color: #fff; background: #2d6a8e; border-color: #245a7a; }
QPushButton:default:hover { background: #245a7a; }
QPushButton[destructive="true"] { color: #c0392b; border-color: #e3b5ae; }
QPushButton[destructive="true"]:hover { background: #fbeeec; border-color: #c0392b; }
QPushButton:disabled { color: #9aa7b3; background: #eef1f4; border-color: #dfe6ec; }
QLineEdit, QComboBox {
  color: #2b3440; background: #fff; border: 1px solid #c5d0da; border-radius: 4px; padding: 3px 6px;
}
QLineEdit:focus, QComboBox:focus { border-color: #2d6a8e; }
QCheckBox { color: #2b3440; }
QListWidget { color: #2b3440; background: #fff; border: 1px solid #d3dde6; border-radius: 6px; padding: 4px; }
QListWidget::item { padding: 2px 0; }
QListWidget::item:selected { color: #2b3440; background: #eaf2f8; }
QProgressBar { color: #2b3440; background: #fff; border: 1px solid #9fb8a0; border-radius: 3px; text-align: center; }
QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #8EEF69, stop:1 #71CA64); }
)CSS";

} // namespace

void StyleDialog(QWidget* dialog)
{
    // Qt tries the families in order, moving on when one is not installed.
    QFont font;
    // The pages' face; the header of the main window is sans-serif too.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(13);
    dialog->setFont(font);
    // The sheet is pure ASCII; a UTF-8 character beyond that would be garbled by the Latin-1
    // decoding. This call replaces any sheet set on the dialog before.
    dialog->setStyleSheet(QString::fromLatin1(Sheet));
}

QLabel* DialogTitle(const QString& text, QWidget* parent)
{
    // A parent deletes the label with itself; with a null parent the caller must see to that.
    auto* label = new QLabel(text, parent);
    label->setObjectName("lbDialogTitle");
    // Otherwise QLabel guesses the format, and a title holding markup would be rendered instead of
    // shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Starting from the label's current font changes only size and weight: 17 pixels against the
    // 13 of StyleDialog.
    QFont font = label->font();
    font.setPixelSize(17);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace kestrova
