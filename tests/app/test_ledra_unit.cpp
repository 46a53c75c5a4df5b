// The main window on its own: layout, start-up steps, memo, script lines, SAVE.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "lelided_label.h"
#include "ljournal_window.h"
#include "lmemo.h"
#include "lmessagebox.h"
#include "lset_aside_window.h"
#include "ltextcodec.h"
#include "modal_driver.h"
#include "tstringgrid.h"
#include "window_test_support.h"

namespace fs = std::filesystem;

namespace {

// Three CRLF lines, a comment and an empty function, so the window finds a template at start-up
// and shows no box about it; most tests write this before opening.
const std::string kTemplate =
    "; modele\r\n"
    "Func EntreDate($d)\r\n"
    "EndFunc\r\n";

// Where a widget sits in the window, whatever it is nested in.
QRect InForm(const QWidget& form, const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); }

// The window opened by these tests sends nothing.
class WindowFixture : public WindowTest {
protected:
  // The base set-up runs first; only then are the settings replaced with one general section that
  // gives the window an address and port.
  void SetUp() override {
    WindowTest::SetUp();
    // A server address that is valid but never answers.
    WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=9\r\n");
  }
};

}  // namespace

// --- Layout -----------------------------------------------------------------------------

TEST_F(WindowFixture, EveryComponentHasItsPlaceSizeAndText) {
  // The template must be written before Open, because the window reads it while it is being built;
  // without it a box is raised (see the missing-template test).
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  EXPECT_EQ(form.objectName(), "LedraTVA_Form");
  EXPECT_EQ(form.windowTitle(), "Ledra TVA");
  // The window's own rectangle is the stored layout's, unchanged by the widgets added to it.
  EXPECT_EQ(form.geometry(), QRect(68, 129, 954, 594));

  // A null text means the text is not checked; an empty string means the label must show nothing.
  struct Expected {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;
  };
  // The month label reads "février 2024" because the fixture's clock puts the picker on 9 February
  // 2024, as the missing-template test also shows.
  const Expected table[] = {
      {"Label1", "QLabel", {8, 16, 26, 14}, "Mois"},
      {"DateTimePicker1", "TDateTimePicker", {56, 8, 97, 22}, nullptr},
      {"Filtrer_Button", "QPushButton", {8, 40, 145, 25}, "Maj + FA0 + Date"},
      {"Label2", "QLabel", {408, 16, 362, 14}, "4 : Sauvegarder compta / restaurer sur pc lanceur de script"},
      {"Label3", "QLabel", {408, 48, 375, 14}, "5 : Saisie / saisie Standard / agrandir fenetre /select journal VT"},
      {"GenererScript_Button", "QPushButton", {8, 80, 145, 25}, "Generer Script FA"},
      {"StringGrid1", "TStringGrid", {864, 24, 40, 49}, nullptr},
      {"Button1", "QPushButton", {169, 10, 99, 25}, "Maj Avoirs"},
      {"Button2", "QPushButton", {169, 40, 147, 25}, "Generer Script AV"},
      {"Button3", "QPushButton", {170, 80, 75, 25}, "SAVE"},
      // Added where the stored layout leaves room, with a mnemonic each.
      {"NouveauScript_Button", "QPushButton", {253, 80, 99, 25}, "&Nouveau script"},
      {"ExporterCsv_Button", "QPushButton", {356, 80, 99, 25}, "E&xporter CSV"},
      {"Ecartees_Button", "QPushButton", {459, 80, 99, 25}, "É&cartées (0)"},
      {"ListMonth_Label", "QLabel", {566, 69, 305, 42}, ""},
      {"Serveur_Button", "QPushButton", {320, 40, 84, 25}, "Serveur..."},
      {"Journal_Button", "QPushButton", {877, 80, 75, 25}, "&Journal"},
      {"APropos_Button", "QPushButton", {320, 40, 84, 25}, "À propos"},
      {"MoisChoisi_Label", "QLabel", {276, 12, 128, 18}, "février 2024"},
      {"Status_Label",
       "QLabel",
       {8, 571, 944, 20},
       "Choisissez le mois, puis appuyez sur Maj + FA0 + Date (F5) pour ses factures, ou sur Maj Avoirs pour ses "
       "avoirs"},
  };
  // SCOPED_TRACE names the failing row; the ASSERT on a missing widget ends the whole test rather
  // than only this row.
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    QWidget* w = form.findChild<QWidget*>(e.name);
    ASSERT_NE(w, nullptr);
    // inherits() lets a subclass of the named class pass, and the message prints the real class
    // when it does not.
    EXPECT_TRUE(w->inherits(e.className)) << w->metaObject()->className();
    EXPECT_EQ(w->geometry(), e.geometry);
    // Only buttons and labels carry a checked text; any other class given a text in the table
    // fails, so a wrong table row cannot pass silently.
    if (e.text) {
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        EXPECT_EQ(b->text(), e.text);
      } else if (auto* l = qobject_cast<QLabel*>(w)) {
        EXPECT_EQ(l->text(), e.text);
      } else {
        ADD_FAILURE() << "no text";
      }
    }
  }
  // The components are reachable under their designer names too.
  EXPECT_EQ(form.Filtrer_Button, form.findChild<QPushButton*>("Filtrer_Button"));
  // The named members and findChild must reach the same object, so code using either one acts on
  // the same widget.
  EXPECT_EQ(form.TransfertCompta_Memo, form.findChild<QPlainTextEdit*>("TransfertCompta_Memo"));

  // The splitter's children get their final positions only once the window is shown and its events
  // are processed, so the positions are read after that.
  form.show();
  QCoreApplication::processEvents();
  // The grid keeps its place and size; the memo sits beside it, past the splitter's handle,
  // with the script's summary line under it.
  EXPECT_EQ(InForm(form, form.Transfert_Compta_StringGrid), QRect(8, 112, 728, 456));
  const QRect memo = InForm(form, form.TransfertCompta_Memo);
  EXPECT_EQ(memo.left(), 736 + form.GridMemo_Splitter->handleWidth());
  EXPECT_EQ(memo.right(), 951);
  EXPECT_EQ(memo.top(), 112);
  EXPECT_EQ(InForm(form, form.ScriptSummary_Label).bottom(), 567);
  // StringGrid1 keeps its stored geometry from the table but stays hidden; the visible grid is
  // Transfert_Compta_StringGrid.
  EXPECT_FALSE(form.StringGrid1->isVisible());
  EXPECT_TRUE(form.Transfert_Compta_StringGrid->isVisible());
  EXPECT_EQ(form.TransfertCompta_Memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(form.TransfertCompta_Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_TRUE(form.DateTimePicker1->calendarPopup());
  // The picker accepts any date from 1 October 1752 to 31 December 9999.
  EXPECT_EQ(form.DateTimePicker1->minimumDate(), QDate(1752, 10, 1));
  EXPECT_EQ(form.DateTimePicker1->maximumDate(), QDate(9999, 12, 31));
  // With a template present, building the window raises no box at all.
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// The order of the month's work, not the stored layout's: fetch, look, generate, save.
TEST_F(WindowFixture, TabOrderFollowsTheMonthsWork) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  // Only these names are compared; any other widget in the focus chain is skipped, so added labels
  // or hidden widgets do not disturb the order.
  const QStringList expected = {"DateTimePicker1",
                                "Filtrer_Button",
                                "Button1",
                                "Transfert_Compta_StringGrid",
                                "GenererScript_Button",
                                "Button2",
                                "Button3",
                                "NouveauScript_Button",
                                "ExporterCsv_Button",
                                "Ecartees_Button",
                                "TransfertCompta_Memo"};
  // The walk starts at the picker and records each expected name the first time it is met; the
  // guard of 1000 steps ends the loop if the chain cycles without reaching all eleven.
  QStringList seen;
  QWidget* w = form.DateTimePicker1;
  for (int guard = 0; guard < 1000 && seen.size() < expected.size(); ++guard) {
    if (expected.contains(w->objectName()) && !seen.contains(w->objectName())) seen << w->objectName();
    w = w->nextInFocusChain();
  }
  // The recorded order must match exactly, so two buttons swapped in the chain fail here.
  EXPECT_EQ(seen, expected);
}

// The window grows by 200 × 100 from 954 × 594; the grid's height goes from 456 to 556, taking all
// the extra height.
TEST_F(WindowFixture, GridAndMemoGrowWithTheWindow) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  form.show();
  form.resize(1154, 694);
  QCoreApplication::processEvents();
  const QRect grid = InForm(form, form.Transfert_Compta_StringGrid);
  const QRect memo = InForm(form, form.TransfertCompta_Memo);
  EXPECT_EQ(grid.top(), 112);
  EXPECT_EQ(grid.height(), 556);
  EXPECT_GT(grid.width(), 728);
  EXPECT_EQ(memo.left(), grid.left() + grid.width() + form.GridMemo_Splitter->handleWidth());
  // The memo's right edge moves from 952 to 1152, exactly the 200 added, so the two-pixel margin
  // at the right is kept.
  EXPECT_EQ(memo.left() + memo.width(), 1152);
  // The script's long lines take most of the extra width.
  EXPECT_GT(memo.width() - (944 - 728 - form.GridMemo_Splitter->handleWidth()), grid.width() - 728);
  // The summary label's bottom follows the grid's new bottom at 667.
  EXPECT_EQ(InForm(form, form.ScriptSummary_Label).bottom(), 112 + 556 - 1);
  // The status line stays along the bottom.
  EXPECT_EQ(InForm(form, form.Status_Label).top(), 112 + 556 + 3);
  // The buttons stay where they are.
  EXPECT_EQ(form.Button3->geometry(), QRect(170, 80, 75, 25));
}

