#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVector>

namespace kestrova {

// A label that cycles through its frames: the first frame shows for Delay
// milliseconds, then each frame for DelayUntilRepeat.
class TAnimator : public QLabel {
    Q_OBJECT
public:
    explicit TAnimator(QWidget* parent = nullptr);
    void SetFrames(QVector<QPixmap> frames);
    int Delay = 500;
    int DelayUntilRepeat = 300;
    [[nodiscard]] int Frame() const { return FFrame; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Step();
    QVector<QPixmap> FFrames;
    QTimer FTimer;
    int FFrame = 0;
};

} // namespace kestrova
