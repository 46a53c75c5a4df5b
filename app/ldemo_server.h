#pragma once
// The demonstration run's management server: the bundled simulator on loopback, serving
// generated invoices and credit notes of the last months, for as long as this object lives.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

class TDemoServer {
public:
  TDemoServer() = default;
  // Ends the simulator.
  ~TDemoServer();
  TDemoServer(const TDemoServer&) = delete;
  TDemoServer& operator=(const TDemoServer&) = delete;

  // Starts `program` and waits, at most timeoutMs, for the port it listens on. False with
  // Error() set when it did not start.
  bool Start(const QString& program, int timeoutMs = 10000);
  void Stop();

  static constexpr const char* CONST_DEMO_HOST = "127.0.0.1";
  uint16_t Port() const { return fPort; }
  const QString& Error() const { return fError; }
  const QProcess& Process() const { return fProcess; }

  // The simulator installed or built beside the program; empty when there is none.
  static QString SimulatorBeside(const QString& appDir);
  // A few hundred documents over the last four months, one in ten malformed, on loopback.
  static QStringList Arguments();

private:
  QProcess fProcess;
  uint16_t fPort = 0;
  QString fError;
};
