// The Journal window on a real journal file, driven offscreen: the exports newest first, the
// documents of the chosen one, the search by number, and the cancel with its question.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "lapp_info.h"
#include "ldata_folder.h"
#include "ledra_test_support.h"
#include "lini_manager_unit.h"
#include "ljournal_window.h"
#include "ltextcodec.h"
#include "modal_driver.h"

namespace {

// Reads the display text of one column down every row, so a whole column can be compared as one
// list.
QStringList Column(const QAbstractItemModel* model, int column) {
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
  return out;
}

// Reads the display text of one row across every column.
QStringList Row(const QAbstractItemModel* model, int row) {
  QStringList out;
  for (int c = 0; c < model->columnCount(); ++c) out << model->index(row, c).data().toString();
  return out;
}

// Clicks a row of a table as the user does.
void ClickRow(QTableView* table, int row) {
  // Aims at the centre of the row's column 1 cell and clicks the viewport, so the selection
  // changes through the view's own mouse handling.
  const QRect cell = table->visualRect(table->model()->index(row, 1));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Each test gets a journal file in a temporary folder, two confirmed exports and a question hook
// that records every question and answers with fAnswer.
class JournalWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TJournalOptions o;
    // The journal's clock reads fNow at each call, so setting fNow before a save or a cancel sets
    // the time stamped on it.
    o.Clock = [this] { return fNow; };
    fJournal = std::make_unique<TExportJournal>(fDir.File("journal.sqlite").string(), o);
    ASSERT_TRUE(fJournal->Available()) << fJournal->Problem();
    // Saved at the initial fNow, 03/11/2026 08:05, so October is the older of the two exports.
    fOctober = Save("saisie_factures_2026-10.au3",
                    {{TExportDocument::TKind::Facture, "FA100", "10/10/2026", "C001", "ALPHA", "1 000,00", "706100"}});
    // November's export is stamped 02/12/2026 09:30, the time every expected row and label below
    // shows.
    fNow = {2026, 12, 2, 9, 30, 0};
    fNovember = Save("saisie_factures-avoirs_2026-11.au3",
                     {{TExportDocument::TKind::Facture, "FA1100", "15/11/2026", "C001", "ALPHA", "100,00", "706100"},
                      {TExportDocument::TKind::Facture, "FA1101", "16/11/2026", "C002", "B\xC9TA", "50,50", "706100"},
                      {TExportDocument::TKind::Avoir, "AV100", "20/11/2026", "C001", "ALPHA", "-20,00", "709000"}});
    // The hook is static to the window class; the one it replaces is kept and restored in
    // TearDown, so it does not leak into other tests.
    fPrevious = TJournalWindow::SetQuestionHook([this](QWidget*, const QString& text, const QString& details) {
      fAsked << text + " | " + details;
      return fAnswer;
    });
  }
  void TearDown() override { TJournalWindow::SetQuestionHook(std::move(fPrevious)); }

  // Begins the export, writes its script file, then confirms it, and returns the export's id,
  // which stays 0 if the begin fails.
  int64_t Save(const std::string& name, const std::vector<TExportDocument>& docs) {
    int64_t id = 0;
    std::string reason;
    EXPECT_TRUE(fJournal->BeginExport(fDir.File(name).string(), docs, &id, &reason)) << reason;
    fDir.Write(name, "script\r\n");
    EXPECT_TRUE(fJournal->ConfirmExport(id, &reason)) << reason;
    return id;
  }

  TempDir fDir;
  TJournalTime fNow{2026, 11, 3, 8, 5, 0};
  std::unique_ptr<TExportJournal> fJournal;
  int64_t fOctober = 0, fNovember = 0;
  QStringList fAsked;
  // False by default: a cancel is kept unless a test says otherwise.
  bool fAnswer = false;
  TJournalWindow::TQuestion fPrevious;
};

}  // namespace

