#include "lcommunicator_unit_reassembly.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "lbig_block_allocator.h"
#include "ltrace_unit.h"

namespace {

// A chunk number or count: decimal digits only, within int32.
bool ParseChunkNumber(std::string_view text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// partiel;k;n;identifier;slice (the slice may itself hold ";"): the numbers, and where the
// separators around the identifier lie. False when it has fewer fields or unusable numbers.
bool TChunkReassembly::ParseHead(std::string_view Datagram, int32_t& Part, int32_t& Count, size_t (&Sep)[4]) {
  Sep[0] = Datagram.find(';');
  for (int i = 1; i < 4; ++i) {
    Sep[i] = Sep[i - 1] == std::string_view::npos ? std::string_view::npos : Datagram.find(';', Sep[i - 1] + 1);
  }
  return Sep[3] != std::string_view::npos && ParseChunkNumber(Datagram.substr(Sep[0] + 1, Sep[1] - Sep[0] - 1), Part) &&
         ParseChunkNumber(Datagram.substr(Sep[1] + 1, Sep[2] - Sep[1] - 1), Count) && Count >= 1 &&
         Count <= CONST_MAX_CHUNK_COUNT && Part >= 1 && Part <= Count;
}

bool TChunkReassembly::Parse(std::string_view Datagram, TChunk& Chunk) {
  size_t sep[4];
  if (!ParseHead(Datagram, Chunk.Part, Chunk.Count, sep)) {
    // Fewer than four separators is not worth a warning: nothing pretends to be a chunk.
    if (sep[3] != std::string_view::npos)
      M->Warning("TClientCommunicator.OnRe : morceau invalide ignore", std::string(Datagram.substr(0, 80)));
    return false;
  }
  Chunk.Id = std::string(Datagram.substr(sep[2] + 1, sep[3] - sep[2] - 1));
  Chunk.Slice = Datagram.substr(sep[3] + 1);
  return true;
}

bool TChunkReassembly::MoreToCome(std::string_view Datagram) {
  // The reader thread asks this of every datagram: no copy, no warning.
  if (Datagram.substr(0, Datagram.find(';')) != CONST_CHUNK_MARKER) return false;
  int32_t part = 0;
  int32_t count = 0;
  size_t sep[4];
  return ParseHead(Datagram, part, count, sep) && part < count;
}

size_t TChunkReassembly::SlotTableBytes(int32_t Count) {
  return static_cast<size_t>(Count) * (sizeof(std::string) + sizeof(THeld) + sizeof(int32_t));
}

TChunkReassembly::TPendingMap::iterator TChunkReassembly::Admit(const TChunk& Chunk, int64_t NowMs) {
  Expire(NowMs);
  auto it = FPending.find(Chunk.Id);
  if (it != FPending.end() && it->second.Count != Chunk.Count) {
    Erase(it);  // another count: another answer
    it = FPending.end();
  }
  if (it != FPending.end()) {
    TPending& p = it->second;
    if (NowMs - p.LastChunkMs >= FQuietMs) {
      // A later burst: what is held so far (never a whole answer, which went at the quiet time)
      // becomes the earlier burst's, to be agreed with.
      for (THeld& h : p.Held) {
        if (h == THeld::Current) h = THeld::Earlier;
      }
      p.Earlier = p.Filled;
      p.InOrder = false;
    }
    return it;
  }
  size_t collecting = 0;
  for (const auto& [id, p] : FPending) collecting += Waiting(p) ? 0 : 1;
  if (collecting >= CONST_MAX_REASSEMBLIES) {
    auto oldest = FPending.end();
    for (auto i = FPending.begin(); i != FPending.end(); ++i) {
      if (!Waiting(i->second) && (oldest == FPending.end() || i->second.LastChunkMs < oldest->second.LastChunkMs))
        oldest = i;
    }
    Erase(oldest);
  }
  it = FPending.emplace(Chunk.Id, TPending{}).first;
  it->second.Bytes = sizeof(TPending) + Chunk.Id.size();
  FBytes += it->second.Bytes;
  const size_t table = SlotTableBytes(Chunk.Count);
  if (!MakeRoom(it, table)) return FPending.end();
  Restart(it->second, Chunk.Count);
  it->second.Bytes += table;
  FBytes += table;
  return it;
}

bool TChunkReassembly::MakeRoom(TPendingMap::iterator It, size_t Extra) {
  if (It->second.Bytes + Extra > FMaxAnswerBytes) {
    M->Warning("TClientCommunicator.OnRe : reponse trop longue abandonnee", It->first,
               static_cast<int64_t>(It->second.Bytes + Extra));
    Erase(It);
    return false;
  }
  while (FBytes + Extra > FMaxHeldBytes) {
    auto oldest = FPending.end();
    for (auto i = FPending.begin(); i != FPending.end(); ++i) {
      if (i != It && (oldest == FPending.end() || i->second.LastChunkMs < oldest->second.LastChunkMs)) oldest = i;
    }
    if (oldest == FPending.end()) {
      Erase(It);
      return false;
    }
    M->Warning("TClientCommunicator.OnRe : place manquante, reponse abandonnee", oldest->first);
    Erase(oldest);
  }
  return true;
}

void TChunkReassembly::Restart(TPending& Pending, int32_t Count) {
  Pending.Count = Count;
  Pending.Filled = 0;
  Pending.Earlier = 0;
  std::string().swap(Pending.Body);
  Pending.Stride = 0;
  Pending.PlacedSize.assign(static_cast<size_t>(Count), -1);
  Pending.Slots.assign(static_cast<size_t>(Count), std::string());
  Pending.Held.assign(static_cast<size_t>(Count), THeld::None);
  Pending.InOrder = true;
}

std::string_view TChunkReassembly::SlotContent(const TPending& Pending, size_t Slot) {
  const int32_t placed = Pending.PlacedSize[Slot];
  if (placed >= 0) return std::string_view(Pending.Body).substr(Slot * Pending.Stride, static_cast<size_t>(placed));
  return Pending.Slots[Slot];
}

bool TChunkReassembly::Placeable(TPending& Pending, size_t Slot, size_t Size) {
  const size_t last = static_cast<size_t>(Pending.Count) - 1;
  if (Pending.Stride == 0) {
    // Only a part before the last tells the stride; the room reserved stays within one answer's limit.
    if (Slot == last || Size == 0 || Size > FMaxAnswerBytes / static_cast<size_t>(Pending.Count)) return false;
    Pending.Stride = Size;
    const size_t room = Size * static_cast<size_t>(Pending.Count);
    if (FPrepared.capacity() >= room && FPrepared.capacity() - room <= room / 8 + (size_t{2} << 20)) {
      Pending.Body = std::move(FPrepared);
      Pending.Body.clear();
      FPrepared = std::string();
    } else {
      Pending.Body.reserve(room);  // pages are touched as parts fill them
      // A fresh 4 KiB page costs more to fault in than to fill: a 7 MB answer took 40 ms so.
      AdviseHugePages(Pending.Body.data(), Pending.Body.capacity());
    }
    for (size_t i = 0; i < Pending.Slots.size(); ++i) {
      const size_t size = Pending.Slots[i].size();
      if (i == Slot || size == 0 || (i == last ? size > Size : size != Size)) continue;
      const std::string apart = std::move(Pending.Slots[i]);
      std::string().swap(Pending.Slots[i]);
      Place(Pending, i, apart);
    }
  }
  return Slot == last ? Size <= Pending.Stride : Size == Pending.Stride;
}

void TChunkReassembly::Place(TPending& Pending, size_t Slot, std::string_view Content) {
  const size_t at = Slot * Pending.Stride;
  // Parts mostly come in order: the body grows as they come, a gap only before an early part.
  if (at == Pending.Body.size()) {
    Pending.Body.append(Content);  // each byte written once, not zeroed first
  } else {
    if (Pending.Body.size() < at + Content.size()) Pending.Body.resize(at + Content.size());
    if (!Content.empty()) std::memcpy(Pending.Body.data() + at, Content.data(), Content.size());
  }
  Pending.PlacedSize[Slot] = static_cast<int32_t>(Content.size());
}

void TChunkReassembly::SetSlot(TPending& Pending, size_t Slot, std::string_view Content) {
  const size_t old = SlotContent(Pending, Slot).size();
  Pending.Bytes = Pending.Bytes - old + Content.size();
  FBytes = FBytes - old + Content.size();
  Pending.PlacedSize[Slot] = -1;
  std::string().swap(Pending.Slots[Slot]);  // its capacity goes back too
  if (Content.empty()) return;
  if (Placeable(Pending, Slot, Content.size())) {
    Place(Pending, Slot, Content);
  } else {
    Pending.Slots[Slot].assign(Content);
  }
}

void TChunkReassembly::DropEarlierParts(TPending& Pending) {
  for (size_t i = 0; i < Pending.Held.size(); ++i) {
    if (Pending.Held[i] != THeld::Earlier) continue;
    Pending.Held[i] = THeld::None;
    SetSlot(Pending, i, {});
  }
  Pending.Filled -= Pending.Earlier;
  Pending.Earlier = 0;
  Pending.Copies = 0;
}

void TChunkReassembly::MarkMixed(TPending& Pending) {
  // Nothing of this burst will be given: its memory goes now; the entry stays, empty, to
  // swallow the rest of the burst.
  for (size_t i = 0; i < Pending.Slots.size(); ++i) SetSlot(Pending, i, {});
  const size_t table = SlotTableBytes(static_cast<int32_t>(Pending.Slots.size()));
  Pending.Bytes -= table;
  FBytes -= table;
  std::string().swap(Pending.Body);
  Pending.Stride = 0;
  std::vector<int32_t>().swap(Pending.PlacedSize);
  std::vector<std::string>().swap(Pending.Slots);
  std::vector<THeld>().swap(Pending.Held);
  std::vector<bool>().swap(Pending.SeenAgain);
  Pending.Filled = Pending.Earlier = Pending.Copies = Pending.Again = 0;
  Pending.Mixed = true;
}

bool TChunkReassembly::Store(TPendingMap::iterator It, TChunk& Chunk) {
  TPending& p = It->second;
  if (p.Mixed) return false;
  const size_t slot = static_cast<size_t>(Chunk.Part - 1);
  const THeld held = p.Held[slot];
  // A part out of order, or again before the answer is whole, may be another sending's.
  if (held != THeld::None || Chunk.Part != p.Filled + 1) p.InOrder = false;
  if (held == THeld::Current) {
    if (SlotContent(p, slot) != Chunk.Slice) {
      // Two contents for one part within a burst: two answers are in flight, and which parts
      // go together cannot be known.
      MarkMixed(p);
      return false;
    }
    if (p.Filled == p.Count && !p.SeenAgain[slot]) {
      // Each part once more since the answer was whole: the same answer sent again.
      p.SeenAgain[slot] = true;
      if (++p.Again == p.Count) {
        ++p.Copies;
        p.Again = 0;
        p.SeenAgain.assign(p.SeenAgain.size(), false);
      }
    }
    return false;
  }
  if (held == THeld::Earlier) {
    if (SlotContent(p, slot) == Chunk.Slice) {
      p.Held[slot] = THeld::Current;  // the later burst agrees with this part
      --p.Earlier;
      return true;
    }
    DropEarlierParts(p);  // the later burst disagrees with the earlier one: it stands alone
  }
  if (!MakeRoom(It, Chunk.Slice.size())) return false;
  SetSlot(p, slot, Chunk.Slice);
  p.Held[slot] = THeld::Current;
  if (++p.Filled == p.Count) {
    p.Copies = 1;
    p.Again = 0;
    p.SeenAgain.assign(static_cast<size_t>(p.Count), false);
  }
  return true;
}

void TChunkReassembly::Erase(TPendingMap::iterator It) {
  FBytes -= It->second.Bytes;
  FPending.erase(It);
}

void TChunkReassembly::PrepareForAnswer(std::string_view Request) {
  const auto it = FLargeAnswers.find(Request.substr(0, Request.find(';')));
  if (it == FLargeAnswers.end() || FPrepared.capacity() >= it->second) return;
  std::string room;
  room.reserve(it->second + it->second / 16);
  AdviseHugePages(room.data(), room.capacity());
  MakePages(room.data(), room.capacity());
  FPrepared = std::move(room);
}

void TChunkReassembly::Deliver(TPendingMap::iterator It, std::vector<TAnswer>& Complete) {
  TPending& p = It->second;
  TAnswer answer;
  answer.Id = It->first;
  const size_t last = static_cast<size_t>(p.Count) - 1;
  bool placed = p.Stride > 0;
  for (size_t i = 0; i < last && placed; ++i) placed = p.PlacedSize[i] >= 0;
  placed = placed && (p.PlacedSize[last] >= 0 || p.Slots[last].empty());
  if (placed) {
    // Every part at its place: the body is the answer as it stands.
    answer.Body = std::move(p.Body);
    answer.Body.resize(last * p.Stride + static_cast<size_t>(std::max(0, p.PlacedSize[last])));
  } else if (p.Count == 1) {
    answer.Body = std::move(p.Slots[0]);
  } else {
    size_t total = 0;
    for (size_t i = 0; i <= last; ++i) total += SlotContent(p, i).size();
    answer.Body.reserve(total);
    for (size_t i = 0; i <= last; ++i) answer.Body += SlotContent(p, i);
  }
  const int32_t copies = std::max(1, p.Copies);
  Erase(It);
  if (answer.Body.size() >= CONST_PREPARED_ANSWER_BYTES) {
    FLargeAnswers[answer.Id] = answer.Body.size();
  } else {
    FLargeAnswers.erase(answer.Id);
  }
  std::string().swap(FPrepared);
  for (int32_t i = 1; i < copies; ++i) Complete.push_back(answer);
  Complete.push_back(std::move(answer));
}

void TChunkReassembly::Add(std::string_view Datagram, int64_t NowMs, std::vector<TAnswer>& Complete,
                           TProgress& Progress, bool SoleRequest) {
  Progress = TProgress{};
  Poll(NowMs, Complete);
  TChunk chunk;
  if (!Parse(Datagram, chunk)) return;
  auto it = Admit(chunk, NowMs);
  if (it == FPending.end()) return;
  it->second.LastChunkMs = NowMs;
  if (!Store(it, chunk)) return;
  it = FPending.find(chunk.Id);  // making room may have dropped others
  TPending& p = it->second;
  Progress.Id = chunk.Id;
  Progress.Received = p.Filled;
  Progress.Expected = p.Count;
  if (p.Stride > 0 && !p.SizeTold) {
    p.SizeTold = true;
    Progress.Bytes = p.Stride * static_cast<size_t>(p.Count);
    Progress.Sample = chunk.Slice;
  }
  if (!Waiting(p)) return;
  // A single part cannot mix two answers.
  if (p.Count == 1 || (SoleRequest && p.InOrder)) {
    Deliver(it, Complete);
    return;
  }
  size_t waiting = 0;
  auto oldest = FPending.end();
  for (auto i = FPending.begin(); i != FPending.end(); ++i) {
    if (!Waiting(i->second)) continue;
    ++waiting;
    if (oldest == FPending.end() || i->second.LastChunkMs < oldest->second.LastChunkMs) oldest = i;
  }
  if (waiting > CONST_MAX_REASSEMBLIES) {
    M->Warning("TClientCommunicator.OnRe : trop de reponses en attente, abandon de", oldest->first);
    Erase(oldest);
  }
}

void TChunkReassembly::Poll(int64_t NowMs, std::vector<TAnswer>& Complete) {
  for (auto it = FPending.begin(); it != FPending.end();) {
    auto next = std::next(it);
    if (Waiting(it->second) && NowMs - it->second.LastChunkMs >= FQuietMs) Deliver(it, Complete);
    it = next;
  }
}

void TChunkReassembly::Expire(int64_t NowMs) {
  for (auto it = FPending.begin(); it != FPending.end();) {
    auto next = std::next(it);
    const TPending& p = it->second;
    const int64_t idle = NowMs - p.LastChunkMs;
    // A whole answer waits for Poll, whatever the time.
    if ((p.Mixed && idle >= FQuietMs) || (!Waiting(p) && idle > FIdleTimeoutMs)) Erase(it);
    it = next;
  }
}

int64_t TChunkReassembly::NextDueMs() const {
  int64_t due = -1;
  for (const auto& [id, p] : FPending) {
    if (!Waiting(p)) continue;
    const int64_t at = p.LastChunkMs + FQuietMs;
    if (due < 0 || at < due) due = at;
  }
  return due;
}