// --- FormCreate's window-side steps --------------------------------------------------------

TEST_F(WindowFixture, PickerShowsTheDateThirtyDaysBeforeStart) {
  WriteTemplate(kTemplate);
  // Each case sets the fixture clock, and the picker must show that moment minus 30 days: 10 March
  // 2024 gives 9 February (29 days in February), 15 January 2024 gives 16 December 2023.
  const struct {
    QDateTime now;
    QDate shown;
  } cases[] = {
      {{QDate(2024, 3, 10), QTime(9, 0)}, QDate(2024, 2, 9)},
      {{QDate(2023, 3, 31), QTime(23, 59)}, QDate(2023, 3, 1)},
      {{QDate(2024, 3, 5), QTime(0, 0)}, QDate(2024, 2, 4)},
      {{QDate(2024, 1, 15), QTime(12, 0)}, QDate(2023, 12, 16)},
  };
  // fForm is reset at the end of each round, so every Open builds a new window that reads the new
  // clock.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    fNow = c.now;
    TLedraTVA_Form& form = Open();
    EXPECT_EQ(form.DateTimePicker1->date(), c.shown);
    fForm.reset();
  }
}

// The window must be active before keys are typed, since QTest key clicks go to the focused widget
// of the active window.
TEST_F(WindowFixture, PickerShowsLeadingZerosAndReadsTwoDigitYears) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  TDateTimePicker* picker = form.DateTimePicker1;
  // With a fixed four-digit format, 9 February 2024 shows as 09/02/2024, with leading zeros on
  // both day and month.
  picker->setDisplayFormat("dd/MM/yyyy");
  picker->setDate(QDate(2024, 2, 9));
  EXPECT_EQ(picker->text(), "09/02/2024");

  // Two-digit years 24 and 40 land in the 2000s, while 41 and 99 land in the 1900s, so the turning
  // point lies between 40 and 41.
  const struct {
    const char* typed;
    QDate read;
  } cases[] = {{"150624", QDate(2024, 6, 15)},
               {"150640", QDate(2040, 6, 15)},
               {"150641", QDate(1941, 6, 15)},
               {"150699", QDate(1999, 6, 15)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Typing starts at the day section, so the six digits fill day, month and year in that order.
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    picker->setFocus();
    picker->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(picker, c.typed);
    form.Button3->setFocus();  // leaving the field settles the text
    EXPECT_EQ(picker->date(), c.read);
  }
  // Zero expands to 2000, and a four-digit year like 2024 is returned as it is.
  EXPECT_EQ(TDateTimePicker::ExpandTwoDigitYear(0), 2000);
  EXPECT_EQ(TDateTimePicker::ExpandTwoDigitYear(2024), 2024);
}

