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
#include <string_view>
#include <tuple>
#include <utility>

#include "lcommunicator_test_link.h"
#include "lcommunicator_unit.h"
#include "ledra_test_support.h"
#include "link_test_support.h"
#include "tludpcomponent.h"
#include "tsystem.h"
#include "ttimer.h"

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

// On synthetic time: a request on an idle queue is on the wire before any tick; one right
// behind it waits for the tick, which then drains the queue one datagram at a time.
TEST(TClientCommunicator, AnIdleQueueSendsAtOnceABusyOneAtEachTickAndLongMessagesAtOnce) {
  ManualClock clock;
  Link link;
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_TRUE(link.Comm->SendBuffer().empty()) << "sent by the call itself";
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEFACTURES;"});
  EXPECT_EQ(link.Comm->CurReqId(), "GRILLEFACTURES");

  // Back to back: both wait for the tick, then leave one per tick, in order.
  link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_EQ(link.Comm->SendBuffer(), (std::deque<std::string>{"GRILLEAVOIRS;", "GRILLEFACTURES;"}));
  clock.Advance(99);
  EXPECT_EQ(link.Comm->SendBuffer().size(), 2u) << "no tick yet";
  clock.Advance(1);
  EXPECT_EQ(link.Comm->SendBuffer(), std::deque<std::string>{"GRILLEFACTURES;"});
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEAVOIRS;"});
  clock.Advance(100);
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEFACTURES;"});
  // That tick sent a datagram: a request right after it waits for the next one.
  link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
  EXPECT_EQ(link.Comm->SendBuffer().size(), 1u);
  clock.Advance(100);
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEAVOIRS;"});
  // A tick with nothing to send leaves the link idle again.
  clock.Advance(100);
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  EXPECT_EQ(link.Receive(1), std::vector<std::string>{"GRILLEFACTURES;"});

  // 45000 bytes from an empty queue: three chunks pushed out before the call returns.
  link.Comm->SendWithLengthManagement(Body(45000), "BIG");
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  const std::vector<std::string> chunks = link.Receive(3);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[2].size(), std::string("partiel;3;3;BIG;").size() + 5000);
  EXPECT_EQ(link.Comm->CurReqId(), "partiel");

  // With a single message waiting, it leaves first and the last chunk waits for the tick.
  clock.Advance(100);
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
  link.Comm->SendWithLengthManagement(Body(45000), "BIG");
  ASSERT_EQ(link.Comm->SendBuffer().size(), 1u);
  EXPECT_EQ(link.Comm->SendBuffer().front().substr(0, 16), "partiel;3;3;BIG;");
  const std::vector<std::string> order = link.Receive(4);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "GRILLEFACTURES;");
  EXPECT_EQ(order[1], "GRILLEAVOIRS;");
  EXPECT_EQ(order[3].substr(0, 16), "partiel;2;3;BIG;");
  clock.Advance(100);
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
  EXPECT_EQ(link.Receive(1).at(0).substr(0, 16), "partiel;3;3;BIG;");
}

// The same on the real clock: the request behind another leaves on a real send tick.
TEST(TClientCommunicator, TheRealSendTickDrainsTheQueue) {
  Link link;
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
  EXPECT_EQ(link.Comm->SendBuffer().size(), 1u);
  EXPECT_EQ(link.Receive(2, 1000), (std::vector<std::string>{"GRILLEFACTURES;", "GRILLEAVOIRS;"}));
  EXPECT_TRUE(link.Comm->SendBuffer().empty());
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
  link.Ask({"GRILLEAVOIRS", "A"});
  link.ToClient("GRILLEAVOIRS");   // no ";": dropped
  link.ToClient("GRILLEAVOIRS;");  // empty body
  link.ToClient("A;b;c");          // body keeps its ";"
  link.ToClient(";orphan");        // empty identifier: nobody can ask for it
  link.ToClient("");               // empty datagram: dropped
  ASSERT_TRUE(link.Settle(1));
  EXPECT_EQ(link.Got, (std::vector<Answer>{{"GRILLEAVOIRS", ""}, {"A", "b;c"}}));
  EXPECT_TRUE(boxes.Texts().empty());
}

