/*
 * Routes every report to an optional trace view. The Mess, Warning, Error and Suivi calls join
 * their values into one line, and Mess, Warning and Error append that line to the view's line
 * list. Warning and Error then save the list to the trace file, and Error also passes the joined
 * text to a replaceable error-box handler held in a function-local static. While Trace_Form is
 * null, the view operations do nothing, but Error still reaches the handler. M points at a
 * constant-initialised messenger, so reports work at any point of start-up.
 */
#include "ltrace_unit.h"

#include <utility>

TTraceView* Trace_Form = nullptr;

namespace {
// Created at its first use, so the handler exists whatever order the units are initialised in.
TErrorBoxHandler& ErrorBox() {
  static TErrorBoxHandler handler;
  return handler;
}
}  // namespace

// Constant-initialised, so M exists before any unit's start-up code runs (SM's included),
// whatever order the units are initialised in, and stays valid until the process ends.
namespace {
TMessenger gMessenger;
}
constinit TMessenger* M = &gMessenger;

std::string TMessenger::Join(const V& v1, const V& v2, const V& v3, const V& v4, const V& v5, const V& v6, const V& v7,
                             const V& v8, const V& v9) {
  // Example: Join("a", "", 3) gives "a 3". The empty v2 is skipped, while v1 is kept even when it
  // is empty.
  std::string joined = v1.Text();
  for (const V* v : {&v2, &v3, &v4, &v5, &v6, &v7, &v8, &v9}) {
    if (!v->Text().empty()) {
      joined += ' ';
      joined += v->Text();
    }
  }
  return joined;
}

void TMessenger::AddLine(const std::string& line) {
  if (Trace_Form == nullptr) return;
  if (std::vector<std::string>* lines = Trace_Form->Lines()) lines->push_back(line);
}

void TMessenger::Mess(const V& v1, const V& v2, const V& v3, const V& v4, const V& v5, const V& v6, const V& v7,
                      const V& v8, const V& v9) {
  AddLine(Join(v1, v2, v3, v4, v5, v6, v7, v8, v9));
}

void TMessenger::Warning(const V& v1, const V& v2, const V& v3, const V& v4, const V& v5, const V& v6, const V& v7,
                         const V& v8, const V& v9) {
  const std::string joined = Join(v1, v2, v3, v4, v5, v6, v7, v8, v9);
  Mess("---Warning---");
  Mess(joined);
  Save();
}

void TMessenger::Error(const V& v1, const V& v2, const V& v3, const V& v4, const V& v5, const V& v6, const V& v7,
                       const V& v8, const V& v9) {
  const std::string joined = Join(v1, v2, v3, v4, v5, v6, v7, v8, v9);
  // The empty line sets the error apart from the trace lines before it.
  Mess("");
  Mess("----------ERROR----------");
  Mess(joined);
  Save();
  // Copy: the box runs a nested event loop during which the handler may be replaced.
  TErrorBoxHandler box = ErrorBox();
  if (box) box(joined);
}

void TMessenger::Suivi(int32_t channel, const V& v1, const V& v2, const V& v3, const V& v4, const V& v5, const V& v6,
                       const V& v7, const V& v8, const V& v9) {
  const std::string joined = Join(v1, v2, v3, v4, v5, v6, v7, v8, v9);
  if (Trace_Form == nullptr) return;
  // Only channels 1 to 10 take the text, and only channel 1 is repainted at once. Any other number
  // just repaints the window.
  if (channel >= 1 && channel <= 10) {
    Trace_Form->SetChannel(channel, joined);
    if (channel == 1) Trace_Form->RepaintChannel(1);
  }
  Trace_Form->RepaintWindow();
}

void TMessenger::Save() {
  if (Trace_Form == nullptr || Trace_Form->Lines() == nullptr) return;
  Trace_Form->SaveLines(CONST_TRACE_FILENAME);
}

void TMessenger::Refresh() {
  if (Trace_Form != nullptr) Trace_Form->RepaintText();
}

TErrorBoxHandler TMessenger::SetErrorBoxHandler(TErrorBoxHandler handler) {
  // Installs the new handler and returns the old one in a single step.
  return std::exchange(ErrorBox(), std::move(handler));
}
