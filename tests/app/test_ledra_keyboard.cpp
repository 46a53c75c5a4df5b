// The window driven from the keyboard alone, as the bookkeeper does: key events sent to the
// widget that has the focus, the real simulator on loopback answering the requests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "link_test_support.h"
#include "ljournal_window.h"
#include "lmemo.h"
#include "lmonth_report.h"
#include "lmystringgrid_unit.h"
#include "lset_aside_window.h"
#include "modal_driver.h"
#include "served_window_test.h"
#include "tstringgrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDeadlineMs = 10000;
const std::string kTemplate = "; modele\r\nFunc EntreNumFact($n)\r\nEndFunc\r\n";

// February 2024: three invoices and two credit notes.
const std::string kFactures =
    "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5\n"
    "FA22222;20/02/2024;0931;EPSILON;20,00;24,00;2,00;1,0\n"
    "FA33333;01/02/2024;0598;ETA;50,00;60,00;10,00;2,0\n";
const std::string kAvoirs =
    "AV123;10/02/2024;0520;ALPHA SARL;50,00\n"
    "AV0999;14/02/2024;0934;ZULU;3,00\n";

class Keyboard : public ServedWindowTest {
protected:
  void SetUp() override {
    ServedWindowTest::SetUp();
    WriteTemplate(kTemplate);
    Serve(kFactures, kAvoirs);
  }

  // Shown and active, as on the desktop: the window's shortcuts need an active window.
  TLedraTVA_Form& Open() {
    WindowTest::Open().show();
    fForm->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    return *fForm;
  }
  // A key pressed where the focus is, as the keyboard delivers it.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // The focus, named as the window names its controls (a control's inner editor counts as it).
  QString Focused() {
    QWidget* w = QApplication::focusWidget();
    while (w != nullptr && w->objectName().isEmpty()) w = w->parentWidget();
    if (w != nullptr && w->objectName() == "qt_spinbox_lineedit") w = w->parentWidget();
    return w != nullptr ? w->objectName() : QString();
  }
  // Presses a key that asks for a list and waits for the answer to be shown.
  bool PressForAnswer(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QSignalSpy shown(fForm.get(), &TLedraTVA_Form::AnswerShown);
    Press(key, modifiers);
    return shown.wait(kDeadlineMs) || !shown.isEmpty();
  }
  std::vector<std::string> Memo() { return MemoLines(fForm->TransfertCompta_Memo); }
  std::vector<std::string> NumbersInMemo() { return GeneratedNumbers(Memo()); }
};

const QStringList kTabOrder = {
    "DateTimePicker1",      "Filtrer_Button",  "Button1",        "Transfert_Compta_StringGrid",
    "GenererScript_Button", "Button2",         "Button3",        "NouveauScript_Button",
    "ExporterCsv_Button",   "Ecartees_Button", "Serveur_Button", "Journal_Button",
    "TransfertCompta_Memo"};

}  // namespace

TEST_F(Keyboard, TabFollowsTheMonthsWorkBothWays) {
  Open();
  ASSERT_EQ(Focused(), "DateTimePicker1");
  QStringList forward{Focused()};
  for (int i = 0; i < kTabOrder.size(); ++i) {
    Press(Qt::Key_Tab);
    forward << Focused();
  }
  EXPECT_EQ(forward, kTabOrder + QStringList{"DateTimePicker1"});

  QStringList backward{Focused()};
  for (int i = 0; i < kTabOrder.size(); ++i) {
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    backward << Focused();
  }
  QStringList reversed(kTabOrder.rbegin(), kTabOrder.rend());
  EXPECT_EQ(backward, QStringList{"DateTimePicker1"} + reversed);
}

