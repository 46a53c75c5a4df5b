// The list's cells on screen: a long text is capped and cut with an ellipsis in its cell, whole
// under the pointer and everywhere it is used; titles are never cut, the grid empty or not.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QToolTip>
#include <string>

#include "lcsv_export.h"
#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "lmystringgrid_unit.h"
#include "ltextcodec.h"
#include "tstringgrid.h"
#include "window_test_support.h"

namespace {

const std::string kTemplate = "; modele\r\n";

// 173 bytes of a company name, accented letters included (Windows-1252).
std::string LongName() {
  std::string name = "SOCI\xC9T\xC9 COOP\xC9RATIVE DES PHARMACIENS R\xC9UNIS";
  while (name.size() < 173) name += " ET ASSOCI\xC9S";
  name.resize(173);
  return name;
}

class CellsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=9\r\n");
    WriteTemplate(kTemplate);
  }

  // The window on screen at that size, its events handled.
  TLedraTVA_Form& Shown(int width, int height) {
    TLedraTVA_Form& form = Open();
    form.show();
    form.resize(width, height);
    QCoreApplication::processEvents();
    return form;
  }

  // A February list of two invoices, the first to the long name.
  void ReceiveList(TLedraTVA_Form& form) {
    form.DateTimePicker1->setDate(QDate(2024, 2, 1));
    OnReceiveGestion("GRILLEFACTURES", "FA12345;15/02/2024;0520;" + LongName() +
                                           ";100,00;120,00;5,00;1,0;"
                                           "FA12346;16/02/2024;0931;BETA;2000,00;2400,00;0,00;12,5");
    QCoreApplication::processEvents();
  }

  static int32_t Column(TStringGrid& grid, const char* title) {
    for (int32_t c = 0; c < grid.ColCount(); ++c)
      if (grid.Cells(c, 0) == title) return c;
    return -1;
  }
  static int32_t RowOf(TStringGrid& grid, const std::string& number) {
    for (int32_t r = 1; r < grid.RowCount(); ++r)
      if (grid.Cells(Column(grid, "Facture"), r) == number) return r;
    return -1;
  }
};

}  // namespace

// The long name no longer pushes the amounts out of the grid: its column is capped, whatever
// the window's width, while the grid's text, the script and the CSV file keep the whole name.
TEST_F(CellsTest, ALongNameIsCappedAndTheAmountsStayInView) {
  for (const QSize size : {QSize(800, 400), QSize(954, 594), QSize(1280, 800)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    TLedraTVA_Form& form = Shown(size.width(), size.height());
    ReceiveList(form);
    TStringGrid& grid = *form.Transfert_Compta_StringGrid;
    ASSERT_EQ(grid.RowCount(), 3);
    const int32_t societe = Column(grid, "Societe");
    const int32_t row = RowOf(grid, "FA12345");
    ASSERT_GE(societe, 0);
    ASSERT_GE(row, 1);
    EXPECT_LT(grid.ColWidths(societe), grid.Canvas()->TextWidth(LongName()) / 2);
    // Every column, the amounts with them, ends inside the visible part of the grid.
    for (const char* title : {"Sous-Total", "Total", "Port", "Poids"})
      EXPECT_LE(grid.CellRect(Column(grid, title), 0).Right, grid.viewport()->width()) << title;
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);

    // Shown cut, kept whole.
    const std::string shown = myTransfert_Compta_StringGrid->ShownCellText(societe, row);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\x85') << "the Windows-1252 ellipsis";
    EXPECT_EQ(LongName().substr(0, shown.size() - 1), shown.substr(0, shown.size() - 1));
    EXPECT_LE(grid.Canvas()->TextWidth(shown), grid.ColWidths(societe));
    EXPECT_EQ(grid.Cells(societe, row), LongName());
    // The short cells and the titles are drawn as they are.
    EXPECT_EQ(myTransfert_Compta_StringGrid->ShownCellText(societe, RowOf(grid, "FA12346")), "BETA");
    EXPECT_EQ(myTransfert_Compta_StringGrid->ShownCellText(societe, 0), "Societe");
    fForm.reset();
  }
}

