#include "ltextcodec.h"

#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <vector>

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

// The byte of each UTF-16 unit, -1 where the code page has none; taken from the table above so
// encoding is its exact inverse. A table rather than a hash: every character of a memo of
// 35,000 lines goes through it when the script is read or saved.
const std::vector<int16_t>& ByteOfCharacter() {
  static const std::vector<int16_t> table = [] {
    const std::array<char16_t, 256>& chars = CharacterOfByte();
    std::vector<int16_t> t(65536, -1);
    for (int b = 0; b < 256; ++b) t[chars[b]] = static_cast<int16_t>(b);
    return t;
  }();
  return table;
}

template <typename TBytes>
TBytes Encode(QStringView text) {
  const std::vector<int16_t>& table = ByteOfCharacter();
  TBytes out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const int16_t b = table[c.unicode()];
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // One "?" per character, a surrogate pair included.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    out.push_back('?');
  }
  return out;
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

QByteArray FromQStringBytes(QStringView text) { return Encode<QByteArray>(text); }

std::string FromQString(QStringView text) { return Encode<std::string>(text); }
