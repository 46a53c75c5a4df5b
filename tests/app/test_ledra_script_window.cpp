// The script's checks and its save in the real window, fed by the real simulator, with the
// real boxes and dialogs answered as a user does.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "link_test_support.h"
#include "lmemo.h"
#include "lmystringgrid_unit.h"
#include "modal_driver.h"
#include "recording_export_store.h"
#include "served_window_test.h"
#include "tstringgrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDeadlineMs = 10000;
const std::string kTemplate = "; modele\r\nFunc EntreNumFact($n)\r\nEndFunc\r\n";

// February 2024: four invoices and three credit notes; the other rows are left out.
const std::string kFactures =
    "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5\n"
    "FA12346;03/03/2024;0430;BETA SAS;10,00;12,00;1,00;0,5\n"
    " FA22222 ;20/02/2024;0931;EPSILON;20,00;24,00;2,00;1,0\n"
    "FA33333;01/02/2024;0598;ETA;50,00;60,00;10,00;2,0\n"
    "FA44444;29/02/2024;0707;THETA;1,00;1,20;0,00;0,1\n";
const std::string kAvoirs =
    "AV1234;11/02/2024;0931;BETA SAS;20,00\n"
    "AV123;10/02/2024;0520;ALPHA SARL;50,00\n"
    "AV0999;14/02/2024;0934;ZULU;3,00\n"
    "AV555;15/03/2024;0520;W;1,00\n";

// What the script holds, written out byte by byte: as before any check existed, but for the
// number listed with blanks around it, written without them.
const std::string kInvoiceBlocksBytes =
    "\r\n"
    "EntreDate(\"29/02/2024\")\r\nEntreNumFact(\"FA44444\")\r\nEntreLib(\"THETA\")\r\n"
    "EntreCompte(\"0707\",\"THETA\")\r\nEntreSomme(\"1,20\")\r\nContrepartCompteBrouillard(707910)\r\n\r\n"
    "EntreDate(\"20/02/2024\")\r\nEntreNumFact(\"FA22222\")\r\nEntreLib(\"EPSILON\")\r\n"
    "EntreCompte(\"0931\",\"EPSILON\")\r\nEntreSomme(\"24,00\")\r\nContrepartCompteBrouillard(707920)\r\n\r\n"
    "EntreDate(\"15/02/2024\")\r\nEntreNumFact(\"FA12345\")\r\nEntreLib(\"ALPHA SARL\")\r\n"
    "EntreCompte(\"0520\",\"ALPHA SARL\")\r\nEntreSomme(\"120,50\")\r\nContrepartCompteBrouillard(707910)\r\n\r\n"
    "EntreDate(\"01/02/2024\")\r\nEntreNumFact(\"FA33333\")\r\nEntreLib(\"ETA\")\r\n"
    "EntreCompte(\"0598\",\"ETA\")\r\nEntreSomme(\"60,00\")\r\nContrepartCompteBrouillard(707910)\r\n\r\n";
const std::string kCreditBlocksBytes =
    "\r\n"
    "EntreDate(\"10/02/2024\")\r\nEntreNumFact(\"AV123\")\r\nEntreLib(\"ALPHA SARL\")\r\n"
    "EntreCompte(\"0520\",\"ALPHA SARL\")\r\nEntreSommeAvoir(\"50,00\")\r\nContrepartCompteBrouillard(707910)\r\n\r\n"
    "EntreDate(\"14/02/2024\")\r\nEntreNumFact(\"AV0999\")\r\nEntreLib(\"ZULU\")\r\n"
    "EntreCompte(\"0934\",\"ZULU\")\r\nEntreSommeAvoir(\"3,00\")\r\nContrepartCompteBrouillard(707920)\r\n\r\n"
    "EntreDate(\"11/02/2024\")\r\nEntreNumFact(\"AV1234\")\r\nEntreLib(\"BETA SAS\")\r\n"
    "EntreCompte(\"0931\",\"BETA SAS\")\r\nEntreSommeAvoir(\"20,00\")\r\nContrepartCompteBrouillard(707920)\r\n\r\n";

class ScriptWindow : public ServedWindowTest {
protected:
  void SetUp() override {
    ServedWindowTest::SetUp();
    WriteTemplate(kTemplate);
    Serve(kFactures, kAvoirs);
  }
  // Another simulator, serving these invoices; before Open().
  void ServeFactures(const std::string& rows) { Serve(rows, kAvoirs); }
  // Another simulator, serving `count` invoices of one client dated 15/02/2024, numbered from
  // `first`, each with this sub-total and total; before Open().
  void ServeLikeInvoices(int count, int first, const std::string& subTotal, const std::string& total) {
    std::string rows;
    for (int i = 0; i < count; ++i)
      rows +=
          "FA" + std::to_string(first + i) + ";15/02/2024;0520;ALPHA SARL;" + subTotal + ";" + total + ";5,00;1,5\n";
    ServeFactures(rows);
  }
  // The window on screen with the invoices listed; the memo's lines before any generation.
  std::vector<std::string> OpenWithInvoicesListed() {
    TLedraTVA_Form& form = Open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    const std::vector<std::string> start = Memo();
    EXPECT_TRUE(Request(form.Filtrer_Button));
    QCoreApplication::processEvents();
    return start;
  }

