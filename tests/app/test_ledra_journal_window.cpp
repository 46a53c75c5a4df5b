// The main window with its export journal: a real SQLite file in a temporary folder, lists
// from the real simulator, the real boxes answered as a user does, a restart being a new
// window on the same journal file.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "ledra_unit.h"
#include "lexport_journal.h"
#include "link_test_support.h"
#include "ljournal_window.h"
#include "lmemo.h"
#include "lmystringgrid_unit.h"
#include "lset_aside_window.h"
#include "ltextcodec.h"
#include "modal_driver.h"
#include "served_window_test.h"

namespace fs = std::filesystem;

namespace {

// Upper bound in milliseconds for each list request to be answered.
constexpr int kDeadlineMs = 10000;
// The template holds no EntreNumFact line, so Numbers() sees only the lines that generation added.
const std::string kTemplate = "; modele\r\n";

// February 2024, as saved the first time.
const std::string kFirstList =
    "FA11000;15/02/2024;0520;ALPHA;10,00;12,00;1,00;0,5\n"
    "FA12000;16/02/2024;0430;BETA;20,00;24,00;2,00;1,0\n"
    "FA13000;17/02/2024;0931;GAMMA;30,00;36,00;3,00;1,5\n";
// The same month later: FA12000's total changed, FA14000 is new.
const std::string kSecondList =
    "FA11000;15/02/2024;0520;ALPHA;10,00;12,00;1,00;0,5\n"
    "FA12000;16/02/2024;0430;BETA;20,00;25,00;2,00;1,0\n"
    "FA13000;17/02/2024;0931;GAMMA;30,00;36,00;3,00;1,5\n"
    "FA14000;18/02/2024;0598;DELTA;40,00;48,00;4,00;2,0\n";

// SetUp leaves every test with the template written and kFirstList served. A test that needs
// another list serves it before its next Restart.
class JournalWindow : public ServedWindowTest {
protected:
  void SetUp() override {
    ServedWindowTest::SetUp();
    WriteTemplate(kTemplate);
    Serve(kFirstList);
  }
  // A simulator serving these invoices and no credit note.
  void Serve(const std::string& factures) { ServedWindowTest::Serve(factures, ""); }
  // A new window, as after a restart.
  TLedraTVA_Form& Restart() {
    // The old window is dropped before WindowTest::Open builds the new one into fForm, so two
    // windows never coexist over the journal.
    fForm.reset();
    WindowTest::Open().show();
    return *fForm;
  }
  void SaveAs(const fs::path& target) {
    // The provider stands in for the save dialog. Each call is counted in fAsked and returns
    // target, captured by value. Tests therefore check whether a file name was asked for, and how
    // often.
    TSaveDialog::SetFileNameProvider([this, target](QWidget*) {
      ++fAsked;
      return QString::fromStdString(target.string());
    });
  }
  // The numbers the memo enters, in the memo's order.
  std::vector<std::string> Numbers() {
    std::vector<std::string> numbers;
    for (const std::string& line : MemoLines(fForm->TransfertCompta_Memo))
      if (line.rfind("EntreNumFact(\"", 0) == 0) numbers.push_back(line.substr(14, line.size() - 16));
    // Sorting makes the comparison ignore generation order, so expected vectors are written in
    // ascending order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  QString Status() { return fForm->Status_Label->text(); }
  // The first list generated and saved, in a window since closed.
  void SaveFirstList() {
    // The save is made by a window that the test's own later Restart discards. What follows then
    // sees the first list only through the journal file.
    TLedraTVA_Form& form = Restart();
    ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
    form.GenererScript_Button->click();
    SaveAs(fDir.File("premier.au3"));
    ASSERT_TRUE(form.SaveScript());
    ASSERT_TRUE(fs::exists(fDir.File("premier.au3")));
  }

  // The count runs across the whole test, so expected values are totals since SetUp.
  int fAsked = 0;
};

}  // namespace

TEST_F(JournalWindow, AListAlreadyExportedAsksWhatToAdd) {
  SaveFirstList();
  // Every window restarted from here on requests kSecondList, while the journal holds the save of
  // kFirstList.
  Serve(kSecondList);
  const struct {
    const char* answer;
    std::vector<std::string> numbers;
    const char* status;
  } cases[] = {
      {"Ignorer les documents déjà exportés",
       {"FA14000"},
       "1 facture ajoutée au script\u00A0; 3 déjà exportés ignorés"},
      {"Tout ajouter", {"FA11000", "FA12000", "FA13000", "FA14000"}, "4 factures ajoutées au script"},
      {"Annuler", {}, "Génération annulée\u00A0: rien n'a été ajouté au script"},
  };
  // No case saves, so the journal keeps only the first save. Each restarted window therefore meets
  // the same box and the same split.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    TLedraTVA_Form& form = Restart();
    ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
    // The split traced: FA11000 and FA13000 are unchanged (2 exported). FA14000 is unknown (1
    // new). FA12000's total went from 24,00 to 25,00 (1 modified).
    EXPECT_TRUE(Status().endsWith("\u00A0; 2 déjà exportées, 1 nouvelle, 1 modifiée")) << Status().toStdString();
    BoxAnswerer user({c.answer});
    form.GenererScript_Button->click();
    // Exactly one box opens per generation, whatever the answer.
    ASSERT_EQ(user.Seen().size(), 1u);
    const BoxAnswerer::TSeen& box = user.Seen()[0];
    // The exported ones with the script that holds them; the modified one apart.
    EXPECT_TRUE(box.Text.contains("2 documents déjà exportés dans un script enregistré\u00A0: FA"))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains("premier.au3")) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains("1 modifié depuis l'export\u00A0: à corriger à la main\u00A0: FA12000."))
        << box.Text.toStdString();
    // A document not yet exported is never named in the box.
    EXPECT_FALSE(box.Text.contains("FA14000"));
    EXPECT_EQ(box.Buttons.size(), 3);
    EXPECT_EQ(box.Default, "Ignorer les documents déjà exportés");
    EXPECT_EQ(Numbers(), c.numbers);
    // Ignoring counts both the exported and the modified documents as skipped: 4 listed minus 1
    // added gives 3 ignored.
    EXPECT_EQ(Status(), c.status);
  }
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(JournalWindow, AFreshJournalAsksNothingAndTheJournalWindowListsTheSave) {
  TLedraTVA_Form& form = Restart();
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  // A journal that knows none of the listed documents adds nothing to the month's line.
  EXPECT_FALSE(Status().contains("nouvelle")) << Status().toStdString();
  {
    // An answerer with no answers: an empty Seen() proves that no box opened.
    BoxAnswerer none;
    form.GenererScript_Button->click();
    EXPECT_TRUE(none.Seen().empty());
  }
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA11000", "FA12000", "FA13000"}));
  SaveAs(fDir.File("premier.au3"));
  ASSERT_TRUE(form.SaveScript());

  // The journal window is made only by the button, so it does not exist before the first click.
  ASSERT_EQ(form.JournalWindow(), nullptr);
  form.Journal_Button->click();
  ASSERT_NE(form.JournalWindow(), nullptr);
  EXPECT_TRUE(form.JournalWindow()->isVisible());
  ASSERT_EQ(form.JournalWindow()->Exports->rowCount(), 1);
  // The one save recorded holds the three generated invoices, confirmed once the file was written.
  EXPECT_EQ(form.JournalWindow()->Exports->ExportAt(0)->Factures, 3);
  EXPECT_EQ(form.JournalWindow()->Exports->ExportAt(0)->Status, TExportStatus::Confirmed);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(JournalWindow, AnUnusableJournalIsToldAndSaveAsksFirst) {
  // The file is written before Restart, so the new window opens filler bytes followed by text that
  // is no SQLite database.
  fJournalDir.Write("journal.sqlite", std::string(4096, '\x5A') + "not a database");
  TLedraTVA_Form& form = Restart();
  ASSERT_NE(form.Journal(), nullptr);
  EXPECT_FALSE(form.Journal()->Available());
  EXPECT_TRUE(Status().startsWith("Journal indisponible\u00A0: ")) << Status().toStdString();
  // The warning shows in a colour other than the window's ordinary text colour.
  EXPECT_NE(form.Status_Label->palette().color(QPalette::WindowText), form.palette().color(QPalette::WindowText));

  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  form.GenererScript_Button->click();
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"FA11000", "FA12000", "FA13000"}));
  SaveAs(fDir.File("sans_journal.au3"));
  {
    BoxAnswerer user({"Annuler"});
    // Refusing the box ends the save before the file name is asked for: fAsked stays 0 and no file
    // appears.
    EXPECT_FALSE(form.SaveScript());
    ASSERT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(user.Seen()[0].Text,
              "Le journal est indisponible\u00A0: ce script ne sera pas noté. Enregistrer quand même\u00A0?");
    EXPECT_EQ(user.Seen()[0].Default, "Annuler");
    EXPECT_EQ(fAsked, 0);
    EXPECT_FALSE(fs::exists(fDir.File("sans_journal.au3")));
  }
  {
    BoxAnswerer user({"Enregistrer quand même"});
    // Accepting goes on to ask for the name once and writes the script.
    EXPECT_TRUE(form.SaveScript());
    EXPECT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(fAsked, 1);
    EXPECT_TRUE(fs::exists(fDir.File("sans_journal.au3")));
  }
  // The damaged file is left as it was.
  EXPECT_EQ(ReadFileBytes(fJournalDir.File("journal.sqlite")), std::string(4096, '\x5A') + "not a database");
}

