// "Parametres du serveur" and the window around it: the real dialog, the real settings file in
// a temporary working folder, the real simulator on loopback; the demonstration's wiring; the
// "A propos" box.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>
#include <filesystem>
#include <memory>

#include "lapp_info.h"
#include "ldemo_server.h"
#include "ledra_unit.h"
#include "link_test_support.h"
#include "lmystringgrid_unit.h"
#include "lserver_dialog.h"
#include "modal_driver.h"
#include "window_test_support.h"

namespace fs = std::filesystem;

namespace {

// Upper bound in milliseconds for waits on the network and on the window; the dialog's probe gets
// its own 300 ms timeout, so an unanswered try ends well inside it.
constexpr int kDeadlineMs = 10000;
// Relative path: it resolves under the temporary folder only because SetUp makes that folder the
// working one.
const QString kFile = QStringLiteral("./Data/Parametres.ini");
const QColor kErrorColor(0xB0, 0x00, 0x20);

// A settings file as a user keeps it: a byte-order mark, accented comments in Windows-1252,
// CR LF, other sections and keys, a key with blanks around its "=".
std::string UserSettings(const std::string& ip, const std::string& port) {
  // Saving tests compare the whole file with this text byte for byte, so a save may change only
  // the two values in [general]; the byte-order mark, the Windows-1252 bytes, the comments, the
  // [autre] section's own GestionServerPort, the blanks around "=" and the last line without CR LF
  // must all come back as they were.
  return "\xEF\xBB\xBF; Param\xE8tres de la soci\xE9t\xE9 \x80\r\n"
         "[autre]\r\nGestionServerPort=1234\r\n"
         "[general]\r\n"
         "; l'adresse :\r\n"
         "GestionServerIP = " +
         ip +
         "\r\n"
         "Journal=C:\\compta\\journal.txt\r\n"
         "GestionServerPort=" +
         port +
         "\r\n"
         "\r\n[fin]\r\ncle=valeur";
}

// A UDP port on loopback where nothing ever answers.
class SilentPort {
public:
  // Binding to port 0 lets the system pick a free port, which Port reports; the socket never
  // reads, so a probe sent there gets no answer.
  SilentPort() { fSocket.bind(QHostAddress::LocalHost, 0); }
  uint16_t Port() const { return fSocket.localPort(); }

private:
  // The port stays taken as long as this object lives, so nothing else can answer on it during a
  // test.
  QUdpSocket fSocket;
};

class ServerDialogTest : public WindowTest {
protected:
  // The working folder changes only after the template is written; from then on kFile and the
  // window's relative paths land in the temporary folder.
  void SetUp() override {
    WindowTest::SetUp();
    WriteTemplate("; modele\r\n");
    fCwd = std::make_unique<WorkingDir>(fDir.Path());
  }
  // Start options are static and the demonstration test sets them; clearing them here keeps later
  // tests from opening the window in demonstration mode.
  void TearDown() override {
    WindowTest::TearDown();
    TLedraTVA_Form::SetStartOptions({});
  }
  void StartSimulator() {
    // Port 0 again lets the simulator pick its own port; the assertion checks that one was
    // reported.
    fSimulator = std::make_unique<Simulator>(QStringList{"--host", "127.0.0.1", "--port", "0", "--generate", "50"});
    ASSERT_NE(fSimulator->Port(), 0) << "the simulator did not start";
  }
  // Only sets the two fields; nothing is checked or written until a button is pressed.
  static void Fill(TServerSettingsDialog& dialog, const QString& address, const QString& port) {
    dialog.Address_Edit->setText(address);
    dialog.Port_Edit->setText(port);
  }
  static bool IsRed(const QLabel* label) { return label->palette().color(QPalette::WindowText) == kErrorColor; }

  std::unique_ptr<Simulator> fSimulator;
};

}  // namespace

// --- The dialog --------------------------------------------------------------------------------