  TLedraTVA_Form& Open() {
    WindowTest::Open().show();
    return *fForm;
  }
  bool Request(QPushButton* button) { return RequestAnswer(*fForm, button, kDeadlineMs); }
  // The invoices, then the credit notes, each generated once.
  void InvoicesThenCreditNotes() {
    ASSERT_TRUE(Request(fForm->Filtrer_Button));
    fForm->GenererScript_Button->click();
    ASSERT_TRUE(Request(fForm->Button1));
    fForm->Button2->click();
  }
  // SAVE answers with this file, and notes what the dialog was opened with.
  void SaveAnswers(const fs::path& target) {
    TSaveDialog::SetFileNameProvider([this, target](QWidget*) {
      fProposed = fForm->SaveDialog1->FileName;
      fFolder = fForm->SaveDialog1->InitialDir;
      fFilters = fForm->SaveDialog1->Filter;
      ++fAsked;
      return QString::fromStdString(target.string());
    });
  }
  std::vector<std::string> Memo() { return MemoLines(fForm->TransfertCompta_Memo); }
  QString Status() { return fForm->Status_Label->text(); }
  // As read: the label keeps its amounts on one line with no-break spaces.
  QString Summary() { return fForm->ScriptSummary_Label->text().replace(QChar::Nbsp, u' '); }

  QString fProposed, fFolder;
  QStringList fFilters;
  int fAsked = 0;
};

}  // namespace

// --- The mends ------------------------------------------------------------------------------

TEST_F(ScriptWindow, AListWithoutDocumentsAddsNothingAndSaysWhy) {
  TLedraTVA_Form& form = Open();
  const std::vector<std::string> start = Memo();
  // Before any answer: the four empty rows of the grid enter nothing.
  form.GenererScript_Button->click();
  EXPECT_EQ(Memo(), start);
  EXPECT_EQ(Status(), "Aucune facture à transcrire\u00A0: la liste est vide");
  EXPECT_FALSE(form.TransfertCompta_Memo->document()->isModified());

  // A credit-note list without a document of the month.
  form.DateTimePicker1->setDate(QDate(2022, 1, 1));
  ASSERT_TRUE(Request(form.Button1));
  form.Button2->click();
  EXPECT_EQ(Memo(), start);
  EXPECT_EQ(Status(), "Aucun avoir à transcrire\u00A0: la liste est vide");
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ScriptWindow, RowsWithoutNumberGiveNoBlock) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  ASSERT_EQ(grid.GetRowCount(), 5);
  ASSERT_FALSE(form.Status_Label->toolTip().isEmpty());
  // Two numbers emptied in the grid control (the list's cells are read-only to the user),
  // one to blanks only.
  form.Transfert_Compta_StringGrid->SetCells(grid.GetColIndex("Facture"), 1, "");
  form.Transfert_Compta_StringGrid->SetCells(grid.GetColIndex("Facture"), 3, "   ");
  const size_t before = Memo().size();
  form.GenererScript_Button->click();
  const std::vector<std::string> memo = Memo();
  ASSERT_EQ(memo.size(), before + 1 + 2 * 7);
  EXPECT_EQ(memo[before + 2], "EntreNumFact(\"FA22222\")");
  EXPECT_EQ(memo[before + 9], "EntreNumFact(\"FA33333\")");
  EXPECT_EQ(Status(), "2 factures ajoutées au script\u00A0; 2 lignes sans numéro ignorées");
  // The list's reconciliation details went with the line they explained.
  EXPECT_TRUE(form.Status_Label->toolTip().isEmpty());
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ScriptWindow, TheOtherListShowsOneBoxAndAddsNothing) {
  TLedraTVA_Form& form = Open();
  const std::vector<std::string> start = Memo();
  const struct {
    QPushButton* request;
    QPushButton* generate;
    const char* box;
  } cases[] = {
      {form.Button1, form.GenererScript_Button,
       "La liste affichée ne contient pas de colonne Facture\u00A0: affichez les factures avec Maj + FA0 + Date avant "
       "de "
       "générer leur script."},
      {form.Filtrer_Button, form.Button2,
       "La liste affichée ne contient pas de colonne Avoir\u00A0: affichez les avoirs avec Maj Avoirs avant de générer "
       "leur script."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    ASSERT_TRUE(Request(c.request));
    fBoxes.Clear();
    c.generate->click();
    EXPECT_EQ(fBoxes.Texts(), std::vector<std::string>{Cp1252(c.box)});
    EXPECT_EQ(Memo(), start);
  }
}

// --- Duplicates -----------------------------------------------------------------------------

TEST_F(ScriptWindow, GeneratingAListAlreadyInTheScriptAsksFirst) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  form.GenererScript_Button->click();
  const std::vector<std::string> once = Memo();
  ASSERT_EQ(once.size(), SplitTextLines(kTemplate).size() + 1 + 4 * 7);

  {
    BoxAnswerer user({"Annuler"});
    form.GenererScript_Button->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    const BoxAnswerer::TSeen& box = user.Seen()[0];
    EXPECT_EQ(box.Text, "4 documents déjà dans le script\u00A0: FA44444, FA22222, FA12345, FA33333");
    EXPECT_EQ(box.Informative, "Les ajouter encore les ferait saisir deux fois en comptabilité.");
    EXPECT_EQ(box.Buttons.size(), 3);
    EXPECT_TRUE(box.Buttons.contains("Ajouter quand même"));
    // Enter adds only what is new; Escape adds nothing.
    EXPECT_EQ(box.Default, "Ajouter sans les doublons");
    EXPECT_EQ(box.Escape, "Annuler");
    EXPECT_EQ(Memo(), once);
  }
  {
    BoxAnswerer user({"Ajouter sans les doublons"});
    form.GenererScript_Button->click();
    EXPECT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(Memo(), once);
    EXPECT_EQ(Status(), "Rien n'a été ajouté\u00A0: tous ces documents sont déjà dans le script");
  }
  {
    BoxAnswerer user({"Ajouter quand même"});
    form.GenererScript_Button->click();
    EXPECT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(Memo().size(), once.size() + 1 + 4 * 7);
  }
  // The credit notes are other documents: no question.
  BoxAnswerer none;
  ASSERT_TRUE(Request(form.Button1));
  form.Button2->click();
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// The question knows the script as it is at the click, without waiting for typing to pause:
// a generation undone is no longer in it, a number typed by hand is.
TEST_F(ScriptWindow, TheQuestionFollowsUndoAndHandEditsAtOnce) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  const std::vector<std::string> start = Memo();
  form.GenererScript_Button->click();
  form.TransfertCompta_Memo->undo();
  ASSERT_EQ(Memo(), start);
  {
    BoxAnswerer none;
    form.GenererScript_Button->click();
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(Memo().size(), start.size() + 1 + 4 * 7);
  }
  MemoSetLines(form.TransfertCompta_Memo, start);
  form.TransfertCompta_Memo->appendPlainText("EntreNumFact(\"FA33333\")");
  BoxAnswerer user({"Annuler"});
  form.GenererScript_Button->click();
  EXPECT_EQ(user.Texts(), QStringList{"1 document déjà dans le script\u00A0: FA33333"});
}

