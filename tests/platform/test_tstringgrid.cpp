// The string grid control on Qt's offscreen platform: real widget, real input events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "ledra_test_support.h"
#include "ltextcodec.h"
#include "tstringgrid.h"

namespace {

// Polls done and hands the event loop up to 20 ms at a time, so focus changes, repaints and
// tooltips that arrive as queued events can take effect. It returns true as soon as done holds,
// and false once ms has run out. Because done is checked before the deadline, a condition that
// already holds gives true even with ms at 0.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A shown grid with fixed geometry, so cells land on known pixels.
struct ShownGrid {
  // Parent of the grid, the line edit and the layout. They are Qt children of this widget, so
  // destroying the ShownGrid destroys them with it.
  QWidget window;
  TStringGrid* grid;
  QLineEdit* other;  // something else to give the focus to

  // Zero margins put the grid's top-left corner at the window's top-left corner. Rows of 20 and
  // columns of 60 pixels then put cell edges on multiples of those sizes in viewport pixels; for
  // example, column 1 starts at x = 60. The window is shown and exposed, and the grid is given the
  // focus, because the key tests send their events straight to the grid.
  explicit ShownGrid(int cols = 5, int rows = 5) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    grid = new TStringGrid(&window);
    other = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    grid->SetDefaultRowHeight(20);
    grid->SetDefaultColWidth(60);
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    window.resize(400, 300);
    window.show();
    // A window that never becomes exposed is reported as a failure, but construction still goes
    // on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    grid->setFocus();
    // The focus arrives through the event loop, so it is waited for. The result is not checked
    // here; tests that depend on the focus assert it themselves.
    WaitFor([&] { return grid->hasFocus(); });
  }
  // Gives the middle of CellRect with integer division. If cell (3,2) spans x 180..240 and y
  // 40..60, this gives (210,50). The point is in viewport pixels, as the mouse clicks on the
  // viewport and PixelAt expect.
  QPoint Centre(int32_t c, int32_t r) const {
    const TRect rc = grid->CellRect(c, r);
    return QPoint((rc.Left + rc.Right) / 2, (rc.Top + rc.Bottom) / 2);
  }
  // Grabs the viewport rather than the window, so Centre's viewport coordinates index the image
  // directly. Each call grabs afresh, so it sees whatever the grid paints at that moment.
  QColor PixelAt(int32_t c, int32_t r) const {
    const QImage img = grid->viewport()->grab().toImage();
    return img.pixelColor(Centre(c, r));
  }
};

// Reads the Active colour group because the window is activated; the drawing checks compare pixels
// against these colours.
QColor Palette(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(QPalette::Active, role); }

}  // namespace

TEST(TStringGrid, DefaultsAreThoseOfThePascalGrid) {
  TStringGrid grid;
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_FALSE(grid.Editing());
  EXPECT_FALSE(grid.RowSelect());
  EXPECT_FALSE(grid.EditorMode());
  // A row view has one entry per column, the fixed column included.
  EXPECT_EQ(grid.Rows(0).size(), 5u);
  // Sizes and options a Designer layout sets on the promoted widget.
  grid.setProperty("colCount", 9);
  // These go through Qt's property system. Setting rowSelect and editing adds their flags to the
  // default options rather than replacing them, as the Options check shows.
  grid.setProperty("rowSelect", true);
  grid.setProperty("editing", true);
  EXPECT_EQ(grid.ColCount(), 9);
  EXPECT_EQ(grid.Options(), CONST_DEFAULT_GRID_OPTIONS | goRowSelect | goEditing);
}

TEST(TStringGrid, CellsReadAndWriteBytesAndRefuseCellsThatDoNotExist) {
  // boxes gathers the text of every error box raised while it lives, so a refused call can be
  // counted and read instead of shown.
  ErrorBoxRecorder boxes;
  TStringGrid grid;
  // The high bytes go in and come out unchanged, with no conversion to or from UTF-8.
  grid.SetCells(2, 3, "d\xE9j\xE0 \x80");  // Windows-1252 bytes are kept as they are
  EXPECT_EQ(grid.Cells(2, 3), "d\xE9j\xE0 \x80");
  // Each pair lies one step outside one edge of the 5x5 grid. A read gives an empty string and
  // raises no box, while a write is refused with one box each. That makes 4 boxes, the first one
  // for (-1,0).
  for (auto [c, r] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 5}}) {
    EXPECT_EQ(grid.Cells(c, r), "") << c << "," << r;
    grid.SetCells(c, r, "x");
  }
  EXPECT_EQ(boxes.Texts().size(), 4u);
  EXPECT_EQ(boxes.Texts()[0], "TStringGrid.SetCells: bad col row : -1 0");
  // Every other cell is still empty, so none of the refused writes landed anywhere.
  for (int32_t r = 0; r < grid.RowCount(); ++r)
    for (int32_t c = 0; c < grid.ColCount(); ++c)
      if (!(c == 2 && r == 3)) {
        EXPECT_EQ(grid.Cells(c, r), "");
      }
}

TEST(TStringGrid, RowViewAndRowAssignment) {
  ErrorBoxRecorder boxes;
  TStringGrid grid;
  // Column 0 takes the first entry, so a row view includes the fixed column.
  grid.SetRows(1, {"0", "a", "b", "c", "d"});
  EXPECT_EQ(grid.Rows(1), (std::vector<std::string>{"0", "a", "b", "c", "d"}));
  // A short list leaves the cells past its end alone; a long one loses only its extra entries.
  grid.SetRows(1, {"x", "y"});
  EXPECT_EQ(grid.Rows(1), (std::vector<std::string>{"x", "y", "b", "c", "d"}));
  grid.SetRows(2, {"1", "2", "3", "4", "5", "6", "7"});
  EXPECT_EQ(grid.Rows(2), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Copying a row from another grid, as a load into a visible grid does.
  TStringGrid other;
  other.SetRows(4, grid.Rows(2));
  EXPECT_EQ(other.Rows(4), grid.Rows(2));
  // Row 5 lies past the last row (rows 0..4). Reading it gives an empty view and, as the next
  // check shows, raises no box; only the write to row 9 does.
  EXPECT_TRUE(grid.Rows(5).empty());
  EXPECT_TRUE(boxes.Texts().empty());
  grid.SetRows(9, {"z"});
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"TStringGrid.SetRows: bad row : 9"}));
}

