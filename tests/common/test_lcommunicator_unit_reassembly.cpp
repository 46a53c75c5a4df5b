// The reassembly of chunked answers: fed directly on synthetic time (answers that follow one
// another under one identifier, mixed bursts, the memory it may hold), then over a real UDP
// component (the cap on reassemblies in progress, the simulator serving a list that changes
// between two requests).

#include <gtest/gtest.h>
#include <algorithm>

#include <QStringList>
#include <set>

#include "lcommunicator_test_link.h"
#include "ledra_test_support.h"
#include "tsystem.h"

namespace {

// Answer A and answer B: one row edited in A's second part, a byte longer, so that every
// later part is shifted. C differs from A in every part.
struct TwoAnswers {
  std::string A = Body(50000, 1);
  std::string B = A.substr(0, 25000) + "FA56095;5813,54" + A.substr(25014);
  std::string C = Body(50000, 3);
  std::vector<std::string> CutA = Cut("GRILLEFACTURES", A);
  std::vector<std::string> CutB = Cut("GRILLEFACTURES", B);
  std::vector<std::string> CutC = Cut("GRILLEFACTURES", C);
};

constexpr int kQuietMs = 150;

// Datagrams that arrive together, at a time in milliseconds.
struct Arrival {
  int64_t At;
  std::vector<std::string> Datagrams;
};

// Feeds the arrivals, then lets every quiet time and time-out pass; the bodies given, in order.
std::vector<std::string> Reassemble(TChunkReassembly& r, const std::vector<Arrival>& arrivals) {
  std::vector<TChunkReassembly::TAnswer> got;
  int64_t now = 0;
  for (const Arrival& a : arrivals) {
    now = a.At;
    for (const std::string& d : a.Datagrams) {
      TChunkReassembly::TProgress progress;
      r.Add(d, now, got, progress);
    }
  }
  r.Poll(now + CONST_REASSEMBLY_QUIET_MS, got);
  r.Expire(now + CONST_REASSEMBLY_TIMEOUT_MS + 1);
  std::vector<std::string> bodies;
  for (const TChunkReassembly::TAnswer& a : got) bodies.push_back(a.Body);
  return bodies;
}

}  // namespace

