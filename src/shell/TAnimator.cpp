#include "TAnimator.h"

namespace kestrova {

TAnimator::TAnimator(QWidget* parent)
    : QLabel(parent)
{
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
    FFrame = 0;
    if (!FFrames.isEmpty())
        setPixmap(FFrames.first());
    FTimer.start(Delay);
    QLabel::showEvent(event);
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
    FFrame = (FFrame + 1) % static_cast<int>(FFrames.size());
    setPixmap(FFrames[FFrame]);
    FTimer.start(DelayUntilRepeat);
}

} // namespace kestrova
