/*
 * TServerProbe sends one UDP request to the server and reports through Finished whether that host
 * answered before the time-out. TServerSettingsDialog reads and checks the address and port
 * fields, runs a probe on "Tester", and on "Enregistrer" rewrites the settings file. For that it
 * feeds the current file's bytes to WithServerSettings, writes the result through QSaveFile, and
 * keeps the values in fAddress and fPort once the dialog is accepted. In the probe, fRunning lets
 * Finish report only the first outcome: time-out, unknown name, failed send or answer. fLookupId
 * is 0 or more while a name lookup is pending.
 */
#include "lserver_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSaveFile>
#include <QUdpSocket>
#include <QVBoxLayout>

#include "lserver_settings.h"
#include "ltextcodec.h"

namespace {

// The request datagram of the credit-note list: its identifier and an empty body.
constexpr char kProbeRequest[] = "GRILLEAVOIRS;";

QString Duration(int ms) {
  // Whole seconds are shown in seconds, anything else in milliseconds: 3000 gives "3 s", 2500
  // gives "2500 ms".
  return ms % 1000 == 0 ? QStringLiteral("%1\u00A0s").arg(ms / 1000) : QStringLiteral("%1\u00A0ms").arg(ms);
}

}  // namespace

// --- The try ---------------------------------------------------------------------------------

TServerProbe::TServerProbe(QObject* parent) : QObject(parent) {
  // Single-shot, so each Start gets one time-out, stopped by Finish.
  fTimeout.setSingleShot(true);
  connect(&fTimeout, &QTimer::timeout, this, [this] {
    Finish(false, QStringLiteral("Pas de réponse de %1 après %2\u00A0: vérifiez l'adresse, le port et que le serveur "
                                 "est démarré.")
                      .arg(Target(), Duration(fTimeoutMs)));
  });
}

TServerProbe::~TServerProbe() {
  // A lookup still pending is aborted when the probe goes.
  if (fLookupId >= 0) QHostInfo::abortHostLookup(fLookupId);
}

QString TServerProbe::Target() const { return QStringLiteral("%1:%2").arg(fAddress).arg(fPort); }

void TServerProbe::Start(const QString& address, uint16_t port) {
  // A new try cancels the previous lookup and deletes the previous socket, so a late answer to the
  // old request is not counted for this one.
  if (fLookupId >= 0) QHostInfo::abortHostLookup(fLookupId);
  fLookupId = -1;
  fSocket.reset();
  fAddress = address;
  fPort = port;
  fRunning = true;
  // Timing starts here, so the reported answer time includes the name lookup.
  fElapsed.start();
  fTimeout.start(fTimeoutMs);
  QHostAddress literal;
  // A literal IPv4 or IPv6 address skips the lookup.
  if (literal.setAddress(address)) {
    Send(literal);
    return;
  }
  // A name is looked up without blocking the window; the time-out runs meanwhile.
  fLookupId = QHostInfo::lookupHost(address, this, [this](const QHostInfo& info) {
    fLookupId = -1;
    // A lookup finishing after the time-out has already ended the try is ignored.
    if (!fRunning) return;
    if (info.addresses().isEmpty()) {
      Finish(false, QStringLiteral("Nom de serveur inconnu\u00A0: %1").arg(fAddress));
      return;
    }
    // Only the first address found is tried.
    Send(info.addresses().first());
  });
}

void TServerProbe::Send(const QHostAddress& to) {
  fPeer = to;
  fSocket = std::make_unique<QUdpSocket>();
  const bool v6 = to.protocol() == QAbstractSocket::IPv6Protocol;
  // Binds to any local address of the target's family on a port chosen by the system, so the
  // answer comes back to this socket.
  if (!fSocket->bind(v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4), 0)) {
    Finish(false, QStringLiteral("Envoi impossible vers %1\u00A0: %2").arg(Target(), fSocket->errorString()));
    return;
  }
  connect(fSocket.get(), &QUdpSocket::readyRead, this, [this] { Read(); });
  // sizeof minus 1 leaves out the terminating NUL, so only the request's characters are sent.
  if (fSocket->writeDatagram(kProbeRequest, sizeof kProbeRequest - 1, to, fPort) < 0)
    Finish(false, QStringLiteral("Envoi impossible vers %1\u00A0: %2").arg(Target(), fSocket->errorString()));
}

void TServerProbe::Read() {
  // The loop ends once Finish has cleared fRunning and released the socket; datagrams from other
  // hosts are read and dropped.
  while (fRunning && fSocket && fSocket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = fSocket->receiveDatagram();
    // Only the server's host counts, as for the link itself.
    if (!datagram.senderAddress().isEqual(fPeer, QHostAddress::ConvertV4MappedToIPv4)) continue;
    Finish(true, QStringLiteral("Le serveur %1 a répondu en %2\u00A0ms\u00A0: la liaison fonctionne.")
                     .arg(Target())
                     .arg(fElapsed.elapsed()));
  }
}

void TServerProbe::Finish(bool answered, const QString& text) {
  // Time-out, lookup, send failure and answer can all end a try; only the first one reaches
  // Finished.
  if (!fRunning) return;
  fRunning = false;
  fTimeout.stop();
  // The socket goes once the try is over; the rest of a long answer is not wanted.
  if (fSocket) fSocket.release()->deleteLater();
  emit Finished(answered, text);
}

// --- The dialog ------------------------------------------------------------------------------