// Each case is what arrives under one identifier, and the bodies that may be given: never a
// body made of two answers' parts. Bursts of chunks less than the quiet time (250 ms) apart.
TEST(TChunkReassembly, GivesOnlyBodiesTheServerSent) {
  TwoAnswers t;
  const auto& a = t.CutA;
  const auto& b = t.CutB;
  const auto& c = t.CutC;
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[0], b[0]);
  ASSERT_NE(a[1], b[1]);
  ASSERT_NE(a[2], b[2]);
  const struct {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> given;
  } cases[] = {
      // Mixed answers the burst used to let through.
      {"two presses 150 ms apart, the first answer lost part 2, the list changed",
       {{0, {a[0], a[2]}}, {150, {b[0], b[1], b[2]}}},
       {}},
      // What no receiver can tell from one answer: each part where the two differ arrived from
      // one of them only (part 2 from the second, part 3 from the first).
      {"the same, the second answer losing its last part",
       {{0, {a[0], a[2]}}, {150, {b[0], b[1]}}},
       {t.A.substr(0, 20000) + t.B.substr(20000, 20000) + t.A.substr(40000)}},
      {"a late duplicate of a whole answer, then another answer", {{0, a}, {100, {a[0], c[2], c[1], c[0]}}}, {}},
      {"the same after the first answer's quiet time", {{0, a}, {300, {a[0], c[2], c[1], c[0]}}}, {t.A}},
      {"two answers interleaved, none lost", {{0, {a[0], c[2], c[0], a[1], a[2]}}}, {}},
      {"two presses, the list changed, none lost", {{0, a}, {150, c}}, {}},
      // What still comes through.
      {"one answer", {{0, a}}, {t.A}},
      {"one answer, its parts out of order and repeated", {{0, {a[2], a[0], a[2], a[1], a[1]}}}, {t.A}},
      {"two presses, the same list: two answers", {{0, a}, {150, a}}, {t.A, t.A}},
      {"two presses, the same list, the second answer losing a part", {{0, a}, {150, {a[0], a[2]}}}, {t.A}},
      {"an answer that lost part 2, sent again", {{0, {a[0], a[2]}}, {400, a}}, {t.A}},
      {"an answer that lost part 2, its part 2 sent again", {{0, {a[0], a[2]}}, {400, {a[1]}}}, {t.A}},
      {"an answer that lost part 2, then the changed list whole", {{0, {a[0], a[2]}}, {400, b}}, {t.B}},
      {"the same, the changed list's last part first", {{0, {a[0], a[2]}}, {400, {b[2], b[1], b[0]}}}, {t.B}},
      {"the changed list's part 2 fills the gap, its part 3 disagrees", {{0, {a[0], a[2]}}, {400, {b[1], b[2]}}}, {}},
      {"two answers a quiet time apart", {{0, a}, {300, b}}, {t.A, t.B}},
      {"a mixed burst, then the list asked again", {{0, {a[0], a[2]}}, {150, b}, {700, b}}, {t.B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChunkReassembly r;
    const std::vector<std::string> given = Reassemble(r, c.arrivals);
    EXPECT_TRUE(given == c.given) << given.size() << " bodies given";
    EXPECT_EQ(r.InProgress(), 0u);
    EXPECT_EQ(r.BytesHeld(), 0u);
  }
}

// An answer of several parts is given once its chunks have stopped for the quiet time, not
// before; one of a single part at once.
TEST(TChunkReassembly, AWholeAnswerWaitsForTheQuietTime) {
  TwoAnswers t;
  TChunkReassembly r;
  std::vector<TChunkReassembly::TAnswer> got;
  TChunkReassembly::TProgress progress;
  for (const std::string& d : t.CutA) r.Add(d, 1000, got, progress);
  EXPECT_EQ(progress.Received, 3);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(r.NextDueMs(), 1000 + CONST_REASSEMBLY_QUIET_MS);
  r.Poll(1000 + CONST_REASSEMBLY_QUIET_MS - 1, got);
  EXPECT_TRUE(got.empty());
  r.Poll(1000 + CONST_REASSEMBLY_QUIET_MS, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].Body == t.A);
  EXPECT_EQ(r.NextDueMs(), -1);

  got.clear();
  r.Add("partiel;1;1;ONE;x;y", 2000, got, progress);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Id, "ONE");
  EXPECT_EQ(got[0].Body, "x;y");
}