// Rows of an answer written as views and put in another order stay views of it; the columns
// before the moved ones keep their texts; an order that is no permutation changes nothing.
TEST(TStringGrid, RowsWrittenAsViewsAndPermutedStayViews) {
  ErrorBoxRecorder boxes;
  TStringGrid grid;  // 5 columns, 5 rows
  // The three fields are views into one shared string. "first long text" is 15 bytes at 0, the ';'
  // sits at 15, "second long text" is 16 bytes at 16, the next ';' is at 32, and the third field
  // runs from 33 to the end.
  const auto text = std::make_shared<std::string>("first long text;second long text;third long text");
  const std::string_view whole(*text);
  const std::string_view fields[] = {whole.substr(0, 15), whole.substr(16, 16), whole.substr(33)};
  for (int32_t r = 1; r <= 3; ++r) {
    const std::vector<std::string_view> row{"#", fields[r - 1], "short"};
    // Passing the owning pointer with the views counts the text once, however many rows refer to
    // it. TextsHeld stays at 1 for all three rows, and again after the permutation.
    grid.SetRows(r, row, text);
    // Column 0 is written afterwards as an ordinary string, so each row mixes owned text with
    // views.
    grid.SetCells(0, r, std::to_string(r));
  }
  EXPECT_EQ(grid.TextsHeld(), 1u);
  // The order is given from row 1: new row 1 takes old row 3, row 2 takes old row 1, and row 3
  // takes old row 2. The final 1 leaves column 0 in place, as the table below shows: its texts
  // "1","2","3" do not move.
  grid.PermuteRows(1, std::vector<int32_t>{3, 1, 2}, 1);
  EXPECT_EQ(grid.TextsHeld(), 1u);
  for (const auto& [r, col0, col1] :
       {std::tuple{1, "1", "third long text"}, {2, "2", "first long text"}, {3, "3", "second long text"}}) {
    EXPECT_EQ(grid.CellText(0, r), col0) << r;
    EXPECT_EQ(grid.CellText(1, r), col1) << r;
    EXPECT_EQ(grid.CellText(2, r), "short") << r;
  }
  EXPECT_TRUE(boxes.Texts().empty());
  // Each order is refused: a repeated row, a row (4) outside rows 1..3, and a row (0) before the
  // first one. Each refusal raises one box, and row 1 keeps the text it had.
  for (const std::vector<int32_t>& bad : {std::vector<int32_t>{1, 1, 2}, {1, 2, 4}, {0, 1, 2}}) {
    grid.PermuteRows(1, bad, 1);
    EXPECT_EQ(grid.CellText(1, 1), "third long text");
  }
  EXPECT_EQ(boxes.Texts().size(), 3u);
  EXPECT_EQ(boxes.Texts()[0], "TStringGrid.PermuteRows: bad order from row : 1");
}

TEST(TStringGrid, ResizingKeepsTextsAndKeepsTheCurrentCellInside) {
  ErrorBoxRecorder boxes;
  TStringGrid grid;
  grid.SetCells(4, 4, "corner");
  grid.SetCells(1, 1, "first");
  grid.SetRow(4);
  grid.SetCol(4);
  // Shrinking to 3 columns and rows pulls the current cell from (4,4) back to the last remaining
  // index, 2.
  grid.SetColCount(3);
  grid.SetRowCount(3);
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.Cells(1, 1), "first");
  EXPECT_EQ(grid.Rows(1).size(), 3u);
  grid.SetColCount(5);
  grid.SetRowCount(5);
  // Growing again does not bring back the dropped text, and a regained column takes the default
  // width.
  EXPECT_EQ(grid.Cells(4, 4), "");  // dropped cells come back empty
  EXPECT_EQ(grid.ColWidths(4), grid.DefaultColWidth());

  // Fixed counts follow the sizes down; counts the grid cannot have are refused.
  grid.SetRowCount(0);
  // With no rows left the fixed count drops to 0 as well; it does not rise again by itself when
  // the grid grows.
  EXPECT_EQ(grid.FixedRows(), 0);
  grid.SetRowCount(3);
  grid.SetFixedRows(1);
  EXPECT_EQ(grid.Row(), 1);
  // Six fixed columns is more than the 5 columns there are, and -1 rows is not a count. Both are
  // refused with a box, and the old values stay.
  grid.SetFixedCols(6);
  grid.SetRowCount(-1);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"TStringGrid.SetFixedCols: bad count : 6",
                                                     "TStringGrid.SetRowCount: bad count : -1"}));
}

TEST(TStringGrid, DeleteRowMovesTheRowsBelowUp) {
  ErrorBoxRecorder boxes;
  TStringGrid grid;
  // Column 1 of each row gets its own row number, so moves show up in the texts.
  for (int32_t r = 0; r < 5; ++r) grid.SetCells(1, r, "r" + std::to_string(r));
  grid.SetRow(2);
  grid.DeleteRow(2);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cells(1, 2), "r3");
  EXPECT_EQ(grid.Cells(1, 3), "r4");
  EXPECT_EQ(grid.Row(), 2);  // the row below the deleted one is now current
  grid.SetRow(3);
  // Row 3 is the last of 4 rows here, so the current row steps back to 2.
  grid.DeleteRow(3);
  EXPECT_EQ(grid.Row(), 2);  // the last row went: the current row follows
  // With 3 rows left, both indices lie outside 0..2. Each raises one box and deletes nothing.
  grid.DeleteRow(4);
  grid.DeleteRow(-1);
  EXPECT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(grid.RowCount(), 3);

  // With no non-fixed row left the title row is current, so the current cell still exists;
  // growing again makes the new row current.
  grid.DeleteRow(2);
  // Deleting rows 2 and 1 leaves only title row 0. The current cell becomes (1,0), which holds
  // "r0".
  grid.DeleteRow(1);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.Row(), 0);
  EXPECT_EQ(grid.Cells(grid.Col(), grid.Row()), "r0");
  grid.SetRowCount(2);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Cells(1, 1), "");
}

