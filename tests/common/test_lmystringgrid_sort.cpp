// Column sorting of the typed grid: typed order, the quicksort's order of equal texts,
// direction, attributes that stay in place, and the selected row kept in view.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <random>

#include "lmessagebox.h"
#include "lmystringgrid_test_support.h"

namespace {

// A grid of two data columns: the sort text and a tag telling the rows apart.
class SortTest : public GridTest {
protected:
  TMyStringGrid& Fill(const Texts& sortTexts, const Texts& tags) {
    TMyStringGrid& g = Wrap(3, 2);
    std::string body;
    for (size_t i = 0; i < sortTexts.size(); ++i) body += (i ? ";" : "") + sortTexts[i] + ";" + tags[i];
    g.LoadLinesFromString(body, ';', nullptr);
    return g;
  }
};

TEST_F(SortTest, TextsCompareByWhatTheyDenote) {
  const struct {
    Texts in;
    Texts out;
  } cases[] = {
      {{"10", "9", "100"}, {"9", "10", "100"}},
      {{"02/01/2017", "15/12/2016"}, {"15/12/2016", "02/01/2017"}},
      {{"abc", "9"}, {"9", "abc"}},
      {{"12,5", "3", "-1,25"}, {"-1,25", "3", "12,5"}},
      {{"AV1000", "AV999"}, {"AV999", "AV1000"}},
      {{"b", "", "a"}, {"", "a", "b"}},
  };
  for (const auto& c : cases) {
    TMyStringGrid& g = Fill(c.in, Texts(c.in.size(), "t"));
    g.TrierColonne(1);
    EXPECT_EQ(Column(1), c.out);
  }
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(SortTest, EqualTextsComeOutInTheQuicksortsOrder) {
  const struct {
    Texts tags;
    bool ascending;
    Texts out;
  } cases[] = {
      {{"A", "B"}, true, {"B", "A"}},
      {{"A", "B", "C"}, true, {"C", "B", "A"}},
      {{"A", "B", "C", "D"}, true, {"C", "D", "A", "B"}},
      {{"A", "B"}, false, {"A", "B"}},
      {{"A", "B", "C"}, false, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    TMyStringGrid& g = Fill(Texts(c.tags.size(), "same"), c.tags);
    g.SetSensTri(c.ascending);
    g.TrierColonne(1);
    EXPECT_EQ(Column(2), c.out) << c.tags.size() << (c.ascending ? " ascending" : " descending");
  }
}

TEST_F(SortTest, DescendingReadsTheAscendingOrderFromTheBottomUp) {
  TMyStringGrid& g = Fill({"3", "1", "2", "1"}, {"a", "b", "c", "d"});
  g.TrierColonne(1);
  const Texts ascending = Column(2);
  TMyStringGrid& h = Fill({"3", "1", "2", "1"}, {"a", "b", "c", "d"});
  h.SetSensTri(false);
  h.TrierColonne(1);
  EXPECT_EQ(Column(2), Texts(ascending.rbegin(), ascending.rend()));
  EXPECT_EQ(Column(1), (Texts{"3", "2", "1", "1"}));
}

TEST_F(SortTest, ByNameSortsTheNamedColumn) {
  TMyStringGrid& g = Fill({"b", "a"}, {"2", "1"});
  g.SetColName(2, "Port");
  g.TrierColonne("Port");
  EXPECT_EQ(Column(2), (Texts{"1", "2"}));
  EXPECT_EQ(Column(1), (Texts{"a", "b"}));
}

TEST_F(SortTest, ABadColumnIsReportedAndNothingMoves) {
  TMyStringGrid& g = Fill({"b", "a"}, {"2", "1"});
  g.TrierColonne("Nope");
  EXPECT_EQ(errors.Texts(), (Texts{"TMyStringGrid.GetColIndex : colonne n'existe pas : Nope",
                                   "TMyStringGrid.TrierColonne: bad col :  -1"}));
  errors.Clear();
  g.TrierColonne(3);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.TrierColonne: bad col :  3"});
  EXPECT_EQ(Column(1), (Texts{"b", "a"}));
}

TEST_F(SortTest, OneRowOrNoneIsRewrittenUnchangedAndRenumbered) {
  TMyStringGrid& g = Fill({"x"}, {"y"});
  g.SetAuthorityCell(0, 1, "stale");
  g.TrierColonne(1);
  EXPECT_EQ(Column(1), Texts{"x"});
  EXPECT_EQ(Column(0), Texts{"1"});
  g.DeleteLine(1);
  g.TrierColonne(1);
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(SortTest, AttributesStayWithTheRowPositions) {
  TMyStringGrid& g = Fill({"3", "2", "1", "0"}, {"long-c", "long-b", "long-a", "long-z"});
  g.SetCellTextMaxLength(2, 3, 4);
  TQuadrupletTypeSimpleColorHintContrainte rule;
  rule.TheTypeSimple = tsString;
  rule.TheColor = 0x00FFFF;
  rule.TheHint = "row 3";
  g.AddColorConstraint(2, 3, rule);
  g.SetAuthorityCell(0, 2, "x");  // the fixed column is only renumbered
  g.TrierColonne(1);
  EXPECT_EQ(Column(1), (Texts{"0", "1", "2", "3"}));
  EXPECT_EQ(Column(2), (Texts{"long-z", "long-a", "long", "long-c"}));
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(g.GetCellTextMaxLength(2, 3), 4);
  EXPECT_EQ(g.GetCellBackColor(2, 3), 0x00FFFFu);  // recomputed at the end of the sort
  EXPECT_EQ(g.GetCellHint(2, 3), "row 3");
  EXPECT_EQ(g.GetCellBackColor(2, 2), 0xFFFFFFu);
}

TEST_F(SortTest, TheSelectedRowStaysSelectedAtTheSameDistanceFromTheTop) {
  TMyStringGrid& g = Wrap(3, 2);
  std::string body;
  for (int i = 0; i < 200; ++i) body += (i ? ";" : "") + std::to_string(199 - i) + ";r" + std::to_string(i);
  g.LoadLinesFromString(body, ';', nullptr);
  ASSERT_LT(grid->VisibleRowCount(), 50);
  g.SetTopRow(100);
  g.SetRow(105);
  ASSERT_EQ(grid->TopRow(), 100);
  ASSERT_EQ(grid->Cells(2, 105), "r104");
  g.TrierColonne(1);
  EXPECT_EQ(grid->Cells(2, grid->Row()), "r104");
  EXPECT_EQ(grid->Row(), 96);  // 95 sorts 96th
  EXPECT_EQ(grid->Row() - grid->TopRow(), 5);
}

TEST_F(SortTest, OfIdenticalCopiesOfTheSelectedRowTheLowerIsSelected) {
  TMyStringGrid& g = Fill({"k", "a", "k", "b"}, {"same", "x", "same", "y"});
  g.SetRow(1);
  g.TrierColonne(2);
  EXPECT_EQ(Column(2), (Texts{"same", "same", "x", "y"}));
  EXPECT_EQ(grid->Row(), 2);
}

TEST_F(SortTest, TheSelectionHandlerIsQuietDuringTheSort) {
  int chained = 0;
  grid->OnSelectCell = [&](TObject*, int32_t, int32_t, bool&) { ++chained; };
  TMyStringGrid& g = Fill({"c", "b", "a"}, {"1", "2", "3"});
  g.SetRow(3);
  chained = 0;
  g.TrierColonne(1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(chained, 0);
}

TEST_F(SortTest, ADateNamingNoDayIsReportedOnceNotAtEveryComparison) {
  TMyStringGrid& g = Fill({"31/04/2021", "01/01/2021", "31/04/2021", "15/06/2020", "31/04/2021", "02/02/2022"},
                          {"a", "b", "c", "d", "e", "f"});
  g.TrierColonne(1);
  EXPECT_EQ(errors.Texts(), Texts{"erreur encodage date :  31/04/2021"});
  // It converts to day 0, so it sorts first.
  EXPECT_EQ(Column(1), (Texts{"31/04/2021", "31/04/2021", "31/04/2021", "15/06/2020", "01/01/2021", "02/02/2022"}));
}

int32_t TypedCompare(const TPairOfStringInt& a, const TPairOfStringInt& b) {
  return SM->CompareStringsWithTypeDetection(a.Val1, b.Val1);
}

// A given comparison looks at a text many times; the sort shows each distinct report once.
TEST_F(SortTest, AGivenComparisonReportsEachImpossibleDateOnce) {
  TMyStringGrid& g = Fill({"31/04/2021", "01/01/2021", "31/04/2021", "30/02/2020", "31/04/2021", "02/02/2022"},
                          {"a", "b", "c", "d", "e", "f"});
  g.TrierColonne(1, TypedCompare);
  EXPECT_EQ(errors.Texts(), (Texts{"erreur encodage date :  31/04/2021", "erreur encodage date :  30/02/2020"}));
}

// The box runs a nested event loop, where a new answer may replace the rows: the sort must
// not write its order, taken from the old rows, over them.
TEST_F(SortTest, AnAnswerArrivingWhileTheDateBoxIsOpenKeepsItsRows) {
  TMyStringGrid& g = Fill({"31/04/2021", "01/01/2021", "15/06/2020"}, {"a", "b", "c"});
  const TErrorBoxHandler recorder = TMessenger::SetErrorBoxHandler(nullptr);
  InstallMessageBoxErrorHandler();
  Texts shown;
  // Closes every box; the first one delivers the answer.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown.push_back(box->text().toStdString());
    if (shown.size() == 1) {
      // What the window does with an answer: one row per document, in the answer's order.
      g.SetRowCount(g.GetFixedRows() + 4);
      const Texts dates{"05/03/2024", "01/03/2024", "04/03/2024", "02/03/2024"};
      for (int32_t i = 0; i < 4; ++i) g.SetRows(1 + i, {"", dates[static_cast<size_t>(i)], "new" + std::to_string(i)});
    }
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(5);
  g.TrierColonne(1);
  closer.stop();
  TMessenger::SetErrorBoxHandler(recorder);
  EXPECT_EQ(shown, Texts{"erreur encodage date :  31/04/2021"});
  EXPECT_EQ(Column(1), (Texts{"05/03/2024", "01/03/2024", "04/03/2024", "02/03/2024"}));
  EXPECT_EQ(Column(2), (Texts{"new0", "new1", "new2", "new3"}));
  EXPECT_EQ(grid->RowCount(), 5);
}

int32_t gCompareCalls = 0;
int32_t CountingTypedCompare(const TPairOfStringInt& a, const TPairOfStringInt& b) {
  ++gCompareCalls;
  return SM->CompareStringsWithTypeDetection(a.Val1, b.Val1);
}
int32_t ByLength(const TPairOfStringInt& a, const TPairOfStringInt& b) {
  return static_cast<int32_t>(a.Val1.size()) - static_cast<int32_t>(b.Val1.size());
}
int32_t Inconsistent(const TPairOfStringInt&, const TPairOfStringInt&) { return 1; }

TEST_F(SortTest, AGivenComparisonDecidesTheOrder) {
  TMyStringGrid& g = Fill({"ccc", "a", "bb"}, {"3", "1", "2"});
  g.TrierColonne(1, ByLength);
  EXPECT_EQ(Column(1), (Texts{"a", "bb", "ccc"}));
}

TEST_F(SortTest, AnInconsistentComparisonStillKeepsEveryRowOnce) {
  Texts texts;
  for (int i = 0; i < 50; ++i) texts.push_back(std::to_string(i));
  TMyStringGrid& g = Fill(texts, texts);
  g.TrierColonne(1, Inconsistent);
  Texts after = Column(1);
  std::sort(after.begin(), after.end());
  Texts before = texts;
  std::sort(before.begin(), before.end());
  EXPECT_EQ(after, before);
}

// The grid's own comparison works each text out once; it must order exactly as comparing
// every pair with the string toolkit does. Same quicksort, so the same order means the same
// sign for every comparison made.
TEST_F(SortTest, TheTypedSortOrdersExactlyAsTheToolkitsComparison) {
  const Texts pool{"",           "0",          "7",
                   "-3",         "10",         "9",
                   "100",        "007",        "1,5",
                   "1.50",       "-0,25",      "2.5",
                   "01/02/2021", "31/12/2020", "31/04/2021",
                   "39/19/2999", "FA12345",    "FA99999",
                   "FA012345",   "FA0123456",  "FA123456",
                   "AV999",      "AV1000",     "DE1234",
                   "DE01234",    "abc",        "ABC",
                   "abcd",       "b",          "1a",
                   "é",          "zz",         "123456789012345678",
                   "-12"};
  std::mt19937 random(20240229);
  for (int round = 0; round < 20; ++round) {
    Texts texts;
    for (int i = 0; i < 60; ++i) texts.push_back(pool[random() % pool.size()]);
    Texts tags;
    for (int i = 0; i < 60; ++i) tags.push_back(std::to_string(i));
    for (bool ascending : {true, false}) {
      TMyStringGrid& g = Fill(texts, tags);
      g.SetSensTri(ascending);
      g.TrierColonne(1);
      const Texts typed = Column(2);
      TMyStringGrid& h = Fill(texts, tags);
      h.SetSensTri(ascending);
      gCompareCalls = 0;
      h.TrierColonne(1, CountingTypedCompare);
      // The given comparison did the ordering: a sort of 60 rows looks at each at least once.
      EXPECT_GE(gCompareCalls, 59) << "round " << round;
      EXPECT_EQ(typed, Column(2)) << "round " << round;
    }
  }
}

// A list loaded from an answer sorts as rewriting each cell did, and its texts stay views of the
// answer: rewritten, every row of a loaded list turned into strings of its own.
TEST_F(SortTest, ALoadedListSortsAsRewritingDidAndKeepsViewingItsAnswer) {
  const Texts pool{"", "7", "10", "1,5", "31/12/2020", "FA12345", "FA0123456", "ABC", "a long company name", "-12"};
  std::mt19937 random(31);
  const auto shown = [&](TMyStringGrid& g) {
    std::vector<std::string> cells;
    for (int32_t r = 0; r < grid->RowCount(); ++r) {
      for (int32_t c = 0; c < grid->ColCount(); ++c) {
        cells.push_back(std::string(grid->CellText(c, r)) + "|" + std::to_string(g.GetCellBackColor(c, r)) + "|" +
                        g.GetCellHint(c, r));
      }
    }
    return cells;
  };
  for (int round = 0; round < 4; ++round) {
    auto body = std::make_shared<std::string>();
    for (int i = 0; i < 150; ++i)
      *body += (i ? ";" : "") + pool[random() % pool.size()] + ";tag number " + std::to_string(i);
    for (bool ascending : {true, false}) {
      TMyStringGrid& g = Wrap(3, 2);
      g.LoadLinesFromText(body, ';', nullptr);
      g.SetSensTri(ascending);
      g.TrierColonne(1);
      EXPECT_EQ(grid->TextsHeld(), 1u);
      const std::vector<std::string> moved = shown(g);

      // The same list with a length limit nobody reaches, which has the sort rewrite each cell.
      TMyStringGrid& h = Wrap(3, 2);
      h.LoadLinesFromText(body, ';', nullptr);
      h.SetCellTextMaxLength(2, 1, 1000);
      h.SetSensTri(ascending);
      h.TrierColonne(1);
      EXPECT_EQ(grid->TextsHeld(), 0u);
      EXPECT_EQ(shown(h), moved) << "round " << round << (ascending ? " ascending" : " descending");
    }
  }
  EXPECT_TRUE(errors.Texts().empty());
}

}  // namespace