// With one request awaiting it, an answer whose parts came once each, in order from the first,
// is given with its last part; anything that may be a second sending waits for the quiet time,
// and gives what it gave before.
TEST(TChunkReassembly, AnAnswerAwaitedByOneRequestComesWithItsLastPartWhenClean) {
  TwoAnswers t;
  const auto& a = t.CutA;
  const struct {
    const char* name;
    bool sole;
    std::vector<Arrival> arrivals;
    size_t atOnce;  // bodies given before any quiet time passed
    std::vector<std::string> given;
  } cases[] = {
      {"in order, one request", true, {{0, a}}, 1, {t.A}},
      {"in order, two requests", false, {{0, a}}, 0, {t.A}},
      {"out of order", true, {{0, {a[2], a[0], a[1]}}}, 0, {t.A}},
      {"a part twice before the answer is whole", true, {{0, {a[0], a[0], a[1], a[2]}}}, 0, {t.A}},
      {"a part kept from an earlier burst", true, {{0, {a[0]}}, {400, a}}, 0, {t.A}},
      {"the first answer lost part 2, the changed list follows", true, {{0, {a[0], a[2]}}, {150, t.CutB}}, 0, {}},
      {"the same answer twice in one burst", true, {{0, a}, {100, a}}, 2, {t.A, t.A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChunkReassembly r;
    std::vector<TChunkReassembly::TAnswer> got;
    int64_t now = 0;
    for (const Arrival& arrival : c.arrivals) {
      now = arrival.At;
      for (const std::string& d : arrival.Datagrams) {
        TChunkReassembly::TProgress progress;
        r.Add(d, now, got, progress, c.sole);
      }
    }
    EXPECT_EQ(got.size(), c.atOnce);
    r.Poll(now + CONST_REASSEMBLY_QUIET_MS, got);
    r.Expire(now + CONST_REASSEMBLY_TIMEOUT_MS + 1);
    std::vector<std::string> bodies;
    for (const TChunkReassembly::TAnswer& answer : got) bodies.push_back(answer.Body);
    EXPECT_TRUE(bodies == c.given) << bodies.size() << " bodies given";
    EXPECT_EQ(r.BytesHeld(), 0u);
  }
}

// Room for an answer is made while its request is under way when the last answer to that
// request was large: the answer's parts then fill pages already made, and it comes whole.
// Nothing is made for another request, nor once the last answer was small.
TEST(TChunkReassembly, ALargeAnswersRoomIsMadeWhileItsRequestIsUnderWay) {
  if (std::string(SystemIOKind()) != "linux") GTEST_SKIP() << "the portable build makes no page ahead";
  if (kAddressSanitized) GTEST_SKIP() << "the address sanitizer's shadow takes pages as memory is written";
  if (!KernelMakesPagesAhead()) GTEST_SKIP() << "a kernel before 5.14 makes no page ahead";
  const std::string large = Body(CONST_PREPARED_ANSWER_BYTES + 12345, 1);
  const long pages = static_cast<long>(large.size() / 4096);
  const std::vector<std::string> parts = Cut("GRILLEFACTURES", large);
  TChunkReassembly r;
  std::vector<std::string> kept;  // the answers stay alive, as the window keeps the one shown
  // Page faults taken while the parts come; the answer given is kept.
  const auto faultsWhileReassembling = [&](const std::vector<std::string>& datagrams) {
    std::vector<TChunkReassembly::TAnswer> got;
    const long before = PageFaultsSoFar();
    for (const std::string& d : datagrams) {
      TChunkReassembly::TProgress progress;
      r.Add(d, 0, got, progress, true);
    }
    const long taken = PageFaultsSoFar() - before;
    EXPECT_EQ(got.size(), 1u);
    if (!got.empty()) kept.push_back(std::move(got[0].Body));
    return taken;
  };
  EXPECT_GT(faultsWhileReassembling(parts), pages / 2);
  r.PrepareForAnswer("GRILLEAVOIRS;");
  EXPECT_GT(faultsWhileReassembling(parts), pages / 2);
  r.PrepareForAnswer("GRILLEFACTURES;");
  EXPECT_LT(faultsWhileReassembling(parts), pages / 20);
  faultsWhileReassembling(Cut("GRILLEFACTURES", Body(50000, 2)));  // a small answer
  r.PrepareForAnswer("GRILLEFACTURES;");
  EXPECT_GT(faultsWhileReassembling(parts), pages / 2);
  ASSERT_EQ(kept.size(), 5u);
  for (const size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{4}}) EXPECT_EQ(kept[i], large) << i;
  EXPECT_EQ(r.BytesHeld(), 0u);
}

// A hostile or broken server: long slices, many parts, many identifiers. The bytes held never
// pass the limits, an answer past its own limit is dropped, and what stops half-way is given
// back by Expire alone, with no other chunk coming.
TEST(TChunkReassembly, TheMemoryHeldIsBoundedAndGivenBack) {
  constexpr size_t kSlice = 10000, kPerAnswer = 256 * 1024, kTotal = 1024 * 1024;
  TChunkReassembly r;
  r.SetByteLimits(kPerAnswer, kTotal);
  std::vector<TChunkReassembly::TAnswer> got;
  TChunkReassembly::TProgress progress;
  const std::string slice(kSlice, 's');
  size_t peak = 0;
  int64_t now = 0;
  for (int part = 1; part <= 200; ++part) {
    for (int id = 0; id < 16; ++id) {
      r.Add("partiel;" + std::to_string(part) + ";1000;H" + std::to_string(id) + ";" + slice, ++now, got, progress);
      peak = std::max(peak, r.BytesHeld());
      ASSERT_LE(r.BytesHeld(), kTotal);
    }
  }
  EXPECT_GT(peak, kTotal - 2 * kPerAnswer) << "the limit is what bounds it";
  EXPECT_TRUE(got.empty());

  // Half an answer, then nothing: dropped after the time-out by Expire.
  r.Expire(now + CONST_REASSEMBLY_TIMEOUT_MS);
  EXPECT_GT(r.BytesHeld(), 0u) << "not before the time-out";
  r.Expire(now + CONST_REASSEMBLY_TIMEOUT_MS + 1);
  EXPECT_EQ(r.BytesHeld(), 0u);
  EXPECT_EQ(r.InProgress(), 0u);

  // An answer within the limits still comes whole.
  TwoAnswers t;
  now += 10 * CONST_REASSEMBLY_TIMEOUT_MS;
  for (const std::string& d : t.CutA) r.Add(d, now, got, progress);
  r.Poll(now + CONST_REASSEMBLY_QUIET_MS, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].Body == t.A);
  EXPECT_EQ(r.BytesHeld(), 0u);
}