// The receive callback may keep the body it is given without a copy: the shared body is the
// very text it was handed, and there is none outside the callback.
TEST(TClientCommunicator, TheBodyGivenIsSharedDuringTheCallbackOnly) {
  Link link;
  std::vector<bool> same;
  link.OnGot = [&](const std::string&, const std::string& msg) {
    same.push_back(link.Comm->DeliveredBody() != nullptr && link.Comm->DeliveredBody().get() == &msg);
  };
  link.Ask({"A", "GRILLEFACTURES"});
  link.ToClient("A;b;c");
  link.ToClient(Cut("GRILLEFACTURES", Body(50000)));
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(same, (std::vector<bool>{true, true}));
  EXPECT_EQ(link.Comm->DeliveredBody(), nullptr);
}

TEST(TClientCommunicator, ChunksOutOfOrderOrRepeatedGiveOneExactAnswer) {
  Link link;
  const std::string body = Body(50000);
  const std::vector<std::string> c = Cut("ID", body);  // three chunks
  link.Ask({"ID"});
  link.ToClient({c[2], c[0], c[2], c[1], c[1]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("ID", body));

  link.Got.clear();
  link.Ask({"ID"});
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
  link.Ask({"STARS", "STARS"});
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
  link.Ask({"GRILLEFACTURES", "GRILLEAVOIRS"});
  for (size_t i = 0; i < ca.size(); ++i) link.ToClient({cb[i], ca[ca.size() - 1 - i]});
  ASSERT_TRUE(link.Settle());
  ASSERT_EQ(link.Got.size(), 2u);
  std::set<Answer> got(link.Got.begin(), link.Got.end());
  EXPECT_TRUE(got == (std::set<Answer>{{"GRILLEFACTURES", a}, {"GRILLEAVOIRS", b}}));
}

// After an answer that lost a chunk, the next answer under the same identifier is never mixed
// with it: within one burst the two cannot be told apart and neither is given; asked again,
// the list comes whole and alone.
TEST(TClientCommunicator, ALostChunkDoesNotSpoilTheNextAnswer) {
  ManualClock clock;
  Link link;
  link.Ask({"GRILLEFACTURES"}, &clock);
  const std::string oldBody = Body(50000, 1), newBody = Body(50000, 3), shorter = Body(30000, 4);
  std::vector<std::string> old = Cut("GRILLEFACTURES", oldBody);
  link.ToClient({old[0], old[2]});  // chunk 2 lost
  link.ToClient(Cut("GRILLEFACTURES", newBody));
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  EXPECT_TRUE(link.Got.empty());
  clock.Advance(1000);  // past the quiet time and the connection tick
  ASSERT_EQ(link.Comm->ReassembliesInProgress(), 0u) << "dropped once quiet";
  link.ToClient(Cut("GRILLEFACTURES", newBody));
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", newBody));
  link.Got.clear();

  // Another chunk count restarts the reassembly.
  link.ToClient({old[0], old[2]});
  link.ToClient(Cut("GRILLEFACTURES", shorter));
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", shorter));
  link.Got.clear();

  // A stale reassembly goes before a new chunk can complete it: here the fresh answer's
  // last chunk arrives first and would otherwise fill the hole left by the lost one.
  link.Comm->SetReassemblyTimeoutMs(1000);
  link.ToClient({old[0], old[1]});  // chunk 3 lost
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  EXPECT_EQ(link.Comm->ReassembliesInProgress(), 1u);
  clock.Advance(1500);
  std::vector<std::string> fresh = Cut("GRILLEFACTURES", newBody);
  link.ToClient(fresh[2]);
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  EXPECT_TRUE(link.Got.empty()) << "the stale chunks 1 and 2 must not complete the fresh answer";
  link.ToClient({fresh[0], fresh[1]});
  ASSERT_TRUE(link.Settle());
  clock.Advance(300);  // multi-part answers wait for their quiet time
  ASSERT_EQ(link.Got.size(), 1u);
  EXPECT_TRUE(link.Got[0] == Answer("GRILLEFACTURES", newBody));
}

TEST(TClientCommunicator, MalformedChunksAreDroppedWithoutHarmingTheReassembly) {
  ErrorBoxRecorder boxes;
  Link link;
  const std::string body = Body(30000);
  const std::vector<std::string> c = Cut("ID", body);
  link.Ask({"ID"});
  link.ToClient(c[0]);
  link.ToClient({
      "partiel;0;2;ID;zero",
      "partiel;3;2;ID;beyond",
      "partiel;a;2;ID;letter",
      "partiel;2;b;ID;letter",
      "partiel;+2;2;ID;sign",
      "partiel;2;-2;ID;negative",
      "partiel;;2;ID;empty",
      "partiel;2;;ID;empty",
      "partiel;2;2;ID",
      "partiel;2;2",
      "partiel",
      "partiel;",
      "partiel;1;99999999;ID;huge",
      "partiel;2;2147483648;ID;x",
      "partiel;2; 2;ID;blank",
      "partiel;1;3;ID;other count",
  });
  link.ToClient(c[1]);
  // The three without an identifier are dropped as answers nobody asked for.
  ASSERT_TRUE(link.Settle(3));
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
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{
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
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{TMessenger::Join(
                "TClientCommunicator.SendWithLengthManagement : message trop long", static_cast<int64_t>(size))});
}

TEST(TClientCommunicator, FailedConnectionShowsOneBoxAndRetriesSilently) {
  ErrorBoxRecorder boxes;
  ManualClock clock;
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "", 5000, nullptr, "");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"});
  EXPECT_FALSE(comm.IsConnected());
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  for (int second = 1; second <= 3; ++second) {
    clock.Advance(999);
    EXPECT_EQ(udp.ConnectCount(), second);
    clock.Advance(1);
    EXPECT_EQ(udp.ConnectCount(), second + 1) << "a new attempt every second";
  }
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"});
  EXPECT_EQ(comm.SendBuffer().size(), 1u) << "the request waits for the link";
}

