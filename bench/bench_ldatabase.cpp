// Reference tables: loading the country table, checking a column of cells against it, and the
// string distance on field-sized texts.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ldatabase_unit.h"
#include "lstring_manager_unit.h"

namespace {

const std::filesystem::path kSourceDir = LEDRA_SOURCE_DIR;

// The checks read ./Data/, so the benchmarks run from the source tree.
struct InSourceTree {
  InSourceTree() { std::filesystem::current_path(kSourceDir); }
};

// 10,000 cells as a country column holds them: names in any case, blanks around some,
// misspellings and empty cells.
std::vector<std::string> CountryColumn() {
  const std::vector<std::string> base = {"FRANCE",
                                         "  Allemagne ",
                                         "senegal",
                                         "COTE D'IVOIRE",
                                         "Etats-Unis",
                                         "FRANSE",
                                         "",
                                         "BELGIQUE",
                                         "royaume-uni",
                                         "PAPOUASIE-NOUVELLE-GUINEE",
                                         "Atlantis",
                                         "ZIMBABWE",
                                         "guinee-bissau",
                                         "   ",
                                         "Republique Tcheque"};
  std::vector<std::string> column;
  column.reserve(10000);
  for (std::size_t i = 0; i < 10000; ++i) column.push_back(base[i % base.size()]);
  return column;
}

void ForgetCountryTable() {
  delete GlobDBPays;
  GlobDBPays = nullptr;
}

void BM_LoadCountryTable(benchmark::State& state) {
  InSourceTree here;
  for (auto _ : state) {
    TMyDatabase db(CONST_FICHIER_LISTE_PAYS);
    benchmark::DoNotOptimize(db.DataCountWithDeleted());
  }
}
BENCHMARK(BM_LoadCountryTable)->Unit(benchmark::kMicrosecond);

// One column pass as a grid colouring does it: the first cell loads the table.
void BM_CheckCountryColumnFirstPass(benchmark::State& state) {
  InSourceTree here;
  const std::vector<std::string> column = CountryColumn();
  for (auto _ : state) {
    state.PauseTiming();
    ForgetCountryTable();
    state.ResumeTiming();
    int held = 0;
    for (const std::string& cell : column) held += SM->CheckType(cell, tsCountryName);
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(column.size()));
}
BENCHMARK(BM_CheckCountryColumnFirstPass)->Unit(benchmark::kMillisecond);

// Later passes: the table is kept, so this is the cost per cell.
void BM_CheckCountryColumnPerCell(benchmark::State& state) {
  InSourceTree here;
  const std::vector<std::string> column = CountryColumn();
  ForgetCountryTable();
  SM->CheckType("FRANCE", tsCountryName);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SM->CheckType(column[i], tsCountryName));
    i = (i + 1) % column.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckCountryColumnPerCell);

std::string RandomText(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(rng)];
  return text;
}

// Field values: capitals and blanks, as in a designation or a country name.
void BM_DistanceFieldText(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 64; ++i)
    pairs.emplace_back(RandomText(rng, length, "ABCDEFGHIJKLMNOPQRSTUVWXYZ  "),
                       RandomText(rng, length, "ABCDEFGHIJKLMNOPQRSTUVWXYZ  "));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SM->Distance(pairs[i].first, pairs[i].second));
    i = (i + 1) % pairs.size();
  }
}
BENCHMARK(BM_DistanceFieldText)->DenseRange(10, 60, 10);

// The worst case for the candidates: every character of one text equals every one of the other.
void BM_DistanceOneLetter(benchmark::State& state) {
  const std::string a(static_cast<std::size_t>(state.range(0)), 'A');
  for (auto _ : state) benchmark::DoNotOptimize(SM->Distance(a, a));
}
BENCHMARK(BM_DistanceOneLetter)->DenseRange(10, 60, 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
