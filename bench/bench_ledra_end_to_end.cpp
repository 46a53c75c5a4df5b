// The window's job under load: a 100,000-row invoice answer with 2,000 rows in the picked
// month, taken from its delivery to OnReceiveGestion to the sorted grid; the script of
// 5,000 rows into the memo; the same answer end to end through the simulator over loopback
// UDP; and the peak resident memory.
//
// The summary printed last sets each figure beside a plain split-filter-sort of the same
// answer measured in the same run. The first answer of a process is the one a bookkeeper
// meets, so it is measured in a fresh child process (this program run with --child), as are
// the growth figures, each in its own process so that no heap is reused.

#include <benchmark/benchmark.h>
#include "bench_answer.h"
#include "bench_memory.h"
#include "lbig_block_allocator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_workplace.h"
#include "ledra_unit.h"
#include "lmemo.h"
#include "lmystringgrid_unit.h"
#include "ltrace_unit.h"

namespace fs = std::filesystem;

namespace {

using namespace bench;

constexpr int kRows = 100000;
constexpr int kRowsInMonth = 2000;
constexpr int kScriptRows = 5000;

using bench::Workplace;

int gErrorBoxes = 0;

double MsSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// --- the measured steps, each run in a fresh child process --------------------------------

// The window on screen and painted once, as the bookkeeper has it when an answer comes.
void ShowAndPaint(TLedraTVA_Form& form) {
  form.show();
  QDeadlineTimer deadline(5000);
  while (!(form.windowHandle() && form.windowHandle()->isExposed()) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  form.repaint();
  QCoreApplication::processEvents();
}

// One answer of `rows` rows (one in fifty in the month) in a fresh window, then a second.
int ChildAnswer(int rows) {
  Workplace place;
  ShowAndPaint(*place.Form);
  const std::string body = InvoiceBody(rows, rows / 50);
  QCoreApplication::processEvents();
  const long before = ResidentKiB();
  QElapsedTimer timer;
  timer.start();
  double cpu = ThreadCpuMs();
  OnReceiveGestion("GRILLEFACTURES", body);
  const double first = MsSince(timer);
  const double firstCpu = ThreadCpuMs() - cpu;
  const int listed = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  const long after = ResidentKiB();
  const long peak = PeakResidentKb();
  timer.restart();
  cpu = ThreadCpuMs();
  OnReceiveGestion("GRILLEFACTURES", body);
  const double second = MsSince(timer);
  const double secondCpu = ThreadCpuMs() - cpu;
  std::printf(
      "RESULT first_ms=%s second_ms=%s first_cpu_ms=%s second_cpu_ms=%s rss_before_kb=%ld "
      "rss_after_kb=%ld peak_kb=%ld listed=%d\n",
      Figure(first).c_str(), Figure(second).c_str(), Figure(firstCpu).c_str(), Figure(secondCpu).c_str(), before, after,
      peak, listed);
  return listed == rows / 50 ? 0 : 1;
}

// The script of 5,000 rows into the memo, the first time in the process, then again.
int ChildScript() {
  Workplace place;
  ShowAndPaint(*place.Form);
  OnReceiveGestion("GRILLEFACTURES", InvoiceBody(kScriptRows, kScriptRows));
  QPlainTextEdit* memo = place.Form->TransfertCompta_Memo;
  const std::vector<std::string> start = MemoLines(memo);
  QElapsedTimer timer;
  timer.start();
  double cpu = ThreadCpuMs();
  place.Form->GenererScript_Button->click();
  const double first = MsSince(timer);
  const double firstCpu = ThreadCpuMs() - cpu;
  const size_t lines = MemoLines(memo).size();
  MemoSetLines(memo, start);
  timer.restart();
  cpu = ThreadCpuMs();
  place.Form->GenererScript_Button->click();
  const double second = MsSince(timer);
  const double secondCpu = ThreadCpuMs() - cpu;
  std::printf("RESULT first_ms=%s second_ms=%s first_cpu_ms=%s second_cpu_ms=%s lines=%zu\n", Figure(first).c_str(),
              Figure(second).c_str(), Figure(firstCpu).c_str(), Figure(secondCpu).c_str(), lines);
  return lines == start.size() + 1 + 7 * kScriptRows ? 0 : 1;
}

void PrintSummary() {
  const std::string body = InvoiceBody(kRows, kRowsInMonth);
  std::vector<double> runs;
  size_t kept = 0;
  std::vector<double> cpuRuns;
  for (int i = 0; i < 7; ++i) {
    QElapsedTimer timer;
    timer.start();
    const double cpu = ThreadCpuMs();
    kept = PlainSplitFilterSort(body);
    runs.push_back(MsSince(timer));
    cpuRuns.push_back(ThreadCpuMs() - cpu);
  }
  std::sort(runs.begin(), runs.end());
  std::sort(cpuRuns.begin(), cpuRuns.end());
  const double base = runs[runs.size() / 2];
  const double baseCpu = cpuRuns[cpuRuns.size() / 2];
  std::printf("\n=== Summary (%.2f MB answer of %d rows; %zu kept) ===\n", static_cast<double>(body.size()) / 1e6,
              kRows, kept);
  std::printf(
      "Wall-clock and, in brackets, CPU time of the measuring thread; each ratio is to the\n"
      "baseline's figure of the same kind.\n");
  std::printf("%-46s %9.1f ms (cpu %6.1f ms)\n", "plain split-filter-sort (baseline, median of 7)", base, baseCpu);
  // Each child figure is the median of several fresh processes, with the slowest and fastest
  // beside it: on a shared machine one process can be twice as slow as the next.
  const auto line = [base, baseCpu](const char* what, const std::vector<TChildFigures>& runs, const char* key,
                                    const char* target) {
    const std::string cpuKey = std::string(key).substr(0, std::string(key).size() - 3) + "_cpu_ms";
    const double ms = Median(runs, key);
    const double cpu = Median(runs, cpuKey.c_str());
    std::printf("%-46s %9.1f ms  %6.1f x baseline  (cpu %6.1f ms, %5.1f x; %zu processes %.0f-%.0f ms)   target %s\n",
                what, ms, ms / base, cpu, cpu / baseCpu, runs.size(), Lowest(runs, key), Highest(runs, key), target);
  };

  const std::vector<TChildFigures> answers = RunChildren({"answer", QString::number(kRows)}, 5);
  line("first 100k answer of a fresh process", answers, "first_ms", "<= 60 ms");
  line("second 100k answer", answers, "second_ms", "<= 80 ms");
  const double peakMb = Highest(answers, "peak_kb") / 1024.0;
  std::printf("%-46s %9.1f MB  %6.1f x the answer   target <= 64 MB\n", "peak RSS with the 100k answer loaded", peakMb,
              peakMb * 1024 * 1024 / static_cast<double>(body.size()));

  const std::vector<TChildFigures> scripts = RunChildren({"script"}, 3);
  line("script of 5,000 rows to the memo (first)", scripts, "first_ms", "<= 25 ms");
  line("script of 5,000 rows to the memo (again)", scripts, "second_ms", "<= 25 ms");

  std::printf("growth, first answer of a fresh process, median of 3 processes each:\n");
  double previousPerRow = 0;
  for (const int rows : {25000, 50000, 100000, 200000}) {
    const std::vector<TChildFigures> grown = RunChildren({"answer", QString::number(rows)}, 3);
    const double ms = Median(grown, "first_ms");
    const double perRowKb = (Median(grown, "peak_kb") - Median(grown, "rss_before_kb")) / rows;
    const double cpu = Median(grown, "first_cpu_ms");
    const double usPerRow = cpu * 1000 / rows;
    std::printf(
        "  %6d rows %s %8.1f ms (cpu %7.1f ms, %.2f us/row%s)  peak RSS %.1f MB, %.2f KB/row "
        "above the process before the answer (target <= 0.8)\n",
        rows, grown.size() == 3 ? "" : "(failed)", ms, cpu, usPerRow,
        previousPerRow > 0 ? (" = " + std::to_string(usPerRow / previousPerRow).substr(0, 4) + " x the smaller").c_str()
                           : "",
        Median(grown, "peak_kb") / 1024.0, perRowKb);
    previousPerRow = usPerRow;
  }
}

void BM_AnswerToSortedGrid(benchmark::State& state) {
  Workplace place;
  const std::string body = InvoiceBody(kRows, kRowsInMonth);
  for (auto _ : state) {
    OnReceiveGestion("GRILLEFACTURES", body);
    if (myTransfert_Compta_StringGrid->GetRowCount() != kRowsInMonth + 1) state.SkipWithError("wrong row count");
  }
  state.counters["rows_listed"] = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  state.counters["peak_rss_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
}
BENCHMARK(BM_AnswerToSortedGrid)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScriptOf5000Rows(benchmark::State& state) {
  Workplace place;
  OnReceiveGestion("GRILLEFACTURES", InvoiceBody(kScriptRows, kScriptRows));
  if (myTransfert_Compta_StringGrid->GetRowCount() != kScriptRows + 1) state.SkipWithError("wrong row count");
  QPlainTextEdit* memo = place.Form->TransfertCompta_Memo;
  const std::vector<std::string> start = MemoLines(memo);
  size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MemoSetLines(memo, start);
    state.ResumeTiming();
    place.Form->GenererScript_Button->click();
    state.PauseTiming();
    lines = MemoLines(memo).size();
    state.ResumeTiming();
  }
  if (lines != start.size() + 1 + 7 * kScriptRows) state.SkipWithError("wrong line count");
  state.counters["memo_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ScriptOf5000Rows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

#ifdef LEDRA_GESTION_SERVER
// From the click to the sorted grid, through the simulator (the request leaves at once) and the
// reassembly of about 400 chunks.
void BM_ClickToSortedGridThroughTheSimulator(benchmark::State& state) {
  const fs::path bodyFile = fs::temp_directory_path() / ("ledra_bench_body_" + std::to_string(std::random_device{}()));
  std::ofstream(bodyFile, std::ios::binary) << InvoiceBody(kRows, kRowsInMonth);
  QProcess simulator;
  simulator.start(QStringLiteral(LEDRA_GESTION_SERVER),
                  {"--port", "0", "--answer", QString::fromStdString("GRILLEFACTURES=" + bodyFile.string())});
  QDeadlineTimer started(10000);
  while (!simulator.canReadLine() && !started.hasExpired()) simulator.waitForReadyRead(100);
  const QByteArray line = simulator.readLine().trimmed();
  const uint16_t port = line.startsWith("PORT ") ? line.mid(5).toUShort() : 0;
  if (port == 0) {
    state.SkipWithError("the simulator did not start");
    for (auto _ : state) {
    }
  } else {
    Workplace place(port);
    int shown = 0;
    QObject::connect(place.Form.get(), &TLedraTVA_Form::AnswerShown, [&shown] { ++shown; });
    for (auto _ : state) {
      const int before = shown;
      place.Form->Filtrer_Button->click();
      QDeadlineTimer deadline(20000);
      while (shown == before && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (shown == before) state.SkipWithError("no answer");
    }
    state.counters["rows_listed"] = myTransfert_Compta_StringGrid->GetRowCount() - 1;
  }
  simulator.kill();
  simulator.waitForFinished();
  std::error_code ec;
  fs::remove(bodyFile, ec);
}
BENCHMARK(BM_ClickToSortedGridThroughTheSimulator)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();  // as the program does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TMessenger::SetErrorBoxHandler([](const std::string& text) {
    ++gErrorBoxes;
    std::fprintf(stderr, "error box: %s\n", text.c_str());
  });
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    const int rc = std::strcmp(argv[2], "script") == 0                ? ChildScript()
                   : std::strcmp(argv[2], "answer") == 0 && argc >= 4 ? ChildAnswer(std::atoi(argv[3]))
                                                                      : 2;
    return gErrorBoxes == 0 ? rc : 1;
  }
  // --summary: only the side-by-side figures, without the averaged benchmarks.
  const bool summaryOnly = argc >= 2 && std::strcmp(argv[1], "--summary") == 0;
  if (summaryOnly) {
    PrintSummary();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("Peak resident memory of the averaged benchmarks: %.1f MB; error boxes: %d\n",
              static_cast<double>(PeakResidentKb()) / 1024.0, gErrorBoxes);
  PrintSummary();
  return 0;
}