// A host name is looked up in the background; when it turns out unknown, that is the link
// failing at creation: one box, then silent retries. A later lookup's failure shows nothing.
TEST(TClientCommunicator, UnknownHostNameShowsOneBoxOnceTheLookupFails) {
  ErrorBoxRecorder boxes;
  int lookups = 0;
  const TLUDPComponent::TLookup previous =
      TLUDPComponent::SetLookup([&](const std::string& host, const TLUDPComponent::TLookupAnswer& answer) {
        EXPECT_EQ(host, "gestion.example");
        ++lookups;
        answer({});
      });
  {
    ManualClock clock;
    TLUDPComponent udp;
    TClientCommunicator comm(&udp, "gestion.example", 5000, nullptr, "");
    EXPECT_TRUE(boxes.Texts().empty()) << "the answer of the lookup is still to come";
    EXPECT_TRUE(WaitUntil([&] { return !boxes.Texts().empty(); }, 3000));
    for (int check = 2; check <= 3; ++check) {
      clock.Advance(1000);
      EXPECT_EQ(lookups, check) << "asked again every second";
      EXPECT_TRUE(WaitUntil([&] { return !udp.LookupPending(); }, 3000));
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"error on connection"});
    EXPECT_FALSE(comm.IsConnected());
  }
  TLUDPComponent::SetLookup(previous);
}

