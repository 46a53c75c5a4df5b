#include "lcommunicator_unit_reassembly.h"

#include <algorithm>
#include <charconv>

#include "ltrace_unit.h"

namespace {

// A chunk number or count: decimal digits only, within int32.
bool ParseChunkNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool TChunkReassembly::Parse(const std::string& Datagram, TChunk& Chunk) {
  // partiel;k;n;identifier;slice (the slice may itself hold ";")
  size_t sep[4];
  sep[0] = Datagram.find(';');
  for (int i = 1; i < 4; ++i) {
    sep[i] = sep[i - 1] == std::string::npos ? std::string::npos : Datagram.find(';', sep[i - 1] + 1);
  }
  if (sep[3] == std::string::npos) return false;
  if (!ParseChunkNumber(Datagram.substr(sep[0] + 1, sep[1] - sep[0] - 1), Chunk.Part) ||
      !ParseChunkNumber(Datagram.substr(sep[1] + 1, sep[2] - sep[1] - 1), Chunk.Count) || Chunk.Count < 1 ||
      Chunk.Count > CONST_MAX_CHUNK_COUNT || Chunk.Part < 1 || Chunk.Part > Chunk.Count) {
    M->Warning("TClientCommunicator.OnRe : morceau invalide ignore", Datagram.substr(0, 80));
    return false;
  }
  Chunk.Id = Datagram.substr(sep[2] + 1, sep[3] - sep[2] - 1);
  Chunk.Slice = Datagram.substr(sep[3] + 1);
  return true;
}

TChunkReassembly::TPending& TChunkReassembly::Admit(const TChunk& Chunk, int64_t NowMs) {
  // An answer that lost a chunk must not hold its slots for the next one.
  std::erase_if(FPending, [&](const auto& entry) { return NowMs - entry.second.LastChunkMs > FIdleTimeoutMs; });
  auto it = FPending.find(Chunk.Id);
  if (it != FPending.end() && it->second.Count != Chunk.Count) {
    FPending.erase(it);  // another count: another answer
    it = FPending.end();
  }
  if (it == FPending.end()) {
    if (FPending.size() >= CONST_MAX_REASSEMBLIES) {
      FPending.erase(std::min_element(FPending.begin(), FPending.end(), [](const auto& a, const auto& b) {
        return a.second.LastChunkMs < b.second.LastChunkMs;
      }));
    }
    it = FPending.emplace(Chunk.Id, TPending{}).first;
    Restart(it->second, Chunk.Count);
  } else if (NowMs - it->second.LastChunkMs >= FQuietMs) {
    // After a silence, a later answer begins: what is held so far becomes its predecessor's.
    TPending& p = it->second;
    for (THeld& h : p.Held) {
      if (h == THeld::Current) h = THeld::Earlier;
    }
    p.Earlier = p.Filled;
  }
  return it->second;
}

void TChunkReassembly::Restart(TPending& Pending, int32_t Count) {
  Pending.Count = Count;
  Pending.Filled = 0;
  Pending.Earlier = 0;
  Pending.Slots.assign(static_cast<size_t>(Count), std::string());
  Pending.Held.assign(static_cast<size_t>(Count), THeld::None);
}

void TChunkReassembly::DropEarlierParts(TPending& Pending) {
  for (size_t i = 0; i < Pending.Held.size(); ++i) {
    if (Pending.Held[i] != THeld::Earlier) continue;
    Pending.Held[i] = THeld::None;
    std::string().swap(Pending.Slots[i]);
  }
  Pending.Filled -= Pending.Earlier;
  Pending.Earlier = 0;
}

bool TChunkReassembly::Store(TPending& Pending, TChunk& Chunk, int64_t NowMs) {
  Pending.LastChunkMs = NowMs;
  const size_t slot = static_cast<size_t>(Chunk.Part - 1);
  THeld& held = Pending.Held[slot];
  if (held != THeld::None) {
    if (Pending.Slots[slot] == Chunk.Slice) {
      if (held == THeld::Current) return false;  // the same chunk again
      held = THeld::Current;                     // the later answer agrees with this part
      --Pending.Earlier;
      return true;
    }
    if (held == THeld::Earlier) {
      // The later answer disagrees with the earlier one: it stands alone.
      DropEarlierParts(Pending);
    } else {
      // Another slice within one burst: a new answer under the same identifier has begun
      // before this one was whole. Mixing the two would deliver a corrupted list.
      Restart(Pending, Pending.Count);
    }
  }
  Pending.Slots[slot] = std::move(Chunk.Slice);
  Pending.Held[slot] = THeld::Current;
  ++Pending.Filled;
  return true;
}

void TChunkReassembly::Deliver(TPendingMap::iterator It, std::vector<TAnswer>& Complete) {
  size_t total = 0;
  for (const std::string& s : It->second.Slots) total += s.size();
  TAnswer answer;
  answer.Id = It->first;
  answer.Body.reserve(total);
  for (const std::string& s : It->second.Slots) answer.Body += s;
  FPending.erase(It);
  Complete.push_back(std::move(answer));
}

void TChunkReassembly::Add(const std::string& Datagram, int64_t NowMs, std::vector<TAnswer>& Complete,
                           TProgress& Progress) {
  Progress = TProgress{};
  Poll(NowMs, Complete);
  TChunk chunk;
  if (!Parse(Datagram, chunk)) return;
  TPending& pending = Admit(chunk, NowMs);
  if (!Store(pending, chunk, NowMs)) return;
  Progress.Id = chunk.Id;
  Progress.Received = pending.Filled;
  Progress.Expected = pending.Count;
  // Whole from the later answer's own parts: nothing to wait for.
  if (pending.Filled == pending.Count && pending.Earlier == 0) Deliver(FPending.find(chunk.Id), Complete);
}

void TChunkReassembly::Poll(int64_t NowMs, std::vector<TAnswer>& Complete) {
  for (auto it = FPending.begin(); it != FPending.end();) {
    const TPending& p = it->second;
    auto next = std::next(it);
    if (p.Filled == p.Count && NowMs - p.LastChunkMs >= FQuietMs) Deliver(it, Complete);
    it = next;
  }
}

int64_t TChunkReassembly::NextDueMs() const {
  int64_t due = -1;
  for (const auto& [id, p] : FPending) {
    if (p.Filled != p.Count) continue;
    const int64_t at = p.LastChunkMs + FQuietMs;
    if (due < 0 || at < due) due = at;
  }
  return due;
}