// The format comes from the locale's order and separator, with two-digit day and month and a
// four-digit year.
TEST(DateTimePickerFormat, FollowsTheLocaleWithLeadingZerosAndNoTrailingSeparator) {
  EXPECT_EQ(TDateTimePicker::DisplayFormatFor(QLocale(QLocale::French, QLocale::France)), "dd/MM/yyyy");
  EXPECT_EQ(TDateTimePicker::DisplayFormatFor(QLocale(QLocale::German, QLocale::Germany)), "dd.MM.yyyy");
  EXPECT_EQ(TDateTimePicker::DisplayFormatFor(QLocale(QLocale::English, QLocale::UnitedStates)), "MM/dd/yyyy");
  // For Hungarian only the last character is checked: it must be the day, with no separator after
  // it.
  EXPECT_EQ(TDateTimePicker::DisplayFormatFor(QLocale(QLocale::Hungarian, QLocale::Hungary)).back(), u'd');
}

// The second line holds every byte from 1 to 255 except CR and LF, in order; the byte 0 is left
// out by starting the loop at 1.
TEST_F(WindowFixture, MemoHoldsTheTemplateByteForByte) {
  // Every byte but CR, LF and NUL, the upper half included, over CR LF lines, and an empty line.
  std::string line;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') line += static_cast<char>(b);
  // Four lines result: the header, the byte line, an empty line and "Fin"; each line ends in CR
  // LF.
  const std::string bytes = "; Societe \xC9\xE9\xE8\xA0\x80\r\n" + line + "\r\n\r\nFin\r\n";
  WriteTemplate(bytes);
  TLedraTVA_Form& form = Open();
  const std::vector<std::string> lines = MemoLines(form.TransfertCompta_Memo);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], line);
  // Joining the memo's lines with CR LF must give back the file's exact bytes, so reading the
  // template into the memo loses nothing.
  std::string joined;
  for (const std::string& l : lines) joined += l + "\r\n";
  EXPECT_EQ(joined, bytes);
  // toPlainText uses LF between lines and, as QPlainTextEdit does, turns U+00A0 into a plain
  // space, so the expected text makes the same change.
  EXPECT_EQ(form.TransfertCompta_Memo->toPlainText(),
            ToQString(std::string("; Societe \xC9\xE9\xE8\xA0\x80\n") + line + "\n\nFin").replace(QChar(0xA0), u' '));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(WindowFixture, MemoHoldsTheShippedTemplate) {
  // The template kept in the source tree must load the same way: the memo's lines equal the file
  // split at its line ends.
  const std::string bytes = ReadFileBytes(SourceDir() / "Data" / "ModeleSaisieCompta.au3");
  ASSERT_FALSE(bytes.empty());
  WriteTemplate(bytes);
  TLedraTVA_Form& form = Open();
  EXPECT_EQ(MemoLines(form.TransfertCompta_Memo), SplitTextLines(bytes));
}

