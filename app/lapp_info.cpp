/*
 * Builds the version strings and the about box's text: LedraVersion wraps the build-time
 * LEDRA_VERSION macro, VersionLine puts the program name in front, and AboutText fills its
 * template with that line, the running and compiled Qt versions, and both folders in native
 * separators.
 */
#include "lapp_info.h"

#include <QDir>
#include <QtGlobal>

#include "ldata_folder.h"

QString LedraVersion() { return QStringLiteral(LEDRA_VERSION); }

QString VersionLine() { return QStringLiteral("Ledra ") + LedraVersion(); }

// Derived from UserDataFolder on each call, so it follows XDG_DATA_HOME as read at that moment.
QString DefaultJournalPath() { return QDir(UserDataFolder()).filePath(QStringLiteral("journal.sqlite")); }

QString AboutText(const QString& dataFolder, const QString& journalPath) {
  return QStringLiteral(
             "%1\n\n"
             "Transfert des factures et avoirs du serveur de gestion vers un script de saisie AutoIt.\n\n"
             "Qt %2 (compilé avec Qt %3)\n"
             "Dossier de données\u00A0: %4\n"
             "Journal des exports\u00A0: %5")
      .arg(VersionLine(), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
           QDir::toNativeSeparators(dataFolder), QDir::toNativeSeparators(journalPath));
}