TEST_F(JournalWindow, ExportsLeftPendingByAStopAreSettledAtStartAndSaid) {
  const std::string bytes = "EntreNumFact(\"FA11000\")\r\n";
  const fs::path written = fDir.Write("ecrit.au3", bytes);
  TExportDocument document;
  document.Number = "FA11000";
  document.Date = "15/02/2024";
  {
    // A stop between the write and the confirmation, then one before the write.
    TExportJournal journal(JournalPath().toStdString());
    ASSERT_TRUE(journal.Available()) << journal.Problem();
    // Both BeginExport calls write into id, and only the last value survives; neither export is
    // confirmed.
    int64_t id = 0;
    std::string reason;
    ASSERT_TRUE(journal.BeginExport(written.string(), {document}, Sha256Hex(bytes), &id, &reason)) << reason;
    // The second export names a file that is never written. Together the two cover a stop after
    // the write and a stop before it.
    ASSERT_TRUE(journal.BeginExport(fDir.File("jamais.au3").string(), {document}, Sha256Hex(bytes), &id, &reason))
        << reason;
  }
  // The journal object is destroyed at the end of the block above, before the window opens the
  // same path.
  TLedraTVA_Form& form = Restart();
  EXPECT_TRUE(Status().contains("ecrit.au3")) << Status().toStdString();
  EXPECT_TRUE(Status().contains("jamais.au3")) << Status().toStdString();
  EXPECT_NE(form.Status_Label->palette().color(QPalette::WindowText), form.palette().color(QPalette::WindowText));
  const std::vector<TJournalExport> exports = form.Journal()->Exports();
  // Of the two pending exports, only one is left in Exports(), and it is Confirmed. The status
  // line names both files.
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].Status, TExportStatus::Confirmed);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// February later again: FA11000 as saved, FA12000 changed, FA13000 gone, FA14000 new.
const std::string kThirdList =
    "FA11000;15/02/2024;0520;ALPHA;10,00;12,00;1,00;0,5\n"
    "FA12000;16/02/2024;0430;BETA;20,00;25,00;2,00;1,0\n"
    "FA14000;18/02/2024;0598;DELTA;40,00;48,00;4,00;2,0\n";

