#pragma once
// The export journal's index of confirmed documents: (kind, number) to the latest export that
// holds it and a hash of its entered fields. An answer of 100,000 documents is matched against
// it without reading the file, so it is one flat table that a lookup touches once, with hashes
// made for short texts: a table of nodes and a general-purpose hash cost more than the answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexport_store.h"

class TJournalIndex {
public:
  struct TEntry {
    int64_t ExportId = 0;
    uint64_t Fields = 0;
  };

  void Clear();
  void Reserve(size_t count);
  // Keeps, for each key, the entry of the export with the highest id (the latest one).
  void Put(char kind, std::string_view number, int64_t exportId, uint64_t fields);
  // Null when the key is not held; `hash` is Hash(kind, number).
  const TEntry* Find(char kind, std::string_view number, uint64_t hash) const;
  const TEntry* Find(char kind, std::string_view number) const { return Find(kind, number, Hash(kind, number)); }
  static uint64_t Hash(char kind, std::string_view number);
  // Asks the processor for the slot of a key about to be looked for: a long series of lookups
  // then waits for memory once, not once per key.
  void Prefetch(uint64_t hash) const;

  // A 64-bit hash of the fields the script enters, each with its length: it stands for them
  // in the index. Two different sets of fields meet on one value about once in 2^64.
  static uint64_t FieldsHash(const TExportDocument& document);

private:
  static constexpr size_t CONST_INLINE_NUMBER = 14;
  struct TSlot {
    TEntry Entry;
    char Kind = 0;  // 0: free
    uint8_t Length = 0;
    char Number[CONST_INLINE_NUMBER] = {};
  };
  static_assert(sizeof(TSlot) == 32);

  size_t SlotOf(char kind, std::string_view number, uint64_t hash) const;

  std::vector<TSlot> fSlots;
  size_t fCount = 0;
  // The rare numbers too long to be held in a slot, after their kind.
  std::unordered_map<std::string, TEntry> fLong;
};
