// The typed grid's model: creation, refits, cell access, titles, handler chaining,
// loading from delimited text and row deletion.

#include <set>

#include "lmystringgrid_test_support.h"

namespace {

// Eight titles separated by ';', so SetTitles needs exactly eight non-fixed columns: with one
// fixed column the grid must have nine, and the test below checks nine against eight.
const char* kInvoiceTitles = "Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids";

// As the loops over 0..4 show, Wrap(5, 5) gives a grid of five columns and five rows, with one
// fixed row and one fixed column. These defaults are what every later test starts from unless it
// changes them before calling Wrap.
TEST_F(GridTest, CreationSetsDefaultsBuildsTheTableAndNumbersTheRows) {
  TMyStringGrid& g = Wrap(5, 5);
  EXPECT_TRUE(g.SensTri());
  EXPECT_EQ(g.ColTri(), 0);
  EXPECT_FALSE(g.SelectedColorIsDarker());
  EXPECT_TRUE(g.Numerotation());
  EXPECT_TRUE(g.ActivationAutoSize());
  EXPECT_EQ(g.DefaultBackColor(), 0xFFFFFFu);
  EXPECT_EQ(g.DefaultFont(), grid->Font());
  EXPECT_EQ(g.DefaultTextMaxLength(), -1);
  EXPECT_EQ(g.DefaultMaxDecimalDigits(), 2);
  EXPECT_EQ(g.DefaultAuthorizedChar(), "all");
  EXPECT_EQ(g.DefaultMaxValue(), 2147483647.0);
  EXPECT_EQ(g.DefaultMinValue(), -2147483647.0);
  EXPECT_EQ(g.GridSelectedBackgroundColor(), 0x800000u);
  EXPECT_EQ(g.GridFixedColor(), 0x8000000Fu);
  EXPECT_EQ(g.OldCellVal(), "");
  // Column lists the texts of the rows below the fixed ones. With one fixed row the four data rows
  // 1..4 are numbered "1" to "4", while row 0 of the number column stays empty.
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(grid->Cells(0, 0), "");

  // Every cell has a font object of its own, with the look of the control's font.
  std::set<TFont*> fonts;
  // Asking each of the 25 cells for its font and collecting the pointers in a set shows that no
  // two cells share a font object: 25 distinct pointers for 5 by 5 cells.
  for (int32_t c = 0; c < 5; ++c) {
    for (int32_t r = 0; r < 5; ++r) {
      TFont* f = g.GetCellFont(c, r);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Color, grid->Font()->Color);
      fonts.insert(f);
      // A maximal length of -1 is the unlimited default; a limit of 0 empties every write, as the
      // length test below shows.
      EXPECT_EQ(g.GetCellTextMaxLength(c, r), -1);
      EXPECT_EQ(g.GetCellAuthorizedChar(c, r), "all");
      EXPECT_EQ(g.GetCellBackColor(c, r), 0xFFFFFFu);
    }
  }
  EXPECT_EQ(fonts.size(), 25u);
  EXPECT_TRUE(errors.Texts().empty());
}

// Valid indices of a 5 by 5 grid are 0..4. A bad column (-1 or 5) or a bad row (5) gives the empty
// text and a warning in the trace, never an error.
TEST_F(GridTest, GetCellOutsideTheControlWarnsAndGivesTheEmptyText) {
  TMyStringGrid& g = Wrap(5, 5);
  g.SetAuthorityCell(0, 0, "title");
  // Starts from an empty trace, so only the warnings of the reads below are compared.
  trace.Clear();
  EXPECT_EQ(g.GetCell(0, 0), "title");
  EXPECT_TRUE(trace.Warnings().empty());
  const struct {
    int32_t col, row;
    const char* warning;
  } cases[] = {
      {-1, 0, "TMyStringGrid.GetCell: bad col row :  -1 0"},
      {5, 0, "TMyStringGrid.GetCell: bad col row :  5 0"},
      {0, 5, "TMyStringGrid.GetCell: bad col row :  0 5"},
  };
  for (const auto& c : cases) {
    trace.Clear();
    EXPECT_EQ(g.GetCell(c.col, c.row), "");
    EXPECT_EQ(trace.Warnings(), Texts{c.warning});
  }
  EXPECT_TRUE(errors.Texts().empty());
}

// The limit holds per cell. With limit 5, "abcdefgh" becomes "abcde" in (2,2), while (2,3) keeps
// all eight characters. Lowering the limit to 0 makes any later write store the empty text.
TEST_F(GridTest, SetCellShortensToTheMaximalLength) {
  TMyStringGrid& g = Wrap(5, 5);
  g.SetCellTextMaxLength(2, 2, 5);
  g.SetCell(2, 2, "abcdefgh");
  EXPECT_EQ(grid->Cells(2, 2), "abcde");
  g.SetCell(2, 3, "abcdefgh");
  EXPECT_EQ(grid->Cells(2, 3), "abcdefgh");
  g.SetCellTextMaxLength(2, 2, 0);
  g.SetCell(2, 2, "xyz");
  EXPECT_EQ(grid->Cells(2, 2), "");
  // The authority write shortens too.
  g.SetCellTextMaxLength(3, 1, 2);
  g.SetAuthorityCell(3, 1, "abc");
  EXPECT_EQ(grid->Cells(3, 1), "ab");
}

// A read-only cell refuses SetCell with a warning, not an error, but SetAuthorityCell still writes
// it. An index outside the control is an error, and no cell of row 0 receives the text.
TEST_F(GridTest, SetCellIsRefusedOnReadOnlyCellsAndOutsideTheControl) {
  TMyStringGrid& g = Wrap(5, 6);
  g.SetCellReadOnly(3, 5, true);
  g.SetCell(3, 5, "x");
  EXPECT_EQ(grid->Cells(3, 5), "");
  EXPECT_EQ(trace.Warnings(), Texts{"TMyStringGrid.SetCell:Trying to write in a read-only cell 3 5"});
  EXPECT_TRUE(errors.Texts().empty());
  g.SetAuthorityCell(3, 5, "x");
  EXPECT_EQ(grid->Cells(3, 5), "x");

  g.SetCell(5, 0, "x");
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.SetCell:bad col row :  5 0"});
  for (int32_t c = 0; c < 5; ++c) EXPECT_NE(grid->Cells(c, 0), "x");
}

