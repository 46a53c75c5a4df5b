#pragma once
// The month's reconciliation, free of any widget: what an answer held, what the grid lists,
// what was set aside and why, the sums, and how the listed numbers run.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lrow_classification.h"

// One answer as the window filtered it.
struct TMonthAnswer {
  TDocKind Kind = TDocKind::Facture;
  int32_t Month = 0;  // the picked month when the answer came, 1 to 12
  int32_t Year = 0;
  // The month was not over when the answer came: documents may still be issued.
  bool Ongoing = false;
  std::vector<std::string> Titles;  // "Facture", "Date", ...
  // The rows of the month and the rows set aside for their date, cells in title order.
  std::vector<std::vector<std::string>> Rows;
  std::vector<TRowVerdict> Verdicts;  // per row of Rows
  // The values of the document numbers (FA10216 gives 10216) of the rows of other months:
  // only the gaps need them. A value has at most nine digits: 32 bits hold it, in half the
  // fresh memory a large answer's hundred thousand numbers would take.
  std::vector<int32_t> OtherNumbers;
  // Every row of other months, its number readable or not: the month's line counts them apart.
  int64_t OtherMonthRows = 0;
};

// Fills an answer's rows, one by one, once its kind, titles, month and year are set. A row of
// another month keeps only its number: a large answer is mostly such rows, and copying them
// whole cost as much as showing the answer.
class TAnswerRows {
public:
  explicit TAnswerRows(TMonthAnswer& answer);
  // Room for an answer of `rows` rows, taken at once: grown row by row, the other months'
  // numbers of a large answer moved to fresh memory at each doubling.
  void Expect(size_t rows) { fAnswer.OtherNumbers.reserve(rows); }
  // Classifies and adds one row of the answer, its cells from `cells[from]` on; the class
  // tells the caller whether the row goes into the grid.
  TRowClass Add(std::span<const std::string> cells, size_t from);
  // The same with the cells still in the answer's text: a row of another month is then
  // classified without copying any of them.
  TRowClass Add(std::span<const std::string_view> cells, size_t from);
  // A row read from its number and date cells alone: true, and counted, when it is of another
  // month; false otherwise, and the row is then to be added whole. Most rows of a large answer
  // are of other months, and need no other cell.
  bool AddOtherMonth(std::string_view number, std::string_view date);
  // The columns of the number and the date among a row's cells; -1 when the titles lack one.
  int32_t NumberCol() const { return fNumberCol; }
  int32_t DateCol() const { return fDateCol; }

private:
  template <class Cell>
  TRowClass AddCells(std::span<const Cell> cells, size_t from);

  TMonthAnswer& fAnswer;
  int32_t fNumberCol;
  int32_t fDateCol;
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

// A missing number and the rows set aside whose number may be it, mistyped.
struct TGapLead {
  std::string Gap;
  std::vector<size_t> Rows;  // into TReconciliation::SetAsideRows, in the answer's order
};

struct TReconciliation {
  int64_t Listed = 0;
  int64_t SetAside = 0;  // rows of the month only
  // SetAside by reason, in a fixed order of the reasons; none counted 0.
  struct TReasonCount {
    std::string Reason;
    int64_t Count = 0;
  };
  std::vector<TReasonCount> ReasonCounts;
  int64_t OtherMonth = 0;
  double SousTotal = 0.0;
  double Total = 0.0;
  int64_t Unreadable = 0;  // amount cells of listed rows that are not numbers, left out of the sums
  // A row that may be a missing number says so after its reason: "... - peut-être FA10220 (manquant)".
  std::vector<TSetAsideRow> SetAsideRows;
  TNumbering Numbering;
  std::vector<TGapLead> GapLeads;  // for the listed gaps that have one
};

// An amount cell through the toolkit's conversion, either decimal mark; false when the text
// is not a number (it must then be counted apart, never taken for 0).
bool ReadAmount(const std::string& text, double& value);

// `listed` holds the grid's data rows as they are now (cells in title order): fewer than the
// answer put there once the user has removed some.
TReconciliation Reconcile(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed);

// "Novembre 2026 : 70 factures listées, 15 écartées (12 numéros non conformes, 3 dates
// illisibles), 30 d'autres mois - Sous-total 182 345,67 - Total 218 814,80", then how the listed
// numbers run ("FA10210 à FA10294") and what deserves a look: unreadable amounts, duplicates,
// missing numbers, a month not over yet.
std::string ReconciliationLine(const TMonthAnswer& answer, const TReconciliation& r);
// "FA10210 à FA10294 - doublons : ... - numéros manquants : ..." in full.
std::string NumberingReport(const TNumbering& n);
// One line per missing number that has a lead: "FA10220 : peut-être FA1220 (écartée)"; empty
// when none has.
std::string GapLeadsReport(const TMonthAnswer& answer, const TReconciliation& r);

// The order a column sort gives, as the status line names it: "Port croissant", "Avoir décroissant".
std::string OrderText(const std::string& columnTitle, bool ascending);

// The digits of two numbers, every other character left out, are equal or one edit apart: a
// digit inserted, removed or replaced, or two neighbours swapped (10220 and 1220, 10202).
bool DigitsOneEditApart(std::string_view a, std::string_view b);
