// The order the grid lists the rows in, shown by an arrow and named on the status line, and
// rows taken out of the list and put back: the real window offscreen, driven by key events and
// mouse clicks, the answer handed over as the link would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "ledra_unit.h"
#include "lmystringgrid_unit.h"
#include "lset_aside_window.h"
#include "tstringgrid.h"
#include "window_test_support.h"

namespace {

// Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids, listed in this order of their port.
const char* const kRows =
    "FA10210;02/11/2026;0520;ALPHA;100,00;120,00;1,00;1;"
    "FA10214;03/11/2026;0430;BETA;10,00;12,00;2,00;1;"
    "FA10211;04/11/2026;0520;GAMMA;20,00;24,00;3,00;1;"
    "FA10213;05/11/2026;0520;DELTA;30,00;36,00;4,00;1;"
    "FA1212;06/11/2026;0520;EPSILON;1,00;1,20;0,00;1";  // set aside: FA10212 mistyped

class Order : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    fNow = QDateTime(QDate(2026, 12, 10), QTime(9, 0));  // the picker shows November 2026
    WriteTemplate("; modele\r\n");
    // Nothing is requested: a port nobody answers on.
    WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=9\r\n");
  }

  // Shown and active, as on the desktop: the window's shortcuts need an active window.
  TLedraTVA_Form& OpenWithList() {
    TLedraTVA_Form& form = Open();
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    OnReceiveGestion("GRILLEFACTURES", kRows);
    return form;
  }
  TMyStringGrid& Grid() { return *myTransfert_Compta_StringGrid; }
  std::vector<std::string> Numbers() {
    std::vector<std::string> out;
    for (int32_t r = Grid().GetFixedRows(); r < Grid().GetRowCount(); ++r)
      out.push_back(Grid().GetCellFromColName("Facture", r));
    return out;
  }
  int32_t RowOf(const std::string& number) {
    for (int32_t r = Grid().GetFixedRows(); r < Grid().GetRowCount(); ++r)
      if (Grid().GetCellFromColName("Facture", r) == number) return r;
    return -1;
  }
  std::string Status() const { return fForm->Status_Label->text().toStdString(); }
  // A key as the keyboard delivers it to the grid, which has the focus.
  void PressOnGrid(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    fForm->Transfert_Compta_StringGrid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), fForm->Transfert_Compta_StringGrid);
    QTest::keyClick(fForm->Transfert_Compta_StringGrid, static_cast<Qt::Key>(key), modifiers);
  }
  void ClickTitle(const char* title) {
    TStringGrid* control = fForm->Transfert_Compta_StringGrid;
    const TRect r = control->CellRect(Grid().FindColIndex(title), 0);
    QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }
  // Dark pixels in the upper and the lower half of a title's right margin, where the arrow goes.
  std::pair<int, int> ArrowInk(const char* title) {
    TStringGrid* control = fForm->Transfert_Compta_StringGrid;
    const QImage shot = control->viewport()->grab().toImage();
    const TRect r = control->CellRect(Grid().FindColIndex(title), 0);
    const int middle = (r.Top + r.Bottom) / 2;
    int upper = 0, lower = 0;
    for (int x = r.Right - 13; x < r.Right - 2; ++x)
      for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
        if (qGray(shot.pixel(x, y)) < 96) ++(y < middle ? upper : lower);
    return {upper, lower};
  }
};

}  // namespace

