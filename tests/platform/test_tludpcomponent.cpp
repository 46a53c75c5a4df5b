// The UDP component and the timer, over real sockets on 127.0.0.1 and the real event loop.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "link_test_support.h"
#include "manual_clock.h"
#include "tludpcomponent.h"
#include "tludpreader.h"
#include "tsystem.h"
#include "ttimer.h"

namespace {

// A plain socket standing in for the server.
struct Peer {
  QUdpSocket Socket;
  Peer() { EXPECT_TRUE(Socket.bind(QHostAddress::LocalHost, 0)); }
  quint16 Port() const { return Socket.localPort(); }
  QNetworkDatagram Receive(int ms = 5000) {
    if (!WaitUntil([&] { return Socket.hasPendingDatagrams(); }, ms)) return {};
    return Socket.receiveDatagram();
  }
  // Sends `text` back to whoever sent `request`; the bytes sent.
  qint64 Reply(const QNetworkDatagram& request, const std::string& text) {
    return Socket.writeDatagram(Bytes(text), request.senderAddress(), static_cast<quint16>(request.senderPort()));
  }
};

// Collects what the component delivers.
struct Received {
  std::vector<std::string> Texts;
  int Events = 0;
  void Attach(TLUDPComponent& c) {
    c.OnReceive = [this, &c](TLSocket*) {
      ++Events;
      std::string text;
      const int32_t n = c.GetMessage(text, nullptr);
      EXPECT_EQ(n, static_cast<int32_t>(text.size()));
      std::string again;
      EXPECT_EQ(c.GetMessage(again, nullptr), 0) << "a datagram is handed over once";
      Texts.push_back(text);
    };
  }
};

// A name server under the test's control: records each lookup, answers only when told.
struct Lookups {
  std::vector<std::string> Hosts;
  std::vector<TLUDPComponent::TLookupAnswer> Answers;
  TLUDPComponent::TLookup Previous;
  Lookups() {
    Previous = TLUDPComponent::SetLookup([this](const std::string& host, TLUDPComponent::TLookupAnswer answer) {
      Hosts.push_back(host);
      Answers.push_back(std::move(answer));
    });
  }
  ~Lookups() { TLUDPComponent::SetLookup(std::move(Previous)); }
};

// Ports of 127.0.0.1 that nothing listens on: taken from the system together, then let go.
std::vector<quint16> ClosedPorts(int count) {
  std::vector<std::unique_ptr<QUdpSocket>> sockets;
  std::vector<quint16> ports;
  for (int i = 0; i < count; ++i) {
    sockets.push_back(std::make_unique<QUdpSocket>());
    EXPECT_TRUE(sockets.back()->bind(QHostAddress::LocalHost, 0));
    ports.push_back(sockets.back()->localPort());
  }
  return ports;
}

// Whether this build's system part hears of a refused port: Qt's socket, under the portable
// one, is not told of it when unconnected.
bool TellsRefusals() { return std::string_view(SystemIOKind()) == "linux"; }

}  // namespace

TEST(TLUDPComponent, ConnectFailsOnUnusableAddressOrPort) {
  Lookups lookups;
  TLUDPComponent c;
  struct Case {
    std::string Host;
    uint16_t Port;
  };
  for (const Case& k : {Case{"", 5000}, Case{"   ", 5000}, Case{"127.0.0.1", 0}, Case{"gestion.example", 0},
                        Case{"300.1.2.3", 5000}, Case{"10..1", 5000}}) {
    EXPECT_FALSE(c.Connect(k.Host, k.Port)) << k.Host << ":" << k.Port;
    EXPECT_FALSE(c.Connected());
  }
  EXPECT_EQ(c.ConnectCount(), 6);
  EXPECT_TRUE(lookups.Hosts.empty()) << "nothing worth looking up";
  EXPECT_EQ(c.SendMessage("x", nullptr), 0) << "nothing leaves while the link is down";
  EXPECT_TRUE(c.Connect(" 127.0.0.1 ", 5000));
  EXPECT_TRUE(c.Connected());
  EXPECT_NE(c.LocalPort(), 0);
  EXPECT_TRUE(lookups.Hosts.empty()) << "an address needs no lookup";
}

