// The string grid control: growing row by row, the memory of a 100,000-row list, and the
// repaint of the visible area of such a grid, painted as the typed-grid wrapper paints.

#include <benchmark/benchmark.h>
#include "bench_memory.h"

#include <malloc.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tstringgrid.h"

namespace {

// One invoice row as the management server lists it: number, date, client, company,
// subtotal, total, carriage, weight, behind the row-number column.
std::vector<std::string> InvoiceRow(int32_t i) {
  const std::string n = std::to_string(i);
  return {n,
          "FA" + std::string(7 - std::min<size_t>(7, n.size()), '0') + n,
          std::to_string(1 + i % 28) + "/03/2024",
          "C" + std::to_string(10000 + i % 5000),
          "SOCIETE " + std::to_string(i % 977) + " ET FILS",
          std::to_string(100 + i % 9000) + ",50",
          std::to_string(120 + i % 9000) + ",60",
          std::to_string(i % 40) + ",00",
          std::to_string(i % 300) + ",250"};
}

std::unique_ptr<TStringGrid> ShownGrid(int32_t rows) {
  auto grid = std::make_unique<TStringGrid>();
  grid->SetColCount(9);
  grid->SetRowCount(rows);
  grid->resize(1000, 700);
  grid->show();
  QDeadlineTimer deadline(5000);
  while (!(grid->windowHandle() && grid->windowHandle()->isExposed()) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return grid;
}

// Grows a shown grid one row at a time, writing each new row, as the window copies the
// month's rows into its visible grid.
double GrowSeconds(int32_t rows) {
  auto grid = ShownGrid(2);
  QElapsedTimer t;
  t.start();
  for (int32_t i = 0; i < rows; ++i) {
    grid->SetRowCount(grid->RowCount() + 1);
    grid->SetRows(grid->RowCount() - 1, InvoiceRow(i));
  }
  QCoreApplication::processEvents();  // the paints the growth asked for
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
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
BENCHMARK(BM_GrowRowByRow)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The wrapper's drawing: stored background per cell, the cell's font, centred text.
void WrapperLikePainting(TStringGrid& grid, const std::vector<TColor>& backs, const std::vector<TFont>& fonts) {
  grid.OnDrawCell = [&grid, &backs, &fonts](TObject*, int32_t c, int32_t r, const TRect& rect, TGridDrawState s) {
    TCanvas* canvas = grid.Canvas();
    const size_t i = static_cast<size_t>(r) * 9 + static_cast<size_t>(c);
    TColor back = backs[i % backs.size()];
    if (s & gdFixed) back = 0x8000000F;
    if (s & gdSelected) back = 0x800000;
    canvas->Brush.Color = back;
    canvas->FillRect(rect);
    canvas->Font.AssignLook(fonts[i % fonts.size()]);
    if (s & gdFixed) canvas->Font.Color = grid.Font()->Color;
    if (s & gdSelected) canvas->Font.Color = 0xFFFFFF;
    const std::string& text = grid.Cells(c, r);
    const int32_t x = (rect.Left + rect.Right - canvas->TextWidth(text)) / 2;
    const int32_t y = (rect.Top + rect.Bottom - canvas->TextHeight(text)) / 2;
    canvas->TextRect(rect, x, y, text);
  };
}

void BM_RepaintVisibleArea(benchmark::State& state) {
  const bool wrapperPainting = state.range(0) != 0;
  auto grid = ShownGrid(100001);
  for (int32_t r = 1; r < grid->RowCount(); ++r) grid->SetRows(r, InvoiceRow(r));
  std::vector<TColor> backs(1000, 0xFFFFFF);
  std::vector<TFont> fonts(1000);
  if (wrapperPainting) WrapperLikePainting(*grid, backs, fonts);
  int64_t step = 0;
  for (auto _ : state) {
    // A different stretch every time, as when the user drags the scroll bar.
    grid->SetTopRow(1 + static_cast<int32_t>((step++ * 7919) % 99000));
    grid->Repaint();
  }
  state.counters["visible_rows"] = grid->VisibleRowCount();
}
BENCHMARK(BM_RepaintVisibleArea)->ArgName("wrapper_painting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DeleteRowOf100k(benchmark::State& state) {
  TStringGrid grid;
  grid.SetColCount(9);
  grid.SetRowCount(100001);
  for (auto _ : state) {
    grid.DeleteRow(50000);
    state.PauseTiming();
    grid.SetRowCount(100001);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteRowOf100k)->Unit(benchmark::kMicrosecond);

// Run before anything else, while the heap holds nothing to reuse.
void PrintMemory() {
  const long before = ResidentKiB();
  const size_t heapBefore = mallinfo2().uordblks;
  TStringGrid grid;
  grid.SetColCount(9);
  grid.SetRowCount(100001);
  for (int32_t r = 1; r < grid.RowCount(); ++r) grid.SetRows(r, InvoiceRow(r));
  const long after = ResidentKiB();
  const size_t heapAfter = mallinfo2().uordblks;
  std::printf(
      "Cells of 100,000 invoice rows x 9 columns: %.1f MB resident more, %.1f MB of heap "
      "(process %.1f MB)\n\n",
      static_cast<double>(after - before) / 1024.0, static_cast<double>(heapAfter - heapBefore) / (1024.0 * 1024.0),
      static_cast<double>(after) / 1024.0);
}

void PrintGrowth() {
  const double t10 = GrowSeconds(10000);
  const double t20 = GrowSeconds(20000);
  std::printf("\nGrowing row by row: 10,000 rows %.3f s, 20,000 rows %.3f s, ratio %.2f (flat: about 2)\n", t10, t20,
              t20 / t10);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PrintMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintGrowth();
  return 0;
}
