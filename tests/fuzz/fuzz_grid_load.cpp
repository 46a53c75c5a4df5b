// Delimited loading into the typed grid: arbitrary answer texts on grids of arbitrary shape,
// with colour rules of every type. One application on the offscreen platform for the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <sanitizer/lsan_interface.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "lmystringgrid_unit.h"
#include "lstring_manager_unit.h"
#include "tstringgrid.h"

namespace {
QApplication& App() {
  static int argc = 1;
  static char name[] = "fuzz_grid_load";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Fontconfig leaves a few blocks of its one-time set-up unreachable: set it up here,
    // before any input and out of the leak check's sight, which then sees only the grid.
    __lsan_disable();
    auto* created = new QApplication(argc, argv);  // lives as long as the process
    (void)QFontMetrics(QFont()).height();
    __lsan_enable();
    return created;
  }();
  return *app;
}

int gRowsFilled = 0;
void CountRow() { ++gRowsFilled; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  App();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  App();
  FuzzedDataProvider in(data, size);
  const int32_t cols = in.ConsumeIntegralInRange<int32_t>(1, 8);
  const int32_t fixedCols = in.ConsumeIntegralInRange<int32_t>(0, cols - 1);
  const int32_t rows = in.ConsumeIntegralInRange<int32_t>(1, 4);
  const char separator = in.ConsumeBool() ? ';' : static_cast<char>(in.ConsumeIntegral<uint8_t>());
  const auto ruleType =
      static_cast<TTypesSimples>(in.ConsumeIntegralInRange<int32_t>(0, CONST_TTYPESSIMPLES_COUNT - 1));
  const int32_t maxLength = in.ConsumeIntegralInRange<int32_t>(-1, 40);
  const int32_t sortCol = in.ConsumeIntegralInRange<int32_t>(-1, cols);
  const std::string text = in.ConsumeRemainingBytesAsString();

  TStringGrid grid;
  grid.resize(400, 300);
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  TMyStringGrid wrapper(&grid, nullptr);
  wrapper.SetFixedCols(fixedCols);
  for (int32_t c = fixedCols; c < cols; ++c) {
    wrapper.SetCellTextMaxLength(c, rows - 1, maxLength);
    TQuadrupletTypeSimpleColorHintContrainte rule;
    rule.TheTypeSimple = ruleType;
    rule.TheColor = 0x00FF00;
    rule.TheHint = "rule";
    wrapper.AddColorConstraint(c, rows - 1, rule);
  }
  gRowsFilled = 0;
  wrapper.LoadLinesFromString(text, separator, CountRow);
  const int32_t width = cols - fixedCols;
  const int32_t values = text.empty() ? 0 : SM->FieldCount(text, separator);
  if (values % width == 0 && gRowsFilled != values / width) std::abort();  // one call per row
  if (sortCol >= 0) wrapper.TrierColonne(sortCol);
  return 0;
}
