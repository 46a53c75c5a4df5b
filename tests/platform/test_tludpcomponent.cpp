// The UDP component and the timer, over real sockets on 127.0.0.1 and the real event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>

#include "link_test_support.h"
#include "tludpcomponent.h"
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

}  // namespace

TEST(TLUDPComponent, ConnectFailsOnUnusableAddressOrPort) {
  TLUDPComponent c;
  struct Case {
    std::string Host;
    uint16_t Port;
  };
  for (const Case& k : {Case{"", 5000}, Case{"   ", 5000}, Case{"no-such-host.invalid", 5000},
                        Case{"127.0.0.1", 0}, Case{"300.1.2.3", 5000}}) {
    EXPECT_FALSE(c.Connect(k.Host, k.Port)) << k.Host << ":" << k.Port;
    EXPECT_FALSE(c.Connected());
  }
  EXPECT_EQ(c.ConnectCount(), 5);
  EXPECT_EQ(c.SendMessage("x", nullptr), 0) << "nothing leaves while the link is down";
  EXPECT_TRUE(c.Connect("localhost", 5000));
  EXPECT_TRUE(c.Connected());
  EXPECT_NE(c.LocalPort(), 0);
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
    peer.Socket.writeDatagram(Bytes(s), first.senderAddress(), static_cast<quint16>(first.senderPort()));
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
    ASSERT_EQ(peer.Socket.writeDatagram(Bytes(d), hello.senderAddress(), static_cast<quint16>(hello.senderPort())),
              static_cast<qint64>(d.size()));
  }
  BusyFor(200);
  ASSERT_TRUE(WaitUntil([&] { return got.Texts.size() == kCount; }, 10000)) << got.Texts.size();
  EXPECT_EQ(got.Texts, sent) << "every datagram, in order";
  EXPECT_EQ(c.DroppedCount(), 0u);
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

TEST(TLUDPComponent, DatagramsFromAnotherHostThanThePeerAreDropped) {
  Peer peer;
  QUdpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  TLUDPComponent c;
  Received got;
  got.Attach(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", peer.Port()));
  ASSERT_EQ(c.SendMessage("GRILLEFACTURES;", nullptr), 15);
  ASSERT_TRUE(peer.Receive().isValid());

  stranger.writeDatagram(QByteArray("GRILLEFACTURES;FA99999;forged"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return c.ForeignCount() == 1; }));
  // The server's own answer, sent after the forged one, is the only one delivered.
  peer.Socket.writeDatagram(QByteArray("GRILLEFACTURES;real"), QHostAddress::LocalHost, c.LocalPort());
  ASSERT_TRUE(WaitUntil([&] { return got.Events == 1; }));
  EXPECT_EQ(got.Texts, std::vector<std::string>{"GRILLEFACTURES;real"});
}
