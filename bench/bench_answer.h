#pragma once
// What the window benchmarks share: the invoice answer they feed the window, the plain
// split-filter-sort of it every figure is set beside, and the fresh child processes whose
// RESULT lines carry the figures of a process's first answer.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Invoice answer body: `rows` invoices, `inMonth` of them in February 2024, spread through.
inline std::string InvoiceBody(int rows, int inMonth) {
  std::mt19937 random(42);
  std::string body;
  body.reserve(static_cast<size_t>(rows) * 80);
  const int step = inMonth > 0 ? rows / inMonth : rows + 1;
  for (int i = 0; i < rows; ++i) {
    const bool feb = inMonth > 0 && i % step == 0 && i / step < inMonth;
    const int month = feb ? 2 : 3 + static_cast<int>(random() % 10);
    char row[160];
    std::snprintf(row, sizeof row, "%sFA%05d;%02d/%02d/2024;%04u;SOCIETE %d SARL;%u,%02u;%u,%02u;%u,%02u;%u,%u",
                  i == 0 ? "" : ";", 10000 + i % 90000, 1 + static_cast<int>(random() % 28), month,
                  static_cast<unsigned>(random() % 1000), i, static_cast<unsigned>(random() % 5000),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 6000),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 50),
                  static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 30),
                  static_cast<unsigned>(random() % 10));
    body += row;
  }
  return body;
}

// A figure of a child's RESULT line: "." for decimal mark whatever locale Qt gave the process.
inline std::string Figure(double ms) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 3);
  return std::string(buffer, written.ptr);
}

// CPU time of this thread: on a machine shared with other work, wall time also counts the
// time the thread waited for a core.
inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// --- the plain program ------------------------------------------------------------------

// Port amounts as hundredths ("12,5" and "12,50" alike).
inline long Hundredths(std::string_view text) {
  long units = 0;
  long cents = 0;
  int decimals = -1;
  for (const char c : text) {
    if (c == ',') {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      if (decimals < 0) {
        units = units * 10 + (c - '0');
      } else if (decimals < 2) {
        cents = cents * 10 + (c - '0');
        ++decimals;
      }
    }
  }
  if (decimals == 1) cents *= 10;
  return units * 100 + cents;
}

// What a plain C++ program does with the answer: cut it into rows of eight fields, keep
// February 2024's rows whose number is FA and five digits and whose date reads dd/02/2024,
// and sort them on the port amount. Returns the rows kept.
inline size_t PlainSplitFilterSort(const std::string& body) {
  struct TRow {
    std::string_view Fields[8];
    long Port = 0;
  };
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto keep = [&](const TRow& row) {
    const std::string_view number = row.Fields[0];
    const std::string_view date = row.Fields[1];
    if (number.size() != 7 || number.substr(0, 2) != "FA" || !digits(number.substr(2))) return false;
    return date.size() == 10 && date[2] == '/' && date.substr(3) == "02/2024" && digits(date.substr(0, 2));
  };
  std::vector<TRow> kept;
  TRow row;
  int field = 0;
  const std::string_view text(body);
  size_t start = 0;
  for (;;) {
    const size_t sep = text.find(';', start);
    row.Fields[field++] = text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (field == 8) {
      if (keep(row)) {
        row.Port = Hundredths(row.Fields[6]);
        kept.push_back(row);
      }
      field = 0;
    }
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const TRow& a, const TRow& b) { return a.Port < b.Port; });
  return kept.size();
}

// --- fresh child processes ----------------------------------------------------------------

// The figures of one child's RESULT line ("RESULT key=value key=value ...").
struct TChildFigures {
  bool Ok = false;
  std::string Line;
  double Get(const char* key) const {
    const std::string k = std::string(" ") + key + "=";
    const size_t at = Line.find(k);
    double value = -1;
    if (at != std::string::npos) std::from_chars(Line.data() + at + k.size(), Line.data() + Line.size(), value);
    return value;
  }
};

// Runs this program with --child and the given words.
inline TChildFigures RunChild(const QStringList& words) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + words);
  TChildFigures figures;
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    return figures;
  }
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (line.startsWith("RESULT ")) figures.Line = line.mid(6).toStdString();
  }
  figures.Ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && !figures.Line.empty();
  return figures;
}

// `count` fresh children; the failed ones are reported and left out.
inline std::vector<TChildFigures> RunChildren(const QStringList& words, int count) {
  std::vector<TChildFigures> runs;
  for (int i = 0; i < count; ++i) {
    TChildFigures figures = RunChild(words);
    if (figures.Ok) {
      runs.push_back(std::move(figures));
    } else {
      std::printf("a child (%s) failed: %s\n", words.join(' ').toStdString().c_str(), figures.Line.c_str());
    }
  }
  return runs;
}

// One figure of every run, sorted; {-1} when no run succeeded.
inline std::vector<double> Values(const std::vector<TChildFigures>& runs, const char* key) {
  std::vector<double> values;
  for (const TChildFigures& run : runs) values.push_back(run.Get(key));
  std::sort(values.begin(), values.end());
  if (values.empty()) values.push_back(-1);
  return values;
}
inline double Median(const std::vector<TChildFigures>& runs, const char* key) {
  const std::vector<double> v = Values(runs, key);
  return v[v.size() / 2];
}
inline double Lowest(const std::vector<TChildFigures>& runs, const char* key) { return Values(runs, key).front(); }
inline double Highest(const std::vector<TChildFigures>& runs, const char* key) { return Values(runs, key).back(); }

}  // namespace bench
