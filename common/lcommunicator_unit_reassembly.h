#pragma once
// Reassembly of chunked answers ("partiel;k;n;identifier;slice"), one per identifier, apart
// from the socket and the clock: it is given each chunk datagram with the time it arrived,
// so it can be driven by the communicator and by a fuzz target alike. Qt-free.
//
// The chunks of an identifier that follow one another with less than the quiet time between
// them form a burst. Two answers sent under one identifier within a burst (two presses, a
// late duplicate, two answers interleaved) cannot be told apart by their part numbers, and a
// part filling another answer's gap may complete a body neither answer holds before their
// differing parts have come. So an answer of several parts is given only once its burst has
// gone quiet, and a burst in which one part came with two contents gives nothing: its parts
// are dropped and the list must be asked for again.
//
// The one exception is the common case, where the wait would only delay the list: when a single
// request awaits the answer and its parts came each once, in order from the first, with nothing
// kept from an earlier burst, the answer is given with its last part. Two sendings can then only
// be mixed if the first lost every part from some point on and the second every part before it.
//
// Parts kept from an earlier burst fill the gaps of a later one (a re-sent answer completes one
// that lost a part), but only while the later burst agrees with every part both hold; a
// disagreeing part drops the earlier parts and the later burst stands alone.
//
// Memory is bounded per answer and in total, and what can no longer complete is dropped by
// Expire, so a hostile or broken server cannot make the reassembly hold memory for long.
//
// Every part but the last carries the same number of bytes: each part is copied once, from the
// datagram straight to its place in the answer, which is then given whole without a join. A part
// of another size is kept apart, and such an answer is joined when given.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Chunk count beyond which a chunk is taken for garbage (a 200 MB answer).
inline constexpr int32_t CONST_MAX_CHUNK_COUNT = 10000;
// Answers being collected at once; beyond it the one idle the longest is dropped. As many
// complete answers may wait for their quiet time.
inline constexpr size_t CONST_MAX_REASSEMBLIES = 16;
// A reassembly that has received no chunk for this long is dropped (its answer lost a chunk).
inline constexpr int32_t CONST_REASSEMBLY_TIMEOUT_MS = 5000;
// Silence that ends a burst of chunks: a complete answer is given then, and the next chunk of
// its identifier belongs to a later burst.
inline constexpr int32_t CONST_REASSEMBLY_QUIET_MS = 250;
// Answers of this size or more have room made ready for the next one (PrepareForAnswer).
inline constexpr size_t CONST_PREPARED_ANSWER_BYTES = size_t{4} << 20;
// Bytes one answer may hold, and all answers together: well above the largest real list
// (200,000 rows are about 14 MB).
inline constexpr size_t CONST_MAX_ANSWER_BYTES = size_t{64} << 20;
inline constexpr size_t CONST_MAX_HELD_BYTES = size_t{128} << 20;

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
    // Set once per answer, with the chunk that tells its size: the part size times the part
    // count (an upper bound), and that chunk's content, valid until the next call.
    size_t Bytes = 0;
    std::string_view Sample;
  };

  // Takes one chunk datagram that arrived at NowMs (milliseconds of a steady clock). Appends
  // to Complete the answers whose quiet time had passed, then a one-part answer this chunk
  // completes, or an answer it completes in one clean run when SoleRequest (one request awaits
  // its identifier). Progress is set when the chunk was taken; a malformed chunk, one already
  // held and one of a burst that mixed two answers are not.
  void Add(std::string_view Datagram, int64_t NowMs, std::vector<TAnswer>& Complete, TProgress& Progress,
           bool SoleRequest = false);
  // Whether the datagram is a part of an answer that has parts after it: any other datagram
  // (a last part, an answer in one datagram, something malformed) may end what is awaited.
  // Reads the datagram only, so any thread may ask.
  static bool MoreToCome(std::string_view Datagram);
  // Appends the complete answers whose quiet time has passed by NowMs.
  void Poll(int64_t NowMs, std::vector<TAnswer>& Complete);
  // Drops, and gives back the memory of, the reassemblies idle past the time-out and the
  // bursts that mixed two answers once they have gone quiet.
  void Expire(int64_t NowMs);
  // When Poll next has an answer to give, or -1 when none is waiting.
  int64_t NextDueMs() const;

  size_t InProgress() const { return FPending.size(); }
  // Bytes held by the slices and the slot tables of every reassembly.
  size_t BytesHeld() const { return FBytes; }
  // A request has left (its text, the answer's identifier before any ';'): when the last answer
  // to it was large, room for one of that size, and a little more, is made now, its pages
  // written once, while the server prepares the answer; its parts then fill pages already
  // made. Room no answer takes goes when the next answer is complete.
  void PrepareForAnswer(std::string_view Request);
  void SetIdleTimeoutMs(int32_t AMs) { FIdleTimeoutMs = AMs; }
  void SetQuietMs(int32_t AMs) { FQuietMs = AMs; }
  void SetByteLimits(size_t PerAnswer, size_t Total) {
    FMaxAnswerBytes = PerAnswer;
    FMaxHeldBytes = Total;
  }