TEST(TStringGrid, SelectCellRunsBeforeTheMoveAndMayRefuseIt) {
  ErrorBoxRecorder boxes;
  TStringGrid grid;
  std::vector<std::string> seen;
  bool allow = true;
  // The handler records the cell asked for together with the cell still current. Whatever it
  // leaves in canSelect decides whether the move happens.
  grid.OnSelectCell = [&](TObject* sender, int32_t c, int32_t r, bool& canSelect) {
    EXPECT_EQ(sender, static_cast<TObject*>(&grid));
    // Still on the old cell while the handler runs.
    seen.push_back(std::to_string(c) + "," + std::to_string(r) + " from " + std::to_string(grid.Col()) + "," +
                   std::to_string(grid.Row()));
    canSelect = allow;
  };
  grid.SetRow(3);
  EXPECT_EQ(grid.Row(), 3);
  // Asking for the row that is already current calls no handler, which is why the trace below has
  // no second "1,3" entry.
  grid.SetRow(3);  // no move, no event
  grid.SetCol(2);
  allow = false;
  // Refused moves leave Row at 3, and MoveTo reports the refusal as false. Both requests still
  // reach the handler, as "2,4" and "4,4" in the trace show.
  grid.SetRow(4);
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_FALSE(grid.MoveTo(4, 4));
  allow = true;
  // Indices inside the fixed band bring the current cell to the first non-fixed one.
  grid.SetRow(0);
  // Row 0 is fixed, so the request becomes row 1; the handler is asked about (2,1), not (2,0).
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"1,3 from 1,1", "2,3 from 1,3", "2,4 from 2,3", "4,4 from 2,3", "2,1 from 2,3"}));
  // Row 5 and column -1 lie outside the 5x5 grid. Each raises its own box.
  grid.SetRow(5);
  grid.SetCol(-1);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"TStringGrid.SetRow: index out of range : 5",
                                                     "TStringGrid.SetCol: index out of range : -1"}));
}

TEST(TStringGrid, UserSelectionByClickAndArrowsGoesThroughSelectCell) {
  ShownGrid g;
  std::vector<std::pair<int32_t, int32_t>> seen;
  bool allow = true;
  g.grid->OnSelectCell = [&](TObject*, int32_t c, int32_t r, bool& canSelect) {
    seen.emplace_back(c, r);
    canSelect = allow;
  };
  // The click lands on the centre of cell (3,2) in viewport pixels. It goes through OnSelectCell
  // like a programmatic move.
  QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.Centre(3, 2));
  EXPECT_EQ(std::pair(g.grid->Col(), g.grid->Row()), std::pair(3, 2));
  // A click on the title row neither moves the current cell nor asks the handler; no (2,0) entry
  // appears in seen.
  QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.Centre(2, 0));  // a title: no move
  EXPECT_EQ(std::pair(g.grid->Col(), g.grid->Row()), std::pair(3, 2));
  QTest::keyClick(g.grid, Qt::Key_Down);
  QTest::keyClick(g.grid, Qt::Key_Left);
  EXPECT_EQ(std::pair(g.grid->Col(), g.grid->Row()), std::pair(2, 3));
  allow = false;
  // With moves refused, Up asks about (2,2) and the click asks about (1,1). Both reach the
  // handler, and the cell stays at (2,3).
  QTest::keyClick(g.grid, Qt::Key_Up);
  QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.Centre(1, 1));
  EXPECT_EQ(std::pair(g.grid->Col(), g.grid->Row()), std::pair(2, 3));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {3, 3}, {2, 3}, {2, 2}, {1, 1}}));
}

TEST(TStringGrid, HundredThousandRowsScrollWithTheFixedBandInView) {
  ShownGrid g(8, 100001);
  TStringGrid& grid = *g.grid;
  // The number of whole 20-pixel rows that fit under the 20-pixel title row; a viewport 230 pixels
  // high would give (230 - 20) / 20 = 10.
  const int32_t capacity = (grid.viewport()->height() - 20) / 20;
  ASSERT_GT(capacity, 3);
  EXPECT_EQ(grid.VisibleRowCount(), capacity);

  // Row 0 is fixed, so the top row cannot go above 1.
  grid.SetTopRow(0);
  EXPECT_EQ(grid.TopRow(), 1);
  // The top row is held where the last row, 100000, is the last whole row in view: (100001 -
  // capacity) + capacity - 1 = 100000.
  grid.SetTopRow(200000);
  EXPECT_EQ(grid.TopRow(), 100001 - capacity);  // the view stays filled
  EXPECT_EQ(grid.VisibleRowCount(), capacity);
  // Row 50000 lies above the view, so the view scrolls up until that row is at the top.
  grid.SetRow(50000);
  EXPECT_EQ(grid.TopRow(), 50000);
  // The view shows rows 50000..50000+capacity-1, so this row is one past the end. Scrolling by one
  // row is enough to bring it in.
  grid.SetRow(50000 + capacity);  // one below the view: scrolls by one row
  EXPECT_EQ(grid.TopRow(), 50001);
  // The scroll bar counts non-fixed rows, so value 70000 puts row 1 + 70000 = 70001 at the top.
  grid.verticalScrollBar()->setValue(70000);
  EXPECT_EQ(grid.TopRow(), 70001);

  // Only visible cells are painted, the title row and number column among them.
  std::set<std::pair<int32_t, int32_t>> painted;
  grid.OnDrawCell = [&](TObject*, int32_t c, int32_t r, const TRect&, TGridDrawState) { painted.emplace(c, r); };
  grid.Repaint();
  ASSERT_FALSE(painted.empty());
  for (auto [c, r] : painted) {
    // The upper bound takes in one row past capacity, the partly visible row at the bottom. Every
    // painted cell starts left of the viewport's right edge.
    EXPECT_TRUE(r == 0 || (r >= 70001 && r <= 70001 + capacity)) << r;
    EXPECT_LT(grid.CellRect(c, r).Left, grid.viewport()->width());
  }
  EXPECT_TRUE(painted.count({0, 0}));
  EXPECT_TRUE(painted.count({3, 0}));
  EXPECT_TRUE(painted.count({0, 70001}));
  // Eight columns by capacity whole rows, plus the title row and one partial row.
  EXPECT_LE(painted.size(), static_cast<size_t>(8 * (capacity + 2)));
}

