#pragma once
// Helpers shared by the typed-grid suites: a recorder of warnings, and a grid fixture.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "ledra_test_support.h"
#include "lmystringgrid_unit.h"
#include "ltrace_unit.h"
#include "tstringgrid.h"

// Records what the messenger writes to its trace, warnings included, for the life of the
// object. Warnings show no box, so this is the only way to see them.
class TraceRecorder : public TTraceView {
public:
  TraceRecorder() : fPrevious(Trace_Form) { Trace_Form = this; }
  ~TraceRecorder() override { Trace_Form = fPrevious; }
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::vector<std::string>* Lines() override { return &fLines; }
  void SetChannel(int32_t, const std::string&) override {}
  void RepaintChannel(int32_t) override {}
  void RepaintText() override {}
  void RepaintWindow() override {}
  void SaveLines(const std::string&) override {}

  // The texts of the warnings written so far.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> result;
    for (size_t i = 0; i + 1 < fLines.size(); ++i) {
      if (fLines[i] == "---Warning---") result.push_back(fLines[i + 1]);
    }
    return result;
  }
  void Clear() { fLines.clear(); }

private:
  TTraceView* fPrevious;
  std::vector<std::string> fLines;
};

// A real control, sized, with its reports recorded.
class GridTest : public ::testing::Test {
protected:
  void SetUp() override {
    grid = std::make_unique<TStringGrid>();
    grid->resize(400, 300);
  }
  void TearDown() override {
    wrapper.reset();
    grid.reset();
  }

  // Cells editable unless told otherwise, so that SetCell is not refused everywhere.
  TMyStringGrid& Wrap(int32_t cols, int32_t rows, bool editing = true) {
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->SetEditing(editing);
    wrapper = std::make_unique<TMyStringGrid>(grid.get(), nullptr);
    errors.Clear();
    trace.Clear();
    return *wrapper;
  }

  // Shows the control on its own and waits until it is on screen.
  void Show() {
    grid->show();
    QDeadlineTimer deadline(5000);
    while (!(grid->windowHandle() && grid->windowHandle()->isExposed()) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(grid->windowHandle() && grid->windowHandle()->isExposed());
  }

  // Texts of one column over the non-fixed rows.
  std::vector<std::string> Column(int32_t col) const {
    std::vector<std::string> result;
    for (int32_t r = grid->FixedRows(); r < grid->RowCount(); ++r) result.push_back(grid->Cells(col, r));
    return result;
  }

  ErrorBoxRecorder errors;
  TraceRecorder trace;
  std::unique_ptr<TStringGrid> grid;
  std::unique_ptr<TMyStringGrid> wrapper;
};

using Texts = std::vector<std::string>;