// A document listed twice is told from one already in the script, and each answer gives its
// own memo: the new documents once each, every block, or nothing.
TEST_F(ScriptWindow, TheDuplicateQuestionTellsTheListFromTheScript) {
  // Sorted on "Port": FA12345, FA22222 (20/02), FA22222 again (21/02), FA33333, FA44444.
  ServeFactures(
      "FA12345;15/02/2024;0520;ALPHA;1,00;1,00;1,00;1\n"
      "FA22222;20/02/2024;0520;BETA;2,00;2,00;2,00;1\n"
      "FA22222;21/02/2024;0520;BETA;2,00;2,00;3,00;1\n"
      "FA33333;22/02/2024;0520;GAMMA;3,00;3,00;4,00;1\n"
      "FA44444;23/02/2024;0520;DELTA;4,00;4,00;5,00;1\n");
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  const std::vector<std::string> templateLines = Memo();
  // FA12345 is in the script already, typed in by hand.
  std::vector<std::string> start = templateLines;
  start.insert(start.end(), {"", "EntreNumFact(\"FA12345\")", "EntreSomme(\"1,00\")"});
  const struct {
    const char* answer;
    std::vector<std::string> numbers;  // in the memo afterwards
    const char* status;
  } cases[] = {
      {"Ajouter sans les doublons",
       {"FA12345", "FA22222", "FA33333", "FA44444"},
       "3 factures ajoutées au script\u00A0; 2 doublons laissés de côté"},
      {"Ajouter quand même",
       {"FA12345", "FA12345", "FA22222", "FA22222", "FA33333", "FA44444"},
       "5 factures ajoutées au script"},
      {"Annuler", {"FA12345"}, "Génération annulée\u00A0: rien n'a été ajouté au script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    MemoSetLines(form.TransfertCompta_Memo, start);
    BoxAnswerer user({c.answer});
    form.GenererScript_Button->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    const BoxAnswerer::TSeen& box = user.Seen()[0];
    EXPECT_EQ(box.Text, "1 document déjà dans le script\u00A0: FA12345\nFA22222 deux fois dans la liste");
    EXPECT_EQ(box.Informative, "Les ajouter encore les ferait saisir deux fois en comptabilité.");
    QStringList buttons = box.Buttons;
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Ajouter quand même", "Ajouter sans les doublons", "Annuler"}));
    EXPECT_EQ(box.Default, "Ajouter sans les doublons");
    EXPECT_EQ(box.Escape, "Annuler");
    EXPECT_EQ(GeneratedNumbers(Memo()), c.numbers);
    EXPECT_EQ(Status(), c.status);
  }
  // The block kept of a repeat is its first one in the list.
  MemoSetLines(form.TransfertCompta_Memo, start);
  {
    BoxAnswerer user({"Ajouter sans les doublons"});
    form.GenererScript_Button->click();
  }
  const std::vector<std::string> memo = Memo();
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "EntreDate(\"20/02/2024\")"), 1);
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "EntreDate(\"21/02/2024\")"), 0);
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "EntreDate(\"15/02/2024\")"), 0);

  // One document concerned: the detail speaks of it alone.
  MemoSetLines(form.TransfertCompta_Memo, templateLines);
  {
    BoxAnswerer user({"Annuler"});
    form.GenererScript_Button->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(user.Seen()[0].Text, "FA22222 deux fois dans la liste");
    EXPECT_EQ(user.Seen()[0].Informative, "L'ajouter encore le ferait saisir deux fois en comptabilité.");
  }
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// The memo stays editable, but a keystroke that strayed into the template is named before
// SAVE writes it; removing a block by hand is part of the job and asks nothing.
TEST_F(ScriptWindow, AChangedTemplateIsNamedBeforeSave) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  form.GenererScript_Button->click();
  const fs::path target = fDir.File("saisie.au3");
  SaveAnswers(target);

  // A character typed at the start of the template's first line, from the keyboard.
  form.TransfertCompta_Memo->setFocus();
  form.TransfertCompta_Memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(form.TransfertCompta_Memo, Qt::Key_X);
  ASSERT_EQ(Memo().front(), "x; modele");
  {
    BoxAnswerer user({"Annuler"});
    form.Button3->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(user.Seen()[0].Text, "Le modèle du script a été modifié\u00A0: ligne 1 modifiée");
    EXPECT_EQ(user.Seen()[0].Informative,
              "Modèle, ligne 1\u00A0: \"; modele\"\nDans le script\u00A0: \"x; modele\"\n"
              "Le script enregistré ne serait plus celui du modèle chargé au démarrage.");
    EXPECT_EQ(user.Seen()[0].Buttons, (QStringList{"Enregistrer quand même", "Annuler"}));
    EXPECT_EQ(user.Seen()[0].Default, "Annuler");
    EXPECT_EQ(user.Seen()[0].Escape, "Annuler");
  }
  EXPECT_EQ(fAsked, 0);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(form.HasUnsavedBlocks());
  {
    BoxAnswerer user({"Enregistrer quand même"});
    form.Button3->click();
    EXPECT_EQ(user.Seen().size(), 1u);
  }
  EXPECT_EQ(ReadFileBytes(target), "x" + kTemplate + kInvoiceBlocksBytes);

  // Undone: the template reads as loaded again; a block removed by hand asks nothing.
  form.TransfertCompta_Memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(form.TransfertCompta_Memo, Qt::Key_Delete);
  QTextCursor cursor(form.TransfertCompta_Memo->document());
  cursor.movePosition(QTextCursor::End);
  for (int i = 0; i < 7; ++i) cursor.movePosition(QTextCursor::Up, QTextCursor::KeepAnchor);
  cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  BoxAnswerer none;
  form.Button3->click();
  EXPECT_TRUE(none.Seen().empty());
  EXPECT_EQ(fAsked, 2);
  EXPECT_EQ(GeneratedNumbers(SplitTextLines(ReadFileBytes(target))),
            (std::vector<std::string>{"FA44444", "FA22222", "FA12345"}));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ScriptWindow, SaveAsksBeforeWritingANumberTwice) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  form.GenererScript_Button->click();
  {
    BoxAnswerer user({"Ajouter quand même"});
    form.GenererScript_Button->click();
  }
  const fs::path target = fDir.File("saisie.au3");
  SaveAnswers(target);
  {
    BoxAnswerer user({"Annuler"});
    form.Button3->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(user.Seen()[0].Text,
              "4 documents figurent plusieurs fois dans le script\u00A0: FA44444, FA22222, FA12345, FA33333");
    EXPECT_EQ(user.Seen()[0].Informative, "Le script les saisirait plusieurs fois en comptabilité.");
    EXPECT_EQ(user.Seen()[0].Default, "Annuler");
    EXPECT_EQ(fAsked, 0);
    EXPECT_FALSE(fs::exists(target));
  }
  BoxAnswerer user({"Enregistrer quand même"});
  form.Button3->click();
  EXPECT_EQ(user.Seen().size(), 1u);
  EXPECT_EQ(fAsked, 1);
  EXPECT_EQ(ReadFileBytes(target), kTemplate + kInvoiceBlocksBytes + kInvoiceBlocksBytes);
}

