// The client communicator over a real UDP component, against a plain socket on 127.0.0.1
// that plays the server, so each datagram can be shaped exactly.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "lcommunicator_unit.h"
#include "ledra_test_support.h"
#include "link_test_support.h"
#include "tludpcomponent.h"
#include "ttimer.h"

namespace {

std::string Chunk(int k, int n, const std::string& id, const std::string& slice) {
  return "partiel;" + std::to_string(k) + ";" + std::to_string(n) + ";" + id + ";" + slice;
}

// The cutting rule written out independently of the code under test.
std::vector<std::string> Cut(const std::string& id, const std::string& body) {
  if (body.size() <= 20000) return {id + ";" + body};
  const int n = static_cast<int>(body.size() / 20000) + 1;
  std::vector<std::string> out;
  for (int k = 1; k <= n; ++k) {
    const size_t from = static_cast<size_t>(k - 1) * 20000;
    out.push_back(Chunk(k, n, id, from < body.size() ? body.substr(from, 20000) : ""));
  }
  return out;
}

// Body bytes that differ from one position to the next and include ";" and "**".
std::string Body(size_t size, char salt = 0) {
  std::string s(size, ' ');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>("ab;*\xE9Z\"\n"[(i * 7 + i / 13 + salt) % 8]);
  return s;
}

using Answer = std::pair<std::string, std::string>;

// A communicator and a socket playing the server, with every delivered answer recorded.
struct Link {
  QUdpSocket Server;
  TLUDPComponent Udp;
  std::vector<Answer> Got;
  std::unique_ptr<TClientCommunicator> Comm;

  explicit Link(const std::string& timesFile = "") {
    EXPECT_TRUE(Server.bind(QHostAddress::LocalHost, 0));
    Comm = std::make_unique<TClientCommunicator>(
        &Udp, "127.0.0.1", Server.localPort(),
        [this](const std::string& id, const std::string& msg) { Got.emplace_back(id, msg); }, timesFile);
  }

  // Datagrams the server has received, waiting for `count` of them.
  std::vector<std::string> Receive(size_t count, int ms = 5000) {
    std::vector<std::string> out;
    WaitUntil([&] {
      while (Server.hasPendingDatagrams()) out.push_back(Text(Server.receiveDatagram().data()));
      return out.size() >= count;
    }, ms);
    return out;
  }

  void ToClient(const std::string& datagram) {
    Server.writeDatagram(Bytes(datagram), QHostAddress::LocalHost, Udp.LocalPort());
  }
  void ToClient(const std::vector<std::string>& datagrams) {
    for (const std::string& d : datagrams) ToClient(d);
  }

  // Sends a closing single message and waits for it: everything sent before it has then
  // been handled, since datagrams are delivered in arrival order.
  bool Settle() {
    const size_t before = Got.size();
    ToClient("SETTLE;");
    if (!WaitUntil([&] { return Got.size() > before && Got.back().first == "SETTLE"; })) return false;
    Got.pop_back();
    return true;
  }
};

}  // namespace