// A name server that never answers: the GUI thread goes on ticking, the check that repeats
// Connect while the link is down starts no second lookup, and the link comes up (on real UDP)
// once the address is given, from another thread as the system's resolver would.
TEST(TLUDPComponent, ANameIsLookedUpWithoutBlockingTheGuiThread) {
  Lookups lookups;
  Peer peer;
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("gestion.example", peer.Port())) << "the socket is set up at once";
  EXPECT_FALSE(c.Connected()) << "down until the address is known";
  EXPECT_TRUE(c.LookupPending());
  EXPECT_NE(c.LocalPort(), 0);
  EXPECT_EQ(c.SendMessage("early;", nullptr), 0);

  TTimer check;  // as the communicator's connection check, only faster
  check.SetInterval(50);
  check.OnTimer = [&](TTimer*) {
    if (!c.Connected()) {
      EXPECT_TRUE(c.Connect("gestion.example", peer.Port()));
    }
  };
  QTimer tick;
  tick.setInterval(20);
  QElapsedTimer sinceLast;
  qint64 longestGap = 0;
  int ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceLast.restart());
    ++ticks;
  });
  sinceLast.start();
  tick.start();
  RunEventsFor(1000);
  tick.stop();
  EXPECT_LT(longestGap, 500) << "the event loop never stalls";
  EXPECT_GE(ticks, 10);
  EXPECT_GE(c.ConnectCount(), 10);
  EXPECT_EQ(lookups.Hosts, std::vector<std::string>{"gestion.example"}) << "one lookup at a time";
  EXPECT_FALSE(c.Connected());

  std::thread([&] { lookups.Answers[0]({QHostAddress(QStringLiteral("127.0.0.1"))}); }).join();
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  EXPECT_FALSE(c.LookupPending());
  EXPECT_EQ(c.SendMessage("GRILLEFACTURES;", nullptr), 15);
  const QNetworkDatagram request = peer.Receive();
  ASSERT_EQ(request.data(), QByteArray("GRILLEFACTURES;"));
  peer.Socket.writeDatagram(QByteArray("GRILLEFACTURES;x"), request.senderAddress(),
                            static_cast<quint16>(request.senderPort()));
  ASSERT_TRUE(WaitUntil([&] { return got.Events == 1; }));
  EXPECT_EQ(got.Texts, std::vector<std::string>{"GRILLEFACTURES;x"});
  EXPECT_EQ(lookups.Hosts.size(), 1u);
}

// Answers that come too late or name nothing leave the link down, and the next Connect asks again.
TEST(TLUDPComponent, LookupFailuresAndStaleAnswersLeaveTheLinkDown) {
  Lookups lookups;
  Peer peer;
  const QHostAddress loopback(QStringLiteral("127.0.0.1"));
  TLUDPComponent c;
  ASSERT_TRUE(c.Connect("gestion.example", peer.Port()));
  lookups.Answers[0]({});
  ASSERT_TRUE(WaitUntil([&] { return !c.LookupPending(); }));
  EXPECT_FALSE(c.Connected()) << "a name that is not found";
  EXPECT_NE(c.LastError().find("gestion.example"), std::string::npos) << c.LastError();
  lookups.Answers[0]({loopback});  // answering twice changes nothing
  RunEventsFor(50);
  EXPECT_FALSE(c.Connected());

  ASSERT_TRUE(c.Connect("gestion.example", peer.Port()));
  ASSERT_TRUE(c.Connect("autre.example", peer.Port()));
  ASSERT_EQ(lookups.Hosts, (std::vector<std::string>{"gestion.example", "gestion.example", "autre.example"}));
  lookups.Answers[1]({loopback});  // for a host no longer asked for
  RunEventsFor(50);
  EXPECT_FALSE(c.Connected());
  EXPECT_TRUE(c.LookupPending());
  lookups.Answers[2]({QHostAddress(QStringLiteral("::1")), loopback});
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  EXPECT_EQ(c.SendMessage("v4;", nullptr), 3) << "IPv4 is preferred";
  EXPECT_EQ(peer.Receive().data(), QByteArray("v4;"));

  ASSERT_TRUE(c.Connect("troisieme.example", peer.Port()));
  c.Disconnect();
  lookups.Answers[3]({loopback});
  RunEventsFor(50);
  EXPECT_FALSE(c.Connected()) << "a disconnected link ignores the lookup it had started";

  ASSERT_TRUE(c.Connect("gestion.example", peer.Port()));
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  lookups.Answers[4]({QHostAddress(QStringLiteral("127.0.0.9"))});
  RunEventsFor(50);
  EXPECT_FALSE(c.LookupPending()) << "an address given meanwhile wins";
  EXPECT_EQ(c.SendMessage("direct;", nullptr), 7);
  EXPECT_EQ(peer.Receive().data(), QByteArray("direct;"));
}

