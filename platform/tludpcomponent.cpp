#include "tludpcomponent.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "ltrace_unit.h"
#include "tludpreader.h"
#include "tsystem.h"
#include "ttimer.h"

namespace {
// Longest run of deliveries in one turn of the event loop.
constexpr qint64 kDeliverySpellMs = 20;
// Delay before OnCanSend after the system refused a datagram.
constexpr int kCanSendDelayMs = 10;

TLUDPComponent::TLookup& LookupSlot() {
  static TLUDPComponent::TLookup slot;
  return slot;
}

TLUDPComponent::TSendCheck& SendCheckSlot() {
  static TLUDPComponent::TSendCheck slot;
  return slot;
}

// Digits and dots only, yet not an address ("300.1.2.3"): no name to look up either.
bool IsMalformedAddress(const QString& name) {
  for (const QChar c : name) {
    if (!c.isDigit() && c != u'.') return false;
  }
  return true;
}

}  // namespace

TUdpHostKey UdpHostKeyOf(const QHostAddress& address) {
  TUdpHostKey key{};
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);  // an IPv4 sender on a dual-stack socket too
  if (isV4) {
    key[10] = key[11] = 0xFF;
    for (int i = 0; i < 4; ++i) key[static_cast<size_t>(12 + i)] = static_cast<uint8_t>(v4 >> (24 - 8 * i));
  } else {
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    for (size_t i = 0; i < 16; ++i) key[i] = v6[static_cast<int>(i)];
  }
  return key;
}

struct TLUDPComponent::TLookupLink {
  std::mutex Mutex;
  TLUDPComponent* Owner = nullptr;
};

TLUDPComponent::TLookup TLUDPComponent::SetLookup(TLookup lookup) {
  return std::exchange(LookupSlot(), std::move(lookup));
}

TLUDPComponent::TSendCheck TLUDPComponent::SetSendCheck(TSendCheck check) {
  return std::exchange(SendCheckSlot(), std::move(check));
}

TLUDPComponent::TLUDPComponent(QObject* parent)
    : QObject(parent),
      fReader(std::make_unique<TUdpReader>(
          [this] {
            QMetaObject::invokeMethod(
                this, [this] { DeliverPending(); }, Qt::QueuedConnection);
          },
          [this](const TUdpHostKey& to, uint16_t port) {
            QMetaObject::invokeMethod(
                this, [this, to, port] { PeerRefused(to, port); }, Qt::QueuedConnection);
          })),
      fLookupLink(std::make_shared<TLookupLink>()),
      fIdleTimer(std::make_unique<TTimer>()) {
  fLookupLink->Owner = this;
  fIdleTimer->SetEnabled(false);
  fIdleTimer->SetInterval(CONST_UDP_IDLE_RELEASE_MS);
  fIdleTimer->OnTimer = [this](TTimer* timer) {
    timer->SetEnabled(false);
    fReader->Trim();
  };
}

void TLUDPComponent::SetEndsMessage(std::function<bool(std::string_view datagram)> endsMessage) {
  fReader->SetEndsMessage(std::move(endsMessage));
}

TLUDPComponent::~TLUDPComponent() {
  OnReceive = nullptr;
  OnCanSend = nullptr;
  OnRefused = nullptr;
  {
    std::lock_guard lock(fLookupLink->Mutex);
    fLookupLink->Owner = nullptr;
  }
  fReader->Close();
}

bool TLUDPComponent::OpenSocket() {
  if (fReader->IsOpen()) return true;
  return fReader->Open(fLastError);
}

bool TLUDPComponent::Connect(const std::string& host, uint16_t port) {
  ++fConnectCount;
  const QString name = QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())).trimmed();
  QHostAddress literal;
  const bool isAddress = literal.setAddress(name);
  if (name.isEmpty() || port == 0 || (!isAddress && IsMalformedAddress(name))) {
    fLastError = "address or port not usable: " + host + ":" + std::to_string(port);
    return false;
  }
  if (!OpenSocket()) return false;
  if (isAddress) {
    fLookupPending = false;  // an answer still under way no longer counts
    ++fLookupGeneration;
    AimAt(literal, port);
    return true;
  }
  const std::string key = name.toStdString();
  if (fLookupPending && key == fLookupName) {
    fLookupPort = port;
    return true;
  }
  StartLookup(key, port);
  return true;
}

void TLUDPComponent::AimAt(const QHostAddress& address, uint16_t port) {
  // Already set up: only the peer changes; the socket and its local port stay.
  fReader->SetPeer(UdpHostKeyOf(address), port);
  fPeerAddress = address;
  fPeerPort = port;
  fConnected = true;
}

void TLUDPComponent::StartLookup(const std::string& name, uint16_t port) {
  fConnected = false;
  fLookupPending = true;
  fLookupName = name;
  fLookupPort = port;
  const uint64_t generation = ++fLookupGeneration;
  std::shared_ptr<TLookupLink> link = fLookupLink;
  TLookupAnswer answer = [link, generation](std::vector<QHostAddress> found) {
    // Posted while the owner is known to live: its destructor waits for the lock, and a
    // destroyed object's posted calls are discarded.
    std::lock_guard lock(link->Mutex);
    TLUDPComponent* owner = link->Owner;
    if (owner == nullptr) return;
    QMetaObject::invokeMethod(
        owner, [owner, generation, found = std::move(found)] { owner->LookupAnswered(generation, found); },
        Qt::QueuedConnection);
  };
  const TLookup lookup = LookupSlot();
  if (lookup) {
    lookup(name, std::move(answer));
  } else {
    SystemLookup(name, std::move(answer));
  }
}