// --- Nouveau script and the close question ----------------------------------------------------

TEST_F(ScriptWindow, NouveauScriptAsksOnlyForUnsavedBlocks) {
  TLedraTVA_Form& form = Open();
  const std::vector<std::string> templateLines = Memo();
  const fs::path target = fDir.File("nouveau.au3");
  SaveAnswers(target);
  const struct {
    const char* answer;  // nullptr: no question expected
    bool saved;          // before pressing the button
    bool reset;
    bool written;
  } cases[] = {
      {nullptr, true, true, false},
      {"Annuler", false, false, false},
      {"Ne pas enregistrer", false, true, false},
      {"Enregistrer", false, true, true},
  };
  bool savedOnce = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "saved");
    fs::remove(target);
    ASSERT_TRUE(Request(form.Filtrer_Button));
    {
      // Once saved, the list's documents are in the export journal: they are added all the same.
      BoxAnswerer user(savedOnce ? QStringList{"Tout ajouter"} : QStringList{});
      form.GenererScript_Button->click();
      EXPECT_EQ(user.Pending(), 0u);
    }
    savedOnce = savedOnce || c.saved;
    if (c.saved) {
      form.Button3->click();
      ASSERT_TRUE(fs::exists(target));
      fs::remove(target);
    }
    const std::vector<std::string> withBlocks = Memo();
    {
      BoxAnswerer user(c.answer ? QStringList{c.answer} : QStringList{});
      form.NouveauScript_Button->click();
      if (c.answer) {
        ASSERT_EQ(user.Seen().size(), 1u);
        EXPECT_EQ(user.Seen()[0].Text, "Enregistrer le script\u00A0?");
        EXPECT_EQ(user.Seen()[0].Informative, "Les blocs générés (4 factures, 0 avoir) ne sont pas enregistrés.");
        EXPECT_EQ(user.Seen()[0].Buttons.size(), 3);
        EXPECT_EQ(user.Seen()[0].Default, "Enregistrer");
        EXPECT_EQ(user.Seen()[0].Escape, "Annuler");
      } else {
        EXPECT_TRUE(user.Seen().empty());
      }
    }
    EXPECT_EQ(Memo(), c.reset ? templateLines : withBlocks);
    EXPECT_EQ(fs::exists(target), c.written);
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(target), kTemplate + kInvoiceBlocksBytes);
    }
    if (c.reset) {
      EXPECT_FALSE(form.HasUnsavedBlocks());
    }
    // Back to the template for the next case.
    BoxAnswerer discard({"Ne pas enregistrer"});
    form.NouveauScript_Button->click();
  }
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ScriptWindow, ClosingWithUnsavedBlocksAsks) {
  const fs::path target = fDir.File("fermeture.au3");
  const struct {
    const char* name;
    QStringList answers;
    bool dialogCancelled;
    bool closed;
    bool written;
  } cases[] = {
      {"Annuler", {"Annuler"}, false, false, false},
      {"Ne pas enregistrer", {"Ne pas enregistrer"}, false, true, false},
      {"Enregistrer", {"Enregistrer"}, false, true, true},
      {"Enregistrer, then the dialog cancelled", {"Enregistrer"}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    // Each case from an empty export journal: a case's save must not make the next one's
    // generation ask about documents already exported.
    fForm.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(JournalPath().toStdString() + suffix);
    TLedraTVA_Form& form = Open();
    ASSERT_TRUE(Request(form.Filtrer_Button));
    form.GenererScript_Button->click();
    if (c.dialogCancelled) {
      TSaveDialog::SetFileNameProvider([](QWidget*) { return QString(); });
    } else {
      SaveAnswers(target);
    }
    BoxAnswerer user(c.answers);
    EXPECT_EQ(form.close(), c.closed);
    EXPECT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(form.isVisible(), !c.closed);
    EXPECT_EQ(fs::exists(target), c.written);
    fForm.reset();
  }
  // Saved, or nothing generated: no question.
  for (const bool generate : {false, true}) {
    TLedraTVA_Form& form = Open();
    if (generate) {
      ASSERT_TRUE(Request(form.Filtrer_Button));
      form.GenererScript_Button->click();
      SaveAnswers(target);
      form.Button3->click();
    }
    BoxAnswerer none;
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(none.Seen().empty());
    fForm.reset();
  }
}

// --- SAVE -------------------------------------------------------------------------------------

TEST_F(ScriptWindow, TheDialogProposesANameAfterWhatTheScriptHolds) {
  TLedraTVA_Form& form = Open();
  SaveAnswers(fDir.File("x.au3"));
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* proposed;
  };
  const Step steps[] = {
      {"template only", [] {}, "saisie_2024-02.au3"},
      {"invoices",
       [&] {
         ASSERT_TRUE(Request(form.Filtrer_Button));
         form.GenererScript_Button->click();
       },
       "saisie_factures_2024-02.au3"},
      {"invoices and credit notes",
       [&] {
         ASSERT_TRUE(Request(form.Button1));
         form.Button2->click();
       },
       "saisie_factures-avoirs_2024-02.au3"},
      {"credit notes",
       [&] {
         // The credit notes were saved by the step before (no question about an unsaved script): entered again on
         // purpose.
         BoxAnswerer user({"Tout ajouter"});
         form.NouveauScript_Button->click();
         form.Button2->click();
       },
       "saisie_avoirs_2024-02.au3"},
      // The documents' own month, not the one picked since.
      {"another month picked", [&] { form.DateTimePicker1->setDate(QDate(2023, 11, 30)); },
       "saisie_avoirs_2024-02.au3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    form.Button3->click();
    EXPECT_EQ(fProposed, s.proposed);
  }
  EXPECT_EQ(fFilters, (QStringList{"Scripts AutoIt (*.au3)", "Tous les fichiers (*)"}));
}

TEST_F(ScriptWindow, TheDialogOpensInTheFolderLastSavedTo) {
  TLedraTVA_Form& form = Open();
  fs::create_directories(fDir.File("compta"));
  SaveAnswers(fDir.File("compta/saisie.au3"));
  form.Button3->click();
  EXPECT_TRUE(fFolder.isEmpty()) << "nothing remembered yet: the working folder";
  form.Button3->click();
  EXPECT_EQ(QDir(fFolder), QDir(Path("compta")));
  // And in the next run.
  fForm.reset();
  TLedraTVA_Form& again = Open();
  again.Button3->click();
  EXPECT_EQ(QDir(fFolder), QDir(Path("compta")));
}

TEST_F(ScriptWindow, TheRealDialogAddsAu3AndTheStatusSaysWhatWasWritten) {
  TLedraTVA_Form& form = Open();
  InvoicesThenCreditNotes();
  {
    SaveDialogAnswerer user("factures_nov");
    form.Button3->click();
    ASSERT_TRUE(user.Shown());
    EXPECT_EQ(user.Proposed, "saisie_factures-avoirs_2024-02.au3");
    // Wide enough for the type and date columns.
    EXPECT_GE(user.Size.width(), 900);
    EXPECT_GE(user.Size.height(), 550);
    EXPECT_EQ(user.ViewMode, QFileDialog::Detail);
  }
  const fs::path written = fDir.File("factures_nov.au3");
  EXPECT_EQ(ReadFileBytes(written), kTemplate + kInvoiceBlocksBytes + kCreditBlocksBytes);
  EXPECT_EQ(Status(),
            QStringLiteral("Script enregistré\u00A0: %1 (4 factures, 3 avoirs)").arg(Path("factures_nov.au3")));
  EXPECT_FALSE(fs::exists(fDir.File("factures_nov")));
  // The overwrite question stays: declined, the file is kept.
  fDir.Write("factures_nov.au3", "ancien");
  BoxAnswerer no({"No"});
  SaveDialogAnswerer user("factures_nov");
  form.Button3->click();
  EXPECT_EQ(no.Seen().size(), 1u);
  EXPECT_EQ(ReadFileBytes(written), "ancien");
}

// The CSV export asks for its file as SAVE does: ".csv" added to a bare name, the folder last
// exported to, the full path in the status line.
TEST_F(ScriptWindow, TheCsvExportNamesItsFileAsSaveDoes) {
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  fs::create_directories(fDir.File("tableur"));
  const fs::path written = fDir.File("tableur/fevrier.csv");
  {
    SaveDialogAnswerer user(Path("tableur/fevrier"));
    form.ExporterCsv_Button->click();
    ASSERT_TRUE(user.Shown());
    EXPECT_EQ(user.Proposed, "factures_2024-02.csv");
    EXPECT_EQ(user.Filters, (QStringList{"Fichiers CSV (*.csv)", "Tous les fichiers (*)"}));
    EXPECT_GE(user.Size.width(), 900);
  }
  ASSERT_TRUE(fs::exists(written));
  EXPECT_FALSE(fs::exists(fDir.File("tableur/fevrier")));
  EXPECT_EQ(SplitTextLines(ReadFileBytes(written)).size(), 5u);
  EXPECT_EQ(Status(), "4 lignes exportées dans " + QDir::toNativeSeparators(Path("tableur/fevrier.csv")));

  // The next export, in this run or the next, opens where the last one went.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "next run" : "same run");
    if (restart) {
      fForm.reset();
      Open();
    }
    SaveDialogAnswerer user(QString(), QString(), true);
    fForm->ExporterCsv_Button->click();
    ASSERT_TRUE(user.Shown());
    EXPECT_EQ(QDir(user.Directory), QDir(Path("tableur")));
  }
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ScriptWindow, ABookkeepersUsualMonthSavesTheSameBytesAsBefore) {
  TLedraTVA_Form& form = Open();
  InvoicesThenCreditNotes();
  const fs::path target = fDir.File("saisie fevrier.au3");
  SaveAnswers(target);
  form.Button3->click();
  EXPECT_EQ(fAsked, 1);
  EXPECT_EQ(ReadFileBytes(target), kTemplate + kInvoiceBlocksBytes + kCreditBlocksBytes);
  EXPECT_TRUE(fBoxes.Texts().empty());
  EXPECT_FALSE(form.HasUnsavedBlocks());
}