TEST(TLUDPComponent, ALookupAnsweredAfterTheComponentIsGoneIsIgnored) {
  Lookups lookups;
  {
    TLUDPComponent c;
    ASSERT_TRUE(c.Connect("gestion.example", 5000));
  }
  std::thread([&] { lookups.Answers[0]({QHostAddress(QStringLiteral("127.0.0.1"))}); }).join();
  RunEventsFor(50);
  SUCCEED() << "no call reaches the destroyed component (ASan would catch one)";
}

// Loopback never refuses a datagram, so the refusal is injected at the send: a refusal keeps
// the datagram with the caller and raises OnCanSend once, an error returns -1 and raises nothing.
TEST(TLUDPComponent, ARefusedSendRaisesOnCanSendAndAFailedOneReportsTheError) {
  Peer peer;
  TLUDPComponent c;
  int canSend = 0;
  c.OnCanSend = [&](TLSocket* s) {
    EXPECT_EQ(s, nullptr);
    ++canSend;
  };
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  struct Case {
    int Error;
    int32_t Result;
    int CanSend;
  };
  for (const Case& k : {Case{EAGAIN, 0, 1}, Case{ENOBUFS, 0, 1}, Case{EPERM, -1, 0}, Case{ECONNREFUSED, -1, 0},
                        Case{EHOSTUNREACH, -1, 0}}) {
    int refused = 0;
    const TLUDPComponent::TSendCheck previous =
        TLUDPComponent::SetSendCheck([&](const QHostAddress& to, uint16_t port, size_t size) {
          EXPECT_EQ(to, QHostAddress(QStringLiteral("127.0.0.1")));
          EXPECT_EQ(port, peer.Port());
          EXPECT_EQ(size, 6u);
          ++refused;
          return k.Error;
        });
    canSend = 0;
    EXPECT_EQ(c.SendMessage("head;x", nullptr), k.Result) << k.Error;
    EXPECT_EQ(c.SendMessage("head;x", nullptr), k.Result) << k.Error;
    TLUDPComponent::SetSendCheck(previous);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(WaitUntil([&] { return canSend > 0; }, 300), k.CanSend > 0) << k.Error;
    RunEventsFor(50);
    EXPECT_EQ(canSend, k.CanSend) << "one OnCanSend for refusals in a row; " << k.Error;
    if (k.Result < 0) {
      EXPECT_EQ(c.LastError(), std::strerror(k.Error));
    }
    EXPECT_FALSE(peer.Socket.hasPendingDatagrams()) << "nothing left";
  }
  EXPECT_EQ(c.SendMessage("head;x", nullptr), 6) << "sent once the system takes it";
  EXPECT_EQ(peer.Receive().data(), QByteArray("head;x"));
}

// The suites' guard: a destination outside 127.0.0.0/8 fails the test and nothing leaves.
TEST(TLUDPComponent, TheTestGuardStopsDatagramsLeavingLoopback) {
  TLUDPComponent c;
  ASSERT_TRUE(c.Connect("192.0.2.1", 9));
  int32_t sent = 0;
  EXPECT_NONFATAL_FAILURE(sent = c.SendMessage("x;", nullptr), "outside 127.0.0.0/8");
  EXPECT_EQ(sent, -1);
}

