#pragma once
// Trace messenger: the one channel through which the shared units report.
// Qt-free; the program plugs the visible error box in through SetErrorBoxHandler.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One argument of a messenger operation: a text or a signed integer.
class TTraceValue {
public:
  TTraceValue() = default;
  TTraceValue(const char* s) : fText(s ? s : "") {}
  TTraceValue(std::string s) : fText(std::move(s)) {}
  TTraceValue(std::string_view s) : fText(s) {}
  TTraceValue(int32_t v) : fText(std::to_string(v)) {}
  TTraceValue(int64_t v) : fText(std::to_string(v)) {}
  const std::string& Text() const { return fText; }

private:
  std::string fText;
};

// What a trace window would offer. Nothing in this program creates one, so
// Trace_Form stays null and every operation that needs it does nothing.
class TTraceView {
public:
  virtual ~TTraceView() = default;
  virtual std::vector<std::string>* Lines() = 0;  // null when no text area
  virtual void SetChannel(int32_t channel, const std::string& text) = 0;
  virtual void RepaintChannel(int32_t channel) = 0;
  virtual void RepaintText() = 0;
  virtual void RepaintWindow() = 0;
  virtual void SaveLines(const std::string& fileName) = 0;
};

extern TTraceView* Trace_Form;

inline constexpr const char* CONST_TRACE_FILENAME = "./trace.txt";

using TErrorBoxHandler = std::function<void(const std::string& text)>;

class TMessenger {
public:
  using V = TTraceValue;

  // Joins up to nine values: the first always, each later non-empty one after one space.
  static std::string Join(const V& v1, const V& v2 = {}, const V& v3 = {}, const V& v4 = {}, const V& v5 = {},
                          const V& v6 = {}, const V& v7 = {}, const V& v8 = {}, const V& v9 = {});

  void Mess(const V& v1, const V& v2 = {}, const V& v3 = {}, const V& v4 = {}, const V& v5 = {}, const V& v6 = {},
            const V& v7 = {}, const V& v8 = {}, const V& v9 = {});
  void Warning(const V& v1, const V& v2 = {}, const V& v3 = {}, const V& v4 = {}, const V& v5 = {}, const V& v6 = {},
               const V& v7 = {}, const V& v8 = {}, const V& v9 = {});
  // Ends in a modal box with one OK button, shown by the installed handler.
  void Error(const V& v1, const V& v2 = {}, const V& v3 = {}, const V& v4 = {}, const V& v5 = {}, const V& v6 = {},
             const V& v7 = {}, const V& v8 = {}, const V& v9 = {});
  void Suivi(int32_t channel, const V& v1, const V& v2 = {}, const V& v3 = {}, const V& v4 = {}, const V& v5 = {},
             const V& v6 = {}, const V& v7 = {}, const V& v8 = {}, const V& v9 = {});
  void Save();
  void Refresh();

  // The box shown by Error. Returns the previous handler so a caller can restore it.
  // Without a handler (a program without a display) Error shows nothing.
  static TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler);

private:
  void AddLine(const std::string& line);
};

extern TMessenger* M;