// The record of past exports is asked about the documents before they are added, and told of
// each save: begun before the file exists, then confirmed once it is written, or dropped when
// the file cannot be written; a store that cannot record the export keeps the file unwritten.
TEST_F(ScriptWindow, SaveTellsTheExportStoreAroundTheWrite) {
  fDir.Write("pas_un_dossier", "un fichier");
  const struct {
    const char* name;
    const char* target;  // under the temporary folder
    bool beginOk;
    bool written;
    const char* endEvent;  // after "begin ...": nullptr for none
    const char* box;       // the start of the one box shown, nullptr for none
  } cases[] = {
      {"written", "saisie.au3", true, true, "confirm 42", nullptr},
      {"a folder that does not exist", "absent/saisie.au3", true, false, "abandon 42",
       "Le script n'a pas été enregistré dans "},
      // A file in place of the folder refuses the write even to root.
      {"a folder that is a file", "pas_un_dossier/saisie.au3", true, false, "abandon 42",
       "Le script n'a pas été enregistré dans "},
      {"the store cannot record the export", "refuse.au3", false, false, nullptr,
       "Le script n'a pas été enregistré\u00A0: le journal des exports n'a pas pu noter cet export ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fBoxes.Clear();
    TLedraTVA_Form& form = Open();
    RecordingExportStore store;
    store.BeginOk = c.beginOk;
    form.ScriptDocument().SetStore(&store);
    ASSERT_TRUE(Request(form.Filtrer_Button));
    form.GenererScript_Button->click();
    ASSERT_EQ(store.LookedUp.size(), 1u);
    EXPECT_EQ(DocTexts(store.LookedUp[0]),
              (std::vector<std::string>{
                  "F|FA44444|29/02/2024|0707|THETA|1,20|707910", "F|FA22222|20/02/2024|0931|EPSILON|24,00|707920",
                  "F|FA12345|15/02/2024|0520|ALPHA SARL|120,50|707910", "F|FA33333|01/02/2024|0598|ETA|60,00|707910"}));

    const fs::path target = fDir.File(c.target);
    const QString path = QDir::toNativeSeparators(QFileInfo(Path(c.target)).absoluteFilePath());
    std::vector<bool> fileThere;
    store.OnEvent = [&](const std::string&) { fileThere.push_back(fs::exists(target)); };
    SaveAnswers(target);
    form.Button3->click();

    std::vector<std::string> events{"lookup", "begin " + path.toStdString()};
    if (c.endEvent) events.push_back(c.endEvent);
    EXPECT_EQ(*store.Events, events);
    // No file at the begin; at the confirm or the abandon, the file as written.
    std::vector<bool> there{false};
    if (c.endEvent) there.push_back(c.written);
    EXPECT_EQ(fileThere, there);
    EXPECT_EQ(DocTexts(store.Begun), DocTexts(store.LookedUp[0]));
    EXPECT_EQ(fs::exists(target), c.written);
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(target), kTemplate + kInvoiceBlocksBytes);
      EXPECT_TRUE(fBoxes.Texts().empty());
      EXPECT_FALSE(form.HasUnsavedBlocks());
    } else {
      ASSERT_EQ(fBoxes.Texts().size(), 1u);
      EXPECT_EQ(fBoxes.Texts()[0].rfind(Cp1252(c.box), 0), 0u) << fBoxes.Texts()[0];
      // What happened, then what to do.
      EXPECT_NE(fBoxes.Texts()[0].find("de nouveau sur SAVE"), std::string::npos) << fBoxes.Texts()[0];
      EXPECT_TRUE(form.HasUnsavedBlocks());
      EXPECT_FALSE(Status().startsWith("Script enregistré"));
    }
    form.ScriptDocument().SetStore(nullptr);
    fForm.reset();
  }
}

