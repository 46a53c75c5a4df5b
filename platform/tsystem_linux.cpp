// The system's part on Linux: recvmmsg batches, an eventfd wake-up, SO_RCVBUFFORCE, mapped
// blocks with huge pages, a refused port read from the socket's error queue.
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "lbig_block_allocator.h"
#include "tludpreader.h"
#include "tsystem.h"

const char* SystemIOKind() { return "linux"; }

// --- blocks ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a big block stays in the heap: mapping costs a system call and a whole page.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

std::size_t Rounded(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }
std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// A block `size` long (a whole number of huge pages) starting on a huge page.
void* MapHugeBlock(std::size_t size) {
  // Mapped one huge page longer, then trimmed, so that the block starts on a huge page.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);  // a hint: without transparent huge pages nothing changes
  return block;
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it, and the block is made as it is written
#endif

// The block PrepareBigBlock made, its pages being made on a thread of their own until Made is ready.
struct TSpare {
  void* Block = nullptr;
  std::size_t Size = 0;
  std::future<void> Made;
};
std::mutex gSpareMutex;
TSpare gSpare;

// Waits for the spare's pages, which are its thread's until then, and unmaps it.
void LetGo(TSpare& spare) {
  if (spare.Made.valid()) spare.Made.wait();
  if (spare.Block != nullptr) munmap(spare.Block, spare.Size);
  spare = TSpare{};
}

}  // namespace

void PrepareBigBlock(std::size_t bytes) {
  TSpare old;
  {
    const std::lock_guard<std::mutex> lock(gSpareMutex);
    old = std::move(gSpare);
    gSpare = TSpare{};
    if (bytes >= kMapFrom) {
      try {
        const std::size_t size = Rounded(bytes, kHugePage);
        void* block = MapHugeBlock(size);
        gSpare.Block = block;
        gSpare.Size = size;
        gSpare.Made = std::async(std::launch::async, [block, size] { madvise(block, size, MADV_POPULATE_WRITE); });
      } catch (const std::exception&) {
        // No memory or no thread for it now: the table's block is made when it is allocated.
        if (gSpare.Block != nullptr) munmap(gSpare.Block, gSpare.Size);
        gSpare = TSpare{};
      }
    }
  }
  LetGo(old);
}

void* BigBlockAllocate(std::size_t bytes) {
  if (bytes < kMapFrom) return ::operator new(bytes);
  const std::size_t size = Rounded(bytes, kHugePage);
  TSpare spare;
  {
    // Taken when it holds the block with little to spare: a much larger one is left for the
    // allocation it was made for.
    const std::lock_guard<std::mutex> lock(gSpareMutex);
    if (gSpare.Block != nullptr && gSpare.Size >= size && gSpare.Size - size <= size / 8 + kHugePage) {
      spare = std::move(gSpare);
      gSpare = TSpare{};
    }
  }
  if (spare.Block == nullptr) return MapHugeBlock(size);
  if (spare.Made.valid()) spare.Made.wait();
  if (spare.Size > size) munmap(static_cast<char*>(spare.Block) + size, spare.Size - size);
  return spare.Block;
}