TEST(TStringGrid, FixedColumnsStayInViewWhileTheRestScrollsSideways) {
  ShownGrid g(12, 6);
  TStringGrid& grid = *g.grid;
  grid.SetCells(0, 2, "2");
  QScrollBar* h = grid.horizontalScrollBar();
  ASSERT_GT(h->maximum(), 0);
  // The horizontal bar counts pixels. Column 0 stays at x 0, while column 1 (normally at 60) moves
  // 130 pixels left, to -70.
  h->setValue(130);
  EXPECT_EQ(grid.CellRect(0, 2).Left, 0);
  EXPECT_EQ(grid.CellRect(1, 2).Left, 60 - 130);
  // Only scrolled columns wholly between the fixed band and the right edge count as visible.
  int32_t whole = 0;
  // Columns 1..11 are counted only if they lie entirely between the end of the fixed column (x 60)
  // and the viewport's right edge.
  for (int32_t col = 1; col < 12; ++col) {
    const TRect rc = grid.CellRect(col, 2);
    if (rc.Left >= 60 && rc.Right <= grid.viewport()->width()) ++whole;
  }
  EXPECT_GT(whole, 0);
  EXPECT_EQ(grid.VisibleColCount(), whole);
  int32_t c, r;
  // x = 30 is inside the fixed column, so the answer is column 0 however far the rest has
  // scrolled. y = 50 lies in row 2 (40..60).
  grid.MouseToCell(30, 50, c, r);  // over the number column, above a scrolled-away cell
  EXPECT_EQ(std::pair(c, r), std::pair(0, 2));
  // x = 70 is 10 pixels into the scrolled part, which begins 130 pixels in: 140 / 60 = 2 whole
  // columns past column 1, giving column 3. The next check reads fixed cell (0,2) in the button
  // colour, so the scrolled cell beneath it is not drawn over it.
  grid.MouseToCell(70, 50, c, r);
  EXPECT_EQ(std::pair(c, r), std::pair(3, 2));  // 70 + 130 - 60 = 140 into the scrolled part
  // The fixed cell keeps its colour on screen, the scrolled cell under it is not drawn over it.
  EXPECT_EQ(g.PixelAt(0, 2), Palette(&grid, QPalette::Button));
  // Selecting a column out of view scrolls it in.
  grid.SetCol(11);
  EXPECT_LE(grid.CellRect(11, 2).Right, grid.viewport()->width());
  EXPECT_GE(grid.CellRect(11, 2).Left, 60);
}

TEST(TStringGrid, MouseToCellMapsClientPixels) {
  ShownGrid g(4, 3);
  // In a 4x3 grid of 60x20 cells, x 0..239 and y 0..59 are cells. (239,59) is the last pixel of
  // (3,2); anything past it, or negative, gives -1 for both. The starting value 7 shows that both
  // outputs are written even when there is no cell.
  struct Case {
    int x, y, col, row;
  } cases[] = {
      {5, 5, 0, 0},      {65, 5, 1, 0},    {65, 25, 1, 1}, {239, 59, 3, 2}, {65, 61, -1, -1},  // below the last row
      {241, 25, -1, -1},  // right of the last column
      {-1, 25, -1, -1},  {25, -1, -1, -1},
  };
  for (const Case& k : cases) {
    int32_t c = 7, r = 7;
    g.grid->MouseToCell(k.x, k.y, c, r);
    EXPECT_EQ(std::pair(c, r), std::pair(k.col, k.row)) << k.x << "," << k.y;
    EXPECT_EQ(g.grid->MouseCoord(k.x, k.y), (TPoint{k.col, k.row}));
  }
}

TEST(TStringGrid, DrawCellGetsEveryVisibleCellWithItsState) {
  ShownGrid g(4, 4);
  TStringGrid& grid = *g.grid;
  grid.SetRow(2);
  grid.SetCol(2);
  std::map<std::pair<int32_t, int32_t>, TGridDrawState> states;
  // Each call must get the same rectangle CellRect gives for that cell.
  grid.OnDrawCell = [&](TObject*, int32_t c, int32_t r, const TRect& rect, TGridDrawState s) {
    EXPECT_EQ(rect, grid.CellRect(c, r));
    states[{c, r}] = s;
  };
  grid.Repaint();
  // All 4x4 cells fit in the viewport, so every one is drawn once.
  ASSERT_EQ(states.size(), 16u);
  EXPECT_EQ(states[std::pair(0, 0)], gdFixed);
  EXPECT_EQ(states[std::pair(2, 0)], gdFixed);
  // A fixed cell in the current row is only gdFixed: the selection state never reaches the fixed
  // band.
  EXPECT_EQ(states[std::pair(0, 2)], gdFixed);
  EXPECT_EQ(states[std::pair(1, 2)], 0u);
  // While the grid has the focus, the current cell is both selected and focused.
  EXPECT_EQ(states[std::pair(2, 2)], gdSelected | gdFocused);
  g.other->setFocus();
  WaitFor([&] { return !grid.hasFocus(); });
  // Without the focus, gdFocused goes away. With RowSelect, every non-fixed cell of row 2 is
  // selected, while (0,2) stays fixed and row 3 stays plain.
  grid.SetRowSelect(true);
  states.clear();
  grid.Repaint();
  EXPECT_EQ(states[std::pair(1, 2)], gdSelected);
  EXPECT_EQ(states[std::pair(2, 2)], gdSelected);
  EXPECT_EQ(states[std::pair(3, 2)], gdSelected);
  EXPECT_EQ(states[std::pair(0, 2)], gdFixed);
  EXPECT_EQ(states[std::pair(1, 3)], 0u);
}

