#pragma once
// Reassembly of chunked answers ("partiel;k;n;identifier;slice"), one per identifier, apart
// from the socket and the clock: it is given each chunk datagram with the time it arrived,
// so it can be driven by the communicator and by a fuzz target alike. Qt-free.
//
// Parts kept from an earlier answer fill the gaps of a later one under the same identifier
// (a re-sent answer completes one that lost a part), but only when the later answer agrees
// with every part that both hold. A later answer is one whose chunks come after a quiet time
// with none; an answer completed with earlier parts is therefore held back until its own
// chunks have stopped for that quiet time, so a disagreeing part still to come can drop the
// earlier parts first.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Chunk count beyond which a chunk is taken for garbage (a 200 MB answer).
inline constexpr int32_t CONST_MAX_CHUNK_COUNT = 10000;
// Answers being reassembled at once; beyond it the one idle the longest is dropped.
inline constexpr size_t CONST_MAX_REASSEMBLIES = 16;
// A reassembly that has received no chunk for this long is dropped (its answer lost a chunk).
inline constexpr int32_t CONST_REASSEMBLY_TIMEOUT_MS = 5000;
// Silence after which the next chunk of an identifier belongs to a later answer, and for which
// an answer completed with an earlier answer's parts is held back.
inline constexpr int32_t CONST_REASSEMBLY_QUIET_MS = 250;

inline constexpr const char* CONST_CHUNK_MARKER = "partiel";

class TChunkReassembly {
public:
  struct TAnswer {
    std::string Id;
    std::string Body;
  };
  struct TProgress {
    std::string Id;
    int32_t Received = 0;  // distinct parts held
    int32_t Expected = 0;  // part count; 0 when the chunk was not taken
  };

  // Takes one chunk datagram that arrived at NowMs (milliseconds of a steady clock). Appends
  // to Complete the answers it completes, after those whose quiet time had passed. Progress is
  // set when the chunk was taken; a malformed chunk or one already held is not.
  void Add(const std::string& Datagram, int64_t NowMs, std::vector<TAnswer>& Complete, TProgress& Progress);
  // Appends the held-back answers whose quiet time has passed by NowMs.
  void Poll(int64_t NowMs, std::vector<TAnswer>& Complete);
  // When Poll next has an answer to give, or -1 when none is held back.
  int64_t NextDueMs() const;

  size_t InProgress() const { return FPending.size(); }
  void SetIdleTimeoutMs(int32_t AMs) { FIdleTimeoutMs = AMs; }
  void SetQuietMs(int32_t AMs) { FQuietMs = AMs; }

private:
  struct TChunk {
    int32_t Part = 0;  // from 1
    int32_t Count = 0;
    std::string Id;
    std::string Slice;
  };
  enum class THeld : uint8_t { None, Earlier, Current };
  struct TPending {
    int32_t Count = 0;
    int32_t Filled = 0;
    int32_t Earlier = 0;  // parts held from an earlier answer only
    std::vector<std::string> Slots;
    std::vector<THeld> Held;  // apart from the content: a slot may legitimately hold anything
    int64_t LastChunkMs = 0;
  };
  using TPendingMap = std::map<std::string, TPending>;

  static bool Parse(const std::string& Datagram, TChunk& Chunk);
  // The reassembly the chunk goes to, after dropping stale ones and making room.
  TPending& Admit(const TChunk& Chunk, int64_t NowMs);
  // False when the chunk adds nothing (the same part again).
  bool Store(TPending& Pending, TChunk& Chunk, int64_t NowMs);
  static void Restart(TPending& Pending, int32_t Count);
  static void DropEarlierParts(TPending& Pending);
  void Deliver(TPendingMap::iterator It, std::vector<TAnswer>& Complete);

  TPendingMap FPending;
  int32_t FIdleTimeoutMs = CONST_REASSEMBLY_TIMEOUT_MS;
  int32_t FQuietMs = CONST_REASSEMBLY_QUIET_MS;
};
