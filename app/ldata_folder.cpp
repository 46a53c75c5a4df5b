#include "ldata_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString UserDataFolder() {
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored.
  const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                           ? xdg
                           : QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral(".local/share"));
  return QDir::cleanPath(QDir(base).filePath(QStringLiteral("Ledra")));
}

QString BundledFilesFolder(const QString& appDir) {
  const QString folder = QDir::cleanPath(QDir(appDir).filePath(QStringLiteral(LEDRA_BUNDLED_FROM_PROGRAM)));
  // The template is what every start needs; without it this is no installed tree.
  if (!QFileInfo(QDir(folder).filePath(QStringLiteral("Data/ModeleSaisieCompta.au3"))).isFile()) return {};
  return folder;
}

TDataFolderSetUp FillDataFolder(const QString& bundledData, const QString& target) {
  TDataFolderSetUp result;
  if (!QDir().mkpath(target)) {
    result.Error = QStringLiteral("impossible de créer le dossier %1").arg(QDir::toNativeSeparators(target));
    return result;
  }
  const QFileInfoList files = QDir(bundledData).entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& file : files) {
    const QString to = QDir(target).filePath(file.fileName());
    // exists() is false for a dangling link: that is still the user's, and copy() would
    // follow it, so it is left alone as well.
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) continue;
    QFile source(file.filePath());
    if (!source.copy(to)) {
      result.Error = QStringLiteral("impossible de copier %1\u00A0: %2").arg(file.fileName(), source.errorString());
      continue;
    }
    // The bundled files are read-only for the user; the copies are the user's to edit.
    QFile(to).setPermissions(QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    result.Copied << file.fileName();
  }
  return result;
}

QString DataFolderSetUpText(const TDataFolderSetUp& setUp, const QString& target) {
  const QString where = QDir::toNativeSeparators(target);
  if (!setUp.Error.isEmpty())
    return QStringLiteral("Dossier de données %1 incomplet\u00A0: %2").arg(where, setUp.Error);
  if (setUp.Copied.isEmpty()) return {};
  return QStringLiteral("Dossier de données %1\u00A0: %2 ajouté%3 (%4)")
      .arg(where,
           setUp.Copied.size() == 1 ? QStringLiteral("1 fichier")
                                    : QStringLiteral("%1 fichiers").arg(setUp.Copied.size()),
           setUp.Copied.size() == 1 ? QString() : QStringLiteral("s"), setUp.Copied.join(QStringLiteral(", ")));
}