// --- The summary line ---------------------------------------------------------------------------

TEST_F(ScriptWindow, TheSummaryFollowsTheScript) {
  TLedraTVA_Form& form = Open();
  EXPECT_EQ(Summary(), "Script : modèle seul, aucun document");
  ASSERT_TRUE(Request(form.Filtrer_Button));
  form.GenererScript_Button->click();
  EXPECT_EQ(Summary(), "Script : 4 factures (Total 205,70), 0 avoir (Total 0,00), non enregistré");
  // Breaks only after a comma or the colon, or before a total.
  EXPECT_EQ(form.ScriptSummary_Label->text(),
            QStringLiteral("Script\u00A0: 4\u00A0factures (Total\u00A0205,70), 0\u00A0avoir (Total\u00A00,00), "
                           "non\u00A0enregistré"));
  ASSERT_TRUE(Request(form.Button1));
  form.Button2->click();
  EXPECT_EQ(Summary(), "Script : 4 factures (Total 205,70), 3 avoirs (Total 73,00), non enregistré");

  SaveAnswers(fDir.File("s.au3"));
  form.Button3->click();
  EXPECT_EQ(Summary(), "Script : 4 factures (Total 205,70), 3 avoirs (Total 73,00), enregistré");

  // A block deleted by hand in the memo (the last credit note, 20,00): the line follows once
  // typing pauses, and the script is no longer the one saved.
  QTextCursor cursor(form.TransfertCompta_Memo->document());
  cursor.movePosition(QTextCursor::End);
  for (int i = 0; i < 7; ++i) cursor.movePosition(QTextCursor::Up, QTextCursor::KeepAnchor);
  cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  const QString afterDeletion =
      QStringLiteral("Script : 4 factures (Total 205,70), 2 avoirs (Total 53,00), non enregistré");
  EXPECT_TRUE(WaitUntil([&] { return Summary() == afterDeletion; }, kDeadlineMs)) << Summary().toStdString();
  {
    BoxAnswerer user({"Ne pas enregistrer"});
    form.NouveauScript_Button->click();
  }
  EXPECT_EQ(Summary(), "Script : modèle seul, aucun document");

  // A block typed by hand and a generation at once: both are counted.
  form.TransfertCompta_Memo->appendPlainText("EntreSomme(\"10,00\")");
  {
    // The credit notes went into s.au3: added again on purpose.
    BoxAnswerer user({"Tout ajouter"});
    form.Button2->click();
  }
  EXPECT_EQ(Summary(), "Script : 1 facture (Total 10,00), 3 avoirs (Total 73,00), non enregistré");
}

