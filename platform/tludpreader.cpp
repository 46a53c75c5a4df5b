// The hand-over of reception buffers between the reader thread and the GUI thread, the same
// for every build of the system's part.
#include "tludpreader.h"

#include "lbig_block_allocator.h"

void TUdpBatch::ReleaseMemory() {
  if (Bytes != nullptr) PageBlockFree(Bytes, CONST_UDP_BATCH_BYTES);
  Bytes = nullptr;
  Entries.reset();
}

void TUdpBatch::TakeMemory() {
  // Pages are touched only as datagrams fill them.
  if (Bytes == nullptr) Bytes = static_cast<char*>(PageBlockAllocate(CONST_UDP_BATCH_BYTES));
  if (!Entries) Entries.reset(new TEntry[CONST_UDP_BATCH_ENTRIES]);
}

void TUdpReader::Closed() {
  fOpen = false;
  fLocalPort = 0;
  fReceiveBufferBytes = 0;
  fFilling = nullptr;
  fCurrent = nullptr;
  fCursor = 0;
  fLetGoWanted = false;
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

void TUdpReader::Peer(TUdpHostKey& peer, uint16_t& port) const {
  std::lock_guard lock(fMutex);
  peer = fPeer;
  port = fPeerPort;
}

void TUdpReader::SetEndsMessage(TEndsMessage endsMessage) {
  auto shared = endsMessage ? std::make_shared<const TEndsMessage>(std::move(endsMessage)) : nullptr;
  std::lock_guard lock(fMutex);
  fEndsMessage = std::move(shared);
}

std::shared_ptr<const TUdpReader::TEndsMessage> TUdpReader::EndsMessage() const {
  std::lock_guard lock(fMutex);
  return fEndsMessage;
}

void TUdpReader::Tell() {
  if (!fNotifyPending.exchange(true)) fNotify();
}

void TUdpReader::Refused(const TUdpHostKey& to, uint16_t port) {
  TUdpHostKey peer;
  uint16_t peerPort = 0;
  Peer(peer, peerPort);
  // A datagram sent before the link was aimed elsewhere says nothing of the server now.
  if (to != peer || port != peerPort) return;
  if (fRefused) fRefused(to, port);
}

TUdpBatch* TUdpReader::NewBatch() {
  std::lock_guard lock(fMutex);
  TUdpBatch* batch = nullptr;
  if (!fFree.empty()) {
    batch = fFree.back();
    fFree.pop_back();
  } else if (fAll.size() < CONST_UDP_MAX_BATCHES) {
    fAll.push_back(std::make_unique<TUdpBatch>());
    batch = fAll.back().get();
  } else {
    return nullptr;
  }
  fTrimmed = false;  // traffic again: buffers are kept for it
  batch->TakeMemory();
  batch->Used = 0;
  batch->Published.store(0);
  batch->Sealed.store(false);
  batch->Refs = 0;
  batch->Retired = false;
  fQueue.push_back(batch);
  return batch;
}

void TUdpReader::SealFilling() {
  if (fFilling == nullptr) return;
  // Everything in it is published already; sealed, the GUI thread retires it once read.
  fFilling->Sealed.store(true, std::memory_order_release);
  fFilling = nullptr;
  Tell();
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
  if (fTrimmed) batch->ReleaseMemory();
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

void TUdpReader::Trim() {
  {
    std::lock_guard lock(fMutex);
    fTrimmed = true;
    for (TUdpBatch* batch : fFree) batch->ReleaseMemory();
  }
  if (!fOpen) return;
  fLetGoWanted = true;
  WakeReader();
}

size_t TUdpReader::BufferBytes() const {
  std::lock_guard lock(fMutex);
  size_t bytes = 0;
  for (const auto& batch : fAll)
    if (batch->HasMemory()) bytes += CONST_UDP_BATCH_BYTES + CONST_UDP_BATCH_ENTRIES * sizeof(TUdpBatch::TEntry);
  return bytes;
}