// A tab typed into the script would be typed into the ledger: Tab leaves the memo as in a form.
TEST_F(Keyboard, TabLeavesTheMemoWithoutTypingIntoIt) {
  TLedraTVA_Form& form = Open();
  const std::vector<std::string> start = Memo();
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* next;
  } cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "DateTimePicker1"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "Journal_Button"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    form.TransfertCompta_Memo->setFocus();
    form.TransfertCompta_Memo->moveCursor(QTextCursor::Start);
    ASSERT_EQ(Focused(), "TransfertCompta_Memo");
    Press(c.key, c.modifiers);
    EXPECT_EQ(Focused(), c.next);
    EXPECT_EQ(Memo(), start);
    EXPECT_FALSE(form.TransfertCompta_Memo->document()->isModified());
  }
  // The memo is still editable: a character typed there goes in.
  form.TransfertCompta_Memo->setFocus();
  form.TransfertCompta_Memo->moveCursor(QTextCursor::End);
  Press(Qt::Key_X);
  EXPECT_EQ(Memo().back(), "EndFuncx");
}

// The month's work with no mouse: reach each button with Tab, press it with Enter or a
// shortcut, save through the file name the dialog hook gives.
TEST_F(Keyboard, AMonthDoneFromTheKeyboardAlone) {
  TLedraTVA_Form& form = Open();
  const fs::path target = fDir.File("fevrier.au3");
  int asked = 0;
  TSaveDialog::SetFileNameProvider([&](QWidget*) {
    ++asked;
    return Path("fevrier.au3");
  });
  ASSERT_EQ(Focused(), "DateTimePicker1");
  EXPECT_EQ(form.MoisChoisi_Label->text(), "février 2024");

  // Tab to "Maj + FA0 + Date", Enter: the invoices.
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "Filtrer_Button");
  ASSERT_TRUE(PressForAnswer(Qt::Key_Return));
  EXPECT_EQ(myTransfert_Compta_StringGrid->GetRowCount(), 4);

  // On to the grid (the current cell framed), then "Generer Script FA", Enter.
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "Transfert_Compta_StringGrid");
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "GenererScript_Button");
  Press(Qt::Key_Return);
  EXPECT_EQ(NumbersInMemo(), (std::vector<std::string>{"FA22222", "FA12345", "FA33333"}));

  // Back to "Maj Avoirs", the keypad's Enter; then "Generer Script AV".
  for (int i = 0; i < 2; ++i) Press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(Focused(), "Button1");
  ASSERT_TRUE(PressForAnswer(Qt::Key_Enter, Qt::KeypadModifier));
  EXPECT_EQ(myTransfert_Compta_StringGrid->GetCell(1, 0), "Avoir");
  for (int i = 0; i < 3; ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "Button2");
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(NumbersInMemo(), (std::vector<std::string>{"FA22222", "FA12345", "FA33333", "AV123", "AV0999"}));

  // Ctrl+S saves from wherever the focus is.
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(SplitTextLines(ReadFileBytes(target)), Memo());
  EXPECT_FALSE(form.HasUnsavedBlocks());

  // F5 asks again for the list shown: the credit notes now.
  {
    QSignalSpy shown(&form, &TLedraTVA_Form::AnswerShown);
    Press(Qt::Key_F5);
    ASSERT_TRUE(shown.wait(kDeadlineMs) || !shown.isEmpty());
    EXPECT_EQ(shown.front().front().toString(), "GRILLEAVOIRS");
  }
  // Tab to SAVE and Enter: the same file again, no question.
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "Button3");
  Press(Qt::Key_Return);
  EXPECT_EQ(asked, 2);

  // Ctrl+N: back to the template, nothing left unsaved so no question.
  {
    BoxAnswerer none;
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(none.Seen().empty());
  }
  EXPECT_EQ(Memo(), SplitTextLines(kTemplate));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// Before any answer F5 asks for the invoices.
TEST_F(Keyboard, F5FetchesTheInvoicesFirst) {
  Open();
  QSignalSpy shown(fForm.get(), &TLedraTVA_Form::AnswerShown);
  Press(Qt::Key_F5);
  ASSERT_TRUE(shown.wait(kDeadlineMs) || !shown.isEmpty());
  EXPECT_EQ(shown.front().front().toString(), "GRILLEFACTURES");
}

