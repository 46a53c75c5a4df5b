/*
 * Shared text toolkit behind the global SM: delimited fields and substrings with 1-based
 * positions, number and date conversion, pattern validators, the CheckType dispatch over simple
 * types, and the settings-line parsing that TIniManager relies on. A static object creates SM at
 * load and deletes it at exit. Every pattern is compiled with the one option set from
 * EngineOptions; fixed validators compile once on first use, and RegexMatch draws on a bounded
 * shared cache. Reals accept ',' or '.' as mark, are read by RealValue, rounded on their exact
 * binary value and written without exponent, with the process-wide separator used where a mark is
 * written.
 */
#include "lstring_manager_unit.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "lstring_manager_unit_values.h"
#include "ltrace_unit.h"
#include "lutils_unit.h"

// ---------------------------------------------------------------------------------------
// Life of SM
// ---------------------------------------------------------------------------------------

TStringManager* SM = nullptr;

namespace {
// Creates SM when the program loads and frees it at exit; M is constant-initialised, so it
// already exists here and outlives SM.
struct TStringManagerLife {
  // The constructor stores itself in SM, so the new object need not be kept here; the destructor
  // deletes it through SM.
  TStringManagerLife() { new TStringManager(); }
  ~TStringManagerLife() {
    delete SM;
    SM = nullptr;
  }
  TStringManagerLife(const TStringManagerLife&) = delete;
  TStringManagerLife& operator=(const TStringManagerLife&) = delete;
};
// Created during this unit's static initialisation; start-up code of another unit that runs before
// it finds SM null, since the order across units is unspecified.
TStringManagerLife gStringManagerLife;
}  // namespace

// Registering in the constructor makes the most recently built instance the one SM names.
TStringManager::TStringManager() { SM = this; }

// ---------------------------------------------------------------------------------------
// Regular expressions
// ---------------------------------------------------------------------------------------

namespace {

// The one set of engine options of the program: bytes, "." matches line breaks,
// case-sensitive, leftmost-first; "^" and "$" are the ends of the whole text (RE2's default
// outside multi-line mode).
RE2::Options EngineOptions() {
  RE2::Options o;
  // Latin-1 treats each byte as one character, so Windows-1252 bytes match classes by byte value
  // and never fail as invalid UTF-8.
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_dot_nl(true);
  o.set_case_sensitive(true);
  o.set_longest_match(false);
  // With logging off a bad pattern is silent; its ok() turns false instead, which Search checks.
  o.set_log_errors(false);
  return o;
}

// A pattern that failed to compile matches nothing. PartialMatch searches anywhere in the text, so
// the anchors in each validator are what make it a whole-text check.
bool Search(const RE2& re, std::string_view subject) { return re.ok() && RE2::PartialMatch(subject, re); }

// A validator's pattern, compiled on its first use and kept to the end of the process (never
// freed, so a late caller can still use it). Constant-initialised, so usable from any unit's
// start-up code; the once-flag makes the first use safe even if a helper thread gets there
// first.
struct TLazyRegExp {
  const char* fPattern;
  std::once_flag fOnce{};
  const RE2* fRE = nullptr;