TEST_F(WindowFixture, MissingTemplateShowsABoxAndTheWindowOpensWithAnEmptyMemo) {
  // No template is written, so the window raises exactly one box, and that box names the relative
  // path it tried.
  TLedraTVA_Form& form = Open();
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_NE(fBoxes.Texts()[0].find("./Data/ModeleSaisieCompta.au3"), std::string::npos) << fBoxes.Texts()[0];
  EXPECT_TRUE(form.TransfertCompta_Memo->toPlainText().isEmpty());
  // The picker is still set from the clock even though the template failed.
  EXPECT_EQ(form.DateTimePicker1->date(), QDate(2024, 2, 9));
  form.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
}

TEST_F(WindowFixture, ClosingRightAfterStartWritesNoFile) {
  WriteTemplate(kTemplate);
  // The listing walks the test folder recursively, so a file written anywhere below it would show.
  auto listing = [this] {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fDir.Path())) files.push_back(e.path());
    return files;
  };
  const auto before = listing();
  TLedraTVA_Form& form = Open();
  form.show();
  // fForm.reset destroys the window, so anything written on close or on destruction also counts.
  form.close();
  fForm.reset();
  EXPECT_EQ(listing(), before);
}

// --- Memo lines ---------------------------------------------------------------------------

TEST(MemoLines, SplitAtEveryLineEnd) {
  // CR, LF and CR LF each end a line; a final line end adds no empty line after it, and "\n\r"
  // counts as two ends with an empty line between them.
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

// The appended script is one edit: one undo takes it all away and leaves what the user
// typed before it, which a second undo takes away in turn.
TEST(MemoLines, AppendedLinesAreOneUndoStepAfterTheUsersOwnEdits) {
  QPlainTextEdit memo;
  MemoSetLines(&memo, {"; modele", "x"});
  // Typing through a cursor on the document is an undoable edit of its own, like a user's
  // keystroke.
  QTextCursor typing(memo.document());
  typing.movePosition(QTextCursor::End);
  typing.insertText("y");
  const std::vector<std::string> typed = {"; modele", "xy"};
  MemoAppendLines(&memo, {"", "EntreDate(\"01/02/2024\")", "", "ContrepartCompteBrouillard(707900)", ""});
  const std::vector<std::string> appended = MemoLines(&memo);
  // Two start lines plus five appended lines make seven; the first undo removes all five, and the
  // second removes the typed "y".
  ASSERT_EQ(appended.size(), 7u);
  memo.undo();
  EXPECT_EQ(MemoLines(&memo), typed);
  memo.undo();
  EXPECT_EQ(MemoLines(&memo), (std::vector<std::string>{"; modele", "x"}));
  // Two redos bring back both steps in order, ending with the seven-line text.
  memo.redo();
  memo.redo();
  EXPECT_EQ(MemoLines(&memo), appended);
}

// Empty lines and upper-half bytes are appended both ways, so neither a blank line nor a byte
// outside ASCII can be merged, dropped or altered by one path only.
TEST(MemoLines, AppendingAllAtOnceEqualsAppendingOneByOne) {
  QPlainTextEdit once, oneByOne;
  const std::vector<std::string> start = {"; modele", "", "x"};
  const std::vector<std::string> added = {"", "EntreDate(\"01/02/2024\")", "", "\xE9t\xE9", ""};
  for (QPlainTextEdit* m : {&once, &oneByOne}) MemoSetLines(m, start);
  MemoAppendLines(&once, added);
  for (const std::string& l : added) MemoAppendLines(&oneByOne, {l});
  std::vector<std::string> expected = start;
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(MemoLines(&once), expected);
  EXPECT_EQ(MemoLines(&oneByOne), expected);
}

// --- The script lines ---------------------------------------------------------------------

TEST(EntryScript, AccountFollowsTheClientCode) {
  // Codes must match exactly: a leading or trailing space, or a missing leading zero as in "430",
  // falls back to 707900, just like an empty code.
  const struct {
    const char* code;
    const char* account;
  } cases[] = {{"0520", "707910"}, {"0430", "707910"}, {"0598", "707910"},  {"0707", "707910"},  {"0715", "707910"},
               {"0833", "707910"}, {"0296", "707910"}, {"0931", "707920"},  {"0933", "707920"},  {"0934", "707920"},
               {"0521", "707900"}, {"", "707900"},     {" 0430", "707900"}, {"0430 ", "707900"}, {"430", "707900"}};
  for (const auto& c : cases) EXPECT_EQ(CompteFromClient(c.code), c.account) << '[' << c.code << ']';
}

TEST(EntryScript, InvoiceAndCreditNoteBlocks) {
  // A block is the date, number, label, client account, amount, counterpart account and an empty
  // line that separates blocks.
  const std::vector<std::string> invoice = {"EntreDate(\"15/02/2024\")",
                                            "EntreNumFact(\"FA12345\")",
                                            "EntreLib(\"ALPHA SARL\")",
                                            "EntreCompte(\"0520\",\"ALPHA SARL\")",
                                            "EntreSomme(\"120,50\")",
                                            "ContrepartCompteBrouillard(707910)",
                                            ""};
  EXPECT_EQ(ScriptBlock(TScriptKind::Facture, "15/02/2024", "FA12345", "ALPHA SARL", "0520", "120,50"), invoice);
  // A credit note differs only in its number and in EntreSommeAvoir replacing EntreSomme at index
  // 4.
  std::vector<std::string> credit = invoice;
  credit[1] = "EntreNumFact(\"AV123\")";
  credit[4] = "EntreSommeAvoir(\"120,50\")";
  EXPECT_EQ(ScriptBlock(TScriptKind::Avoir, "15/02/2024", "AV123", "ALPHA SARL", "0520", "120,50"), credit);
  // Even with every field empty, the block keeps its seven lines and its counterpart defaults to
  // 707900.
  EXPECT_EQ(ScriptBlock(TScriptKind::Facture, "", "", "", "", "")[5], "ContrepartCompteBrouillard(707900)");
}

TEST(EntryScript, CellTextsCannotBreakOutOfTheirLiteralOrLine) {
  // Each cell becomes a double-quoted literal in which any inner quote is doubled and each CR or
  // LF turns into a space.
  const struct {
    std::string cell;
    std::string literal;
  } cases[] = {
      {"", "\"\""},
      {"ALPHA", "\"ALPHA\""},
      {"Le \"Bon\" Coin", "\"Le \"\"Bon\"\" Coin\""},
      {"\")\r\nRun(\"calc.exe", "\"\"\")  Run(\"\"calc.exe\""},
      {"a\nb\rc", "\"a b c\""},
      {"\"", "\"\"\"\""},
      {"caf\xE9 ; 'x'", "\"caf\xE9 ; 'x'\""},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoItString(c.cell), c.literal) << c.cell;
  // With line ends and quotes in its fields, no line of the built block may hold a CR or LF.
  for (const std::string& l : ScriptBlock(TScriptKind::Facture, "1\n2", "F\"A", "S\r\nT", "C", "T"))
    EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
}

// --- SAVE ---------------------------------------------------------------------------------

TEST_F(WindowFixture, SaveWritesTheMemoInWindows1252WithCrLf) {
  // The template's second line ends with LF alone, yet the saved file uses CR LF on every line,
  // its last one included.
  WriteTemplate("; mod\xE8le\r\nFunc X()\n");
  TLedraTVA_Form& form = Open();
  MemoAppendLines(form.TransfertCompta_Memo, {"", "EntreLib(\"Soci\xE9t\xE9 \x80\")"});
  const fs::path target = fDir.File("out/script.au3");
  fs::create_directories(target.parent_path());
  int asked = 0;
  // The provider replaces the save dialog and counts its calls; one click must ask for exactly one
  // name.
  TSaveDialog::SetFileNameProvider([&](QWidget*) {
    ++asked;
    return QString::fromStdString(target.string());
  });
  form.Button3->click();
  EXPECT_EQ(asked, 1);
  // Each memo byte is written back as it was given, and the appended empty line becomes a lone CR
  // LF.
  EXPECT_EQ(ReadFileBytes(target), "; mod\xE8le\r\nFunc X()\r\n\r\nEntreLib(\"Soci\xE9t\xE9 \x80\")\r\n");
  EXPECT_TRUE(fBoxes.Texts().empty());

  // Saving again replaces the file with what the memo holds now, edits by hand included; the
  // template's lines replaced are named first.
  form.TransfertCompta_Memo->setPlainText("seul");
  // The answerer presses the button with this text, so the save goes ahead after the box.
  BoxAnswerer user({"Enregistrer quand même"});
  form.Button3->click();
  EXPECT_EQ(user.Texts(), QStringList{"Le modèle du script a été modifié\u00A0: lignes 1 à 2 modifiées"});
  EXPECT_EQ(ReadFileBytes(target), "seul\r\n");
}

// An empty name from the provider stands for a cancelled dialog.
TEST_F(WindowFixture, CancellingTheSaveDialogWritesNothing) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  TSaveDialog::SetFileNameProvider([](QWidget*) { return QString(); });
  // Only the folder's top-level entries are counted, before and after the click.
  const auto before = std::distance(fs::directory_iterator(fDir.Path()), fs::directory_iterator());
  form.Button3->click();
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir.Path()), fs::directory_iterator()), before);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(WindowFixture, AFailedSaveSaysWhyAndKeepsWhatWasThere) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  const fs::path folder = fDir.File("dossier");
  fs::create_directories(folder);
  fDir.Write("dossier/ancien.au3", "ancien");
  // One target is an existing folder, and the other is a file in a folder that does not exist;
  // both must fail.
  const std::string targets[] = {folder.string(), fDir.File("absent/script.au3").string()};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // The boxes are cleared each round, so every target must raise exactly one box of its own,
    // naming the path.
    fBoxes.Clear();
    TSaveDialog::SetFileNameProvider([&](QWidget*) { return QString::fromStdString(target); });
    form.Button3->click();
    ASSERT_EQ(fBoxes.Texts().size(), 1u);
    EXPECT_NE(fBoxes.Texts()[0].find(target), std::string::npos) << fBoxes.Texts()[0];
  }
  // The folder is kept with its file untouched, and the missing folder is not created by the
  // failed save.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadFileBytes(folder / "ancien.au3"), "ancien");
  EXPECT_FALSE(fs::exists(fDir.File("absent")));
}

