#pragma once
// Time as the program reads it: a steady count of milliseconds, and what runs the timers.
// Units take the current clock when they are created. The system clock leaves timers to the
// event loop; a test puts in its place a clock it moves on by hand, which fires the timers
// as they fall due, so that waiting ten seconds takes no time at all.

#include <cstdint>

class TTimer;

class TClock {
public:
  virtual ~TClock() = default;
  // Milliseconds since an arbitrary origin; never goes back.
  virtual int64_t NowMs() const = 0;

  // The clock units take at their creation: the system clock unless replaced.
  static TClock& Current();
  // Makes `clock` the current one (null: the system clock); returns the one it replaces.
  static TClock* SetCurrent(TClock* clock);

protected:
  friend class TTimer;
  // A clock that runs its timers itself keeps `timer` due at `dueMs`, replacing any earlier
  // due time, and returns true; the system clock returns false and the event loop runs it.
  virtual bool Schedule(TTimer& timer, int64_t dueMs);
  // No tick from `timer` any more (stopped or destroyed).
  virtual void Unschedule(TTimer& timer);
  // For a clock that runs its timers: `timer` falls due now.
  static void Fire(TTimer& timer);
  // For a clock that goes before its timers: they stop for good.
  static void Release(TTimer& timer);
};
