// Cost of the string toolkit's hot paths: the typed comparison that sorts grid columns and
// table indexes, the invoice-number check that filters every received row, and pattern
// matching with a caller's pattern.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "lstring_manager_unit.h"

namespace {

// Pairs of every kind the comparison tells apart, with the fall-through cases that run the
// most validators before comparing bytes.
const std::vector<std::pair<std::string, std::string>>& MixedPairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"9", "10"},
      {"-123456", "123457"},
      {"1,5", "1.50"},
      {"1250,75", "980,5"},
      {"02/01/2021", "31/12/2020"},
      {"15/03/2021", "15/03/2020"},
      {"AV999", "AV1000"},
      {"FA12345", "FA12346"},
      {"FA0123456", "FA123457"},
      {"DE12345", "DE0123"},
      {"PHARMACIE DU CENTRE", "PHARMACIE DES ARCADES"},
      {"0123", "CLIENT 0124"},
      {"", "abc"},
      {"DUPONT", "DUPONT"},
  };
  return pairs;
}

void BM_CompareStringsWithTypeDetection(benchmark::State& state) {
  const auto& pairs = MixedPairs();
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = pairs[i];
    benchmark::DoNotOptimize(SM->CompareStringsWithTypeDetection(p.first, p.second));
    if (++i == pairs.size()) i = 0;
  }
  state.SetLabel("mixed texts, ns per comparison");
}
BENCHMARK(BM_CompareStringsWithTypeDetection);

void BM_CompareStrings_Words(benchmark::State& state) {
  // The slowest branch: every validator fails before the byte comparison.
  const std::string a = "PHARMACIE DU CENTRE";
  const std::string b = "PHARMACIE DES ARCADES";
  for (auto _ : state) benchmark::DoNotOptimize(SM->CompareStringsWithTypeDetection(a, b));
}
BENCHMARK(BM_CompareStrings_Words);

void BM_CheckType_FactureNumber(benchmark::State& state) {
  // Number cells as a received list holds them: invoices, credit notes, other documents.
  const std::vector<std::string> cells = {"FA12345",   " FA54321 ", "FA012345", "AV1234",
                                          "FA0123456", "",          "DE12345",  "FA99999"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SM->CheckType(cells[i], tsFactureNumber));
    if (++i == cells.size()) i = 0;
  }
  state.SetLabel("ns per check");
}
BENCHMARK(BM_CheckType_FactureNumber);

void BM_RegexMatch_RepeatedPattern(benchmark::State& state) {
  // A table query: one pattern against every row.
  const std::string pattern = "^FRANCE$";
  const std::vector<std::string> rows = {"ALLEMAGNE", "FRANCE", "BELGIQUE", "COTE D'IVOIRE"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SM->RegexMatch(pattern, rows[i]));
    if (++i == rows.size()) i = 0;
  }
}
BENCHMARK(BM_RegexMatch_RepeatedPattern);

void BM_GetField_InvoiceRow(benchmark::State& state) {
  const std::string row = "FA12345;15/03/2021;0123;PHARMACIE DU CENTRE;1250,75;20;1500,90;12,5";
  int32_t pos = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SM->GetField(row, pos, ';'));
    if (++pos > 8) pos = 1;
  }
}
BENCHMARK(BM_GetField_InvoiceRow);

}  // namespace

BENCHMARK_MAIN();
