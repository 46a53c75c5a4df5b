// The month's reconciliation without a window: counts, sums, the rows set aside and why,
// and how the listed numbers run.

#include <gtest/gtest.h>

#include <string_view>

#include "../core/test_lstring_manager_separator.h"
#include "ledra_test_support.h"
#include "lreconciliation.h"
#include "lrow_classification.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kInvoiceTitles = {"Facture",    "Date",  "Client", "Societe",
                                                 "Sous-Total", "Total", "Port",   "Poids"};
const std::vector<std::string> kAvoirTitles = {"Avoir", "Date", "Client", "Societe", "Total"};

std::vector<std::string> Invoice(const char* number, const char* date, const char* sousTotal, const char* total) {
  return {number, date, "0520", "ALPHA", sousTotal, total, "0,00", "1"};
}

TMonthAnswer NewAnswer(TDocKind kind, int32_t month, int32_t year) {
  TMonthAnswer answer;
  answer.Kind = kind;
  answer.Month = month;
  answer.Year = year;
  answer.Titles = kind == TDocKind::Facture ? kInvoiceTitles : kAvoirTitles;
  return answer;
}

// Adds the rows as the window does, a numbered column in front; returns those the
// classification lists, as the grid would hold them.
TRows AddRows(TMonthAnswer& answer, const TRows& rows) {
  TRows listed;
  TAnswerRows answerRows(answer);
  for (const auto& row : rows) {
    std::vector<std::string> gridRow = row;
    gridRow.insert(gridRow.begin(), "7");
    if (answerRows.Add(gridRow, 1) == TRowClass::Listed) listed.push_back(row);
  }
  return listed;
}

// November 2026, as the window would have filtered it: every kind of row the bookkeeper meets.
struct Fixture {
  TMonthAnswer answer = NewAnswer(TDocKind::Facture, 11, 2026);
  TRows listed = AddRows(
      answer, {
                  Invoice("FA10210", "02/11/2026", "100,00", "120,00"),
                  Invoice("FA10211", "03/11/2026", "182030.42", "218436,50"),
                  Invoice("fa10212", "04/11/2026", "1,00", "1,20"),    // number fails, FA10212 still issued
                  Invoice("FA1213", "05/11/2026", "1,00", "1,20"),     // number fails; FA10213 nowhere
                  Invoice("FA10214", "07-11-2026", "1,00", "1,20"),    // date written another way
                  Invoice("FA10215", "16/11/26", "1,00", "1,20"),      // two-digit year
                  Invoice("FA10216", "31/10/2026", "1,00", "1,20"),    // another month: not set aside
                  Invoice("FA10217", "05/11/2026", "abc", "12,00"),    // unreadable amount
                  Invoice("FA10217", "06/11/2026", "10,00", "12,00"),  // the same number again
                  Invoice("FA10220", "20/11/2026", "5.25", ""),        // empty total: unreadable too
                  Invoice("FA10230", "31/11/2026", "1,00", "1,20"),    // the layout of a date, no such day
                  Invoice("AV10219", "12/11/2026", "1,00", "1,20"),    // another kind: set aside, FA10219 stays missing
                  Invoice("FA99999", "15/12/2026", "1,00", "1,20"),    // another month, outside the range
              });
};

std::vector<std::pair<std::string, std::string>> NumbersAndReasons(const TReconciliation& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : r.SetAsideRows) out.emplace_back(row.Cells.at(0), row.Reason);
  return out;
}

}  // namespace

