#pragma once
// Where a row of a list answer goes: into the month's list, out as another month's, or set
// aside with its reason. The one place that decides it, for the grid, the reconciliation and
// the window of the rows set aside alike.

#include <cstdint>
#include <string>
#include <string_view>

enum class TDocKind { Facture, Avoir };

enum class TRowClass { Listed, OtherMonth, BadNumber, UnreadableDate };

inline constexpr const char* CONST_REASON_NUMERO = "num\xE9ro non conforme";
inline constexpr const char* CONST_REASON_DATE = "date illisible";
inline constexpr const char* CONST_REASON_DATE_FORMAT = "format de date inattendu";
inline constexpr const char* CONST_REASON_RETIREE =
    "retir\xE9"
    "e de la liste";

struct TRowVerdict {
  TRowClass Class = TRowClass::UnreadableDate;
  // Why the row is set aside: empty for Listed and OtherMonth.
  const char* Reason = "";
  // The number cell as the check reads it: without the blanks around it.
  std::string Number;
};

struct TCalendarDay {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

// A date written dd/mm/yyyy that names a real calendar day: the only date a list row may have.
bool ReadListDate(std::string_view text, TCalendarDay& day);
bool IsCalendarDate(std::string_view text);

// True when the number check of the list accepts the text; `number` gets the text as the
// check reads it (blanks around taken off), accepted or not.
bool CheckedNumber(const std::string& text, TDocKind kind, std::string& number);

// A row of an answer from its number and date cells, for the month picked. A date that is
// not a real dd/mm/yyyy day is set aside whatever month it may name; a row of another month
// is never set aside; a row of the month whose number fails its check is.
TRowVerdict ClassifyRow(const std::string& number, const std::string& date, TDocKind kind, int32_t month, int32_t year);
