#pragma once
// Event-loop helpers and the simulator process, shared by the link's suites and the
// window's end-to-end suite, and the guard that keeps those suites on loopback.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <string>

#include "tludpcomponent.h"

// A suite using the link talks to loopback only: a datagram for any other address fails the
// test and does not leave, and a name lookup, which would ask the machine's name server, fails
// the test and finds nothing (a test that needs a lookup injects its own).
inline const bool kLinkStaysOnLoopback = [] {
  TLUDPComponent::SetSendCheck([](const QHostAddress& to, uint16_t port, size_t) {
    if (to.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)) return 0;
    ADD_FAILURE() << "a datagram for " << to.toString().toStdString() << ":" << port << " outside 127.0.0.0/8";
    return EPERM;
  });
  TLUDPComponent::SetLookup([](const std::string& host, const TLUDPComponent::TLookupAnswer& answer) {
    ADD_FAILURE() << "a name lookup for \"" << host << "\" would ask the machine's name server";
    answer({});
  });
  return true;
}();

// Runs the event loop until `done` holds or `ms` have passed; false on time-out. Sleeps while
// no event comes (a spinning wait would take a core from the link's reader thread), looking
// at `done` at least every 5 ms for what changes in other threads without an event.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the event loop for `ms`, to see that something does not happen.
inline void RunEventsFor(int ms) {
  WaitUntil([] { return false; }, ms);
}

// Keeps the thread from dispatching anything for `ms`, as a long handler would.
inline void BusyFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
  }
}

inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string Text(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

#ifdef LEDRA_GESTION_SERVER
// One management-server simulator process, stopped when the object dies. Port() is 0 when it
// did not start or did not announce its port.
class Simulator {
public:
  explicit Simulator(const QStringList& args) {
    fProcess.setProgram(QStringLiteral(LEDRA_GESTION_SERVER));
    fProcess.setArguments(args);
    fProcess.start();
    if (!fProcess.waitForStarted(5000)) return;
    QDeadlineTimer deadline(10000);
    while (!fProcess.canReadLine() && !deadline.hasExpired() && fProcess.state() == QProcess::Running)
      fProcess.waitForReadyRead(100);
    const QByteArray line = fProcess.readLine().trimmed();
    if (line.startsWith("PORT ")) fPort = static_cast<quint16>(line.mid(5).toUInt());
  }
  ~Simulator() {
    if (fProcess.state() != QProcess::NotRunning) {
      fProcess.kill();
      fProcess.waitForFinished(5000);
    }
  }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  quint16 Port() const { return fPort; }
  QProcess& Process() { return fProcess; }

private:
  QProcess fProcess;
  quint16 fPort = 0;
};
#endif
