// The memo with lines appended in one go: the same lines, bytes, look, scroll range and undo
// as a memo holding them one paragraph per line, and it edits like one.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <string>
#include <vector>

#include "ledra_unit.h"
#include "lmemo.h"
#include "ltextcodec.h"

namespace {

const std::vector<std::string> kTemplate = {"; modele", "Func EntreDate($d)", "EndFunc"};

// Script blocks as the window writes them, after the empty line that starts each generation.
std::vector<std::string> Script(int rows) {
  std::vector<std::string> lines{""};
  for (int r = 0; r < rows; ++r) {
    for (std::string& l : ScriptBlock(TScriptKind::Facture, "15/02/2024", "FA" + std::to_string(10000 + r),
                                      "ALPHA \"SARL\"", "0520", "120,50"))
      lines.push_back(std::move(l));
  }
  return lines;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A memo as the window has it, on screen.
struct TShownMemo {
  QPlainTextEdit Memo;
  explicit TShownMemo(bool setUp = true) {
    if (setUp) MemoSetUp(&Memo);
    Memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo.resize(420, 300);
    Memo.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Memo));
  }
};

// Appending as the memo did with one paragraph per line: the reference for the text.
void AppendOneParagraphPerLine(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
  QString text = ToQString(joined);
  if (!memo->document()->isEmpty()) text.prepend(u'\n');
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
}

std::string SavedBytes(const QPlainTextEdit& memo) {
  QTemporaryDir dir;
  const QString name = dir.filePath("s.au3");
  QString error;
  EXPECT_TRUE(MemoSaveToFile(&memo, name, &error)) << error.toStdString();
  QFile file(name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll().toStdString();
}

}  // namespace

// Whatever the lines hold, the memo's lines, the plain text a copy takes and the saved file
// are those of the same lines appended one paragraph per line.
TEST(MemoAppend, SameLinesTextAndBytesAsOneParagraphPerLine) {
  std::vector<std::string> noBlankLine;
  for (int i = 0; i < 40; ++i) noBlankLine.push_back("Send(\"" + std::to_string(i) + "\")");
  const std::vector<std::vector<std::string>> cases = {
      Script(3),
      noBlankLine,
      {""},
      {"", ""},
      {"a\r", "b", ""},  // CR LF across two lines makes one line end
      {"a\rb", "c"},     // a CR or LF inside a line ends a line
      {"a\nb", "", "c\r\n"},
      {"\xE9t\xE9 \xA0\x80", "x"},
  };
  for (const bool afterTemplate : {true, false}) {
    for (const auto& added : cases) {
      QPlainTextEdit setUp, plain, reference;
      MemoSetUp(&setUp);
      const std::vector<std::string> start = afterTemplate ? kTemplate : std::vector<std::string>{};
      for (QPlainTextEdit* m : {&setUp, &plain, &reference}) MemoSetLines(m, start);
      MemoAppendLines(&setUp, added);
      MemoAppendLines(&plain, added);
      AppendOneParagraphPerLine(&reference, added);
      const std::string what = added.front() + "... after template " + std::to_string(afterTemplate);
      for (QPlainTextEdit* m : {&setUp, &plain}) {
        EXPECT_EQ(MemoLines(m), MemoLines(&reference)) << what;
        EXPECT_EQ(m->toPlainText(), reference.toPlainText()) << what;
        EXPECT_EQ(SavedBytes(*m), SavedBytes(reference)) << what;
      }
    }
  }
  QPlainTextEdit script;
  MemoSetUp(&script);
  MemoSetLines(&script, kTemplate);
  MemoAppendLines(&script, Script(2));
  EXPECT_EQ(MemoLines(&script), Joined(kTemplate, Script(2)));
}

// Lines held end to end go in as the same lines as a list of them. Runs longer than a
// paragraph, with a line ending in CR just before, at and after where a paragraph ends, and
// runs of empty lines, read back as written; after lines typed by hand too, which one undo
// gives back as they were, and the scroll range is that of the same lines one per paragraph.
TEST(MemoAppend, LongRunsAfterAHandEditReadBackAsWritten) {
  std::vector<std::vector<std::string>> cases;
  std::vector<std::string> run;
  for (int i = 0; i < 100; ++i) run.push_back("Send(\"" + std::to_string(i) + "\")");
  cases.push_back(run);
  for (const int at : {30, 31, 32, 33, 63, 64}) {
    std::vector<std::string> withCr = run;
    withCr[static_cast<size_t>(at)] += '\r';
    cases.push_back(withCr);
  }
  cases.push_back(std::vector<std::string>(70, ""));
  cases.push_back(Script(12));
  for (const auto& added : cases) {
    TShownMemo shown;
    QPlainTextEdit& memo = shown.Memo;
    MemoSetLines(&memo, kTemplate);
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, " ; revu");
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "Send(\"x\")");
    const std::vector<std::string> typed = MemoLines(&memo);
    ASSERT_EQ(typed.size(), kTemplate.size() + 1);

    TScriptLines lines;
    for (const std::string& l : added) lines.push_back(l);
    MemoAppendLines(&memo, lines);
    QPlainTextEdit reference;
    MemoSetLines(&reference, typed);
    AppendOneParagraphPerLine(&reference, added);
    const std::string what = added.front() + "... " + std::to_string(added.size()) + " lines";
    EXPECT_EQ(MemoLines(&memo), MemoLines(&reference)) << what;
    // A line ending in CR before its line end reads back without it, as one line end.
    const bool hasCr =
        std::any_of(added.begin(), added.end(), [](const std::string& l) { return !l.empty() && l.back() == '\r'; });
    if (hasCr) {
      EXPECT_EQ(MemoLines(&memo).size(), typed.size() + added.size()) << what;
    } else {
      EXPECT_EQ(MemoLines(&memo), Joined(typed, added)) << what;
    }
    EXPECT_EQ(SavedBytes(memo), SavedBytes(reference)) << what;

    TShownMemo plain(false);
    MemoSetLines(&plain.Memo, MemoLines(&reference));
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), plain.Memo.verticalScrollBar()->maximum()) << what;

    memo.undo();
    EXPECT_EQ(MemoLines(&memo), typed) << what;
  }
}

