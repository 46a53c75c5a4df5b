#include "lrow_classification.h"

#include <chrono>

#include "lstring_manager_unit.h"

namespace {

bool Digits(std::string_view text, size_t from, size_t count, int32_t& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool RealDay(int32_t year, int32_t month, int32_t day) {
  if (year < 1000 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
  return std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))}
      .ok();
}

// day, month and year fields at fixed places; false unless all digits and a real day.
bool DayAt(std::string_view t, size_t d, size_t m, size_t y, size_t yearDigits) {
  int32_t day = 0, month = 0, year = 0;
  if (!Digits(t, d, 2, day) || !Digits(t, m, 2, month) || !Digits(t, y, yearDigits, year)) return false;
  if (yearDigits == 2) year += 2000;
  return RealDay(year, month, day);
}

// A real day written in a layout of fixed-width fields other than the list's (2026-09-16,
// 16/11/26, 16.11.2026, blanks around): readable, but not what the list should hold. Fields
// of one digit (1/11/2026) are not read: a digit may as well have been lost.
bool OtherDateLayout(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return false;
  const std::string_view t = text.substr(from, text.find_last_not_of(' ') - from + 1);
  const auto separator = [](char c) { return c == '/' || c == '-' || c == '.'; };
  if (t.size() == 10 && separator(t[4]) && t[7] == t[4]) return DayAt(t, 8, 5, 0, 4);
  if (t.size() == 10 && separator(t[2]) && t[5] == t[2]) return DayAt(t, 0, 3, 6, 4);
  if (t.size() == 8 && separator(t[2]) && t[5] == t[2]) return DayAt(t, 0, 3, 6, 2);
  return false;
}

}  // namespace

bool ReadListDate(std::string_view text, TCalendarDay& day) {
  // Read by hand: this runs on every row of an answer, where an expression and three
  // conversions would cost more than the rest of the row.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  TCalendarDay d;
  if (!Digits(text, 0, 2, d.Day) || !Digits(text, 3, 2, d.Month) || !Digits(text, 6, 4, d.Year)) return false;
  if (!RealDay(d.Year, d.Month, d.Day)) return false;
  day = d;
  return true;
}

bool IsCalendarDate(std::string_view text) {
  TCalendarDay day;
  return ReadListDate(text, day);
}

bool CheckedNumber(const std::string& text, TDocKind kind, std::string& number) {
  number = SM->MonTrim(text, ' ');
  return SM->CheckType(number, kind == TDocKind::Facture ? tsFactureNumber : tsAvoirNumber);
}

TRowVerdict ClassifyRow(const std::string& number, const std::string& date, TDocKind kind, int32_t month,
                        int32_t year) {
  TRowVerdict v;
  TCalendarDay day;
  if (!ReadListDate(date, day)) {
    v.Number = SM->MonTrim(number, ' ');
    v.Class = TRowClass::UnreadableDate;
    v.Reason = OtherDateLayout(date) ? CONST_REASON_DATE_FORMAT : CONST_REASON_DATE;
    return v;
  }
  if (day.Month != month || day.Year != year) {
    v.Number = SM->MonTrim(number, ' ');
    v.Class = TRowClass::OtherMonth;
    return v;
  }
  if (CheckedNumber(number, kind, v.Number)) {
    v.Class = TRowClass::Listed;
  } else {
    v.Class = TRowClass::BadNumber;
    v.Reason = CONST_REASON_NUMERO;
  }
  return v;
}
