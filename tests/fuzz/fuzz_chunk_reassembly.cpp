// The chunk reassembly fed datagram sequences: answers built from the input, cut into chunks,
// sent with chunks lost, repeated and shuffled, several sendings at once (of one identifier or
// of several) interleaved, malformed datagrams and chunks of stray identifiers in between, the
// clock moved by the input.
//
// Property: a body delivered under an identifier is one the server sent under it, unless at
// every part where two of its answers differ only one of them arrived. Each identifier has two
// answers, A and B (B is A with an edit). "Arrived" counts every chunk of the identifier since
// the reassembly last had to forget it: a silence past the time-out, a burst in which a part
// came with two contents or an answer was delivered, another part count, or a part that
// disagrees with an earlier burst's (which then leaves only the current burst). A delivery is
// judged once its burst is over, against everything that burst brought, so a body given before
// a disagreeing part arrived is caught. The property holds under the condition the reassembly
// is built for: a sending never pauses for the quiet time between two of its chunks. Without
// it (the first input byte's low bit set) only memory safety, the counters and the byte limits
// are checked.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lcommunicator_unit_reassembly.h"

namespace {

constexpr int32_t kQuietMs = 200;
constexpr int32_t kIdleMs = 5000;
// Stray identifiers when checked: with the three tracked ones, never more reassemblies than the
// cap, so none is dropped for room.
constexpr int kCheckedStrays = 13;

struct Piece {
  std::string Content;
  int Burst = 0;
};

struct Identifier {
  std::string Name;
  std::string Answers[2];
  std::vector<std::string> Parts[2];  // the slices of each answer
  size_t Slice = 1;                   // bytes per chunk but the last
  bool Sent[2] = {false, false};
  // What arrived since the reassembly last forgot the identifier, by part (Count of them).
  std::vector<std::vector<Piece>> Arrived;
  int32_t Count = 0;
  int Burst = 0;
  bool TwoContents = false;  // in the current burst
  bool DeliveredInBurst = false;
  std::vector<std::string> ToJudge;
  int64_t LastArrivalMs = -1'000'000;
};

std::vector<std::string> Slices(const std::string& body, size_t slice) {
  // The link's cutting rule with a smaller slice: n = length div slice + 1.
  const size_t n = body.size() / slice + 1;
  std::vector<std::string> out;
  for (size_t k = 0; k < n; ++k) {
    const size_t from = k * slice;
    out.push_back(from < body.size() ? body.substr(from, slice) : std::string());
  }
  return out;
}

struct Harness {
  FuzzedDataProvider& In;
  bool Checked = true;
  TChunkReassembly Reassembly;
  std::vector<Identifier> Ids;
  int64_t Now = 1'000'000;
  size_t MaxAnswerBytes = CONST_MAX_ANSWER_BYTES;
  size_t MaxHeldBytes = CONST_MAX_HELD_BYTES;

  explicit Harness(FuzzedDataProvider& in) : In(in) {
    Reassembly.SetQuietMs(kQuietMs);
    Reassembly.SetIdleTimeoutMs(kIdleMs);
  }

  Identifier* Find(const std::string& name) {
    for (Identifier& id : Ids)
      if (id.Name == name) return &id;
    return nullptr;
  }

  void Judge(Identifier& id) {
    for (const std::string& body : id.ToJudge) {
      if (!Checked) continue;
      if ((id.Sent[0] && body == id.Answers[0]) || (id.Sent[1] && body == id.Answers[1])) continue;
      const std::vector<std::string>& a = id.Parts[0];
      const std::vector<std::string>& b = id.Parts[1];
      // An invented body, or one of a part count that had not arrived.
      if (a.size() != b.size() || id.Arrived.size() != a.size()) __builtin_trap();
      for (size_t p = 0; p < a.size(); ++p) {
        if (a[p] == b[p]) continue;
        bool gotA = false, gotB = false;
        for (const Piece& piece : id.Arrived[p]) {
          gotA |= piece.Content == a[p];
          gotB |= piece.Content == b[p];
        }
        if (gotA && gotB) __builtin_trap();  // a mix the reassembly had the means to refuse
      }
    }
    id.ToJudge.clear();
  }

  void Forget(Identifier& id) {
    Judge(id);
    id.Arrived.clear();
    id.Count = 0;
    id.TwoContents = false;
    id.DeliveredInBurst = false;
  }

  void Given(const std::vector<TChunkReassembly::TAnswer>& delivered) {
    for (const TChunkReassembly::TAnswer& a : delivered) {
      if (Identifier* id = Find(a.Id)) {
        id->ToJudge.push_back(a.Body);
        id->DeliveredInBurst = true;
      }
    }
  }