// Parts go straight to their place in the answer when they share one size; any order, an
// empty last part, a last part first, and parts of uneven sizes (a server cutting otherwise)
// all give the body the server sent.
TEST(TChunkReassembly, EveryOrderAndCutOfThePartsGivesTheBodySent) {
  const std::string body = Body(60000, 5);
  // Parts "partiel;k;n;id;slice" cut at the given lengths (the last takes the rest).
  const auto cut = [&body](std::vector<size_t> lengths) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t k = 0; k <= lengths.size(); ++k) {
      const size_t n = k < lengths.size() ? lengths[k] : body.size() - at;
      parts.push_back(body.substr(at, n));
      at += n;
    }
    std::vector<std::string> datagrams;
    for (size_t k = 0; k < parts.size(); ++k)
      datagrams.push_back("partiel;" + std::to_string(k + 1) + ";" + std::to_string(parts.size()) + ";ID;" + parts[k]);
    return datagrams;
  };
  const struct {
    const char* name;
    std::vector<size_t> lengths;
    std::vector<size_t> order;  // indices of the parts in arrival order
  } cases[] = {
      {"in order", {20000, 20000}, {0, 1, 2}},
      {"reversed, the last first", {20000, 20000}, {2, 1, 0}},
      {"shuffled", {15000, 15000, 15000}, {2, 0, 3, 1}},
      {"an empty last part", {20000, 20000, 20000}, {1, 3, 0, 2}},
      {"a last part longer than the others", {10000, 10000}, {2, 0, 1}},
      {"uneven parts", {100, 30000, 7, 20000}, {4, 1, 0, 3, 2}},
      {"one part", {}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> datagrams = cut(c.lengths);
    ASSERT_EQ(datagrams.size(), c.order.size());
    std::vector<Arrival> arrivals{{0, {}}};
    for (const size_t k : c.order) arrivals[0].Datagrams.push_back(datagrams[k]);
    TChunkReassembly r;
    EXPECT_EQ(Reassemble(r, arrivals), std::vector<std::string>{body});
    EXPECT_EQ(r.BytesHeld(), 0u);
  }
}

// A burst that mixed two answers gives its parts' memory back at once, and its entry goes at
// the quiet time.
TEST(TChunkReassembly, AMixedBurstGivesItsMemoryBack) {
  TwoAnswers t;
  TChunkReassembly r;
  std::vector<TChunkReassembly::TAnswer> got;
  TChunkReassembly::TProgress progress;
  r.Add(t.CutA[0], 0, got, progress);
  r.Add(t.CutA[1], 0, got, progress);
  EXPECT_GT(r.BytesHeld(), 40000u);
  r.Add(t.CutC[1], 10, got, progress);
  EXPECT_EQ(progress.Expected, 0) << "not taken";
  EXPECT_LT(r.BytesHeld(), 1000u);
  r.Expire(10 + CONST_REASSEMBLY_QUIET_MS);
  EXPECT_EQ(r.InProgress(), 0u);
  EXPECT_EQ(r.BytesHeld(), 0u);
}

