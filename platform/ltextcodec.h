#pragma once
// Texts cross into Qt here only: program texts are Windows-1252 bytes.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// Bytes of the program's code page to a Qt string (every byte maps to a character).
QString ToQString(const std::string& bytes);
QString ToQString(const QByteArray& bytes);
// Appends the characters of the bytes to text, without a string of its own for them.
void AppendToQString(QString& text, std::string_view bytes);
// Back to the code page; a character it cannot hold becomes "?".
std::string FromQString(QStringView text);
QByteArray FromQStringBytes(QStringView text);