private:
  struct TChunk {
    int32_t Part = 0;  // from 1
    int32_t Count = 0;
    std::string Id;
    std::string_view Slice;  // within the datagram
  };
  // Apart from the content: a slot may legitimately hold anything.
  enum class THeld : uint8_t { None, Earlier, Current };
  struct TPending {
    int32_t Count = 0;
    int32_t Filled = 0;
    int32_t Earlier = 0;  // parts held from an earlier burst only
    // The answer's bytes, each placed part at (part - 1) x Stride; reserved once the stride is
    // known, filled as parts come.
    std::string Body;
    size_t Stride = 0;                // bytes of every part but the last; 0 while unknown
    std::vector<int32_t> PlacedSize;  // per part: its bytes in Body, or -1 when not there
    std::vector<std::string> Slots;   // per part: the content of a part not placed in Body
    std::vector<THeld> Held;
    // Once complete: the same answer again within the burst (a second press) is given again.
    int32_t Copies = 0;
    int32_t Again = 0;
    std::vector<bool> SeenAgain;
    bool Mixed = false;  // a part came with two contents in this burst: nothing is given
    // Every part so far came once, in order from the first, none kept from an earlier burst.
    bool InOrder = true;
    bool SizeTold = false;  // the answer's size went out with a progress
    size_t Bytes = 0;
    int64_t LastChunkMs = 0;
  };
  using TPendingMap = std::map<std::string, TPending>;

  static bool ParseHead(std::string_view Datagram, int32_t& Part, int32_t& Count, size_t (&Sep)[4]);
  static bool Parse(std::string_view Datagram, TChunk& Chunk);
  // The reassembly the chunk goes to, after dropping stale ones and making room; end when
  // there is none.
  TPendingMap::iterator Admit(const TChunk& Chunk, int64_t NowMs);
  // False when the chunk changes nothing that is reported (the same part again, a mixed burst).
  bool Store(TPendingMap::iterator It, TChunk& Chunk);
  // Room for Extra more bytes in It's answer and in total, dropping others if need be.
  bool MakeRoom(TPendingMap::iterator It, size_t Extra);
  void Restart(TPending& Pending, int32_t Count);
  void DropEarlierParts(TPending& Pending);
  void MarkMixed(TPending& Pending);
  // The slot's content becomes Content (the empty text: nothing held); bytes accounted.
  void SetSlot(TPending& Pending, size_t Slot, std::string_view Content);
  static std::string_view SlotContent(const TPending& Pending, size_t Slot);
  // Whether a part of Size bytes goes to its place in Body; sets the stride from the first
  // part that tells it, and places the parts already kept apart that then fit.
  bool Placeable(TPending& Pending, size_t Slot, size_t Size);
  void Place(TPending& Pending, size_t Slot, std::string_view Content);
  static size_t SlotTableBytes(int32_t Count);
  void Erase(TPendingMap::iterator It);
  void Deliver(TPendingMap::iterator It, std::vector<TAnswer>& Complete);
  bool Waiting(const TPending& Pending) const { return !Pending.Mixed && Pending.Filled == Pending.Count; }

  TPendingMap FPending;
  size_t FBytes = 0;
  std::map<std::string, size_t, std::less<>> FLargeAnswers;  // bytes of the last large answer, per identifier
  std::string FPrepared;                                     // room made ready by PrepareForAnswer
  int32_t FIdleTimeoutMs = CONST_REASSEMBLY_TIMEOUT_MS;
  int32_t FQuietMs = CONST_REASSEMBLY_QUIET_MS;
  size_t FMaxAnswerBytes = CONST_MAX_ANSWER_BYTES;
  size_t FMaxHeldBytes = CONST_MAX_HELD_BYTES;
};