void BigBlockFree(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kMapFrom) {
    ::operator delete(block);
    return;
  }
  munmap(block, Rounded(bytes, kHugePage));
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  const auto from = Rounded(reinterpret_cast<std::uintptr_t>(block), kHugePage);
  const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) / kHugePage * kHugePage;
  if (block != nullptr && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void KeepFreedMemoryForReuse() noexcept {
#ifdef __GLIBC__
  // From kMapFrom on, blocks are mapped on their own by BigBlockAllocate and by the heap alike;
  // below it glibc would map each block of 128 KB or more, and unmap it when freed.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapFrom));
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

void WarmHeap(std::size_t bytes) noexcept {
  // Pieces the heap gives itself (below kMapFrom), freed last first: they join the heap's top,
  // which the trim threshold keeps.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::array<void*, 64> pieces{};
  std::size_t count = 0;
  for (std::size_t done = 0; done < bytes && count < pieces.size(); done += kPiece) {
    auto* piece = static_cast<volatile char*>(std::malloc(kPiece));
    if (piece == nullptr) break;
    for (std::size_t i = 0; i < kPiece; i += PageSize()) piece[i] = 0;
    pieces[count++] = const_cast<char*>(piece);
  }
  while (count > 0) std::free(pieces[--count]);
}

void MakePages(void* block, std::size_t bytes) noexcept {
  const auto from = Rounded(reinterpret_cast<std::uintptr_t>(block), PageSize());
  const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) / PageSize() * PageSize();
  // A kernel before 5.14 refuses: the pages are then made as they are first written.
  if (block != nullptr && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void* PageBlockAllocate(std::size_t bytes) {
  void* block = mmap(nullptr, Rounded(bytes, PageSize()), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void PageBlockFree(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) munmap(block, Rounded(bytes, PageSize()));
}

// --- name lookup ----------------------------------------------------------------------

void SystemLookup(const std::string& host, std::function<void(std::vector<QHostAddress> found)> answer) {
  std::thread([host, answer = std::move(answer)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    std::vector<QHostAddress> found;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
      for (const addrinfo* a = list; a != nullptr; a = a->ai_next) found.emplace_back(a->ai_addr);
      freeaddrinfo(list);
    }
    answer(std::move(found));
  }).detach();
}

// --- the reader -----------------------------------------------------------------------

namespace {

constexpr unsigned kMessagesPerCall = 64;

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

bool IsMappedIPv4(const TUdpHostKey& key) {
  return std::all_of(key.begin(), key.begin() + 10, [](uint8_t b) { return b == 0; }) && key[10] == 0xFF &&
         key[11] == 0xFF;
}

// An unconnected socket hears of a refused port ("port unreachable") only through its error
// queue, and only once asked to keep one.
void KeepErrors(int fd, bool ipv6) {
  const int on = 1;
  setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);  // IPv4 peers, mapped ones on a dual-stack socket too
  if (ipv6) setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
}

int GrowReceiveBuffer(int fd) {
  const int wanted = CONST_UDP_WANTED_RECEIVE_BUFFER;
  int granted = 0;
  socklen_t length = sizeof granted;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  // The system reports twice the size it was asked for (its bookkeeping counts in).
  if (granted < 2 * wanted && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) == 0) {
    length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  }
  return granted;
}

}  // namespace

struct TUdpReader::TSystem {
  int Fd = -1;
  int WakeFd = -1;
  std::thread Thread;
  std::atomic<bool> Stop{false};
  std::array<mmsghdr, kMessagesPerCall> Messages{};
  std::array<iovec, kMessagesPerCall> Vectors{};
  std::array<sockaddr_storage, kMessagesPerCall> From{};
  std::unique_ptr<char[]> Sink;  // taken only when every buffer is full

  void Run(TUdpReader& r);
  // True when it published any datagram; `ending` set when one of them ends a message.
  bool Drain(TUdpReader& r, bool& ending);
  void ReadErrors(TUdpReader& r);
};

TUdpReader::TUdpReader(std::function<void()> notify, TRefused refused)
    : fSystem(std::make_unique<TSystem>()), fNotify(std::move(notify)), fRefused(std::move(refused)) {}

TUdpReader::~TUdpReader() { Close(); }

bool TUdpReader::Open(std::string& error) {
  Close();
  TSystem& s = *fSystem;
  fIPv6 = true;
  s.Fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.Fd >= 0) {
    const int off = 0;
    setsockopt(s.Fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    if (bind(s.Fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(s.Fd);
      s.Fd = -1;
    }
  }
  if (s.Fd < 0) {  // a system without IPv6
    fIPv6 = false;
    s.Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (s.Fd >= 0 && bind(s.Fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      close(s.Fd);
      s.Fd = -1;
    }
  }
  s.WakeFd = s.Fd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (s.Fd < 0 || s.WakeFd < 0) {
    error = std::string("cannot set up the UDP socket: ") + std::strerror(errno);
    Close();
    return false;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(s.Fd, reinterpret_cast<sockaddr*>(&local), &length);
  fLocalPort = PortOf(local);
  fReceiveBufferBytes = GrowReceiveBuffer(s.Fd);
  KeepErrors(s.Fd, fIPv6);
  s.Stop = false;
  fOpen = true;
  s.Thread = std::thread([this] { fSystem->Run(*this); });
  return true;
}

void TUdpReader::WakeReader() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fSystem->WakeFd, &one, sizeof one);
}

void TUdpReader::Close() {
  TSystem& s = *fSystem;
  if (s.Thread.joinable()) {
    s.Stop = true;
    WakeReader();
    s.Thread.join();
  }
  if (s.Fd >= 0) close(s.Fd);
  if (s.WakeFd >= 0) close(s.WakeFd);
  s.Fd = s.WakeFd = -1;
  s.Sink.reset();
  Closed();
}

int TUdpReader::Send(const TUdpHostKey& to, uint16_t port, uint32_t scopeId, const char* data, size_t size) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (fIPv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, to.data(), to.size());
    in6.sin6_scope_id = scopeId;
    length = sizeof in6;
  } else if (IsMappedIPv4(to)) {
    auto& in4 = reinterpret_cast<sockaddr_in&>(address);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(port);
    std::memcpy(&in4.sin_addr, to.data() + 12, 4);
    length = sizeof in4;
  } else {
    return EAFNOSUPPORT;
  }
  ssize_t sent = -1;
  // The refusal of an earlier datagram, not yet read off the error queue, fails the next send
  // once (which clears it): this datagram has not left, and goes on the second try.
  for (int attempt = 0; attempt < 2 && sent < 0; ++attempt) {
    sent = sendto(fSystem->Fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                  length);
    if (sent < 0 && errno != ECONNREFUSED) break;
  }
  return sent >= 0 ? 0 : errno;
}

