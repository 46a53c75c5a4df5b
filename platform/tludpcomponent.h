#pragma once
// UDP component of the network pack: one socket aimed at one peer.
//
// A reader thread owns the socket and takes every datagram off it as soon as it arrives,
// so nothing is lost while the GUI thread is busy; the datagrams are then handed to the
// GUI thread, one OnReceive per datagram, in arrival order.

#include <QHostAddress>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThread;
class TUdpReader;

// The pack's socket handle. This component has a single socket and always passes null.
class TLSocket;

class TLUDPComponent : public QObject {
  Q_OBJECT
public:
  explicit TLUDPComponent(QObject* parent = nullptr);
  ~TLUDPComponent() override;
  TLUDPComponent(const TLUDPComponent&) = delete;
  TLUDPComponent& operator=(const TLUDPComponent&) = delete;

  // Sets the socket up (bound to an ephemeral local port) and aims it at host:port.
  // False for an empty or unresolvable host, port 0, or a socket that cannot be bound.
  bool Connect(const std::string& host, uint16_t port);
  bool Connected() const { return fConnected; }
  void Disconnect();

  // Sends one datagram to the peer given to Connect. Returns the bytes accepted; 0 when
  // the link is down or the system refused the datagram for now (OnCanSend follows a
  // refusal); -1 when the send failed with an error (see LastError).
  int32_t SendMessage(const std::string& text, TLSocket* socket = nullptr);
  // Within OnReceive: the payload of the datagram being delivered, once. Returns its size.
  int32_t GetMessage(std::string& text, TLSocket* socket = nullptr);

  std::function<void(TLSocket* ASocket)> OnReceive;
  std::function<void(TLSocket* ASocket)> OnCanSend;

  const std::string& LastError() const { return fLastError; }
  // Local port of the socket once set up (0 before).
  uint16_t LocalPort() const { return fLocalPort; }
  // Number of Connect calls so far: lets callers see that reconnection is attempted.
  int32_t ConnectCount() const { return fConnectCount; }
  // Datagrams dropped because the reception queue was full (a flood, never ordinary use).
  uint64_t DroppedCount() const;
  // Datagrams dropped because they came from another host than the peer given to Connect.
  uint64_t ForeignCount() const;

private:
  friend class TUdpReader;
  void DeliverPending();
  void StartReader();
  void StopReader();

  QThread* fThread = nullptr;
  TUdpReader* fReader = nullptr;  // lives in fThread
  QHostAddress fPeerAddress;
  uint16_t fPeerPort = 0;
  uint16_t fLocalPort = 0;
  bool fConnected = false;
  bool fCanSendPending = false;
  int32_t fConnectCount = 0;
  std::string fLastError;

  // Datagrams being delivered, innermost last (a handler may run a nested event loop that
  // delivers further datagrams before it returns).
  struct TDelivery {
    std::string Text;
    bool Taken = false;
  };
  std::vector<TDelivery> fDeliveries;
};
