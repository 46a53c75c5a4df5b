// What the bookkeeper waits, end to end: the real window on an X server (Xvfb, the xcb
// platform), the simulator on 127.0.0.1 sending the answer over real UDP, and each clock
// stopped once the pixels it waits for have reached the X server: after the paint, a round
// trip to the server, which handles requests in order, so the drawn image is there.
//
//   - a 100,000-row invoice answer, 2,000 rows in the picked month, from the moment the
//     simulator's last datagram leaves (it reports the time, on the monotonic clock every
//     process reads alike) to the sorted grid on screen: the first answer of a fresh process,
//     then a second;
//   - the same answer handed to OnReceiveGestion directly (the handler alone), then on screen;
//   - a click on the request button to the request datagram received by a server socket;
//   - the resident memory of the idle window and the peak with the answer loaded;
//   - "Generer Script FA" on 5,000 rows, the click to the memo's new end on screen: the memo
//     paints it in the middle of the click's handler, so that clock stops when the X server
//     tells (DAMAGE extension, bench_damage.h) that it has drawn the memo; the click to every
//     line in and painted is given beside it.
//
// Each figure is the median of several fresh processes (this program run with --child),
// with the fastest and slowest, set beside a plain split-filter-sort of the same answer
// measured in the same run. Run it with scripts/bench_on_screen.sh, which starts Xvfb.

#include <QtGui/qguiapplication_platform.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_answer.h"
#include "bench_damage.h"
#include "bench_memory.h"
#include "bench_workplace.h"
#include "lbig_block_allocator.h"
#include "lcommunicator_unit_reassembly.h"
#include "ledra_unit.h"
#include "lfetch_monitor.h"
#include "lmemo.h"
#include "lmonth_report.h"
#include "lmystringgrid_unit.h"
#include "lqt_french.h"
#include "ltrace_unit.h"
#include "tstringgrid.h"

#ifndef LEDRA_GESTION_SERVER
#error "the on-screen benchmark needs the simulator target gestion_server"
#endif

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr int kRows = 100000;
constexpr int kScriptRows = 5000;

int gErrorBoxes = 0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

// --- the X server -------------------------------------------------------------------------

// A round trip to the X server: once its reply is in, every request sent before it, the
// image of the last paint included, has been handled.
void SyncWithX() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Counts the paint events of every widget.
class TPaintCounter : public QObject {
public:
  TPaintCounter() { qApp->installEventFilter(this); }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }
  int64_t Total() const { return fTotal; }
  int64_t Of(const QObject* widget) const {
    const auto it = fByWidget.find(widget);
    return it == fByWidget.end() ? 0 : it->second;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++fTotal;
      ++fByWidget[watched];
    }
    return false;
  }

private:
  int64_t fTotal = 0;
  std::map<const QObject*, int64_t> fByWidget;
};

