#pragma once
// Reception of the UDP link, kept apart from the GUI thread (internal to TLUDPComponent).
//
// A reader thread takes datagrams off the socket straight into preallocated buffers and
// publishes how many each buffer holds; the GUI thread walks the published datagrams in place.
// Neither side allocates, locks or posts per datagram: a lock is taken per buffer, and one
// notification stands for everything published until it is taken. The socket, the thread's
// wake-up and the buffers' memory are the system's part (tsystem_*.cpp); the buffers' hand-over
// is here.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A datagram source or destination: 16 bytes of IPv6 address, IPv4 as ::ffff:a.b.c.d.
using TUdpHostKey = std::array<uint8_t, 16>;

// One buffer of received datagrams. The reader appends and then publishes the count; the GUI
// thread reads only what is published; nothing published is written again until recycled.
struct TUdpBatch {
  struct TEntry {
    uint32_t Offset;
    uint32_t Size;
  };
  TUdpBatch() = default;
  TUdpBatch(const TUdpBatch&) = delete;
  TUdpBatch& operator=(const TUdpBatch&) = delete;
  ~TUdpBatch() { ReleaseMemory(); }
  // Gives the bytes and entries back to the system (a recycled buffer at rest); they come
  // again when the buffer is next taken.
  void ReleaseMemory();
  bool HasMemory() const { return Bytes != nullptr; }
  void TakeMemory();

  char* Bytes = nullptr;
  std::unique_ptr<TEntry[]> Entries;
  uint32_t Used = 0;  // reader thread
  std::atomic<uint32_t> Published{0};
  std::atomic<bool> Sealed{false};  // the reader has moved on to another buffer
  int Refs = 0;                     // GUI thread: deliveries under way from this buffer
  bool Retired = false;             // GUI thread: read to its end, recycled once Refs is 0
};

// Sizes of the reception buffers, shared by both builds of the system's part. A full buffer is
// handed over at once: buffers of a few dozen datagrams go round between the two threads while
// an answer comes, instead of one fresh buffer after another holding it all.
inline constexpr uint32_t CONST_UDP_BATCH_BYTES = 512u * 1024u;
inline constexpr uint32_t CONST_UDP_BATCH_ENTRIES = 8192;
// Room a datagram may need: above the largest UDP payload, so none is cut.
inline constexpr uint32_t CONST_UDP_DATAGRAM_ROOM = 65536;
// Buffers held for the GUI thread before further datagrams are dropped (256 MB): far above
// any answer, so only a flood reaches it.
inline constexpr size_t CONST_UDP_MAX_BATCHES = 512;
// Asked of the system for the socket's reception buffer. An ordinary user gets at most the
// system's limit (net.core.rmem_max); root may exceed it.
inline constexpr int CONST_UDP_WANTED_RECEIVE_BUFFER = 16 * 1024 * 1024;
// The GUI thread hears of new datagrams after this long without any, or after this long at most
// (at once for a datagram that ends a message, see SetEndsMessage).
inline constexpr int CONST_UDP_QUIET_MS = 2;
inline constexpr int CONST_UDP_LONGEST_UNTOLD_MS = 50;

class TUdpReader {
public:
  // `notify` runs on the reader thread when datagrams were published and the previous
  // notification has been taken (TakeNotification). `refused` runs on the reader thread when
  // the peer's host said that nothing listens at the peer's port (a datagram we sent it came
  // back refused); a build whose system does not tell never calls it.
  using TRefused = std::function<void(const TUdpHostKey& to, uint16_t port)>;
  explicit TUdpReader(std::function<void()> notify, TRefused refused = {});
  ~TUdpReader();
  TUdpReader(const TUdpReader&) = delete;
  TUdpReader& operator=(const TUdpReader&) = delete;