TEST(TLUDPComponent, SendsToThePeerAndDeliversItsAnswersOneEventEach) {
  Peer peer;
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(c.SendMessage("GRILLEFACTURES;", nullptr), 15);
  EXPECT_EQ(c.SendMessage(all, nullptr), 256);
  const QNetworkDatagram first = peer.Receive();
  const QNetworkDatagram second = peer.Receive();
  EXPECT_EQ(first.data(), QByteArray("GRILLEFACTURES;"));
  EXPECT_EQ(second.data(), Bytes(all));
  EXPECT_EQ(first.senderPort(), c.LocalPort());

  for (const std::string& s : {std::string("A;1"), all, std::string("B;")}) {
    peer.Reply(first, s);
  }
  ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == 3; }));
  EXPECT_EQ(got.Events, 3);
  EXPECT_EQ(got.Texts, (std::vector<std::string>{"A;1", all, "B;"}));
}

TEST(TLUDPComponent, ReconnectKeepsTheLocalPortAndRetargetsThePeer) {
  Peer a, b;
  TLUDPComponent c;
  ASSERT_TRUE(c.Connect("127.0.0.1", a.Port()));
  const uint16_t local = c.LocalPort();
  ASSERT_TRUE(c.Connect("127.0.0.1", b.Port()));
  EXPECT_EQ(c.LocalPort(), local);
  EXPECT_EQ(c.SendMessage("to-b;", nullptr), 5);
  EXPECT_EQ(b.Receive().data(), QByteArray("to-b;"));
  EXPECT_FALSE(a.Socket.hasPendingDatagrams());
}

TEST(TLUDPComponent, AnOversizedDatagramIsAnErrorNotARefusal) {
  Peer peer;
  TLUDPComponent c;
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  EXPECT_EQ(c.SendMessage(std::string(70000, 'x'), nullptr), -1);
  EXPECT_FALSE(c.LastError().empty());
}

// The burst arrives while the GUI thread dispatches nothing; the reader thread keeps it.
TEST(TLUDPComponent, LosesNothingOfABurstWhileTheGuiThreadIsBusy) {
  Peer peer;
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  const QNetworkDatagram hello = peer.Receive();
  ASSERT_TRUE(hello.isValid());

  constexpr int kCount = 300;
  std::vector<std::string> sent;
  for (int i = 0; i < kCount; ++i) {
    std::string d = "partiel;" + std::to_string(i + 1) + ";" + std::to_string(kCount) + ";ID;";
    d.append(20000, static_cast<char>('a' + i % 26));
    sent.push_back(d);
  }
  for (const std::string& d : sent) {
    ASSERT_EQ(peer.Reply(hello, d), static_cast<qint64>(d.size()));
  }
  BusyFor(200);
  ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == kCount; }, 10000)) << got.Texts.size();
  EXPECT_EQ(got.Texts, sent) << "every datagram, in order";
  EXPECT_EQ(c.DroppedCount(), 0u);
}

// From empty to the largest UDP payload, each datagram keeps its bytes and its place, over
// several reception buffers (sent in groups, so a small system receive buffer drops nothing).
TEST(TLUDPComponent, DatagramsOfEverySizeArriveWholeAndInOrder) {
  Peer peer;
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  const QNetworkDatagram hello = peer.Receive();
  ASSERT_TRUE(hello.isValid());
  const size_t sizes[] = {0, 1, 65507, 20000, 333};
  std::vector<std::string> sent;
  for (int i = 0; i < 150; ++i) {
    std::string d(sizes[i % 5], '\0');
    for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<char>((k * 7 + static_cast<size_t>(i)) & 0xFF);
    sent.push_back(d);
    ASSERT_EQ(peer.Reply(hello, d), static_cast<qint64>(d.size()));
    if (sent.size() % 10 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == sent.size(); }));
    }
  }
  EXPECT_TRUE(got.Texts == sent) << "every datagram, whole and in order";
  EXPECT_EQ(got.Events, 150);
}