TEST_F(JournalWindowTest, ListsTheExportsNewestFirstBesideTheMainWindow) {
  QWidget main;
  TJournalWindow w(fJournal.get(), &main);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_TRUE(w.isWindow());
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.windowTitle(), "Journal des exports");
  EXPECT_EQ(w.Status_Label->text(), "2 exports dans " + QString::fromStdString(fJournal->Path()));
  ASSERT_EQ(w.Exports->rowCount(), 2);
  // Two invoices total 100,00 + 50,50 = 150,50; the one credit note of -20,00 is counted apart,
  // which gives the kind "FA+AV".
  EXPECT_EQ(Row(w.Exports, 0), (QStringList{"02/12/2026 09:30", "saisie_factures-avoirs_2026-11.au3", "11/2026",
                                            "FA+AV", "2", "150,50", "1", "-20,00", "confirmé"}));
  EXPECT_EQ(Column(w.Exports, 1).last(), "saisie_factures_2026-10.au3");
  EXPECT_EQ(w.Exports->headerData(5, Qt::Horizontal).toString(), "Total factures");
  EXPECT_EQ(w.Exports_Table->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The newest is chosen at once, with its documents below.
  EXPECT_EQ(w.CurrentExportId(), fNovember);
  EXPECT_EQ(Column(w.Documents, 1), (QStringList{"FA1100", "FA1101", "AV100"}));
  // The customer name is stored as code-page bytes (0xC9) and must come out as the Unicode letter
  // É.
  EXPECT_EQ(Row(w.Documents, 1),
            (QStringList{"FA", "FA1101", "16/11/2026", "C002", QString::fromUtf8("B\u00C9TA"), "50,50", "706100",
                         "02/12/2026 09:30", "saisie_factures-avoirs_2026-11.au3", "confirmé"}));
  EXPECT_EQ(w.Documents_Label->text(),
            "Documents de l'export du 02/12/2026 09:30 (saisie_factures-avoirs_2026-11.au3)\u00A0: 3");

  // Row 1 is October, the older export, since the list is newest first.
  ClickRow(w.Exports_Table, 1);
  EXPECT_EQ(w.CurrentExportId(), fOctober);
  EXPECT_EQ(Column(w.Documents, 1), QStringList{"FA100"});
}

TEST_F(JournalWindowTest, TheSearchFieldFindsADocumentInEveryExport) {
  TJournalWindow w(fJournal.get());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // "100" matches AV100 and FA1100 in November and FA100 in October; FA1101 holds no "100", so it
  // stays out.
  QTest::keyClicks(w.Search_Edit, "100");
  EXPECT_EQ(Column(w.Documents, 1), (QStringList{"AV100", "FA1100", "FA100"}));
  EXPECT_EQ(Column(w.Documents, 8).last(), "saisie_factures_2026-10.au3");
  EXPECT_EQ(w.Documents_Label->text(), "Documents dont le numéro contient «\u00A0100\u00A0»\u00A0: 3");
  // The field now holds "1001", which no document number contains.
  QTest::keyClicks(w.Search_Edit, "1");
  EXPECT_EQ(Column(w.Documents, 1), QStringList());
  // An empty field goes back to the documents of the chosen export.
  w.Search_Edit->clear();
  EXPECT_EQ(Column(w.Documents, 1), (QStringList{"FA1100", "FA1101", "AV100"}));
}

TEST_F(JournalWindowTest, CancellingAsksFirstThenMarksTheExportAndItsDocuments) {
  TJournalWindow w(fJournal.get());
  QSignalSpy cancelled(&w, &TJournalWindow::ExportCancelled);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.Annuler_Button->isEnabled());
  const TExportDocument fa1100{
      TExportDocument::TKind::Facture, "FA1100", "15/11/2026", "C001", "ALPHA", "100,00", "706100"};

  // Kept: nothing changes.
  fAnswer = false;
  QTest::mouseClick(w.Annuler_Button, Qt::LeftButton);
  ASSERT_EQ(fAsked.size(), 1);
  EXPECT_EQ(fAsked[0],
            "Annuler l'export du 02/12/2026 09:30 (saisie_factures-avoirs_2026-11.au3\u00A0: 2 factures, "
            "1 avoir)\u00A0? | À faire seulement si ce script n'a jamais été lancé. Ses documents ne seront "
            "plus comptés comme exportés\u00A0; l'export restera dans la liste, marqué annulé.");
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_EQ(fJournal->Lookup({fa1100}).at(0).State, TExportMatch::TState::Exported);

  fAnswer = true;
  // The cancel is stamped with this time, which the tooltip shows as 05/12/2026 14:02.
  fNow = {2026, 12, 5, 14, 2, 0};
  QTest::mouseClick(w.Annuler_Button, Qt::LeftButton);
  ASSERT_EQ(cancelled.count(), 1);
  EXPECT_EQ(cancelled.at(0).at(0).toLongLong(), fNovember);
  // Once the export is cancelled, FA1100 is looked up as new again, as if never exported.
  EXPECT_EQ(fJournal->Lookup({fa1100}).at(0).State, TExportMatch::TState::New);
  // Still listed, still chosen, marked and greyed; its documents stay shown.
  EXPECT_EQ(w.Exports->rowCount(), 2);
  EXPECT_EQ(w.CurrentExportId(), fNovember);
  EXPECT_EQ(w.Exports->index(0, 8).data().toString(), "annulé");
  EXPECT_EQ(w.Exports->index(0, 8).data(Qt::ToolTipRole).toString(), "Annulé le 05/12/2026 14:02");
  EXPECT_EQ(w.Exports->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
  EXPECT_EQ(Column(w.Documents, 9), (QStringList{"annulé", "annulé", "annulé"}));
  EXPECT_EQ(w.Status_Label->text(),
            "Export du 02/12/2026 09:30 annulé\u00A0: ses documents (2 factures, 1 avoir) ne sont "
            "plus comptés comme exportés.");
  EXPECT_FALSE(w.Annuler_Button->isEnabled());
  // A cancelled export cannot be cancelled again: the call fails without asking, so the count of
  // questions stays at 2.
  EXPECT_FALSE(w.CancelCurrentExport());
  EXPECT_EQ(fAsked.size(), 2);

  // The other one can still be cancelled.
  ClickRow(w.Exports_Table, 1);
  EXPECT_TRUE(w.Annuler_Button->isEnabled());
}

