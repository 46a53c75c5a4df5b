/*
 * Each TTimer ticks either through the clock that was current when it was built, when that clock's
 * Schedule accepts it, or else through a repeating precise QTimer. Every setter goes through
 * Update, which picks between the two; a disabled timer or a zero interval stops the QTimer and
 * unschedules it from the clock.
 */
#include "ttimer.h"

#include <limits>

#include "tclock.h"

TTimer::TTimer() : fClock(&TClock::Current()) {
  fTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&fTimer, &QTimer::timeout, this, [this] { RunHandler(); });
  Update();
}

TTimer::~TTimer() {
  fTimer.stop();
  // Takes this timer off the clock's schedule before the object goes away.
  if (fClock != nullptr) fClock->Unschedule(*this);
}

void TTimer::SetInterval(uint32_t AInterval) {
  fInterval = AInterval;
  Update();
}

void TTimer::SetEnabled(bool AEnabled) {
  fEnabled = AEnabled;
  Update();
}

void TTimer::Update() {
  if (fClock == nullptr || !fEnabled || fInterval == 0) {
    fTimer.stop();
    if (fClock != nullptr) fClock->Unschedule(*this);
    return;
  }
  if (fClock->Schedule(*this, fClock->NowMs() + fInterval)) return;
  // QTimer::start takes an int, so an interval of 3,000,000,000 ms is cut to 2,147,483,647.
  const uint32_t capped = std::min<uint32_t>(fInterval, std::numeric_limits<int>::max());
  fTimer.start(static_cast<int>(capped));
}

void TTimer::Fire() {
  // The next tick is booked before the handler runs, so a handler that disables the timer or
  // changes its interval reaches Update afterwards, and its change wins.
  if (fClock != nullptr && fEnabled && fInterval != 0) fClock->Schedule(*this, fClock->NowMs() + fInterval);
  RunHandler();
}

void TTimer::RunHandler() {
  // Copy: the handler may replace OnTimer, or a nested event loop may tick again.
  std::function<void(TTimer*)> handler = OnTimer;
  if (handler) handler(this);
}