// Each generated block is a paragraph of its own, its empty line last, so a triple-click
// selects one block and moving by paragraph moves by block.
TEST(MemoAppend, EachGeneratedBlockIsOneParagraph) {
  QPlainTextEdit memo;
  MemoSetUp(&memo);
  MemoSetLines(&memo, kTemplate);
  const std::vector<std::string> script = Script(40);
  MemoAppendLines(&memo, script);
  const QTextDocument* doc = memo.document();
  const int firstBlock = static_cast<int>(kTemplate.size()) + 1;  // after the generation's empty line
  ASSERT_EQ(doc->blockCount(), firstBlock + 40);
  for (int b = 0; b < 40; ++b) {
    const size_t first = 1 + 7 * static_cast<size_t>(b);
    QString expected = ToQString(script[first]);
    for (size_t i = first + 1; i < first + 7; ++i) expected += QChar(QChar::LineSeparator) + ToQString(script[i]);
    EXPECT_EQ(doc->findBlockByNumber(firstBlock + b).text(), expected) << b;
  }
}

// The scroll bar covers every line at once, as it does for a memo of one paragraph per line,
// after a new width and after undo and redo too; and the memo looks the same.
TEST(MemoAppend, ScrollRangeAndLookAsOneParagraphPerLine) {
  TShownMemo appended, plain(false);
  MemoSetLines(&appended.Memo, kTemplate);
  MemoAppendLines(&appended.Memo, Script(400));
  MemoSetLines(&plain.Memo, Joined(kTemplate, Script(400)));
  const auto range = [](TShownMemo& m) {
    QCoreApplication::processEvents();
    return m.Memo.verticalScrollBar()->maximum();
  };
  const int expected = range(plain);
  ASSERT_GT(expected, 2700);
  EXPECT_EQ(range(appended), expected);
  EXPECT_EQ(appended.Memo.grab().toImage(), plain.Memo.grab().toImage());

  for (TShownMemo* m : {&appended, &plain}) m->Memo.resize(380, 320);
  EXPECT_EQ(range(appended), range(plain));

  appended.Memo.undo();
  EXPECT_EQ(MemoLines(&appended.Memo), kTemplate);
  appended.Memo.redo();
  EXPECT_EQ(range(appended), range(plain));

  // A line split and two joined inside appended paragraphs, then a new width, which clears the
  // counts: the range follows the edited lines.
  for (TShownMemo* m : {&appended, &plain}) {
    QTextCursor c(m->Memo.document());
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 40);
    c.insertText(QStringLiteral("x\ny"));
    c.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 100);
    c.movePosition(QTextCursor::EndOfLine);
    c.deleteChar();
    c.deleteChar();
    m->Memo.resize(420, 300);
  }
  ASSERT_EQ(MemoLines(&appended.Memo), MemoLines(&plain.Memo));
  EXPECT_EQ(range(appended), range(plain));

  for (TShownMemo* m : {&appended, &plain}) {
    m->Memo.moveCursor(QTextCursor::End);
    m->Memo.verticalScrollBar()->setValue(1500);
  }
  EXPECT_EQ(appended.Memo.grab().toImage(), plain.Memo.grab().toImage());
}