TEST(TStringGrid, DefaultDrawingUsesThePaletteAndHandlersPaintThroughTheCanvas) {
  ShownGrid g(4, 4);
  TStringGrid& grid = *g.grid;
  grid.SetRow(2);
  grid.SetCol(2);
  grid.Repaint();
  // Without a handler the grid paints each cell kind in its palette colour.
  EXPECT_EQ(g.PixelAt(0, 0), Palette(&grid, QPalette::Button));     // fixed: button face
  EXPECT_EQ(g.PixelAt(1, 1), Palette(&grid, QPalette::Base));       // plain: window colour
  EXPECT_EQ(g.PixelAt(2, 2), Palette(&grid, QPalette::Highlight));  // selected: highlight

  // A handler paints what it likes with the canvas's brush and font.
  grid.OnDrawCell = [&](TObject*, int32_t c, int32_t r, const TRect& rect, TGridDrawState s) {
    // The handler draws through the grid's canvas, and whatever it paints ends up on screen.
    TCanvas* canvas = grid.Canvas();
    // The checks below take these values in their low-byte-red order: 0x0000FF shows as (255,0,0)
    // and 0x800000 as (0,0,128). 0x8000000F ends up as the palette's button colour, as the check
    // on (0,1) expects.
    canvas->Brush.Color = (s & gdFixed)        ? 0x8000000F
                          : (s & gdSelected)   ? 0x800000
                          : (c == 3 && r == 3) ? 0x0000FF
                                               : 0xFFFFFF;
    canvas->FillRect(rect);
    canvas->Font.Color = 0x00FF00;
    canvas->TextRect(rect, rect.Left + 2, rect.Top + 2, "W");
  };
  grid.Repaint();
  EXPECT_EQ(g.PixelAt(3, 3), QColor(255, 0, 0));
  EXPECT_EQ(g.PixelAt(2, 2), QColor(0, 0, 128));
  EXPECT_EQ(g.PixelAt(1, 1), QColor(255, 255, 255));
  EXPECT_EQ(g.PixelAt(0, 1), Palette(&grid, QPalette::Button));
  // The text went in green somewhere inside cell (1,1).
  const QImage img = grid.viewport()->grab().toImage();
  // The cell is searched for a strongly green, weakly red pixel, since the text's exact position
  // and anti-aliasing are not known.
  const TRect rc = grid.CellRect(1, 1);
  bool green = false;
  for (int y = rc.Top; y < rc.Bottom - 1; ++y)
    for (int x = rc.Left; x < rc.Right - 1; ++x)
      if (img.pixelColor(x, y).green() > 150 && img.pixelColor(x, y).red() < 100) green = true;
  EXPECT_TRUE(green);
}

// A keyboard user sees where the grid's keys will act: the current cell is framed while the
// grid has the focus, and only then.
TEST(TStringGrid, TheCurrentCellIsFramedWhileTheGridHasTheFocus) {
  // The frame is checked at the left edge of the cell at mid-height. Its outer pixel is in the
  // window-text colour and the next pixel in the highlighted-text colour, while the centre keeps
  // the highlight.
  ShownGrid g(4, 4);
  TStringGrid& grid = *g.grid;
  grid.SetRow(2);
  grid.SetCol(2);
  const TRect rc = grid.CellRect(2, 2);
  const QPoint edge(rc.Left, (rc.Top + rc.Bottom) / 2);
  auto pixel = [&](QPoint p) { return grid.viewport()->grab().toImage().pixelColor(p); };
  ASSERT_TRUE(grid.hasFocus());
  EXPECT_EQ(pixel(edge), Palette(&grid, QPalette::WindowText));
  EXPECT_EQ(pixel(edge + QPoint(1, 0)), Palette(&grid, QPalette::HighlightedText));
  EXPECT_EQ(g.PixelAt(2, 2), Palette(&grid, QPalette::Highlight));
  // The frame goes with the focus; the highlight stays.
  g.other->setFocus();
  // Once the focus has gone, the edge pixel is plain highlight like the rest of the cell.
  ASSERT_TRUE(WaitFor([&] { return g.other->hasFocus(); }));
  EXPECT_EQ(pixel(edge), Palette(&grid, QPalette::Highlight));
  EXPECT_EQ(g.PixelAt(2, 2), Palette(&grid, QPalette::Highlight));
  // And comes back with it, on whatever cell is current.
  grid.SetCol(3);
  // The current column moves while the grid is unfocused. When the focus returns, the frame is
  // drawn on (3,2) and the old cell's edge loses its frame.
  grid.setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
  const TRect next = grid.CellRect(3, 2);
  EXPECT_EQ(pixel(QPoint(next.Left, (next.Top + next.Bottom) / 2)), Palette(&grid, QPalette::WindowText));
  EXPECT_NE(pixel(edge), Palette(&grid, QPalette::WindowText));
}