// A long generation paints the memo's end before the lines in front of it go in. That first
// picture already tells the outcome, in the status line and the summary, and the memo is not
// moved afterwards.
TEST_F(ScriptWindow, ALongGenerationShowsItsEndWithItsOutcomeFirst) {
  ServeLikeInvoices(400, 60000, "100,00", "120,00");
  const std::vector<std::string> start = OpenWithInvoicesListed();
  ASSERT_FALSE(HasFailure());
  TLedraTVA_Form& form = *fForm;

  struct TFirstPaint : QObject {
    TLedraTVA_Form* Form;
    QPlainTextEdit* Memo;
    bool Seen = false;
    size_t Lines = 0;
    QString Status, Summary;
    QRect Cursor;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !Seen) {
        Seen = true;
        Lines = MemoLines(Memo).size();
        Status = Form->Status_Label->text();
        Summary = Form->ScriptSummary_Label->text().replace(QChar::Nbsp, u' ');
        Cursor = Memo->cursorRect();
      }
      return false;
    }
  } first;
  first.Form = &form;
  first.Memo = form.TransfertCompta_Memo;
  form.TransfertCompta_Memo->viewport()->installEventFilter(&first);
  form.GenererScript_Button->click();
  form.TransfertCompta_Memo->viewport()->removeEventFilter(&first);
  QCoreApplication::processEvents();

  ASSERT_EQ(Memo().size(), start.size() + 1 + 400 * 7);
  ASSERT_TRUE(first.Seen);
  EXPECT_LT(first.Lines, Memo().size());
  EXPECT_EQ(first.Status, Status());
  EXPECT_EQ(first.Summary, Summary());
  EXPECT_EQ(Summary(), "Script : 400 factures (Total 48 000,00), 0 avoir (Total 0,00), non enregistré");
  EXPECT_EQ(first.Cursor, form.TransfertCompta_Memo->cursorRect());
  EXPECT_TRUE(form.TransfertCompta_Memo->viewport()->rect().contains(form.TransfertCompta_Memo->cursorRect()));
  form.TransfertCompta_Memo->undo();
  EXPECT_EQ(Memo(), start);
}