TEST(Reconciliation, CountsSumsReasonsAndNumbersOfAMonth) {
  for (const char sep : {',', '.'}) {
    SCOPED_TRACE(std::string("separator ") + sep);
    DecimalSeparator system(sep);
    ErrorBoxRecorder boxes;
    const Fixture f;
    const TReconciliation r = Reconcile(f.answer, f.listed);
    EXPECT_EQ(r.Listed, 5);
    EXPECT_EQ(r.SetAside, 6);
    // A malformed number one edit from a missing one, or the same digits under another prefix,
    // may be it; a number sound in itself (fa10212, FA10214) is not, though one digit apart.
    EXPECT_EQ(NumbersAndReasons(r), (std::vector<std::pair<std::string, std::string>>{
                                        {"fa10212", Cp1252("numéro non conforme")},
                                        {"FA1213", Cp1252("numéro non conforme - peut-être FA10213 (manquant)")},
                                        {"FA10214", "format de date inattendu"},
                                        {"FA10215", "format de date inattendu"},
                                        {"FA10230", "date illisible"},
                                        {"AV10219", Cp1252("numéro non conforme - peut-être FA10219 (manquant)")},
                                    }));
    EXPECT_EQ(r.ReasonCounts.size(), 3u);
    EXPECT_EQ(r.OtherMonth, 2);
    EXPECT_EQ(r.SetAsideRows[2].Cells, f.answer.Rows[4]);
    // Rows of other months keep only their number, which still fills a gap (FA10216).
    EXPECT_EQ(f.answer.OtherNumbers, (std::vector<int32_t>{10216, 99999}));
    EXPECT_EQ(f.answer.Rows.size(), 11u);
    EXPECT_NEAR(r.SousTotal, 100.0 + 182030.42 + 10.0 + 5.25, 1e-6);
    EXPECT_NEAR(r.Total, 120.0 + 218436.50 + 12.0 + 12.0, 1e-6);
    EXPECT_EQ(r.Unreadable, 2);
    EXPECT_EQ(r.Numbering.First, "FA10210");
    EXPECT_EQ(r.Numbering.Last, "FA10220");
    ASSERT_EQ(r.Numbering.Duplicates.size(), 1u);
    EXPECT_EQ(r.Numbering.Duplicates[0].Number, "FA10217");
    EXPECT_EQ(r.Numbering.Duplicates[0].Times, 2);
    EXPECT_EQ(r.Numbering.GapCount, 3);
    EXPECT_EQ(r.Numbering.Gaps, (std::vector<std::string>{"FA10213", "FA10218", "FA10219"}));
    EXPECT_EQ(
        ReconciliationLine(f.answer, r),
        Cp1252(
            "Novembre 2026\u00A0: 5 factures listées, 6 écartées (3 numéros non conformes, 1 date illisible, "
            "2 formats de date inattendus), 2 d'autres mois - Sous-total 182\u00A0145,67 - Total 218\u00A0580,50"
            " - FA10210 à FA10220 - 2 montants illisibles - 1 doublon\u00A0: FA10217 (2 fois) - 3 numéros manquants"));
    EXPECT_EQ(NumberingReport(r.Numbering), Cp1252("Numéros FA10210 à FA10220 - doublons\u00A0: FA10217 (2 fois) - 3 "
                                                   "numéros manquants\u00A0: FA10213, FA10218, "
                                                   "FA10219"));
    EXPECT_EQ(GapLeadsReport(f.answer, r),
              Cp1252("FA10213\u00A0: peut-être FA1213 (écartée)\nFA10219\u00A0: peut-être AV10219 (écartée)"));
    // Reading the amounts never shows the conversion's error box.
    EXPECT_TRUE(boxes.Texts().empty());
  }
}

// Rows classified from the answer's text give the answer rows copied into cells give.
TEST(Reconciliation, RowsReadInTheAnswersTextClassifyAsCopiedRows) {
  const TRows rows = {Invoice("FA10001", "03/11/2026", "10,00", "12,00"),
                      Invoice(" FA10002 ", "04/11/2026", "1", "1"),
                      Invoice("FA10003", "04/10/2026", "1", "1"),
                      Invoice("fa10004", "05/11/2026", "1", "1"),
                      Invoice("FA10005", "2026-11-05", "1", "1"),
                      Invoice("FA10006", "31/11/2026", "1", "1"),
                      {"", "", "", "", "", "", "", ""},
                      {"FA10007", "06/11/2026"},
                      Invoice("FA123456789012", "07/10/2026", "1", "1"),
                      Invoice("\t FA10008 ", "08/10/2026", "1", "1"),
                      Invoice("FA999999999", "01/12/2026", "1", "1")};
  TMonthAnswer copied = NewAnswer(TDocKind::Facture, 11, 2026);
  TMonthAnswer viewed = NewAnswer(TDocKind::Facture, 11, 2026);
  TAnswerRows copiedRows(copied);
  TAnswerRows viewedRows(viewed);
  for (const auto& row : rows) {
    const std::vector<std::string_view> views(row.begin(), row.end());
    EXPECT_EQ(viewedRows.Add(views, 0), copiedRows.Add(row, 0)) << row[0];
  }
  EXPECT_EQ(viewed.Rows, copied.Rows);
  EXPECT_EQ(viewed.OtherNumbers, copied.OtherNumbers);
  ASSERT_EQ(viewed.Verdicts.size(), copied.Verdicts.size());
  for (size_t i = 0; i < viewed.Verdicts.size(); ++i) {
    EXPECT_EQ(viewed.Verdicts[i].Class, copied.Verdicts[i].Class);
    EXPECT_EQ(viewed.Verdicts[i].Number, copied.Verdicts[i].Number);
    EXPECT_STREQ(viewed.Verdicts[i].Reason, copied.Verdicts[i].Reason);
  }
  EXPECT_EQ(copied.Rows.size(), 6u);
  // Blanks around a number of another month do not hide it; nine digits is the longest.
  EXPECT_EQ(copied.OtherNumbers, (std::vector<int32_t>{10003, 10008, 999999999}));
}