// Asked for more than the system allows an ordinary user, the socket gets at least that limit.
TEST(TLUDPComponent, TheReceiveBufferIsTheLargestTheSystemGrants) {
  TLUDPComponent c;
  EXPECT_EQ(c.ReceiveBufferBytes(), 0) << "no socket yet";
  ASSERT_TRUE(c.Connect("127.0.0.1", 9));
  int limit = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
  ASSERT_GT(limit, 0);
  EXPECT_GE(c.ReceiveBufferBytes(), std::min(limit, 16 * 1024 * 1024));
}

// A handler that runs a nested event loop (a modal box) sees the next datagrams delivered
// inside it, each handed over to its own event.
TEST(TLUDPComponent, NestedEventLoopInAHandlerGetsEachDatagramOnce) {
  Peer peer;
  TLUDPComponent c;
  std::vector<std::string> order;
  bool nested = false;
  c.OnReceive = [&](TLSocket*) {
    std::string text;
    c.GetMessage(text, nullptr);
    order.push_back(text);
    if (!nested) {
      nested = true;
      EXPECT_TRUE(WaitUntil([&] { return order.size() >= 5; }, 5000)) << "later datagrams reach the nested loop";
    }
    std::string after;
    c.GetMessage(after, nullptr);
    EXPECT_TRUE(after.empty());
    order.push_back("end " + text);
  };
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("x;", nullptr), 2);
  const QNetworkDatagram x = peer.Receive();
  for (const char* s : {"1", "2", "3"})
    peer.Socket.writeDatagram(QByteArray(s), x.senderAddress(), static_cast<quint16>(x.senderPort()));
  ASSERT_TRUE(WaitUntil([&] { return order.size() == 6; }));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "end 2", "3", "end 3", "end 1"}));
}

TEST(TTimer, TicksWhileEnabledAndStopsWhenDisabled) {
  TTimer t;
  EXPECT_TRUE(t.GetEnabled());
  EXPECT_EQ(t.GetInterval(), 1000u);
  int ticks = 0;
  TTimer* sender = nullptr;
  t.OnTimer = [&](TTimer* s) {
    ++ticks;
    sender = s;
  };
  t.SetInterval(10);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }, 5000));
  EXPECT_EQ(sender, &t);
  t.SetEnabled(false);
  QCoreApplication::processEvents();
  const int stopped = ticks;
  EXPECT_FALSE(WaitUntil([&] { return ticks > stopped; }, 100)) << "no tick once disabled";
  t.SetEnabled(true);
  t.SetInterval(0);
  EXPECT_FALSE(WaitUntil([&] { return ticks > stopped; }, 100)) << "interval 0 stops it";
}

// On a clock the test moves on, timers fire at their due times and in order, as often as the
// span holds; stopping, a new interval and destruction take effect at once.
TEST(TTimer, OnAManualClockFiresAtEachDueTimeInOrder) {
  ManualClock clock;
  std::vector<std::pair<int64_t, char>> fired;  // time, timer
  TTimer fast;
  fast.SetInterval(100);
  fast.OnTimer = [&](TTimer*) { fired.emplace_back(clock.NowMs(), 'f'); };
  auto slow = std::make_unique<TTimer>();  // 1000 ms, enabled, as created
  slow->OnTimer = [&](TTimer*) { fired.emplace_back(clock.NowMs(), 's'); };
  const int64_t t0 = clock.NowMs();
  clock.Advance(99);
  EXPECT_TRUE(fired.empty());
  clock.Advance(1);
  EXPECT_EQ(fired, (std::vector<std::pair<int64_t, char>>{{t0 + 100, 'f'}}));
  fired.clear();
  clock.Advance(900);
  ASSERT_EQ(fired.size(), 10u);
  // Due at the same time: the slow one was set at the start, the fast one at its last tick.
  EXPECT_EQ(fired[8], (std::pair<int64_t, char>{t0 + 1000, 's'}));
  EXPECT_EQ(fired[9], (std::pair<int64_t, char>{t0 + 1000, 'f'}));
  EXPECT_EQ(clock.NowMs(), t0 + 1000);

  fired.clear();
  fast.SetEnabled(false);
  slow->SetInterval(250);  // counts from now
  clock.Advance(500);
  EXPECT_EQ(fired, (std::vector<std::pair<int64_t, char>>{{t0 + 1250, 's'}, {t0 + 1500, 's'}}));
  fired.clear();
  slow->SetInterval(0);
  fast.SetEnabled(true);
  slow.reset();
  EXPECT_EQ(clock.Scheduled(), 1u);
  clock.Advance(100);
  EXPECT_EQ(fired, (std::vector<std::pair<int64_t, char>>{{t0 + 1600, 'f'}}));

  // A handler that sets a timer within the span sees it fire in the same advance.
  fired.clear();
  TTimer once;
  once.SetEnabled(false);
  once.OnTimer = [&](TTimer* t) {
    fired.emplace_back(clock.NowMs(), 'o');
    t->SetEnabled(false);
  };
  fast.OnTimer = [&](TTimer*) {
    once.SetInterval(30);
    once.SetEnabled(true);
  };
  clock.Advance(150);
  EXPECT_EQ(fired, (std::vector<std::pair<int64_t, char>>{{t0 + 1730, 'o'}}));
}

