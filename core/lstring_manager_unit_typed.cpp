// The string toolkit's typed ordering: the comparison of two texts, and the sort key that
// gives the same order for many comparisons of the same texts.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "lstring_manager_unit.h"
#include "lstring_manager_unit_values.h"

using lstring_values::IntegerValue;
using lstring_values::RealValue;

namespace {
template <typename T>
int32_t Sign3(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

// Unsigned bytes; at the first difference the difference of the bytes, else of the lengths.
int32_t CompareBytes(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t ca = static_cast<unsigned char>(a[i]);
    const int32_t cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca - cb;
  }
  const int64_t diff = static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
  return static_cast<int32_t>(
      std::clamp<int64_t>(diff, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

using TValidator = bool (TStringManager::*)(const std::string&);
// The document kinds, in the order the comparison tries them.
constexpr TValidator kDocumentKinds[] = {
    &TStringManager::IsAAvoirNumber,     &TStringManager::IsADevisNumber,           &TStringManager::IsAFactureNumber,
    &TStringManager::IsAFactureFANumber, &TStringManager::IsAFactureScissionNumber,
};
}  // namespace

int32_t TStringManager::CompareStringsWithTypeDetection(const std::string& St1, const std::string& St2) {
  if (St1 == St2) return 0;
  if (IsAInteger(St1) && IsAInteger(St2)) return Sign3(IntegerValue(St1), IntegerValue(St2));
  if (IsAReal(St1) && IsAReal(St2)) {
    // Both texts are reals, so the conversion cannot fail: convert without the report path.
    const double diff = RealValue(St1) - RealValue(St2);
    return Sign3(diff, 0.0);
  }
  if (IsADate(St1) && IsADate(St2)) {
    // Two statements: each conversion may report, and St1's report must come first.
    const double date1 = MyStrToDate(St1, "jj/mm/aaaa");
    const double date2 = MyStrToDate(St2, "jj/mm/aaaa");
    return Sign3(date1, date2);
  }
  for (const TValidator isKind : kDocumentKinds) {
    if ((this->*isKind)(St1) && (this->*isKind)(St2)) {
      // Digits after the two-letter prefix: at most 7, they fit in 32 bits.
      return Sign3(IntegerValue(St1.substr(2)), IntegerValue(St2.substr(2)));
    }
  }
  return CompareBytes(St1, St2);
}

int32_t TStringManager::CompareStrWithBeginsBy(const std::string& St1, const std::string& St2) {
  if (BeginsBy(St1, St2) || BeginsBy(St2, St1)) return 0;
  return CompareStringsWithTypeDetection(St1, St2);
}

TTypedKey TStringManager::MakeTypedKey(const std::string& St) {
  TTypedKey key;
  key.Text = St;
  key.IsInteger = IsAInteger(St);
  if (key.IsInteger) key.Integer = IntegerValue(St);
  key.IsReal = IsAReal(St);
  if (key.IsReal) key.Real = RealValue(St);
  key.IsDate = IsADate(St);
  for (size_t k = 0; k < std::size(kDocumentKinds); ++k) {
    // Through a local: g++'s bounds check misreads an indexed pointer-to-member call.
    const auto isKind = kDocumentKinds[k];
    if ((this->*isKind)(St)) key.DocumentKinds = static_cast<uint8_t>(key.DocumentKinds | (1u << k));
  }
  // Every kind is two letters and at most seven digits.
  if (key.DocumentKinds != 0 && St.size() > 2) {
    std::from_chars(St.data() + 2, St.data() + St.size(), key.DocumentNumber);
  }
  return key;
}

int32_t TStringManager::CompareTypedKeys(TTypedKey& A, TTypedKey& B) {
  if (&A == &B) return 0;  // one key per distinct text
  if (A.IsInteger && B.IsInteger) return Sign3(A.Integer, B.Integer);
  if (A.IsReal && B.IsReal) return Sign3(A.Real - B.Real, 0.0);
  if (A.IsDate && B.IsDate) {
    for (TTypedKey* k : {&A, &B}) {
      if (!k->DateDone) {
        k->Date = MyStrToDate(k->Text, "jj/mm/aaaa");
        k->DateDone = true;
      }
    }
    return Sign3(A.Date, B.Date);
  }
  if ((A.DocumentKinds & B.DocumentKinds) != 0) return Sign3(A.DocumentNumber, B.DocumentNumber);
  return CompareBytes(A.Text, B.Text);
}
