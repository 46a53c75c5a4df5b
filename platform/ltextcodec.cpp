#include "ltextcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char* kCodePage = "windows-1252";
}

QString ToQString(const QByteArray& bytes) {
  QStringDecoder decoder(kCodePage);
  if (!decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

QString ToQString(const std::string& bytes) {
  return ToQString(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QByteArray FromQStringBytes(const QString& text) {
  QStringEncoder encoder(kCodePage, QStringEncoder::Flag::Default);
  if (!encoder.isValid()) return text.toLatin1();
  return encoder.encode(text);
}

std::string FromQString(const QString& text) {
  const QByteArray b = FromQStringBytes(text);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}