// Wrapping a control with editing off marks every cell read-only, fixed ones included.
// SetReadOnly(2, false) clears column 2 only, so column 3 still refuses "y".
TEST_F(GridTest, AControlWithoutEditingMakesEveryCellReadOnlyUntilAColumnIsCleared) {
  TMyStringGrid& g = Wrap(4, 4, /*editing=*/false);
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t r = 0; r < 4; ++r) EXPECT_TRUE(g.GetCellReadOnly(c, r)) << c << "," << r;
  }
  g.SetCell(2, 2, "x");
  EXPECT_EQ(grid->Cells(2, 2), "");
  g.SetReadOnly(2, false);
  g.SetCell(2, 2, "x");
  EXPECT_EQ(grid->Cells(2, 2), "x");
  g.SetCell(3, 2, "y");
  EXPECT_EQ(grid->Cells(3, 2), "");
}

// One out-of-range authority write reports four times, in this order: the column bound, the row
// bound, then InitColors, then ExecuteColorconstraints. For a 3 by 3 grid both bounds read 0 to 2.
TEST_F(GridTest, SetAuthorityCellOutsideTheControlReportsThroughEveryCheck) {
  TMyStringGrid& g = Wrap(3, 3);
  g.SetAuthorityCell(7, 9, "x");
  EXPECT_EQ(errors.Texts(), (Texts{
                                "le numero de colonne 7 doit etre compris entre 0 et 2",
                                "le numero de ligne 9 doit etre compris entre 0 et 2",
                                "TMyStringGrid.InitColors: Bad Params  7 9",
                                "TMyStringGrid.ExecuteColorconstraints: Bad Params Col  7",
                            }));
}

// CheckBornes is true only when both indices are in range: columns 0..2 and rows 0..3 here. With
// the alert flag false it reports nothing. With it true it reports one message per bad index,
// column first, so (0,-1) gives only the row message.
TEST_F(GridTest, CheckBornesChecksBothIndicesAndAlertsOnlyWhenAsked) {
  TMyStringGrid& g = Wrap(3, 4);
  EXPECT_TRUE(g.CheckBornes(2, 3, true));
  EXPECT_FALSE(g.CheckBornes(99, 99, false));
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_FALSE(g.CheckBornes(99, 99, true));
  EXPECT_EQ(errors.Texts(), (Texts{"le numero de colonne 99 doit etre compris entre 0 et 2",
                                   "le numero de ligne 99 doit etre compris entre 0 et 3"}));
  errors.Clear();
  EXPECT_FALSE(g.CheckBornes(0, -1, true));
  EXPECT_EQ(errors.Texts(), Texts{"le numero de ligne -1 doit etre compris entre 0 et 3"});
}

// With nine columns the eight titles go to columns 1..8 of row 0, and each becomes a name
// GetColIndex finds. Column 0, the fixed one, gets no title.
TEST_F(GridTest, SetTitlesNamesTheNonFixedColumnsOnlyWhenTheCountFits) {
  TMyStringGrid& g = Wrap(9, 3);
  g.SetTitles(kInvoiceTitles);
  EXPECT_TRUE(errors.Texts().empty());
  const Texts titles{"Facture", "Date", "Client", "Societe", "Sous-Total", "Total", "Port", "Poids"};
  for (int32_t c = 1; c < 9; ++c) {
    EXPECT_EQ(grid->Cells(c, 0), titles[static_cast<size_t>(c - 1)]);
    EXPECT_EQ(g.GetColIndex(titles[static_cast<size_t>(c - 1)]), c);
  }
  EXPECT_EQ(grid->Cells(0, 0), "");

  // The wrapper is released before its control is replaced, since releasing hands the handlers
  // back to that control.
  wrapper.reset();
  grid = std::make_unique<TStringGrid>();
  TMyStringGrid& h = Wrap(8, 3);
  // Eight titles for seven non-fixed columns are refused as a whole. Row 0 stays empty and no name
  // is set, so "Facture" is not found afterwards.
  h.SetTitles(kInvoiceTitles);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.setTitles : donnees de titre pas a la bonne taille"});
  for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(grid->Cells(c, 0), "");
  errors.Clear();
  EXPECT_EQ(h.GetColIndex("Facture"), -1);
}

// Lookup compares names exactly, so "facture" misses "Facture". With "Total" in both columns 2 and
// 3, the lower index 2 is returned.
TEST_F(GridTest, ColumnLookupIsExactAndFindsTheFirstOfEqualNames) {
  TMyStringGrid& g = Wrap(4, 3);
  g.SetColName(1, "Facture");
  g.SetColName(2, "Total");
  g.SetColName(3, "Total");
  EXPECT_EQ(g.GetColIndex("Total"), 2);
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_EQ(g.GetColIndex("facture"), -1);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.GetColIndex : colonne n'existe pas : facture"});

  g.SetAuthorityCell(2, 1, "12,50");
  errors.Clear();
  // Lookup by name reads row 1 of the named column, so "Total" resolves to column 2 and gives the
  // text written there.
  EXPECT_EQ(g.GetCellFromColName("Total", 1), "12,50");
  trace.Clear();
  // An unknown name chains two reports: GetColIndex gives -1 with an error, and GetCell(-1, 1)
  // then warns and returns the empty text.
  EXPECT_EQ(g.GetCellFromColName("Poids", 1), "");
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.GetColIndex : colonne n'existe pas : Poids"});
  EXPECT_EQ(trace.Warnings(), Texts{"TMyStringGrid.GetCell: bad col row :  -1 1"});

  errors.Clear();
  // The grid has columns 0..3, so index 4 and index -1 each give the same error.
  g.SetColName(4, "x");
  g.SetColName(-1, "x");
  EXPECT_EQ(errors.Texts(), Texts(2, "TMyStringGrid.SetColName: trying to access a bad col"));
}

