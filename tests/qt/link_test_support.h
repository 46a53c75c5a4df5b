#pragma once
// Event-loop helpers shared by the link's suites.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>
#include <string>

// Runs the event loop until `done` holds or `ms` have passed; false on time-out.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs the event loop for `ms`, to see that something does not happen.
inline void RunEventsFor(int ms) { WaitUntil([] { return false; }, ms); }

// Keeps the thread from dispatching anything for `ms`, as a long handler would.
inline void BusyFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
  }
}

inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string Text(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }
