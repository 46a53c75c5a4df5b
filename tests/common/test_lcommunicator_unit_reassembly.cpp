// The reassembly of chunked answers over a real UDP component: answers that follow one
// another under one identifier, the cap on reassemblies in progress, and the simulator serving
// a list that changes between two requests.

#include <gtest/gtest.h>

#include <QStringList>
#include <set>

#include "lcommunicator_test_link.h"
#include "ledra_test_support.h"

namespace {

// Answer A and answer B: one row edited in A's second part, a byte longer, so that every
// later part is shifted.
struct TwoAnswers {
  std::string A = Body(50000, 1);
  std::string B = A.substr(0, 25000) + "FA56095;5813,54" + A.substr(25014);
  std::vector<std::string> CutA = Cut("GRILLEFACTURES", A);
  std::vector<std::string> CutB = Cut("GRILLEFACTURES", B);
};

constexpr int kQuietMs = 150;

}  // namespace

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
  link.Comm->SetOnProgress([&](const std::string&, int32_t received, int32_t) {
    progress.emplace_back(received, link.Got.size());
  });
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
    body += "FA" + std::to_string(50000 + i) + ";" + std::to_string(10 + i % 18) +
            "/11/2026;0520;SOCIETE " + std::to_string(i) + ";581,54;697,85;0,00;1,5;";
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

// On real UDP and the real clock, the same answer sent again fills the gap its first sending
// left.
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
