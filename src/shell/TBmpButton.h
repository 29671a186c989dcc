#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace kestrova {

// A button drawn from up, hot (mouse over) and down pictures. Olive
// (#808000) in a picture is drawn as transparent. With the keyboard focus
// it wears a ring, and Space or Enter presses it.
class TBmpButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TBmpButton(QWidget* parent = nullptr);

    void SetUp(const QPixmap& picture);
    void SetHot(const QPixmap& picture);
    void SetDown(const QPixmap& picture);
    // Loads the up picture from a file; throws std::runtime_error when the
    // file cannot be read.
    void LoadUp(const QString& file);

    [[nodiscard]] const QPixmap& Up() const { return FUp; }
    static QPixmap Transparent(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap FUp;
    QPixmap FHot;
    QPixmap FDown;
    bool FHover = false;
};

} // namespace kestrova
