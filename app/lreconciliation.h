#pragma once
// The month's reconciliation, free of any widget: what an answer held, what the grid lists,
// what was set aside and why, the sums, and how the listed numbers run.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class TDocKind { Facture, Avoir };

inline constexpr const char* CONST_REASON_NUMERO = "numero non conforme";
inline constexpr const char* CONST_REASON_DATE = "date illisible";
inline constexpr const char* CONST_REASON_RETIREE = "retiree de la liste";

// One answer as the window filtered it.
struct TMonthAnswer {
  TDocKind Kind = TDocKind::Facture;
  int32_t Month = 0;  // the picked month when the answer came, 1 to 12
  int32_t Year = 0;
  std::vector<std::string> Titles;             // "Facture", "Date", ...
  std::vector<std::vector<std::string>> Rows;  // every row of the answer, cells in title order
  std::vector<bool> Listed;                    // per row: copied into the grid by the month filter
  // The values of the document numbers (FA10216 gives 10216) of the rows of other months with
  // a readable date: only the gaps need them.
  std::vector<int64_t> OtherNumbers;
};

// Fills an answer's rows, one by one, once its titles, month and year are set. A row of
// another month keeps only its number: a large answer is mostly such rows, and copying them
// whole cost as much as showing the answer.
class TAnswerRows {
public:
  explicit TAnswerRows(TMonthAnswer& answer);
  // Adds one row of the answer, its cells from `cells[from]` on.
  void Add(std::span<const std::string> cells, size_t from, bool listed);

private:
  TMonthAnswer& fAnswer;
  int32_t fDateCol;
  std::string fMonthSuffix;  // "/mm/yyyy"
};

struct TSetAsideRow {
  std::vector<std::string> Cells;
  std::string Reason;
};

struct TNumbering {
  std::string First, Last;  // empty when nothing is listed
  struct TDuplicate {
    std::string Number;
    int32_t Times = 0;
  };
  std::vector<TDuplicate> Duplicates;
  int64_t GapCount = 0;
  std::vector<std::string> Gaps;  // the first CONST_MAX_GAPS_LISTED of them, in order
};
inline constexpr size_t CONST_MAX_GAPS_LISTED = 200;

struct TReconciliation {
  int64_t Listed = 0;
  int64_t SetAside = 0;
  double SousTotal = 0.0;
  double Total = 0.0;
  int64_t Unreadable = 0;  // amount cells of listed rows that are not numbers, left out of the sums
  std::vector<TSetAsideRow> SetAsideRows;
  TNumbering Numbering;
};

// An amount cell through the toolkit's conversion, either decimal mark; false when the text
// is not a number (it must then be counted apart, never taken for 0).
bool ReadAmount(const std::string& text, double& value);
// A date written dd/mm/yyyy that names a real calendar day.
bool IsCalendarDate(const std::string& text);

// `listed` holds the grid's data rows as they are now (cells in title order): fewer than the
// answer put there once the user has removed some.
TReconciliation Reconcile(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed);

// "Novembre 2026 : 70 factures listees, 15 ecartees - Sous-total 182 345,67 - Total 218 814,80",
// then how the listed numbers run ("FA10210 a FA10294") and what deserves a look: unreadable
// amounts, duplicates, missing numbers.
std::string ReconciliationLine(const TMonthAnswer& answer, const TReconciliation& r);
// "FA10210 a FA10294 - doublons : ... - numeros manquants : ..." in full.
std::string NumberingReport(const TNumbering& n);
