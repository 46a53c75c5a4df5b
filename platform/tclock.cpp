/*
 * Keeps the current clock in a function-local pointer and falls back to a system clock read from
 * steady_clock. It also gives the base timer hooks the system clock's behaviour: Schedule
 * declines, so the event loop runs timers.
 */
#include "tclock.h"

#include <chrono>

#include "ttimer.h"

namespace {

class TSystemClock final : public TClock {
public:
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

TSystemClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

TClock*& CurrentSlot() {
  static TClock* slot = nullptr;
  return slot;
}

}  // namespace

TClock& TClock::Current() {
  TClock* clock = CurrentSlot();
  return clock != nullptr ? *clock : SystemClock();
}

TClock* TClock::SetCurrent(TClock* clock) {
  TClock* previous = CurrentSlot();
  // Returning the replaced clock lets a test put it back.
  CurrentSlot() = clock;
  return previous;
}

bool TClock::Schedule(TTimer& /*timer*/, int64_t /*dueMs*/) { return false; }

void TClock::Unschedule(TTimer& /*timer*/) {}

void TClock::Fire(TTimer& timer) { timer.Fire(); }

void TClock::Release(TTimer& timer) { timer.fClock = nullptr; }
