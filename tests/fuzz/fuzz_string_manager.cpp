// The string toolkit on arbitrary bytes: every typed check, the typed comparisons, the
// conversions and the field functions. Runs from the source folder, where the checks that
// read reference tables find ./Data/.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lstring_manager_unit.h"

namespace {
// Reduces a comparison result to its direction, -1, 0 or 1, so the symmetry check below ignores
// magnitudes: 7 and -3 give 1 and -1.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

// Prints which property broke and aborts, so the fuzzer keeps the input as a crash with a readable
// reason.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The decimal separator is set globally before any conversion and kept in sep for the formatting
  // calls below.
  const char sep = in.ConsumeBool() ? ',' : '.';
  TStringManager::SetSystemDecimalSeparator(sep);
  const char fieldSep = static_cast<char>(in.ConsumeIntegral<uint8_t>());
  // number stays within -400..400 for the counts and sizes passed below; number2 covers the whole
  // int32 range, so out-of-range indices, lengths and type values are reached.
  const int32_t number = in.ConsumeIntegralInRange<int32_t>(-400, 400);
  const int32_t number2 = in.ConsumeIntegral<int32_t>();
  const std::string a = in.ConsumeRandomLengthString(512);
  const std::string b = in.ConsumeRemainingBytesAsString();

  for (int32_t t = 0; t < CONST_TTYPESSIMPLES_COUNT; ++t) {
    SM->CheckType(a, static_cast<TTypesSimples>(t));
    SM->CheckType(b, static_cast<TTypesSimples>(t));
  }
  // Any integer cast to the type enumeration, including values outside it.
  SM->CheckType(a, static_cast<TTypesSimples>(number2));

  // Typed ordering: a text equals itself, and swapping the two flips the sign.
  if (SM->CompareStringsWithTypeDetection(a, a) != 0) Fail("Compare(a, a) != 0");
  // Only signs are compared: 5 against -2 passes, 5 against 3 fails.
  if (Sign(SM->CompareStringsWithTypeDetection(a, b)) != -Sign(SM->CompareStringsWithTypeDetection(b, a)))
    Fail("Compare(a, b) and Compare(b, a) disagree");
  SM->CompareStrWithBeginsBy(a, b);

  // Conversions.
  if (SM->IsAReal(a)) {
    SM->MyStrToFloat(a);
    const std::string rounded = SM->FormatRealString(a, sep, number);
    if (!SM->IsAReal(rounded)) Fail("FormatRealString of a real is no real");
  }
  SM->FormatRealString(a, fieldSep, number);
  SM->FormatRealString(a, sep, number2);
  SM->MyStrToDate(a, b);
  SM->MyStrToDate(a, "jj/mm/aaaa");
  SM->TransformePointEnVirgule(a);
  SM->TransformeVirguleEnPoint(a);

  // Fields and primitives.
  const int32_t count = SM->FieldCount(a, fieldSep);
  // Indices 0 and count + 1 are read too, capped at 64 reads.
  for (int32_t i = 0; i <= count + 1 && i < 64; ++i) SM->GetField(a, i, fieldSep);
  SM->GetField(a, number2, fieldSep);
  std::vector<std::string> lines;
  SM->FieldsToStringList(a, fieldSep, &lines, number);
  SM->FieldsToStringList(a, fieldSep, nullptr, number);
  SM->SlashNToCR(a);
  SM->MyReplace(a, b.substr(0, 8), b);
  SM->MyStrPos(b, a);
  SM->MyStrCopy(a, number, number2);
  SM->BeginsBy(a, b);
  SM->EndsBy(a, b);
  SM->InvertString(a);
  SM->MonTrim(a, fieldSep);
  SM->FilterOutCharacters(a, b);
  SM->RegexMatch(b, a);
  SM->IniLineGetType(a);
  SM->IniLineGetSection(a);
  SM->IniLineGetKey(a);
  SM->IniLineGetValue(a);
  // Both texts are cut to 64 bytes before the distance is taken.
  const double d = SM->Distance(a.substr(0, 64), b.substr(0, 64));
  if (!(d >= 0.0 && d <= 100.0)) Fail("Distance outside 0..100");
  return 0;
}
