// Ledra: carries the month's sales documents from the management server into an
// AutoIt script that types them into the accounting package.

#include <QApplication>
#include <QLocale>
#include <exception>

#include "ledra_unit.h"
#include "lqt_french.h"
#include "lstring_manager_unit.h"
#include "lmessagebox.h"
#include "ltrace_unit.h"

namespace {

// An error that escapes a handler is shown and the program goes on, as the user expects
// of a desktop tool; nothing may unwind through Qt's event loop.
class TLedraApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      M->Error("Erreur :", e.what());
    } catch (...) {
      M->Error("Erreur inconnue");
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TLedraApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Ledra TVA"));
  // Where QSettings keeps the desktop's choices (window, split, last folder).
  QCoreApplication::setOrganizationName(QStringLiteral("Ledra"));
  QCoreApplication::setApplicationName(QStringLiteral("Ledra"));
  InstallMessageBoxErrorHandler();
  InstallFrenchQtTranslations(app);
  // M and SM already exist (unit start-up); the number conversions follow the user's locale.
  const QString decimalPoint = QLocale::system().decimalPoint();
  if (decimalPoint.size() == 1 && decimalPoint.at(0).unicode() < 128)
    TStringManager::SetSystemDecimalSeparator(decimalPoint.at(0).toLatin1());

  TLedraTVA_Form form;
  form.show();
  return app.exec();
}