TEST(Reconciliation, ARemovedRowIsSetAsideAndLeavesTheSums) {
  const Fixture f;
  TRows listed = f.listed;
  listed.erase(listed.begin() + 1);  // FA10211, the large one
  const TReconciliation r = Reconcile(f.answer, listed);
  EXPECT_EQ(r.Listed, 4);
  EXPECT_EQ(r.SetAside, 7);
  EXPECT_EQ(r.SetAsideRows.at(0).Cells.at(0), "FA10211");
  EXPECT_EQ(r.SetAsideRows.at(0).Reason, Cp1252("retirée de la liste"));
  EXPECT_NE(ReconciliationLine(f.answer, r)
                .find(Cp1252(", 7 écartées (3 numéros non conformes, 1 date illisible, 2 formats "
                             "de date inattendus, 1 retirée de la liste), 2 d'autres mois - ")),
            std::string::npos)
      << ReconciliationLine(f.answer, r);
  EXPECT_NEAR(r.SousTotal, 115.25, 1e-9);
  // Still issued: a removed number is no gap.
  EXPECT_EQ(r.Numbering.GapCount, 3);

  // Removing one of two identical rows sets one aside and ends the duplicate.
  TMonthAnswer twice = f.answer;
  TRows once = f.listed;
  once.push_back(AddRows(twice, {f.listed[0]}).at(0));
  EXPECT_EQ(Reconcile(twice, once).SetAside, 6);
  EXPECT_EQ(Reconcile(twice, once).Numbering.Duplicates.size(), 2u);
  once.pop_back();
  const TReconciliation fewer = Reconcile(twice, once);
  EXPECT_EQ(fewer.SetAside, 7);
  EXPECT_EQ(fewer.Numbering.Duplicates.size(), 1u);
}

TEST(Reconciliation, CreditNotesSingularsAndAnEmptyAnswer) {
  TMonthAnswer a = NewAnswer(TDocKind::Avoir, 2, 2024);
  const TRows listed =
      AddRows(a, {{"AV999", "11/02/2024", "0931", "BETA", "20,00"},
                  {"AV1001", "12/02/2024", "0931", "BETA", "-1 000,00"},  // thousands blank: unreadable
                  {"AV12", "13/02/2024", "0520", "X", "1,00"}});
  ASSERT_EQ(listed.size(), 2u);
  const TReconciliation r = Reconcile(a, listed);
  EXPECT_EQ(
      ReconciliationLine(a, r),
      Cp1252("Février 2024\u00A0: 2 avoirs listés, 1 écarté (1 numéro non conforme) - Total 20,00 - AV999 à AV1001"
             " - 1 montant illisible - 1 numéro manquant"));
  // AV999 to AV1001: AV1000 was never issued.
  EXPECT_EQ(r.Numbering.Gaps, std::vector<std::string>{"AV1000"});

  // An empty body leaves one empty row in the buffer: it is no document.
  TMonthAnswer empty = NewAnswer(TDocKind::Avoir, 2, 2024);
  EXPECT_TRUE(AddRows(empty, {{"", "", "", "", ""}}).empty());
  const TReconciliation none = Reconcile(empty, {});
  EXPECT_EQ(ReconciliationLine(empty, none), Cp1252("Février 2024\u00A0: 0 avoir listé, 0 écarté - Total 0,00"));
  EXPECT_EQ(NumberingReport(none.Numbering), Cp1252("Aucun numéro listé"));
}

