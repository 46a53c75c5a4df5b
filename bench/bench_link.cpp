// Management-server link figures: a 6 MB answer in one burst against the real simulator,
// with and without the GUI thread busy, and the cost of cutting and sending a long message.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "lcommunicator_unit.h"
#include "tludpcomponent.h"

namespace {

constexpr size_t kAnswerBytes = 6'000'000;

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BusyFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
  }
}

std::string RandomBody(size_t size) {
  std::mt19937 rng(42);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The simulator serving "BIG" with a 6 MB body, started once for the whole run.
struct Server {
  QTemporaryDir Dir;
  QProcess Process;
  quint16 Port = 0;
  std::string Body = RandomBody(kAnswerBytes);

  Server() {
    const QString file = Dir.filePath("big");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(Body.data(), static_cast<qint64>(Body.size()));
    out.close();
    Process.start(QStringLiteral(LEDRA_GESTION_SERVER), {"--answer", "BIG=" + file});
    QDeadlineTimer deadline(10000);
    while (!Process.canReadLine() && !deadline.hasExpired()) Process.waitForReadyRead(100);
    const QByteArray line = Process.readLine().trimmed();
    if (line.startsWith("PORT ")) Port = static_cast<quint16>(line.mid(5).toUInt());
  }
  ~Server() {
    Process.kill();
    Process.waitForFinished(5000);
  }
};

Server& TheServer() {
  static Server server;
  return server;
}

void SixMegabyteAnswer(benchmark::State& state, int busyMs) {
  Server& server = TheServer();
  if (server.Port == 0) {
    state.SkipWithError("simulator did not start");
    return;
  }
  TLUDPComponent udp;
  size_t delivered = 0;
  bool exact = true;
  TClientCommunicator comm(
      &udp, "127.0.0.1", server.Port,
      [&](const std::string& id, const std::string& body) {
        ++delivered;
        exact = exact && id == "BIG" && body == server.Body;
      },
      "");
  int64_t rounds = 0, complete = 0;
  std::vector<double> afterBusyMs;
  for (auto _ : state) {
    const size_t before = delivered;
    exact = true;
    comm.SendWithLengthManagement("", "BIG");
    comm.OnCanS(nullptr);
    QElapsedTimer clock;
    clock.start();
    if (busyMs > 0) BusyFor(busyMs);
    const bool arrived = WaitUntil([&] { return delivered > before; }, 15000);
    afterBusyMs.push_back(static_cast<double>(clock.elapsed() - busyMs));
    ++rounds;
    if (arrived && exact) ++complete;
  }
  std::sort(afterBusyMs.begin(), afterBusyMs.end());
  const double median = afterBusyMs.empty() ? 0 : afterBusyMs[afterBusyMs.size() / 2];
  state.counters["complete"] = static_cast<double>(complete);
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["dropped_datagrams"] = static_cast<double>(udp.DroppedCount());
  state.counters["median_ms_after_busy"] = median;
  state.SetBytesProcessed(static_cast<int64_t>(complete) * static_cast<int64_t>(kAnswerBytes));
  std::printf("6 MB answer (%zu chunks), GUI thread busy %d ms: %lld/%lld complete and exact, "
              "median %.1f ms to deliver after the busy spell, %llu datagrams dropped\n",
              kAnswerBytes / CONST_MESSAGE_MAX_SIZE + 1, busyMs, static_cast<long long>(complete),
              static_cast<long long>(rounds), median, static_cast<unsigned long long>(udp.DroppedCount()));
}

void BM_SixMegabyteBurstWhileBusy200ms(benchmark::State& state) { SixMegabyteAnswer(state, 200); }
void BM_SixMegabyteAnswer(benchmark::State& state) { SixMegabyteAnswer(state, 0); }

// Cutting a 6 MB body into chunks and handing each to the socket.
void BM_SendSixMegabyteMessage(benchmark::State& state) {
  QUdpSocket sink;
  sink.bind(QHostAddress::LocalHost, 0);
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "127.0.0.1", sink.localPort(), nullptr, "");
  const std::string body = RandomBody(kAnswerBytes);
  for (auto _ : state) {
    comm.SendWithLengthManagement(body, "BIG");
    benchmark::DoNotOptimize(comm.SendBuffer().size());
    state.PauseTiming();
    comm.SendBuffer().clear();
    while (sink.hasPendingDatagrams()) sink.receiveDatagram();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

}  // namespace

BENCHMARK(BM_SixMegabyteBurstWhileBusy200ms)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixMegabyteAnswer)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendSixMegabyteMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