void TLUDPComponent::LookupAnswered(uint64_t generation, const std::vector<QHostAddress>& found) {
  if (!fLookupPending || generation != fLookupGeneration) return;
  fLookupPending = false;
  QHostAddress address;
  for (const QHostAddress& a : found) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
      address = a;
      break;
    }
    if (address.isNull() && (a.protocol() != QAbstractSocket::IPv6Protocol || fReader->IsIPv6())) address = a;
  }
  if (address.isNull()) {
    // The link stays down; the caller's next Connect asks again.
    fLastError = "host not found: " + fLookupName;
    M->Warning("TLUDPComponent.Connect : hote introuvable", fLookupName);
    if (OnLookupFailed) OnLookupFailed(fLookupName);
    return;
  }
  if (fReader->IsOpen()) AimAt(address, fLookupPort);
}

void TLUDPComponent::Disconnect() {
  fLookupPending = false;
  ++fLookupGeneration;
  if (!fConnected && !fReader->IsOpen()) return;
  fReader->Close();
  fConnected = false;
}

// The system's error number of the send, 0 when it left whole.
int TLUDPComponent::SendDatagram(const std::string& text) {
  if (const TSendCheck& check = SendCheckSlot()) {
    if (const int refused = check(fPeerAddress, fPeerPort, text.size())) return refused;
  }
  return fReader->Send(UdpHostKeyOf(fPeerAddress), fPeerPort, static_cast<uint32_t>(fPeerAddress.scopeId().toUInt()),
                       text.data(), text.size());
}

int32_t TLUDPComponent::SendMessage(const std::string& text, TLSocket* /*socket*/) {
  if (!fConnected || !fReader->IsOpen()) return 0;
  const int error = SendDatagram(text);
  if (error == 0) return static_cast<int32_t>(text.size());
  if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
    // The system has no room for now: the caller keeps the datagram.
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
  fLastError = std::strerror(error);
  return -1;
}

int32_t TLUDPComponent::GetMessage(std::string& text, TLSocket* /*socket*/) {
  if (fDeliveries.empty() || fDeliveries.back().Taken) {
    text.clear();
    return 0;
  }
  TDelivery& delivery = fDeliveries.back();
  delivery.Taken = true;
  text.assign(delivery.Data, delivery.Size);
  return static_cast<int32_t>(text.size());
}

std::string_view TLUDPComponent::GetMessageView(TLSocket* /*socket*/) {
  if (fDeliveries.empty() || fDeliveries.back().Taken) return {};
  TDelivery& delivery = fDeliveries.back();
  delivery.Taken = true;
  return {delivery.Data, delivery.Size};
}

uint16_t TLUDPComponent::LocalPort() const { return fReader->LocalPort(); }

int TLUDPComponent::ReceiveBufferBytes() const { return fReader->ReceiveBufferBytes(); }

uint64_t TLUDPComponent::DroppedCount() const { return fReader->Dropped(); }

uint64_t TLUDPComponent::ForeignCount() const { return fReader->Foreign(); }

size_t TLUDPComponent::ReceptionBufferBytes() const { return fReader->BufferBytes(); }

void TLUDPComponent::PeerRefused(const TUdpHostKey& to, uint16_t port) {
  // Checked again here: the link may have been aimed elsewhere since the reader saw it.
  if (!fConnected || to != UdpHostKeyOf(fPeerAddress) || port != fPeerPort) return;
  ++fRefusedCount;
  const std::function<void(const std::string&, uint16_t)> handler = OnRefused;
  if (handler) handler(fPeerAddress.toString().toStdString(), fPeerPort);
}

void TLUDPComponent::DeliverPending() {
  // From here on, a new arrival posts a new delivery.
  fReader->TakeNotification();
  QElapsedTimer spell;
  spell.start();
  bool first = true;
  do {
    TUdpBatch* batch = nullptr;
    uint32_t index = 0;
    if (!fReader->Next(batch, index)) return;
    // The reception buffers go back to the system once no datagram has come for a while.
    if (std::exchange(first, false)) fIdleTimer->SetEnabled(true);
    // The next delivery is posted before the handler runs: a handler that runs a nested
    // event loop (a modal box) still sees the following datagrams delivered inside it.
    if (fReader->MaybeMore()) fReader->Renotify();
    const TUdpBatch::TEntry& entry = batch->Entries[index];
    ++batch->Refs;
    fDeliveries.push_back({batch->Bytes + entry.Offset, entry.Size, batch, false});
    ++fDeliveredCount;
    try {
      std::function<void(TLSocket*)> handler = OnReceive;
      if (handler) handler(nullptr);
    } catch (const std::exception& e) {
      M->Error("TLUDPComponent.OnReceive :", e.what());
    } catch (...) {
      M->Error("TLUDPComponent.OnReceive : exception");
    }
    fDeliveries.pop_back();
    fReader->Release(batch);
    // Several datagrams per turn of the event loop, within a short spell so that timers
    // and painting keep their turn during a long burst.
  } while (spell.elapsed() < kDeliverySpellMs);
}
