#pragma once
// UDP component of the network pack: one socket aimed at one peer.
//
// A reader thread takes every datagram off the socket in batches as soon as it arrives, so
// nothing is lost while the GUI thread is busy; the GUI thread is handed whole batches and
// delivers them one OnReceive per datagram, in arrival order.
//
// A host name is looked up off the GUI thread: the link stays down until its address is known,
// so a stalled name server never freezes the window.

#include <QHostAddress>
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TTimer;
class TUdpReader;
struct TUdpBatch;
using TUdpHostKey = std::array<uint8_t, 16>;
// The key of an address, IPv4 as ::ffff:a.b.c.d whether it is written as IPv4 or IPv4-mapped IPv6.
TUdpHostKey UdpHostKeyOf(const QHostAddress& address);

// Time without any datagram after which the reception buffers go back to the system.
inline constexpr uint32_t CONST_UDP_IDLE_RELEASE_MS = 2000;

// The pack's socket handle. This component has a single socket and always passes null.
class TLSocket;

class TLUDPComponent : public QObject {
  Q_OBJECT
public:
  explicit TLUDPComponent(QObject* parent = nullptr);
  ~TLUDPComponent() override;
  TLUDPComponent(const TLUDPComponent&) = delete;
  TLUDPComponent& operator=(const TLUDPComponent&) = delete;

  // Sets the socket up (bound to an ephemeral local port) and aims it at host:port. An
  // address is used at once; a name starts a lookup in the background and the link comes up
  // when it answers (Connected stays false until then; a new Connect for the same name while
  // it is under way starts no second one). False for an empty host, a malformed address,
  // port 0, or a socket that cannot be bound.
  bool Connect(const std::string& host, uint16_t port);
  bool Connected() const { return fConnected; }
  void Disconnect();

  // Sends one datagram to the peer given to Connect. Returns the bytes accepted; 0 when
  // the link is down or the system refused the datagram for now (OnCanSend follows a
  // refusal); -1 when the send failed with an error (see LastError).
  int32_t SendMessage(const std::string& text, TLSocket* socket = nullptr);
  // Within OnReceive: the payload of the datagram being delivered, once. Returns its size.
  int32_t GetMessage(std::string& text, TLSocket* socket = nullptr);
  // The same payload without a copy: a view into the reception buffer, valid until OnReceive
  // returns. Once, as GetMessage; the empty view when there is none.
  std::string_view GetMessageView(TLSocket* socket = nullptr);

  std::function<void(TLSocket* ASocket)> OnReceive;
  std::function<void(TLSocket* ASocket)> OnCanSend;
  // Says whether a datagram ends a message: OnReceive then follows at once rather than after
  // the socket has been quiet for a moment. Called on the reader thread, so it must not touch
  // the caller's state; empty restores the wait for every datagram.
  void SetEndsMessage(std::function<bool(std::string_view datagram)> endsMessage);
  // A name given to Connect turned out unknown (Connect itself returned true meanwhile).
  std::function<void(const std::string& AHost)> OnLookupFailed;
  // The peer's host sent back a datagram we sent it: nothing listens at its port. AHost is
  // the peer's address as text. Told within a moment of the send on Linux; never where the
  // system does not tell an unconnected socket (the portable build).
  std::function<void(const std::string& AHost, uint16_t APort)> OnRefused;

  const std::string& LastError() const { return fLastError; }
  // Local port of the socket once set up (0 before).
  uint16_t LocalPort() const;
  // The socket's reception buffer as the system granted it (0 before set-up). Linux reports
  // twice the bytes it accounts datagrams against.
  int ReceiveBufferBytes() const;
  // Number of Connect calls so far: lets callers see that reconnection is attempted.
  int32_t ConnectCount() const { return fConnectCount; }
  // Whether a name lookup started by Connect has not answered yet.
  bool LookupPending() const { return fLookupPending; }
  // Datagrams dropped because the reception buffers were full (a flood, never ordinary use).
  uint64_t DroppedCount() const;
  // Datagrams dropped because they came from another host or port than the peer given to Connect.
  uint64_t ForeignCount() const;
  // Datagrams handed to OnReceive so far.
  uint64_t DeliveredCount() const { return fDeliveredCount; }
  // Refusals told through OnRefused so far.
  uint64_t RefusedCount() const { return fRefusedCount; }
  // Bytes of reception buffers held now: none once the link has been idle for
  // CONST_UDP_IDLE_RELEASE_MS (on the clock current when the component was made).
  size_t ReceptionBufferBytes() const;

  // How names are looked up: `lookup(host, answer)` must call `answer` once, from any thread
  // and at any time (or never, if the lookup never ends), with the addresses found (none when
  // the name is unknown). The default asks the system's resolver on a thread of its own.
  // Returns the previous lookup; null restores the default.
  using TLookupAnswer = std::function<void(std::vector<QHostAddress> found)>;
  using TLookup = std::function<void(const std::string& host, TLookupAnswer answer)>;
  static TLookup SetLookup(TLookup lookup);

  // For tests: sees each datagram before it leaves. A non-zero result is taken as the
  // system's error number for the send (the datagram does not leave): it lets a test refuse
  // a send, which loopback never does, and check every destination. Returns the previous one.
  using TSendCheck = std::function<int(const QHostAddress& to, uint16_t port, size_t size)>;
  static TSendCheck SetSendCheck(TSendCheck check);

private:
  struct TLookupLink;
  void DeliverPending();
  void PeerRefused(const TUdpHostKey& to, uint16_t port);
  bool OpenSocket();
  void AimAt(const QHostAddress& address, uint16_t port);
  void StartLookup(const std::string& name, uint16_t port);
  void LookupAnswered(uint64_t generation, const std::vector<QHostAddress>& found);
  int SendDatagram(const std::string& text);

  std::unique_ptr<TUdpReader> fReader;
  std::shared_ptr<TLookupLink> fLookupLink;
  std::unique_ptr<TTimer> fIdleTimer;
  QHostAddress fPeerAddress;
  uint16_t fPeerPort = 0;
  bool fConnected = false;
  bool fCanSendPending = false;
  int32_t fConnectCount = 0;
  uint64_t fDeliveredCount = 0;
  uint64_t fRefusedCount = 0;
  std::string fLastError;

  bool fLookupPending = false;
  uint64_t fLookupGeneration = 0;
  std::string fLookupName;
  uint16_t fLookupPort = 0;

  // Datagrams being delivered, innermost last (a handler may run a nested event loop that
  // delivers further datagrams before it returns). Each points into a reception buffer.
  struct TDelivery {
    const char* Data;
    uint32_t Size;
    TUdpBatch* Batch;
    bool Taken;
  };
  std::vector<TDelivery> fDeliveries;
};