// Each size on both sides of a chunk boundary: the datagrams the client sends are exactly
// the cutting rule's, and the same datagrams coming back deliver the body byte for byte.
TEST(TClientCommunicator, CutsAndReassemblesAtEveryChunkBoundary) {
  ErrorBoxRecorder boxes;
  Link link;
  for (size_t size : {0u, 1u, 19999u, 20000u, 20001u, 39999u, 40000u, 40001u, 45000u, 60000u}) {
    SCOPED_TRACE(size);
    const std::string body = Body(size, static_cast<char>(size % 5));
    const std::vector<std::string> expected = Cut("LIST", body);
    link.Comm->SendWithLengthManagement(body, "LIST");
    const std::vector<std::string> sent = link.Receive(expected.size());
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(sent[i] == expected[i]) << "datagram " << i + 1;
    link.Got.clear();
    link.ToClient(sent);
    ASSERT_TRUE(WaitUntil([&] { return !link.Got.empty(); }));
    ASSERT_TRUE(link.Settle());
    ASSERT_EQ(link.Got.size(), 1u);
    EXPECT_EQ(link.Got[0].first, "LIST");
    EXPECT_TRUE(link.Got[0].second == body);
    EXPECT_EQ(link.Comm->ReassembliesInProgress(), 0u);
  }
  // 20000 bytes travel as one message; 40000 as three chunks, the last with an empty slice.
  EXPECT_EQ(Cut("LIST", Body(20000)).size(), 1u);
  EXPECT_EQ(Cut("LIST", Body(40000)).back(), "partiel;3;3;LIST;");
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TClientCommunicator, QueueSendsOneDatagramPerTickAndLongMessagesAtOnce) {
  Link link;
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_EQ(link.Comm->SendBuffer().size(), 1u) << "queued, not sent by the call itself";
  EXPECT_EQ(link.Comm->SendBuffer().front(), "GRILLEFACTURES;");
  // The send tick takes it out, with no other event needed.
  EXPECT_EQ(link.Receive(1, 1000), std::vector<std::string>{"GRILLEFACTURES;"});
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  EXPECT_EQ(link.Comm->CurReqId(), "GRILLEFACTURES");

  // 45000 bytes from an empty queue: three chunks pushed out before the call returns.
  link.Comm->SendWithLengthManagement(Body(45000), "BIG");
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  const std::vector<std::string> chunks = link.Receive(3);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[2].size(), std::string("partiel;3;3;BIG;").size() + 5000);
  EXPECT_EQ(link.Comm->CurReqId(), "partiel");

  // With a single message waiting, it leaves first and the last chunk waits for the tick.
  link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
  link.Comm->SendWithLengthManagement(Body(45000), "BIG");
  ASSERT_EQ(link.Comm->SendBuffer().size(), 1u);
  EXPECT_EQ(link.Comm->SendBuffer().front().substr(0, 16), "partiel;3;3;BIG;");
  const std::vector<std::string> order = link.Receive(4);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "GRILLEAVOIRS;");
  EXPECT_EQ(order[3].substr(0, 16), "partiel;3;3;BIG;");
}

TEST(TClientCommunicator, TwoQuickIdenticalRequestsGiveTwoAnswers) {
  Link link;
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  const std::vector<std::string> requests = link.Receive(2);
  EXPECT_EQ(requests, (std::vector<std::string>{"GRILLEFACTURES;", "GRILLEFACTURES;"}));
  const std::string body = Body(30000);
  link.ToClient(Cut("GRILLEFACTURES", body));
  link.ToClient(Cut("GRILLEFACTURES", body));
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 2u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", body));
  EXPECT_TRUE(link.Got[1] == Answer("GRILLEFACTURES", body));
}

TEST(TClientCommunicator, DeliversSingleMessagesAndDropsTextsWithoutSeparator) {
  ErrorBoxRecorder boxes;
  Link link;
  link.ToClient("GRILLEAVOIRS");     // no ";": dropped
  link.ToClient("GRILLEAVOIRS;");    // empty body
  link.ToClient("A;b;c");            // body keeps its ";"
  link.ToClient(";orphan");          // empty identifier: the callback decides
  link.ToClient("");                 // empty datagram: dropped
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Got, (std::vector<Answer>{{"GRILLEAVOIRS", ""}, {"A", "b;c"}, {"", "orphan"}}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TClientCommunicator, ChunksOutOfOrderOrRepeatedGiveOneExactAnswer) {
  Link link;
  const std::string body = Body(50000);
  const std::vector<std::string> c = Cut("ID", body);  // three chunks
  link.ToClient({c[2], c[0], c[2], c[1], c[1]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("ID", body));

  link.Got.clear();
  link.ToClient({c[1], c[0]});  // 2 then 1, the last chunk missing
  ASSERT_TRUE(link.Settle());
  EXPECT_TRUE(link.Got.empty());
  link.ToClient(c[2]);
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("ID", body));
}

// A slice that is exactly "**" is a slice like any other.
TEST(TClientCommunicator, ASliceOfTwoAsterisksCompletesItsMessage) {
  Link link;
  const std::string body = std::string(20000, 'x') + "**";
  const std::vector<std::string> c = Cut("STARS", body);
  ASSERT_EQ(c.size(), 2u);
  link.ToClient({c[0], c[1]});
  link.ToClient({c[1], c[0]});
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Got, (std::vector<Answer>{{"STARS", body}, {"STARS", body}}));
}

TEST(TClientCommunicator, TwoLongAnswersInterleavedStayApart) {
  Link link;
  const std::string a = Body(65000, 1), b = Body(65000, 2);
  const std::vector<std::string> ca = Cut("GRILLEFACTURES", a), cb = Cut("GRILLEAVOIRS", b);
  ASSERT_EQ(ca.size(), cb.size());
  for (size_t i = 0; i < ca.size(); ++i) link.ToClient({cb[i], ca[ca.size() - 1 - i]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 2u);
  std::set<Answer> got(link.Got.begin(), link.Got.end());
  EXPECT_TRUE(got == (std::set<Answer>{{"GRILLEFACTURES", a}, {"GRILLEAVOIRS", b}}));
}

// After an answer that lost a chunk, the next answer under the same identifier comes whole
// and alone: never a mix of the two lists.
TEST(TClientCommunicator, ALostChunkDoesNotSpoilTheNextAnswer) {
  Link link;
  const std::string oldBody = Body(50000, 1), newBody = Body(50000, 3), shorter = Body(30000, 4);
  std::vector<std::string> old = Cut("GRILLEFACTURES", oldBody);
  link.ToClient({old[0], old[2]});  // chunk 2 lost
  link.ToClient(Cut("GRILLEFACTURES", newBody));
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", newBody));
  link.Got.clear();

  // Another chunk count restarts the reassembly.
  link.ToClient({old[0], old[2]});
  link.ToClient(Cut("GRILLEFACTURES", shorter));
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", shorter));
  link.Got.clear();

  // A stale reassembly goes before a new chunk can complete it: here the fresh answer's
  // last chunk arrives first and would otherwise fill the hole left by the lost one.
  link.Comm->SetReassemblyTimeoutMs(1000);
  link.ToClient({old[0], old[1]});  // chunk 3 lost
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 1u);
  RunEventsFor(1500);
  std::vector<std::string> fresh = Cut("GRILLEFACTURES", newBody);
  link.ToClient(fresh[2]);
  ASSERT_TRUE(link.Settle());
  EXPECT_TRUE(link.Got.empty()) << "the stale chunks 1 and 2 must not complete the fresh answer";
  link.ToClient({fresh[0], fresh[1]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", newBody));
}

TEST(TClientCommunicator, MalformedChunksAreDroppedWithoutHarmingTheReassembly) {
  ErrorBoxRecorder boxes;
  Link link;
  const std::string body = Body(30000);
  const std::vector<std::string> c = Cut("ID", body);
  link.ToClient(c[0]);
  link.ToClient({
      "partiel;0;2;ID;zero",       "partiel;3;2;ID;beyond",     "partiel;a;2;ID;letter",
      "partiel;2;b;ID;letter",     "partiel;+2;2;ID;sign",      "partiel;2;-2;ID;negative",
      "partiel;;2;ID;empty",       "partiel;2;;ID;empty",       "partiel;2;2;ID",
      "partiel;2;2",               "partiel",                    "partiel;",
      "partiel;1;99999999;ID;huge", "partiel;2;2147483648;ID;x", "partiel;2; 2;ID;blank",
      "partiel;1;3;ID;other count",
  });
  link.ToClient(c[1]);
  ASSERT_TRUE(link.Settle());
  // The chunk with another count restarted the reassembly; what follows it still counts.
  EXPECT_TRUE(link.Got.empty());
  link.ToClient({c[0], c[1]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("ID", body));

  link.Got.clear();
  link.ToClient(c[0]);
  link.ToClient({"partiel;0;2;ID;zero", "partiel;3;2;ID;x", "partiel;x;2;ID;y", "partiel;2;2;ID"});
  link.ToClient(c[1]);
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("ID", body));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TClientCommunicator, IdentifierWithSemicolonIsReportedAndSentAnyway) {
  ErrorBoxRecorder boxes;
  Link link;
  link.Comm->SendWithLengthManagement("x", "A;B");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                               "TClientCommunicator.SendWithLengthManagement : Id ne doit pas contenir de point virgule"});
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"A;B;x"});
  // The answer's identifier is what comes before the first ";".
  link.ToClient("A;B;x");
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Got, (std::vector<Answer>{{"A", "B;x"}}));
}

