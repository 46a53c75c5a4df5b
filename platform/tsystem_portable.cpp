// The system's part without Linux's own calls: Qt's UDP socket drained on the reader thread,
// the ordinary heap. What a build for another system starts from.
#include <QElapsedTimer>
#include <QHostInfo>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <thread>

#include "lbig_block_allocator.h"
#include "tludpcomponent.h"
#include "tludpreader.h"
#include "tsystem.h"

const char* SystemIOKind() { return "portable"; }

void* BigBlockAllocate(std::size_t bytes) { return ::operator new(bytes); }
void PrepareBigBlock(std::size_t) {}
void BigBlockFree(void* block, std::size_t) noexcept { ::operator delete(block); }
void* PageBlockAllocate(std::size_t bytes) { return ::operator new(bytes); }
void PageBlockFree(void* block, std::size_t) noexcept { ::operator delete(block); }
void AdviseHugePages(void*, std::size_t) noexcept {}
void MakePages(void*, std::size_t) noexcept {}
void WarmHeap(std::size_t) noexcept {}
void KeepFreedMemoryForReuse() noexcept {}

void SystemLookup(const std::string& host, std::function<void(std::vector<QHostAddress> found)> answer) {
  std::thread([host, answer = std::move(answer)] {
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
    std::vector<QHostAddress> found;
    if (info.error() == QHostInfo::NoError) {
      for (const QHostAddress& a : info.addresses()) found.push_back(a);
    }
    answer(std::move(found));
  }).detach();
}

namespace {

QHostAddress AddressOf(const TUdpHostKey& key, uint32_t scopeId) {
  const bool mapped = std::all_of(key.begin(), key.begin() + 10, [](uint8_t b) { return b == 0; }) && key[10] == 0xFF &&
                      key[11] == 0xFF;
  if (mapped) return QHostAddress(static_cast<quint32>(key[12]) << 24 | key[13] << 16 | key[14] << 8 | key[15]);
  QHostAddress address(key.data());
  if (scopeId != 0) address.setScopeId(QString::number(scopeId));
  return address;
}

int ErrorNumberOf(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::TemporaryError:
      return EAGAIN;
    case QAbstractSocket::DatagramTooLargeError:
      return EMSGSIZE;
    case QAbstractSocket::ConnectionRefusedError:
      return ECONNREFUSED;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::HostNotFoundError:
      return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

struct TUdpReader::TSystem {
  QThread Thread;
  QObject* Context = nullptr;  // lives on Thread, as the socket and the timer do
  QUdpSocket* Socket = nullptr;
  QTimer* Quiet = nullptr;
  bool Untold = false;
  QElapsedTimer FirstUntold;
  std::unique_ptr<char[]> Sink;  // taken only when every buffer is full

  template <class F>
  void OnThread(F&& f) {
    QMetaObject::invokeMethod(Context, std::forward<F>(f), Qt::BlockingQueuedConnection);
  }
  void Drain(TUdpReader& r);
};

// Qt's socket does not tell an unconnected socket of a refused port (it would take the
// system's error queue, or a connected socket): `refused` is never called, and a server that
// is not listening is known only by its silence.
TUdpReader::TUdpReader(std::function<void()> notify, TRefused refused)
    : fSystem(std::make_unique<TSystem>()), fNotify(std::move(notify)), fRefused(std::move(refused)) {}

TUdpReader::~TUdpReader() { Close(); }

bool TUdpReader::Open(std::string& error) {
  Close();
  TSystem& s = *fSystem;
  s.Context = new QObject;
  s.Context->moveToThread(&s.Thread);
  s.Thread.start();
  bool bound = false;
  s.OnThread([&] {
    s.Socket = new QUdpSocket(s.Context);
    bound = s.Socket->bind(QHostAddress::Any, 0) || s.Socket->bind(QHostAddress::AnyIPv4, 0);
    if (!bound) {
      error = "cannot set up the UDP socket: " + s.Socket->errorString().toStdString();
      return;
    }
    fIPv6 = s.Socket->localAddress().protocol() != QAbstractSocket::IPv4Protocol;
    fLocalPort = s.Socket->localPort();
    s.Socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, CONST_UDP_WANTED_RECEIVE_BUFFER);
    fReceiveBufferBytes = s.Socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    s.Quiet = new QTimer(s.Context);
    s.Quiet->setSingleShot(true);
    s.Quiet->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.Quiet, &QTimer::timeout, s.Context, [this] {
      fSystem->Untold = false;
      Tell();
    });
    QObject::connect(s.Socket, &QUdpSocket::readyRead, s.Context, [this] { fSystem->Drain(*this); });
  });
  if (!bound) {
    Close();
    return false;
  }
  fOpen = true;
  return true;
}

