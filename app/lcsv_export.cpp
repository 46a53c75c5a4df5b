#include "lcsv_export.h"

#include <QFileDialog>
#include <QSaveFile>
#include <cstdio>
#include <utility>

namespace {

TCsvNameProvider& NameProvider() {
  static TCsvNameProvider provider;
  return provider;
}

void AppendField(std::string& out, const std::string& cell) {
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
  char name[48];
  std::snprintf(name, sizeof name, "%s_%04d-%02d.csv", factures ? "factures" : "avoirs", year, month);
  return name;
}

bool WriteCsvFile(const QString& path, const std::string& bytes, QString* reason) {
  QSaveFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                  file.commit();
  if (!ok && reason != nullptr) *reason = file.errorString();
  return ok;
}

QString AskCsvFileName(QWidget* parent, const QString& suggested) {
  const TCsvNameProvider provider = NameProvider();
  if (provider) return provider(parent, suggested);
  return QFileDialog::getSaveFileName(parent, QStringLiteral("Exporter CSV"), suggested,
                                      QStringLiteral("CSV (*.csv)"));
}

TCsvNameProvider SetCsvNameProvider(TCsvNameProvider provider) {
  return std::exchange(NameProvider(), std::move(provider));
}