TEST(TClientCommunicator, EmptyIdentifierBecomesTenLettersFromAToY) {
  Link link;
  link.Comm->SendWithLengthManagement("ping", "");
  const std::vector<std::string> sent = link.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 15u);
  EXPECT_EQ(sent[0].substr(10), ";ping");
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = link.Comm->NewReqId();
    ASSERT_EQ(id.size(), 10u);
    for (char ch : id) {
      ASSERT_TRUE(ch >= 'A' && ch <= 'Y') << id;
      seen.insert(ch);
    }
  }
  EXPECT_EQ(seen.size(), 25u) << "every letter from A to Y turns up";
}

// No body is cut into more than 9999 chunks, and 10000 chunks begin at 9999 x 20000 bytes.
// The link is down, so a body accepted by mistake would stay queued.
TEST(TClientCommunicator, ABodyOf10000ChunksIsRefused) {
  ErrorBoxRecorder boxes;
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "", 5000, nullptr, "");
  boxes.Clear();
  const size_t size = 9999u * 20000u;
  comm.SendWithLengthManagement(std::string(size, 'x'), "BIG");
  EXPECT_TRUE(comm.SendBuffer().empty());
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TMessenger::Join(
                               "TClientCommunicator.SendWithLengthManagement : message trop long",
                               static_cast<int64_t>(size))});
}

TEST(TClientCommunicator, FailedConnectionShowsOneBoxAndRetriesSilently) {
  ErrorBoxRecorder boxes;
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "", 5000, nullptr, "");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"});
  EXPECT_FALSE(comm.IsConnected());
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_TRUE(WaitUntil([&] { return udp.ConnectCount() >= 4; }, 8000)) << "a new attempt every second";
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"});
  EXPECT_EQ(comm.SendBuffer().size(), 1u) << "the request waits for the link";
}

// A send that fails with an error shows one box for the request, even while the box's own
// event loop lets the send tick run, and the queue goes on with what follows.
TEST(TClientCommunicator, LastingSendFailureShowsOneBoxPerRequest) {
  std::vector<std::string> shown;
  const TErrorBoxHandler previous = TMessenger::SetErrorBoxHandler([&](const std::string& text) {
    shown.push_back(text);
    RunEventsFor(400);  // the box stays open a while, as a user would leave it
  });
  {
    Link link;
    const std::string hugeId(70000, 'I');  // no datagram can carry it
    link.Comm->SendWithLengthManagement("", hugeId);
    link.Comm->SendWithLengthManagement("", hugeId);
    link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
    RunEventsFor(1000);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TMessenger::Join("echec a envoi de ", hugeId + ";"));
    EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEFACTURES;"});

    // A long body under that identifier: many failing chunks, still one box.
    link.Comm->SendWithLengthManagement(Body(100000), hugeId);
    RunEventsFor(500);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(link.Comm->SendBuffer().empty());
  }
  TMessenger::SetErrorBoxHandler(previous);
}

