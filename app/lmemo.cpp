#include "lmemo.h"

#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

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

  // Appends the lines in one edit; the line counts of the paragraphs made are taken as told
  // rather than read back from the document, unless the lines made other paragraphs.
  template <class TLines>
  void Append(const TLines& lines) {
    QTextDocument* doc = document();
    const bool afterText = !doc->isEmpty();
    const int blocksBefore = doc->blockCount();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position() + (afterText ? 1 : 0);
    fBusy = true;
    cursor.beginEditBlock();
    const std::vector<int> paragraphLines = InsertInParagraphs(cursor, lines, afterText, fText);
    cursor.endEditBlock();
    fBusy = false;
    QTextBlock block = doc->findBlock(start);
    const size_t madeParagraphs = static_cast<size_t>(doc->blockCount() - blocksBefore + (afterText ? 0 : 1));
    if (madeParagraphs != paragraphLines.size() || !Counting()) {
      CountLines(block);
      return;
    }
    const int before = doc->lineCount();
    for (const int lines : paragraphLines) {
      block.setUserState(lines);
      if (block.lineCount() != lines) block.setLineCount(lines);
      block = block.next();
    }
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
    layout->Append(lines);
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
