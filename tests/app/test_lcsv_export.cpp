// The CSV export on its own: the bytes, the names, the atomic write, and a round trip through
// a spreadsheet-style reader (Python's csv module).

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <filesystem>

#include "lcsv_export.h"
#include "ledra_test_support.h"
#include "ltextcodec.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The file as a spreadsheet reads it, through Python's csv module; fails the test when the
// reader cannot run.
std::vector<std::vector<QString>> ReadBack(const std::filesystem::path& file) {
  // Uses EXPECT rather than ASSERT because the helper returns a value; a reader that fails still
  // ends in a failed comparison, because the rows come back empty or wrong.
  QProcess python;
  python.start(QStringLiteral("python3"), {QString::fromStdString((SourceDir() / "tests/app/read_csv.py").string()),
                                           QString::fromStdString(file.string())});
  EXPECT_TRUE(python.waitForFinished(30000)) << "python3 did not run (scripts/setup.sh installs it)";
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  std::vector<std::vector<QString>> rows;
  // The script prints a JSON array of rows, each an array of string cells; output that does not
  // parse gives an empty array.
  for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
    rows.emplace_back();
    for (const QJsonValue& cell : row.toArray()) rows.back().push_back(cell.toString());
  }
  return rows;
}

// Converts the expected byte cells with ToQString, so both sides of the comparison hold QString
// cells decoded the same way.
std::vector<std::vector<QString>> AsQt(const TRows& rows) {
  std::vector<std::vector<QString>> out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (const auto& cell : row) out.back().push_back(ToQString(cell));
  }
  return out;
}

}  // namespace

// A cell is quoted only when it holds a semicolon, a quote, a CR or an LF; an inner quote is
// doubled, so DIT "LE SUD" becomes "DIT ""LE SUD""". Spaces and high bytes pass through unquoted,
// and every row ends with CRLF.
TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* cell;
    const char* written;
  } cases[] = {
      {"ALPHA SARL", "ALPHA SARL"}, {"", ""},
      {"A;B", "\"A;B\""},           {"DIT \"LE SUD\"", "\"DIT \"\"LE SUD\"\"\""},
      {"L1\r\nL2", "\"L1\r\nL2\""}, {"L1\nL2", "\"L1\nL2\""},
      {"\"", "\"\"\"\""},           {"l'\xC9t\xE9", "l'\xC9t\xE9"},  // Windows-1252 bytes as they are
      {" 12,50 ", " 12,50 "},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvText({{c.cell}}), std::string(c.written) + "\r\n") << c.cell;
  EXPECT_EQ(CsvText({{"Facture", "Total"}, {"FA10210", "1,00"}}), "Facture;Total\r\nFA10210;1,00\r\n");
  // No rows give empty text, with no line ending.
  EXPECT_EQ(CsvText({}), "");
}

TEST(CsvExport, DefaultNames) {
  EXPECT_EQ(CsvDefaultName(true, 11, 2026), "factures_2026-11.csv");
  EXPECT_EQ(CsvDefaultName(false, 2, 2024), "avoirs_2024-02.csv");
}

// The rows mix a separator and quotes inside a cell, a CRLF inside a cell, Windows-1252 high
// bytes, empty cells, and a cell that is a lone quote or a lone semicolon.
TEST(CsvExport, RoundTripThroughASpreadsheetReader) {
  const TRows rows = {
      {"Facture", "Date", "Societe", "Total"},
      {"FA10210", "02/11/2026", "SOCI\xC9T\xC9 \"LE MIDI\"; SUD", "1 234,50"},
      {"FA10211", "03/11/2026", "L'\xC9QUIPE\r\nSECOND LIGNE", "-0,01"},
      {"FA10212", "", "\x80 \xE0 \xFF", ""},
      {"FA10213", "04/11/2026", "\"", ";"},
  };
  TempDir dir;
  const auto file = dir.File("factures_2026-11.csv");
  QString reason;
  ASSERT_TRUE(WriteCsvFile(QString::fromStdString(file.string()), CsvText(rows), &reason)) << reason.toStdString();
  // The bytes on disk must equal CsvText exactly before the reader's decoding is checked.
  EXPECT_EQ(ReadFileBytes(file), CsvText(rows));
  EXPECT_EQ(ReadBack(file), AsQt(rows));
}

TEST(CsvExport, AnImpossiblePathIsReportedAndAFileIsReplacedWhole) {
  TempDir dir;
  QString reason;
  // A missing parent folder is an error with a French reason, and the folder is not created.
  EXPECT_FALSE(WriteCsvFile(QString::fromStdString(dir.File("missing/x.csv").string()), "x", &reason));
  EXPECT_EQ(reason, "dossier introuvable");
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  // A shorter file over a longer one leaves nothing of the old one behind.
  const auto file = dir.Write("old.csv", "an older and longer file\r\n");
  // The old file is longer, so any leftover tail would show in the bytes read back.
  ASSERT_TRUE(WriteCsvFile(QString::fromStdString(file.string()), "new\r\n", &reason));
  EXPECT_EQ(ReadFileBytes(file), "new\r\n");
}
