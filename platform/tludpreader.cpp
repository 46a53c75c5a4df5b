#include "tludpreader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// Room given to each datagram by recvmmsg: above the largest UDP payload, so none is cut.
constexpr uint32_t kStride = 65536;
constexpr unsigned kMessagesPerCall = 64;
constexpr uint32_t kBatchBytes = 2u * 1024u * 1024u;
constexpr uint32_t kBatchEntries = 8192;
// Buffers held for the GUI thread before further datagrams are dropped (256 MB): far above
// any answer, so only a flood reaches it.
constexpr size_t kMaxBatches = 128;
// Asked of the system for the socket's reception buffer. An ordinary user gets at most the
// system's limit (net.core.rmem_max); root may exceed it.
constexpr int kWantedReceiveBuffer = 16 * 1024 * 1024;
// The GUI thread hears of new datagrams after this long without any, or after kLongestUntold.
constexpr int kQuietMs = 2;
constexpr auto kLongestUntold = std::chrono::milliseconds(50);

TUdpHostKey KeyOf(const sockaddr_storage& from) {
  TUdpHostKey key{};
  if (from.ss_family == AF_INET6) {
    std::memcpy(key.data(), &reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, 16);
  } else if (from.ss_family == AF_INET) {
    key[10] = key[11] = 0xFF;
    std::memcpy(key.data() + 12, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, 4);
  }
  return key;
}

uint16_t PortOf(const sockaddr_storage& from) {
  if (from.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(from).sin6_port);
  if (from.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(from).sin_port);
  return 0;
}

int GrowReceiveBuffer(int fd) {
  int granted = 0;
  socklen_t length = sizeof granted;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kWantedReceiveBuffer, sizeof kWantedReceiveBuffer);
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  // The system reports twice the size it was asked for (its bookkeeping counts in).
  if (granted < 2 * kWantedReceiveBuffer &&
      setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kWantedReceiveBuffer, sizeof kWantedReceiveBuffer) == 0) {
    length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  }
  return granted;
}
}  // namespace

struct TUdpReader::TReceiveArea {
  std::array<mmsghdr, kMessagesPerCall> Messages{};
  std::array<iovec, kMessagesPerCall> Vectors{};
  std::array<sockaddr_storage, kMessagesPerCall> From{};
  std::unique_ptr<char[]> Sink;  // taken only when every buffer is full
};

TUdpReader::TUdpReader(std::function<void()> notify) : fNotify(std::move(notify)) {}

TUdpReader::~TUdpReader() { Close(); }

bool TUdpReader::Open(std::string& error) {
  Close();
  fIPv6 = true;
  fFd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fFd >= 0) {
    const int off = 0;
    setsockopt(fFd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    if (bind(fFd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(fFd);
      fFd = -1;
    }
  }
  if (fFd < 0) {  // a system without IPv6
    fIPv6 = false;
    fFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fFd >= 0 && bind(fFd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(fFd);
      fFd = -1;
    }
  }
  fWakeFd = fFd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (fFd < 0 || fWakeFd < 0) {
    error = std::string("cannot set up the UDP socket: ") + std::strerror(errno);
    Close();
    return false;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fFd, reinterpret_cast<sockaddr*>(&local), &length);
  fLocalPort = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                                 : reinterpret_cast<sockaddr_in&>(local).sin_port);
  fReceiveBufferBytes = GrowReceiveBuffer(fFd);
  if (!fArea) fArea = std::make_unique<TReceiveArea>();
  fStop = false;
  fThread = std::thread([this] { Run(); });
  return true;
}

void TUdpReader::Close() {
  if (fThread.joinable()) {
    fStop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fWakeFd, &one, sizeof one);
    fThread.join();
  }
  if (fFd >= 0) close(fFd);
  if (fWakeFd >= 0) close(fWakeFd);
  fFd = fWakeFd = -1;
  fLocalPort = 0;
  fReceiveBufferBytes = 0;
  fFilling = nullptr;
  fCurrent = nullptr;
  fCursor = 0;
  std::lock_guard lock(fMutex);
  for (TUdpBatch* batch : fQueue) {
    batch->Retired = true;
    if (batch->Refs == 0) fFree.push_back(batch);
  }
  fQueue.clear();
}

void TUdpReader::SetPeer(const TUdpHostKey& peer, uint16_t port) {
  std::lock_guard lock(fMutex);
  fPeer = peer;
  fPeerPort = port;
}

// The GUI thread is told of new datagrams once the socket has been quiet for a moment (or a
// burst has gone on for a while): during a burst it then leaves the processor to the sender
// and to this thread, so the socket's buffer does not overflow.
void TUdpReader::Run() {
  pollfd watched[2] = {{fFd, POLLIN, 0}, {fWakeFd, POLLIN, 0}};
  bool untold = false;
  std::chrono::steady_clock::time_point firstUntold;
  while (!fStop.load()) {
    const int ready = poll(watched, 2, untold ? kQuietMs : -1);
    if (ready < 0) continue;
    if (watched[1].revents != 0) continue;  // woken to stop
    if (ready > 0 && Drain() && !untold) {
      untold = true;
      firstUntold = std::chrono::steady_clock::now();
    }
    if (untold && (ready == 0 || std::chrono::steady_clock::now() - firstUntold >= kLongestUntold)) {
      untold = false;
      if (!fNotifyPending.exchange(true)) fNotify();
    }
  }
}

