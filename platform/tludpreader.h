#pragma once
// Reception of the UDP link, kept apart from the GUI thread (internal to TLUDPComponent).
//
// A reader thread takes datagrams off the socket in batches (recvmmsg) straight into
// preallocated buffers and publishes how many each buffer holds; the GUI thread walks the
// published datagrams in place. Neither side allocates, locks or posts per datagram: a lock is
// taken per buffer, and one notification stands for everything published until it is taken.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  std::unique_ptr<char[]> Bytes;
  std::unique_ptr<TEntry[]> Entries;
  uint32_t Used = 0;  // reader thread
  std::atomic<uint32_t> Published{0};
  std::atomic<bool> Sealed{false};  // the reader has moved on to another buffer
  int Refs = 0;                     // GUI thread: deliveries under way from this buffer
  bool Retired = false;             // GUI thread: read to its end, recycled once Refs is 0
};

class TUdpReader {
public:
  // `notify` runs on the reader thread when datagrams were published and the previous
  // notification has been taken (TakeNotification).
  explicit TUdpReader(std::function<void()> notify);
  ~TUdpReader();
  TUdpReader(const TUdpReader&) = delete;
  TUdpReader& operator=(const TUdpReader&) = delete;

  // A socket on an ephemeral port of every local address, with the largest receive buffer
  // the system grants, and the reader thread on it. False with `error` set on failure.
  bool Open(std::string& error);
  // Stops the reader thread and closes the socket; what was not yet delivered is dropped.
  void Close();
  bool IsOpen() const { return fFd >= 0; }
  int Fd() const { return fFd; }
  bool IsIPv6() const { return fIPv6; }
  uint16_t LocalPort() const { return fLocalPort; }
  int ReceiveBufferBytes() const { return fReceiveBufferBytes; }

  // Any thread: only datagrams from this host and port are kept.
  void SetPeer(const TUdpHostKey& peer, uint16_t port);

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

private:
  void Run();
  bool Drain();
  TUdpBatch* NewBatch();
  void Recycle(TUdpBatch* batch);

  std::function<void()> fNotify;
  int fFd = -1;
  int fWakeFd = -1;
  bool fIPv6 = true;
  uint16_t fLocalPort = 0;
  int fReceiveBufferBytes = 0;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fNotifyPending{false};
  std::atomic<uint64_t> fDropped{0};
  std::atomic<uint64_t> fForeign{0};

  // Under fMutex: the peer and its port, the buffers in arrival order, the free buffers, all buffers.
  mutable std::mutex fMutex;
  TUdpHostKey fPeer{};
  uint16_t fPeerPort = 0;
  std::deque<TUdpBatch*> fQueue;
  std::vector<TUdpBatch*> fFree;
  std::vector<std::unique_ptr<TUdpBatch>> fAll;

  // Reader thread only: the buffer being filled, the recvmmsg headers, a sink for a flood.
  struct TReceiveArea;
  TUdpBatch* fFilling = nullptr;
  std::unique_ptr<TReceiveArea> fArea;

  // GUI thread only: the buffer being delivered and the next datagram in it.
  TUdpBatch* fCurrent = nullptr;
  uint32_t fCursor = 0;
};