void TUdpReader::WakeReader() {
  if (fSystem->Context == nullptr) return;
  QMetaObject::invokeMethod(
      fSystem->Context,
      [this] {
        if (fLetGoWanted.exchange(false)) SealFilling();
      },
      Qt::QueuedConnection);
}

void TUdpReader::Close() {
  TSystem& s = *fSystem;
  if (s.Thread.isRunning()) {
    s.OnThread([&] {
      delete s.Socket;
      delete s.Quiet;
    });
    s.Thread.quit();
    s.Thread.wait();
  }
  s.Socket = nullptr;
  s.Quiet = nullptr;
  delete s.Context;  // its thread has ended
  s.Context = nullptr;
  s.Untold = false;
  s.Sink.reset();
  Closed();
}

int TUdpReader::Send(const TUdpHostKey& to, uint16_t port, uint32_t scopeId, const char* data, size_t size) {
  TSystem& s = *fSystem;
  if (!fOpen) return ENOTCONN;
  const QHostAddress address = AddressOf(to, scopeId);
  if (!fIPv6 && address.protocol() != QAbstractSocket::IPv4Protocol) return EAFNOSUPPORT;
  // The socket belongs to the reader thread: the datagram leaves from there, and the answer
  // is awaited here.
  qint64 sent = -1;
  QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
  s.OnThread([&] {
    sent = s.Socket->writeDatagram(data, static_cast<qint64>(size), address, port);
    if (sent < 0) error = s.Socket->error();
  });
  return sent == static_cast<qint64>(size) ? 0 : ErrorNumberOf(error);
}

// Reader thread: takes every pending datagram into the buffers, then tells the GUI thread
// once the socket has been quiet for a moment (or a burst has gone on for a while).
void TUdpReader::TSystem::Drain(TUdpReader& r) {
  bool published = false;
  bool ending = false;
  const std::shared_ptr<const TEndsMessage> endsMessage = r.EndsMessage();
  while (Socket != nullptr && Socket->hasPendingDatagrams()) {
    TUdpBatch* batch = r.fFilling;
    if (batch != nullptr && (CONST_UDP_BATCH_BYTES - batch->Used < CONST_UDP_DATAGRAM_ROOM ||
                             batch->Published.load(std::memory_order_relaxed) == CONST_UDP_BATCH_ENTRIES)) {
      r.SealFilling();
      batch = nullptr;
    }
    if (batch == nullptr) batch = r.fFilling = r.NewBatch();
    QHostAddress from;
    quint16 port = 0;
    if (batch == nullptr) {
      if (!Sink) Sink.reset(new char[CONST_UDP_DATAGRAM_ROOM]);
      if (Socket->readDatagram(Sink.get(), CONST_UDP_DATAGRAM_ROOM) < 0) break;
      ++r.fDropped;
      continue;
    }
    const qint64 size = Socket->readDatagram(batch->Bytes + batch->Used, CONST_UDP_DATAGRAM_ROOM, &from, &port);
    if (size < 0) break;  // an error report, consumed
    TUdpHostKey peer;
    uint16_t peerPort = 0;
    r.Peer(peer, peerPort);
    // Only the management server may feed the lists.
    if (UdpHostKeyOf(from) != peer || port != peerPort) {
      ++r.fForeign;
      continue;
    }
    const uint32_t count = batch->Published.load(std::memory_order_relaxed);
    batch->Entries[count] = {batch->Used, static_cast<uint32_t>(size)};
    const std::string_view datagram(batch->Bytes + batch->Used, static_cast<size_t>(size));
    batch->Used += static_cast<uint32_t>(size);
    batch->Published.store(count + 1, std::memory_order_release);
    published = true;
    if (endsMessage && !ending) ending = (*endsMessage)(datagram);
  }
  if (!published) return;
  if (!Untold) {
    Untold = true;
    FirstUntold.start();
  }
  if (ending || FirstUntold.elapsed() >= CONST_UDP_LONGEST_UNTOLD_MS) {
    Quiet->stop();
    Untold = false;
    r.Tell();
  } else {
    Quiet->start(CONST_UDP_QUIET_MS);
  }
}
