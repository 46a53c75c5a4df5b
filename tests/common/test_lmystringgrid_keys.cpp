// The typed grid's keys with the in-cell editor, and the handlers it only passes on, through
// real input events on the offscreen platform.

#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "lmystringgrid_test_support.h"

namespace {

using KeysTest = GridTest;

// --- keys and the editor -----------------------------------------------------------------

// Qt gives a key the line editor ignores back to the editor's parents, the grid among them.
TEST_F(KeysTest, EveryKeyWithTheEditorOpenIsTakenOnce) {
  TMyStringGrid& g = Wrap(4, 40);
  Show();
  std::vector<Qt::Key> keys;
  for (int k = Qt::Key_F1; k <= Qt::Key_F35; ++k) keys.push_back(Qt::Key(k));
  for (Qt::Key k : {Qt::Key_Insert, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) keys.push_back(k);
  for (const bool toEditor : {true, false}) {
    for (const Qt::Key key : keys) {
      grid->MoveTo(1, 20);
      g.SetCell(1, 20, "abc");
      grid->SetEditorMode(true);
      ASSERT_TRUE(grid->EditorMode());
      QTest::keyClick(toEditor ? static_cast<QWidget*>(grid->Editor()) : grid.get(), key);
      EXPECT_EQ(grid->Cells(1, 20), "abc") << (toEditor ? "editor " : "grid ") << key;
    }
  }
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(KeysTest, F2EmptiesTheCellAndLeavesTheEditorOpenOnIt) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCell(1, 1, "old text");
  Show();
  QTest::keyClick(grid.get(), Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "");
  QTest::keyClick(grid->Editor(), Qt::Key_N);
  QTest::keyClick(grid->Editor(), Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "n");
}

// Enter confirms and Escape cancels whatever characters the cell allows.
TEST_F(KeysTest, EnterAndEscapeWorkInACellThatAllowsOnlySomeCharacters) {
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCell(1, 1, "5");
  g.SetCellAuthorizedChar(1, 1, "0123456789");
  Show();
  QTest::keyClick(grid.get(), Qt::Key_7);
  ASSERT_TRUE(grid->EditorMode());
  QTest::keyClick(grid->Editor(), Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "7");

  QTest::keyClick(grid.get(), Qt::Key_Return);  // opens the editor on the present text
  ASSERT_TRUE(grid->EditorMode());
  QTest::keyClick(grid->Editor(), Qt::Key_8);
  ASSERT_EQ(grid->Cells(1, 1), "78");
  QTest::keyClick(grid->Editor(), Qt::Key_Escape);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(1, 1), "7");
  // Other control characters stay subject to the filter.
  QTest::keyClick(grid.get(), Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  QTest::keyClick(grid->Editor(), Qt::Key_1);
  QTest::keyClick(grid->Editor(), Qt::Key_Backspace);
  EXPECT_EQ(grid->Cells(1, 1), "1");
}

// With every data row gone the current row is the title row: typing must not touch it.
TEST_F(KeysTest, KeysOnAGridWithoutDataRowsLeaveTheTitlesAlone) {
  TMyStringGrid& g = Wrap(4, 1);
  g.SetColName(1, "Port");
  Show();
  ASSERT_EQ(grid->Row(), 0);
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_F2, Qt::Key_5, Qt::Key_Return, Qt::Key_Space}) {
    QTest::keyClick(grid.get(), key);
    EXPECT_EQ(grid->Cells(1, 0), "Port") << key;
    EXPECT_FALSE(grid->EditorMode()) << key;
  }
  EXPECT_TRUE(errors.Texts().empty());
}

// --- handlers passed on as they are --------------------------------------------------------

TEST_F(KeysTest, TheWheelReachesTheWindowsHandlersWithItsHandledFlag) {
  std::vector<std::string> calls;
  bool handle = false;
  grid->OnMouseWheelDown = [&](TObject* sender, TShiftState shift, TPoint p, bool& handled) {
    calls.push_back("down " + std::to_string(sender == grid.get()) + " " +
                    std::to_string(shift.testFlag(Qt::ShiftModifier)) + " " + std::to_string(p.X) + "," +
                    std::to_string(p.Y));
    handled = handle;
  };
  grid->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint p, bool& handled) {
    calls.push_back("up " + std::to_string(p.X) + "," + std::to_string(p.Y));
    handled = handle;
  };
  TMyStringGrid& g = Wrap(4, 200);
  Show();
  const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(40, 50);
    QWheelEvent e(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &e);
  };
  wheel(-120, Qt::ShiftModifier);
  ASSERT_GT(grid->TopRow(), 1);  // not handled: the control scrolls
  const int32_t top = grid->TopRow();
  handle = true;  // handled by the window: the control leaves its view alone
  wheel(-120);
  wheel(120);
  EXPECT_EQ(grid->TopRow(), top);
  EXPECT_EQ(calls, (Texts{"down 1 1 40,50", "down 1 0 40,50", "up 40,50"}));
  EXPECT_EQ(g.GetCell(1, 1), "");
  EXPECT_TRUE(errors.Texts().empty());
}

// The editor shows what the window's handler makes of the cell's text, and the window hears
// of every text typed; the typed grid changes neither.
TEST_F(KeysTest, EditTextsReachTheWindowsHandlersByReference) {
  std::vector<std::string> gets;
  std::vector<std::string> sets;
  grid->OnGetEditText = [&](TObject* sender, int32_t c, int32_t r, std::string& value) {
    gets.push_back(std::to_string(sender == grid.get()) + " " + std::to_string(c) + "," + std::to_string(r) + "=" +
                   value);
    value = "<" + value + ">";
  };
  grid->OnSetEditText = [&](TObject*, int32_t c, int32_t r, const std::string& value) {
    sets.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + value);
  };
  TMyStringGrid& g = Wrap(4, 4);
  g.SetCell(2, 3, "12");
  Show();
  grid->MoveTo(2, 3);
  grid->SetEditorMode(true);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Editor()->text(), "<12>");
  QTest::keyClick(grid->Editor(), Qt::Key_5);
  QTest::keyClick(grid->Editor(), Qt::Key_Escape);
  EXPECT_EQ(g.GetCell(2, 3), "12");
  EXPECT_EQ(gets, Texts{"1 2,3=12"});
  EXPECT_EQ(sets, (Texts{"2,3=<12>5", "2,3=12"}));
  EXPECT_TRUE(errors.Texts().empty());
}

}  // namespace
