/*
 * Keeps, for each (kind, number), the id of the latest export holding it and a hash of its entered
 * fields. The store is one open-addressing table of fixed-size slots, probed linearly from the
 * key's hash. Keys too long for a slot, or of kind 0, go to a separate map keyed by the kind byte
 * followed by the number. Put grows the table through Reserve before it can pass half full, so a
 * probe meets a free slot. Find must be given the same Hash(kind, number) that Put computes.
 */
#include "lexport_journal_index.h"

#include <cstring>

namespace {

// One multiply-and-fold round, as fast hashes of short keys do it.
inline uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a ^ 0xa0761d6478bd642fULL) *
                              static_cast<unsigned __int128>(b ^ 0xe7037ed1a0b428dbULL);
  return static_cast<uint64_t>(r >> 64) ^ static_cast<uint64_t>(r);
}

// Eight bytes at a time; the length goes in first, so that no text passes for two.
inline uint64_t HashBytes(std::string_view text, uint64_t seed) {
  uint64_t h = Mix(seed, text.size());
  const char* p = text.data();
  size_t n = text.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = Mix(h, word);
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  // The last 0 to 7 bytes go into a zeroed word with their count in the top byte. For example, a
  // 10-byte text mixes one full word, then a word holding 2 bytes xor (2 << 56).
  std::memcpy(&tail, p, n);
  return Mix(h, tail ^ (static_cast<uint64_t>(n) << 56));
}

std::string LongKey(char kind, std::string_view number) {
  std::string key(1, kind);
  key += number;
  return key;
}

}  // namespace

uint64_t TJournalIndex::Hash(char kind, std::string_view number) {
  return HashBytes(number, static_cast<unsigned char>(kind));
}

uint64_t TJournalIndex::FieldsHash(const TExportDocument& d) {
  // The starting value separates the two kinds. Each field is hashed with its own length, because
  // HashBytes mixes the size in first, so text shifted from one field to the next changes the
  // result.
  uint64_t h = d.Kind == TExportDocument::TKind::Facture ? 1 : 2;
  for (const std::string* field : {&d.Number, &d.Date, &d.Client, &d.Societe, &d.Total, &d.Compte})
    h = HashBytes(*field, h);
  return h;
}

void TJournalIndex::Clear() {
  fSlots.clear();
  fCount = 0;
  fLong.clear();
}

void TJournalIndex::Reserve(size_t count) {
  // At most half full, so that a probe stays short.
  size_t wanted = 16;
  while (wanted < count * 2) wanted <<= 1;
  // The table never shrinks. Old entries are put again into the new table, and Put counts them
  // back into fCount.
  if (wanted <= fSlots.size()) return;
  std::vector<TSlot> old = std::move(fSlots);
  fSlots.assign(wanted, TSlot{});
  fCount = 0;
  for (const TSlot& s : old)
    if (s.Kind != 0) Put(s.Kind, std::string_view(s.Number, s.Length), s.Entry.ExportId, s.Entry.Fields);
}

void TJournalIndex::Prefetch(uint64_t hash) const {
  if (!fSlots.empty()) __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]);
}

size_t TJournalIndex::SlotOf(char kind, std::string_view number, uint64_t hash) const {
  const size_t mask = fSlots.size() - 1;
  size_t at = hash & mask;
  // Linear probing stops at the key's own slot or at the first free one. It ends because the table
  // is kept at most half full.
  for (;;) {
    const TSlot& s = fSlots[at];
    if (s.Kind == 0 ||
        (s.Kind == kind && s.Length == number.size() && std::memcmp(s.Number, number.data(), number.size()) == 0))
      return at;
    at = (at + 1) & mask;
  }
}

void TJournalIndex::Put(char kind, std::string_view number, int64_t exportId, uint64_t fields) {
  // Kind 0 marks a free slot, so keys of that kind, like numbers over 14 bytes, are kept in fLong.
  if (number.size() > CONST_INLINE_NUMBER || kind == 0) {
    auto [at, added] = fLong.try_emplace(LongKey(kind, number), TEntry{exportId, fields});
    // With <=, an equal export id also overwrites, so of two rows of one export the later Put
    // wins.
    if (!added && at->second.ExportId <= exportId) at->second = {exportId, fields};
    return;
  }
  // Grows before inserting, so an empty table gets 16 slots on its first Put.
  if ((fCount + 1) * 2 > fSlots.size()) Reserve(fCount + 1);
  TSlot& slot = fSlots[SlotOf(kind, number, Hash(kind, number))];
  if (slot.Kind == 0) {
    slot.Kind = kind;
    slot.Length = static_cast<uint8_t>(number.size());
    std::memcpy(slot.Number, number.data(), number.size());
    slot.Entry = {exportId, fields};
    ++fCount;
  } else if (slot.Entry.ExportId <= exportId) {
    slot.Entry = {exportId, fields};
  }
}

const TJournalIndex::TEntry* TJournalIndex::Find(char kind, std::string_view number, uint64_t hash) const {
  // The hash is not used for these keys; the map looks them up by the kind byte followed by the
  // number.
  if (number.size() > CONST_INLINE_NUMBER || kind == 0) {
    if (fLong.empty()) return nullptr;
    const auto at = fLong.find(LongKey(kind, number));
    return at != fLong.end() ? &at->second : nullptr;
  }
  if (fSlots.empty()) return nullptr;
  const TSlot& slot = fSlots[SlotOf(kind, number, hash)];
  return slot.Kind != 0 ? &slot.Entry : nullptr;
}