TEST(TStringGrid, KeyDownCarriesQtCodesAndMayBeSwallowed) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  std::vector<std::pair<int32_t, TShiftState>> downs, ups;
  std::vector<int> presses;
  bool swallow = false;
  // QTest sends press and release events for the modifier keys as well. The handlers leave those
  // out so that only the keys under test are counted.
  auto modifierKey = [](int32_t k) {
    return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta;
  };
  grid.OnKeyDown = [&](TObject*, int32_t& key, TShiftState shift) {
    if (modifierKey(key)) return;  // QTest presses the modifier keys too
    downs.emplace_back(key, shift);
    if (swallow) key = 0;
  };
  grid.OnKeyUp = [&](TObject*, int32_t& key, TShiftState shift) {
    if (!modifierKey(key)) ups.emplace_back(key, shift);
  };
  grid.OnKeyPress = [&](TObject*, char& ch) { presses.push_back(static_cast<unsigned char>(ch)); };

  // The key code is Qt's own (Key_A) and the modifiers come through as the shift state, the keypad
  // flag included. The typed character still reaches OnKeyPress as 'A'.
  QTest::keyClick(&grid, 'A', Qt::ShiftModifier);
  QTest::keyClick(&grid, Qt::Key_7, Qt::KeypadModifier);
  QTest::keyClick(&grid, Qt::Key_F5);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0], std::pair(int32_t(Qt::Key_A), TShiftState(Qt::ShiftModifier)));
  EXPECT_EQ(downs[1], std::pair(int32_t(Qt::Key_7), TShiftState(Qt::KeypadModifier)));
  EXPECT_EQ(downs[2].first, Qt::Key_F5);
  EXPECT_EQ(ups.size(), 3u);
  // Key-ups arrive for all three keys, but F5 produces no character.
  EXPECT_EQ(presses, (std::vector<int>{'A', '7'}));  // F5 types nothing

  // A swallowed key goes no further: no move, no character.
  swallow = true;
  // Setting key to 0 in OnKeyDown stops Down from moving the current row and stops B from reaching
  // OnKeyPress.
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(&grid, Qt::Key_B);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(presses.size(), 2u);
  swallow = false;
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 2);
}

TEST(TStringGrid, KeyPressGetsWindows1252BytesAndMayDropOrReplaceThem) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  grid.SetEditing(true);
  grid.SetCells(1, 1, "abc");
  std::vector<int> presses;
  // -1 is used to mean that the handler leaves the byte as typed.
  char replaceWith = -1;
  grid.OnKeyPress = [&](TObject*, char& ch) {
    presses.push_back(static_cast<unsigned char>(ch));
    if (replaceWith != -1) ch = replaceWith;
  };
  // A byte set to 0 is dropped before the editor opens, so the cell keeps "abc".
  replaceWith = 0;  // dropped: the editor does not open, the cell keeps its text
  QTest::keyClick(&grid, Qt::Key_X);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "abc");
  // The replacement byte, not the 'x' pressed, starts the edit, and it replaces the cell's text.
  replaceWith = '\xE9';  // replaced: the other byte is typed
  QTest::keyClick(&grid, Qt::Key_X);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "\xE9");
  replaceWith = -1;
  // The euro sign is byte 0x80; a character outside the code page types nothing.
  QTest::sendKeyEvent(QTest::Click, grid.Editor(), Qt::Key(0x20AC), QString::fromUtf8("\u20ac"), {});
  // The euro sign reaches OnKeyPress as byte 0x80 and is typed. The CJK character has no
  // Windows-1252 byte, so it neither types anything nor calls OnKeyPress, leaving only three
  // presses.
  QTest::sendKeyEvent(QTest::Click, grid.Editor(), Qt::Key(0x4E2D), QString::fromUtf8("\u4e2d"), {});
  EXPECT_EQ(grid.Cells(1, 1), "\xE9\x80");
  EXPECT_EQ(presses, (std::vector<int>{'x', 'x', 0x80}));
}

TEST(TStringGrid, TypingOpensTheEditorOnlyWhenEditingIsAllowed) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  grid.SetCells(1, 1, "abc");
  std::vector<std::string> sets;
  grid.OnSetEditText = [&](TObject*, int32_t c, int32_t r, const std::string& v) {
    sets.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + v);
  };
  // Without the editing option, neither a typed key nor SetEditorMode opens the editor.
  QTest::keyClick(&grid, Qt::Key_X);
  grid.SetEditorMode(true);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "abc");

  grid.SetEditing(true);
  // Every change in the editor is written to the cell at once, and each one calls OnSetEditText;
  // see the "x" and "xy" entries.
  QTest::keyClick(&grid, Qt::Key_X);  // replaces the text, as in a spreadsheet
  ASSERT_TRUE(grid.EditorMode());
  ASSERT_TRUE(grid.Editor()->isVisible());
  EXPECT_EQ(grid.Cells(1, 1), "x");
  QTest::keyClick(grid.Editor(), Qt::Key_Y);
  EXPECT_EQ(grid.Cells(1, 1), "xy");
  // Escape puts the text back from before the edit, which counts as another write ("1,1=abc"), and
  // returns the focus to the grid.
  QTest::keyClick(grid.Editor(), Qt::Key_Escape);  // cancels: the text before editing is back
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "abc");
  EXPECT_TRUE(WaitFor([&] { return grid.hasFocus(); }));

  // F2 opens the editor on the cell's current text, and Return closes it with the edited text
  // kept.
  QTest::keyClick(&grid, Qt::Key_F2);  // edits the present text
  ASSERT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.Editor()->text(), "abc");
  QTest::keyClick(grid.Editor(), Qt::Key_D);
  QTest::keyClick(grid.Editor(), Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "abcd");
  EXPECT_EQ(sets, (std::vector<std::string>{"1,1=x", "1,1=xy", "1,1=abc", "1,1=abcd"}));

  // Editing cannot start on a fixed cell, and turning editing off closes the editor.
  grid.SetEditorMode(true);
  // The current cell (1,1) is not fixed, so the editor opens. Switching editing off then closes
  // it.
  ASSERT_TRUE(grid.EditorMode());
  grid.SetEditing(false);
  EXPECT_FALSE(grid.EditorMode());
}

