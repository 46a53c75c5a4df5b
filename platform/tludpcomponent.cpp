#include "tludpcomponent.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <deque>
#include <exception>
#include <mutex>

#include "ltrace_unit.h"

namespace {
// Asked of the system for the socket's reception buffer; the system may grant less.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// Received bytes held for the GUI thread before further datagrams are dropped: far above
// any answer, so only a flood reaches it.
constexpr size_t kMaxQueuedBytes = 256u * 1024u * 1024u;
// Longest run of deliveries in one turn of the event loop.
constexpr qint64 kDeliverySpellMs = 20;
// Delay before OnCanSend after the system refused a datagram.
constexpr int kCanSendDelayMs = 10;
}  // namespace

// Owns the socket in the reader thread and queues what it receives for the GUI thread.
class TUdpReader : public QObject {
public:
  explicit TUdpReader(TLUDPComponent* owner) : fOwner(owner) {}

  struct TSendResult {
    qint64 Sent = -1;
    QAbstractSocket::SocketError Error = QAbstractSocket::UnknownSocketError;
    QString ErrorText;
  };

  // Reader thread.
  bool Open(uint16_t& localPort) {
    Close();
    fSocket = new QUdpSocket(this);
    if (!fSocket->bind(QHostAddress::Any, 0)) {
      delete fSocket;
      fSocket = nullptr;
      return false;
    }
    fSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kReceiveBufferBytes));
    QObject::connect(fSocket, &QUdpSocket::readyRead, this, [this] { ReadAll(); });
    localPort = fSocket->localPort();
    return true;
  }

  // Reader thread.
  void Close() {
    delete fSocket;
    fSocket = nullptr;
    std::lock_guard lock(fMutex);
    fQueue.clear();
    fQueuedBytes = 0;
  }

  // Reader thread.
  TSendResult Send(const QByteArray& data, const QHostAddress& address, quint16 port) {
    TSendResult result;
    if (fSocket == nullptr) {
      result.Error = QAbstractSocket::SocketAccessError;
      result.ErrorText = QStringLiteral("socket not set up");
      return result;
    }
    result.Sent = fSocket->writeDatagram(data, address, port);
    if (result.Sent < 0) {
      result.Error = fSocket->error();
      result.ErrorText = fSocket->errorString();
    }
    return result;
  }

  // Any thread.
  bool Take(std::string& text) {
    std::lock_guard lock(fMutex);
    if (fQueue.empty()) return false;
    text = std::move(fQueue.front());
    fQueue.pop_front();
    fQueuedBytes -= text.size();
    return true;
  }

  bool HasPending() {
    std::lock_guard lock(fMutex);
    return !fQueue.empty();
  }

  uint64_t Dropped() const { return fDropped.load(); }
  uint64_t Foreign() const { return fForeign.load(); }

  // Any thread: the host whose datagrams are accepted.
  void SetPeer(const QHostAddress& peer) {
    std::lock_guard lock(fMutex);
    fPeer = peer;
  }

  std::atomic<bool> fNotifyPending{false};

private:
  // Reader thread: empties the socket at once, whatever the GUI thread is doing.
  void ReadAll() {
    bool added = false;
    while (fSocket != nullptr && fSocket->hasPendingDatagrams()) {
      const QNetworkDatagram datagram = fSocket->receiveDatagram();
      if (!datagram.isValid()) break;
      const QByteArray data = datagram.data();
      std::lock_guard lock(fMutex);
      // Only the management server may feed the lists: anything from another host is dropped.
      if (!datagram.senderAddress().isEqual(fPeer, QHostAddress::TolerantConversion)) {
        ++fForeign;
        continue;
      }
      if (fQueuedBytes + static_cast<size_t>(data.size()) > kMaxQueuedBytes) {
        ++fDropped;
        continue;
      }
      fQueue.emplace_back(data.constData(), static_cast<size_t>(data.size()));
      fQueuedBytes += static_cast<size_t>(data.size());
      added = true;
    }
    if (added && !fNotifyPending.exchange(true)) {
      TLUDPComponent* owner = fOwner;
      QMetaObject::invokeMethod(owner, [owner] { owner->DeliverPending(); }, Qt::QueuedConnection);
    }
  }

  TLUDPComponent* fOwner;
  QUdpSocket* fSocket = nullptr;
  std::mutex fMutex;
  std::deque<std::string> fQueue;
  size_t fQueuedBytes = 0;
  std::atomic<uint64_t> fDropped{0};
  std::atomic<uint64_t> fForeign{0};
  QHostAddress fPeer;
};

TLUDPComponent::TLUDPComponent(QObject* parent) : QObject(parent) { StartReader(); }

TLUDPComponent::~TLUDPComponent() {
  OnReceive = nullptr;
  OnCanSend = nullptr;
  StopReader();
}

void TLUDPComponent::StartReader() {
  fThread = new QThread();
  fThread->setObjectName(QStringLiteral("TLUDPComponent reader"));
  fReader = new TUdpReader(this);
  fReader->moveToThread(fThread);
  fThread->start(QThread::HighestPriority);
}

