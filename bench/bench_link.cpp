// Management-server link figures against the real simulator: a 200,000-row answer (~14 MB)
// in one burst with the window idle, a 6 MB answer in one burst with and without the GUI
// thread busy, and the cost of cutting and sending a long message. Each burst figure is the
// count of complete, exact answers out of 20 fetches, with the kernel's count of datagrams it
// dropped for want of receive-buffer room (Udp RcvbufErrors) over those fetches. A bare recv
// loop fetching the same 200,000-row burst is the baseline: on a loaded machine the kernel's
// buffer overflows while any reader waits for a processor.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "lcommunicator_unit.h"
#include "tludpcomponent.h"

namespace {

constexpr size_t kSixMegabytes = 6'000'000;
// 200,000 invoice rows of ~69 bytes: 691 datagrams of 20000 bytes of slice.
constexpr size_t kTwoHundredThousandRows = 13'810'000;
constexpr int kFetches = 20;

// Waits as an idle window does, asleep in the event loop until something happens (a
// spinning wait would take a core from the reader).
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  QTimer wake;  // to look at the deadline now and then
  wake.start(5);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void BusyFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
  }
}

std::string RandomBody(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The kernel's count of UDP datagrams dropped because a socket's receive buffer was full.
long long RcvbufErrors() {
  std::ifstream in("/proc/net/snmp");
  std::string names, values, line;
  while (std::getline(in, line)) {
    if (line.rfind("Udp:", 0) != 0) continue;
    if (names.empty()) {
      names = line;
    } else {
      values = line;
      break;
    }
  }
  std::istringstream n(names), v(values);
  std::string name, value;
  while (n >> name && v >> value) {
    if (name == "RcvbufErrors") return std::stoll(value);
  }
  return -1;
}

// The simulator serving "BIG" (6 MB) and "ROWS200K" (~14 MB), started once for the whole run.
struct Server {
  QTemporaryDir Dir;
  QProcess Process;
  quint16 Port = 0;
  std::string Big = RandomBody(kSixMegabytes, 42);
  std::string Rows = RandomBody(kTwoHundredThousandRows, 7);

  Server() {
    const QString big = Dir.filePath("big"), rows = Dir.filePath("rows");
    if (!Write(big, Big) || !Write(rows, Rows)) return;
    Process.start(QStringLiteral(LEDRA_GESTION_SERVER), {"--answer", "BIG=" + big, "--answer", "ROWS200K=" + rows});
    QDeadlineTimer deadline(10000);
    while (!Process.canReadLine() && !deadline.hasExpired()) Process.waitForReadyRead(100);
    const QByteArray line = Process.readLine().trimmed();
    if (line.startsWith("PORT ")) Port = static_cast<quint16>(line.mid(5).toUInt());
  }
  ~Server() {
    Process.kill();
    Process.waitForFinished(5000);
  }
  static bool Write(const QString& name, const std::string& body) {
    QFile out(name);
    return out.open(QIODevice::WriteOnly) &&
           out.write(body.data(), static_cast<qint64>(body.size())) == static_cast<qint64>(body.size());
  }
};

Server& TheServer() {
  static Server server;
  return server;
}

// Fetches `id` kFetches times through a fresh component and communicator, as the window does.
void Burst(benchmark::State& state, const char* title, const std::string& id, const std::string& body, int busyMs) {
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
      [&](const std::string& gotId, const std::string& gotBody) {
        ++delivered;
        exact = exact && gotId == id && gotBody == body;
      },
      "");
  int64_t rounds = 0, complete = 0;
  std::vector<double> afterBusyMs;
  const long long kernelDropsBefore = RcvbufErrors();
  for (auto _ : state) {
    const size_t before = delivered;
    exact = true;
    comm.SendWithLengthManagement("", id);
    comm.OnCanS(nullptr);
    QElapsedTimer clock;
    clock.start();
    if (busyMs > 0) BusyFor(busyMs);
    const bool arrived = WaitUntil([&] { return delivered > before; }, 5000);
    afterBusyMs.push_back(static_cast<double>(clock.elapsed() - busyMs));
    ++rounds;
    if (arrived && exact) ++complete;
  }
  const long long kernelDrops = RcvbufErrors() - kernelDropsBefore;
  std::sort(afterBusyMs.begin(), afterBusyMs.end());
  const double median = afterBusyMs.empty() ? 0 : afterBusyMs[afterBusyMs.size() / 2];
  state.counters["complete"] = static_cast<double>(complete);
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["kernel_rcvbuf_drops"] = static_cast<double>(kernelDrops);
  state.counters["queue_drops"] = static_cast<double>(udp.DroppedCount());
  state.SetBytesProcessed(static_cast<int64_t>(complete) * static_cast<int64_t>(body.size()));
  std::printf(
      "%s (%zu datagrams), GUI thread busy %d ms: %lld/%lld delivered complete and exact; "
      "receive buffer granted %d bytes; kernel RcvbufErrors +%lld; %llu dropped by the reader's queue; "
      "median %.1f ms to deliver after the busy spell\n",
      title, body.size() / CONST_MESSAGE_MAX_SIZE + 1, busyMs, static_cast<long long>(complete),
      static_cast<long long>(rounds), udp.ReceiveBufferBytes(), kernelDrops,
      static_cast<unsigned long long>(udp.DroppedCount()), median);
}