// The fault this guards against: an answer that lost a part, then another answer under the
// same identifier whose part fills the hole. Each case ends with what is delivered.
TEST(TClientCommunicator, NeverDeliversAMixOfTwoAnswers) {
  TwoAnswers t;
  ASSERT_EQ(t.CutA.size(), 3u);
  ASSERT_EQ(t.CutB.size(), 3u);
  ASSERT_EQ(t.CutA[0], t.CutB[0]);
  ASSERT_NE(t.CutA[1], t.CutB[1]);
  ASSERT_NE(t.CutA[2], t.CutB[2]);
  const struct {
    const char* name;
    std::vector<std::string> first, later;
    std::vector<std::string> delivered;  // the bodies delivered, in order
  } cases[] = {
      {"B whole after A lost part 2", {t.CutA[0], t.CutA[2]}, t.CutB, {t.B}},
      {"B whole, its last part first", {t.CutA[0], t.CutA[2]}, {t.CutB[2], t.CutB[1], t.CutB[0]}, {t.B}},
      {"B's part 2 fills A's hole, its part 3 disagrees", {t.CutA[0], t.CutA[2]}, {t.CutB[1], t.CutB[2]}, {}},
      {"A again fills its own hole", {t.CutA[0], t.CutA[2]}, {t.CutA[1]}, {t.A}},
      {"A again, whole", {t.CutA[0], t.CutA[2]}, t.CutA, {t.A}},
      {"B disagrees at once: A's parts go", {t.CutA[0], t.CutA[1]}, {t.CutB[2], t.CutB[1]}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    Link link;
    link.Ask({"GRILLEFACTURES"}, &clock);
    link.Comm->SetReassemblyQuietMs(kQuietMs);
    link.ToClient(c.first);
    ASSERT_TRUE(link.Settle());
    clock.Advance(kQuietMs + 100);  // the later answer comes after a silence, as a new request's would
    link.ToClient(c.later);
    ASSERT_TRUE(link.Settle());
    clock.Advance(kQuietMs * 3);  // anything held back has had its quiet time
    std::vector<std::string> bodies;
    for (const Answer& a : link.Got) bodies.push_back(a.second);
    EXPECT_TRUE(bodies == c.delivered) << bodies.size() << " bodies delivered";
  }
}

// A part kept from an earlier answer makes the later one wait for its own parts to stop: the
// answer is complete when the hole is filled, yet delivered only after the quiet time, and a
// disagreeing part within that time drops the earlier parts. Then the later answer's missing
// part completes it from its own parts.
TEST(TClientCommunicator, AnAnswerCompletedWithEarlierPartsWaitsForTheQuietTime) {
  TwoAnswers t;
  ManualClock clock;
  Link link;
  link.Ask({"GRILLEFACTURES"}, &clock);
  link.Comm->SetReassemblyQuietMs(kQuietMs);
  std::vector<std::pair<int32_t, size_t>> progress;  // parts held, answers delivered by then
  link.Comm->SetOnProgress(
      [&](const std::string&, int32_t received, int32_t) { progress.emplace_back(received, link.Got.size()); });
  link.ToClient({t.CutA[0], t.CutA[2]});
  ASSERT_TRUE(link.Settle());
  clock.Advance(kQuietMs + 100);
  link.ToClient(t.CutA[1]);
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress.back(), (std::pair<int32_t, size_t>{3, 0})) << "complete, not yet delivered";
  clock.Advance(kQuietMs / 2);
  EXPECT_TRUE(link.Got.empty()) << "not before its quiet time";
  clock.Advance(kQuietMs);
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", t.A));
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 0u);

  link.Got.clear();
  progress.clear();
  link.ToClient({t.CutA[0], t.CutA[2]});
  ASSERT_TRUE(link.Settle());
  clock.Advance(kQuietMs + 100);
  link.ToClient({t.CutB[1], t.CutB[2]});  // B's part 2 fills the hole, its part 3 disagrees
  ASSERT_TRUE(link.Settle());
  clock.Advance(kQuietMs * 3);
  EXPECT_TRUE(link.Got.empty());
  using P = std::pair<int32_t, size_t>;
  EXPECT_EQ(progress, (std::vector<P>{{1, 0}, {2, 0}, {3, 0}, {2, 0}})) << "A's two parts dropped";
  link.ToClient(t.CutB[0]);  // part 1 of B, the same bytes as A's: B alone is whole
  ASSERT_TRUE(link.Settle());
  clock.Advance(kQuietMs * 3);
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", t.B));
}

// The reader tells the window at once of a datagram that may end what it awaits; an answer's
// parts before its last wait for a quiet moment of the socket.
TEST(TChunkReassembly, OnlyAPartBeforeItsAnswersLastHasMoreToCome) {
  struct Case {
    std::string_view Datagram;
    bool More;
  };
  for (const Case& c : std::initializer_list<Case>{{"partiel;1;3;GRILLEFACTURES;FA1;2024", true},
                                                   {"partiel;2;3;X;", true},
                                                   {"partiel;3;3;X;a", false},
                                                   {"partiel;1;1;X;a", false},
                                                   {"GRILLEFACTURES;FA1;01/03/2024", false},
                                                   {"partiel;1;3", false},
                                                   {"partiel;x;3;X;a", false},
                                                   {"partiel;4;3;X;a", false},
                                                   {"partiel;0;3;X;a", false},
                                                   {"partiel;1;3;X", false},
                                                   {"partielle;1;3;X;a", false},
                                                   {"partiel;", false},
                                                   {"", false}}) {
    EXPECT_EQ(TChunkReassembly::MoreToCome(c.Datagram), c.More) << c.Datagram;
  }
}