// The GUI thread is told of new datagrams once the socket has been quiet for a moment (or a
// burst has gone on for a while): during a burst it then leaves the processor to the sender
// and to this thread, so the socket's buffer does not overflow.
void TUdpReader::TSystem::Run(TUdpReader& r) {
  pollfd watched[2] = {{Fd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
  bool untold = false;
  std::chrono::steady_clock::time_point firstUntold;
  const auto longest = std::chrono::milliseconds(CONST_UDP_LONGEST_UNTOLD_MS);
  while (!Stop.load()) {
    const int ready = poll(watched, 2, untold ? CONST_UDP_QUIET_MS : -1);
    if (ready < 0) continue;
    if (watched[1].revents != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(WakeFd, &count, sizeof count);
      if (Stop.load()) break;
      if (r.fLetGoWanted.exchange(false)) r.SealFilling();
    }
    // The error queue first: emptying it also clears the pending error that would otherwise
    // fail the next receive call.
    if ((watched[0].revents & POLLERR) != 0) ReadErrors(r);
    bool ending = false;
    if (watched[0].revents != 0 && Drain(r, ending) && !untold) {
      untold = true;
      firstUntold = std::chrono::steady_clock::now();
    }
    if (untold && (ending || ready == 0 || std::chrono::steady_clock::now() - firstUntold >= longest)) {
      untold = false;
      r.Tell();
    }
  }
}

// Reader thread: empties the socket, a batch of datagrams per system call.
bool TUdpReader::TSystem::Drain(TUdpReader& r, bool& ending) {
  bool published = false;
  const std::shared_ptr<const TEndsMessage> endsMessage = r.EndsMessage();
  for (;;) {
    if (r.fFilling == nullptr) r.fFilling = r.NewBatch();
    TUdpBatch* batch = r.fFilling;
    char* base = nullptr;
    unsigned room = kMessagesPerCall;
    if (batch != nullptr) {
      const uint32_t count = batch->Published.load(std::memory_order_relaxed);
      room = std::min({kMessagesPerCall, (CONST_UDP_BATCH_BYTES - batch->Used) / CONST_UDP_DATAGRAM_ROOM,
                       CONST_UDP_BATCH_ENTRIES - count});
      if (room == 0) {
        r.SealFilling();
        continue;
      }
      base = batch->Bytes + batch->Used;
    } else {
      if (!Sink) Sink.reset(new char[size_t{kMessagesPerCall} * CONST_UDP_DATAGRAM_ROOM]);
      base = Sink.get();
    }
    for (unsigned i = 0; i < room; ++i) {
      Vectors[i] = {base + size_t{i} * CONST_UDP_DATAGRAM_ROOM, CONST_UDP_DATAGRAM_ROOM};
      msghdr& header = Messages[i].msg_hdr;
      header = {};
      header.msg_name = &From[i];
      header.msg_namelen = sizeof(sockaddr_storage);
      header.msg_iov = &Vectors[i];
      header.msg_iovlen = 1;
    }
    const int received = recvmmsg(Fd, Messages.data(), room, MSG_DONTWAIT, nullptr);
    if (received < 0 && errno == EINTR) continue;
    // Nothing left for now, or an error report (the error is consumed by the call).
    if (received <= 0) return published;
    if (batch == nullptr) {
      r.fDropped += static_cast<uint64_t>(received);
      continue;
    }
    TUdpHostKey peer;
    uint16_t peerPort = 0;
    r.Peer(peer, peerPort);
    uint32_t count = batch->Published.load(std::memory_order_relaxed);
    const uint32_t before = count;
    for (int i = 0; i < received; ++i) {
      // Only the management server may feed the lists: anything from another host, or from
      // another port of its host, is dropped.
      const sockaddr_storage& source = From[static_cast<size_t>(i)];
      if (KeyOf(source) != peer || PortOf(source) != peerPort) {
        ++r.fForeign;
        continue;
      }
      const uint32_t size = Messages[static_cast<size_t>(i)].msg_len;
      char* from = base + size_t{static_cast<unsigned>(i)} * CONST_UDP_DATAGRAM_ROOM;
      char* to = batch->Bytes + batch->Used;
      if (to != from) std::memmove(to, from, size);
      batch->Entries[count++] = {batch->Used, size};
      batch->Used += size;
      if (endsMessage && !ending) ending = (*endsMessage)(std::string_view(to, size));
    }
    batch->Published.store(count, std::memory_order_release);
    published = published || count != before;
    if (static_cast<unsigned>(received) < room) return published;
  }
}

// Reader thread: empties the error queue (a queue left full would wake poll forever), telling
// each port found refused. Other reports (a host unreachable, a route too small) say nothing
// for sure about the server and are left to the no-answer time-out.
void TUdpReader::TSystem::ReadErrors(TUdpReader& r) {
  for (;;) {
    char payload[64];  // the refused datagram's first bytes, unused
    iovec vector{payload, sizeof payload};
    sockaddr_storage to{};
    alignas(cmsghdr) char control[512];
    msghdr header{};
    header.msg_name = &to;
    header.msg_namelen = sizeof to;
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(Fd, &header, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      const bool report = (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                          (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR);
      if (!report) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      const bool fromNetwork = error.ee_origin == SO_EE_ORIGIN_ICMP || error.ee_origin == SO_EE_ORIGIN_ICMP6;
      // The message's name is the destination of the datagram that came back.
      if (fromNetwork && error.ee_errno == ECONNREFUSED) r.Refused(KeyOf(to), PortOf(to));
    }
  }
}