// The plain baseline, in the same run: a thread doing nothing but recv on a socket given the
// same receive buffer, fetching the same burst. Whatever it loses, no reader could keep.
void BM_PlainRecvLoopBaseline(benchmark::State& state) {
  Server& server = TheServer();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int wanted = 16 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);  // refused to a user
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (server.Port == 0 || bind(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    state.SkipWithError("no simulator or no socket");
    close(fd);
    return;
  }
  to.sin_port = htons(server.Port);
  std::atomic<int> got{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::vector<char> buffer(65536);
    while (!stop.load()) {
      pollfd watched{fd, POLLIN, 0};
      if (poll(&watched, 1, 20) <= 0) continue;
      while (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) ++got;
    }
  });
  const int expected = static_cast<int>(server.Rows.size() / CONST_MESSAGE_MAX_SIZE + 1);
  const long long kernelDropsBefore = RcvbufErrors();
  int complete = 0;
  for (auto _ : state) {
    got = 0;
    sendto(fd, "ROWS200K;", 9, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    QDeadlineTimer deadline(1000);
    while (got.load() < expected && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (got.load() == expected) ++complete;
  }
  stop = true;
  reader.join();
  close(fd);
  const long long kernelDrops = RcvbufErrors() - kernelDropsBefore;
  state.counters["complete"] = complete;
  state.counters["kernel_rcvbuf_drops"] = static_cast<double>(kernelDrops);
  std::printf(
      "plain baseline, a bare recv loop on its own thread, 200,000-row answer: %d/%lld complete; receive "
      "buffer granted %d bytes; kernel RcvbufErrors +%lld\n",
      complete, static_cast<long long>(state.iterations()), granted, kernelDrops);
}

// The component alone, without the communicator: each datagram taken with GetMessage and
// counted. Between the baseline and the full fetch, it tells the reader's share of a loss.
void BM_ComponentAloneBurst(benchmark::State& state) {
  Server& server = TheServer();
  TLUDPComponent udp;
  if (server.Port == 0 || !udp.Connect("127.0.0.1", server.Port)) {
    state.SkipWithError("no simulator or no socket");
    return;
  }
  int got = 0;
  std::string text;
  udp.OnReceive = [&](TLSocket*) {
    udp.GetMessage(text, nullptr);
    ++got;
  };
  const int expected = static_cast<int>(server.Rows.size() / CONST_MESSAGE_MAX_SIZE + 1);
  const long long kernelDropsBefore = RcvbufErrors();
  int complete = 0;
  for (auto _ : state) {
    got = 0;
    udp.SendMessage("ROWS200K;", nullptr);
    if (WaitUntil([&] { return got == expected; }, 1000)) ++complete;
  }
  const long long kernelDrops = RcvbufErrors() - kernelDropsBefore;
  state.counters["complete"] = complete;
  state.counters["kernel_rcvbuf_drops"] = static_cast<double>(kernelDrops);
  std::printf(
      "the component alone, 200,000-row answer: %d/%lld complete; receive buffer granted %d bytes; "
      "kernel RcvbufErrors +%lld\n",
      complete, static_cast<long long>(state.iterations()), udp.ReceiveBufferBytes(), kernelDrops);
}

void BM_TwoHundredThousandRowBurstIdle(benchmark::State& state) {
  Burst(state, "200,000-row answer", "ROWS200K", TheServer().Rows, 0);
}
void BM_SixMegabyteBurstWhileBusy200ms(benchmark::State& state) {
  Burst(state, "6 MB answer", "BIG", TheServer().Big, 200);
}
void BM_SixMegabyteBurstIdle(benchmark::State& state) { Burst(state, "6 MB answer", "BIG", TheServer().Big, 0); }

// Cutting a 6 MB body into chunks and handing each to the socket.
void BM_SendSixMegabyteMessage(benchmark::State& state) {
  QUdpSocket sink;
  sink.bind(QHostAddress::LocalHost, 0);
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "127.0.0.1", sink.localPort(), nullptr, "");
  const std::string body = RandomBody(kSixMegabytes, 42);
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

BENCHMARK(BM_PlainRecvLoopBaseline)->Iterations(kFetches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentAloneBurst)->Iterations(kFetches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoHundredThousandRowBurstIdle)->Iterations(kFetches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixMegabyteBurstWhileBusy200ms)->Iterations(kFetches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixMegabyteBurstIdle)->Iterations(kFetches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendSixMegabyteMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