// A send that fails with an error shows one box for the request, even while the box's own
// event loop lets the send tick run, and the queue goes on with what follows.
TEST(TClientCommunicator, LastingSendFailureShowsOneBoxPerRequest) {
  ManualClock clock;
  std::vector<std::string> shown;
  const TErrorBoxHandler previous = TMessenger::SetErrorBoxHandler([&](const std::string& text) {
    shown.push_back(text);
    clock.Advance(400);  // the box stays open a while, as a user would leave it, and the ticks go on
  });
  {
    Link link;
    const std::string hugeId(70000, 'I');  // no datagram can carry it
    // Sent at once; what follows waits in the queue for the ticks.
    link.Comm->SendWithLengthManagement("", "GRILLEAVOIRS");
    link.Comm->SendWithLengthManagement("", hugeId);
    link.Comm->SendWithLengthManagement("", hugeId);
    link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
    clock.Advance(1000);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TMessenger::Join("echec a envoi de ", hugeId + ";"));
    EXPECT_EQ(link.Receive(2), (std::vector<std::string>{"GRILLEAVOIRS;", "GRILLEFACTURES;"}));

    // A long body under that identifier: many failing chunks, still one box.
    link.Comm->SendWithLengthManagement(Body(100000), hugeId);
    clock.Advance(500);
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
    link.ToClient("OTHER;x");  // not asked for: dropped, no time recorded
    ASSERT_TRUE(link.Settle(1));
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
  ManualClock clock;
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  TLUDPComponent udp;
  int calls = 0;
  {
    TClientCommunicator comm(
        &udp, "127.0.0.1", server.localPort(), [&](const std::string&, const std::string&) { ++calls; }, "");
    EXPECT_EQ(clock.Scheduled(), 2u) << "the connection check and the send tick";
    comm.SendWithLengthManagement("", "EARLY");  // sent at once
    comm.SendWithLengthManagement("", "LATE");   // waits for the tick
    ASSERT_EQ(comm.SendBuffer().size(), 1u);
  }
  EXPECT_EQ(clock.Scheduled(), 0u) << "no timer left to fire";
  clock.Advance(1000);
  EXPECT_FALSE(udp.OnReceive);
  EXPECT_FALSE(udp.OnCanSend);
  server.writeDatagram(QByteArray("LATE;"), QHostAddress::LocalHost, udp.LocalPort());
  RunEventsFor(300);
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingDatagrams(); }));
  EXPECT_EQ(Text(server.receiveDatagram().data()), "EARLY;");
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
  link.Ask({"ID", "ONE"});
  link.ToClient({c[2], c[0], c[2], "partiel;9;3;ID;x", "ONE;x", c[1]});
  ASSERT_TRUE(link.Settle());
  using P = std::tuple<std::string, int32_t, int32_t>;
  EXPECT_EQ(progress, (std::vector<P>{{"ID", 1, 3}, {"ID", 2, 3}, {"ID", 3, 3}}));
  ASSERT_EQ(link.Got.size(), 2u);
  EXPECT_TRUE(link.Got[1] == Answer("ID", body));
}

// A send the component refuses (0 bytes accepted) keeps the datagram whole at the head of the
// queue, and the component's can-send event sends it. The system's own refusal cannot be
// provoked on loopback (a UDP datagram leaves the sender's buffer at once), so the refusal is
// the component's link-down answer and the event is raised here as the component raises it.
TEST(TClientCommunicator, ARefusedSendWaitsWholeAndCanSendSendsIt) {
  ErrorBoxRecorder boxes;
  ManualClock clock;
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  TLUDPComponent udp;
  TClientCommunicator comm(&udp, "", 5000, nullptr, "");
  comm.SendWithLengthManagement("", "GRILLEFACTURES");
  clock.Advance(300);  // three send ticks, each refused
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
  const std::string file = dir.Write("times.txt", "B;2\rA;1\r\rC;3").string();
  std::vector<std::string> loaded;
  { loaded = Link(file).Comm->RequestTimes(); }
  EXPECT_EQ(loaded, (std::vector<std::string>{"A;1", "B;2", "C;3"}));
  EXPECT_EQ(ReadFileBytes(file), "A;1\nB;2\nC;3\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
      << "no temporary file left beside it";
}

// A request-times file that cannot be replaced gives one box at destruction.
TEST(TClientCommunicator, RequestTimesThatCannotBeSavedAreReported) {
  ErrorBoxRecorder boxes;
  TempDir dir;
  const std::string file = (dir.Path() / "missing" / "times.txt").string();
  { Link link(file); }
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{TMessenger::Join("TClientCommunicator.Destroy : ecriture impossible de", file, ":",
                                                      "dossier introuvable")});
}

