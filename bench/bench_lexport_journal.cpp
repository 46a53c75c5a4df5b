// The export journal at the size of two years of work: 24 monthly exports of 5,000 invoices
// (120,000 documents) in a real SQLite file. What an answer costs: matching its 100,000
// documents (target: at most 15 ms added to an answer), the documents of a month gone from it;
// and what opening the journal and a SAVE cost.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lexport_journal.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMonths = 24;
constexpr int kPerMonth = 5000;
constexpr double kTargetMs = 15.0;

TExportDocument Invoice(int month, int i) {
  const int year = 2025 + month / 12;
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 28, 1 + month % 12, year);
  const int number = 100000 + month * kPerMonth + i;
  return {TExportDocument::TKind::Facture,
          "FA" + std::to_string(number),
          date,
          "C" + std::to_string(1000 + i % 700),
          "SOCIETE CLIENTE NUMERO " + std::to_string(i % 700),
          std::to_string(10 + i % 9000) + ",50",
          "706100"};
}

// The journal, made once for the whole run in a temporary folder.
struct TBenchJournal {
  fs::path Dir;
  fs::path Db;
  std::unique_ptr<TExportJournal> Journal;
  // An answer of 100,000 documents as the server sends a long history: the last 20 months,
  // of which 1 in 100 was changed since its export, and 1 in 100 is new.
  std::vector<TExportDocument> Answer;

  TBenchJournal() {
    Dir = fs::temp_directory_path() / ("ledra_bench_journal_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Db = Dir / "journal.sqlite";
    Journal = std::make_unique<TExportJournal>(Db.string());
    for (int m = 0; m < kMonths; ++m) {
      std::vector<TExportDocument> docs;
      for (int i = 0; i < kPerMonth; ++i) docs.push_back(Invoice(m, i));
      char name[64];
      std::snprintf(name, sizeof name, "saisie_factures_%04d-%02d.au3", 2025 + m / 12, 1 + m % 12);
      const std::string file = (Dir / name).string();
      int64_t id = 0;
      std::string reason;
      std::FILE* f = std::fopen(file.c_str(), "wb");
      if (f != nullptr) std::fclose(f);
      if (!Journal->BeginExport(file, docs, &id, &reason) || !Journal->ConfirmExport(id, &reason))
        std::fprintf(stderr, "journal: %s\n", reason.c_str());
    }
    for (int m = kMonths - 20; m < kMonths; ++m)
      for (int i = 0; i < kPerMonth; ++i) {
        TExportDocument d = Invoice(m, i);
        if (i % 100 == 7) d.Total = "1,00";
        if (i % 100 == 13) d.Number = "FN" + d.Number;
        Answer.push_back(std::move(d));
      }
  }
  ~TBenchJournal() {
    Journal.reset();
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

TBenchJournal& Bench() {
  static TBenchJournal bench;
  return bench;
}

void BM_LookupAnswerOf100000(benchmark::State& state) {
  TBenchJournal& b = Bench();
  b.Journal->Lookup({});  // the index is read at open; this keeps that out of the figure
  for (auto _ : state) benchmark::DoNotOptimize(b.Journal->Lookup(b.Answer));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.Answer.size()));
  state.counters["target_ms"] = kTargetMs;
}
BENCHMARK(BM_LookupAnswerOf100000)->Unit(benchmark::kMillisecond);

void BM_ExportedAbsentFromAMonth(benchmark::State& state) {
  TBenchJournal& b = Bench();
  std::vector<std::string> numbers;
  for (int i = 0; i < kPerMonth; i += 2) numbers.push_back(Invoice(kMonths - 1, i).Number);
  for (auto _ : state)
    benchmark::DoNotOptimize(b.Journal->ExportedAbsent(TExportDocument::TKind::Facture, 12, 2026, numbers));
}
BENCHMARK(BM_ExportedAbsentFromAMonth)->Unit(benchmark::kMillisecond);

// A start of the program: open, check, read the index of the 120,000 documents.
void BM_OpenTheJournal(benchmark::State& state) {
  TBenchJournal& b = Bench();
  for (auto _ : state) {
    TExportJournal j(b.Db.string());
    benchmark::DoNotOptimize(j.Available());
  }
}
BENCHMARK(BM_OpenTheJournal)->Unit(benchmark::kMillisecond)->Iterations(5);

// A SAVE of a month: pending, then confirmed; cancelled afterwards so that the journal keeps
// its size.
void BM_RecordAMonthOf5000(benchmark::State& state) {
  TBenchJournal& b = Bench();
  std::vector<TExportDocument> docs;
  for (int i = 0; i < kPerMonth; ++i) docs.push_back(Invoice(kMonths, i));
  const std::string file = (b.Dir / "saisie_bench.au3").string();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f != nullptr) std::fclose(f);
  for (auto _ : state) {
    int64_t id = 0;
    std::string reason;
    b.Journal->BeginExport(file, docs, &id, &reason);
    b.Journal->ConfirmExport(id, &reason);
    state.PauseTiming();
    b.Journal->CancelExport(id, &reason);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordAMonthOf5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The figure against its target, in one line beside the table.
  TBenchJournal& b = Bench();
  b.Journal->Lookup({});
  // The processor time beside the elapsed time: on a machine shared with other work the
  // elapsed time also counts the waits for a processor.
  const auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  double best = 1e9, bestCpu = 1e9;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = cpu();
    benchmark::DoNotOptimize(b.Journal->Lookup(b.Answer));
    bestCpu = std::min(bestCpu, cpu() - startCpu);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf(
      "Matching a 100,000-document answer against %d documents: %.1f ms elapsed, %.1f ms of processor "
      "(best of 7; target at most %.0f ms) - %s\n",
      kMonths * kPerMonth, best, bestCpu, kTargetMs, best <= kTargetMs ? "met" : "NOT met");
  benchmark::Shutdown();
  return 0;
}