TEST_F(ServerDialogTest, SavingWritesBothKeysAndKeepsEveryOtherByte) {
  WriteSettings(UserSettings("10.0.0.5", "5000"));
  TServerSettingsDialog dialog(nullptr, kFile, "10.0.0.5", 5000);
  EXPECT_EQ(dialog.windowTitle(), "Paramètres du serveur");
  EXPECT_EQ(dialog.Address_Edit->text(), "10.0.0.5");
  EXPECT_EQ(dialog.Port_Edit->text(), "5000");
  dialog.show();
  // Blanks around the address are trimmed before it is saved and returned, as Address shows.
  Fill(dialog, " 192.168.0.10 ", "6000");
  dialog.Enregistrer_Button->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Address(), "192.168.0.10");
  EXPECT_EQ(dialog.Port(), 6000);
  EXPECT_EQ(ReadFileBytes(fDir.File("Data/Parametres.ini")), UserSettings("192.168.0.10", "6000"));
  // Nothing else is left in the folder: the temporary file replaced the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir.File("Data")), fs::directory_iterator()), 2);
}

TEST_F(ServerDialogTest, AMissingFileIsCreatedWithTheTwoKeys) {
  fs::remove_all(fDir.File("Data"));
  // Port 0 shows as an empty field; here the Data folder itself is gone, so the save must create
  // it.
  TServerSettingsDialog dialog(nullptr, kFile, "", 0);
  EXPECT_TRUE(dialog.Port_Edit->text().isEmpty());
  Fill(dialog, "serveur-gestion", "5000");
  dialog.Enregistrer_Button->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // A new file holds only [general] with the two keys, in CR LF and without a byte-order mark.
  EXPECT_EQ(ReadFileBytes(fDir.File("Data/Parametres.ini")),
            "[general]\r\nGestionServerIP=serveur-gestion\r\nGestionServerPort=5000\r\n");
}

TEST_F(ServerDialogTest, BadFieldsSayWhatToFixAndWriteNothing) {
  const std::string before = UserSettings("10.0.0.5", "5000");
  WriteSettings(before);
  // Rejected addresses include blanks alone, an inner blank, a non-ASCII letter and an "=";
  // rejected ports include empty, out of range, 0, a leading zero and a sign; the label names the
  // field to fix through the phrase checked.
  const struct {
    const char* address;
    const char* port;
    const char* said;
  } cases[] = {
      {"", "5000", "adresse"},
      {"   ", "5000", "adresse"},
      {"10.0.0 .5", "5000", "adresse"},
      {"caf\u00e9", "5000", "adresse"},
      {"h=1", "5000", "adresse"},
      {"10.0.0.5", "", "1 à 65535"},
      {"10.0.0.5", "99999", "1 à 65535"},
      {"10.0.0.5", "0", "1 à 65535"},
      {"10.0.0.5", "05000", "1 à 65535"},
      {"10.0.0.5", "-1", "1 à 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.port);
    TServerSettingsDialog dialog(nullptr, kFile, "10.0.0.5", 5000);
    dialog.show();
    Fill(dialog, QString::fromUtf8(c.address), c.port);
    dialog.Enregistrer_Button->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Result_Label->text().contains(c.said)) << dialog.Result_Label->text().toStdString();
    EXPECT_TRUE(IsRed(dialog.Result_Label));
    // Rejected input leaves the settings file byte for byte as it was written before the loop.
    EXPECT_EQ(ReadFileBytes(fDir.File("Data/Parametres.ini")), before);
  }
}