TEST_F(JournalWindow, EachRowShowsWhatTheJournalKnowsAndTheAbsentAreSetAside) {
  SaveFirstList();
  Serve(kThirdList);
  TLedraTVA_Form& form = Restart();
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  // FA11000 is unchanged, FA14000 is new, FA12000's total changed, and FA13000, saved before, is
  // missing from kThirdList.
  EXPECT_TRUE(Status().endsWith("\u00A0; 1 déjà exportée, 1 nouvelle, 1 modifiée, 1 exportée absente de la réponse"))
      << Status().toStdString();

  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  TStringGrid* control = form.Transfert_Compta_StringGrid;
  // Returns -1 when the number is not listed, which the ASSERT_GT calls below rule out.
  auto rowOf = [&](const std::string& number) {
    for (int32_t r = grid.GetFixedRows(); r < grid.GetRowCount(); ++r)
      if (grid.GetCellFromColName("Facture", r) == number) return r;
    return -1;
  };
  // What the pointer shows over the row's total, as the bookkeeper reads it.
  auto hintOver = [&](const std::string& number) {
    // The pointer moves to the centre of the Total cell, found by integer halves of its rectangle,
    // and the grid's hint is read after the move.
    const TRect cell = control->CellRect(grid.FindColIndex("Total"), rowOf(number));
    QTest::mouseMove(control->viewport(), QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    return ToQString(control->Hint());
  };
  ASSERT_GT(rowOf("FA11000"), 0);
  ASSERT_GT(rowOf("FA14000"), 0);
  EXPECT_TRUE(hintOver("FA11000").startsWith("Exportée le ")) << hintOver("FA11000").toStdString();
  EXPECT_TRUE(hintOver("FA11000").endsWith(" dans premier.au3")) << hintOver("FA11000").toStdString();
  EXPECT_TRUE(hintOver("FA12000").startsWith("Modifiée depuis l'export du ")) << hintOver("FA12000").toStdString();
  // A new row has no mark text, and hovering over it shows exactly that empty text.
  EXPECT_EQ(hintOver("FA14000"), form.RowMarkText(rowOf("FA14000")));
  EXPECT_TRUE(form.RowMarkText(rowOf("FA14000")).isEmpty());

  // The tint on screen: the exported row's first data cell differs from the new row's.
  const QImage shot = control->viewport()->grab().toImage();
  auto leftEdge = [&](const std::string& number) {
    const TRect cell = control->CellRect(grid.GetFixedCols(), rowOf(number));
    return shot.pixelColor(cell.Left + 1, (cell.Top + cell.Bottom) / 2);
  };
  EXPECT_NE(leftEdge("FA11000"), leftEdge("FA14000"));
  EXPECT_NE(leftEdge("FA12000"), leftEdge("FA11000"));

  // The document gone from the answer, with its own reason, beside the rows set aside.
  form.Ecartees_Button->click();
  ASSERT_NE(form.SetAsideWindow(), nullptr);
  const TSetAsideModel* model = form.SetAsideWindow()->Model;
  bool found = false;
  for (int r = 0; r < model->rowCount(); ++r) {
    // The reason is read from the model's last column, and the number from column 0.
    const QString reason = model->data(model->index(r, model->columnCount() - 1)).toString();
    if (model->Cell(r, 0) == "FA13000") {
      found = true;
      EXPECT_TRUE(reason.startsWith("exportée le ")) << reason.toStdString();
      EXPECT_TRUE(reason.endsWith(" dans premier.au3, absente de la réponse")) << reason.toStdString();
    }
  }
  EXPECT_TRUE(found);

  // A row removed: the split follows the rows still listed.
  grid.SetRow(rowOf("FA11000"));
  // The handler removes the current row set just above, so the exported part of the split drops
  // out of the status line.
  form.Transfert_Compta_StringGridDblClick();
  EXPECT_TRUE(Status().endsWith("\u00A0; 1 nouvelle, 1 modifiée, 1 exportée absente de la réponse"))
      << Status().toStdString();
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(JournalWindow, ASaveMarksTheRowsItWroteAndACancelledExportUnmarksThem) {
  TLedraTVA_Form& form = Restart();
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  // The first data row comes right after the fixed rows.
  const int32_t first = myTransfert_Compta_StringGrid->GetFixedRows();
  EXPECT_TRUE(form.RowMarkText(first).isEmpty());
  form.GenererScript_Button->click();
  SaveAs(fDir.File("premier.au3"));
  ASSERT_TRUE(form.SaveScript());
  EXPECT_TRUE(form.RowMarkText(first).endsWith(" dans premier.au3")) << form.RowMarkText(first).toStdString();

  form.Journal_Button->click();
  ASSERT_NE(form.JournalWindow(), nullptr);
  {
    BoxAnswerer user({"Annuler l'export"});
    // The journal holds exactly one export here, so at(0) is the save just made.
    form.JournalWindow()->SelectExport(form.Journal()->Exports().at(0).Id);
    ASSERT_TRUE(form.JournalWindow()->CancelCurrentExport());
  }
  // Cancelling the export in the journal window also clears the mark on the row it covered.
  EXPECT_TRUE(form.RowMarkText(first).isEmpty()) << form.RowMarkText(first).toStdString();
}
