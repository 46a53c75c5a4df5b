#pragma once
// Qt's own texts in French: the buttons of the boxes ("Oui", "Non"), the file dialog's labels
// and columns. Ledra's own texts are French whatever the desktop's language, so Qt's are too.

class QCoreApplication;

// Loads Qt's French translations from Qt's translations folder; false (and a note in the
// trace) when they are not installed there: Qt's texts then stay in English.
bool InstallFrenchQtTranslations(QCoreApplication& app);