TEST(TClientCommunicator, RequestTimesAreKeptPerIdentifierAndSaved) {
  TempDir dir;
  const std::string file = dir.File("times.txt").string();
  dir.Write("times.txt", "ZZZ;5\r\nGRILLEAVOIRS;7\n\nGRILLE0;9\n");
  {
    Link link(file);
    EXPECT_EQ(link.Comm->RequestTimes(), (std::vector<std::string>{"GRILLE0;9", "GRILLEAVOIRS;7", "ZZZ;5"}));
    link.Comm->SendWithLengthManagement("", "GRILLE");
    ASSERT_EQ(link.Receive(1).size(), 1u);
    link.ToClient("GRILLE;x");
    link.ToClient("OTHER;x");  // not the last request: no time recorded
    ASSERT_TRUE(link.Settle());
    link.Comm->SendWithLengthManagement("", "GRILLE");
    ASSERT_EQ(link.Receive(1).size(), 1u);
    link.ToClient("GRILLE;y");
    ASSERT_TRUE(link.Settle());
    const std::vector<std::string>& times = link.Comm->RequestTimes();
    ASSERT_EQ(times.size(), 4u) << "one entry per identifier; the longer ones sharing its start stay";
    EXPECT_EQ(times[0], "GRILLE0;9");
    EXPECT_EQ(times[1].substr(0, 7), "GRILLE;");
    const int ms = std::stoi(times[1].substr(7));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(times[2], "GRILLEAVOIRS;7");
    EXPECT_EQ(times[3], "ZZZ;5");
  }
  const std::string saved = ReadFileBytes(file);
  EXPECT_EQ(saved.substr(0, 10), "GRILLE0;9\n");
  EXPECT_NE(saved.find("\nGRILLEAVOIRS;7\nZZZ;5\n"), std::string::npos) << saved;
}

