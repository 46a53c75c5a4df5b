// The typed grid: loading a 100,000-row list, sorting it on a text and on a number column,
// growing a shown grid row by row as the window copies the month's rows, the memory of the
// loaded list with its attribute tables, and repainting its visible area.

#include <benchmark/benchmark.h>
#include "bench_memory.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lmystringgrid_unit.h"
#include "ltrace_unit.h"
#include "tstringgrid.h"

namespace {

const char* kTitles = "Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids";
constexpr int32_t kRows = 100000;

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// The eight fields of one invoice as the management server lists them.
std::vector<std::string> InvoiceFields(int32_t row) {
  const int64_t i = row;
  return {Cat({"FA", std::to_string(10000 + i % 90000)}),
          Cat({std::to_string(10 + i % 18), "/03/2024"}),
          Cat({"C", std::to_string(10000 + (i * 7919) % 5000)}),
          Cat({"SOCIETE ", std::to_string((i * 104729) % 977), " ET FILS"}),
          Cat({std::to_string(100 + (i * 31) % 9000), ",50"}),
          Cat({std::to_string(120 + (i * 37) % 9000), ",60"}),
          Cat({std::to_string((i * 13) % 40), ",", std::to_string(10 + i % 90)}),
          Cat({std::to_string(i % 300), ",250"})};
}

std::string AnswerBody(int32_t rows) {
  std::string body;
  body.reserve(static_cast<size_t>(rows) * 80);
  for (int32_t i = 0; i < rows; ++i) {
    for (const std::string& f : InvoiceFields(i)) {
      if (!body.empty()) body += ';';
      body += f;
    }
  }
  return body;
}

const std::string& Body() {
  static const std::string body = AnswerBody(kRows);
  return body;
}

// A grid with the invoice columns, as the window sets up its buffer and its visible grid.
struct InvoiceGrid {
  explicit InvoiceGrid(bool shown) {
    grid.resize(1000, 700);
    if (shown) {
      grid.show();
      QDeadlineTimer deadline(5000);
      while (!(grid.windowHandle() && grid.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    wrapper = std::make_unique<TMyStringGrid>(&grid, nullptr);
    wrapper->SetColCount(9);
    wrapper->SetFixedCols(1);
    wrapper->SetTitles(kTitles);
  }
  TStringGrid grid;
  std::unique_ptr<TMyStringGrid> wrapper;
};

template <class F>
double Seconds(F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

void BM_LoadLinesFromString(benchmark::State& state) {
  const bool reload = state.range(0) != 0;
  const std::string& body = Body();
  for (auto _ : state) {
    InvoiceGrid g(false);
    if (reload) g.wrapper->LoadLinesFromString(body, ';', nullptr);
    state.SetIterationTime(Seconds([&] { g.wrapper->LoadLinesFromString(body, ';', nullptr); }));
    if (g.grid.RowCount() != kRows + 1) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_LoadLinesFromString)
    ->ArgName("over_a_loaded_grid")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The answer the link hands over shared, loaded again over the grid holding it: the cells'
// block and the text are warm, so this is the load's own work, cutting and writing the cells.
void BM_LoadLinesFromTextAgain(benchmark::State& state) {
  const auto body = std::make_shared<const std::string>(Body());
  InvoiceGrid g(false);
  g.wrapper->LoadLinesFromText(body, ';', nullptr);
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] { g.wrapper->LoadLinesFromText(body, ';', nullptr); }));
    if (g.grid.RowCount() != kRows + 1) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_LoadLinesFromTextAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A new wrapper over a grid that still holds the previous answer, as the window makes one
// for every answer over its hidden buffer grid.
void BM_CreateOverALoadedGrid(benchmark::State& state) {
  InvoiceGrid g(false);
  g.wrapper->LoadLinesFromString(Body(), ';', nullptr);
  for (auto _ : state) {
    state.SetIterationTime(Seconds([&] { TMyStringGrid again(&g.grid, nullptr); }));
  }
}
BENCHMARK(BM_CreateOverALoadedGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrierColonne(benchmark::State& state) {
  const char* column = state.range(0) == 0 ? "Societe" : "Total";
  InvoiceGrid g(true);
  g.wrapper->LoadLinesFromString(Body(), ';', nullptr);
  bool ascending = true;
  for (auto _ : state) {
    g.wrapper->SetSensTri(ascending);
    ascending = !ascending;
    state.SetIterationTime(Seconds([&] { g.wrapper->TrierColonne(column); }));
  }
  state.SetLabel(column);
}
BENCHMARK(BM_TrierColonne)
    ->ArgName("number_column")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The window's copy of the month's rows: one more row, then that row written. With rules,
// two colour rules on every row (put on the title row, which new rows copy them from): a
// date check on the date column and a number check on the total.
double gGrowCpuSeconds = 0;  // CPU time of the last growth, beside its wall time

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double GrowSeconds(int32_t rows, bool rules = false) {
  InvoiceGrid g(true);
  if (rules) {
    TQuadrupletTypeSimpleColorHintContrainte date;
    date.TheTypeSimple = tsDate;
    date.TheColor = 0x00FFFF;
    date.TheHint = "date";
    TQuadrupletTypeSimpleColorHintContrainte total;
    total.TheTypeSimple = tsReal;
    total.TheColor = 0xFFFF00;
    total.TheHint = "montant";
    g.wrapper->AddColorConstraint(2, 0, date);
    g.wrapper->AddColorConstraint(6, 0, total);
  }
  g.wrapper->SetRowCount(g.grid.FixedRows() + 1);
  std::vector<std::vector<std::string>> source;
  source.reserve(static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) {
    std::vector<std::string> row{std::to_string(i + 1)};
    for (std::string& f : InvoiceFields(i)) row.push_back(std::move(f));
    source.push_back(std::move(row));
  }
  const double cpu = ThreadCpuSeconds();
  const double wall = Seconds([&] {
    for (const auto& row : source) {
      g.wrapper->SetRows(g.wrapper->GetRowCount() - 1, row);
      g.wrapper->SetRowCount(g.wrapper->GetRowCount() + 1);
    }
    QCoreApplication::processEvents();  // the paints the growth asked for
  });
  gGrowCpuSeconds = ThreadCpuSeconds() - cpu;
  return wall;
}

void BM_GrowRowByRow(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    seconds = GrowSeconds(rows);
    state.SetIterationTime(seconds);
  }
  state.counters["us_per_row"] = seconds * 1e6 / rows;
}
BENCHMARK(BM_GrowRowByRow)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The wrapper's own drawing of the visible area, at a different stretch every time.
void BM_RepaintVisibleArea(benchmark::State& state) {
  InvoiceGrid g(true);
  g.wrapper->LoadLinesFromString(Body(), ';', nullptr);
  int64_t step = 0;
  for (auto _ : state) {
    g.grid.SetTopRow(1 + static_cast<int32_t>((step++ * 7919) % 99000));
    g.grid.Repaint();
  }
  state.counters["visible_rows"] = g.grid.VisibleRowCount();
}
BENCHMARK(BM_RepaintVisibleArea)->Unit(benchmark::kMillisecond);

// Run first, while the heap holds nothing to reuse.
void PrintMemory() {
  const long before = ResidentKiB();
  {
    InvoiceGrid g(false);
    g.wrapper->LoadLinesFromString(Body(), ';', nullptr);
    const long after = ResidentKiB();
    std::printf(
        "100,000 invoice rows loaded with their attribute tables: %.1f MB resident more "
        "(process %.1f MB; target: under 300 MB)\n\n",
        static_cast<double>(after - before) / 1024.0, static_cast<double>(after) / 1024.0);
  }
}

void PrintGrowth() {
  for (const bool rules : {false, true}) {
    const double t10 = GrowSeconds(10000, rules);
    const double c10 = gGrowCpuSeconds;
    const double t20 = GrowSeconds(20000, rules);
    const double c20 = gGrowCpuSeconds;
    std::printf(
        "%s: 10,000 rows %.3f s (cpu %.3f s), 20,000 rows %.3f s (cpu %.3f s; target 1 s), "
        "ratio %.2f (cpu %.2f; target at most 2.5)\n",
        rules ? "Growing row by row with two colour rules" : "\nGrowing row by row", t10, c10, t20, c20, t20 / t10,
        c20 / c10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TMessenger::SetErrorBoxHandler(
      [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
  // --growth: only the row-by-row growth figures.
  if (argc >= 2 && std::string(argv[1]) == "--growth") {
    PrintGrowth();
    return 0;
  }
  Body();
  PrintMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintGrowth();
  return 0;
}