TEST_F(Order, AnArrowOnTheSortedColumnsTitleAndTheOrderOnTheStatusLine) {
  TLedraTVA_Form& form = OpenWithList();
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10210", "FA10214", "FA10211", "FA10213"}));
  EXPECT_EQ(form.SortColumn(), Grid().FindColIndex("Port"));
  EXPECT_TRUE(Status().ends_with(" - ordre\u00A0: Port croissant")) << Status();
  // Pointing up, wider at the bottom; no arrow on the other titles.
  auto [upper, lower] = ArrowInk("Port");
  EXPECT_GT(lower, upper);
  EXPECT_GT(upper, 0);
  EXPECT_EQ(ArrowInk("Poids"), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(ArrowInk("Facture"), (std::pair<int, int>{0, 0}));

  // A click on a title sorts on that column in the direction it keeps; a second click on the
  // same title reverses it. The arrow and the line follow each sort.
  const struct {
    const char* title;
    const char* order;
    std::vector<std::string> numbers;
    bool ascending;
  } clicks[] = {
      {"Facture", "Facture croissant", {"FA10210", "FA10211", "FA10213", "FA10214"}, true},
      {"Facture", "Facture décroissant", {"FA10214", "FA10213", "FA10211", "FA10210"}, false},
      {"Port", "Port décroissant", {"FA10213", "FA10211", "FA10214", "FA10210"}, false},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.order);
    ClickTitle(c.title);
    EXPECT_EQ(Numbers(), c.numbers);
    EXPECT_EQ(form.SortColumn(), Grid().FindColIndex(c.title));
    EXPECT_EQ(form.SortAscending(), c.ascending);
    EXPECT_TRUE(Status().starts_with("Novembre 2026\u00A0: 4 factures listées, 1 écartée (1 numéro non conforme)"))
        << Status();
    EXPECT_TRUE(Status().ends_with(std::string(" - ordre\u00A0: ") + c.order)) << Status();
    std::tie(upper, lower) = ArrowInk(c.title);
    EXPECT_GT(c.ascending ? lower : upper, c.ascending ? upper : lower);
    EXPECT_EQ(ArrowInk(c.title == std::string("Port") ? "Facture" : "Port"), (std::pair<int, int>{0, 0}));
  }

  // The next answer is sorted on its own column, in the direction the clicks left.
  OnReceiveGestion("GRILLEFACTURES", kRows);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10213", "FA10211", "FA10214", "FA10210"}));
  EXPECT_TRUE(Status().ends_with(" - ordre\u00A0: Port décroissant")) << Status();
  // The missing number points to the row that may be it.
  EXPECT_TRUE(form.Status_Label->toolTip().contains("\nFA10212\u00A0: peut-être FA1212 (écartée)"))
      << form.Status_Label->toolTip().toStdString();
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(Order, DeleteTakesRowsOutAndCtrlZPutsTheLastBackAtItsPlace) {
  TLedraTVA_Form& form = OpenWithList();
  const std::vector<std::string> all = Numbers();

  Grid().SetRow(RowOf("FA10214"));
  PressOnGrid(Qt::Key_Delete);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10210", "FA10211", "FA10213"}));
  EXPECT_TRUE(Status().starts_with(
      "FA10214 retirée de la liste (Ctrl+Z pour la remettre) - Novembre 2026\u00A0: 3 factures listées, 2 écartées "
      "(1 numéro non conforme, 1 retirée de la liste)"))
      << Status();
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (2)");
  // A double-click does the same.
  const TRect cell = form.Transfert_Compta_StringGrid->CellRect(2, RowOf("FA10213"));
  const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  QTest::mouseClick(form.Transfert_Compta_StringGrid->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(form.Transfert_Compta_StringGrid->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10210", "FA10211"}));
  Grid().SetRow(RowOf("FA10210"));
  PressOnGrid(Qt::Key_Delete);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10211"}));
  EXPECT_EQ(form.RemovedRows().Size(), 3u);

  // Ctrl+Z in the memo undoes the memo's typing, not a removal.
  form.TransfertCompta_Memo->setFocus();
  QTest::keyClick(form.TransfertCompta_Memo, Qt::Key_X);
  EXPECT_TRUE(form.TransfertCompta_Memo->toPlainText().contains('x'));
  QTest::keyClick(form.TransfertCompta_Memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(form.TransfertCompta_Memo->toPlainText().contains('x'));
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10211"}));

  // Each Ctrl+Z on the grid puts back the last row out, where it was.
  const struct {
    std::vector<std::string> numbers;
    const char* status;
  } undos[] = {
      {{"FA10210", "FA10211"}, "FA10210 remise dans la liste - Novembre 2026\u00A0: 2 factures listées, 3 écartées"},
      {{"FA10210", "FA10211", "FA10213"}, "FA10213 remise dans la liste - Novembre 2026\u00A0: 3 factures listées"},
      {all,
       "FA10214 remise dans la liste - Novembre 2026\u00A0: 4 factures listées, 1 écartée (1 numéro non conforme)"},
  };
  for (const auto& u : undos) {
    SCOPED_TRACE(u.status);
    PressOnGrid(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Numbers(), u.numbers);
    EXPECT_TRUE(Status().starts_with(u.status)) << Status();
    // The row put back is the current one.
    EXPECT_EQ(Grid().GetCellFromColName("Facture", Grid().GetRow()), std::string(u.status, 7));
  }
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (1)");
  EXPECT_TRUE(form.RemovedRows().Empty());
  // Nothing left to put back: the list stays as it is.
  PressOnGrid(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Numbers(), all);

  // A new answer starts afresh: what was removed from the last list is forgotten.
  Grid().SetRow(RowOf("FA10211"));
  PressOnGrid(Qt::Key_Delete);
  OnReceiveGestion("GRILLEFACTURES", kRows);
  EXPECT_TRUE(form.RemovedRows().Empty());
  PressOnGrid(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Numbers(), all);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(Order, TheWindowOfTheRowsSetAsidePutsRemovedRowsBack) {
  TLedraTVA_Form& form = OpenWithList();
  const std::vector<std::string> all = Numbers();
  for (const char* number : {"FA10211", "FA10210"}) {
    Grid().SetRow(RowOf(number));
    PressOnGrid(Qt::Key_Delete);
  }
  form.Ecartees_Button->click();
  TSetAsideWindow* w = form.SetAsideWindow();
  ASSERT_NE(w, nullptr);
  // In the answer's order. FA10212 is no longer within the listed range: FA1212 points to nothing.
  QStringList rows;
  for (int i = 0; i < w->Sorted->rowCount(); ++i)
    rows << w->Sorted->index(i, 0).data().toString() + " " + w->Sorted->index(i, 8).data().toString();
  EXPECT_EQ(rows,
            (QStringList{"FA10210 retirée de la liste", "FA10211 retirée de la liste", "FA1212 numéro non conforme"}));
  EXPECT_FALSE(w->Remettre_Button->isEnabled());

  // Enabled only while a removed row is among those selected.
  QItemSelectionModel* selection = w->Table->selectionModel();
  const auto select = [&](std::initializer_list<int> chosen) {
    selection->clearSelection();
    for (const int r : chosen)
      selection->select(w->Sorted->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  select({2});
  EXPECT_FALSE(w->Remettre_Button->isEnabled());
  select({1, 2});
  EXPECT_TRUE(w->Remettre_Button->isEnabled());
  w->Remettre_Button->click();
  // The first out, back at its place while the one removed after it stays out.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA10214", "FA10211", "FA10213"}));
  EXPECT_TRUE(Status().starts_with("FA10211 remise dans la liste - Novembre 2026\u00A0: 3 factures listées"))
      << Status();
  // The window followed: the row put back is gone from it, nothing is selected.
  EXPECT_EQ(w->Sorted->rowCount(), 2);
  EXPECT_FALSE(w->Remettre_Button->isEnabled());
  // Ctrl+Z puts back what is left.
  PressOnGrid(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Numbers(), all);
  EXPECT_TRUE(fBoxes.Texts().empty());
}
