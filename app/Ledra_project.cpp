// Ledra: carries the month's sales documents from the management server into an
// AutoIt script that types them into the accounting package.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string_view>

#include "lapp_info.h"
#include "lbig_block_allocator.h"
#include "ldata_folder.h"
#include "ldemo_server.h"
#include "ledra_unit.h"
#include "lini_manager_unit.h"
#include "lmessagebox.h"
#include "lmystringgrid_unit.h"
#include "lqt_french.h"
#include "lserver_dialog.h"
#include "lserver_settings.h"
#include "lstring_manager_unit.h"
#include "ltextcodec.h"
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
      M->Error("Erreur\xA0:", e.what());
    } catch (...) {
      M->Error("Erreur inconnue");
    }
    return false;
  }
};

constexpr const char* kUsage =
    "Usage : Ledra_project [--demo] [--self-test] [--version]\n"
    "  --demo       demonstration : un simulateur du serveur de gestion sur 127.0.0.1,\n"
    "               documents generes ; Data/Parametres.ini n'est ni lu ni modifie\n"
    "  --self-test  ouvre la fenetre, demande la liste des factures si un serveur est\n"
    "               utilisable, ecrit ce que dit la fenetre et se termine (0 : tout va bien)\n"
    "  --version    ecrit la version et se termine\n";

void Print(std::FILE* to, const QString& line) {
  const QByteArray bytes = (line + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
  std::fflush(to);
}

// The server of the settings file, read without showing any box.
TServerSettings ServerOfSettingsQuietly() {
  const TErrorBoxHandler previous = TMessenger::SetErrorBoxHandler([](const std::string&) {});
  TServerSettings server;
  {
    const TIniManager settings(CONST_PARAMETRES_FILENAME);
    server = ReadServerSettings(settings, CONST_PARAMETRES_FILENAME);
  }
  TMessenger::SetErrorBoxHandler(previous);
  return server;
}

// Asks for the invoice list when a server is usable, waits for it, and writes what the window
// says. 0 when no error was reported and an asked list arrived.
int SelfTest(TLedraTVA_Form& form, const std::vector<std::string>& errors) {
  const QString startStatus = form.Status_Label->text();
  bool asked = false;
  bool answered = false;
  if (form.HasServer()) {
    asked = true;
    QEventLoop loop;
    QObject::connect(&form, &TLedraTVA_Form::AnswerShown, &loop, [&] {
      answered = true;
      loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    form.Filtrer_Button->click();
    loop.exec();
  }
  Print(stdout, VersionLine());
  Print(stdout, QStringLiteral("Dossier de travail : %1").arg(QDir::currentPath()));
  Print(stdout, QStringLiteral("Fenetre : %1").arg(form.windowTitle()));
  Print(stdout, QStringLiteral("Statut au demarrage : %1").arg(startStatus));
  Print(stdout, QStringLiteral("Statut : %1").arg(form.Status_Label->text()));
  if (asked) {
    const TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
    Print(stdout, answered ? QStringLiteral("Factures : %1 lignes").arg(grid.GetRowCount() - grid.GetFixedRows())
                           : QStringLiteral("Factures : pas de reponse"));
  }
  return errors.empty() && (!asked || answered) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  // What needs no display is answered before the window system is opened.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      Print(stdout, VersionLine());
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }

  TLedraApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Ledra TVA"));
  // Where QSettings keeps the desktop's choices (window, split, last folder).
  QCoreApplication::setOrganizationName(QStringLiteral("Ledra"));
  QCoreApplication::setApplicationName(QStringLiteral("Ledra"));
  QCoreApplication::setApplicationVersion(LedraVersion());
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ledra.Ledra"));

  bool demo = false;
  bool selfTest = false;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--demo")) {
      demo = true;
    } else if (args[i] == QStringLiteral("--self-test")) {
      selfTest = true;
    } else {
      Print(stderr, QStringLiteral("Ledra_project : option inconnue %1").arg(args[i]));
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  // A self-test has nobody to close a box: each error is written out and counted instead.
  std::vector<std::string> errors;
  if (selfTest) {
    TMessenger::SetErrorBoxHandler([&errors](const std::string& text) {
      errors.push_back(text);
      Print(stderr, QStringLiteral("Erreur : %1").arg(ToQString(text)));
    });
  } else {
    InstallMessageBoxErrorHandler();
  }
  InstallFrenchQtTranslations(app);
  // M and SM already exist (unit start-up); the number conversions follow the user's locale.
  const QString decimalPoint = QLocale::system().decimalPoint();
  if (decimalPoint.size() == 1 && decimalPoint.at(0).unicode() < 128)
    TStringManager::SetSystemDecimalSeparator(decimalPoint.at(0).toLatin1());

  // Installed, the program works in the user's data folder, whose Data/ starts from the
  // bundled files; from a build tree it works where it is started.
  const QString appDir = QCoreApplication::applicationDirPath();
  const QString bundled = BundledFilesFolder(appDir);
  QString setUpText;
  if (!bundled.isEmpty()) {
    const QString folder = UserDataFolder();
    const QString data = QDir(folder).filePath(QStringLiteral("Data"));
    setUpText = DataFolderSetUpText(FillDataFolder(QDir(bundled).filePath(QStringLiteral("Data")), data), data);
    if (!QDir::setCurrent(folder))
      M->Error(
          "Ledra\xA0: dossier de donn\xE9"
          "es inaccessible\xA0:",
          FromQString(folder));
  }

  TLedraTVA_Form::TStartOptions options;
  // Declared before the window, so the simulator ends once the window is gone.
  TDemoServer demoServer;
  if (demo) {
    const QString simulator = TDemoServer::SimulatorBeside(appDir);
    if (simulator.isEmpty()) {
      M->Error("Ledra\xA0: d\xE9monstration impossible, le simulateur gestion_server est absent de",
               FromQString(appDir));
      return 1;
    }
    if (!demoServer.Start(simulator)) {
      M->Error("Ledra\xA0: d\xE9monstration impossible\xA0:", FromQString(demoServer.Error()));
      return 1;
    }
    options.DemoAddress = TDemoServer::CONST_DEMO_HOST;
    options.DemoPort = demoServer.Port();
  }
  if (selfTest) {
    options.AskServerAtStart = false;
  } else if (!bundled.isEmpty() && !demo) {
    // An installed program asks for its server before the window, so a first start shows the
    // dialog rather than the boxes of a settings file without one.
    const TServerSettings server = ServerOfSettingsQuietly();
    if (!server.Usable()) {
      TServerSettingsDialog dialog(nullptr, QString::fromLatin1(CONST_PARAMETRES_FILENAME),
                                   QString::fromStdString(server.Address), server.Port);
      dialog.exec();
      options.AskServerAtStart = false;
    }
  }
  TLedraTVA_Form::SetStartOptions(options);

  TLedraTVA_Form form;
  form.show();
  if (!setUpText.isEmpty()) {
    const QString shown = form.Status_Label->text();
    form.SetStatus(shown.isEmpty() ? setUpText : setUpText + QStringLiteral(" - ") + shown,
                   form.HasServer() ? TLedraTVA_Form::TStatusTone::Normal : TLedraTVA_Form::TStatusTone::Error);
  }
  if (selfTest) return SelfTest(form, errors);
  return app.exec();
}