// Waits for events as the program's event loop does (without spinning a core the reader
// thread and the simulator need) until `done` holds or the deadline passes.
template <class Done>
bool WaitFor(Done done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(50);  // the deadline is seen even when nothing else happens
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the events already pending, pass after pass, until a pass paints nothing, syncing
// with the X server after each pass that painted. The time of the last sync once `target`
// has painted since it had `targetPaints` paints; -1 if it has not.
int64_t UntilOnScreen(const TPaintCounter& paints, const QObject* target, int64_t targetPaints, int64_t lastSync = -1) {
  for (;;) {
    const int64_t before = paints.Total();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (paints.Total() == before) break;
    SyncWithX();
    lastSync = NowNs();
  }
  return paints.Of(target) > targetPaints ? lastSync : -1;
}

// --- the window -----------------------------------------------------------------------------

using bench::Workplace;

// The window shown, exposed, painted and left idle a while (its start-up timers done), as the
// bookkeeper has it before pressing a button.
bool ShowAndSettle(TLedraTVA_Form& form, const TPaintCounter& paints) {
  form.show();
  if (!WaitFor([&] { return form.windowHandle() != nullptr && form.windowHandle()->isExposed(); }, 10000)) return false;
  QDeadlineTimer idle(600);
  WaitFor([&] { return idle.hasExpired(); });
  UntilOnScreen(paints, &form, -1);
  SyncWithX();
  return true;
}

// The simulator serving `body` as the invoice list and telling when each answer has left.
class Simulator {
public:
  Simulator(const fs::path& dir, const std::string& body) {
    const fs::path file = dir / "factures.txt";
    std::ofstream(file, std::ios::binary) << body;
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QStringLiteral(LEDRA_GESTION_SERVER),
                   {"--host", "127.0.0.1", "--port", "0", "--report-sent", "--answer",
                    QString::fromStdString("GRILLEFACTURES=" + file.string())});
    QDeadlineTimer started(10000);
    while (!fProcess.canReadLine() && !started.hasExpired() && fProcess.state() != QProcess::NotRunning)
      fProcess.waitForReadyRead(100);
    const QByteArray line = fProcess.readLine().trimmed();
    if (line.startsWith("PORT ")) fPort = static_cast<uint16_t>(line.mid(5).toUInt());
  }
  ~Simulator() {
    fProcess.kill();
    fProcess.waitForFinished(5000);
  }
  uint16_t Port() const { return fPort; }
  // When the next answer's last datagram left, with its datagram count; -1 if not told.
  int64_t NextSent(int* datagrams) {
    QDeadlineTimer deadline(10000);
    while (!fProcess.canReadLine() && !deadline.hasExpired()) fProcess.waitForReadyRead(100);
    const QList<QByteArray> words = fProcess.readLine().trimmed().split(' ');
    if (words.size() != 4 || words[0] != "SENT") return -1;
    *datagrams = words[2].toInt();
    return words[3].toLongLong();
  }

private:
  QProcess fProcess;
  uint16_t fPort = 0;
};

// --- the measured steps, each in a fresh child process -------------------------------------

struct TAnswerTimes {
  int64_t Click = 0;
  int64_t Sent = -1;      // the simulator's last datagram left
  int64_t LastPart = -1;  // the last part taken on the GUI thread
  int64_t Shown = -1;     // the window's handler done
  int64_t OnScreen = -1;  // the grid's pixels at the X server
  int Datagrams = 0;
  int64_t BarPaints = 0;   // of the progress bar, click to screen
  int64_t GridPaints = 0;  // of the grid, click to screen
  double CpuMs = 0;        // of the GUI thread, click to screen
};

// Presses the request button and follows the answer to the screen.
TAnswerTimes FetchToScreen(TLedraTVA_Form& form, Simulator& simulator, const TPaintCounter& paints) {
  TAnswerTimes t;
  QWidget* grid = form.Transfert_Compta_StringGrid->viewport();
  QProgressBar* bar = form.Fetch_ProgressBar;
  const int64_t barBefore = paints.Of(bar);
  const int64_t gridBefore = paints.Of(grid);
  int64_t lastSync = -1;
  const int64_t startPaints = paints.Total();
  const QMetaObject::Connection part = QObject::connect(&form.MonthReport().Monitor(), &TFetchMonitor::ProgressChanged,
                                                        &form, [&t](int received, int expected) {
                                                          if (expected > 0 && received == expected)
                                                            t.LastPart = NowNs();
                                                        });
  const QMetaObject::Connection shown =
      QObject::connect(&form, &TLedraTVA_Form::AnswerShown, &form, [&t] { t.Shown = NowNs(); });
  const double cpu = ThreadCpuMs();
  t.Click = NowNs();
  QTest::mouseClick(form.Filtrer_Button, Qt::LeftButton);
  WaitFor([&] {
    // The pass that ran the handler may have painted the grid already, with nothing after.
    if (t.Shown >= 0 && paints.Total() != startPaints) {
      SyncWithX();
      lastSync = NowNs();
    }
    return t.Shown >= 0;
  });
  if (t.Shown >= 0) t.OnScreen = UntilOnScreen(paints, grid, gridBefore, lastSync);
  t.CpuMs = ThreadCpuMs() - cpu;
  QObject::disconnect(part);
  QObject::disconnect(shown);
  t.BarPaints = paints.Of(bar) - barBefore;
  t.GridPaints = paints.Of(grid) - gridBefore;
  t.Sent = simulator.NextSent(&t.Datagrams);
  return t;
}

