/*
 * Cycles a label through pixmaps. ShowFrame starts a single-shot timer whose timeout calls Step,
 * which shows the next frame, so each frame can have its own delay. Showing the widget restarts at
 * frame 0.
 */
#include "shell/TAnimator.h"

namespace kestrova {

TAnimator::TAnimator(QWidget* parent)
    : QLabel(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TAnimator::Step);
}

void TAnimator::SetFrames(QVector<QPixmap> frames)
{
    FFrames = std::move(frames);
    FFrame = 0;
    if (!FFrames.isEmpty())
        setPixmap(FFrames.first());
}

void TAnimator::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    ShowFrame(0);
}

void TAnimator::hideEvent(QHideEvent* event)
{
    FTimer.stop();
    QLabel::hideEvent(event);
}

void TAnimator::Step()
{
    if (FFrames.isEmpty())
        return;
    // Wraps to the start: with 3 frames, 2 is followed by 0.
    ShowFrame((FFrame + 1) % static_cast<int>(FFrames.size()));
}

void TAnimator::ShowFrame(int frame)
{
    FFrame = frame;
    if (FFrames.isEmpty()) {
        FTimer.stop();
        return;
    }
    setPixmap(FFrames[frame]);
    // A hidden label keeps its pixmap but runs no timer; showEvent starts the cycle again.
    if (!isVisible()) {
        FTimer.stop();
        return;
    }
    // The pause before the cycle repeats comes on top of the last frame's time.
    const bool last = frame == static_cast<int>(FFrames.size()) - 1;
    FTimer.start(last ? Delay + DelayUntilRepeat : Delay);
}

} // namespace kestrova
