#include "lcsv_export.h"

#include <QFile>
#include <QFileDialog>
#include <utility>

#include "lfile_write.h"
#include "lfrench_format.h"
#include "ltextcodec.h"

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
  return std::string(factures ? "factures_" : "avoirs_") + ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2) + ".csv";
}

bool WriteCsvFile(const QString& path, const std::string& bytes, QString* reason) {
  std::string why;
  if (WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes, &why)) return true;
  if (reason != nullptr) *reason = ToQString(why);
  return false;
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