TEST_F(WindowFixture, ColumnsOfAnAnswerAreWideEnoughForTheirTexts) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  form.DateTimePicker1->setDate(QDate(2024, 2, 1));
  // The answer holds two records of eight fields separated by semicolons; the grid gets one header
  // row and one row per record.
  OnReceiveGestion("GRILLEFACTURES",
                   "FA12345;15/02/2024;0520;PHARMACIE CENTRALE DU MARCHE;100,00;120,00;5,00;1,0;"
                   "FA12346;16/02/2024;0931;BETA;2000,00;2400,00;0,00;12,5");
  TStringGrid& grid = *form.Transfert_Compta_StringGrid;
  ASSERT_EQ(grid.RowCount(), 3);
  // Every column must be at least as wide as the text of each cell in it, header included, as
  // measured by the grid's own canvas.
  for (int32_t c = 0; c < grid.ColCount(); ++c)
    for (int32_t r = 0; r < grid.RowCount(); ++r)
      EXPECT_GE(grid.ColWidths(c), grid.Canvas()->TextWidth(grid.Cells(c, r)))
          << "column " << c << " row " << r << ": " << grid.Cells(c, r);
}

// --- The error box --------------------------------------------------------------------------

TEST(ErrorBox, ShowsItsTextAsItIsWithOneOkButton) {
  // The current handler is swapped out and restored after Error, so later tests keep the handler
  // they expect.
  const TErrorBoxHandler previous = TMessenger::SetErrorBoxHandler(nullptr);
  InstallMessageBoxErrorHandler();
  // A file name or a datagram may hold what looks like markup; the box shows it as typed.
  const std::string text = "echec de l'ecriture du fichier /tmp/<b>mars</b>.au3 : a &lt; b";
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  QList<QAbstractButton*> buttons;
  bool modal = false;
  // Error returns only after the modal box is closed, so a timer polls every 10 ms for the active
  // modal widget, reads it, then presses OK.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    closer.stop();
    shown = box->text();
    format = box->textFormat();
    buttons = box->buttons();
    modal = box->isModal();
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(10);
  M->Error(text);
  TMessenger::SetErrorBoxHandler(previous);
  // The timer stops only when it finds a box, so a timer still active means no box appeared.
  ASSERT_FALSE(closer.isActive()) << "no box was shown";
  EXPECT_EQ(shown, QString::fromStdString(text));
  // The plain text format makes the tags and entity show as typed instead of being read as markup.
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(buttons.size(), 1);
  EXPECT_TRUE(modal);
}