// A timer that outlives the clock it was made on stops for good.
TEST(TTimer, OutlivingItsManualClockStopsIt) {
  int ticks = 0;
  std::unique_ptr<TTimer> timer;
  {
    ManualClock clock;
    timer = std::make_unique<TTimer>();
    timer->SetInterval(10);
    timer->OnTimer = [&](TTimer*) { ++ticks; };
    clock.Advance(10);
    EXPECT_EQ(ticks, 1);
  }
  timer->SetEnabled(true);
  EXPECT_FALSE(WaitUntil([&] { return ticks > 1; }, 50));
}

// Only the peer given to Connect feeds the link: another host, or another port of the peer's
// own host (any program running beside the server), is dropped and counted.
TEST(TLUDPComponent, DatagramsFromAnotherHostOrPortThanThePeerAreDropped) {
  Peer peer;
  QUdpSocket otherHost;
  ASSERT_TRUE(otherHost.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  QUdpSocket otherPort;
  ASSERT_TRUE(otherPort.bind(QHostAddress::LocalHost, 0));
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("GRILLEFACTURES;", nullptr), 15);
  ASSERT_TRUE(peer.Receive().isValid());

  otherHost.writeDatagram(QByteArray("GRILLEFACTURES;FA99999;forged"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return c.ForeignCount() == 1; }));
  otherPort.writeDatagram(QByteArray("GRILLEFACTURES;FA99998;forged"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return c.ForeignCount() == 2; }));
  // The server's own answer, sent after the forged ones, is the only one delivered.
  peer.Socket.writeDatagram(QByteArray("GRILLEFACTURES;real"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return got.Events == 1; }));
  EXPECT_EQ(got.Texts, std::vector<std::string>{"GRILLEFACTURES;real"});

  // Aimed at another port of the same host: the first port is now the stranger.
  Peer moved;
  ASSERT_TRUE(c.Connect("127.0.0.1", moved.Port()));
  peer.Socket.writeDatagram(QByteArray("GRILLEFACTURES;old"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return c.ForeignCount() == 3; }));
  moved.Socket.writeDatagram(QByteArray("GRILLEFACTURES;new"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return got.Events == 2; }));
  EXPECT_EQ(got.Texts.back(), "GRILLEFACTURES;new");
}

// This suite runs against each build of the system's part: the one it was built with is the
// one that runs.
TEST(TLUDPComponent, TheSystemPartIsTheBuildsOwn) { EXPECT_STREQ(SystemIOKind(), LEDRA_EXPECTED_SYSTEM_IO); }