TUdpBatch* TUdpReader::NewBatch() {
  std::lock_guard lock(fMutex);
  TUdpBatch* batch = nullptr;
  if (!fFree.empty()) {
    batch = fFree.back();
    fFree.pop_back();
  } else if (fAll.size() < kMaxBatches) {
    auto fresh = std::make_unique<TUdpBatch>();
    fresh->Bytes.reset(new char[kBatchBytes]);  // pages are touched only as datagrams fill them
    fresh->Entries = std::make_unique<TUdpBatch::TEntry[]>(kBatchEntries);
    batch = fresh.get();
    fAll.push_back(std::move(fresh));
  } else {
    return nullptr;
  }
  batch->Used = 0;
  batch->Published.store(0);
  batch->Sealed.store(false);
  batch->Refs = 0;
  batch->Retired = false;
  fQueue.push_back(batch);
  return batch;
}

// Reader thread: empties the socket, a batch of datagrams per system call. True when it
// published any.
bool TUdpReader::Drain() {
  bool published = false;
  TReceiveArea& area = *fArea;
  for (;;) {
    if (fFilling == nullptr) fFilling = NewBatch();
    TUdpBatch* batch = fFilling;
    char* base = nullptr;
    unsigned room = kMessagesPerCall;
    if (batch != nullptr) {
      const uint32_t published = batch->Published.load(std::memory_order_relaxed);
      room = std::min({kMessagesPerCall, static_cast<unsigned>((kBatchBytes - batch->Used) / kStride),
                       static_cast<unsigned>(kBatchEntries - published)});
      if (room == 0) {
        batch->Sealed.store(true, std::memory_order_release);
        fFilling = nullptr;
        continue;
      }
      base = batch->Bytes.get() + batch->Used;
    } else {
      if (!area.Sink) area.Sink.reset(new char[size_t{kMessagesPerCall} * kStride]);
      base = area.Sink.get();
    }
    for (unsigned i = 0; i < room; ++i) {
      area.Vectors[i] = {base + size_t{i} * kStride, kStride};
      msghdr& header = area.Messages[i].msg_hdr;
      header = {};
      header.msg_name = &area.From[i];
      header.msg_namelen = sizeof(sockaddr_storage);
      header.msg_iov = &area.Vectors[i];
      header.msg_iovlen = 1;
    }
    const int received = recvmmsg(fFd, area.Messages.data(), room, MSG_DONTWAIT, nullptr);
    if (received < 0 && errno == EINTR) continue;
    // Nothing left for now, or an error report (the error is consumed by the call).
    if (received <= 0) return published;
    if (batch == nullptr) {
      fDropped += static_cast<uint64_t>(received);
      continue;
    }
    TUdpHostKey peer;
    uint16_t peerPort = 0;
    {
      std::lock_guard lock(fMutex);
      peer = fPeer;
      peerPort = fPeerPort;
    }
    uint32_t count = batch->Published.load(std::memory_order_relaxed);
    const uint32_t before = count;
    for (int i = 0; i < received; ++i) {
      // Only the management server may feed the lists: anything from another host, or from
      // another port of its host, is dropped.
      const sockaddr_storage& source = area.From[static_cast<size_t>(i)];
      if (KeyOf(source) != peer || PortOf(source) != peerPort) {
        ++fForeign;
        continue;
      }
      const uint32_t size = area.Messages[static_cast<size_t>(i)].msg_len;
      char* from = base + size_t{static_cast<unsigned>(i)} * kStride;
      char* to = batch->Bytes.get() + batch->Used;
      if (to != from) std::memmove(to, from, size);
      batch->Entries[count++] = {batch->Used, size};
      batch->Used += size;
    }
    batch->Published.store(count, std::memory_order_release);
    published = published || count != before;
    if (static_cast<unsigned>(received) < room) return published;
  }
}

bool TUdpReader::Next(TUdpBatch*& batch, uint32_t& index) {
  for (;;) {
    if (fCurrent == nullptr) {
      std::lock_guard lock(fMutex);
      if (fQueue.empty()) return false;
      fCurrent = fQueue.front();
      fCursor = 0;
    }
    if (fCursor < fCurrent->Published.load(std::memory_order_acquire)) {
      batch = fCurrent;
      index = fCursor++;
      return true;
    }
    if (!fCurrent->Sealed.load(std::memory_order_acquire)) return false;
    // Sealed after its last publication: one more look sees the final count.
    if (fCursor < fCurrent->Published.load(std::memory_order_acquire)) continue;
    {
      std::lock_guard lock(fMutex);
      fQueue.pop_front();
    }
    fCurrent->Retired = true;
    if (fCurrent->Refs == 0) Recycle(fCurrent);
    fCurrent = nullptr;
  }
}

void TUdpReader::Release(TUdpBatch* batch) {
  if (--batch->Refs == 0 && batch->Retired) Recycle(batch);
}

void TUdpReader::Recycle(TUdpBatch* batch) {
  std::lock_guard lock(fMutex);
  fFree.push_back(batch);
}

bool TUdpReader::MaybeMore() const {
  if (fCurrent == nullptr) {
    std::lock_guard lock(fMutex);
    return !fQueue.empty();
  }
  return fCursor < fCurrent->Published.load(std::memory_order_acquire) ||
         fCurrent->Sealed.load(std::memory_order_acquire);
}

void TUdpReader::Renotify() {
  if (!fNotifyPending.exchange(true)) fNotify();
}
