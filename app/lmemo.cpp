#include "lmemo.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

#include "ltextcodec.h"

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QTextDocument* doc = memo->document();
  if (doc->isEmpty()) return lines;
  // toRawText keeps every character as typed (toPlainText would turn no-break spaces into blanks).
  const QString raw = doc->toRawText();
  qsizetype start = 0;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw.at(i);
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n') {
      lines.push_back(FromQString(raw.mid(start, i - start)));
      start = i + 1;
    }
  }
  lines.push_back(FromQString(raw.mid(start)));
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
}  // namespace

void MemoSetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  memo->setPlainText(JoinLines(lines));
}

void MemoAppendLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QString text = JoinLines(lines);
  if (!memo->document()->isEmpty()) text.prepend(u'\n');
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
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
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