TEST(TClientCommunicator, NoFileNameMeansNothingReadOrWritten) {
  TempDir dir;
  WorkingDir cwd(dir.Path());
  {
    Link link;
    link.Comm->SendWithLengthManagement("", "X");
    ASSERT_EQ(link.Receive(1).size(), 1u);
    link.ToClient("X;");
    ASSERT_TRUE(link.Settle());
    EXPECT_EQ(link.Comm->RequestTimes().size(), 1u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(TClientCommunicator, DestroyUnbindsTheComponentAndStopsTheTimers) {
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  TLUDPComponent udp;
  int calls = 0;
  {
    TClientCommunicator comm(&udp, "127.0.0.1", server.localPort(),
                             [&](const std::string&, const std::string&) { ++calls; }, "");
    comm.SendWithLengthManagement("", "LATE");
  }
  EXPECT_FALSE(udp.OnReceive);
  EXPECT_FALSE(udp.OnCanSend);
  server.writeDatagram(QByteArray("LATE;"), QHostAddress::LocalHost, udp.LocalPort());
  RunEventsFor(300);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(server.hasPendingDatagrams()) << "the queued request died with the communicator";
}

// Progress comes per accepted chunk with the distinct parts held; a repeated chunk, a single
// message and a malformed chunk report nothing.
TEST(TClientCommunicator, ReportsTheProgressOfAChunkedAnswer) {
  Link link;
  std::vector<std::tuple<std::string, int32_t, int32_t>> progress;
  link.Comm->SetOnProgress([&](const std::string& id, int32_t received, int32_t expected) {
    progress.emplace_back(id, received, expected);
  });
  const std::string body = Body(50000);
  const std::vector<std::string> c = Cut("ID", body);
  link.ToClient({c[2], c[0], c[2], "partiel;9;3;ID;x", "ONE;x", c[1]});
  ASSERT_TRUE(link.Settle());
  using P = std::tuple<std::string, int32_t, int32_t>;
  EXPECT_EQ(progress, (std::vector<P>{{"ID", 1, 3}, {"ID", 2, 3}, {"ID", 3, 3}}));
  ASSERT_EQ(link.Got.size(), 2u);
  EXPECT_TRUE(link.Got[1] == Answer("ID", body));
}

// --- Answers that follow one another under one identifier -----------------------------------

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

// The issue this guards against: an answer that lost a part, then another answer under the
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
    Link link;
    link.Comm->SetReassemblyQuietMs(kQuietMs);
    link.ToClient(c.first);
    ASSERT_TRUE(link.Settle());
    RunEventsFor(kQuietMs + 100);  // the later answer comes after a silence, as a new request's would
    link.ToClient(c.later);
    ASSERT_TRUE(link.Settle());
    RunEventsFor(kQuietMs * 3);  // anything held back has had its quiet time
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
  Link link;
  link.Comm->SetReassemblyQuietMs(kQuietMs);
  std::vector<std::pair<int32_t, size_t>> progress;  // parts held, answers delivered by then
  link.Comm->SetOnProgress([&](const std::string&, int32_t received, int32_t) {
    progress.emplace_back(received, link.Got.size());
  });
  link.ToClient({t.CutA[0], t.CutA[2]});
  ASSERT_TRUE(link.Settle());
  RunEventsFor(kQuietMs + 100);
  link.ToClient(t.CutA[1]);
  ASSERT_TRUE(WaitUntil([&] { return progress.size() == 3; }));
  EXPECT_EQ(progress.back(), (std::pair<int32_t, size_t>{3, 0})) << "complete, not yet delivered";
  ASSERT_TRUE(WaitUntil([&] { return link.Got.size() == 1; }));
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", t.A));
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 0u);

  link.Got.clear();
  progress.clear();
  link.ToClient({t.CutA[0], t.CutA[2]});
  ASSERT_TRUE(link.Settle());
  RunEventsFor(kQuietMs + 100);
  link.ToClient({t.CutB[1], t.CutB[2]});  // B's part 2 fills the hole, its part 3 disagrees
  ASSERT_TRUE(link.Settle());
  RunEventsFor(kQuietMs * 3);
  EXPECT_TRUE(link.Got.empty());
  using P = std::pair<int32_t, size_t>;
  EXPECT_EQ(progress, (std::vector<P>{{1, 0}, {2, 0}, {3, 0}, {2, 0}})) << "A's two parts dropped";
  link.ToClient(t.CutB[0]);  // part 1 of B, the same bytes as A's: B alone is whole
  ASSERT_TRUE(WaitUntil([&] { return link.Got.size() == 1; }));
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", t.B));
}

// Sixteen answers in progress at once; a seventeenth identifier drops the one that has waited
// longest for a chunk, whatever its name, and only that one.
TEST(TClientCommunicator, TheSeventeenthReassemblyDropsTheOneIdleLongest) {
  Link link;
  const std::string body = Body(30000);
  auto cut = [&](const std::string& id) { return Cut(id, body); };  // two chunks each
  std::vector<std::string> ids = {"Z00", "Y01"};
  for (int i = 2; i < 16; ++i) ids.push_back("X" + std::to_string(10 + i));
  // Z00 first, then Y01, then the others; Z00 then gets another chunk and is no longer the
  // oldest. Each step is a few milliseconds apart so that "longest" is not a tie.
  link.ToClient(cut("Z00")[0]);
  ASSERT_TRUE(link.Settle());
  RunEventsFor(20);
  link.ToClient(cut("Y01")[0]);
  ASSERT_TRUE(link.Settle());
  RunEventsFor(20);
  for (size_t i = 2; i < ids.size(); ++i) link.ToClient(cut(ids[i])[0]);
  ASSERT_TRUE(link.Settle());
  RunEventsFor(20);
  link.ToClient(cut("Z00")[0]);  // the same chunk again: the reassembly is still alive
  ASSERT_TRUE(link.Settle());
  RunEventsFor(20);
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

// A send the component refuses (0 bytes accepted) keeps the datagram whole at the head of the
// queue, and the component's can-send event sends it. The system's own refusal cannot be
// provoked on loopback (a UDP datagram leaves the sender's buffer at once), so the refusal is
// the component's link-down answer and the event is raised here as the component raises it.
TEST(TClientCommunicator, ARefusedSendWaitsWholeAndCanSendSendsIt) {
  ErrorBoxRecorder boxes;
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "", 5000, nullptr, "");
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  RunEventsFor(300);  // a few send ticks, each refused
  ASSERT_EQ(comm.SendBuffer().size(), 1u);
  EXPECT_EQ(comm.SendBuffer().front(), "GRILLEFACTURES;");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"}) << "a refusal is no failure";

  ASSERT_TRUE(udp.Connect("127.0.0.1", server.localPort()));
  ASSERT_TRUE(udp.OnCanSend);
  udp.OnCanSend(nullptr);
  EXPECT_TRUE(comm.SendBuffer().empty()) << "sent by the event itself, not by a later tick";
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingDatagrams(); }));
  EXPECT_EQ(Text(server.receiveDatagram().data()), "GRILLEFACTURES;");
}

