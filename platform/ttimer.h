#pragma once
// Timer without owner: interval, enabled, OnTimer, ticking on the GUI thread's event loop, or
// on the clock current at its creation when that clock runs its timers itself (tests).

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class TClock;

class TTimer : public QObject {
  Q_OBJECT
public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  uint32_t GetInterval() const { return fInterval; }
  void SetInterval(uint32_t AInterval);
  bool GetEnabled() const { return fEnabled; }
  void SetEnabled(bool AEnabled);

  // Runs every Interval ms while Enabled; an interval of 0 stops the timer.
  std::function<void(TTimer* Sender)> OnTimer;

private:
  friend class TClock;
  void Update();
  // A tick from the clock: the next one is due an interval later.
  void Fire();
  void RunHandler();

  QTimer fTimer;
  TClock* fClock = nullptr;
  uint32_t fInterval = 1000;
  bool fEnabled = true;
};