  // What the reassembly can know of a tracked identifier's chunk.
  void Record(Identifier& id, int32_t part, int32_t count, const std::string& content) {
    const int64_t gap = Now - id.LastArrivalMs;
    id.LastArrivalMs = Now;
    if (gap > kIdleMs) {
      Forget(id);
    } else if (gap >= kQuietMs) {
      if (id.TwoContents || id.DeliveredInBurst) Forget(id);
      ++id.Burst;
    }
    if (id.Count != 0 && id.Count != count) Forget(id);
    id.Count = count;
    id.Arrived.resize(static_cast<size_t>(count));
    std::vector<Piece>& here = id.Arrived[static_cast<size_t>(part - 1)];
    bool earlierDisagrees = false;
    for (const Piece& piece : here) {
      if (piece.Content == content) continue;
      if (piece.Burst == id.Burst)
        id.TwoContents = true;
      else
        earlierDisagrees = true;
    }
    if (earlierDisagrees && !id.TwoContents) {
      for (std::vector<Piece>& pieces : id.Arrived)
        std::erase_if(pieces, [&](const Piece& piece) { return piece.Burst != id.Burst; });
    }
    // One piece per content and burst is all the judgement needs.
    if (std::none_of(here.begin(), here.end(),
                     [&](const Piece& piece) { return piece.Burst == id.Burst && piece.Content == content; }))
      here.push_back(Piece{content, id.Burst});
  }

  void Arrive(const std::string& datagram, Identifier* id = nullptr, int32_t part = 0, int32_t count = 0,
              const std::string* content = nullptr) {
    std::vector<TChunkReassembly::TAnswer> delivered;
    Reassembly.Poll(Now, delivered);  // what a burst's end gave comes before this chunk
    Given(delivered);
    delivered.clear();
    if (id != nullptr) Record(*id, part, count, *content);
    TChunkReassembly::TProgress progress;
    // The reader's question on this datagram: a tracked chunk has more to come exactly when it
    // is not its answer's last part.
    const bool moreToCome = TChunkReassembly::MoreToCome(datagram);
    if (id != nullptr && moreToCome != (part < count)) __builtin_trap();
    Reassembly.Add(datagram, Now, delivered, progress);
    if (progress.Expected != 0 &&
        (progress.Received < 1 || progress.Received > progress.Expected || progress.Expected > CONST_MAX_CHUNK_COUNT))
      __builtin_trap();
    if (Reassembly.InProgress() > 2 * CONST_MAX_REASSEMBLIES) __builtin_trap();
    if (Reassembly.BytesHeld() > MaxHeldBytes) __builtin_trap();
    if (Reassembly.NextDueMs() >= 0 && Reassembly.NextDueMs() < Now) __builtin_trap();  // overdue
    Given(delivered);
  }

  // Datagrams that must not touch a tracked identifier: malformed ones, and well-formed
  // chunks of stray identifiers, enough of them (when not checked) to make reassemblies be
  // dropped for room.
  void Stray() {
    if (In.ConsumeBool()) {
      const int strays = Checked ? kCheckedStrays - 1 : 40;
      const std::string id = "G" + std::to_string(In.ConsumeIntegralInRange<int>(0, strays));
      const int n = In.ConsumeIntegralInRange<int>(1, 4);
      const int k = In.ConsumeIntegralInRange<int>(1, n);
      Arrive("partiel;" + std::to_string(k) + ";" + std::to_string(n) + ";" + id + ";" +
             In.ConsumeRandomLengthString(8));
      return;
    }
    const std::string bytes = "partiel;" + In.ConsumeRandomLengthString(24);
    // A well-formed chunk of a tracked identifier would be an answer nobody sent.
    size_t sep = 0;
    for (int i = 0; i < 3 && sep != std::string::npos; ++i) sep = bytes.find(';', sep + 1);
    if (sep != std::string::npos) {
      const size_t end = bytes.find(';', sep + 1);
      if (Find(bytes.substr(sep + 1, end == std::string::npos ? std::string::npos : end - sep - 1))) return;
    }
    Arrive(bytes);
  }