TEST_F(CellsTest, TheScriptAndTheCsvFileHoldTheWholeName) {
  TLedraTVA_Form& form = Shown(800, 400);
  ReceiveList(form);
  form.GenererScript_Button->click();
  const std::string script = FromQString(form.TransfertCompta_Memo->toPlainText());
  EXPECT_NE(script.find(LongName()), std::string::npos);

  const std::string file = fDir.File("liste.csv").string();
  SetCsvNameProvider([&](QWidget*, const QString&) { return QString::fromStdString(file); });
  form.ExporterCsv_Button->click();
  SetCsvNameProvider(nullptr);
  EXPECT_NE(ReadFileBytes(file).find(";" + LongName() + ";"), std::string::npos);
}

// Drawn with "..." inside the cell, as the user sees it: the text stops short of the cell's
// right edge instead of running into it; the whole name comes up under the pointer.
TEST_F(CellsTest, TheCutCellEndsInsideItsColumnAndItsTooltipGivesTheWholeName) {
  TLedraTVA_Form& form = Shown(954, 594);
  ReceiveList(form);
  TStringGrid& grid = *form.Transfert_Compta_StringGrid;
  const int32_t societe = Column(grid, "Societe");
  const int32_t row = RowOf(grid, "FA12345");
  ASSERT_NE(grid.Row(), row) << "black text on white, not the selection's colours";
  const TRect cell = grid.CellRect(societe, row);
  const QImage image = grid.viewport()->grab().toImage();
  const auto inked = [&](int x) {
    for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
      if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
  };
  int inkedColumns = 0;
  for (int x = cell.Left + 1; x < cell.Right - 1; ++x) inkedColumns += inked(x) ? 1 : 0;
  EXPECT_GT(inkedColumns, (cell.Right - cell.Left) / 3) << "the cell shows text";
  // A text clipped at the edge leaves ink in the cell's last pixels; a cut one leaves its margin.
  EXPECT_FALSE(inked(cell.Right - 2));
  EXPECT_FALSE(inked(cell.Right - 3));

  const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  QTest::mouseMove(grid.viewport(), centre);
  EXPECT_EQ(grid.Hint(), LongName());
  QHelpEvent help(QEvent::ToolTip, centre, grid.viewport()->mapToGlobal(centre));
  QApplication::sendEvent(grid.viewport(), &help);
  EXPECT_EQ(QToolTip::text(), ToQString(LongName()));
  // A short cell has no tooltip of its own.
  const TRect number = grid.CellRect(Column(grid, "Facture"), row);
  QTest::mouseMove(grid.viewport(), QPoint((number.Left + number.Right) / 2, (number.Top + number.Bottom) / 2));
  EXPECT_EQ(grid.Hint(), "");
  QToolTip::hideText();
}

// Before any answer the grid holds only its titles. Its columns were once fitted before the
// titles were written, at the width the grid had while the window was being built: after a
// restart with the grid made narrow by the split, every column was 25 pixels ("actu" for
// "Facture"). Each column is now at least its title and the sort arrow beside it.
TEST_F(CellsTest, AnEmptyGridShowsEveryTitleWhole) {
  const struct {
    const char* name;
    QList<int> split;  // remembered from the last run; empty: none
    QSize window;
  } cases[] = {
      {"no remembered layout, wide window", {}, QSize(1280, 800)},
      {"narrow grid remembered, wide window", {260, 1000}, QSize(1280, 800)},
      {"narrow grid remembered, smallest window", {200, 590}, QSize(800, 400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings().clear();
    if (!c.split.isEmpty()) {
      TLedraTVA_Form& before = Shown(c.window.width(), c.window.height());
      before.GridMemo_Splitter->setSizes(c.split);
      before.close();
      fForm.reset();
    }
    TLedraTVA_Form& form = Shown(c.window.width(), c.window.height());
    TStringGrid& grid = *form.Transfert_Compta_StringGrid;
    ASSERT_EQ(grid.Cells(1, 0), "Facture");
    for (int32_t col = 1; col < grid.ColCount(); ++col) {
      const std::string& title = grid.Cells(col, 0);
      EXPECT_GE(grid.ColWidths(col), grid.Canvas()->TextWidth(title) + 12) << title;
    }
    fForm.reset();
  }
}