  // A socket on an ephemeral port of every local address, with the largest receive buffer
  // the system grants, and the reader thread on it. False with `error` set on failure.
  bool Open(std::string& error);
  // Stops the reader thread and closes the socket; what was not yet delivered is dropped.
  void Close();
  bool IsOpen() const { return fOpen; }
  bool IsIPv6() const { return fIPv6; }
  // Sends one datagram from the socket. 0 when it left whole, else the system's error number
  // (EAGAIN, EWOULDBLOCK or ENOBUFS: no room for now).
  int Send(const TUdpHostKey& to, uint16_t port, uint32_t scopeId, const char* data, size_t size);
  uint16_t LocalPort() const { return fLocalPort; }
  int ReceiveBufferBytes() const { return fReceiveBufferBytes; }

  // Any thread: only datagrams from this host and port are kept.
  void SetPeer(const TUdpHostKey& peer, uint16_t port);
  // Any thread: says, on the reader thread, whether a datagram ends a message. The GUI thread
  // hears of such a datagram at once, not after the socket's quiet time: the last part of an
  // answer is then taken as soon as it is read. Empty: every datagram waits for the quiet.
  using TEndsMessage = std::function<bool(std::string_view datagram)>;
  void SetEndsMessage(TEndsMessage endsMessage);

  // GUI thread. The next published datagram, in arrival order; false when none is left.
  bool Next(TUdpBatch*& batch, uint32_t& index);
  // GUI thread: a delivery from `batch` obtained by Next has ended.
  void Release(TUdpBatch* batch);
  // GUI thread: whether Next may find more (a spurious true is harmless).
  bool MaybeMore() const;
  // GUI thread: from here on, a new arrival notifies again.
  void TakeNotification() { fNotifyPending.store(false); }
  // GUI thread: notify unless a notification is already under way.
  void Renotify();

  uint64_t Dropped() const { return fDropped.load(); }
  uint64_t Foreign() const { return fForeign.load(); }

  // GUI thread, once the link is idle: the buffers' memory goes back to the system, the one
  // being filled once the reader has let it go; it comes again with the next datagram.
  void Trim();
  // Bytes of reception buffers held now.
  size_t BufferBytes() const;

private:
  struct TSystem;  // the system's part: socket, reader thread, wake-up
  TUdpBatch* NewBatch();
  void Recycle(TUdpBatch* batch);
  // Reader thread: the peer whose datagrams are kept, and what tells a message's end.
  void Peer(TUdpHostKey& peer, uint16_t& port) const;
  std::shared_ptr<const TEndsMessage> EndsMessage() const;
  // Reader thread: tells the GUI thread unless a notification is already under way.
  void Tell();
  // Reader thread: a datagram sent to `to`:`port` was refused; told only for the peer.
  void Refused(const TUdpHostKey& to, uint16_t port);
  // Reader thread: the buffer being filled takes no more (it is full, or Trim asked to let go
  // of it); the GUI thread is told at once, so that it reads the buffer, and gives it back,
  // while the next one fills.
  void SealFilling();
  // Any thread: the reader thread looks at fLetGoWanted soon.
  void WakeReader();
  // Once the reader thread has stopped: the queue is dropped and the state reset.
  void Closed();

  std::unique_ptr<TSystem> fSystem;
  std::function<void()> fNotify;
  TRefused fRefused;
  bool fOpen = false;
  bool fIPv6 = true;
  uint16_t fLocalPort = 0;
  int fReceiveBufferBytes = 0;
  std::atomic<bool> fNotifyPending{false};
  std::atomic<bool> fLetGoWanted{false};
  std::atomic<uint64_t> fDropped{0};
  std::atomic<uint64_t> fForeign{0};

  // Under fMutex: the peer and its port, the buffers in arrival order, the free buffers, all buffers.
  mutable std::mutex fMutex;
  TUdpHostKey fPeer{};
  uint16_t fPeerPort = 0;
  std::shared_ptr<const TEndsMessage> fEndsMessage;
  std::deque<TUdpBatch*> fQueue;
  std::vector<TUdpBatch*> fFree;
  std::vector<std::unique_ptr<TUdpBatch>> fAll;
  bool fTrimmed = false;  // buffers recycled from now on give their memory back

  // Reader thread only: the buffer being filled.
  TUdpBatch* fFilling = nullptr;

  // GUI thread only: the buffer being delivered and the next datagram in it.
  TUdpBatch* fCurrent = nullptr;
  uint32_t fCursor = 0;
};