std::string AnswerFigures(const char* prefix, const TAnswerTimes& t) {
  const auto f = [prefix](const char* key, double value) {
    return std::string(" ") + prefix + key + "=" + Figure(value);
  };
  const bool ok = t.Sent >= 0 && t.LastPart >= 0 && t.Shown >= 0 && t.OnScreen >= 0;
  if (!ok) return std::string(" ") + prefix + "failed=1";
  return f("click_ms", Ms(t.OnScreen - t.Click)) + f("sent_ms", Ms(t.OnScreen - t.Sent)) +
         f("to_last_part_ms", Ms(t.LastPart - t.Sent)) + f("handler_ms", Ms(t.Shown - t.LastPart)) +
         f("paint_ms", Ms(t.OnScreen - t.Shown)) + f("cpu_ms", t.CpuMs) + f("datagrams", t.Datagrams) +
         f("bar_paints", static_cast<double>(t.BarPaints)) + f("grid_paints", static_cast<double>(t.GridPaints));
}

// A 100,000-row answer through the simulator, twice, in a fresh window.
int ChildAnswer(int rows) {
  const fs::path dir = fs::temp_directory_path() / ("ledra_bench_sim_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  int rc = 1;
  {
    // The answer goes to the simulator's file and is let go: this process's own copy would
    // otherwise count as the window's memory (7 MB of the idle and the peak figures).
    Simulator simulator(dir, InvoiceBody(rows, rows / 50));
    if (simulator.Port() == 0) {
      std::fprintf(stderr, "the simulator did not start\n");
    } else {
      Workplace place(simulator.Port());
      TPaintCounter paints;
      if (ShowAndSettle(*place.Form, paints)) {
        const long idle = ResidentKiB();
        const TAnswerTimes first = FetchToScreen(*place.Form, simulator, paints);
        const int listed = myTransfert_Compta_StringGrid->GetRowCount() - 1;
        const long peak = PeakResidentKb();
        const long loaded = ResidentKiB();
        // The second press comes after the first has settled, as a user's would.
        QDeadlineTimer pause(300);
        WaitFor([&] { return pause.hasExpired(); });
        const TAnswerTimes second = FetchToScreen(*place.Form, simulator, paints);
        std::printf("RESULT%s%s idle_kb=%ld loaded_kb=%ld peak_kb=%ld listed=%d\n",
                    AnswerFigures("first_", first).c_str(), AnswerFigures("second_", second).c_str(), idle, loaded,
                    peak, listed);
        const auto whole = [](const TAnswerTimes& t) {
          return t.Sent >= 0 && t.LastPart >= 0 && t.Shown >= 0 && t.OnScreen >= 0;
        };
        rc = listed == rows / 50 && whole(first) && whole(second) ? 0 : 1;
      }
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}

// The same answer handed to the window's handler directly: the handler alone, then on screen.
int ChildHandler(int rows) {
  Workplace place(9);
  TPaintCounter paints;
  if (!ShowAndSettle(*place.Form, paints)) return 1;
  const std::string body = InvoiceBody(rows, rows / 50);
  QWidget* grid = place.Form->Transfert_Compta_StringGrid->viewport();
  const int64_t gridBefore = paints.Of(grid);
  const double cpu = ThreadCpuMs();
  const int64_t start = NowNs();
  OnReceiveGestion("GRILLEFACTURES", body);
  const int64_t handled = NowNs();
  SyncWithX();
  const int64_t onScreen = UntilOnScreen(paints, grid, gridBefore, NowNs());
  const double cpuMs = ThreadCpuMs() - cpu;
  const int listed = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  std::printf("RESULT handler_ms=%s screen_ms=%s cpu_ms=%s listed=%d\n", Figure(Ms(handled - start)).c_str(),
              Figure(Ms(onScreen - start)).c_str(), Figure(cpuMs).c_str(), listed);
  return listed == rows / 50 && onScreen >= 0 ? 0 : 1;
}

// A server socket on 127.0.0.1 that notes when each datagram comes in, on a thread of its
// own so the window's thread does not have to look.
class TServerSocket {
public:
  TServerSocket() {
    fSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] {
      char buffer[65536];
      while (::recv(fSocket, buffer, sizeof buffer, 0) >= 0 && !fStop) {
        fLast = NowNs();
        ++fCount;
        // Wakes the window's event loop, which waits for the figure.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
      }
    });
  }
  ~TServerSocket() {
    fStop = true;
    if (fSocket >= 0) ::shutdown(fSocket, SHUT_RDWR);
    if (fThread.joinable()) fThread.join();
    if (fSocket >= 0) ::close(fSocket);
  }
  uint16_t Port() const { return fPort; }
  int Count() const { return fCount; }
  int64_t Last() const { return fLast; }

private:
  int fSocket = -1;
  uint16_t fPort = 0;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<int> fCount{0};
  std::atomic<int64_t> fLast{0};
};

// The click on the request button to the request at the server, the first of the process,
// then a second click well after.
int ChildRequest() {
  TServerSocket server;
  if (server.Port() == 0) return 1;
  Workplace place(server.Port());
  TPaintCounter paints;
  if (!ShowAndSettle(*place.Form, paints)) return 1;
  double figures[2] = {-1, -1};
  for (double& figure : figures) {
    const int before = server.Count();
    const int64_t click = NowNs();
    QTest::mouseClick(place.Form->Filtrer_Button, Qt::LeftButton);
    if (!WaitFor([&] { return server.Count() > before; }, 5000)) return 1;
    figure = Ms(server.Last() - click);
    QDeadlineTimer pause(500);
    WaitFor([&] { return pause.hasExpired(); });
  }
  std::printf("RESULT first_ms=%s second_ms=%s\n", Figure(figures[0]).c_str(), Figure(figures[1]).c_str());
  return 0;
}

// "Generer Script FA" on a list of 5,000 rows: the click to the memo's new end on screen, the
// first time in the process, then again on the template alone. The memo paints its new end
// before the lines in front of it go in: the server's drawing of the memo tells when the
// bookkeeper sees it, and the paint after the handler (every line in, the scroll bar's final
// size) is timed too.
int ChildScript() {
  Workplace place(9);
  TPaintCounter paints;
  if (!ShowAndSettle(*place.Form, paints)) return 1;
  TDamageWatch drawn(static_cast<uint32_t>(place.Form->winId()));
  if (!drawn.Ok()) {
    std::fprintf(stderr, "the X server does not tell its drawing (DAMAGE)\n");
    return 1;
  }
  OnReceiveGestion("GRILLEFACTURES", InvoiceBody(kScriptRows, kScriptRows));
  UntilOnScreen(paints, place.Form.get(), -1);
  QPlainTextEdit* memo = place.Form->TransfertCompta_Memo;
  const QRect memoArea(memo->viewport()->mapTo(place.Form.get(), QPoint(0, 0)), memo->viewport()->size());
  const std::vector<std::string> start = MemoLines(memo);
  double figures[2] = {-1, -1};
  double done[2] = {-1, -1};
  double handler[2] = {-1, -1};
  double cpu[2] = {0, 0};
  size_t lines = 0;
  for (int i = 0; i < 2; ++i) {
    QDeadlineTimer idle(400);
    WaitFor([&] { return idle.hasExpired(); });
    UntilOnScreen(paints, place.Form.get(), -1);
    const int64_t memoBefore = paints.Of(memo->viewport());
    const double cpuStart = ThreadCpuMs();
    const int64_t click = NowNs();
    QTest::mouseClick(place.Form->GenererScript_Button, Qt::LeftButton);
    handler[i] = Ms(NowNs() - click);
    SyncWithX();
    const int64_t onScreen = UntilOnScreen(paints, memo->viewport(), memoBefore, NowNs());
    cpu[i] = ThreadCpuMs() - cpuStart;
    const int64_t firstDrawn = drawn.FirstDrawn(memoArea, click, 2000);
    if (onScreen < 0 || firstDrawn < 0) return 1;
    figures[i] = Ms(firstDrawn - click);
    done[i] = Ms(onScreen - click);
    lines = MemoLines(memo).size();
    MemoSetLines(memo, start);
  }
  std::printf(
      "RESULT first_ms=%s second_ms=%s first_done_ms=%s second_done_ms=%s first_handler_ms=%s second_handler_ms=%s "
      "first_cpu_ms=%s second_cpu_ms=%s lines=%zu\n",
      Figure(figures[0]).c_str(), Figure(figures[1]).c_str(), Figure(done[0]).c_str(), Figure(done[1]).c_str(),
      Figure(handler[0]).c_str(), Figure(handler[1]).c_str(), Figure(cpu[0]).c_str(), Figure(cpu[1]).c_str(), lines);
  return lines == start.size() + 1 + 7 * kScriptRows ? 0 : 1;
}

// --- the summary ------------------------------------------------------------------------

void PrintSummary() {
  const std::string body = InvoiceBody(kRows, kRows / 50);
  std::vector<double> runs;
  std::vector<double> cpuRuns;
  size_t kept = 0;
  for (int i = 0; i < 7; ++i) {
    const int64_t start = NowNs();
    const double cpu = ThreadCpuMs();
    kept = PlainSplitFilterSort(body);
    runs.push_back(Ms(NowNs() - start));
    cpuRuns.push_back(ThreadCpuMs() - cpu);
  }
  std::sort(runs.begin(), runs.end());
  std::sort(cpuRuns.begin(), cpuRuns.end());
  const double base = runs[runs.size() / 2];
  const double baseCpu = cpuRuns[cpuRuns.size() / 2];
  double load[3] = {-1, -1, -1};
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }

  std::printf("\n=== On screen (%s, %.2f MB answer of %d rows; %zu kept; load %.2f %.2f %.2f, %u cores) ===\n",
              qPrintable(QGuiApplication::platformName()), static_cast<double>(body.size()) / 1e6, kRows, kept, load[0],
              load[1], load[2], std::thread::hardware_concurrency());
  std::printf("Medians of fresh processes (fastest-slowest beside); each ratio is to the baseline.\n");
  std::printf("%-52s %8.1f ms (cpu %.1f ms)\n", "plain split-filter-sort (baseline, median of 7)", base, baseCpu);
  const auto line = [base](const char* what, const std::vector<TChildFigures>& runs, const char* key,
                           const char* target) {
    const double ms = Median(runs, key);
    std::printf("%-52s %8.1f ms %6.1f x  (%zu processes %.1f-%.1f)   %s\n", what, ms, ms / base, runs.size(),
                Lowest(runs, key), Highest(runs, key), target);
  };

  const std::vector<TChildFigures> answers = RunChildren({"answer", QString::number(kRows)}, 5);
  std::printf("100,000-row answer through the simulator, grid on screen:\n");
  line("  first: last datagram sent -> on screen", answers, "first_sent_ms", "target <= 60 ms, <= 9 x");
  line("    last datagram sent -> last part taken", answers, "first_to_last_part_ms", "");
  line("    last part taken -> the window's handler done", answers, "first_handler_ms", "");
  line("    handler done -> pixels at the X server", answers, "first_paint_ms", "");
  line("  first: click -> on screen", answers, "first_click_ms", "");
  line("  second: last datagram sent -> on screen", answers, "second_sent_ms", "target <= 30 ms");
  line("  second: click -> on screen", answers, "second_click_ms", "");
  std::printf("%-52s %8.1f ms for the first answer (%.0f datagrams)\n", "  GUI thread cpu, click -> on screen",
              Median(answers, "first_cpu_ms"), Median(answers, "first_datagrams"));
  std::printf("%-52s %8.0f paints of the bar, %.0f of the grid, for %.0f parts\n", "  progress while receiving",
              Median(answers, "first_bar_paints"), Median(answers, "first_grid_paints"),
              Median(answers, "first_datagrams"));
  std::printf("%-52s %8.1f MB\n", "resident memory, idle window", Median(answers, "idle_kb") / 1024.0);
  const double peakMb = Highest(answers, "peak_kb") / 1024.0;
  std::printf("%-52s %8.1f MB (highest; with the answer loaded %.1f MB)   target <= 64 MB\n",
              "peak resident memory with the answer", peakMb, Median(answers, "loaded_kb") / 1024.0);

  const std::vector<TChildFigures> handler = RunChildren({"handler", QString::number(kRows)}, 5);
  std::printf("the same answer handed to the handler directly (first of a fresh process):\n");
  line("  handler alone", handler, "handler_ms", "");
  line("  handler start -> on screen", handler, "screen_ms", "");

  const std::vector<TChildFigures> requests = RunChildren({"request"}, 5);
  line("click -> request at the server socket (first)", requests, "first_ms", "target <= 5 ms");
  line("click -> request at the server socket (again)", requests, "second_ms", "target <= 5 ms");

  const std::vector<TChildFigures> scripts = RunChildren({"script"}, 3);
  line("\"Generer Script FA\", 5,000 rows -> memo on screen", scripts, "first_ms", "target <= 15 ms");
  line("    the click's handler", scripts, "first_handler_ms", "");
  line("    every line in, painted", scripts, "first_done_ms", "");
  line("  again", scripts, "second_ms", "target <= 15 ms");
  line("    the click's handler", scripts, "second_handler_ms", "");
  line("    every line in, painted", scripts, "second_done_ms", "");
  std::printf("%-52s %8.1f ms (again %.1f ms)\n", "  GUI thread cpu", Median(scripts, "first_cpu_ms"),
              Median(scripts, "second_cpu_ms"));
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();  // as the program does
  QApplication app(argc, argv);
  // Not the program's names: the window must not read or write the user's remembered layout.
  QCoreApplication::setOrganizationName(QStringLiteral("LedraBench"));
  QCoreApplication::setApplicationName(QStringLiteral("LedraBench"));
  InstallFrenchQtTranslations(app);
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    std::fprintf(stderr,
                 "ledra_bench_ledra_on_screen measures the window on an X server: run it with "
                 "scripts/bench_on_screen.sh (Xvfb), not on the %s platform\n",
                 qPrintable(QGuiApplication::platformName()));
    return 2;
  }
  TMessenger::SetErrorBoxHandler([](const std::string& text) {
    ++gErrorBoxes;
    std::fprintf(stderr, "error box: %s\n", text.c_str());
  });
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    const std::string what = argv[2];
    const int rows = argc >= 4 ? std::atoi(argv[3]) : kRows;
    const int rc = what == "answer"    ? ChildAnswer(rows)
                   : what == "handler" ? ChildHandler(rows)
                   : what == "request" ? ChildRequest()
                   : what == "script"  ? ChildScript()
                                       : 2;
    return gErrorBoxes == 0 ? rc : 1;
  }
  PrintSummary();
  return 0;
}
