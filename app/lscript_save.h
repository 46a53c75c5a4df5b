#pragma once
// How SAVE asks for the script's file and what it remembers between runs.

#include <QString>
#include <QStringList>
#include <string>

class QSplitter;
class QWidget;

inline constexpr const char* CONST_SCRIPT_FILTER_AUTOIT = "Scripts AutoIt (*.au3)";
inline constexpr const char* CONST_SCRIPT_FILTER_ALL = "Tous les fichiers (*)";

// The extension a name filter stands for: "au3" for "Scripts AutoIt (*.au3)", nothing for a
// filter of several patterns or of "*".
QString FilterExtension(const QString& filter);

// The platform's save-file dialog: opens in initialDir on proposedName, offers the filters
// (filterIndex first) and asks before replacing a file. A name typed without an extension
// gets the chosen filter's. Returns the name, empty when cancelled; *filterIndex tells the
// filter chosen.
QString ExecuteSaveFileDialog(QWidget* parent, const QString& title, const QStringList& filters, int* filterIndex,
                              const QString& initialDir, const QString& proposedName);

// The folder the script was last saved to (QSettings); empty when none or gone.
QString RememberedScriptFolder();
void RememberScriptFolder(const QString& fileName);

// The window's geometry and its grid/memo split, as the user left them (QSettings).
void RestoreWindowState(QWidget* window, QSplitter* splitter);
void SaveWindowState(const QWidget* window, const QSplitter* splitter);

// The question about documents entered twice, with "Annuler" as the default so that Enter
// keeps the ledger safe; true when the user goes on.
bool GoOnDespiteDuplicates(QWidget* parent, const std::string& question, const char* goOn, const char* why);

// Documents a generation would enter twice: add only the new ones (the default, so Enter
// keeps the ledger safe), add them all, or add nothing.
enum class TDuplicateAnswer { WithoutDuplicates, Anyway, Cancel };
TDuplicateAnswer AskAboutDuplicates(QWidget* parent, const std::string& question, const std::string& detail);

// A template part changed by hand before SAVE: true when the user saves it all the same
// ("Annuler" is the default).
bool GoOnDespiteTemplateChange(QWidget* parent, const std::string& question, const std::string& detail);

// "Enregistrer le script ?" before generated blocks would be lost; counts: "(70 factures, ...)".
enum class TSaveAnswer { Save, Discard, Cancel };
TSaveAnswer AskSaveScript(QWidget* parent, const QString& counts);
