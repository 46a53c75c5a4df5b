#pragma once
// Synthetic time for the suites: for the life of the object, units created take this clock,
// which stands still until the test moves it on; each timer then fires at its due time, in
// order, without waiting.

#include <cstdint>
#include <map>
#include <utility>

#include "tclock.h"
#include "ttimer.h"

class ManualClock : public TClock {
public:
  // Far from 0, so that a time left at 0 by mistake is never "just now".
  explicit ManualClock(int64_t startMs = 1'000'000) : fNow(startMs) { fPrevious = TClock::SetCurrent(this); }
  ~ManualClock() override {
    TClock::SetCurrent(fPrevious);
    // A timer that outlives its clock stops for good rather than tick on a dead one.
    for (auto& entry : fDue) Release(*entry.first);
  }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  int64_t NowMs() const override { return fNow; }

  // Moves time on by `ms`, firing every timer that falls due meanwhile, earliest first (two
  // due at once in the order they were set). A handler that sets a timer for within the span
  // sees it fire too; so does a handler that moves time on itself.
  void Advance(int64_t ms) {
    const int64_t target = fNow + ms;
    for (;;) {
      auto next = fDue.end();
      for (auto it = fDue.begin(); it != fDue.end(); ++it) {
        if (it->second.first > target) continue;
        if (next == fDue.end() || it->second < next->second) next = it;
      }
      if (next == fDue.end()) break;
      TTimer& timer = *next->first;
      if (next->second.first > fNow) fNow = next->second.first;
      fDue.erase(next);
      Fire(timer);
    }
    // A handler may have moved time on beyond the target (a box left open a while).
    if (fNow < target) fNow = target;
  }

  // Timers set to fire at some time.
  size_t Scheduled() const { return fDue.size(); }

protected:
  bool Schedule(TTimer& timer, int64_t dueMs) override {
    fDue[&timer] = {dueMs, fOrder++};
    return true;
  }
  void Unschedule(TTimer& timer) override { fDue.erase(&timer); }

private:
  int64_t fNow;
  uint64_t fOrder = 0;
  TClock* fPrevious = nullptr;
  std::map<TTimer*, std::pair<int64_t, uint64_t>> fDue;  // due time, order set
};