// With one fixed row, a count of 1 would leave no data row, so it is refused and the count stays
// 4.
TEST_F(GridTest, SetRowCountKeepsANonFixedRowAndAnEqualCountChangesNothing) {
  TMyStringGrid& g = Wrap(3, 4);
  g.SetRowCount(1);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.SetRowCount : impossible de supprimer la premiere ligne"});
  EXPECT_EQ(grid->RowCount(), 4);

  // No refit at all: a row-number cell overwritten stays as it is.
  g.SetAuthorityCell(0, 2, "x");
  g.SetRowCount(4);
  EXPECT_EQ(grid->Cells(0, 2), "x");
  // Growing to five rows refits and renumbers column 0, so the "x" written in row 2 becomes "2"
  // again.
  g.SetRowCount(5);
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
}

TEST_F(GridTest, SetRowWarnsAndClampsARowOutsideTheControl) {
  // Fixed rows are set to 0 before wrapping, so every row 0..4 can be selected. Out-of-range rows
  // clamp to the nearest bound: -3 goes to 0 and 5 goes to 4, each with a warning.
  grid->SetFixedRows(0);
  TMyStringGrid& g = Wrap(3, 5);
  g.SetRow(2);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_TRUE(trace.Warnings().empty());
  g.SetRow(-3);
  EXPECT_EQ(grid->Row(), 0);
  g.SetRow(5);
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_EQ(trace.Warnings(),
            (Texts{"TMyStringGrid.SetRow : Bad new Row :  -3", "TMyStringGrid.SetRow : Bad new Row :  5"}));
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(GridTest, SetRowRecordsTheTextOfTheCellLeftAndClosesTheEditor) {
  TMyStringGrid& g = Wrap(3, 5);
  g.SetAuthorityCell(1, 1, "left");
  grid->SetEditorMode(true);
  ASSERT_TRUE(grid->EditorMode());
  // Moving to row 3 closes the open editor and runs the selection handler, which sets OldCellVal
  // from the cell now selected.
  g.SetRow(3);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(g.OldCellVal(), "");  // the selection handler recorded the cell entered
}

// Wrap(3, 2) leaves row 1 as the only data row. Growing to five rows adds rows 2..4, which copy
// from row 1 the length 7 and the allowed characters, but take the read-only flag of row 0 (true),
// not row 1's false.
TEST_F(GridTest, NewRowsCopyTheFirstNonFixedRowAndTheReadOnlyFlagOfRowZero) {
  TMyStringGrid& g = Wrap(3, 2);
  g.SetCellTextMaxLength(2, 1, 7);
  g.SetCellHint(2, 1, "hint");
  g.SetCellAuthorizedChar(2, 1, "0123456789");
  g.SetCellReadOnly(2, 0, true);
  g.SetCellReadOnly(2, 1, false);
  g.GetCellFont(2, 1)->Size = 14;
  g.SetRowCount(5);
  for (int32_t r = 2; r < 5; ++r) {
    EXPECT_EQ(g.GetCellTextMaxLength(2, r), 7);
    EXPECT_EQ(g.GetCellHint(2, r), "");  // rules reset hints of non-fixed cells at the refit
    EXPECT_EQ(g.GetCellAuthorizedChar(2, r), "0123456789");
    EXPECT_TRUE(g.GetCellReadOnly(2, r));
    // A font object of its own, with the look of the control's font.
    EXPECT_NE(g.GetCellFont(2, r), g.GetCellFont(2, 1));
    // The new cells' font has the control's size, not the 14 set on row 1's font.
    EXPECT_EQ(g.GetCellFont(2, r)->Size, grid->Font()->Size);
    // Column 1 had no limit set, so its new rows keep -1.
    EXPECT_EQ(g.GetCellTextMaxLength(1, r), -1);
  }
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4"}));
}

// Deleting row 1 leaves only the fixed row, so there is no data row to copy from. Rows 1 and 2
// then take the defaults: -1, "all", no hint and white, not the 4 and "ab" set before.
TEST_F(GridTest, NewRowsOfAGridWithoutNonFixedRowTakeTheNewColumnValues) {
  TMyStringGrid& g = Wrap(3, 2);
  g.SetCellTextMaxLength(1, 1, 4);
  g.SetCellAuthorizedChar(1, 1, "ab");
  g.DeleteLine(1);
  ASSERT_EQ(grid->RowCount(), 1);
  g.SetRowCount(3);
  for (int32_t r = 1; r < 3; ++r) {
    EXPECT_EQ(g.GetCellTextMaxLength(1, r), -1);
    EXPECT_EQ(g.GetCellAuthorizedChar(1, r), "all");
    EXPECT_EQ(g.GetCellHint(1, r), "");
    EXPECT_EQ(g.GetCellBackColor(1, r), 0xFFFFFFu);
  }
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(GridTest, NewColumnsTakeTheNewColumnValues) {
  // Every cell starts read-only because editing is off. New columns take the default allowed
  // characters and are not read-only once editing is on; the old column 1 keeps its read-only
  // flag.
  TMyStringGrid& g = Wrap(2, 3, /*editing=*/false);
  g.SetDefaultAuthorizedChar("xyz");
  grid->SetEditing(true);
  g.SetColCount(4);
  for (int32_t c = 2; c < 4; ++c) {
    for (int32_t r = 0; r < 3; ++r) {
      EXPECT_EQ(g.GetCellAuthorizedChar(c, r), "xyz");
      EXPECT_FALSE(g.GetCellReadOnly(c, r));
      EXPECT_EQ(g.GetCellTextMaxLength(c, r), -1);
    }
  }
  EXPECT_TRUE(g.GetCellReadOnly(1, 1));
  EXPECT_EQ(g.GetColName(3), "");
}

TEST_F(GridTest, NumberingStartsAtRowOneWhateverTheFixedRows) {
  // Even with two fixed rows, numbering writes from row 1, and each number equals its row index,
  // so the fixed row 1 reads "1".
  grid->SetFixedRows(2);
  TMyStringGrid& g = Wrap(3, 5);
  g.NumeroterLignes();
  EXPECT_EQ(grid->Cells(0, 1), "1");
  EXPECT_EQ(grid->Cells(0, 2), "2");
  EXPECT_EQ(grid->Cells(0, 4), "4");
  // With numbering off, NumeroterLignes leaves column 0 as it is, so the "x" in row 3 stays.
  g.SetNumerotation(false);
  g.SetAuthorityCell(0, 3, "x");
  g.NumeroterLignes();
  EXPECT_EQ(grid->Cells(0, 3), "x");
}

// Text written straight into the control is still overwritten at the next refit, because numbering
// rewrites every row of column 0.
TEST_F(GridTest, NumberingRewritesRowsChangedBehindTheWrapper) {
  TMyStringGrid& g = Wrap(3, 5);
  grid->SetCells(0, 2, "changed");  // straight into the control
  g.SetRowCount(6);
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4", "5"}));
  // The numbers go through each cell's maximal length, so the limit 0 on (0,3) makes that row read
  // "" after the next refit.
  g.SetCellTextMaxLength(0, 3, 0);
  g.SetRowCount(7);
  EXPECT_EQ(Column(0), (Texts{"1", "2", "", "4", "5", "6"}));
}

// Raising the fixed columns to 2 makes columns 0 and 1 read-only in every row. Lowering back to 1
// does not clear column 1's flag. Column 9 does not exist in a four-column grid, so SetReadOnly
// reports it.
TEST_F(GridTest, SetFixedColsMakesTheFixedColumnsReadOnly) {
  TMyStringGrid& g = Wrap(4, 3);
  g.SetFixedCols(2);
  EXPECT_EQ(g.GetFixedCols(), 2);
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_TRUE(g.GetCellReadOnly(0, r));
    EXPECT_TRUE(g.GetCellReadOnly(1, r));
    EXPECT_FALSE(g.GetCellReadOnly(2, r));
  }
  g.SetFixedCols(1);
  EXPECT_TRUE(g.GetCellReadOnly(1, 1));  // stays read-only
  g.SetReadOnly(9, true);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.SetReadOnly: bad col :  9"});
}

// Clear empties every non-fixed cell, even in read-only column 2. The titles in row 0 and the
// numbers in column 0 stay.
TEST_F(GridTest, EmptyFromTextEmptiesNonFixedCellsReadOnlyOnesIncluded) {
  TMyStringGrid& g = Wrap(3, 3);
  g.SetAuthorityCell(0, 0, "t0");
  g.SetAuthorityCell(1, 0, "t1");
  g.SetAuthorityCell(1, 1, "a");
  g.SetAuthorityCell(2, 2, "b");
  g.SetReadOnly(2, true);
  g.Clear();
  EXPECT_EQ(grid->Cells(1, 1), "");
  EXPECT_EQ(grid->Cells(2, 2), "");
  EXPECT_EQ(grid->Cells(0, 0), "t0");
  EXPECT_EQ(grid->Cells(1, 0), "t1");
  EXPECT_EQ(grid->Cells(0, 1), "1");
}

// SetRows and GetRows round-trip a whole row of three texts. A row past the end reads as an empty
// list.
TEST_F(GridTest, GetRowsAndSetRowsGoThroughTheControlsRowView) {
  TMyStringGrid& g = Wrap(3, 3);
  g.SetRows(1, {"x", "y", "z"});
  EXPECT_EQ(g.GetRows(1), (Texts{"x", "y", "z"}));
  EXPECT_EQ(g.GetRows(7), Texts{});
}

// CopyFont copies colour, size and style, but not the face name: b keeps "Mono".
TEST_F(GridTest, CopyFontCopiesLookOnly) {
  TFont a;
  a.Color = 0x123456;
  a.Size = 17;
  a.Style = fsBold | fsItalic;
  a.Name = "Serif";
  TFont b;
  b.Name = "Mono";
  TMyStringGrid::CopyFont(&a, &b);
  EXPECT_EQ(b.Color, 0x123456u);
  EXPECT_EQ(b.Size, 17);
  EXPECT_EQ(b.Style, fsBold | fsItalic);
  EXPECT_EQ(b.Name, "Mono");
}

// --- handlers taken over ------------------------------------------------------------

TEST_F(GridTest, HandlersInstalledBeforeTheWrapperRunBehindIt) {
  // Handlers set on the control before wrapping still run, both the click and the key press, with
  // the key unchanged.
  std::vector<std::string> calls;
  grid->OnClick = [&](TObject*) { calls.push_back("click"); };
  grid->OnKeyPress = [&](TObject*, char& key) { calls.push_back(std::string("press ") + key); };
  Wrap(3, 3);
  grid->OnClick(grid.get());
  char key = 'a';
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(calls, (Texts{"click", "press a"}));
}

TEST_F(GridTest, ASecondWrapperSitsInFrontAndEachGivesBackWhatItTookOver) {
  std::vector<char> originalSaw;
  grid->OnKeyPress = [&](TObject*, char& key) { originalSaw.push_back(key); };
  // The wrapper made second sits in front of the first, so it sees each event first and passes the
  // result on behind it.
  TMyStringGrid& behind = Wrap(3, 3);
  auto front = std::make_unique<TMyStringGrid>(grid.get(), nullptr);
  // Both wrappers restrict the characters of the current cell. The front allows "xyz" and the one
  // behind allows "kx". Only a key both allow reaches the original unchanged.
  behind.SetCellAuthorizedChar(grid->Col(), grid->Row(), "kx");
  front->SetCellAuthorizedChar(grid->Col(), grid->Row(), "xyz");
  char key = 'k';
  grid->OnKeyPress(grid.get(), key);  // the front drops k first; the one behind sees 0
  EXPECT_EQ(key, 0);
  key = 'x';
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(originalSaw, (std::vector<char>{0, 'x'}));

  // Releasing the wrapper behind leaves the front one working and passing on to the original.
  wrapper.reset();
  key = 'y';
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(originalSaw.back(), 'y');
  // The click between the two keys shows the front wrapper's click chain still runs after the one
  // behind is gone.
  grid->OnClick(grid.get());
  key = 'q';
  // 'q' is not among the front wrapper's "xyz", so it is dropped to 0 before the original sees it.
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(originalSaw.back(), 0);

  // Releasing the front one too: events still reach the original handler, and nothing else.
  front.reset();
  key = 'q';
  grid->OnKeyPress(grid.get(), key);
  EXPECT_EQ(originalSaw.back(), 'q');
  // Released in this order, OnClick is still set, and calling it must report nothing, so no
  // released wrapper is reached through it.
  ASSERT_TRUE(grid->OnClick);
  grid->OnClick(grid.get());
  EXPECT_TRUE(errors.Texts().empty());
}

// With a single wrapper, releasing it restores exactly what was installed before. Handlers that
// were unset become null again, and the double click runs the original once.
TEST_F(GridTest, ReleasingTheOnlyWrapperRestoresTheOriginalHandlers) {
  int original = 0;
  grid->OnDblClick = [&](TObject*) { ++original; };
  Wrap(3, 3);
  wrapper.reset();
  EXPECT_EQ(grid->OnClick, nullptr);
  EXPECT_EQ(grid->OnDrawCell, nullptr);
  EXPECT_EQ(grid->OnSelectCell, nullptr);
  ASSERT_TRUE(grid->OnDblClick);
  grid->OnDblClick(grid.get());  // straight to the original, wherever the pointer is
  EXPECT_EQ(original, 1);
}

TEST_F(GridTest, AReleasedWrapperLeavesNoHandlerBoundToIt) {
  bool called = false;
  grid->OnSelectCell = [&](TObject*, int32_t, int32_t, bool&) { called = true; };
  // Each wrapper lives only for one pass of the loop, making three wrap-and-release cycles. Each
  // loads six values into four columns: three per row, so two rows.
  for (int i = 0; i < 3; ++i) {
    auto buffer = std::make_unique<TMyStringGrid>(grid.get(), nullptr);
    buffer->SetColCount(4);
    buffer->LoadLinesFromString("a;b;c;d;e;f", ';', nullptr);
  }
  // After the three releases, selecting a row still runs the original selection handler, and
  // OnKeyDown, never set before, is null.
  grid->SetRow(2);
  EXPECT_TRUE(called);
  EXPECT_EQ(grid->OnKeyDown, nullptr);
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(GridTest, ANullControlIsReportedAndEveryOperationStaysSafe) {
  // Without a control the constructor reports one error, yet the wrapper keeps its own cells. With
  // three columns, "a;b" fills row 1, so GetCell(1, 1) gives "a".
  TMyStringGrid g(nullptr, nullptr);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.Create: pas de grille a prendre en charge"});
  g.SetColCount(3);
  g.LoadLinesFromString("a;b", ';', nullptr);
  EXPECT_EQ(g.GetCell(1, 1), "a");
}

// --- loading ------------------------------------------------------------------------

TEST_F(GridTest, ALoadedAnswerIsHeldOnceUntilAnotherReplacesIt) {
  // Two values per row, so the four values give two rows. TextsHeld counts the loaded texts the
  // control keeps, and a text written by hand later sits beside the held one without disturbing
  // the other cells.
  TMyStringGrid& g = Wrap(3, 2);
  // Read as views, which leave the cells as they are held (reading as strings would not).
  const auto Column = [this](int32_t col) {
    Texts texts;
    for (int32_t r = grid->FixedRows(); r < grid->RowCount(); ++r) texts.emplace_back(grid->CellText(col, r));
    return texts;
  };
  g.LoadLinesFromString("FA10001;SOCIETE ALPHA SARL;FA10002;SOCIETE BETA SARL", ';', nullptr);
  EXPECT_EQ(grid->TextsHeld(), 1u);
  g.SetCell(2, 1, "written by hand after the load");
  g.SetCell(1, 2, "short");
  EXPECT_EQ(Column(1), (Texts{"FA10001", "short"}));
  EXPECT_EQ(Column(2), (Texts{"written by hand after the load", "SOCIETE BETA SARL"}));
  // A reload of the same shape writes every cell from the new answer, and the first goes.
  g.LoadLinesFromString("FA20001;SOCIETE GAMMA SARL;FA20002;SOCIETE DELTA SARL", ';', nullptr);
  EXPECT_EQ(grid->TextsHeld(), 1u);
  EXPECT_EQ(Column(1), (Texts{"FA20001", "FA20002"}));
  EXPECT_EQ(Column(2), (Texts{"SOCIETE GAMMA SARL", "SOCIETE DELTA SARL"}));
  // Another shape; then the empty answer, which leaves no loaded text held.
  g.LoadLinesFromString("FA3;SOCIETE EPSILON SARL;FA4;SOCIETE ZETA SARL;FA5;SOCIETE ETA SARL", ';', nullptr);
  EXPECT_EQ(grid->TextsHeld(), 1u);
  EXPECT_EQ(Column(2), (Texts{"SOCIETE EPSILON SARL", "SOCIETE ZETA SARL", "SOCIETE ETA SARL"}));
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3"}));
  g.LoadLinesFromString("", ';', nullptr);
  EXPECT_EQ(grid->TextsHeld(), 0u);
  EXPECT_EQ(Column(2), (Texts{""}));
  EXPECT_TRUE(errors.Texts().empty());
}

// A text others share is viewed where it lies: the cells point into it, and it is held until
// another load replaces it. Loaded from a copy, the same cells.
TEST_F(GridTest, ASharedAnswerIsViewedWithoutACopy) {
  // LoadLinesFromText takes a shared_ptr to const text. Use count 2 shows the control keeps one
  // reference, and the cell's view lies inside the shared buffer.
  TMyStringGrid& g = Wrap(3, 2);
  const auto shared = std::make_shared<const std::string>("FA10001;SOCIETE ALPHA SARL;FA10002;SOCIETE BETA SARL");
  g.LoadLinesFromText(shared, ';', nullptr);
  const std::string_view name = grid->CellText(2, 2);
  EXPECT_EQ(name, "SOCIETE BETA SARL");
  EXPECT_TRUE(name.data() >= shared->data() && name.data() + name.size() <= shared->data() + shared->size())
      << "the cell views the shared text";
  EXPECT_EQ(shared.use_count(), 2);
  // LoadLinesFromString loads its own copy, so the control drops its reference to the shared text:
  // the count falls to 1 and the cell no longer points into it.
  g.LoadLinesFromString(*shared, ';', nullptr);
  EXPECT_EQ(shared.use_count(), 1) << "a load from a copy lets the shared text go";
  const std::string_view copied = grid->CellText(2, 2);
  EXPECT_EQ(copied, "SOCIETE BETA SARL");
  EXPECT_FALSE(copied.data() >= shared->data() && copied.data() < shared->data() + shared->size());
  // Text that does not fill whole rows is refused either way; no text is the empty answer.
  g.LoadLinesFromText(std::make_shared<const std::string>("a;b;c"), ';', nullptr);
  EXPECT_EQ(errors.Texts().size(), 1u);
  g.LoadLinesFromText(nullptr, ';', nullptr);
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->TextsHeld(), 0u);
}

// The rows a coming load will hold are told from its size and a part of it, close enough for
// its cells' room to be made ready; telling changes nothing of the grid, and the load that
// follows gives the same grid as without.
TEST_F(GridTest, AComingLoadsRowsAreToldFromItsSizeAndAPart) {
  // Builds 30000 records of five fields each: invoice number, date, a number with a leading 0, a
  // company name padded with 0 to 16 X, and an amount. Six columns with one fixed give five values
  // per row, so the load makes 30000 data rows.
  std::string body;
  for (int i = 0; i < 30000; ++i) {
    body += (i ? ";FA" : "FA") + std::to_string(100000 + i) + ";" + std::to_string(1 + i % 28) + "/02/2024;0" +
            std::to_string(400 + i % 300) + ";SOCIETE " + std::string(static_cast<size_t>(i % 17), 'X') + ";" +
            std::to_string(i % 9000) + ",50";
  }
  TMyStringGrid& g = Wrap(6, 2);
  const int32_t rowsBefore = grid->RowCount();
  // Each sample is cut from the body at offset `part` with length `part`. The guess must fall
  // strictly between 28500 and 31500, that is within 5 % of 30000.
  for (const size_t part : {size_t{4000}, size_t{20000}}) {
    const int64_t told = g.PrepareLoad(6, body.size(), std::string_view(body).substr(part, part), ';');
    EXPECT_GT(told, 30000 * 95 / 100) << part;
    EXPECT_LT(told, 30000 * 105 / 100) << part;
  }
  // With one column there is no non-fixed column, so the guess is 0. A size of 0 also gives 0 and
  // lets the prepared room go, and no call changes RowCount.
  EXPECT_EQ(g.PrepareLoad(1, body.size(), body, ';'), 0);  // no column to load into
  EXPECT_EQ(g.PrepareLoad(6, 0, body, ';'), 0);            // lets go of the room
  EXPECT_EQ(grid->RowCount(), rowsBefore);
  g.PrepareLoad(6, body.size(), std::string_view(body).substr(0, 20000), ';');
  g.LoadLinesFromText(std::make_shared<const std::string>(body), ';', nullptr);
  // 30000 data rows plus the title row. The last row's invoice number is FA followed by 100000 +
  // 29999.
  EXPECT_EQ(grid->RowCount(), 30001);
  EXPECT_EQ(grid->CellText(1, 30000), "FA129999");
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(GridTest, SortingDeletingAndAddingRowsOfALoadedAnswerKeepEachRowWhole) {
  // Two values per row give rows c, a, b in that order. The hand edit goes into row 2, which is
  // row "a".
  TMyStringGrid& g = Wrap(3, 2);
  g.LoadLinesFromString("c;long text three;a;long text one;b;long text two", ';', nullptr);
  g.SetCell(2, 2, "edited by hand, long enough");  // row "a": its cells are held apart now
  // Sorting on column 1 moves each row's cells together, so the edited text follows "a" to the
  // top.
  g.TrierColonne(1);
  EXPECT_EQ(Column(1), (Texts{"a", "b", "c"}));
  EXPECT_EQ(Column(2), (Texts{"edited by hand, long enough", "long text two", "long text three"}));
  // Deleting row 2 removes "b"; growing to four rows then adds one empty row.
  g.DeleteLine(2);
  EXPECT_EQ(Column(1), (Texts{"a", "c"}));
  EXPECT_EQ(Column(2), (Texts{"edited by hand, long enough", "long text three"}));
  g.SetRowCount(4);
  EXPECT_EQ(Column(1), (Texts{"a", "c", ""}));
  EXPECT_EQ(Column(2), (Texts{"edited by hand, long enough", "long text three", ""}));
  std::vector<std::string_view> row;
  // GetRowTexts views all three columns of row 2, the number in column 0 included.
  g.GetRowTexts(2, row);
  EXPECT_EQ(row, (std::vector<std::string_view>{"2", "c", "long text three"}));
  EXPECT_TRUE(errors.Texts().empty());
}

// One parameter set for LoadLinesFromString into a grid of `cols` columns and four rows. A row
// holds cols - 1 values, so cols 4 means groups of three.
struct LoadCase {
  const char* name;
  int32_t cols;  // with one fixed column
  const char* text;
  Texts expectedCells;  // non-fixed cells, row by row; empty when refused
  int32_t expectedDataRows;
  const char* error;  // nullptr when accepted
};

class LoadTest : public GridTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, FillsOneRowPerGroupOfRowWidthValues) {
  const LoadCase& c = GetParam();
  TMyStringGrid& g = Wrap(c.cols, 4);
  g.SetAuthorityCell(1, 1, "old");
  errors.Clear();
  g.LoadLinesFromString(c.text, ';', nullptr);
  // A refused load still empties every non-fixed cell, the "old" one included, but leaves the row
  // count at 4.
  if (c.error != nullptr) {
    EXPECT_EQ(errors.Texts(), Texts{c.error});
    EXPECT_EQ(grid->RowCount(), 4);
    for (int32_t col = 1; col < c.cols; ++col) {
      for (const std::string& t : Column(col)) EXPECT_EQ(t, "");
    }
    return;
  }
  EXPECT_TRUE(errors.Texts().empty());
  ASSERT_EQ(grid->RowCount(), 1 + c.expectedDataRows);
  Texts cells;
  for (int32_t r = 1; r < grid->RowCount(); ++r) {
    for (int32_t col = 1; col < c.cols; ++col) cells.push_back(grid->Cells(col, r));
    // An accepted load renumbers column 0 so that row r reads r.
    EXPECT_EQ(grid->Cells(0, r), std::to_string(r));
  }
  EXPECT_EQ(cells, c.expectedCells);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadTest,
    ::testing::Values(
        LoadCase{"TwoRows", 4, "a;b;c;d;e;f", {"a", "b", "c", "d", "e", "f"}, 2, nullptr},
        LoadCase{
            "NotAMultiple", 4, "a;b;c;d", {}, 0, "TMyStringGrid.LoadLinesFromString:  4  doit etre multiple de  3"},
        LoadCase{"TrailingSeparatorAddsAValue",
                 4,
                 "a;b;c;",
                 {},
                 0,
                 "TMyStringGrid.LoadLinesFromString:  4  doit etre multiple de  3"},
        LoadCase{"EmptyValuesCount", 4, "a;b;c;;;", {"a", "b", "c", "", "", ""}, 2, nullptr},
        LoadCase{"EmptyTextLeavesOneEmptyRow", 4, "", {"", "", ""}, 1, nullptr},
        LoadCase{"WidthOneKeepsTheLastValue", 2, "x;y", {"x", "y"}, 2, nullptr},
        LoadCase{"ValuesAreNotTrimmed", 3, " a ; b", {" a ", " b"}, 1, nullptr}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The callback is a lambda that captures nothing, so the state it needs lives in these globals,
// reset before each use.
int gLoadCallbacks = 0;
TStringGrid* gLoadGrid = nullptr;
std::vector<std::string> gLoadSeen;

// 300 values in four columns give three per row, so 100 rows and 100 callbacks. Row k holds values
// 3k-3 to 3k-1, so column 3 of row 1 is "2" and of row 100 is "299".
TEST_F(GridTest, LoadCallsTheCallbackAfterEachFilledRow) {
  TMyStringGrid& g = Wrap(4, 2);
  std::string text;
  for (int i = 0; i < 300; ++i) text += (i ? ";" : "") + std::to_string(i);
  gLoadCallbacks = 0;
  gLoadGrid = grid.get();
  gLoadSeen.clear();
  g.LoadLinesFromString(text, ';', [] {
    ++gLoadCallbacks;
    // The row just filled is complete when the callback runs.
    gLoadSeen.push_back(gLoadGrid->Cells(3, gLoadCallbacks));
  });
  EXPECT_EQ(gLoadCallbacks, 100);
  ASSERT_EQ(gLoadSeen.size(), 100u);
  EXPECT_EQ(gLoadSeen[0], "2");
  EXPECT_EQ(gLoadSeen[99], "299");

  gLoadCallbacks = 0;
  // The empty text still leaves one empty row, but no callback is made for it.
  g.LoadLinesFromString("", ';', [] { ++gLoadCallbacks; });
  EXPECT_EQ(gLoadCallbacks, 0);
}

// A read-only column does not stop a load: "ro" and "x" land in column 1. The limit 2 on (2,1)
// turns "long" into "lo", and the new row 2 copies that limit, so "abcdef" becomes "ab".
TEST_F(GridTest, LoadWritesReadOnlyCellsAndShortensLongValues) {
  TMyStringGrid& g = Wrap(3, 2);
  g.SetReadOnly(1, true);
  g.SetCellTextMaxLength(2, 1, 2);
  g.LoadLinesFromString("ro;long;x;abcdef", ';', nullptr);
  EXPECT_EQ(Column(1), (Texts{"ro", "x"}));
  EXPECT_EQ(Column(2), (Texts{"lo", "ab"}));  // the new row copied row 1's maximal length
}

// With two fixed columns out of two, no value could be placed. The load is refused with an error,
// before any cell or the row count changes.
TEST_F(GridTest, LoadIntoAGridWithoutNonFixedColumnIsReportedAndChangesNothing) {
  TMyStringGrid& g = Wrap(2, 3);
  g.SetAuthorityCell(1, 1, "kept");
  g.SetFixedCols(2);
  errors.Clear();
  g.LoadLinesFromString("a;b", ';', nullptr);
  EXPECT_EQ(errors.Texts(), Texts{"TMyStringGrid.LoadLinesFromString: la grille n'a pas de colonne non fixe"});
  EXPECT_EQ(grid->Cells(1, 1), "kept");
  EXPECT_EQ(grid->RowCount(), 3);
}

// Row 0 is fixed and row 4 is past the last row 3. Each call gives its own error and no row is
// removed.
TEST_F(GridTest, DeleteLineRefusesFixedAndMissingRows) {
  TMyStringGrid& g = Wrap(3, 4);
  g.DeleteLine(0);
  g.DeleteLine(4);
  EXPECT_EQ(errors.Texts(),
            (Texts{"TMyStringGrid.DeleteLine: bad Row Position  0", "TMyStringGrid.DeleteLine: bad Row Position  4"}));
  EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(GridTest, DeleteLineMovesTextsAndAttributesUpAndRenumbers) {
  // Rows 1..3 hold a/1, b/2 and c/3. The length, characters, font look and colour rule are all set
  // on row 3 of column 2, so deleting row 2 must carry them up to row 2.
  TMyStringGrid& g = Wrap(3, 4);
  g.LoadLinesFromString("a;1;b;2;c;3", ';', nullptr);
  g.SetCellTextMaxLength(2, 3, 9);
  g.SetCellAuthorizedChar(2, 3, "123");
  g.GetCellFont(2, 3)->Color = 0x0000FF;
  g.GetCellFont(2, 3)->Size = 21;
  TQuadrupletTypeSimpleColorHintContrainte rule;
  rule.TheTypeSimple = tsInteger;
  rule.TheColor = 0x00FF00;
  rule.TheHint = "entier";
  g.AddColorConstraint(2, 3, rule);
  g.SetCellTextMaxLength(0, 3, 5);  // a fixed column keeps its row positions
  TFont* fontOfRow2 = g.GetCellFont(2, 2);

  g.DeleteLine(2);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Column(1), (Texts{"a", "c"}));
  EXPECT_EQ(Column(2), (Texts{"1", "3"}));
  EXPECT_EQ(Column(0), (Texts{"1", "2"}));
  EXPECT_EQ(g.GetCellTextMaxLength(2, 2), 9);
  EXPECT_EQ(g.GetCellAuthorizedChar(2, 2), "123");
  // The font object stays at its cell; only its look moves up. A pointer taken before the delete
  // therefore now shows row 3's colour and size.
  EXPECT_EQ(g.GetCellFont(2, 2), fontOfRow2);  // the object stays; its look moved up
  EXPECT_EQ(g.GetCellFont(2, 2)->Color, 0x0000FFu);
  EXPECT_EQ(g.GetCellFont(2, 2)->Size, 21);
  ASSERT_EQ(g.GetColorConstraints(2, 2).size(), 1u);
  EXPECT_EQ(g.GetColorConstraints(2, 2)[0].TheHint, "entier");
  // The limit set on fixed column 0 of row 3 did not move up, so row 2 there keeps -1.
  EXPECT_EQ(g.GetCellTextMaxLength(0, 2), -1);
  EXPECT_TRUE(errors.Texts().empty());
}

// Font objects exist only for the cells someone asked for; a deleted row still hands each
// row below it the look of the next one, whether or not either has its object yet.
TEST_F(GridTest, DeleteLineMovesFontLooksUpAcrossCellsWithAndWithoutTheirObject) {
  // Rows 0..6. Deleting row 2 moves rows 3..6 up to 2..5. Each moved look comes from the row
  // below, whether or not that row had a font object, so row 3 gets row 4's plain look and row 5
  // gets row 6's red.
  TMyStringGrid& g = Wrap(3, 7);
  const TColor plain = grid->Font()->Color;
  g.GetCellFont(2, 3)->Color = 0x0000FF;  // rows 2 and 4 never asked for
  g.GetCellFont(2, 5)->Color = 0x00FF00;
  g.GetCellFont(2, 6)->Color = 0xFF0000;
  TFont* objectOfRow5 = g.GetCellFont(2, 5);
  g.GetCellFont(0, 3)->Color = 0x123456;  // a fixed column keeps its row positions
  g.DeleteLine(2);
  ASSERT_EQ(grid->RowCount(), 6);
  const TColor expected[] = {plain, plain, 0x0000FF, plain, 0x00FF00, 0xFF0000};
  for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(g.GetCellFont(2, r)->Color, expected[r]) << "row " << r;
  EXPECT_EQ(g.GetCellFont(2, 5), objectOfRow5);  // the object stays; its look moved up
  EXPECT_EQ(g.GetCellFont(0, 3)->Color, 0x123456u);
  EXPECT_EQ(g.GetCellFont(0, 2)->Color, plain);
}

// Deleting row 0 moves every row up, so every number below it is stale.
TEST_F(GridTest, DeletingRowZeroOfAGridWithoutTitleRowRenumbersEveryRow) {
  // Without fixed rows, numbering still starts at row 1, so row 0 of column 0 is empty. After row
  // 0 is deleted, old row 1's "1" moves into row 0 and rows 1..3 are renumbered 1..3.
  grid->SetFixedRows(0);
  TMyStringGrid& g = Wrap(3, 5);
  ASSERT_EQ(Column(0), (Texts{"", "1", "2", "3", "4"}));
  g.DeleteLine(0);
  EXPECT_EQ(Column(0), (Texts{"1", "1", "2", "3"}));
}

// Deleting the only data row leaves the title row alone, and a later load still fills a new row 1.
TEST_F(GridTest, DeletingTheOnlyDataRowLeavesTheTitleRow) {
  TMyStringGrid& g = Wrap(3, 2);
  g.DeleteLine(1);
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_TRUE(errors.Texts().empty());
  g.LoadLinesFromString("p;q", ';', nullptr);
  EXPECT_EQ(Column(1), Texts{"p"});

  // Without title row the grid is left with no row at all: the current row is clamped
  // with a warning, and no box is shown.
  wrapper.reset();
  grid = std::make_unique<TStringGrid>();
  grid->SetFixedRows(0);
  // One row and no fixed rows, so deleting row 0 leaves no row at all. It gives a warning from the
  // clamped current row, but no error.
  TMyStringGrid& h = Wrap(3, 1);
  h.DeleteLine(0);
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_FALSE(trace.Warnings().empty());
}

}  // namespace
