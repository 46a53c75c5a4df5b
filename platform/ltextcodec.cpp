#include "ltextcodec.h"

#include <QHash>
#include <QStringDecoder>

namespace {
constexpr const char* kCodePage = "windows-1252";

QString Decode(const QByteArray& bytes) {
  QStringDecoder decoder(kCodePage);
  if (!decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

// The code page's 256 characters and their bytes, taken from Qt's own converter, so encoding
// is its exact inverse and a character outside the code page is known as such.
const QHash<char16_t, char>& ByteOfCharacter() {
  static const QHash<char16_t, char> table = [] {
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    const QString chars = Decode(all);
    QHash<char16_t, char> t;
    for (qsizetype i = 0; i < chars.size() && i < 256; ++i)
      t.insert(chars.at(i).unicode(), static_cast<char>(i));
    return t;
  }();
  return table;
}
}  // namespace

QString ToQString(const QByteArray& bytes) { return Decode(bytes); }

QString ToQString(const std::string& bytes) {
  return ToQString(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QByteArray FromQStringBytes(const QString& text) {
  const QHash<char16_t, char>& table = ByteOfCharacter();
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const auto it = table.constFind(c.unicode());
    if (it != table.cend()) {
      out.append(*it);
      continue;
    }
    // One "?" per character, a surrogate pair included.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    out.append('?');
  }
  return out;
}

std::string FromQString(const QString& text) {
  const QByteArray b = FromQStringBytes(text);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}