TEST_F(ServerDialogTest, TesterSaysWhetherTheServerAnswered) {
  StartSimulator();
  SilentPort silent;
  const struct {
    uint16_t port;
    bool answered;
    const char* said;
  } cases[] = {{fSimulator->Port(), true, "a répondu"}, {silent.Port(), false, "Pas de réponse"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    TServerSettingsDialog dialog(nullptr, kFile, "", 0);
    // A short timeout keeps the unanswered case quick; the deadline below only bounds the wait for
    // the Finished signal.
    dialog.Probe().SetTimeoutMs(300);
    dialog.show();
    Fill(dialog, "127.0.0.1", QString::number(c.port));
    QSignalSpy finished(&dialog.Probe(), &TServerProbe::Finished);
    dialog.Tester_Button->click();
    // The button stays disabled while a try runs and comes back once Finished is emitted, whose
    // first argument tells whether an answer came.
    EXPECT_FALSE(dialog.Tester_Button->isEnabled());
    ASSERT_TRUE(finished.wait(kDeadlineMs));
    EXPECT_EQ(finished.at(0).at(0).toBool(), c.answered);
    EXPECT_TRUE(dialog.Result_Label->text().contains(c.said)) << dialog.Result_Label->text().toStdString();
    EXPECT_TRUE(dialog.Result_Label->text().contains(QStringLiteral("127.0.0.1:%1").arg(c.port)));
    EXPECT_EQ(IsRed(dialog.Result_Label), !c.answered);
    EXPECT_TRUE(dialog.Tester_Button->isEnabled());
    // A try writes nothing.
    EXPECT_FALSE(fs::exists(fDir.File("Data/Parametres.ini")));
  }
}

// --- The window ----------------------------------------------------------------------------

TEST_F(ServerDialogTest, UnusableSettingsKeepTheRequestsOffAndOpenTheDialogUntilSaved) {
  StartSimulator();
  // Port 99999 is out of range, so the window starts with no server and its request buttons off.
  WriteSettings(UserSettings("127.0.0.1", "99999"));
  TLedraTVA_Form& form = Open();
  EXPECT_FALSE(form.HasServer());
  EXPECT_FALSE(form.Filtrer_Button->isEnabled());
  EXPECT_FALSE(form.Button1->isEnabled());
  const QString status = form.Status_Label->text();
  // The status line names the key, the value, the file, the allowed range and the button that
  // opens the dialog.
  for (const char* part : {"GestionServerPort", "99999", "./Data/Parametres.ini", "1 à 65535", "Serveur..."})
    EXPECT_TRUE(status.contains(part)) << part << ": " << status.toStdString();
  EXPECT_TRUE(IsRed(form.Status_Label));
  // Port 0 cannot be linked to: the link says so, as it does for a missing port.
  EXPECT_EQ(fBoxes.Texts(), std::vector<std::string>{"error on connection"});

  // The dialog comes once the window shows, over it.
  EXPECT_EQ(form.ServerDialog(), nullptr);
  form.show();
  // The dialog is created only after the window is shown, so the test waits for it to exist and be
  // visible rather than checking at once.
  ASSERT_TRUE(WaitUntil([&] { return form.ServerDialog() != nullptr && form.ServerDialog()->isVisible(); }));
  TServerSettingsDialog& dialog = *form.ServerDialog();
  EXPECT_EQ(dialog.parentWidget(), &form);
  EXPECT_EQ(dialog.Address_Edit->text(), "127.0.0.1");
  Fill(dialog, "127.0.0.1", QString::number(fSimulator->Port()));
  dialog.Enregistrer_Button->click();
  EXPECT_EQ(ReadFileBytes(fDir.File("Data/Parametres.ini")),
            UserSettings("127.0.0.1", std::to_string(fSimulator->Port())));
  // After a save the window drops its dialog, so ServerDialog returns null again.
  ASSERT_TRUE(WaitUntil([&] { return form.ServerDialog() == nullptr; }));

  // The link now goes to the saved server.
  EXPECT_TRUE(form.HasServer());
  EXPECT_TRUE(form.Filtrer_Button->isEnabled());
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_TRUE(form.Status_Label->text().contains("enregistré")) << form.Status_Label->text().toStdString();
  EXPECT_FALSE(IsRed(form.Status_Label));
  ASSERT_TRUE(RequestAnswer(form, form.Button1, kDeadlineMs));
  // The request gets an answer and no box is added: the only one is still the error shown at
  // start-up.
  EXPECT_EQ(fBoxes.Texts(), std::vector<std::string>{"error on connection"});
}

TEST_F(ServerDialogTest, ServerButtonRepointsAWorkingLink) {
  StartSimulator();
  SilentPort silent;
  WriteSettings(UserSettings("127.0.0.1", std::to_string(silent.Port())));
  TLedraTVA_Form& form = Open();
  form.show();
  EXPECT_TRUE(form.HasServer());
  // Usable settings open no dialog by themselves.
  RunEventsFor(50);
  EXPECT_EQ(form.ServerDialog(), nullptr);

  // The button creates the dialog at once, without waiting for events, filled from the settings in
  // use.
  form.Serveur_Button->click();
  ASSERT_NE(form.ServerDialog(), nullptr);
  TServerSettingsDialog& dialog = *form.ServerDialog();
  EXPECT_EQ(dialog.Port_Edit->text(), QString::number(silent.Port()));
  // A second press brings the same dialog forward.
  form.Serveur_Button->click();
  EXPECT_EQ(form.ServerDialog(), &dialog);
  dialog.Port_Edit->setText(QString::number(fSimulator->Port()));
  dialog.Enregistrer_Button->click();
  // A save takes effect on the window's server at once, and a request then reaches the simulator
  // without an error box.
  EXPECT_EQ(form.Server().Port, fSimulator->Port());
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(ServerDialogTest, CancellingChangesNothing) {
  const std::string before = UserSettings("127.0.0.1", "9");
  WriteSettings(before);
  TLedraTVA_Form& form = Open();
  form.Serveur_Button->click();
  ASSERT_NE(form.ServerDialog(), nullptr);
  Fill(*form.ServerDialog(), "10.9.9.9", "7");
  form.ServerDialog()->Annuler_Button->click();
  EXPECT_EQ(ReadFileBytes(fDir.File("Data/Parametres.ini")), before);
  // Cancel writes nothing and leaves the port the window uses at the 9 it was read with.
  EXPECT_EQ(form.Server().Port, 9);
}

TEST_F(ServerDialogTest, AboutTellsTheVersionQtAndWhereTheFilesAre) {
  WriteSettings(UserSettings("127.0.0.1", "9"));
  TLedraTVA_Form& form = Open();
  EXPECT_FALSE(LedraVersion().isEmpty());
  BoxAnswerer answerer({"OK"});
  form.APropos_Button->click();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  const QString text = answerer.Seen()[0].Text;
  // The box must name the version, the Qt version in use, the working folder in native separators
  // and the journal file's name.
  for (const QString& part : {"Ledra " + LedraVersion(), QStringLiteral("Qt ") + qVersion(),
                              QDir::toNativeSeparators(QDir::currentPath()), QStringLiteral("journal.sqlite")})
    EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
}

// --- The demonstration -------------------------------------------------------------------

TEST_F(ServerDialogTest, DemonstrationFetchesFromItsSimulatorAndLeavesTheSettingsAlone) {
  // The simulator generates documents up to today; the picker shows 30 days ago.
  fNow = QDateTime::currentDateTime();
  const QString program = QStringLiteral(LEDRA_GESTION_SERVER);
  // SimulatorBeside gives the simulator's path when it sits in the given folder and an empty
  // string when it does not; the empty temporary folder shows the second case.
  EXPECT_EQ(TDemoServer::SimulatorBeside(QFileInfo(program).absolutePath()), program);
  EXPECT_TRUE(TDemoServer::SimulatorBeside(QString::fromStdString(fDir.Path().string())).isEmpty());

  auto demo = std::make_unique<TDemoServer>();
  ASSERT_TRUE(demo->Start(program)) << demo->Error().toStdString();
  ASSERT_NE(demo->Port(), 0);
  // Start options point the window at the demonstration host and the simulator's chosen port, so
  // no settings file is needed.
  TLedraTVA_Form::SetStartOptions({TDemoServer::CONST_DEMO_HOST, demo->Port(), true});
  TLedraTVA_Form& form = Open();
  form.show();
  EXPECT_TRUE(form.windowTitle().contains("démonstration"));
  EXPECT_TRUE(form.HasServer());
  EXPECT_TRUE(form.Status_Label->text().contains(QStringLiteral("127.0.0.1:%1").arg(demo->Port())));
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button, kDeadlineMs));
  EXPECT_GT(myTransfert_Compta_StringGrid->GetRowCount(), 2);
  // No settings file was read (it does not exist: no box) nor written.
  EXPECT_TRUE(fBoxes.Texts().empty());
  EXPECT_FALSE(fs::exists(fDir.File("Data/Parametres.ini")));

  // The process id is read before both objects go; once the form and then the demonstration server
  // are destroyed, its /proc entry must be gone, so the simulator no longer runs.
  const qint64 pid = demo->Process().processId();
  ASSERT_GT(pid, 0);
  fForm.reset();
  demo.reset();
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}