// A status line longer than the window shows its start and "...", and the whole of it under
// the pointer.
TEST_F(WindowFixture, ALongStatusLineIsCutWithDotsAndWholeInItsTooltip) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  form.show();
  // The window's minimum size leaves the status label too narrow for this line.
  form.resize(form.minimumSize());
  QCoreApplication::processEvents();
  const QString line = QStringLiteral(
      "Novembre 2026\u00A0: 70 factures listées, 15 écartées - Sous-total 182\u00A0345,67 - "
      "Total 218\u00A0814,80 - FA10210 à FA10294 - 5 numéros manquants\u00A0; 70 déjà "
      "exportées, 1 nouvelle, 1 modifiée");
  // The label's own tooltip is set after the text, and the full tooltip must still put the full
  // line above it.
  form.SetStatus(line);
  form.Status_Label->setToolTip(QStringLiteral("details"));
  EXPECT_EQ(form.Status_Label->text(), line);
  const QString shown = form.Status_Label->ShownText();
  // The shown text ends with U+2026, and what comes before it is the start of the full line.
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(line.startsWith(shown.chopped(1)));
  EXPECT_EQ(form.Status_Label->FullToolTip(), line + "\ndetails");
  // Wide enough, nothing is cut and the tooltip is the label's own.
  form.resize(3000, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Status_Label->ShownText(), line);
  EXPECT_EQ(form.Status_Label->FullToolTip(), "details");
}

// The window of the rows set aside and the journal's open whole on the screen, even when the
// main window sits against the screen's right edge.
TEST_F(WindowFixture, SecondaryWindowsOpenWholeOnTheScreen) {
  WriteTemplate(kTemplate);
  TLedraTVA_Form& form = Open();
  form.show();
  const QRect area = form.screen()->availableGeometry();
  // The window is moved so that half its width lies past the right edge of the screen's available
  // area.
  form.move(area.right() - form.width() / 2, area.top() + 10);
  QCoreApplication::processEvents();
  form.Ecartees_Button->click();
  form.Journal_Button->click();
  // Both secondary windows must exist, be visible, and have frames that lie wholly inside the
  // available area.
  for (QWidget* w : {static_cast<QWidget*>(form.SetAsideWindow()), static_cast<QWidget*>(form.JournalWindow())}) {
    ASSERT_NE(w, nullptr);
    SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                                                   << w->frameGeometry().width() << "x" << w->frameGeometry().height();
  }
}
