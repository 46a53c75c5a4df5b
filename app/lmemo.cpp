#include "lmemo.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "lfile_write.h"
#include "ltextcodec.h"

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QTextDocument* doc = memo->document();
  if (doc->isEmpty()) return lines;
  // toRawText keeps every character as typed (toPlainText would turn no-break spaces into blanks).
  const QString raw = doc->toRawText();
  const QStringView text(raw);
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n') {
      lines.push_back(FromQString(text.sliced(start, i - start)));
      start = i + 1;
    }
  }
  lines.push_back(FromQString(text.sliced(start)));
  return lines;
}

namespace {
QString JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 1;
  joined.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return ToQString(joined);
}

// The most lines an appended paragraph holds when no empty line ends it sooner.
constexpr int kMaxLinesPerParagraph = 16;
// The text goes in this many characters at a time: a string of the whole script would be
// fresh memory, slow to touch the first time, and the document copies it anyway.
constexpr qsizetype kChunk = 16384;

// Inserts the lines at the cursor as the memo's text, in paragraphs of several lines: the text
// document costs a few microseconds for each paragraph it inserts, a line separator no more
// than a letter. A paragraph ends after an empty line (each script block ends with one) or
// after kMaxLinesPerParagraph lines; the other line ends are line separators, which the memo
// shows, edits and reads back (MemoLines) as line ends like any other. After a line ending
// with CR the line end stays LF: inserting CR LF has always made one line end. `text` is
// scratch room, kept between calls. Returns the lines of each paragraph made.
template <class TLines>
std::vector<int> InsertInParagraphs(QTextCursor& cursor, const TLines& lines, bool afterText, QString& text) {
  std::vector<int> paragraphLines;
  paragraphLines.reserve(lines.size() / 4 + 2);
  text.resize(0);
  text.reserve(kChunk + 256);
  if (afterText) text += u'\n';
  int linesInParagraph = 0;
  const size_t count = lines.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = lines[i];
    AppendToQString(text, line);
    ++linesInParagraph;
    if (i + 1 == count) break;
    if (line.empty() || line.back() == '\r' || linesInParagraph == kMaxLinesPerParagraph) {
      paragraphLines.push_back(linesInParagraph);
      linesInParagraph = 0;
      text += u'\n';
    } else {
      text += QChar(QChar::LineSeparator);
    }
    if (text.size() >= kChunk) {
      cursor.insertText(text);
      text.resize(0);
    }
  }
  paragraphLines.push_back(linesInParagraph);
  cursor.insertText(text);
  text.resize(0);
  return paragraphLines;
}

// The plain text layout counts a paragraph as one line until it lays it out, and the memo's
// vertical scroll range is the sum of those counts: with the appended paragraphs of several
// lines it would be a seventh of the memo until each was painted. The memo does not wrap, so a
// paragraph has one line per line separator and one more, known without laying it out.
class TMemoDocumentLayout final : public QPlainTextDocumentLayout {
public:
  explicit TMemoDocumentLayout(QTextDocument* doc) : QPlainTextDocumentLayout(doc) {
    // A new width (the window or the splitter resized) clears every layout and count at once,
    // with no change to the text: only the total tells it.
    connect(this, &QAbstractTextDocumentLayout::update, this, [this] {
      if (!fBusy && document()->lineCount() != fLineCount) CountLines(document()->firstBlock(), QTextBlock(), true);
    });
  }

  // Inserts the lines as paragraphs at `position`, in one edit, joined to the previous edit
  // (one undo step with it) when `join`. `breakBefore` and `breakAfter` end a paragraph before
  // and after them. The line counts of the paragraphs made are taken as told rather than read
  // back from the document, unless the lines made other paragraphs.
  template <class TLines>
  void Insert(int position, const TLines& lines, bool breakBefore, bool breakAfter, bool join) {
    QTextDocument* doc = document();
    const int blocksBefore = doc->blockCount();
    QTextCursor cursor(doc);
    cursor.setPosition(position);
    const int start = position + (breakBefore ? 1 : 0);
    fBusy = true;
    if (join)
      cursor.joinPreviousEditBlock();
    else
      cursor.beginEditBlock();
    const std::vector<int> paragraphLines = InsertInParagraphs(cursor, lines, breakBefore, fText);
    if (breakAfter) cursor.insertText(QStringLiteral("\n"));
    cursor.endEditBlock();
    fBusy = false;
    QTextBlock block = doc->findBlock(start);
    const size_t madeBlocks = static_cast<size_t>(doc->blockCount() - blocksBefore);
    if (madeBlocks + 1 != paragraphLines.size() + (breakBefore ? 1 : 0) + (breakAfter ? 1 : 0) || !Counting()) {
      CountLines(doc->findBlock(position));
      return;
    }
    const int before = doc->lineCount();
    // The paragraph the lines went into, or after, may be another block now: read again.
    if (breakBefore) CountLines(doc->findBlock(position), block);
    for (const int lines : paragraphLines) {
      block.setUserState(lines);
      if (block.lineCount() != lines) block.setLineCount(lines);
      block = block.next();
    }
    if (breakAfter && block.isValid()) CountLines(block, block.next());
    Counted(before);
  }

protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override {
    const bool busy = fBusy;
    fBusy = true;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    fBusy = busy;
    if (busy) return;  // Append counts its paragraphs itself
    const QTextDocument* doc = document();
    CountLines(doc->findBlock(from), doc->findBlock(from + charsAdded).next());
  }

private:
  // Wrapped lines are known only once laid out.
  bool Counting() const { return document()->defaultTextOption().wrapMode() == QTextOption::NoWrap; }