// A receiver may get ready for an answer while the server prepares it: told once the request
// has left, with its identifier.
TEST(TClientCommunicator, ARequestThatLeftIsToldWithItsIdentifier) {
  Link link;
  std::vector<std::string> told;
  link.Comm->SetOnRequestSent([&](const std::string& id) { told.push_back(id); });
  link.Ask({"GRILLEFACTURES"});
  EXPECT_EQ(told, std::vector<std::string>{"GRILLEFACTURES"});
}

// Over the link: one press gets its answer as its last part comes, with no quiet time; two
// presses in a row make it wait, as the two answers may differ.
TEST(TClientCommunicator, OnePressGetsAWholeAnswerWithoutTheQuietTime) {
  TwoAnswers t;
  for (const int presses : {1, 2}) {
    SCOPED_TRACE(presses);
    ManualClock clock;
    Link link;
    link.Ask(std::vector<std::string>(static_cast<size_t>(presses), "GRILLEFACTURES"), &clock);
    link.Comm->SetReassemblyQuietMs(kQuietMs);
    link.ToClient(t.CutA);
    ASSERT_TRUE(link.Settle());
    EXPECT_EQ(link.Got.size(), presses == 1 ? 1u : 0u) << "before any quiet time";
    EXPECT_EQ(link.Comm->AnswerWaiting(), presses != 1);
    clock.Advance(kQuietMs + 1);
    ASSERT_EQ(link.Got.size(), 1u);
    EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", t.A));
  }
}

// A receiver may get ready for a chunked answer while its parts come: told once, as soon as
// a part tells the part size (not by a last part coming first), with the size up to a part
// more than the body and the text of a part of it.
TEST(TClientCommunicator, AnAnswersSizeIsToldOnceWithOneOfItsParts) {
  TwoAnswers t;
  ManualClock clock;
  Link link;
  link.Ask({"GRILLEFACTURES"}, &clock);
  int told = 0;
  size_t bytes = 0;
  std::string sample;
  link.Comm->SetOnAnswerComing([&](const std::string& id, size_t size, std::string_view part) {
    EXPECT_EQ(id, "GRILLEFACTURES");
    ++told;
    bytes = size;
    sample = std::string(part);
  });
  std::vector<std::string> parts = t.CutA;
  std::rotate(parts.begin(), parts.end() - 1, parts.end());  // the last part first
  link.Comm->SetReassemblyQuietMs(kQuietMs);
  link.ToClient(parts);
  ASSERT_TRUE(link.Settle());
  clock.Advance(kQuietMs + 1);  // out of order: the answer waits for the quiet time
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_EQ(told, 1);
  ASSERT_GT(t.CutA.size(), 2u);
  const size_t partSize = t.A.size() / (t.CutA.size() - 1);
  EXPECT_GE(bytes, t.A.size());
  EXPECT_LE(bytes, t.A.size() + partSize);
  EXPECT_FALSE(sample.empty());
  EXPECT_NE(t.A.find(sample), std::string::npos);
  EXPECT_NE(sample, t.A.substr(t.A.size() - sample.size()));  // not the last part's
}

