// The chunk reassembly fed datagram sequences: answers built from the input, cut into chunks,
// sent in bursts with chunks dropped, repeated and shuffled, bursts of several identifiers
// interleaved, malformed datagrams and chunks of stray identifiers in between, the clock
// moved by the input.
//
// Property: every answer delivered under an identifier is one of the answers sent under it.
// Each identifier has two answers, A and B (B is A with an edit). The property is asserted
// under the conditions the reassembly is built for:
//   - a burst whose answer differs from the previous burst's of the same identifier starts
//     after a quiet time and arrives whole (every part at least once);
//   - within a burst, no silence reaches the quiet time.
// A burst repeating the previous answer may lose any chunk: its parts fill the gaps. Outside
// those conditions (the first input byte's low bit set) only memory safety and the counters
// are checked: a changed answer that loses the very parts where it differs cannot be told
// from a re-send without a checksum, which the datagram format does not carry.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lcommunicator_unit_reassembly.h"

namespace {

constexpr int32_t kQuietMs = 200;
constexpr int32_t kIdleMs = 5000;

struct Identifier {
  std::string Name;
  std::string Answers[2];
  size_t Slice = 1;        // bytes per chunk but the last
  int LastVersion = -1;    // answer of the previous burst
  bool Sent[2] = {false, false};
  int64_t LastArrivalMs = -1'000'000;
};

std::vector<std::string> CutAnswer(const Identifier& id, const std::string& body) {
  // The link's cutting rule with a smaller slice: n = length div slice + 1.
  const size_t n = body.size() / id.Slice + 1;
  std::vector<std::string> out;
  for (size_t k = 1; k <= n; ++k) {
    const size_t from = (k - 1) * id.Slice;
    out.push_back("partiel;" + std::to_string(k) + ";" + std::to_string(n) + ";" + id.Name + ";" +
                  (from < body.size() ? body.substr(from, id.Slice) : std::string()));
  }
  return out;
}

struct Harness {
  FuzzedDataProvider& In;
  bool Checked = true;
  TChunkReassembly Reassembly;
  std::vector<Identifier> Ids;
  int64_t Now = 1'000'000;

  explicit Harness(FuzzedDataProvider& in) : In(in) {
    Reassembly.SetQuietMs(kQuietMs);
    Reassembly.SetIdleTimeoutMs(kIdleMs);
  }

  void Check(const std::vector<TChunkReassembly::TAnswer>& delivered) {
    for (const TChunkReassembly::TAnswer& a : delivered) {
      for (const Identifier& id : Ids) {
        if (id.Name != a.Id) continue;
        const bool known = (id.Sent[0] && a.Body == id.Answers[0]) || (id.Sent[1] && a.Body == id.Answers[1]);
        if (Checked && !known) __builtin_trap();  // a mixed or invented answer
      }
    }
  }

  void Arrive(const std::string& datagram) {
    std::vector<TChunkReassembly::TAnswer> delivered;
    TChunkReassembly::TProgress progress;
    Reassembly.Add(datagram, Now, delivered, progress);
    if (progress.Expected != 0 &&
        (progress.Received < 1 || progress.Received > progress.Expected || progress.Expected > CONST_MAX_CHUNK_COUNT))
      __builtin_trap();
    if (Reassembly.InProgress() > CONST_MAX_REASSEMBLIES) __builtin_trap();
    if (Reassembly.NextDueMs() >= 0 && Reassembly.NextDueMs() < Now) __builtin_trap();  // overdue
    Check(delivered);
  }

  // Datagrams that must not touch a tracked identifier: malformed ones, and well-formed
  // chunks of stray identifiers, enough of them to make reassemblies be dropped for room.
  void Stray() {
    if (In.ConsumeBool()) {
      const std::string id = "G" + std::to_string(In.ConsumeIntegralInRange<int>(0, 40));
      const int n = In.ConsumeIntegralInRange<int>(1, 4);
      const int k = In.ConsumeIntegralInRange<int>(1, n);
      Arrive("partiel;" + std::to_string(k) + ";" + std::to_string(n) + ";" + id + ";" + In.ConsumeRandomLengthString(8));
      return;
    }
    const std::string bytes = "partiel;" + In.ConsumeRandomLengthString(24);
    // A well-formed chunk of a tracked identifier would be an answer nobody sent.
    size_t sep = 0;
    for (int i = 0; i < 3 && sep != std::string::npos; ++i) sep = bytes.find(';', sep + 1);
    if (sep != std::string::npos) {
      const size_t end = bytes.find(';', sep + 1);
      const std::string field = bytes.substr(sep + 1, end == std::string::npos ? std::string::npos : end - sep - 1);
      for (const Identifier& id : Ids)
        if (id.Name == field) return;
    }
    Arrive(bytes);
  }