  // Each paragraph's count is also kept as its user state, set wherever its text changes (the
  // memo has no highlighter, the state's other user): a new width, which clears every count,
  // then costs no reading of thousands of paragraphs' texts.
  void CountLines(QTextBlock block, const QTextBlock& end = QTextBlock(), bool kept = false) {
    if (!Counting()) return;
    const int before = document()->lineCount();
    for (; block.isValid() && block != end; block = block.next()) {
      if (!block.isVisible()) continue;
      int lines = kept ? block.userState() : 0;
      if (lines < 1) {
        lines = 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
        block.setUserState(lines);
      }
      // A laid out paragraph has these lines too: the count changes only where it is not.
      if (block.lineCount() != lines) block.setLineCount(lines);
    }
    Counted(before);
  }

  void Counted(int before) {
    fLineCount = document()->lineCount();
    if (fLineCount != before) emit documentSizeChanged(documentSize());
  }

  QString fText;       // the text on its way in, its room kept for the next generation
  bool fBusy = false;  // inside an edit: the counts are set after it
  int fLineCount = 0;  // the total after the last count
};
}  // namespace

void MemoSetUp(QPlainTextEdit* memo) {
  auto* doc = new QTextDocument(memo);
  doc->setDocumentLayout(new TMemoDocumentLayout(doc));
  memo->setDocument(doc);
}

void MemoSetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) { memo->setPlainText(JoinLines(lines)); }

namespace {
template <class TLines>
void AppendLines(QPlainTextEdit* memo, const TLines& lines) {
  if (lines.empty()) return;
  QTextDocument* doc = memo->document();
  if (auto* layout = dynamic_cast<TMemoDocumentLayout*>(doc->documentLayout())) {
    layout->Insert(doc->characterCount() - 1, lines, !doc->isEmpty(), false, false);
    return;
  }
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  QString text;
  InsertInParagraphs(cursor, lines, !doc->isEmpty(), text);
  cursor.endEditBlock();
}
}  // namespace

void MemoAppendLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) { AppendLines(memo, lines); }
void MemoAppendLines(QPlainTextEdit* memo, const TScriptLines& lines) { AppendLines(memo, lines); }

namespace {
// Lines [First, First + Count) of a list of lines.
template <class TLines>
struct TLineSlice {
  const TLines& All;
  size_t First = 0;
  size_t Count = 0;
  size_t size() const { return Count; }
  std::string_view operator[](size_t i) const { return All[First + i]; }
};

// Where a long append is cut for its last lines to go in first: just after an empty line,
// where a paragraph ends anyway (the cut changes no paragraph), at least `shown` lines from the
// end and with far more before it. 0 when the lines are too few or have no such place.
template <class TLines>
size_t ShownFirstCut(const TLines& lines, size_t shown) {
  if (lines.size() < 4 * shown) return 0;
  for (size_t cut = lines.size() - shown; cut > lines.size() / 2; --cut)
    if (lines[cut - 1].empty()) return cut;
  return 0;
}
}  // namespace

void MemoAppendLinesShowingEnd(QPlainTextEdit* memo, const TScriptLines& lines, const std::function<void()>& shown) {
  QTextDocument* doc = memo->document();
  auto* layout = dynamic_cast<TMemoDocumentLayout*>(doc->documentLayout());
  // Twice the lines the memo shows: the end still fills it if a paragraph of the cut wraps.
  const int onScreen = memo->viewport()->height() / std::max(1, memo->fontMetrics().lineSpacing()) + 1;
  const size_t cut =
      layout != nullptr && memo->isVisible() ? ShownFirstCut(lines, std::max<size_t>(64, 2 * onScreen)) : 0;
  // The scroll bar a longer text needs is shown by a call the scroll area queues for itself:
  // made now, the memo is seen at its final width.
  const auto showEnd = [memo] {
    QCoreApplication::sendPostedEvents(memo, QEvent::MetaCall);
    memo->moveCursor(QTextCursor::End);
  };
  if (cut == 0) {
    AppendLines(memo, lines);
    showEnd();
    if (shown) shown();
    return;
  }
  const bool afterText = !doc->isEmpty();
  const int end = doc->characterCount() - 1;
  layout->Insert(end, TLineSlice<TScriptLines>{lines, cut, lines.size() - cut}, afterText, false, false);
  showEnd();
  if (shown) shown();
  // The lines before go in front of them, in the same undo step; the view stays on the end.
  layout->Insert(end, TLineSlice<TScriptLines>{lines, 0, cut}, afterText, !afterText, true);
  memo->moveCursor(QTextCursor::End);
}

bool MemoLoadFromFile(QPlainTextEdit* memo, const QString& fileName, QString* error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    memo->clear();
    if (error) *error = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    memo->clear();
    if (error) *error = file.errorString();
    return false;
  }
  MemoSetLines(memo, SplitTextLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  return true;
}

bool MemoSaveToFile(const QPlainTextEdit* memo, const QString& fileName, QString* error) {
  std::string bytes;
  for (const std::string& line : MemoLines(memo)) {
    bytes += line;
    bytes += "\r\n";
  }
  std::string reason;
  if (WriteFileAtomically(QFile::encodeName(fileName).toStdString(), bytes, &reason)) return true;
  if (error) *error = ToQString(reason);
  return false;
}