TEST(Reconciliation, ALongRunOfMissingNumbersIsCountedInFullAndListedInPart) {
  TMonthAnswer a = NewAnswer(TDocKind::Facture, 11, 2026);
  const TRows listed =
      AddRows(a, {Invoice("FA10000", "01/11/2026", "1", "1"), Invoice("FA99999", "02/11/2026", "1", "1")});
  const TReconciliation r = Reconcile(a, listed);
  EXPECT_EQ(r.Numbering.GapCount, 99999 - 10000 - 1);
  EXPECT_EQ(r.Numbering.Gaps.size(), CONST_MAX_GAPS_LISTED);
  EXPECT_EQ(r.Numbering.Gaps.front(), "FA10001");
  EXPECT_NE(NumberingReport(r.Numbering).find(Cp1252("89998 numéros manquants\u00A0: FA10001, FA10002")),
            std::string::npos);
  EXPECT_EQ(NumberingReport(r.Numbering).substr(NumberingReport(r.Numbering).size() - 5), ", ...");
}

// The numbering sees every number the check accepts, leading zeros included; the same text
// twice is a duplicate, the same value written with other digits is not, and gaps run over
// the values.
TEST(Reconciliation, CreditNoteNumbersWithLeadingZeros) {
  const struct {
    std::vector<const char*> numbers;
    const char* first;
    const char* last;
    std::vector<std::string> duplicates;
    std::vector<std::string> gaps;
  } cases[] = {
      {{"AV012", "AV012", "AV014"}, "AV012", "AV014", {"AV012"}, {"AV013"}},
      {{"AV012", "AV0012", "AV014"}, "AV0012", "AV014", {}, {"AV013"}},
      {{" AV0099 ", "AV0101", "AV0099"}, "AV0099", "AV0101", {"AV0099"}, {"AV100"}},
      // AV01000 fails its check: not listed, but AV1000 was issued all the same.
      {{"AV999", "AV1001", "AV01000"}, "AV999", "AV1001", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers.front() + std::string(" ") + c.numbers.back());
    TMonthAnswer a = NewAnswer(TDocKind::Avoir, 2, 2024);
    TRows rows;
    for (const char* n : c.numbers) rows.push_back({n, "11/02/2024", "0931", "BETA", "20,00"});
    const TReconciliation r = Reconcile(a, AddRows(a, rows));
    EXPECT_EQ(r.Numbering.First, c.first);
    EXPECT_EQ(r.Numbering.Last, c.last);
    std::vector<std::string> duplicates;
    for (const auto& d : r.Numbering.Duplicates) duplicates.push_back(d.Number);
    EXPECT_EQ(duplicates, c.duplicates);
    EXPECT_EQ(r.Numbering.Gaps, c.gaps);
  }
}

TEST(Reconciliation, AMonthNotOverIsSaid) {
  TMonthAnswer a = NewAnswer(TDocKind::Facture, 12, 2026);
  a.Ongoing = true;
  const TRows listed = AddRows(a, {Invoice("FA10210", "02/12/2026", "1,00", "1,20")});
  EXPECT_EQ(ReconciliationLine(a, Reconcile(a, listed)),
            Cp1252("Décembre 2026\u00A0: 1 facture listée, 0 écartée - Sous-total 1,00 - Total 1,20 - FA10210 à FA10210"
                   " - mois non terminé"));
}

TEST(Reconciliation, CalendarDates) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"01/11/2026", true},  {"29/02/2024", true},   {"29/02/2023", false}, {"31/11/2026", false},
      {"00/11/2026", false}, {"15/13/2026", false},  {"5/11/2026", false},  {"05-11-2026", false},
      {"05/11/26", false},   {" 05/11/2026", false}, {"", false},           {"39/19/2999", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCalendarDate(c.text), c.ok) << c.text;
}

