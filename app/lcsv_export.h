#pragma once
// The listed documents as a CSV file a spreadsheet opens as it is: ";" between fields,
// Windows-1252, CR LF line ends, a field quoted when it holds ";", a quote or a line break.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// The file's bytes; cells are already Windows-1252 bytes.
std::string CsvText(const std::vector<std::vector<std::string>>& rows);
// "factures_2026-11.csv" / "avoirs_2026-11.csv".
std::string CsvDefaultName(bool factures, int32_t month, int32_t year);
// Writes atomically, so a failed write leaves an earlier file as it was; false with the
// reason, in French, when it fails.
bool WriteCsvFile(const QString& path, const std::string& bytes, QString* reason);

// The folder the list was last exported to (QSettings); empty when none or gone.
QString RememberedCsvFolder();
void RememberCsvFolder(const QString& fileName);

// Asks where to write, as SAVE does: in the folder last exported to, on the suggested name,
// ".csv" added to a name typed without an extension, a question before replacing a file.
// Empty when the user cancels.
using TCsvNameProvider = std::function<QString(QWidget* parent, const QString& suggested)>;
QString AskCsvFileName(QWidget* parent, const QString& suggested);
// Replaces how the name is asked (tests answer this way); returns the previous provider.
// An empty provider restores the platform's save-file dialog.
TCsvNameProvider SetCsvNameProvider(TCsvNameProvider provider);
