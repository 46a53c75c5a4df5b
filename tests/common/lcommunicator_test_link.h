#pragma once
// The client communicator over a real UDP component, against a plain socket on 127.0.0.1
// that plays the server, so each datagram can be shaped exactly: shared by the link's suites.

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lcommunicator_unit.h"
#include "link_test_support.h"
#include "manual_clock.h"
#include "tludpcomponent.h"

inline std::string Chunk(int k, int n, const std::string& id, const std::string& slice) {
  return "partiel;" + std::to_string(k) + ";" + std::to_string(n) + ";" + id + ";" + slice;
}

// The cutting rule written out independently of the code under test.
inline std::vector<std::string> Cut(const std::string& id, const std::string& body) {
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
inline std::string Body(size_t size, char salt = 0) {
  std::string s(size, ' ');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>("ab;*\xE9Z\"\n"[(i * 7 + i / 13 + salt) % 8]);
  return s;
}

using Answer = std::pair<std::string, std::string>;

// A communicator and a socket playing the server, with every delivered answer recorded. A
// test on synthetic time makes its ManualClock before the Link.
struct Link {
  QUdpSocket Server;
  TLUDPComponent Udp;
  std::vector<Answer> Got;
  std::unique_ptr<TClientCommunicator> Comm;
  // Called first with each answer delivered, within the communicator's callback.
  std::function<void(const std::string& id, const std::string& msg)> OnGot;

  explicit Link(const std::string& timesFile = "")
      : fSynthetic(dynamic_cast<ManualClock*>(&TClock::Current()) != nullptr) {
    EXPECT_TRUE(Server.bind(QHostAddress::LocalHost, 0));
    Comm = std::make_unique<TClientCommunicator>(
        &Udp, "127.0.0.1", Server.localPort(),
        [this](const std::string& id, const std::string& msg) {
          if (OnGot) OnGot(id, msg);
          Got.emplace_back(id, msg);
        },
        timesFile);
  }

  // Datagrams the server has received, waiting for `count` of them.
  std::vector<std::string> Receive(size_t count, int ms = 5000) {
    std::vector<std::string> out;
    WaitUntil(
        [&] {
          while (Server.hasPendingDatagrams()) out.push_back(Text(Server.receiveDatagram().data()));
          return out.size() >= count;
        },
        ms);
    return out;
  }

  void ToClient(const std::string& datagram) {
    Server.writeDatagram(Bytes(datagram), QHostAddress::LocalHost, Udp.LocalPort());
  }
  void ToClient(const std::vector<std::string>& datagrams) {
    for (const std::string& d : datagrams) ToClient(d);
  }

  // Asks for each identifier as the window does and takes the request off the server's
  // socket: answers under it are then awaited. A request behind another waits for the send
  // tick, which `clock` fires when the test runs on synthetic time.
  void Ask(const std::vector<std::string>& ids, ManualClock* clock = nullptr) {
    for (const std::string& id : ids) {
      Comm->SendWithLengthManagement("", id);
      if (clock != nullptr && !Comm->SendBuffer().empty()) clock->Advance(100);
      EXPECT_EQ(Receive(1), std::vector<std::string>{id + ";"});
    }
  }

  // Sends a closing datagram nobody asked for and waits until the communicator has dropped
  // it, then for the answers before it to have had their quiet time: everything sent before
  // it has then been handled, since datagrams are delivered in arrival order. `unrequested` is how many of those were
  // dropped as unasked for too; a wrong count fails.
  bool Settle(uint64_t unrequested = 0) {
    const uint64_t target = fSettled + unrequested + 1;
    ToClient("SETTLE;");
    const bool settled = WaitUntil([&] { return Comm->UnrequestedCount() >= target; });
    EXPECT_EQ(Comm->UnrequestedCount(), target) << "datagrams dropped as unasked for";
    fSettled = Comm->UnrequestedCount();
    // Then, on the real clock, the answers it followed have had their quiet time; on synthetic
    // time the test moves the clock on itself.
    return settled && (fSynthetic || WaitUntil([&] { return !Comm->AnswerWaiting(); }));
  }

private:
  bool fSynthetic;
  uint64_t fSettled = 0;
};