// --- Layout -----------------------------------------------------------------------------------

TEST_F(ScriptWindow, ShrinkingStopsAtAMinimumWhereNothingIsClipped) {
  TLedraTVA_Form& form = Open();
  InvoicesThenCreditNotes();
  form.resize(300, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.size(), form.minimumSize());
  const QRect inside = form.rect();
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
  }
  // The stored layout's places are kept.
  EXPECT_EQ(form.Button3->geometry(), QRect(170, 80, 75, 25));
  EXPECT_EQ(form.Label3->geometry(), QRect(408, 48, 375, 14));
  // The memo and the grid scroll what they cannot show.
  EXPECT_TRUE(form.TransfertCompta_Memo->verticalScrollBar()->isVisible());
  EXPECT_GT(form.TransfertCompta_Memo->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(form.Transfert_Compta_StringGrid->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(form.GridMemo_Splitter->height(), 100);
}

// The summary growing to two lines of a total in billions leaves the split alone: a piece of it
// wider than the memo narrowed the grid, and the memo's new width had every line laid out again.
TEST_F(ScriptWindow, AGenerationLeavesTheSplitAlone) {
  // Enough invoices for both bars, and a total of billions in the summary.
  ServeLikeInvoices(40, 50000, "90000000,00", "99999999,99");
  const std::vector<std::string> start = OpenWithInvoicesListed();
  ASSERT_FALSE(HasFailure());
  TLedraTVA_Form& form = *fForm;
  const QList<int> sizes = form.GridMemo_Splitter->sizes();
  form.GenererScript_Button->click();
  ASSERT_EQ(Memo().size(), start.size() + 1 + 40 * 7);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.TransfertCompta_Memo->verticalScrollBar()->maximum() > 0);
  EXPECT_EQ(form.GridMemo_Splitter->sizes(), sizes);
}

TEST_F(ScriptWindow, TheSplitAndTheWindowAreRememberedForTheNextRun) {
  TLedraTVA_Form& form = Open();
  form.resize(1100, 700);
  QCoreApplication::processEvents();
  form.GridMemo_Splitter->setSizes({500, 1100 - 10 - 500 - form.GridMemo_Splitter->handleWidth()});
  const QList<int> sizes = form.GridMemo_Splitter->sizes();
  ASSERT_TRUE(form.close());
  fForm.reset();

  TLedraTVA_Form& again = Open();
  QCoreApplication::processEvents();
  EXPECT_EQ(again.size(), QSize(1100, 700));
  EXPECT_EQ(again.GridMemo_Splitter->sizes(), sizes);
  EXPECT_EQ(again.Transfert_Compta_StringGrid->width(), 500);
}