  // One to three sendings, of one identifier or several, their datagrams interleaved.
  void Burst() {
    struct Chunk {
      int32_t Part;
      int Version;
    };
    struct Sending {
      Identifier* Id;
      std::vector<Chunk> Chunks;
      size_t Next = 0;
      int64_t LastMs = 0;
    };
    std::vector<Sending> sendings;
    const int count = In.ConsumeIntegralInRange<int>(1, 3);
    for (int s = 0; s < count; ++s) {
      Identifier& id = Ids[In.ConsumeIntegralInRange<size_t>(0, Ids.size() - 1)];
      const int version = In.ConsumeIntegralInRange<int>(0, 1);
      id.Sent[version] = true;
      Sending sending{&id, {}};
      const int32_t parts = static_cast<int32_t>(id.Parts[version].size());
      for (int32_t k = 1; k <= parts; ++k) {
        // Lost, once, or twice.
        const int copies = In.ConsumeIntegralInRange<int>(0, 2);
        for (int c = 0; c < copies; ++c) sending.Chunks.push_back(Chunk{k, version});
      }
      const size_t swaps = In.ConsumeIntegralInRange<size_t>(0, sending.Chunks.size());
      for (size_t i = 0; i < swaps && sending.Chunks.size() > 1; ++i) {
        std::swap(sending.Chunks[In.ConsumeIntegralInRange<size_t>(0, sending.Chunks.size() - 1)],
                  sending.Chunks[In.ConsumeIntegralInRange<size_t>(0, sending.Chunks.size() - 1)]);
      }
      sendings.push_back(std::move(sending));
    }
    for (;;) {
      std::vector<Sending*> open;
      for (Sending& s : sendings)
        if (s.Next < s.Chunks.size()) open.push_back(&s);
      if (open.empty()) break;
      Sending& s = *open[In.ConsumeIntegralInRange<size_t>(0, open.size() - 1)];
      // Checked: no sending under way pauses for the quiet time, whatever falls in between.
      int64_t step = 2 * kQuietMs;
      if (Checked) {
        step = kQuietMs - 1;
        for (const Sending* o : open) {
          if (o->Next > 0) step = std::min(step, o->LastMs + kQuietMs - 1 - Now);
        }
      }
      Now += In.ConsumeIntegralInRange<int64_t>(0, std::max<int64_t>(0, step));
      s.LastMs = Now;
      const Chunk c = s.Chunks[s.Next++];
      Identifier& id = *s.Id;
      const std::string& content = id.Parts[c.Version][static_cast<size_t>(c.Part - 1)];
      const int32_t n = static_cast<int32_t>(id.Parts[c.Version].size());
      Arrive("partiel;" + std::to_string(c.Part) + ";" + std::to_string(n) + ";" + id.Name + ";" + content, &id, c.Part,
             n, &content);
      if (In.ConsumeIntegralInRange<int>(0, 7) == 0) Stray();
    }
  }

  void Run() {
    if (!Checked) {
      // Small limits, so that answers are dropped for room and for their own size.
      MaxAnswerBytes = In.ConsumeIntegralInRange<size_t>(64, 16384);
      MaxHeldBytes = In.ConsumeIntegralInRange<size_t>(MaxAnswerBytes, 4 * MaxAnswerBytes);
      Reassembly.SetByteLimits(MaxAnswerBytes, MaxHeldBytes);
    }
    const int idCount = In.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < idCount; ++i) {
      Identifier id;
      id.Name = std::string(1, static_cast<char>('F' + i));
      id.Slice = In.ConsumeIntegralInRange<size_t>(1, 12);
      id.Answers[0] = In.ConsumeRandomLengthString(160);
      // B: A with some bytes replaced by others (possibly none, possibly of another length).
      std::string b = id.Answers[0];
      const size_t at = In.ConsumeIntegralInRange<size_t>(0, b.size());
      const size_t removed = In.ConsumeIntegralInRange<size_t>(0, b.size() - at);
      b.replace(at, removed, In.ConsumeRandomLengthString(8));
      id.Answers[1] = b;
      for (int v = 0; v < 2; ++v) id.Parts[v] = Slices(id.Answers[v], id.Slice);
      Ids.push_back(std::move(id));
    }
    while (In.remaining_bytes() > 0) {
      switch (In.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
        case 1:
          Burst();
          break;
        case 2:
          Now += In.ConsumeIntegralInRange<int64_t>(0, 2 * kIdleMs);
          break;
        case 3: {
          std::vector<TChunkReassembly::TAnswer> delivered;
          Reassembly.Poll(Now, delivered);
          Given(delivered);
          break;
        }
        default:
          Reassembly.Expire(Now);
          if (Reassembly.BytesHeld() > MaxHeldBytes) __builtin_trap();
      }
    }
    std::vector<TChunkReassembly::TAnswer> delivered;
    Reassembly.Poll(Now + kQuietMs, delivered);
    Given(delivered);
    for (Identifier& id : Ids) Judge(id);
    if (Reassembly.NextDueMs() >= 0) __builtin_trap();  // everything due was given
    // Everything else goes after the time-out, and every byte counted comes back.
    Reassembly.Expire(Now + kQuietMs + kIdleMs + 1);
    if (Reassembly.InProgress() != 0 || Reassembly.BytesHeld() != 0) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Harness harness(in);
  harness.Checked = (in.ConsumeIntegral<uint8_t>() & 1) == 0;
  harness.Run();
  return 0;
}
