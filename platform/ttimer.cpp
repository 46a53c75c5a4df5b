#include "ttimer.h"

#include <limits>

TTimer::TTimer() {
  fTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&fTimer, &QTimer::timeout, this, [this] {
    // Copy: the handler may replace OnTimer, or a nested event loop may tick again.
    std::function<void(TTimer*)> handler = OnTimer;
    if (handler) handler(this);
  });
  Update();
}

TTimer::~TTimer() { fTimer.stop(); }

void TTimer::SetInterval(uint32_t AInterval) {
  fInterval = AInterval;
  Update();
}

void TTimer::SetEnabled(bool AEnabled) {
  fEnabled = AEnabled;
  Update();
}

void TTimer::Update() {
  if (!fEnabled || fInterval == 0) {
    fTimer.stop();
    return;
  }
  const uint32_t capped = std::min<uint32_t>(fInterval, std::numeric_limits<int>::max());
  fTimer.start(static_cast<int>(capped));
}
