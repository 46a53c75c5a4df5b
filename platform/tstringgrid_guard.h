#pragma once
// The string grid's guard around the handlers it calls, shared by its source files.

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <string>

#include "ltrace_unit.h"

namespace tstringgrid_detail {

// A handler that throws must not unwind through Qt's event dispatch: the fault is
// reported once control is back in the event loop (never from inside a paint).
template <class F>
void Guarded(QObject* owner, const char* event, F&& f) {
  std::string what;
  try {
    f();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  QMetaObject::invokeMethod(
      owner,
      [event, what] {
        if (M) M->Error("TStringGrid", event, ":", what);
      },
      Qt::QueuedConnection);
}

}  // namespace tstringgrid_detail