TServerSettingsDialog::TServerSettingsDialog(QWidget* parent, const QString& settingsFile, const QString& address,
                                             uint16_t port)
    : QDialog(parent), fSettingsFile(settingsFile), fProbe(new TServerProbe(this)) {
  // The probe is parented to the dialog, so it goes with it.
  setObjectName(QStringLiteral("ServerSettings_Dialog"));
  setWindowTitle(QStringLiteral("Paramètres du serveur"));
  auto* intro = new QLabel(QStringLiteral("Le serveur de gestion qui fournit les factures et les avoirs (UDP).\n"
                                          "Enregistré dans %1.")
                               .arg(QDir::toNativeSeparators(settingsFile)),
                           this);
  intro->setWordWrap(true);
  Address_Edit = new QLineEdit(address, this);
  Address_Edit->setObjectName(QStringLiteral("Address_Edit"));
  Address_Edit->setPlaceholderText(QStringLiteral("192.168.0.10"));
  // Port 0 leaves the field empty so that its placeholder shows.
  Port_Edit = new QLineEdit(port == 0 ? QString() : QString::number(port), this);
  Port_Edit->setObjectName(QStringLiteral("Port_Edit"));
  Port_Edit->setPlaceholderText(QStringLiteral("5000"));
  // Five digits, the length of the largest port, 65535.
  Port_Edit->setMaxLength(5);
  Tester_Button = new QPushButton(QStringLiteral("Tester"), this);
  Tester_Button->setObjectName(QStringLiteral("Tester_Button"));
  Result_Label = new QLabel(this);
  Result_Label->setObjectName(QStringLiteral("Result_Label"));
  Result_Label->setWordWrap(true);
  Result_Label->setMinimumWidth(360);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Adresse\u00A0:"), Address_Edit);
  form->addRow(QStringLiteral("Port UDP\u00A0:"), Port_Edit);
  form->addRow(QString(), Tester_Button);

  auto* buttons = new QDialogButtonBox(this);
  Enregistrer_Button = buttons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole);
  Annuler_Button = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  // Enter triggers "Enregistrer".
  Enregistrer_Button->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(Result_Label);
  layout->addWidget(buttons);

  connect(Tester_Button, &QPushButton::clicked, this, [this] { Test(); });
  // The dialog closes only when Save succeeds and calls accept itself.
  connect(Enregistrer_Button, &QPushButton::clicked, this, [this] { Save(); });
  connect(Annuler_Button, &QPushButton::clicked, this, &QDialog::reject);
  // The button is re-enabled and the result shown in red when the server did not answer.
  connect(fProbe, &TServerProbe::Finished, this, [this](bool answered, const QString& text) {
    Tester_Button->setEnabled(true);
    ShowResult(text, !answered);
  });
}

void TServerSettingsDialog::ShowResult(const QString& text, bool bad) {
  Result_Label->setText(text);
  QPalette palette = Result_Label->palette();
  // Problems show in dark red; otherwise the dialog's own text colour replaces red left from an
  // earlier problem.
  palette.setColor(QPalette::WindowText, bad ? QColor(0xB0, 0x00, 0x20) : this->palette().color(QPalette::WindowText));
  Result_Label->setPalette(palette);
}

bool TServerSettingsDialog::ReadFields(QString* address, uint16_t* port) {
  *address = Address_Edit->text().trimmed();
  const QString portText = Port_Edit->text().trimmed();
  // Both fields are checked trimmed; the first field found wrong gets the focus and the message.
  const std::string addressProblem = CheckServerAddress(FromQString(*address));
  if (!addressProblem.empty()) {
    ShowResult(ToQString(addressProblem), true);
    Address_Edit->setFocus();
    return false;
  }
  const std::string portProblem = CheckServerPort(portText.toStdString());
  if (!portProblem.empty()) {
    ShowResult(ToQString(portProblem), true);
    Port_Edit->setFocus();
    return false;
  }
  *port = static_cast<uint16_t>(portText.toUInt());
  return true;
}

void TServerSettingsDialog::Test() {
  QString address;
  uint16_t port = 0;
  if (!ReadFields(&address, &port)) return;
  // Disabled until Finished arrives, so only one try runs at a time.
  Tester_Button->setEnabled(false);
  ShowResult(QStringLiteral("Demande envoyée à %1:%2...").arg(address).arg(port), false);
  fProbe->Start(address, port);
}

bool TServerSettingsDialog::Save() {
  QString address;
  uint16_t port = 0;
  if (!ReadFields(&address, &port)) return false;

  std::string bytes;
  QFile current(fSettingsFile);
  // The current contents go to WithServerSettings together with the new values; a file that does
  // not exist yet passes empty bytes.
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) {
      ShowResult(QStringLiteral("Lecture impossible de %1\u00A0: %2").arg(fSettingsFile, current.errorString()), true);
      return false;
    }
    const QByteArray read = current.readAll();
    bytes.assign(read.constData(), static_cast<size_t>(read.size()));
    current.close();
  }
  const std::string written = WithServerSettings(bytes, address.toStdString(), port);

  // Written through a temporary file that replaces the old one, so a failed write leaves the
  // settings as they were. (QSaveFile until the shared atomic writer of core/ serves here.)
  QDir().mkpath(QFileInfo(fSettingsFile).absolutePath());
  QSaveFile out(fSettingsFile);
  // A failure to open, write or commit reports the error and keeps the dialog open; QSaveFile
  // replaces the file only on commit.
  if (!out.open(QIODevice::WriteOnly) || out.write(written.data(), static_cast<qint64>(written.size())) < 0 ||
      !out.commit()) {
    ShowResult(QStringLiteral("Écriture impossible de %1\u00A0: %2").arg(fSettingsFile, out.errorString()), true);
    return false;
  }
  // The values are kept only once the file is written, then the dialog is accepted.
  fAddress = address;
  fPort = port;
  accept();
  return true;
}