// Sixteen answers in progress at once; a seventeenth identifier drops the one that has waited
// longest for a chunk, whatever its name, and only that one.
TEST(TClientCommunicator, TheSeventeenthReassemblyDropsTheOneIdleLongest) {
  ManualClock clock;
  Link link;
  const std::string body = Body(30000);
  auto cut = [&](const std::string& id) { return Cut(id, body); };  // two chunks each
  std::vector<std::string> ids = {"Z00", "Y01"};
  for (int i = 2; i < 16; ++i) ids.push_back("X" + std::to_string(10 + i));
  link.Ask(ids, &clock);
  link.Ask({"A16"}, &clock);
  // Z00 first, then Y01, then the others; Z00 then gets another chunk and is no longer the
  // oldest. Each step is 20 ms apart so that "longest" is not a tie.
  link.ToClient(cut("Z00")[0]);
  ASSERT_TRUE(link.Settle());
  clock.Advance(20);
  link.ToClient(cut("Y01")[0]);
  ASSERT_TRUE(link.Settle());
  clock.Advance(20);
  for (size_t i = 2; i < ids.size(); ++i) link.ToClient(cut(ids[i])[0]);
  ASSERT_TRUE(link.Settle());
  clock.Advance(20);
  link.ToClient(cut("Z00")[0]);  // the same chunk again: the reassembly is still alive
  ASSERT_TRUE(link.Settle());
  clock.Advance(20);
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 16u);

  link.ToClient(cut("A16")[0]);
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 16u);
  ids.push_back("A16");
  for (const std::string& id : ids) link.ToClient(cut(id)[1]);
  ASSERT_TRUE(link.Settle());
  // Whole answers wait for their quiet time.
  clock.Advance(300);
  ASSERT_EQ(link.Got.size(), ids.size() - 1);
  std::set<std::string> delivered;
  for (const Answer& a : link.Got) {
    EXPECT_TRUE(a.second == body) << a.first;
    delivered.insert(a.first);
  }
  std::set<std::string> expected(ids.begin(), ids.end());
  expected.erase("Y01");
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 1u) << "Y01's last chunk opened a new one";
}

#ifdef LEDRA_GESTION_SERVER
namespace {
// An invoice list of about `parts` chunks, every row with the same sub-total.
std::string InvoiceRows(int parts) {
  std::string body;
  for (int i = 0; body.size() < static_cast<size_t>(parts - 1) * 20000 + 10000; ++i) {
    body += "FA" + std::to_string(50000 + i) + ";" + std::to_string(10 + i % 18) + "/11/2026;0520;SOCIETE " +
            std::to_string(i) + ";581,54;697,85;0,00;1,5;";
  }
  return body;
}

// A communicator aimed at the simulator, on synthetic time or on the real clock, recording the
// bodies delivered and the parts held.
struct SimulatorClient {
  std::unique_ptr<ManualClock> Clock;  // made first: the communicator takes it
  TLUDPComponent Udp;
  std::vector<std::string> Got;
  int32_t Held = 0;
  std::unique_ptr<TClientCommunicator> Comm;

  SimulatorClient(quint16 port, bool synthetic) {
    if (synthetic) Clock = std::make_unique<ManualClock>();
    Comm = std::make_unique<TClientCommunicator>(
        &Udp, "127.0.0.1", port, [this](const std::string&, const std::string& body) { Got.push_back(body); }, "");
    Comm->SetOnProgress([this](const std::string&, int32_t received, int32_t) { Held = received; });
  }

  void Pass(int ms) {
    if (Clock) {
      Clock->Advance(ms);
    } else {
      RunEventsFor(ms);
    }
  }

  // Asks for the invoices, whose answer of `parts` chunks loses one; asks again a while later,
  // as the user or the window would. Time moves on only once the datagrams sent have come in.
  // Returns the bodies delivered.
  std::vector<std::string> AskTwice(int32_t parts) {
    Got.clear();
    Held = 0;
    const uint64_t before = Udp.DeliveredCount();
    Comm->SendWithLengthManagement("", "GRILLEFACTURES");
    EXPECT_TRUE(WaitUntil([&] { return Udp.DeliveredCount() == before + static_cast<uint64_t>(parts) - 1; }));
    EXPECT_EQ(Held, parts - 1);
    Pass(CONST_REASSEMBLY_QUIET_MS + 250);
    EXPECT_TRUE(Got.empty()) << "the first answer lost a part: nothing yet";
    Comm->SendWithLengthManagement("", "GRILLEFACTURES");
    EXPECT_TRUE(WaitUntil([&] { return Udp.DeliveredCount() == before + 2 * static_cast<uint64_t>(parts) - 1; }));
    Pass(CONST_REASSEMBLY_QUIET_MS * 2);  // anything held back has had its quiet time
    return Got;
  }
};

QString AnswerOption(const TempDir& dir, const std::string& name, const std::string& body) {
  return QString::fromStdString("GRILLEFACTURES=" + dir.Write(name, body).string());
}
}  // namespace