TEST_F(JournalWindowTest, TheQuestionIsARealBoxThatKeepsTheExportByDefault) {
  // With no hook, the window shows a real message box, which BoxAnswerer answers by pressing the
  // named button.
  TJournalWindow::SetQuestionHook(nullptr);
  TJournalWindow w(fJournal.get());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  {
    BoxAnswerer answers({"Garder l'export"});
    QTest::mouseClick(w.Annuler_Button, Qt::LeftButton);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].Default, "Garder l'export");
    EXPECT_EQ(answers.Seen()[0].Escape, "Garder l'export");
    // The platform's style sets the button order, so the names are sorted before they are
    // compared.
    QStringList buttons = answers.Seen()[0].Buttons;  // in the order of the platform's style
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Annuler l'export", "Garder l'export"}));
  }
  EXPECT_EQ(w.Exports->index(0, 8).data().toString(), "confirmé");
  BoxAnswerer answers({"Annuler l'export"});
  QTest::mouseClick(w.Annuler_Button, Qt::LeftButton);
  EXPECT_EQ(w.Exports->index(0, 8).data().toString(), "annulé");
}

TEST_F(JournalWindowTest, AJournalThatCannotBeUsedIsSaidAndNothingIsOffered) {
  TempDir other;
  // 4096 bytes of 'x' make a file the journal cannot open, so Problem holds the reason.
  other.Write("journal.sqlite", std::string(4096, 'x'));
  TExportJournal broken(other.File("journal.sqlite").string());
  TJournalWindow w(&broken);
  EXPECT_EQ(w.Status_Label->text(), ToQString(broken.Problem()));
  EXPECT_TRUE(w.Status_Label->text().startsWith("Journal indisponible\u00A0: le fichier "));
  EXPECT_EQ(w.Exports->rowCount(), 0);
  EXPECT_FALSE(w.Annuler_Button->isEnabled());
  QTest::keyClicks(w.Search_Edit, "FA");
  EXPECT_EQ(w.Documents->rowCount(), 0);

  // A null journal is said as such rather than left blank.
  TJournalWindow none(nullptr);
  EXPECT_EQ(none.Status_Label->text(), "Journal indisponible\u00A0: aucun journal n'est ouvert");
}

TEST_F(JournalWindowTest, TheWindowFollowsAnotherSaveOnRefresh) {
  TJournalWindow w(fJournal.get());
  // October is chosen before a newer export appears, to check that Refresh keeps the choice while
  // the list gains a row on top.
  w.SelectExport(fOctober);
  fNow = {2026, 12, 20, 8, 0, 0};
  Save("decembre.au3", {{TExportDocument::TKind::Facture, "FA1200", "01/12/2026", "C001", "ALPHA", "1,00", "706100"}});
  w.Refresh();
  EXPECT_EQ(Column(w.Exports, 1).first(), "decembre.au3");
  EXPECT_EQ(w.CurrentExportId(), fOctober);  // the choice is kept
}

// A [Journal] Fichier entry sets the path; without it, or with no settings at all, the journal
// lives in the user's data folder.
TEST(JournalPath, TheSettingMovesTheJournalElseItLivesInTheUsersDataFolder) {
  TempDir dir;
  const TIniManager with(dir.Write("a.ini", "[Journal]\r\nFichier=/srv/compta/ledra.sqlite\r\n").string());
  const TIniManager without(dir.Write("b.ini", "[general]\r\nGestionServerPort=5000\r\n").string());
  EXPECT_EQ(JournalFilePath(&with), "/srv/compta/ledra.sqlite");
  EXPECT_EQ(JournalFilePath(&without), DefaultJournalPath());
  EXPECT_EQ(JournalFilePath(nullptr), DefaultJournalPath());
  EXPECT_EQ(DefaultJournalPath(), UserDataFolder() + "/journal.sqlite");
}
