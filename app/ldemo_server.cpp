/*
 * Runs the simulator as a child QProcess and learns its port from its first output line. Start
 * stops any earlier run, launches it with fixed arguments that ask for port 0, then waits for a
 * "PORT <n>" line, the process ending, or the deadline. Stop, also run by the destructor,
 * terminates the process and kills it if it has not finished within three seconds.
 */
#include "ldemo_server.h"

#include <sys/prctl.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <csignal>

TDemoServer::~TDemoServer() { Stop(); }

QString TDemoServer::SimulatorBeside(const QString& appDir) {
  const QString path = QDir(appDir).filePath(QStringLiteral("gestion_server"));
  return QFileInfo(path).isExecutable() ? path : QString();
}

QStringList TDemoServer::Arguments() {
  return {QStringLiteral("--host"),
          QString::fromLatin1(CONST_DEMO_HOST),
          QStringLiteral("--port"),
          QStringLiteral("0"),
          QStringLiteral("--generate"),
          QStringLiteral("400"),
          QStringLiteral("--generate-avoirs"),
          QStringLiteral("80"),
          QStringLiteral("--months"),
          QStringLiteral("4")};
}

bool TDemoServer::Start(const QString& program, int timeoutMs) {
  Stop();
  fError.clear();
  fProcess.setProgram(program);
  fProcess.setArguments(Arguments());
  fProcess.setProcessChannelMode(QProcess::SeparateChannels);
  // Should this program die without running its destructors, the simulator goes with it.
  fProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  fProcess.start();
  if (!fProcess.waitForStarted(timeoutMs)) {
    fError = QStringLiteral("le simulateur %1 n'a pas démarré\u00A0: %2").arg(program, fProcess.errorString());
    return false;
  }
  // Its first line names the port it got: "PORT <n>".
  const QDeadlineTimer deadline(timeoutMs);
  // Waits in slices of at most 100 ms and never 0, so a process that dies or a deadline that
  // passes is noticed between reads; a remaining time of 40 gives a 40 ms wait.
  while (!fProcess.canReadLine() && fProcess.state() == QProcess::Running && !deadline.hasExpired())
    fProcess.waitForReadyRead(static_cast<int>(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
  const QByteArray line = fProcess.canReadLine() ? fProcess.readLine().trimmed() : QByteArray();
  bool ok = false;
  // A line such as "PORT 41523" gives 41523; any other line leaves ok false and the port 0.
  const uint port = line.startsWith("PORT ") ? line.mid(5).toUInt(&ok) : 0;
  if (!ok || port == 0 || port > 65535) {
    fError = QStringLiteral("le simulateur %1 n'a pas donné son port\u00A0: %2")
                 .arg(program, QString::fromLocal8Bit(fProcess.readAllStandardError()).trimmed());
    Stop();
    return false;
  }
  fPort = static_cast<uint16_t>(port);
  return true;
}

void TDemoServer::Stop() {
  // Cleared first, so Port() is 0 after any stop, even when no process was running.
  fPort = 0;
  if (fProcess.state() == QProcess::NotRunning) return;
  fProcess.terminate();
  if (!fProcess.waitForFinished(3000)) {
    fProcess.kill();
    fProcess.waitForFinished(3000);
  }
}