TEST(TStringGrid, TheEditorShowsTheGetEditTextAndPassesItsKeysToTheGridEvents) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  grid.SetEditing(true);
  grid.SetCells(1, 1, "12");
  // The editor shows the text this handler gives; the cell itself keeps "12" until something is
  // typed.
  grid.OnGetEditText = [&](TObject*, int32_t, int32_t, std::string& v) { v = "<" + v + ">"; };
  std::vector<int32_t> downs;
  grid.OnKeyDown = [&](TObject*, int32_t& key, TShiftState) { downs.push_back(key); };
  // Dropping characters other than digits, backspace included.
  grid.OnKeyPress = [&](TObject*, char& ch) {
    // Backspace arrives as a control character below '0', so it is dropped too.
    if (ch < '0' || ch > '9') ch = 0;
  };
  grid.SetEditorMode(true);
  EXPECT_EQ(grid.Editor()->text(), "<12>");
  EXPECT_EQ(grid.Cells(1, 1), "12");  // shown, not written
  // Backspace and Q are dropped, so only 5 is added at the end, and the whole editor text is
  // written to the cell.
  QTest::keyClick(grid.Editor(), Qt::Key_Backspace);
  QTest::keyClick(grid.Editor(), Qt::Key_Q);
  QTest::keyClick(grid.Editor(), Qt::Key_5);
  EXPECT_EQ(grid.Editor()->text(), "<12>5");
  EXPECT_EQ(grid.Cells(1, 1), "<12>5");
  // Moving down leaves the editor and the cell.
  QTest::keyClick(grid.Editor(), Qt::Key_Down);
  // OnKeyDown saw all four keys, including the two whose characters were then dropped.
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(downs, (std::vector<int32_t>{Qt::Key_Backspace, Qt::Key_Q, Qt::Key_5, Qt::Key_Down}));
}

TEST(TStringGrid, AKeyDownHandlerCanOpenTheEditorForTheKeyBeingTyped) {
  // What a wrapper does for type-to-replace: empty the cell, open the editor, leave the key.
  ShownGrid g;
  // The handler empties the cell and opens the editor while the key is still being handled. The
  // same key press then types 'a' into the new editor, and exactly one key-up follows.
  TStringGrid& grid = *g.grid;
  grid.SetEditing(true);
  grid.SetCells(1, 1, "old");
  int keyUps = 0;
  grid.OnKeyDown = [&](TObject*, int32_t& key, TShiftState) {
    if (key == Qt::Key_A && !grid.EditorMode()) {
      grid.SetCells(grid.Col(), grid.Row(), "");
      grid.SetEditorMode(true);
    }
  };
  grid.OnKeyUp = [&](TObject*, int32_t&, TShiftState) { ++keyUps; };
  QTest::keyClick(&grid, Qt::Key_A);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "a");
  EXPECT_EQ(keyUps, 1);
}

// The keys a line editor has no use for. Qt gives a key the editor ignores back to the
// editor's parents, the grid among them.
std::vector<Qt::Key> KeysTheEditorMayIgnore() {
  // Qt numbers Key_F1..Key_F35 one after another, so the loop covers all 35 function keys.
  std::vector<Qt::Key> keys;
  for (int k = Qt::Key_F1; k <= Qt::Key_F35; ++k) keys.push_back(Qt::Key(k));
  for (Qt::Key k : {Qt::Key_Insert, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) keys.push_back(k);
  return keys;
}

TEST(TStringGrid, AKeyReachesTheOpenEditorOnceWhereverItIsDelivered) {
  // Forty rows give the paging keys room to act. Before each key the cell is reset and the editor
  // reopened, so no key depends on the one before.
  ShownGrid g(5, 40);
  TStringGrid& grid = *g.grid;
  grid.SetEditing(true);
  int downs = 0;
  grid.OnKeyDown = [&](TObject*, int32_t&, TShiftState) { ++downs; };
  for (const bool toEditor : {true, false}) {
    for (const Qt::Key key : KeysTheEditorMayIgnore()) {
      grid.MoveTo(1, 20);
      grid.SetCells(1, 20, "abc");
      grid.SetEditorMode(true);
      ASSERT_TRUE(grid.EditorMode());
      downs = 0;
      // Each key is sent once to the editor and once to the grid itself. Either way the press must
      // be accepted, reach OnKeyDown exactly once, and leave the cell's text alone.
      QWidget* target = toEditor ? static_cast<QWidget*>(grid.Editor()) : &grid;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QApplication::sendEvent(target, &release);
      const std::string where = (toEditor ? "editor " : "grid ") + std::to_string(key);
      EXPECT_TRUE(press.isAccepted()) << where;
      EXPECT_EQ(downs, 1) << where;
      EXPECT_EQ(grid.Cells(1, 20), "abc") << where;
    }
  }
}

TEST(TStringGrid, MouseEventsCarryButtonModifiersAndPosition) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  std::vector<std::string> log;
  // Names each button in the log; any button other than left or right becomes "?".
  auto name = [](TMouseButton b) { return b == Qt::LeftButton ? "L" : b == Qt::RightButton ? "R" : "?"; };
  grid.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
    log.push_back(std::string("down ") + name(b) + (s & Qt::ControlModifier ? " ctrl " : " ") + std::to_string(x) +
                  "," + std::to_string(y));
  };
  grid.OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
    log.push_back(std::string("up ") + name(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  grid.OnClick = [&](TObject*) { log.push_back("click"); };
  grid.OnDblClick = [&](TObject* sender) {
    // Where the pointer is, in client pixels, through the screen as a handler finds it.
    auto* self = static_cast<TStringGrid*>(sender);
    // The position is found the way a handler would find it, from the cursor's screen position
    // mapped back into client pixels, not taken from the event.
    const TPoint p = self->ScreenToClient(self->MouseCursorPos());
    int32_t c, r;
    self->MouseToCell(p.X, p.Y, c, r);
    log.push_back("dbl " + std::to_string(c) + "," + std::to_string(r));
  };
  // The log positions are viewport pixels. A right click produces down and up but no click, while
  // a left click logs its click between the down and the up.
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::ControlModifier, QPoint(70, 30));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(130, 50));
  // (190,70) lies in column 3 (180..240) and row 3 (60..80), hence "dbl 3,3".
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(190, 70));
  // (QTest's double click brings no release of its own.)
  EXPECT_EQ(log, (std::vector<std::string>{"down R ctrl 70,30", "up R 70,30", "down L 130,50", "click", "up L 130,50",
                                           "down L 190,70", "dbl 3,3"}));
}

