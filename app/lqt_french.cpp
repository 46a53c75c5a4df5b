/*
 * Loads Qt's own French texts from Qt's translations folder and installs them for the whole
 * application, or notes in the trace that they are missing.
 */
#include "lqt_french.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ltextcodec.h"
#include "ltrace_unit.h"

bool InstallFrenchQtTranslations(QCoreApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Owned by the application: a translator must outlive every text it gives.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder)) {
    M->Warning("Traductions francaises de Qt introuvables dans", FromQString(folder),
               ": les boites de Qt restent en anglais");
    // A translator that failed to load is never installed, so it is freed here.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}