// The payload as a view is handed over once, as GetMessage does, and is the datagram's bytes.
TEST(TLUDPComponent, AViewOfTheDatagramIsHandedOverOnce) {
  Peer peer;
  TLUDPComponent c;
  std::vector<std::string> got;
  c.OnReceive = [&](TLSocket*) {
    const std::string_view view = c.GetMessageView(nullptr);
    got.emplace_back(view);
    EXPECT_TRUE(c.GetMessageView(nullptr).empty()) << "once";
    std::string again;
    EXPECT_EQ(c.GetMessage(again, nullptr), 0) << "once, whichever way it is taken";
  };
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  const QNetworkDatagram hello = peer.Receive();
  const std::string bytes("a;\0b\xFF!", 6);
  peer.Reply(hello, bytes);
  ASSERT_TRUE(WaitUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got.front(), bytes);
  EXPECT_TRUE(c.GetMessageView(nullptr).empty()) << "nothing outside OnReceive";
}

// The server's socket keeps sending, so the link never goes quiet: a datagram that ends a
// message is handed over all the same, well within the longest a burst waits to be told of.
// Without the rule it would wait that long. A few tries, as the machine may stall one.
TEST(TLUDPComponent, ADatagramEndingAMessageIsHandedOverWhileTheSocketIsBusy) {
  Peer peer;
  TLUDPComponent c;
  std::atomic<bool> ended{false};
  QElapsedTimer flooding;
  qint64 endedAfterMs = -1;
  c.OnReceive = [&](TLSocket*) {
    if (c.GetMessageView(nullptr) == "end;" && !ended.exchange(true)) endedAfterMs = flooding.elapsed();
  };
  c.SetEndsMessage([](std::string_view d) { return d == "end;"; });
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  ASSERT_TRUE(peer.Receive().isValid());

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(c.LocalPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto fd = static_cast<int>(peer.Socket.socketDescriptor());
  std::vector<qint64> tries;
  const qint64 atOnce = CONST_UDP_LONGEST_UNTOLD_MS / 2;
  for (int attempt = 0; attempt < 3 && (tries.empty() || tries.back() >= atOnce); ++attempt) {
    ended = false;
    endedAfterMs = -1;
    std::atomic<bool> stop{false};
    flooding.start();
    std::thread flood([&] {
      // From the peer's own port, so the reader keeps every datagram; one every 20 us, so the
      // socket is never quiet and a reception buffer is not filled (which is told at once too).
      auto next = std::chrono::steady_clock::now();
      for (int n = 0; !stop.load(); ++n) {
        const std::string_view d = n == 100 ? "end;" : "more;";
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        next += std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < next && !stop.load()) {
        }
      }
    });
    const bool delivered = WaitUntil([&] { return ended.load(); }, 2000);
    stop = true;
    flood.join();
    ASSERT_TRUE(delivered);
    tries.push_back(endedAfterMs);
  }
  EXPECT_LT(tries.back(), atOnce) << "ms after the first datagram, in each try: " << ::testing::PrintToString(tries);
}

// After an answer the reception buffers go back to the system once the link has been idle
// for a while on the program's clock, the one being filled included; the next answer takes
// them again and arrives whole.
TEST(TLUDPComponent, TheReceptionBuffersAreLetGoWhenTheLinkIsIdle) {
  ManualClock clock;
  Peer peer;
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  const QNetworkDatagram hello = peer.Receive();
  const auto burst = [&](char fill) {
    got.Texts.clear();
    // Three megabytes: more than one buffer.
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(peer.Reply(hello, std::string(50000, fill)), 50000);
      if (i % 10 == 9) {
        ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == static_cast<size_t>(i + 1); }));
      }
    }
    for (const std::string& text : got.Texts) ASSERT_EQ(text, std::string(50000, fill));
  };
  burst('a');
  EXPECT_GE(c.ReceptionBufferBytes(), size_t{CONST_UDP_BATCH_BYTES});
  clock.Advance(CONST_UDP_IDLE_RELEASE_MS - 1);
  RunEventsFor(20);
  EXPECT_GE(c.ReceptionBufferBytes(), size_t{CONST_UDP_BATCH_BYTES}) << "not before the idle time";
  clock.Advance(1);
  // The buffer being filled goes once the reader thread has let go of it.
  EXPECT_TRUE(WaitUntil([&] { return c.ReceptionBufferBytes() == 0; })) << c.ReceptionBufferBytes();
  burst('b');
  EXPECT_GT(c.ReceptionBufferBytes(), 0u);
  EXPECT_EQ(c.DroppedCount(), 0u);
}