TEST(TStringGrid, MouseMoveAndWheel) {
  ShownGrid g(5, 200);
  TStringGrid& grid = *g.grid;
  std::vector<TPoint> moves;
  grid.OnMouseMove = [&](TObject*, TShiftState, int32_t x, int32_t y) { moves.push_back({x, y}); };
  QTest::mouseMove(grid.viewport(), QPoint(33, 44));
  ASSERT_TRUE(WaitFor([&] { return !moves.empty(); }));
  EXPECT_EQ(moves.back(), (TPoint{33, 44}));

  int ups = 0, downs = 0;
  bool handled = false;
  // Setting h to true tells the grid the wheel step was handled, and the grid then leaves the view
  // where it is. The position passed in is the event's viewport position, (50,50).
  grid.OnMouseWheelDown = [&](TObject*, TShiftState, TPoint p, bool& h) {
    ++downs;
    EXPECT_EQ(p, (TPoint{50, 50}));
    h = handled;
  };
  grid.OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool& h) {
    ++ups;
    h = handled;
  };
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(50, 50), grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.viewport(), &e);
  };
  // -120 is one notch down. Unhandled, it scrolls the view below row 1.
  wheel(-120);
  EXPECT_GT(grid.TopRow(), 1);
  const int32_t top = grid.TopRow();
  handled = true;
  wheel(-120);
  EXPECT_EQ(grid.TopRow(), top);
  handled = false;
  // One notch up undoes the one unhandled notch down. The handled notch counts in downs but moved
  // nothing.
  wheel(120);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(ups, 1);
}

TEST(TStringGrid, HintIsTheTooltipWhenHintsAreShown) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  auto askTooltip = [&] {
    QHelpEvent e(QEvent::ToolTip, QPoint(70, 30), grid.viewport()->mapToGlobal(QPoint(70, 30)));
    QCoreApplication::sendEvent(grid.viewport(), &e);
  };
  // The hint is stored as Windows-1252 bytes, and 0x80 reaches the tooltip as the euro sign.
  grid.SetHint("Montant \x80");
  EXPECT_EQ(grid.Hint(), "Montant \x80");
  askTooltip();
  EXPECT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("Montant \u20ac"));
  QToolTip::hideText();
  WaitFor([] { return !QToolTip::isVisible(); });
  // With hints off, the same help event shows no tooltip.
  grid.SetShowHint(false);
  askTooltip();
  QCoreApplication::processEvents();
  EXPECT_FALSE(QToolTip::isVisible());
}

// The grid had the focus from the constructor, so moving it to the line edit logs the first
// "exit". Moving the focus into the grid's own editor and back logs nothing.
TEST(TStringGrid, EnterAndExitConcernTheGridWithItsEditor) {
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  grid.SetEditing(true);
  std::vector<std::string> log;
  grid.OnEnter = [&](TObject*) { log.push_back("enter"); };
  grid.OnExit = [&](TObject*) { log.push_back("exit"); };
  g.other->setFocus();
  ASSERT_TRUE(WaitFor([&] { return g.other->hasFocus(); }));
  grid.setFocus();
  ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
  grid.SetEditorMode(true);  // focus into the editor: still inside the grid
  ASSERT_TRUE(WaitFor([&] { return grid.Editor()->hasFocus(); }));
  grid.SetEditorMode(false);
  ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
  g.other->setFocus();
  ASSERT_TRUE(WaitFor([&] { return g.other->hasFocus(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"exit", "enter", "exit"}));
}

TEST(TStringGrid, AThrowingHandlerIsReportedAndTheGridGoesOn) {
  ErrorBoxRecorder boxes;
  ShownGrid g;
  TStringGrid& grid = *g.grid;
  // The exception does not escape the paint. It is reported in a box naming the event and the
  // message, and the grid keeps working, as the later SetRow shows.
  grid.OnDrawCell = [](TObject*, int32_t, int32_t, const TRect&, TGridDrawState) { throw std::runtime_error("boom"); };
  grid.Repaint();
  // Cleared before waiting, so repaints during the wait do not throw again.
  grid.OnDrawCell = nullptr;
  // The report may arrive through the event loop, so it is waited for.
  EXPECT_TRUE(WaitFor([&] { return !boxes.Texts().empty(); }));
  EXPECT_EQ(boxes.Texts().front(), "TStringGrid OnDrawCell : boom");
  grid.SetRow(3);
  EXPECT_EQ(grid.Row(), 3);
}

TEST(TStringGrid, GrowingRowByRowKeepsTheViewAndTheSelection) {
  ShownGrid g(4, 2);
  TStringGrid& grid = *g.grid;
  for (int32_t i = 0; i < 500; ++i) {
    // Each new row is added at the end and filled, as a load that grows the grid row by row does.
    // Neither the current row nor the top row moves.
    grid.SetRowCount(grid.RowCount() + 1);
    grid.SetRows(grid.RowCount() - 1, {"", "a" + std::to_string(i), "b", "c"});
  }
  EXPECT_EQ(grid.RowCount(), 502);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  // The bar's range covers the 501 non-fixed rows less those in view.
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 502 - 1 - grid.VisibleRowCount());
  EXPECT_EQ(grid.Cells(1, 501), "a499");
}
