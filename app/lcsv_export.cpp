/*
 * Turns rows of already-encoded cells into semicolon-separated CSV text, writes it to a file and
 * asks where to put it. CsvText passes each cell through AppendField, WriteCsvFile goes through
 * WriteFileAtomically, and AskCsvFileName prefers a replaceable provider kept in a function-local
 * static, otherwise opening the save dialog in the folder RememberCsvFolder last stored under one
 * QSettings key.
 */
#include "lcsv_export.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <utility>

#include "lfile_write.h"
#include "lfrench_format.h"
#include "lscript_save.h"
#include "ltextcodec.h"

namespace {

constexpr const char* kCsvFolderKey = "csv/dossier";

TCsvNameProvider& NameProvider() {
  static TCsvNameProvider provider;
  return provider;
}

void AppendField(std::string& out, const std::string& cell) {
  // A cell without separator, quote or line break goes out as it is; ab"c has a quote, so it
  // becomes "ab""c", each quote doubled inside surrounding quotes.
  if (cell.find_first_of(";\"\r\n") == std::string::npos) {
    out += cell;
    return;
  }
  out += '"';
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string CsvText(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ';';
      AppendField(out, row[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::string CsvDefaultName(bool factures, int32_t month, int32_t year) {
  return std::string(factures ? "factures_" : "avoirs_") + ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2) + ".csv";
}

bool WriteCsvFile(const QString& path, const std::string& bytes, QString* reason) {
  std::string why;
  if (WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes, &why)) return true;
  if (reason != nullptr) *reason = ToQString(why);
  return false;
}

QString AskCsvFileName(QWidget* parent, const QString& suggested) {
  // Copied first, so a provider that calls SetCsvNameProvider while it runs does not destroy the
  // function being called.
  const TCsvNameProvider provider = NameProvider();
  if (provider) return provider(parent, suggested);
  int filterIndex = 0;
  return ExecuteSaveFileDialog(parent, QStringLiteral("Exporter CSV"),
                               {QStringLiteral("Fichiers CSV (*.csv)"), QString::fromLatin1(CONST_SCRIPT_FILTER_ALL)},
                               &filterIndex, RememberedCsvFolder(), suggested);
}

QString RememberedCsvFolder() {
  const QString folder = QSettings().value(kCsvFolderKey).toString();
  // A stored folder that is no longer a directory gives an empty string.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberCsvFolder(const QString& fileName) {
  QSettings().setValue(kCsvFolderKey, QFileInfo(fileName).absolutePath());
}

TCsvNameProvider SetCsvNameProvider(TCsvNameProvider provider) {
  return std::exchange(NameProvider(), std::move(provider));
}
