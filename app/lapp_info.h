#pragma once
// The program's version and what the "A propos" box tells.

#include <QString>

// The version CMake's project() gives, e.g. "1.1.0".
QString LedraVersion();
// "Ledra 1.1.0": what --version prints.
QString VersionLine();
// Where the export journal is kept unless told otherwise: journal.sqlite in the data folder.
QString DefaultJournalPath();
// The box's text: version, Qt version, the working folder Data/ is read from, the journal.
QString AboutText(const QString& dataFolder, const QString& journalPath);