  // One burst of one or two identifiers' answers, their datagrams interleaved.
  void Burst() {
    struct Stream {
      size_t Id;
      std::vector<std::string> Datagrams;
      size_t Next = 0;
    };
    std::vector<Stream> streams;
    const size_t count = Ids.size() > 1 && In.ConsumeBool() ? 2 : 1;
    const size_t first = In.ConsumeIntegralInRange<size_t>(0, Ids.size() - 1);
    for (size_t s = 0; s < count; ++s) {
      const size_t index = (first + s) % Ids.size();
      Identifier& id = Ids[index];
      const int version = In.ConsumeIntegralInRange<int>(0, 1);
      const bool changed = id.LastVersion >= 0 && version != id.LastVersion;
      const bool whole = Checked && changed;
      if (whole && Now - id.LastArrivalMs < kQuietMs) Now = id.LastArrivalMs + kQuietMs;
      id.LastVersion = version;
      id.Sent[version] = true;
      const std::vector<std::string> parts = CutAnswer(id, id.Answers[version]);
      Stream stream{index, {}};
      for (const std::string& p : parts) {
        // 0, 1 or 2 copies; at least one when the burst must arrive whole.
        const int copies = In.ConsumeIntegralInRange<int>(whole ? 1 : 0, 2);
        for (int c = 0; c < copies; ++c) stream.Datagrams.push_back(p);
      }
      const size_t swaps = In.ConsumeIntegralInRange<size_t>(0, stream.Datagrams.size());
      for (size_t i = 0; i < swaps && stream.Datagrams.size() > 1; ++i) {
        std::swap(stream.Datagrams[In.ConsumeIntegralInRange<size_t>(0, stream.Datagrams.size() - 1)],
                  stream.Datagrams[In.ConsumeIntegralInRange<size_t>(0, stream.Datagrams.size() - 1)]);
      }
      streams.push_back(std::move(stream));
    }
    for (;;) {
      std::vector<Stream*> open;
      for (Stream& s : streams)
        if (s.Next < s.Datagrams.size()) open.push_back(&s);
      if (open.empty()) break;
      Stream& s = *open[In.ConsumeIntegralInRange<size_t>(0, open.size() - 1)];
      // Checked: no identifier of the burst goes silent for the quiet time, however the
      // other identifier's datagrams fall in between.
      int64_t step = 2 * kQuietMs;
      if (Checked) {
        step = kQuietMs - 1;
        for (const Stream& o : streams) {
          if (o.Next > 0) step = std::min(step, Ids[o.Id].LastArrivalMs + kQuietMs - 1 - Now);
        }
      }
      Now += In.ConsumeIntegralInRange<int64_t>(0, std::max<int64_t>(0, step));
      Ids[s.Id].LastArrivalMs = Now;
      Arrive(s.Datagrams[s.Next++]);
      if (In.ConsumeIntegralInRange<int>(0, 7) == 0) Stray();
    }
  }

  void Run() {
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
      Ids.push_back(std::move(id));
    }
    while (In.remaining_bytes() > 0) {
      switch (In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1:
          Burst();
          break;
        case 2:
          Now += In.ConsumeIntegralInRange<int64_t>(0, 2 * kIdleMs);
          break;
        default: {
          std::vector<TChunkReassembly::TAnswer> delivered;
          Reassembly.Poll(Now, delivered);
          Check(delivered);
        }
      }
    }
    std::vector<TChunkReassembly::TAnswer> delivered;
    Reassembly.Poll(Now + kQuietMs, delivered);
    Check(delivered);
    if (Reassembly.NextDueMs() >= 0) __builtin_trap();  // everything due was given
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