TEST(Reconciliation, DigitsOneEditApart) {
  const struct {
    const char* a;
    const char* b;
    bool near;
  } cases[] = {
      {"FA10220", "FA10220", true},  {"FA10220", "AV10220", true},     // the same digits
      {"FA10220", "FA1220", true},   {"FA10220", "FA102200", true},    // one removed, one added
      {"FA10220", "FA10221", true},  {"FA10220", "FA10202", true},     // one replaced, neighbours swapped
      {"FA10220", "FA01220", true},  {"FA10220", "FA 10 220", true},   // swapped at the front; blanks are no digits
      {"FA10220", "FA122", false},   {"FA10220", "FA1022000", false},  // two removed, two added
      {"FA10220", "FA10211", false}, {"FA10220", "FA12200", false},    // two replaced, a digit moved two places
      {"FA10220", "FA20201", false}, {"FA10220", "FA", false},         // swapped at a distance; no digits at all
      {"AV013", "AV13", true},       {"AV013", "AV31", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigitsOneEditApart(c.a, c.b), c.near) << c.a << " " << c.b;
    EXPECT_EQ(DigitsOneEditApart(c.b, c.a), c.near) << c.b << " " << c.a;
  }
}

// Each missing number points to the rows set aside that may be it, and the row says so.
TEST(Reconciliation, AMissingNumberPointsToTheRowSetAsideThatMayBeIt) {
  const struct {
    const char* name;
    TRows rows;          // beside FA10219 and FA10223: FA10220 to FA10222 missing
    std::string report;  // the status line's tooltip
    std::string reason;  // of the last row, when it is set aside
  } cases[] = {
      {"a digit lost",
       {Invoice("FA1220", "05/11/2026", "1", "1")},
       Cp1252("FA10220\u00A0: peut-être FA1220 (écartée)"),
       Cp1252("numéro non conforme - peut-être FA10220 (manquant)")},
      // The same number stands in another month: the one set aside is probably mistyped.
      {"digits swapped, or one replaced",
       {Invoice("FA10202", "15/10/2026", "1", "1"), Invoice("FA10202", "31/11/2026", "1", "1")},
       Cp1252("FA10220\u00A0: peut-être FA10202 (écartée)\nFA10222\u00A0: peut-être FA10202 (écartée)"),
       Cp1252("date illisible - peut-être FA10220 ou FA10222 (manquants)")},
      // Alone, FA10202 is a document of its own: its date is what is wrong.
      {"a sound number set aside for its date", {Invoice("FA10202", "31/11/2026", "1", "1")}, "", "date illisible"},
      {"the same digits under another prefix come first",
       {Invoice("AV10221", "05/11/2026", "1", "1"), Invoice("FA1022O", "05/11/2026", "1", "1")},
       Cp1252("FA10220\u00A0: peut-être FA1022O (écartée)\nFA10221\u00A0: peut-être AV10221 ou FA1022O (écartées)\n"
              "FA10222\u00A0: peut-être FA1022O (écartée)"),
       Cp1252("numéro non conforme - peut-être FA10220 ou FA10221 ou FA10222 (manquants)")},
      {"no digit", {Invoice("FACTURE", "05/11/2026", "1", "1")}, "", Cp1252("numéro non conforme")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMonthAnswer a = NewAnswer(TDocKind::Facture, 11, 2026);
    TRows rows = {Invoice("FA10219", "02/11/2026", "1", "1"), Invoice("FA10223", "03/11/2026", "1", "1")};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    const TRows listed = AddRows(a, rows);
    const TReconciliation r = Reconcile(a, listed);
    ASSERT_EQ(r.Numbering.Gaps, (std::vector<std::string>{"FA10220", "FA10221", "FA10222"}));
    EXPECT_EQ(GapLeadsReport(a, r), c.report);
    ASSERT_FALSE(r.SetAsideRows.empty());
    EXPECT_EQ(r.SetAsideRows.back().Reason, c.reason);
  }

  // A row the user removed holds a number of its own, even one listed twice.
  TMonthAnswer a = NewAnswer(TDocKind::Facture, 11, 2026);
  TRows listed = AddRows(a, {Invoice("FA10219", "02/11/2026", "1", "1"), Invoice("FA10221", "03/11/2026", "1", "1"),
                             Invoice("FA10221", "03/11/2026", "1", "1"), Invoice("FA10223", "03/11/2026", "1", "1")});
  listed.erase(listed.begin() + 1);
  const TReconciliation r = Reconcile(a, listed);
  EXPECT_EQ(r.Numbering.Gaps, (std::vector<std::string>{"FA10220", "FA10222"}));
  ASSERT_EQ(r.SetAsideRows.size(), 1u);
  EXPECT_EQ(r.SetAsideRows[0].Reason, Cp1252("retirée de la liste"));
  EXPECT_TRUE(r.GapLeads.empty());
}