  bool Matches(std::string_view subject) {
    // call_once runs the compilation exactly once even with concurrent first callers; later calls
    // reuse fRE. A pattern that fails still leaves fRE set, with ok() false.
    std::call_once(fOnce, [this] { fRE = new RE2(fPattern, EngineOptions()); });
    return Search(*fRE, subject);
  }
};

// Shape only: "39/19/2999" passes, and calendar validity is left to MyStrToDate.
constinit TLazyRegExp DateRegExp{"^[0-3][0-9]/[0-1][0-9]/[1-2][0-9]{3}$"};
// Accepts "0", "-0,5" and "12.50"; rejects "-0", "012", "12.", "+1" and a mark with no digit after
// it.
constinit TLazyRegExp RealRegExp{"^-?0[\\.\\,][0-9]+$|^0$|^-?[1-9][0-9]*([\\.\\,][0-9]+)?$"};
// "0" or an optional minus before a non-zero leading digit: "-0" and "007" are rejected.
constinit TLazyRegExp IntegerRegExp{"^0$|^-?[1-9][0-9]*$"};
// Lower case only, so an address with capitals is rejected.
constinit TLazyRegExp EmailAddressRegExp{"^[a-z0-9._-]+@[a-z0-9._-]{2,}\\.[a-z]{2,4}$"};
// An optional '+' then at least six digits, spaces or dots, in any mix.
constinit TLazyRegExp TelephoneRegExp{"^\\+?[ \\.0-9]{6}[ \\.0-9]*$"};
constinit TLazyRegExp IntegerSerieRegExp{"^[0-9]+$"};
constinit TLazyRegExp BooleanRegExp{"^true$|^false$"};
constinit TLazyRegExp FactureRegExp{"^FA[1-9][0-9]{4}$"};
constinit TLazyRegExp FactureFARegExp{"^FA0[0-9]{5}$"};
// Overlaps the previous pattern: "FA012345" matches both, as FA0 plus five digits and as FA plus
// six.
constinit TLazyRegExp FactureScissionRegExp{"^FA0?[0-9]{6}$"};
constinit TLazyRegExp DevisRegExp{"^DE[0-9]{4}[0-9]?$"};
constinit TLazyRegExp DevisDERegExp{"^DE0[0-9]{5}$"};
constinit TLazyRegExp AvoirRegExp{"^AV[0-9]{3}[0-9]?$"};
// At least four characters from capitals, digits, space, hyphen, dot and apostrophe; the contact
// pattern below also bars digits from the first four.
constinit TLazyRegExp SocieteRegExp{"^[ A-Z0-9\\-\\.']{4}[ A-Z0-9\\-\\.']*$"};
constinit TLazyRegExp ContactRegExp{"^[ A-Z\\-\\.']{4}[ A-Z0-9\\-\\.']*$"};
constinit TLazyRegExp IdCeeRegExp{"^[A-Z]{2}[0-9]{11}$"};

// RegexMatch gets patterns from its callers (table queries, grid checks) that repeat from
// call to call; keeping the last few compiled spares one compilation per cell. Bounded: when
// full it starts again from empty. Never freed, for the same reason as the validators'.
class TRegExpCache {
public:
  // The lock is held during compilation, so concurrent callers of a new pattern wait. Returning a
  // shared pointer lets a caller keep its compiled pattern even if a later clear() drops the map's
  // reference.
  std::shared_ptr<const RE2> Get(const std::string& pattern) {
    std::lock_guard<std::mutex> lock(fMutex);
    auto it = fMap.find(pattern);
    if (it != fMap.end()) return it->second;
    // At 256 patterns the whole map is emptied, so the next new pattern starts a fresh cache
    // rather than evicting one entry.
    if (fMap.size() >= kCapacity) fMap.clear();
    // A pattern that fails to compile is cached too; Search then returns false for it on each use.
    auto re = std::make_shared<const RE2>(pattern, EngineOptions());
    fMap.emplace(pattern, re);
    return re;
  }

private:
  static constexpr size_t kCapacity = 256;
  std::mutex fMutex;
  std::unordered_map<std::string, std::shared_ptr<const RE2>> fMap;
};

TRegExpCache& RegExpCache() {
  // Heap-allocated and never deleted, so it stays usable from other objects' destructors at exit;
  // the local static's initialisation is thread-safe.
  static TRegExpCache* cache = new TRegExpCache();
  return *cache;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Delimited fields and string primitives
// ---------------------------------------------------------------------------------------

int32_t TStringManager::FieldCount(const std::string& Line, char Sep) {
  // Separators plus one: "a;;b" gives 3 and ";" gives 2, but the empty text gives 0.
  if (Line.empty()) return 0;
  const auto seps = std::count(Line.begin(), Line.end(), Sep);
  return static_cast<int32_t>(std::min<int64_t>(seps + 1, std::numeric_limits<int32_t>::max()));
}

// Pos counts from 1: "a;b;c" with Pos 2 gives "b". An empty field and a field beyond the last both
// give the empty text.
std::string TStringManager::GetField(const std::string& Line, int32_t Pos, char Sep) {
  if (Pos < 1) return {};
  size_t start = 0;
  for (int32_t field = 1; field < Pos; ++field) {
    const size_t sep = Line.find(Sep, start);
    if (sep == std::string::npos) return {};
    start = sep + 1;
  }
  const size_t end = Line.find(Sep, start);
  return Line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every NbFieldsParLigne-th separator ends an entry and is dropped, while the others stay inside
// it: "a;b;c;d" with ';' and 2 gives "a;b" and "c;d". A value of 1 or less splits at each
// separator.
void TStringManager::FieldsToStringList(const std::string& AStr, char ASep, std::vector<std::string>* TheResult,
                                        int32_t NbFieldsParLigne) {
  if (TheResult == nullptr) {
    M->Error("TStringManager.FieldsToStringList:CREE LE STRINGLIST ABRUTI !! ");
    return;
  }
  TheResult->clear();
  // Empty input gives an empty list, not one empty entry.
  if (AStr.empty()) return;
  std::string current;
  int32_t separators = 0;
  for (const char c : AStr) {
    if (c != ASep) {
      current += c;
      continue;
    }
    ++separators;
    if (separators < NbFieldsParLigne) {
      current += c;
    } else {
      TheResult->push_back(std::move(current));
      current.clear();
      separators = 0;
    }
  }
  // The last piece is always pushed, so a trailing closing separator leaves a final empty entry:
  // "a;b;" with 2 gives "a;b" and "".
  TheResult->push_back(std::move(current));
}

// Replaces the two-character text backslash-n, not a real line break.
std::string TStringManager::SlashNToCR(const std::string& AString) { return MyReplace(AString, "\\n", "\r\n"); }

std::string TStringManager::MyReplace(const std::string& TheSource, const std::string& ReplaceWhat,
                                      const std::string& ReplaceWith) {
  // Returning early matters: an empty search text would be found at the same position forever.
  if (ReplaceWhat.empty()) return TheSource;
  std::string result;
  size_t from = 0;
  for (;;) {
    const size_t found = TheSource.find(ReplaceWhat, from);
    if (found == std::string::npos) break;
    result.append(TheSource, from, found - from);
    result += ReplaceWith;
    // The search resumes in the source after the match, so inserted text is never rescanned:
    // replacing "a" by "aa" in "aa" gives "aaaa".
    from = found + ReplaceWhat.size();
  }
  result.append(TheSource, from, std::string::npos);
  return result;
}

// The text sought comes first and the text searched second. The result is a 1-based position, or 0
// when not found, when either text is empty, or when the position exceeds the 32-bit range.
int32_t TStringManager::MyStrPos(const std::string& SSch, const std::string& Ch) {
  if (SSch.empty() || Ch.empty()) return 0;
  const size_t found = Ch.find(SSch);
  if (found == std::string::npos || found >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(found) + 1;
}

// An inclusive 1-based range clipped to the text: on "abcdef", (0, 3) gives "abc" and (5, 10)
// gives "ef".
std::string TStringManager::MyStrCopy(const std::string& Source, int32_t FromPos, int32_t ToPos) {
  if (Source.empty() || FromPos > ToPos) return {};
  const int64_t first = std::max<int64_t>(FromPos, 1);
  const int64_t last = std::min<int64_t>(ToPos, static_cast<int64_t>(Source.size()));
  if (first > last) return {};
  return Source.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

bool TStringManager::BeginsBy(const std::string& Line, const std::string& Pattern) {
  // An empty Pattern gives false here, unlike a standard prefix test; EndsBy does the same.
  if (Line.empty() || Pattern.empty() || Line.size() < Pattern.size()) return false;
  return Line.compare(0, Pattern.size(), Pattern) == 0;
}

bool TStringManager::EndsBy(const std::string& Line, const std::string& Pattern) {
  if (Line.empty() || Pattern.empty() || Line.size() < Pattern.size()) return false;
  return Line.compare(Line.size() - Pattern.size(), Pattern.size(), Pattern) == 0;
}

std::string TStringManager::InvertString(const std::string& AStr) { return std::string(AStr.rbegin(), AStr.rend()); }

// Only the given character is trimmed; a text made only of it gives the empty text.
std::string TStringManager::MonTrim(const std::string& Line, char Sep) {
  const size_t first = Line.find_first_not_of(Sep);
  if (first == std::string::npos) return {};
  const size_t last = Line.find_last_not_of(Sep);
  return Line.substr(first, last - first + 1);
}

// Keeps order and repeats, comparing byte by byte.
std::string TStringManager::FilterOutCharacters(const std::string& AStr, const std::string& AcceptedChars) {
  std::string result;
  for (const char c : AStr)
    if (AcceptedChars.find(c) != std::string::npos) result += c;
  return result;
}

bool TStringManager::RegexMatch(const std::string& Regex, const std::string& Subject) {
  return Search(*RegExpCache().Get(Regex), Subject);
}

// The caller owns the result; a pattern that fails to compile gives null rather than an object
// that matches nothing.
std::unique_ptr<const RE2> CompileRegExp(const std::string& Pattern) {
  auto re = std::make_unique<const RE2>(Pattern, EngineOptions());
  if (!re->ok()) return nullptr;
  return re;
}

// ---------------------------------------------------------------------------------------
// Number and date conversion
// ---------------------------------------------------------------------------------------

namespace {
// Process-wide and unsynchronised. It sets the mark MyStrToFloat converts to, the mark
// FormatRealString writes and the trailing mark tsPseudoReal accepts.
char gSystemDecimalSeparator = '.';
}  // namespace

namespace lstring_values {
// Value of a text that IsAReal accepted (either mark). IsAReal puts no bound on the number
// of digits: beyond the range of a double the value is infinite, below it zero, with its sign
// kept, rather than a silent 0 for a huge amount.
double RealValue(std::string text) {
  // from_chars reads only '.', so a comma mark must be converted first.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // On this error from_chars leaves value untouched. The real grammar lets only a text beginning
  // with 0 and its mark underflow, while any other can only overflow, so those first characters
  // decide. A 1 followed by 400 zeros gives infinity, and "-0." followed by 400 zeros and a 1
  // gives 0.
  if (ec == std::errc::result_out_of_range) {
    const bool negative = !text.empty() && text[0] == '-';
    const bool belowOne = text.compare(negative ? 1 : 0, 2, "0.") == 0;
    value = belowOne ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative && !belowOne) value = -value;
  }
  return value;
}

// Value of a text that IsAInteger accepted (at most 18 characters, so it fits).
int64_t IntegerValue(const std::string& text) {
  int64_t value = 0;
  // Without a check, a text that fails to parse would give 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}
}  // namespace lstring_values

namespace {
using lstring_values::IntegerValue;
using lstring_values::RealValue;

// General notation with at most 15 significant digits, written out without exponent so the
// text stays a real for IsAReal; '.' as mark.
std::string FormatGeneral15(double value) {
  // to_chars, not printf: the mark must not follow the process locale, which Qt sets.
  char buf[64];
  // Precision 15 in general notation removes trailing zeros, as %.15g does, and switches to an
  // exponent for very large or very small values.
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, written.ptr);
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // to_chars writes the exponent's sign, "+" included, which from_chars does not take.
  const size_t digitsAt = e + 1 + (s[e + 1] == '+' || s[e + 1] == '-' ? 1 : 0);
  int exponent = 0;
  // Two-digit exponents such as "07" parse to 7; the sign is restored on the next line.
  std::from_chars(s.data() + digitsAt, s.data() + s.size(), exponent);
  if (s[e + 1] == '-') exponent = -exponent;
  std::string mantissa = s.substr(0, e);
  std::string sign;
  if (!mantissa.empty() && mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;
  // digits = d1 d2 ... with the mark after d1, scaled by 10^exponent.
  const int pointPos = 1 + exponent;
  std::string out;
  if (pointPos <= 0) {
    out = "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
  } else if (pointPos >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(pointPos)) + "." + digits.substr(static_cast<size_t>(pointPos));
  }
  // Trailing zeros are cut only after a mark, so "100" keeps its zeros.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return sign + out;
}

std::string ReplaceChar(std::string Text, char From, char To) {
  std::replace(Text.begin(), Text.end(), From, To);
  return Text;
}

// Both marks written as Sep; any other Sep leaves the text as it is.
std::string WithDecimalMark(const std::string& Text, char Sep) {
  // "1.5" with ',' gives "1,5"; a text using both marks ends with two of the same mark.
  if (Sep == ',') return ReplaceChar(Text, '.', ',');
  if (Sep == '.') return ReplaceChar(Text, ',', '.');
  return Text;
}
}  // namespace

void TStringManager::SetSystemDecimalSeparator(char Sep) { gSystemDecimalSeparator = Sep; }

char TStringManager::GetSystemDecimalSeparator() { return gSystemDecimalSeparator; }

std::string TStringManager::TransformePointEnVirgule(const std::string& St) { return ReplaceChar(St, '.', ','); }

std::string TStringManager::TransformeVirguleEnPoint(const std::string& St) { return ReplaceChar(St, ',', '.'); }

bool TStringManager::ReadReal(const std::string& TheStr, double& Value) {
  // Either mark is accepted at the same places, so the text is checked as it stands.
  if (!IsAReal(TheStr)) return false;
  // On failure Value is left as it was.
  Value = RealValue(TheStr);
  return true;
}

double TStringManager::MyStrToFloat(const std::string& TheStr) {
  // The message shows the converted text rather than the argument.
  const std::string text = WithDecimalMark(TheStr, gSystemDecimalSeparator);
  double value = 0.0;
  if (ReadReal(text, value)) return value;
  M->Error("TStringManager.MyStrToFloat : " + text + " is not a real");
  return 0.0;
}

namespace {
// The exact value of the double rounded to NbDec decimals (to a multiple of 10^-NbDec when
// NbDec is negative), a tie going to the even neighbour. Scaling by 10^NbDec first would
// round the product instead: 0.015 (stored just below the half) would go up.
double RoundDoubleExactly(double value, int32_t NbDec) {
  // No double has more than 1074 decimals, and none reaches half of 10^309.
  if (NbDec >= 0) {
    // to_chars with a precision writes the exact binary value rounded half to even.
    const int32_t decimals = std::min(NbDec, 1100);
    // 320 extra bytes hold up to 309 integer digits, the sign and the mark. Beyond 1100 decimals
    // the output cannot change, because no double has more than 1074.
    std::string text(static_cast<size_t>(decimals) + 320, '\0');
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<size_t>(written.ptr - text.data()));
    // 0.015 is stored slightly below the half, so fixed notation with 2 decimals writes "0.01",
    // which reads back as 0.01.
    return RealValue(text);
  }
  if (NbDec <= -309) return 0.0;
  const size_t k = static_cast<size_t>(-static_cast<int64_t>(NbDec));
  // Works on the magnitude so that ties round to even the same way for both signs; the sign is put
  // back at the end.
  double whole = 0.0;
  const double fraction = std::modf(std::fabs(value), &whole);
  char buf[330];
  const auto written = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
  std::string digits(buf, written.ptr);  // exact: whole is an integer
  // Padding leaves at least one head digit: 7 with k 2 becomes "007", with head "0" and tail "07".
  if (digits.size() <= k) digits.insert(0, k + 1 - digits.size(), '0');
  std::string head = digits.substr(0, digits.size() - k);
  // Compares the k-digit tail with the half of 10^k ("5" followed by k-1 zeros).
  const int order = digits.compare(head.size(), k, "5" + std::string(k - 1, '0'));
  // Worked cases with k 2: 1250 has tail "50" equal to the half, and its even head 12 stays,
  // giving 1200. 1350 goes up to 1400, and 1250.3 goes up to 1300 because the fraction breaks the
  // tie.
  const bool up = order > 0 || (order == 0 && (fraction != 0.0 || (head.back() - '0') % 2 == 1));
  if (up) {
    size_t i = head.size();
    while (i > 0 && head[i - 1] == '9') head[--i] = '0';
    if (i == 0)
      head.insert(0, 1, '1');
    else
      ++head[i - 1];
  }
  const double magnitude = RealValue(head + std::string(k, '0'));
  return value < 0 ? -magnitude : magnitude;
}
}  // namespace

// Rounding happens only when the text is a real, holds the Sep mark and has more than NbDec
// decimals, so it only shortens: "1,5" with NbDec 2 stays "1,5". Ties go to even: "2,5" with NbDec
// 0 gives "2" and "3,5" gives "4". A negative NbDec rounds to tens, hundreds and beyond.
std::string TStringManager::FormatRealString(const std::string& TheString, char Sep, int32_t NbDec) {
  const std::string text = WithDecimalMark(TheString, Sep);
  if (!IsAReal(text) || FieldCount(text, Sep) <= 1 ||
      static_cast<int64_t>(GetField(text, 2, Sep).size()) <= static_cast<int64_t>(NbDec))
    return text;

  const double value = RealValue(text);
  if (!std::isfinite(value)) return text;  // too many digits for a double: nothing to round
  double rounded = RoundDoubleExactly(value, NbDec);
  if (!std::isfinite(rounded)) rounded = value;  // the multiple above the largest double
  rounded += 0.0;                                // -0 is written as 0
  std::string result = FormatGeneral15(rounded);
  // The mark written is the system separator, whatever Sep was.
  std::replace(result.begin(), result.end(), '.', gSystemDecimalSeparator);
  return result;
}

// Each token's position in TheFormat locates its digits in TheDate: "jj/mm/aaaa" takes the day
// from characters 1-2, the month from 4-5 and the year from 7-10.
double TStringManager::MyStrToDate(const std::string& TheDate, const std::string& TheFormat) {
  const int32_t pa = MyStrPos("aaaa", TheFormat);
  const int32_t pm = MyStrPos("mm", TheFormat);
  const int32_t pj = MyStrPos("jj", TheFormat);
  const std::string yearText = MyStrCopy(TheDate, pa, pa + 3);
  const std::string monthText = MyStrCopy(TheDate, pm, pm + 1);
  const std::string dayText = MyStrCopy(TheDate, pj, pj + 1);
  // IsAIntegerSerie rejects empty pieces, such as those cut from a date shorter than the format.
  if (IsAIntegerSerie(yearText) && IsAIntegerSerie(monthText) && IsAIntegerSerie(dayText)) {
    // At most 4, 2 and 2 digits: they fit.
    const int y = static_cast<int>(IntegerValue(yearText));
    const unsigned m = static_cast<unsigned>(IntegerValue(monthText));
    const unsigned d = static_cast<unsigned>(IntegerValue(dayText));
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{m}, day{d}};
    // ok() rejects a day beyond its month's length, including 29 February outside leap years, and
    // a month outside 1-12.
    if (y >= 1 && y <= 9999 && ymd.ok()) {
      constexpr sys_days origin = sys_days{year{1899} / December / 30};
      // The result counts days from the origin, so the day after it gives 1 and an earlier date
      // gives a negative count. The origin itself gives 0.0, the same value as a failure.
      return static_cast<double>((sys_days{ymd} - origin).count());
    }
  }
  M->Error("erreur encodage date : ", TheDate);
  return 0.0;
}

// ---------------------------------------------------------------------------------------
// Format validators
// ---------------------------------------------------------------------------------------

bool TStringManager::IsADate(const std::string& St) { return DateRegExp.Matches(St); }

bool TStringManager::IsAReal(const std::string& St) { return RealRegExp.Matches(St); }

// 18 characters keep IntegerValue inside 64 bits: at most 18 digits, or 17 after a minus.
bool TStringManager::IsAInteger(const std::string& St) { return St.size() <= 18 && IntegerRegExp.Matches(St); }

bool TStringManager::IsAIntegerSerie(const std::string& St) { return IntegerSerieRegExp.Matches(St); }

bool TStringManager::IsAnEmailAddress(const std::string& St) { return EmailAddressRegExp.Matches(St); }

bool TStringManager::IsATelephoneNumber(const std::string& St) { return TelephoneRegExp.Matches(St); }

bool TStringManager::IsAFactureNumber(const std::string& St) { return FactureRegExp.Matches(St); }

bool TStringManager::IsAFactureFANumber(const std::string& St) { return FactureFARegExp.Matches(St); }

bool TStringManager::IsAFactureScissionNumber(const std::string& St) { return FactureScissionRegExp.Matches(St); }

bool TStringManager::IsAAvoirNumber(const std::string& St) { return AvoirRegExp.Matches(St); }

bool TStringManager::IsADevisNumber(const std::string& St) { return DevisRegExp.Matches(St); }

bool TStringManager::IsADevisDENumber(const std::string& St) { return DevisDERegExp.Matches(St); }

bool TStringManager::IsABoolean(const std::string& St) { return BooleanRegExp.Matches(St); }

bool TStringManager::IsACorrectSocieteName(const std::string& St) { return SocieteRegExp.Matches(St); }

bool TStringManager::IsACorrectContactName(const std::string& St) { return ContactRegExp.Matches(St); }

bool TStringManager::IsACorrectIdCee(const std::string& St) { return IdCeeRegExp.Matches(St); }

bool TStringManager::IsAEcheance(const std::string& St) { return St == "comptant" || St == "30jours"; }

namespace {
// Digit k (from 1) weighs k + 1; the check digit is the sum mod 11, 10 written 0.
bool CipKeyIsValid(const std::string& digits) {
  int32_t sum = 0;
  // Every digit but the last is weighted, the first by 2, the next by 3 and so on. For "1234567"
  // the sum is 112, 112 mod 11 is 2, and 7 is not 2, so the number is invalid; "1234562" is valid.
  for (size_t k = 0; k + 1 < digits.size(); ++k) sum += (digits[k] - '0') * static_cast<int32_t>(k + 2);
  return (sum % 11) % 10 == digits.back() - '0';
}
}  // namespace

bool TStringManager::IsACip7(const std::string& St) {
  const std::string text = TrimControls(St);
  // IsAIntegerSerie runs before the check so the digit arithmetic only ever sees '0' to '9'.
  return text.size() == 7 && IsAIntegerSerie(text) && CipKeyIsValid(text);
}

bool TStringManager::IsACip13(const std::string& St) {
  const std::string text = TrimControls(St);
  return text.size() == 13 && IsAIntegerSerie(text) && CipKeyIsValid(text);
}

bool TStringManager::IsACip(const std::string& St) { return IsACip7(St) || IsACip13(St); }

// ---------------------------------------------------------------------------------------
// Typed value checks
// ---------------------------------------------------------------------------------------

namespace {
// The characters a designation may use, built once from the shared character sets.
const std::string& DesignationChars() {
  // Built once, on the first call; the local static's initialisation is thread-safe.
  static const std::string chars = std::string(CONST_LETTRES_MAJUSCULES) + CONST_PONCTUATION_PHARMACIE_CONTACT_ARTICLE +
                                   CONST_CHIFFRES + CONST_PONCTUATION_SPECIAL_ARTICLE;
  return chars;
}
}  // namespace

bool TStringManager::CheckType(const std::string& AStr, TTypesSimples AType) {
  // Only spaces are trimmed here, so each case sees a text that may still hold tabs or other
  // control characters.
  const std::string t = MonTrim(AStr, ' ');
  const bool empty = t.empty();
  // Real value, for the types that have already checked IsAReal.
  auto real = [&] { return RealValue(t); };

  switch (AType) {
    case tsUndefined:
      return false;
    case tsEmpty:
      return empty;
    case tsNotEmpty:
      return !empty;
    case tsDefault:
    case tsString:
      return true;
    case tsInteger:
      return IsAInteger(t);
    case tsNotInteger:
      return !IsAInteger(t);
    case tsReal:
      return IsAReal(t);
    case tsNotReal:
      return !IsAReal(t);
    case tsBoolean:
      return IsABoolean(t);
    // An integer text may exceed 32 bits (IsAInteger takes 18 characters): its 64-bit value
    // is compared, so the sign is always right.
    case tsPositiveInteger:
      return IsAInteger(t) && IntegerValue(t) >= 0;
    case tsStrictlyPositiveInteger:
      return IsAInteger(t) && IntegerValue(t) > 0;
    case tsNegativeInteger:
      return IsAInteger(t) && IntegerValue(t) <= 0;
    case tsIntegerOrEmpty:
      return IsAInteger(t) || empty;
    case tsIntegerSerie:
      return IsAIntegerSerie(t);
    case tsNotIntegerSerie:
      return !IsAIntegerSerie(t);
    case tsNotIntegerNotEmpty:
      return !IsAInteger(t) && !empty;
    case tsNegativeIntegerOrEmpty:
      return (IsAInteger(t) && IntegerValue(t) <= 0) || empty;
    case tsPositiveReal:
      return IsAReal(t) && real() >= 0.0;
    case tsPositiveRealOrEmpty:
      return empty || (IsAReal(t) && real() >= 0.0);
    case tsStrictlyPositiveReal:
      return IsAReal(t) && real() > 0.0;
    case tsPseudoReal:
      // Also accepts an integer followed by the system separator, such as "12." when that
      // separator is '.'; a trailing other mark is refused.
      return CheckType(t, tsReal) ||
             (!empty && t.back() == gSystemDecimalSeparator && IsAInteger(t.substr(0, t.size() - 1)));
    case tsPseudoRealOrEmpty:
      return CheckType(t, tsPseudoReal) || empty;
    case tsRealBetterThanOne:
      return IsAReal(t) && real() >= 1.0;
    case tsNegativeReal:
      return IsAReal(t) && real() <= 0.0;
    case tsStrictlyNegativeReal:
      return IsAReal(t) && real() < 0.0;
    case tsZeroOrEmpty:
      // Only the text "0" counts as zero here: "0,0" is refused, and tsNotZero accepts the empty
      // text.
      return t == "0" || empty;
    case tsNotZero:
      return t != "0";
    case tsNegativeRealOrNotReal:
      return !IsAReal(t) || real() <= 0.0;
    case tsRealNotBetterThanOne:
      return !(IsAReal(t) && real() >= 1.0);
    case tsPhoneNumberOrEmpty:
      return IsATelephoneNumber(t) || empty;
    case tsNotPhoneNumber:
      return !IsATelephoneNumber(t);
    case tsNotPhoneNumberNotEmpty:
      return !IsATelephoneNumber(t) && !empty;
    case tsEmailOrEmpty:
      return IsAnEmailAddress(t) || empty;
    case tsNotEmailNotEmpty:
      return !IsAnEmailAddress(t) && !empty;
    case tsClientCode:
      return t.size() == 4 && IsAIntegerSerie(t);
    case tsNotClientCode:
      return !CheckType(t, tsClientCode);
    case tsNotClientCodeNotEmpty:
      return !CheckType(t, tsClientCode) && !empty;
    case tsClientCodeOrEmpty:
      return CheckType(t, tsClientCode) || empty;
    case tsDate:
      return IsADate(t);
    case tsNotDate:
      return !IsADate(t);
    case tsCip:
      return IsACip(t);
    case tsNotCip:
      return !IsACip(t);
    case tsNotCipNotEmpty:
      return !IsACip(t) && !empty;
    case tsPara:
      // The first character of the space-trimmed text decides, so a CIP beginning with 3 is
      // excluded.
      return IsACip(t) && t[0] != '3';
    case tsFactureNumber:
      return IsAFactureNumber(t);
    case tsFactureAllTypesNumber:
      return IsAFactureNumber(t) || IsAFactureFANumber(t) || IsAFactureScissionNumber(t);
    case tsFactureFANumber:
      return IsAFactureFANumber(t);
    case tsFactureScissionNumber:
      return IsAFactureScissionNumber(t);
    case tsFactureFANumberOrFactureScissionNumber:
      return IsAFactureFANumber(t) || IsAFactureScissionNumber(t);
    case tsNotFactureNumberAtAllOrEmpty:
      return !(IsAFactureNumber(t) || IsAFactureFANumber(t) || IsAFactureScissionNumber(t));
    case tsNotFactureNumberNotEmpty:
      return !IsAFactureNumber(t) && !empty;
    case tsDevisNumber:
      return IsADevisNumber(t);
    case tsNotDevisNumberNotEmpty:
      return !IsADevisNumber(t) && !empty;
    case tsDevisDENumber:
      return IsADevisDENumber(t);
    case tsAvoirNumber:
      return IsAAvoirNumber(t);
    case tsNotAvoirNumberNotEmpty:
      return !IsAAvoirNumber(t) && !empty;
    case tsSocieteName:
      return IsACorrectSocieteName(t);
    case tsNotSocieteName:
      return !IsACorrectSocieteName(t);
    case tsNotSocieteNameNotEmpty:
      return !IsACorrectSocieteName(t) && !empty;
    case tsContactName:
      return IsACorrectContactName(t);
    case tsNotContactName:
      return !IsACorrectContactName(t);
    case tsNotContactNameOrEmpty:
      return !IsACorrectContactName(t) || empty;
    case tsIdCee:
      return IsACorrectIdCee(t);
    case tsIdCeeOrEmpty:
      return IsACorrectIdCee(t) || empty;
    case tsNotIdCee:
      return !IsACorrectIdCee(t);
    case tsNotIdCeeNotEmpty:
      return !IsACorrectIdCee(t) && !empty;
    case tsSpecificColorByExternalFunction:
      M->Mess(
          "TMyStringGrid.CheckType: Analyse de ce type pas encore impl\xE9ment\xE9"
          "e");
      return false;
    case tsEcheance:
      return IsAEcheance(t);
    case tsBarCode:
      // Only the length is checked, so any 13 characters pass.
      return t.size() == 13;
    case tsDesignationCorrecte:
      // 1 to 53 bytes, drawn only from the designation characters, with no double space.
      return !t.empty() && t.size() <= 53 && t.find_first_not_of(DesignationChars()) == std::string::npos &&
             t.find("  ") == std::string::npos;
    case tsPrixCorrect:
      // FormatRealString leaves a text of at most two decimals unchanged, so the equality accepts
      // "12" or "12,50" and refuses "12,505". The '.' test keeps the comma as the only mark
      // allowed.
      return !empty && IsAReal(t) && real() > 0.0 && t.find('.') == std::string::npos &&
             FormatRealString(t, ',', 2) == t;

    case tsCountryName:
    case tsCountryNameOrEmpty:
    case tsNotCountryNameNotEmpty:
    case tsNotCountryName:
    case tsPaysWithFCFA:
    case tsCipNotPsy:
    case tsNotCipOrPsy:
    case tsPsychotrope:
    case tsStupefiant:
    case tsStupefiantOrEmpty:
    case tsNotCipNotEmptyOrPsy:
      // These types are checked against reference lists by CheckReferenceListType, which receives
      // the space-trimmed text.
      return CheckReferenceListType(AType, t);
  }
  // A value outside the enumeration (a stored number gone wrong).
  M->Error("TStringManager.CheckType : type inconnu", static_cast<int32_t>(AType));
  return false;
}

// ---------------------------------------------------------------------------------------
// Settings-file lines
// ---------------------------------------------------------------------------------------

std::string TStringManager::IniLineGetType(const std::string& Line) {
  const std::string t = MonTrim(Line, ' ');
  // The order matters: a bracketed line is a section even if it holds '=', and a blank line counts
  // as a comment.
  if (BeginsBy(t, "[") && EndsBy(t, "]")) return "section";
  if (BeginsBy(t, "'")) return "comment";
  if (BeginsBy(t, ";")) return "comment";
  if (t.empty()) return "comment";
  // Any '=' makes a key/value line; a line with none is "error", which AnalyseStrings ignores.
  if (MyStrPos("=", Line) > 0) return "keyvalue";
  return "error";
}

std::string TStringManager::IniLineGetSection(const std::string& Line) {
  const int32_t a = MyStrPos("[", Line);
  const int32_t b = MyStrPos("]", Line);
  // Takes the text between the first '[' and the first ']': "[Base]" gives positions 1 and 6,
  // hence "Base", while "[]" gives the empty text.
  return MyStrCopy(Line, a + 1, b - 1);
}

std::string TStringManager::IniLineGetKey(const std::string& Line) {
  // Everything before the first '='; a line beginning with '=' gives an empty key, which
  // AnalyseStrings drops.
  return MyStrCopy(Line, 1, MyStrPos("=", Line) - 1);
}

std::string TStringManager::IniLineGetValue(const std::string& Line) { return GetField(Line, 2, '='); }