// The server stops between two requests: each datagram sent to the port it left is told
// refused, the second send, right behind the first refusal, does not fail, and what the server
// sent before stopping, and once started again on that port, is delivered as ever. The portable
// build is told nothing and loses nothing either.
TEST(TLUDPComponent, APortNobodyListensOnIsToldRefusedAndNoDatagramIsLost) {
  using Refusal = std::pair<std::string, uint16_t>;
  auto peer = std::make_unique<Peer>();
  const quint16 port = peer->Port();
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  std::vector<Refusal> refused;
  c.OnRefused = [&](const std::string& host, uint16_t p) { refused.emplace_back(host, p); };
  ASSERT_TRUE(c.Connect("127.0.0.1", port));
  ASSERT_EQ(c.SendMessage("hello;", nullptr), 6);
  const QNetworkDatagram hello = peer->Receive();
  ASSERT_EQ(peer->Reply(hello, "before;1"), 8);
  peer.reset();

  EXPECT_EQ(c.SendMessage("GRILLEFACTURES;", nullptr), 15);
  EXPECT_EQ(c.SendMessage("GRILLEAVOIRS;", nullptr), 13);
  if (TellsRefusals()) {
    ASSERT_TRUE(WaitUntil([&] { return refused.size() == 2; })) << refused.size();
    EXPECT_EQ(refused, (std::vector<Refusal>{{"127.0.0.1", port}, {"127.0.0.1", port}}));
  }

  QUdpSocket restarted;
  ASSERT_TRUE(restarted.bind(QHostAddress::LocalHost, port));
  restarted.writeDatagram(QByteArray("after;2"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == 2; }));
  EXPECT_EQ(got.Texts, (std::vector<std::string>{"before;1", "after;2"})) << "a refusal is no datagram";
  EXPECT_EQ(c.RefusedCount(), refused.size());
  if (!TellsRefusals()) {
    EXPECT_TRUE(refused.empty()) << "the portable build cannot tell";
  }
  EXPECT_EQ(c.SendMessage("again;", nullptr), 6);
  ASSERT_TRUE(WaitUntil([&] { return restarted.hasPendingDatagrams(); }));
  EXPECT_EQ(restarted.receiveDatagram().data(), QByteArray("again;"));
}

// Only the peer's refusal counts: a datagram sent elsewhere and refused says nothing of the
// server. Sent first, its refusal is read first, so once the peer's is told the other one has
// been passed over.
TEST(TUdpReader, OnlyThePeersRefusalIsTold) {
  if (!TellsRefusals()) GTEST_SKIP() << "Qt's socket is not told of a refused port when unconnected";
  using Refusal = std::pair<TUdpHostKey, uint16_t>;
  std::mutex mutex;
  std::vector<Refusal> refused;
  TUdpReader reader([] {},
                    [&](const TUdpHostKey& to, uint16_t port) {
                      std::lock_guard lock(mutex);
                      refused.emplace_back(to, port);
                    });
  std::string error;
  ASSERT_TRUE(reader.Open(error)) << error;
  TUdpHostKey loopback{};
  loopback[10] = loopback[11] = 0xFF;
  loopback[12] = 127;
  loopback[15] = 1;
  const std::vector<quint16> ports = ClosedPorts(2);
  const uint16_t other = ports[0];
  const uint16_t server = ports[1];
  reader.SetPeer(loopback, server);
  EXPECT_EQ(reader.Send(loopback, other, 0, "x;", 2), 0);
  EXPECT_EQ(reader.Send(loopback, server, 0, "x;", 2), 0) << "the other's refusal does not fail this send";
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mutex);
    return !refused.empty();
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(refused, (std::vector<Refusal>{{loopback, server}}));
}
