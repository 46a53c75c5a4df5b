// The window of the rows set aside on its own: its table, its sorting, and what it copies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include "ledra_test_support.h"
#include "lset_aside_window.h"
#include "ltextcodec.h"

namespace {

// The window adds a fifth column, "Motif", after these four titles.
const std::vector<std::string> kTitles = {"Facture", "Date", "Societe", "Total"};

// The rows are chosen to test sorting and copying. They include a lowercase number, a date with
// dashes, a CP1252 É with a tab inside one cell, and an amount that is no number.
std::vector<TSetAsideRow> Rows() {
  return {
      {{"fa10212", "04/11/2026", "ALPHA", "100,00"}, Cp1252("numéro non conforme")},
      {{"FA10214", "07-11-2026", "B\xC9TA\tSUD", "9,50"}, "date illisible"},
      {{"FA1213", "31/10/2026", "GAMMA", "20,00"}, Cp1252("numéro non conforme")},
      {{"FA10230", "02/11/2026", "DELTA", "abc"}, "date illisible"},
  };
}

// The values are read through the sort proxy, so they come back in the order the view shows.
QStringList Column(const TSetAsideWindow& w, int column) {
  QStringList out;
  for (int r = 0; r < w.Sorted->rowCount(); ++r) out << w.Sorted->index(r, column).data().toString();
  return out;
}

}  // namespace

// The window has a parent, yet it is its own top-level, non-modal window. The É byte shows as
// Unicode, and the tab stays in the model's cell. Editing is blocked both by the view's triggers
// and by the model's flags.
TEST(SetAsideWindow, ShowsTheCellsAndTheReasonReadOnlyAndApartFromTheMainWindow) {
  QWidget main;
  TSetAsideWindow w(&main);
  w.SetContent("Factures écartées - novembre 2026", "Numéros FA10210 à FA10220", kTitles, Rows());
  EXPECT_TRUE(w.isWindow());
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.windowTitle(), "Factures écartées - novembre 2026");
  EXPECT_EQ(w.Summary_Label->text(), "Numéros FA10210 à FA10220");
  ASSERT_EQ(w.Sorted->columnCount(), 5);
  EXPECT_EQ(w.Sorted->headerData(4, Qt::Horizontal).toString(), "Motif");
  EXPECT_EQ(w.Sorted->headerData(2, Qt::Horizontal).toString(), "Societe");
  EXPECT_EQ(Column(w, 0), (QStringList{"fa10212", "FA10214", "FA1213", "FA10230"}));
  EXPECT_EQ(Column(w, 4),
            (QStringList{"numéro non conforme", "date illisible", "numéro non conforme", "date illisible"}));
  EXPECT_EQ(w.Sorted->index(1, 2).data().toString(), QString::fromUtf8("B\u00C9TA\tSUD"));
  EXPECT_EQ(w.Table->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(w.Model->flags(w.Model->index(0, 0)) & Qt::ItemIsEditable);
}

// The window must be shown and exposed, because the click lands at the header section's on-screen
// position.
TEST(SetAsideWindow, SortsAmountsAsNumbersDatesAsDaysAndTheRestAsText) {
  TSetAsideWindow w;
  w.SetContent("t", "s", kTitles, Rows());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The user clicks a title, as in any list.
  auto clickTitle = [&](int column) {
    QHeaderView* header = w.Table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  clickTitle(3);
  // 9,50 before 20,00 and 100,00 (text order would put 100,00 first); "abc" is no number.
  EXPECT_EQ(Column(w, 3).mid(0, 3), (QStringList{"9,50", "20,00", "100,00"}));
  // Dates sort as days, so 31/10 comes before 02/11, although text order would put 02/11 first.
  clickTitle(1);
  EXPECT_EQ(Column(w, 1).mid(0, 2), (QStringList{"31/10/2026", "02/11/2026"}));
  clickTitle(4);
  EXPECT_EQ(Column(w, 4).first(), "date illisible");
}

// A real Ctrl+C is sent to the table, which needs the focus and a shown window.
TEST(SetAsideWindow, CopiesTheChosenRowsTabSeparatedInTheOrderShown) {
  TSetAsideWindow w;
  w.SetContent("t", "s", kTitles, Rows());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString header = "Facture\tDate\tSociete\tTotal\tMotif\n";
  // Nothing chosen: every row; a tab inside a cell becomes a blank, so the columns hold.
  w.Copier_Button->click();
  EXPECT_EQ(QApplication::clipboard()->text(),
            header + "fa10212\t04/11/2026\tALPHA\t100,00\tnuméro non conforme\n" +
                QString::fromUtf8("FA10214\t07-11-2026\tB\u00C9TA SUD\t9,50\tdate illisible\n") +
                "FA1213\t31/10/2026\tGAMMA\t20,00\tnuméro non conforme\n"
                "FA10230\t02/11/2026\tDELTA\tabc\tdate illisible\n");
  // Two rows chosen, after sorting on the number: those two, in the order shown, with Ctrl+C.
  w.Table->sortByColumn(0, Qt::DescendingOrder);
  // In descending order the lowercase fa10212 comes first and FA10214 last, so view rows 0 and 3
  // are those two.
  w.Table->selectRow(0);
  w.Table->selectionModel()->select(w.Sorted->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.Table->setFocus();
  // The clipboard is cleared so the text checked afterwards can only come from the key press.
  QApplication::clipboard()->clear();
  QTest::keyClick(w.Table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), header + "fa10212\t04/11/2026\tALPHA\t100,00\tnuméro non conforme\n" +
                                                   "FA10214\t07-11-2026\t" + QString::fromUtf8("B\u00C9TA SUD") +
                                                   "\t9,50\tdate illisible\n");
}