// A long append to a memo on screen goes in as its end first. What `shown` sees is the memo
// as it stays; the lines, paragraphs, scroll range and single undo step are those of the same
// lines appended whole. Short appends, and lines without an empty one to cut after, go in
// whole before `shown` runs.
TEST(MemoAppend, ShowingTheEndFirstChangesOnlyWhenItIsSeen) {
  std::vector<std::string> noEmptyLine(3000, "Send(\"x\")");
  noEmptyLine[0] = "";
  struct TCase {
    const char* Name;
    std::vector<std::string> Before;
    std::vector<std::string> Added;
    bool EndFirst;
  };
  const TCase cases[] = {
      {"after the template", kTemplate, Script(400), true},
      {"into an empty memo", {}, Script(400), true},
      {"a few blocks", kTemplate, Script(3), false},
      {"no empty line near the end", kTemplate, noEmptyLine, false},
  };
  for (const TCase& c : cases) {
    TShownMemo tested, whole;
    TScriptLines lines;
    for (const std::string& l : c.Added) lines.push_back(l);
    for (TShownMemo* m : {&tested, &whole}) {
      MemoSetLines(&m->Memo, c.Before);
      m->Memo.document()->clearUndoRedoStacks();
    }
    MemoAppendLines(&whole.Memo, lines);
    whole.Memo.moveCursor(QTextCursor::End);

    int calls = 0;
    size_t linesWhenShown = 0;
    QImage seen;
    MemoAppendLinesShowingEnd(&tested.Memo, lines, [&] {
      ++calls;
      linesWhenShown = MemoLines(&tested.Memo).size();
      seen = tested.Memo.grab().toImage();
    });
    QCoreApplication::processEvents();
    const std::vector<std::string> all = Joined(c.Before, c.Added);
    ASSERT_EQ(MemoLines(&tested.Memo), all) << c.Name;
    EXPECT_EQ(calls, 1) << c.Name;
    EXPECT_EQ(linesWhenShown < all.size(), c.EndFirst) << c.Name;
    EXPECT_EQ(tested.Memo.textCursor().position(), tested.Memo.document()->characterCount() - 1) << c.Name;

    const QTextDocument* doc = tested.Memo.document();
    ASSERT_EQ(doc->blockCount(), whole.Memo.document()->blockCount()) << c.Name;
    for (QTextBlock a = doc->firstBlock(), b = whole.Memo.document()->firstBlock(); a.isValid();
         a = a.next(), b = b.next())
      ASSERT_EQ(a.text(), b.text()) << c.Name << ", paragraph " << a.blockNumber();
    EXPECT_EQ(tested.Memo.verticalScrollBar()->maximum(), whole.Memo.verticalScrollBar()->maximum()) << c.Name;
    const QImage final = tested.Memo.grab().toImage();
    EXPECT_EQ(final, whole.Memo.grab().toImage()) << c.Name;
    // What was seen first is the text as it stays; only the scroll bar's handle may differ.
    const QRect text = tested.Memo.viewport()->geometry();
    EXPECT_EQ(seen.copy(text), final.copy(text)) << c.Name;
    if (!c.EndFirst) {
      EXPECT_EQ(seen, final) << c.Name;
    }

    tested.Memo.undo();
    EXPECT_EQ(MemoLines(&tested.Memo), c.Before) << c.Name;
    EXPECT_FALSE(doc->isUndoAvailable()) << c.Name;
    tested.Memo.redo();
    EXPECT_EQ(MemoLines(&tested.Memo), all) << c.Name;
  }
}

// The bookkeeper edits the appended script with the keys as any text: a line typed into,
// a line split and two lines joined, each undone on its own, the generation in one step.
TEST(MemoAppend, EditsLikeAnyTextAndUndoesInSteps) {
  TShownMemo shown;
  QPlainTextEdit& memo = shown.Memo;
  MemoSetLines(&memo, kTemplate);
  memo.document()->clearUndoRedoStacks();
  MemoAppendLines(&memo, Script(2));
  const std::vector<std::string> generated = MemoLines(&memo);
  memo.setFocus();
  memo.moveCursor(QTextCursor::Start);
  // Down to the second block's EntreLib line (template 3, empty 1, block 7, then 3 more).
  for (int i = 0; i < 3 + 1 + 7 + 2; ++i) QTest::keyClick(&memo, Qt::Key_Down);
  QTest::keyClick(&memo, Qt::Key_End);
  QTest::keyClicks(&memo, " ; revu");
  std::vector<std::string> expected = generated;
  expected[13] += " ; revu";
  EXPECT_EQ(MemoLines(&memo), expected);

  QTest::keyClick(&memo, Qt::Key_Home);
  QTest::keyClick(&memo, Qt::Key_Return);
  std::vector<std::string> split = expected;
  split.insert(split.begin() + 13, "");
  EXPECT_EQ(MemoLines(&memo), split);

  QTest::keyClick(&memo, Qt::Key_Backspace);
  QTest::keyClick(&memo, Qt::Key_Home);
  QTest::keyClick(&memo, Qt::Key_Backspace);
  std::vector<std::string> joinedLines = expected;
  joinedLines[12] += joinedLines[13];
  joinedLines.erase(joinedLines.begin() + 13);
  EXPECT_EQ(MemoLines(&memo), joinedLines);

  memo.undo();
  EXPECT_EQ(MemoLines(&memo), expected);
  while (MemoLines(&memo) != generated && memo.document()->isUndoAvailable()) memo.undo();
  EXPECT_EQ(MemoLines(&memo), generated);
  memo.undo();
  EXPECT_EQ(MemoLines(&memo), kTemplate);
  EXPECT_FALSE(memo.document()->isUndoAvailable());
}