// The buttons Ledra adds carry a mnemonic; the stored layout's keep their texts and have the
// shortcuts. Each button says what it does.
TEST_F(Keyboard, ButtonsSayWhatTheyDoAndTheAddedOnesAnswerAlt) {
  TLedraTVA_Form& form = Open();
  for (QPushButton* b : form.findChildren<QPushButton*>()) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_FALSE(b->toolTip().isEmpty());
  }
  EXPECT_EQ(form.NouveauScript_Button->text(), "&Nouveau script");
  EXPECT_EQ(form.ExporterCsv_Button->text(), "E&xporter CSV");
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (0)");

  // Alt+C opens the rows set aside; Alt+N puts the memo back to the template.
  // A mnemonic presses its button the way a click looks: a moment later.
  QSignalSpy ecartees(form.Ecartees_Button, &QPushButton::clicked);
  Press(Qt::Key_C, Qt::AltModifier);
  ASSERT_TRUE(ecartees.wait(kDeadlineMs) || !ecartees.isEmpty());
  ASSERT_NE(form.SetAsideWindow(), nullptr);
  EXPECT_TRUE(form.SetAsideWindow()->isVisible());
  form.SetAsideWindow()->close();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.TransfertCompta_Memo->setFocus();
  form.TransfertCompta_Memo->moveCursor(QTextCursor::End);
  Press(Qt::Key_Z);
  ASSERT_NE(Memo(), SplitTextLines(kTemplate));
  QSignalSpy nouveau(form.NouveauScript_Button, &QPushButton::clicked);
  Press(Qt::Key_N, Qt::AltModifier);
  ASSERT_TRUE(nouveau.wait(kDeadlineMs) || !nouveau.isEmpty());
  EXPECT_EQ(Memo(), SplitTextLines(kTemplate));

  // Alt+J opens the journal of the saved scripts.
  EXPECT_EQ(form.Journal_Button->text(), "&Journal");
  QSignalSpy journal(form.Journal_Button, &QPushButton::clicked);
  Press(Qt::Key_J, Qt::AltModifier);
  ASSERT_TRUE(journal.wait(kDeadlineMs) || !journal.isEmpty());
  ASSERT_NE(form.JournalWindow(), nullptr);
  EXPECT_TRUE(form.JournalWindow()->isVisible());
}

// The first start says what to do first; the month picked is named in words beside the picker,
// and Up and Down on the picker change the month.
TEST_F(Keyboard, ThePickedMonthIsNamedAndTheFirstStepSaid) {
  TLedraTVA_Form& form = Open();
  EXPECT_TRUE(form.Status_Label->text().startsWith("Choisissez le mois, puis appuyez sur Maj + FA0 + Date (F5)"))
      << form.Status_Label->text().toStdString();
  EXPECT_EQ(form.MoisChoisi_Label->text(), "février 2024");
  EXPECT_FALSE(form.MoisChoisi_Label->geometry().intersects(form.Button1->geometry()));
  EXPECT_FALSE(form.MoisChoisi_Label->geometry().intersects(form.DateTimePicker1->geometry()));
  EXPECT_FALSE(form.MoisChoisi_Label->geometry().intersects(form.Label2->geometry()));

  const struct {
    int key;
    const char* label;
  } steps[] = {{Qt::Key_Up, "mars 2024"}, {Qt::Key_Up, "avril 2024"}, {Qt::Key_Down, "mars 2024"}};
  for (const auto& s : steps) {
    Press(s.key);
    EXPECT_EQ(form.MoisChoisi_Label->text(), s.label);
  }
  form.DateTimePicker1->setDate(QDate(2026, 11, 3));
  EXPECT_EQ(form.MoisChoisi_Label->text(), "novembre 2026");
  // The width a long month name needs.
  form.DateTimePicker1->setDate(QDate(2026, 9, 3));
  EXPECT_GE(form.MoisChoisi_Label->width(), form.MoisChoisi_Label->sizeHint().width());
}