// On real UDP, the server's list changes between two requests: answer A loses its tenth part,
// then answer B (one row of that part edited, a byte longer, every later part shifted) comes
// whole. Five rounds: each time B is delivered, alone; never A's parts with B's.
TEST(TClientCommunicator, AListThatChangesBetweenTwoRequestsIsNeverMixedOnRealUdp) {
  TempDir dir;
  const std::string a = InvoiceRows(20);
  std::string b = a;
  const size_t edit = b.find("581,54", 9 * 20000 + 100);
  ASSERT_LT(edit, 10u * 20000u);
  b.replace(edit, 6, "5813,54");
  const size_t n = Cut("GRILLEFACTURES", a).size();
  ASSERT_EQ(Cut("GRILLEFACTURES", b).size(), n);
  QStringList drops;
  for (size_t round = 0; round < 5; ++round) drops << QString::number(round * 2 * n + 10);
  Simulator sim(QStringList{"--answer", AnswerOption(dir, "a", a), "--answer", AnswerOption(dir, "b", b), "--drop",
                            drops.join(',')});
  ASSERT_NE(sim.Port(), 0);
  SimulatorClient client(sim.Port(), true);
  for (size_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::vector<std::string> got = client.AskTwice(static_cast<int32_t>(n));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == b) << "delivered " << got[0].size() << " bytes: " << (got[0] == a ? "A" : "a mix");
  }
}

// On real UDP, two presses while the list changes: the first answer loses its tenth part, and
// the second, asked as soon as the first has come, brings that part with one byte more. Its
// part fills the gap before its shifted parts arrive; the two answers come in one burst, so
// neither is given (a body of the one with the other's part would shift the amounts a byte).
// A third press brings the list whole.
TEST(TClientCommunicator, TwoPressesWhileTheListChangesGiveNoMixOnRealUdp) {
  TempDir dir;
  const std::string a = InvoiceRows(20);
  std::string b = a;
  const size_t edit = b.find("581,54", 9 * 20000 + 100);
  ASSERT_LT(edit, 10u * 20000u);
  b.replace(edit, 6, "5813,54");
  const int32_t n = static_cast<int32_t>(Cut("GRILLEFACTURES", a).size());
  Simulator sim(
      QStringList{"--answer", AnswerOption(dir, "a", a), "--answer", AnswerOption(dir, "b", b), "--drop-part", "1:10"});
  ASSERT_NE(sim.Port(), 0);
  SimulatorClient client(sim.Port(), false);
  client.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return client.Held == n - 1; }));
  client.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return client.Held == n; })) << "the second answer's part filled the gap";
  ASSERT_TRUE(WaitUntil([&] { return client.Comm->ReassembliesInProgress() == 0; })) << "dropped once quiet";
  EXPECT_TRUE(client.Got.empty()) << "delivered " << client.Got[0].size() << " bytes: "
                                  << (client.Got[0] == a   ? "A"
                                      : client.Got[0] == b ? "B"
                                                           : "a mix");
  client.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return !client.Got.empty(); }));
  EXPECT_TRUE(client.Got[0] == a) << "the third answer, served from the first file again";
  EXPECT_EQ(client.Got.size(), 1u);
}

// A server that stops half-way: the parts it sent are dropped after the time-out by the
// connection tick alone, with no other chunk coming, and their memory is given back.
TEST(TClientCommunicator, AnAnswerStoppedHalfWayIsDroppedByTheTick) {
  Link link;
  link.Comm->SetReassemblyTimeoutMs(100);
  link.Ask({"GRILLEFACTURES"});
  link.ToClient(Cut("GRILLEFACTURES", Body(50000))[0]);
  ASSERT_TRUE(link.Settle());
  EXPECT_GT(link.Comm->ReassemblyBytesHeld(), 20000u);
  EXPECT_TRUE(WaitUntil([&] { return link.Comm->ReassembliesInProgress() == 0; }, 3000));
  EXPECT_EQ(link.Comm->ReassemblyBytesHeld(), 0u);
}

// On real UDP, the same answer sent again fills the gap its first sending left.
TEST(TClientCommunicator, TheSameAnswerSentAgainFillsTheGapOnRealUdp) {
  TempDir dir;
  const std::string a = InvoiceRows(20);
  Simulator sim(QStringList{"--answer", AnswerOption(dir, "a", a), "--drop", "7"});
  ASSERT_NE(sim.Port(), 0);
  SimulatorClient client(sim.Port(), false);
  const std::vector<std::string> got = client.AskTwice(20);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == a);
}
#endif
