/*
 * Turns numbers into the French texts the window shows: amounts with a decimal comma and thousands
 * apart, zero-padded integers, month names with their year, counted nouns and shortened lists. The
 * functions keep no state and do not depend on each other, except that FrenchMonthYearInText
 * builds on FrenchMonthYear.
 */
#include "lfrench_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string FrenchAmount(double value) {
  // Non-finite values return a word at once and never reach the grouping below.
  if (!std::isfinite(value)) return value < 0 ? "-inf" : (value > 0 ? "inf" : "nan");
  // to_chars, not printf: Qt gives the process the user's locale, whose decimal mark printf
  // would follow (a French desktop wrote "182 145 ,67,182145,67").
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // On a failed conversion the text is left empty.
  std::string digits(buffer, written.ec == std::errc() ? written.ptr : buffer);
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    digits.erase(0, 1);
    // A negative that rounds to "-0.00" (say -0.004) loses its sign, so -0,00 never shows.
    negative = digits != "0.00";
  }
  const size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A space goes before each digit that leaves a multiple of three digits from there to the end:
    // in "218814" (6 digits) only i = 3 qualifies, splitting it into 218 and 814.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += kNbsp;
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + "," + digits.substr(point + 1);
}

std::string ZeroPadded(int64_t value, size_t width) {
  // The magnitude is taken as uint64_t so the lowest int64_t negates without overflow; width
  // counts digits only, so -3 at width 2 gives "-03".
  std::string digits = std::to_string(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return (value < 0 ? "-" : "") + digits;
}

std::string FrenchMonthYear(int32_t month, int32_t year) {
  static const char* const kMonths[] = {"Janvier",
                                        "F\xE9vrier",
                                        "Mars",
                                        "Avril",
                                        "Mai",
                                        "Juin",
                                        "Juillet",
                                        "Ao\xFBt",
                                        "Septembre",
                                        "Octobre",
                                        "Novembre",
                                        "D\xE9"
                                        "cembre"};
  const std::string y = std::to_string(year);
  // A month outside 1..12 gives the year alone: (13, 2024) gives "2024".
  if (month < 1 || month > 12) return y;
  return std::string(kMonths[month - 1]) + " " + y;
}

std::string FrenchMonthYearInText(int32_t month, int32_t year) {
  std::string text = FrenchMonthYear(month, year);
  // Every month's name begins with an ASCII capital.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string FrenchCount(int64_t count, const std::string& singular) {
  // Only counts above one take the "s": 0 and 1 both give the singular noun.
  return std::to_string(count) + " " + singular + (count > 1 ? "s" : "");
}

std::string FirstItems(const std::vector<std::string>& items, size_t max, int64_t total) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < max; ++i) out += (i ? ", " : "") + items[i];
  // The ellipsis follows when total exceeds the items shown: a, b, c with max 2 and total 3 give
  // "a, b, ..."; max 5 and total 3 give "a, b, c".
  if (total > static_cast<int64_t>(std::min(max, items.size()))) out += ", ...";
  return out;
}
