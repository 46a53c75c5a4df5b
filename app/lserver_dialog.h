#pragma once
// "Paramètres du serveur": the management server's address and port, tried with one small
// request and written into the settings file.

#include <QDialog>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QUdpSocket;

// Sends the credit-note request (a small list) once and says whether anything came back from
// that host, through a socket of its own that lives only for the try.
class TServerProbe : public QObject {
  Q_OBJECT
public:
  static constexpr int CONST_PROBE_TIMEOUT_MS = 3000;

  explicit TServerProbe(QObject* parent = nullptr);
  ~TServerProbe() override;

  // A new try forgets the one under way.
  void Start(const QString& address, uint16_t port);
  bool Running() const { return fRunning; }
  // Tests shorten it.
  void SetTimeoutMs(int ms) { fTimeoutMs = ms; }

signals:
  void Finished(bool Answered, const QString& Text);

private:
  void Send(const QHostAddress& to);
  void Read();
  void Finish(bool answered, const QString& text);
  QString Target() const;

  std::unique_ptr<QUdpSocket> fSocket;
  QTimer fTimeout;
  QElapsedTimer fElapsed;
  QHostAddress fPeer;
  QString fAddress;
  uint16_t fPort = 0;
  int fLookupId = -1;
  int fTimeoutMs = CONST_PROBE_TIMEOUT_MS;
  bool fRunning = false;
};

class TServerSettingsDialog : public QDialog {
  Q_OBJECT
public:
  // Shows address and port (0: an empty field) and writes them into settingsFile.
  TServerSettingsDialog(QWidget* parent, const QString& settingsFile, const QString& address, uint16_t port);

  QLineEdit* Address_Edit = nullptr;
  QLineEdit* Port_Edit = nullptr;
  QPushButton* Tester_Button = nullptr;
  QPushButton* Enregistrer_Button = nullptr;
  QPushButton* Annuler_Button = nullptr;
  // What the try or the save last said.
  QLabel* Result_Label = nullptr;

  TServerProbe& Probe() { return *fProbe; }
  // The values written, once the dialog was accepted.
  QString Address() const { return fAddress; }
  uint16_t Port() const { return fPort; }

  // Checks the fields and writes both keys; on success the dialog is accepted, otherwise the
  // result line says what to fix.
  bool Save();
  void Test();

private:
  // The typed values, or the first problem met.
  bool ReadFields(QString* address, uint16_t* port);
  void ShowResult(const QString& text, bool bad);

  QString fSettingsFile;
  TServerProbe* fProbe = nullptr;
  QString fAddress;
  uint16_t fPort = 0;
};