// The request-times file ends a line at a lone CR too, and is replaced whole.
TEST(TClientCommunicator, RequestTimesFileEndsALineAtALoneCr) {
  TempDir dir;
  const std::string file = dir.File("times.txt").string();
  dir.Write("times.txt", "B;2\rA;1\r\rC;3");
  {
    Link link(file);
    EXPECT_EQ(link.Comm->RequestTimes(), (std::vector<std::string>{"A;1", "B;2", "C;3"}));
  }
  EXPECT_EQ(ReadFileBytes(file), "A;1\nB;2\nC;3\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"times.txt"});
}

// A request-times file that cannot be replaced gives one box at destruction.
TEST(TClientCommunicator, RequestTimesThatCannotBeSavedAreReported) {
  ErrorBoxRecorder boxes;
  TempDir dir;
  const std::string file = (dir.Path() / "missing" / "times.txt").string();
  { Link link(file); }
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TMessenger::Join("TClientCommunicator.Destroy : ecriture impossible de", file)});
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
  Simulator sim(QStringList{"--answer", QString::fromStdString("GRILLEFACTURES=" + dir.Write("a", a).string()),
                            "--answer", QString::fromStdString("GRILLEFACTURES=" + dir.Write("b", b).string()),
                            "--drop", drops.join(',')});
  ASSERT_NE(sim.Port(), 0);
  TLUDPComponent udp;
  std::vector<std::string> got;
  TClientCommunicator comm(&udp, "127.0.0.1", sim.Port(),
                           [&](const std::string&, const std::string& body) { got.push_back(body); }, "");
  int32_t held = 0;
  comm.SetOnProgress([&](const std::string&, int32_t received, int32_t) { held = received; });
  for (size_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    held = 0;
    comm.SendWithLengthManagement("", "GRILLEFACTURES");
    ASSERT_TRUE(WaitUntil([&] { return held == static_cast<int32_t>(n) - 1; }));
    RunEventsFor(CONST_REASSEMBLY_QUIET_MS + 250);  // the user or the window asks again later
    EXPECT_TRUE(got.empty()) << "A lost a part: nothing yet";
    comm.SendWithLengthManagement("", "GRILLEFACTURES");
    ASSERT_TRUE(WaitUntil([&] { return !got.empty(); }));
    RunEventsFor(CONST_REASSEMBLY_QUIET_MS * 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == b) << "delivered " << got[0].size() << " bytes, neither A nor B: "
                             << (got[0] == a ? "A" : "a mix");
    got.clear();
  }
}

// On real UDP, the same answer sent again fills the gap its first sending left.
TEST(TClientCommunicator, TheSameAnswerSentAgainFillsTheGapOnRealUdp) {
  TempDir dir;
  const std::string a = InvoiceRows(20);
  Simulator sim(QStringList{"--answer", QString::fromStdString("GRILLEFACTURES=" + dir.Write("a", a).string()),
                            "--drop", "7"});
  ASSERT_NE(sim.Port(), 0);
  TLUDPComponent udp;
  std::vector<std::string> got;
  TClientCommunicator comm(&udp, "127.0.0.1", sim.Port(),
                           [&](const std::string&, const std::string& body) { got.push_back(body); }, "");
  int32_t held = 0;
  comm.SetOnProgress([&](const std::string&, int32_t received, int32_t) { held = received; });
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return held == 19; }));
  RunEventsFor(CONST_REASSEMBLY_QUIET_MS + 250);
  EXPECT_TRUE(got.empty());
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return !got.empty(); }));
  RunEventsFor(CONST_REASSEMBLY_QUIET_MS * 2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == a);
}
#endif
