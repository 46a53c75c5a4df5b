#include "ltextcodec.h"

#include <QHash>
#include <array>
#include <QStringDecoder>

namespace {
constexpr const char* kCodePage = "windows-1252";

// The character of each byte, taken once from Qt's own converter: decoding is then a lookup
// instead of a converter made per call (texts are decoded for every cell painted or measured).
const std::array<char16_t, 256>& CharacterOfByte() {
  static const std::array<char16_t, 256> table = [] {
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    QStringDecoder decoder(kCodePage);
    const QString chars = decoder.isValid() ? decoder.decode(all) : QString::fromLatin1(all);
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = b < chars.size() ? chars.at(b).unicode() : char16_t(b);
    return t;
  }();
  return table;
}

void DecodeInto(const char* bytes, qsizetype size, QChar* out) {
  const std::array<char16_t, 256>& table = CharacterOfByte();
  for (qsizetype i = 0; i < size; ++i) out[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
}

QString Decode(const QByteArray& bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  DecodeInto(bytes.constData(), bytes.size(), out.data());
  return out;
}

// The code page's 256 characters and their bytes, taken from Qt's own converter, so encoding
// is its exact inverse and a character outside the code page is known as such.
const QHash<char16_t, char>& ByteOfCharacter() {
  static const QHash<char16_t, char> table = [] {
    const std::array<char16_t, 256>& chars = CharacterOfByte();
    QHash<char16_t, char> t;
    for (int b = 0; b < 256; ++b) t.insert(chars[b], static_cast<char>(b));
    return t;
  }();
  return table;
}
}  // namespace

QString ToQString(const QByteArray& bytes) { return Decode(bytes); }

QString ToQString(const std::string& bytes) {
  return ToQString(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void AppendToQString(QString& text, std::string_view bytes) {
  const qsizetype at = text.size();
  text.resize(at + static_cast<qsizetype>(bytes.size()));
  DecodeInto(bytes.data(), static_cast<qsizetype>(bytes.size()), text.data() + at);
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