void TLUDPComponent::StopReader() {
  if (fThread == nullptr) return;
  TUdpReader* reader = fReader;
  QMetaObject::invokeMethod(reader, [reader] { reader->Close(); }, Qt::BlockingQueuedConnection);
  fThread->quit();
  fThread->wait();
  delete fReader;
  fReader = nullptr;
  delete fThread;
  fThread = nullptr;
  fConnected = false;
}

namespace {
QHostAddress Resolve(const std::string& host) {
  const QString name = QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())).trimmed();
  if (name.isEmpty()) return {};
  QHostAddress literal;
  if (literal.setAddress(name)) return literal;
  const QHostInfo info = QHostInfo::fromName(name);
  if (info.error() != QHostInfo::NoError) return {};
  QHostAddress found;
  for (const QHostAddress& a : info.addresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
    if (found.isNull()) found = a;
  }
  return found;
}
}  // namespace

bool TLUDPComponent::Connect(const std::string& host, uint16_t port) {
  ++fConnectCount;
  const QHostAddress address = Resolve(host);
  if (address.isNull() || port == 0) {
    fLastError = "address or port not usable: " + host + ":" + std::to_string(port);
    return false;
  }
  if (!fConnected) {
    uint16_t localPort = 0;
    bool opened = false;
    TUdpReader* reader = fReader;
    QMetaObject::invokeMethod(
        reader, [reader, &localPort] { return reader->Open(localPort); },
        Qt::BlockingQueuedConnection, &opened);
    if (!opened) {
      fLastError = "cannot set up the UDP socket";
      return false;
    }
    fLocalPort = localPort;
  }
  // Already set up: only the peer changes, so answers to earlier requests still arrive.
  fReader->SetPeer(address);
  fPeerAddress = address;
  fPeerPort = port;
  fConnected = true;
  return true;
}

void TLUDPComponent::Disconnect() {
  if (!fConnected) return;
  TUdpReader* reader = fReader;
  QMetaObject::invokeMethod(reader, [reader] { reader->Close(); }, Qt::BlockingQueuedConnection);
  fConnected = false;
  fLocalPort = 0;
}

int32_t TLUDPComponent::SendMessage(const std::string& text, TLSocket* /*socket*/) {
  if (!fConnected) return 0;
  const QByteArray data(text.data(), static_cast<qsizetype>(text.size()));
  TUdpReader::TSendResult result;
  TUdpReader* reader = fReader;
  const QHostAddress address = fPeerAddress;
  const quint16 port = fPeerPort;
  QMetaObject::invokeMethod(
      reader, [reader, &data, &address, port] { return reader->Send(data, address, port); },
      Qt::BlockingQueuedConnection, &result);
  if (result.Sent >= 0) return static_cast<int32_t>(result.Sent);
  if (result.Error == QAbstractSocket::TemporaryError) {
    // The system's send buffer is full for now: the caller keeps the datagram.
    if (!fCanSendPending) {
      fCanSendPending = true;
      QTimer::singleShot(kCanSendDelayMs, this, [this] {
        fCanSendPending = false;
        std::function<void(TLSocket*)> handler = OnCanSend;
        if (handler) handler(nullptr);
      });
    }
    return 0;
  }
  fLastError = result.ErrorText.toStdString();
  return -1;
}

int32_t TLUDPComponent::GetMessage(std::string& text, TLSocket* /*socket*/) {
  if (fDeliveries.empty() || fDeliveries.back().Taken) {
    text.clear();
    return 0;
  }
  fDeliveries.back().Taken = true;
  text = std::move(fDeliveries.back().Text);
  return static_cast<int32_t>(text.size());
}

uint64_t TLUDPComponent::DroppedCount() const { return fReader ? fReader->Dropped() : 0; }

uint64_t TLUDPComponent::ForeignCount() const { return fReader ? fReader->Foreign() : 0; }

void TLUDPComponent::DeliverPending() {
  if (fReader == nullptr) return;
  // From here on, a new arrival posts a new delivery.
  fReader->fNotifyPending = false;
  QElapsedTimer spell;
  spell.start();
  do {
    std::string text;
    if (!fReader->Take(text)) return;
    // The next delivery is posted before the handler runs: a handler that runs a nested
    // event loop (a modal box) still sees the following datagrams delivered inside it.
    if (fReader->HasPending() && !fReader->fNotifyPending.exchange(true)) {
      QMetaObject::invokeMethod(this, [this] { DeliverPending(); }, Qt::QueuedConnection);
    }
    fDeliveries.push_back({std::move(text), false});
    try {
      std::function<void(TLSocket*)> handler = OnReceive;
      if (handler) handler(nullptr);
    } catch (const std::exception& e) {
      M->Error("TLUDPComponent.OnReceive :", e.what());
    } catch (...) {
      M->Error("TLUDPComponent.OnReceive : exception");
    }
    fDeliveries.pop_back();
    // Several datagrams per turn of the event loop, within a short spell so that timers
    // and painting keep their turn during a long burst.
  } while (fReader != nullptr && spell.elapsed() < kDeliverySpellMs);
}