// An answer is taken only under the identifier of a request still awaited: sent and not yet
// answered (for at most a minute), or answered moments ago (a second press, a part sent
// again). Anything else is dropped before the reassembly and the callback, and counted.
TEST(TClientCommunicator, AnswersNobodyAskedForAreDroppedAndCounted) {
  const std::string chunked = Body(30000);
  auto answerOnce = [](Link& link) {
    link.ToClient("GRILLEFACTURES;earlier");
    ASSERT_TRUE(link.Settle());
    ASSERT_EQ(link.Got.size(), 1u);
  };
  const struct {
    const char* name;
    std::function<void(Link&, ManualClock&)> before;  // what happened before the answers come
    bool taken;
  } cases[] = {
      {"no request", [](Link&, ManualClock&) {}, false},
      {"a request for the other list", [](Link& l, ManualClock& c) { l.Ask({"GRILLEAVOIRS"}, &c); }, false},
      {"a request for a longer identifier", [](Link& l, ManualClock& c) { l.Ask({"GRILLEFACTURESX"}, &c); }, false},
      {"a request pending", [](Link& l, ManualClock& c) { l.Ask({"GRILLEFACTURES"}, &c); }, true},
      {"a request pending for a minute",
       [](Link& l, ManualClock& c) {
         l.Ask({"GRILLEFACTURES"}, &c);
         c.Advance(CONST_ANSWER_WAIT_MS);
       },
       true},
      {"a request unanswered for longer",
       [](Link& l, ManualClock& c) {
         l.Ask({"GRILLEFACTURES"}, &c);
         c.Advance(CONST_ANSWER_WAIT_MS + 1);
       },
       false},
      {"a request answered moments ago",
       [&](Link& l, ManualClock& c) {
         l.Ask({"GRILLEFACTURES"}, &c);
         answerOnce(l);
         c.Advance(CONST_ANSWER_GRACE_MS);
       },
       true},
      {"a request answered longer ago",
       [&](Link& l, ManualClock& c) {
         l.Ask({"GRILLEFACTURES"}, &c);
         answerOnce(l);
         c.Advance(CONST_ANSWER_GRACE_MS + 1);
       },
       false},
      {"a second request after one answered long ago",
       [&](Link& l, ManualClock& c) {
         l.Ask({"GRILLEFACTURES"}, &c);
         answerOnce(l);
         c.Advance(CONST_ANSWER_WAIT_MS * 2);
         l.Ask({"GRILLEFACTURES"}, &c);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    Link link;
    int progress = 0;
    link.Comm->SetOnProgress([&](const std::string&, int32_t, int32_t) { ++progress; });
    c.before(link, clock);
    link.Got.clear();
    // A forged list, then a chunked one: three datagrams.
    link.ToClient("GRILLEFACTURES;FA99999;01/11/2026;0520;X;1,00;1,20;0,00;1");
    link.ToClient(Cut("GRILLEFACTURES", chunked));
    ASSERT_TRUE(link.Settle(c.taken ? 0 : 3));
    clock.Advance(300);  // the chunked answer's quiet time
    if (c.taken) {
      ASSERT_EQ(link.Got.size(), 2u);
      EXPECT_TRUE(link.Got[1] == Answer("GRILLEFACTURES", chunked));
      EXPECT_EQ(progress, 2);
    } else {
      EXPECT_TRUE(link.Got.empty());
      EXPECT_EQ(progress, 0) << "parts nobody asked for show no progress";
      EXPECT_EQ(link.Comm->ReassembliesInProgress(), 0u) << "and take no memory";
    }
  }
}

// A server port nobody listens on: the request is told refused, naming the server, and is no
// answer: nothing delivered, no time recorded. The server starts again before the refusal is
// told (the event loop has not run since the send): the request made meanwhile goes out and is
// answered as any. The portable build is not told (Qt's socket hears nothing of it) and sends
// as ever.
TEST(TClientCommunicator, ARefusedRequestIsToldAndIsNoAnswer) {
  const bool told = std::string_view(SystemIOKind()) == "linux";
  ErrorBoxRecorder boxes;
  ManualClock clock;
  Link link;
  std::vector<std::pair<std::string, uint16_t>> refused;
  link.Comm->SetOnRefused([&](const std::string& ip, uint16_t port) { refused.emplace_back(ip, port); });
  const quint16 port = link.Server.localPort();
  link.Server.close();
  link.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  EXPECT_TRUE(link.Comm->SendBuffer().empty()) << "sent at once";
  ASSERT_TRUE(link.Server.bind(QHostAddress::LocalHost, port));
  link.Ask({"GRILLEFACTURES"}, &clock);
  if (told) {
    ASSERT_TRUE(WaitUntil([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, uint16_t>>{{"127.0.0.1", port}}));
  }
  EXPECT_TRUE(link.Got.empty());
  EXPECT_TRUE(link.Comm->RequestTimes().empty());

  link.ToClient("GRILLEFACTURES;FA1");
  ASSERT_TRUE(link.Settle());
  EXPECT_EQ(link.Got, (std::vector<Answer>{{"GRILLEFACTURES", "FA1"}})) << "a refusal told late ends nothing later";
  EXPECT_EQ(refused.size(), told ? 1u : 0u);
  EXPECT_TRUE(boxes.Texts().empty()) << "no send failed";
}
