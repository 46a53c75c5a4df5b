/*
 * Wraps the platform's save-file dialog, the QSettings entries kept between runs (the script
 * folder, the window geometry and the grid/memo split), and the warning questions shown before a
 * generation or a save. ExecuteSaveFileDialog keeps the dialog's default suffix in step with the
 * selected filter through FilterExtension, so a name typed without an extension gets that
 * filter's. Each question helper passes AskQuestion its buttons in a fixed order and the position
 * of the default one. It then turns the answer into a bool or an enum by comparing it with those
 * positions.
 */
#include "lscript_save.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>

#include "lmessagebox.h"
#include "ltextcodec.h"

namespace {
// Keys inside the application's default QSettings store; the reading and writing functions below
// must use the same key.
constexpr const char* kScriptFolderKey = "script/dossier";
constexpr const char* kGeometryKey = "fenetre/geometrie";
constexpr const char* kSplitKey = "fenetre/separation";
constexpr QSize kSaveDialogSize(900, 550);
}  // namespace

QString FilterExtension(const QString& filter) {
  // Matches one "(*.ext)" pattern at the very end of a filter, the extension holding no wildcard,
  // bracket, space or parenthesis: "Scripts AutoIt (*.au3)" gives "au3"; "Tous les fichiers (*)"
  // and "(*.au3 *.txt)" do not match, so no suffix is added for them.
  static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^*?\\[\\] ()]+)\\)\\s*$"));
  const QRegularExpressionMatch m = pattern.match(filter);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString ExecuteSaveFileDialog(QWidget* parent, const QString& title, const QStringList& filters, int* filterIndex,
                              const QString& initialDir, const QString& proposedName) {
  QFileDialog dialog(parent, title, initialDir);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Wide enough for the type and date columns, to tell last month's file from this one's.
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(kSaveDialogSize);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // A null or out-of-range index falls back to the first filter: *filterIndex = 5 with two
    // filters selects filters[0].
    const int first = filterIndex != nullptr && *filterIndex >= 0 && *filterIndex < filters.size() ? *filterIndex : 0;
    dialog.selectNameFilter(filters.at(first));
    // QFileDialog adds the default suffix before its overwrite question, so the question is
    // asked for the name really written.
    dialog.setDefaultSuffix(FilterExtension(filters.at(first)));
    // The suffix follows every filter switch; switching to "Tous les fichiers (*)" clears it, so
    // the name is kept exactly as typed.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(FilterExtension(f)); });
  }
  if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
  // On cancel, or with no file selected, *filterIndex is left as it was and the empty string tells
  // the caller nothing was chosen.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  // indexOf gives -1 when the selected filter is not one of `filters`.
  if (filterIndex != nullptr) *filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return dialog.selectedFiles().constFirst();
}

QString RememberedScriptFolder() {
  const QString folder = QSettings().value(kScriptFolderKey).toString();
  // A remembered folder that no longer exists reads as empty, just like one never saved.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberScriptFolder(const QString& fileName) {
  // Stores the folder holding the file, not the file's name.
  QSettings().setValue(kScriptFolderKey, QFileInfo(fileName).absolutePath());
}

void RestoreWindowState(QWidget* window, QSplitter* splitter) {
  const QSettings settings;
  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  // Empty when nothing was saved yet; restoring is skipped so the window keeps its default
  // geometry and split.
  if (!geometry.isEmpty()) window->restoreGeometry(geometry);
  const QByteArray split = settings.value(kSplitKey).toByteArray();
  if (!split.isEmpty()) splitter->restoreState(split);
}

void SaveWindowState(const QWidget* window, const QSplitter* splitter) {
  QSettings settings;
  settings.setValue(kGeometryKey, window->saveGeometry());
  settings.setValue(kSplitKey, splitter->saveState());
}

bool GoOnDespiteDuplicates(QWidget* parent, const std::string& question, const char* goOn, const char* why) {
  // Default index 1 is "Annuler"; true only when the first button, labelled with `goOn`, is
  // chosen.
  return AskQuestion(parent, ToQString(question),
                     {{ToQString(std::string(goOn)), QMessageBox::AcceptRole},
                      {QStringLiteral("Annuler"), QMessageBox::RejectRole}},
                     1, QMessageBox::Warning, ToQString(std::string(why))) == 0;
}

TDuplicateAnswer AskAboutDuplicates(QWidget* parent, const std::string& question, const std::string& detail) {
  const int answer = AskQuestion(parent, ToQString(question),
                                 {{QStringLiteral("Ajouter sans les doublons"), QMessageBox::AcceptRole},
                                  {QStringLiteral("Ajouter quand même"), QMessageBox::DestructiveRole},
                                  {QStringLiteral("Annuler"), QMessageBox::RejectRole}},
                                 0, QMessageBox::Warning, ToQString(detail));
  // 0 is the first button and 1 the second; any other answer, "Annuler" included, means Cancel.
  return answer == 0   ? TDuplicateAnswer::WithoutDuplicates
         : answer == 1 ? TDuplicateAnswer::Anyway
                       : TDuplicateAnswer::Cancel;
}

bool GoOnDespiteTemplateChange(QWidget* parent, const std::string& question, const std::string& detail) {
  return AskQuestion(parent, ToQString(question),
                     {{QStringLiteral("Enregistrer quand même"), QMessageBox::AcceptRole},
                      {QStringLiteral("Annuler"), QMessageBox::RejectRole}},
                     1, QMessageBox::Warning, ToQString(detail)) == 0;
}

TSaveAnswer AskSaveScript(QWidget* parent, const QString& counts) {
  // The non-breaking space keeps the question mark with the word before it, as French typography
  // wants.
  const int answer = AskQuestion(parent, QStringLiteral("Enregistrer le script\u00A0?"),
                                 {{QStringLiteral("Enregistrer"), QMessageBox::AcceptRole},
                                  {QStringLiteral("Ne pas enregistrer"), QMessageBox::DestructiveRole},
                                  {QStringLiteral("Annuler"), QMessageBox::RejectRole}},
                                 0, QMessageBox::Question,
                                 QStringLiteral("Les blocs générés %1 ne sont pas enregistrés.").arg(counts));
  return answer == 0 ? TSaveAnswer::Save : answer == 1 ? TSaveAnswer::Discard : TSaveAnswer::Cancel;
}
