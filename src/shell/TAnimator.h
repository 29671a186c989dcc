#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVector>

namespace kestrova {

// A label that cycles through its frames while it is visible: each frame
// shows for Delay milliseconds, and the last frame of a cycle for
// DelayUntilRepeat more before the first one comes back.
class TAnimator : public QLabel {
    Q_OBJECT
public:
    explicit TAnimator(QWidget* parent = nullptr);
    void SetFrames(QVector<QPixmap> frames);
    int Delay = 500;
    int DelayUntilRepeat = 300;
    [[nodiscard]] int Frame() const { return FFrame; }
    // How long the current frame stays; 0 while the animation is stopped.
    [[nodiscard]] int FrameTime() const { return FTimer.isActive() ? FTimer.interval() : 0; }
    // Moves on to the next frame, as the timer does when the frame's time is up.
    void Step();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowFrame(int frame);
    QVector<QPixmap> FFrames;
    QTimer FTimer;
    int FFrame = 0;
};

} // namespace kestrova
