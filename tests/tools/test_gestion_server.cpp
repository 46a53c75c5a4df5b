// The management-server simulator as a real process, talked to by the real client
// communicator over 127.0.0.1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QProcess>
#include <QUdpSocket>
#include <chrono>
#include <functional>
#include <memory>
#include <random>

#include "lcommunicator_unit.h"
#include "ledra_test_support.h"
#include "link_test_support.h"
#include "lstring_manager_unit.h"
#include "tludpcomponent.h"

namespace {

// Turns a braced list of C strings into a QStringList, so each option list can be written inline
// in a test.
QStringList Args(std::initializer_list<const char*> args) {
  QStringList out;
  for (const char* a : args) out << QString::fromUtf8(a);
  return out;
}

using Answer = std::pair<std::string, std::string>;

// A communicator aimed at a port, recording every answer.
struct Client {
  // Declared before Comm, so the socket already exists when Comm is built with its address and
  // still exists while Comm is destroyed, since members are destroyed in reverse order.
  TLUDPComponent Udp;
  // Answers in arrival order as (identifier, body) pairs; tests index into it, so counts passed to
  // Ask are running totals across the whole test.
  std::vector<Answer> Got;
  std::unique_ptr<TClientCommunicator> Comm;
  explicit Client(quint16 port) {
    // The callback appends every delivered answer to Got, so nothing else needs to poll the
    // communicator.
    Comm = std::make_unique<TClientCommunicator>(
        &Udp, "127.0.0.1", port, [this](const std::string& id, const std::string& msg) { Got.emplace_back(id, msg); },
        "");
  }
  // Sends a request and waits for the answer count to reach `count`.
  bool Ask(const std::string& id, size_t count, int ms = 10000) {
    // The request carries an empty body, so the simulator has only the identifier to choose its
    // answer by.
    Comm->SendWithLengthManagement("", id);
    // The count is cumulative: the third request of a test waits for 3 answers. A false result
    // means the timeout passed, and callers turn that into an ASSERT.
    return WaitUntil([&] { return Got.size() >= count; }, ms);
  }
};

// Splits on every ';' and keeps empty fields, so "a;;b" gives three fields and a trailing ';' adds
// an empty last one, which makes the list test's field count come out one too high. An empty
// string gives one empty field.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t sep = s.find(';', start);
    out.push_back(s.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) return out;
    start = sep + 1;
  }
}

// Strips spaces only, at both ends: " FA1 " has its first non-space at 1 and its last at 3, giving
// substr(1, 3) = "FA1". An empty or all-space string gives "".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The request the bench and the test make: a body of `size` bytes of every value.
std::string RandomBody(size_t size, uint32_t seed) {
  // The same size and seed give the same bytes. Each byte is the low 8 bits of a draw, so bodies
  // hold every value, including '\0' and ';'.
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

}  // namespace

// Each case is a bad option, a bad value or a row file that cannot be loaded. Every one must end
// normally with a non-zero code, print nothing on stdout and name itself on stderr; --help instead
// exits 0 and lists its options on stdout.
TEST(GestionServer, BadOptionsGiveUsageAndNonZeroExit) {
  TempDir dir;
  // A row of three fields where an invoice row needs eight, so loading this file through
  // --factures must fail.
  const std::string badRows = dir.Write("bad.txt", "FA10001;01/01/2024;0520\n").string();
  const QStringList cases[] = {
      Args({"--bogus"}),
      Args({"--port", "70000"}),
      Args({"--port", "x"}),
      Args({"--pace", "-1"}),
      Args({"--answer", "NOEQUALS"}),
      Args({"--answer", "A;B=f"}),
      Args({"--drop", "0"}),
      Args({"--drop", "1,x"}),
      Args({"--today", "2024-13-01"}),
      Args({"--drop-part", "3"}),
      Args({"--drop-part", "0:1"}),
      Args({"--drop-part", "1:2:3"}),
      Args({"--months", "0"}),
      Args({"--bad-share", "101"}),
      Args({"stray"}),
      Args({"--factures", "/nonexistent/rows.txt"}),
      QStringList{"--factures", QString::fromStdString(badRows)},
  };
  for (const QStringList& args : cases) {
    QProcess p;
    p.start(QStringLiteral(LEDRA_GESTION_SERVER), args);
    // An ASSERT here stops the whole test, because a process that does not finish within 10 s
    // makes the later checks on its output meaningless.
    ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
    // The simulator reports its port on stdout once it serves, so any output at all would mean it
    // started despite the bad options.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "no PORT line: " << args.join(' ').toStdString();
    EXPECT_TRUE(p.readAllStandardError().contains("gestion_server:")) << args.join(' ').toStdString();
  }
  QProcess help;
  help.start(QStringLiteral(LEDRA_GESTION_SERVER), Args({"--help"}));
  ASSERT_TRUE(help.waitForFinished(10000));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(help.readAllStandardOutput().contains("--drop"));
}

// Generated lists: the list body form, the month of today minus 30 days populated, a
// realistic share of numbers failing their check and of dates written another way.
TEST(GestionServer, GeneratedListsHaveTheListFormAndARealisticShareOfBadRows) {
  // 600 invoices dated over the six months that end on 2024-09-15, with a fixed seed so the counts
  // checked below are the same on every run.
  Simulator sim(Args({"--port", "0", "--generate", "600", "--months", "6", "--seed", "7", "--today", "2024-09-15"}));
  ASSERT_NE(sim.Port(), 0);
  Client client(sim.Port());
  // Asked one after the other, so Got[0] is the invoice list and Got[1] the credit-note list.
  ASSERT_TRUE(client.Ask("GRILLEFACTURES", 1));
  ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 2));

  // One list to check: the answer it came in, the number of fields per row, the number type its
  // first field must pass and the expected number of rows.
  struct List {
    const Answer& Got;
    size_t Fields;
    TTypesSimples Check;
    size_t Rows;
  };
  // Invoice rows have eight fields and credit-note rows five, the same shapes as the row files of
  // the next test; 120 credit notes are expected alongside 600 invoices.
  for (const List& list : {List{client.Got[0], 8, tsFactureNumber, 600}, List{client.Got[1], 5, tsAvoirNumber, 120}}) {
    SCOPED_TRACE(list.Got.first);
    const std::vector<std::string> f = Split(list.Got.second);
    // Whole rows and no trailing ';' give exactly Rows × Fields fields: 600 × 8 = 4800 for
    // invoices, whereas a trailing ';' would give 4801.
    ASSERT_EQ(f.size(), list.Rows * list.Fields) << "no trailing \";\", whole rows only";
    size_t badNumber = 0, otherDate = 0, lastMonth = 0;
    for (size_t r = 0; r < list.Rows; ++r) {
      const std::string& number = f[r * list.Fields];
      const std::string& date = f[r * list.Fields + 1];
      // Trimmed first, because a valid number may carry a stray trailing blank that the check
      // tolerates.
      const bool good = SM->CheckType(Trim(number), list.Check);
      badNumber += good ? 0 : 1;
      // A date written another way is counted and left out of the range checks, which read only
      // dd/MM/yyyy.
      if (!SM->IsADate(date)) {
        ++otherDate;
        continue;
      }
      const QDate d = QDate::fromString(QString::fromStdString(date), "dd/MM/yyyy");
      ASSERT_TRUE(d.isValid()) << date;
      // Six months back from September start in April, so the earliest possible date is 1 April
      // and the latest is today, 15 September.
      EXPECT_GE(d, QDate(2024, 4, 1)) << date;
      EXPECT_LE(d, QDate(2024, 9, 15)) << date;
      // Today minus 30 days is 16 August 2024, so August is the month the window shows by default;
      // only rows with a valid number count there.
      if (good && date.ends_with("/08/2024")) ++lastMonth;
    }
    // More than 5% of the rows: over 30 of 600 invoices and over 6 of 120 credit notes.
    EXPECT_GT(lastMonth, list.Rows / 20) << "the window's default month has rows to show";
    // Bad numbers and other date forms must each make up 3% to 20% of the rows: 18 to 120 of 600
    // invoices.
    EXPECT_GE(badNumber * 100, list.Rows * 3);
    EXPECT_LE(badNumber * 100, list.Rows * 20);
    EXPECT_GE(otherDate * 100, list.Rows * 3);
    EXPECT_LE(otherDate * 100, list.Rows * 20);
  }

  // The same seed gives the same lists; another seed other lists.
  Simulator same(Args({"--generate", "600", "--seed", "7", "--today", "2024-09-15"}));
  Simulator other(Args({"--generate", "600", "--seed", "8", "--today", "2024-09-15"}));
  Client a(same.Port()), b(other.Port());
  ASSERT_TRUE(a.Ask("GRILLEFACTURES", 1));
  ASSERT_TRUE(b.Ask("GRILLEFACTURES", 1));
  // EXPECT_TRUE on == prints only the expression on failure, not two whole lists.
  EXPECT_TRUE(a.Got[0] == client.Got[0]);
  EXPECT_FALSE(b.Got[0] == client.Got[0]);
}

// Row files may hold '#' comment lines, blank lines, CRLF and LF endings and a last line without
// one; their rows are served joined by ';'. Files given with --answer are served as they are.
TEST(GestionServer, ServesRowFilesAndExactAnswerFiles) {
  TempDir dir;
  const std::string factures = dir.Write("fa.txt",
                                         "# Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids\r\n"
                                         "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;0,00;1,5\r\n"
                                         "\r\n"
                                         "FA12346;16/02/2024;0931;B\xC9TA;10,00;12,00;2,00;0,5\n")
                                   .string();
  // A single row with no final line break still counts as a row.
  const std::string avoirs = dir.Write("av.txt", "AV123;01/02/2024;0430;GAMMA;50,00").string();
  // A company name holding a double quote and a line break, bytes kept as they are.
  const std::string exact = "FA12347;20/02/2024;0100;LA \"BELLE\"\r\nEPOQUE;1,00;1,20;0,00;0,1";
  const std::string exactFile = dir.Write("exact.txt", exact).string();
  // Three fields, which --factures would reject; given with --answer it must pass unchecked.
  const std::string malformed = dir.Write("bad.txt", "FA1;only;three").string();
  Simulator sim(QStringList{"--factures", QString::fromStdString(factures), "--avoirs", QString::fromStdString(avoirs),
                            "--answer", QString::fromStdString("EXACT=" + exactFile), "--answer",
                            QString::fromStdString("MALFORMED=" + malformed)});
  ASSERT_NE(sim.Port(), 0);
  Client client(sim.Port());
  ASSERT_TRUE(client.Ask("GRILLEFACTURES", 1));
  ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 2));
  ASSERT_TRUE(client.Ask("EXACT", 3));
  ASSERT_TRUE(client.Ask("MALFORMED", 4));
  // The header, the blank line and the line endings are gone, and the byte of the second company
  // name passes unchanged.
  EXPECT_EQ(client.Got[0], Answer("GRILLEFACTURES",
                                  "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;0,00;1,5;"
                                  "FA12346;16/02/2024;0931;B\xC9TA;10,00;12,00;2,00;0,5"));
  EXPECT_EQ(client.Got[1], Answer("GRILLEAVOIRS", "AV123;01/02/2024;0430;GAMMA;50,00"));
  EXPECT_EQ(client.Got[2], Answer("EXACT", exact));
  EXPECT_EQ(client.Got[3], Answer("MALFORMED", "FA1;only;three"));

  // An unknown identifier gets no answer unless --echo is on.
  client.Comm->SendWithLengthManagement("x", "UNKNOWN");
  ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 5));
  EXPECT_EQ(client.Got[4].first, "GRILLEAVOIRS");
}

// Sizes cluster around 20000 bytes and its multiples, plus an empty and a large body. Each is
// seeded by its own size, so no two bodies are alike.
TEST(GestionServer, AnswersCrossEveryChunkBoundaryByteExact) {
  TempDir dir;
  QStringList args;
  std::vector<std::pair<std::string, std::string>> bodies;
  for (size_t size : {0u, 19999u, 20000u, 20001u, 40000u, 45000u, 100000u}) {
    const std::string id = "B" + std::to_string(size);
    bodies.emplace_back(id, RandomBody(size, static_cast<uint32_t>(size)));
    // Each body goes to a file named by its identifier and is served with an ID=path option.
    args << "--answer" << QString::fromStdString(id + "=" + dir.Write(id, bodies.back().second).string());
  }
  Simulator sim(args);
  ASSERT_NE(sim.Port(), 0);
  Client client(sim.Port());
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Asked one at a time, so the i-th answer belongs to the i-th body; the body is compared with
    // == so a failure does not print it.
    ASSERT_TRUE(client.Ask(bodies[i].first, i + 1)) << bodies[i].first;
    EXPECT_EQ(client.Got[i].first, bodies[i].first);
    EXPECT_TRUE(client.Got[i].second == bodies[i].second) << bodies[i].first;
  }
}

// With --echo the request body comes back as the answer. The request is sent without an
// identifier, so the answer carries one the simulator made: ten characters, each among the
// capitals listed.
TEST(GestionServer, EchoesChunkedRequestsAndGeneratedIdentifiers) {
  Simulator sim(Args({"--echo"}));
  ASSERT_NE(sim.Port(), 0);
  Client client(sim.Port());
  const std::string body = RandomBody(50000, 3);
  // 50000 bytes, so the request itself travels as several datagrams that the simulator must put
  // back together before echoing.
  client.Comm->SendWithLengthManagement(body, "");
  ASSERT_TRUE(WaitUntil([&] { return client.Got.size() == 1; }));
  EXPECT_EQ(client.Got[0].first.size(), 10u);
  EXPECT_EQ(client.Got[0].first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXY"), std::string::npos);
  EXPECT_TRUE(client.Got[0].second == body);
}

// Faults on the wire: a lost chunk loses that answer only; repeated and shuffled datagrams
// still give one exact answer.
TEST(GestionServer, DroppedDuplicatedAndReorderedDatagrams) {
  // Each answer is 50000 bytes, split into three datagrams.
  TempDir dir;
  const std::string body = RandomBody(50000, 9);  // three chunks per answer
  const QString file = QString::fromStdString(dir.Write("b", body).string());
  {
    // The first L request, sent without waiting, is the one whose answer loses a datagram. The
    // test expects it never to appear, so the first answer received belongs to the L request made
    // through Ask.
    Simulator sim(QStringList{"--answer", "L=" + file, "--drop", "2"});
    Client client(sim.Port());
    client.Comm->SendWithLengthManagement("", "L");
    ASSERT_TRUE(client.Ask("L", 1));
    ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 2));
    EXPECT_TRUE(client.Got[0] == Answer("L", body));
    // Had the cut answer been completed late, it would sit between the two expected answers.
    EXPECT_EQ(client.Got[1].first, "GRILLEAVOIRS") << "the answer that lost a chunk never comes";
  }
  {
    // Datagrams are repeated and shuffled. Asking L twice around GRILLEAVOIRS checks that a
    // repeated datagram neither yields an extra copy of an answer nor spoils the answer after it.
    Simulator sim(QStringList{"--answer", "L=" + file, "--duplicate", "1,2,3,5", "--reorder", "--seed", "4"});
    Client client(sim.Port());
    ASSERT_TRUE(client.Ask("L", 1));
    ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 2));
    ASSERT_TRUE(client.Ask("L", 3));
    ASSERT_TRUE(client.Ask("GRILLEAVOIRS", 4));
    EXPECT_TRUE(client.Got[0] == Answer("L", body));
    EXPECT_EQ(client.Got[1].first, "GRILLEAVOIRS");
    EXPECT_TRUE(client.Got[2] == Answer("L", body));
  }
}

// An 80000-byte answer travels as five datagrams, paced 40 ms apart, and the simulator must stop
// after its second answer.
TEST(GestionServer, PacesDatagramsAndStopsAfterTheGivenAnswers) {
  TempDir dir;
  const QString file = QString::fromStdString(dir.Write("b", RandomBody(80000, 1)).string());  // 5 chunks
  Simulator sim(QStringList{"--answer", "P=" + file, "--pace", "40", "--max-answers", "2"});
  ASSERT_NE(sim.Port(), 0);
  // A bare UDP socket, so arrival times are taken on the datagrams themselves; the request is
  // written by hand as the identifier followed by ';'.
  QUdpSocket raw;
  ASSERT_TRUE(raw.bind(QHostAddress::LocalHost, 0));
  raw.writeDatagram(QByteArray("P;"), QHostAddress::LocalHost, sim.Port());
  QElapsedTimer clock;
  std::vector<qint64> arrivals;
  ASSERT_TRUE(WaitUntil([&] {
    while (raw.hasPendingDatagrams()) {
      // The clock starts at the first datagram, so request latency is excluded and only the four
      // gaps are measured.
      if (arrivals.empty()) clock.start();
      raw.receiveDatagram();
      arrivals.push_back(clock.elapsed());
    }
    return arrivals.size() == 5;
  }));
  // Four gaps of 40 ms with 20% slack: 4 × 40 × 8 / 10 = 128 ms.
  EXPECT_GE(arrivals.back(), 4 * 40 * 8 / 10) << "four gaps of about 40 ms";
  // After one answer the process still runs; the second request reaches the limit of two, and it
  // must then exit with code 0.
  EXPECT_EQ(sim.Process().state(), QProcess::Running);
  raw.writeDatagram(QByteArray("GRILLEAVOIRS;"), QHostAddress::LocalHost, sim.Port());
  ASSERT_TRUE(sim.Process().waitForFinished(5000));
  EXPECT_EQ(sim.Process().exitCode(), 0);
}

// The time it reports is on the monotonic clock this process reads: a receiver can measure
// from the moment the answer's last datagram left.
TEST(GestionServer, ReportsWhenEachAnswersLastDatagramLeaves) {
  TempDir dir;
  const QString file = QString::fromStdString(dir.Write("b", RandomBody(80000, 3)).string());  // 5 chunks
  // --report-sent makes the simulator write one line per answer on stdout: SENT, the identifier,
  // the datagram count and a time in nanoseconds.
  Simulator sim(QStringList{"--answer", "R=" + file, "--report-sent", "--pace", "20"});
  ASSERT_NE(sim.Port(), 0);
  QUdpSocket raw;
  ASSERT_TRUE(raw.bind(QHostAddress::LocalHost, 0));
  // Steady-clock nanoseconds, the same clock the simulator's reported time is compared on.
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Two rounds, so the report line of each answer is checked on its own.
  for (int answer = 0; answer < 2; ++answer) {
    const int64_t asked = now();
    raw.writeDatagram(QByteArray("R;"), QHostAddress::LocalHost, sim.Port());
    int64_t lastArrived = 0;
    int received = 0;
    ASSERT_TRUE(WaitUntil([&] {
      while (raw.hasPendingDatagrams()) {
        raw.receiveDatagram();
        ++received;
        lastArrived = now();
      }
      return received == 5;
    }));
    // Waits for a whole line, so readLine does not return a partial report.
    ASSERT_TRUE(WaitUntil([&] { return sim.Process().canReadLine(); }));
    const QList<QByteArray> words = sim.Process().readLine().trimmed().split(' ');
    ASSERT_EQ(words.size(), 4);
    EXPECT_EQ(words[0], "SENT");
    EXPECT_EQ(words[1], "R");
    EXPECT_EQ(words[2], "5");
    // With 20 ms pacing, the last of five datagrams leaves at least four gaps after the request:
    // asked + 4 × 20 ms × 0.8 = asked + 64,000,000 ns.
    const int64_t sent = words[3].toLongLong();
    // After the fourth paced gap, before the last datagram came in.
    EXPECT_GE(sent, asked + 4 * 20'000'000 * 8 / 10);
    // A datagram cannot arrive before it left, so the report must not be later than the last
    // arrival this process measured.
    EXPECT_LE(sent, lastArrived);
  }
}

TEST(GestionServer, AServerStartedAfterTheClientAnswersTheNextRequest) {
  // A port taken from the system by binding a socket and then freed, so the simulator can be
  // started on it later.
  quint16 port = 0;
  {
    // The socket closes at the end of this scope, leaving the port unbound while the client sends.
    QUdpSocket probe;  // a port nobody listens on once released
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    port = probe.localPort();
  }
  ErrorBoxRecorder boxes;
  Client client(port);
  client.Comm->SendWithLengthManagement("", "GRILLEFACTURES");
  // An empty send buffer means the first request has left the client, into a port where no server
  // listens yet.
  ASSERT_TRUE(WaitUntil([&] { return client.Comm->SendBuffer().empty(); }));
  Simulator sim(QStringList{"--port", QString::number(port), "--generate", "10"});
  ASSERT_EQ(sim.Port(), port);
  // The second request gets an answer, and exactly one answer, with no error box: the earlier,
  // unanswered request leaves no trace in the client.
  ASSERT_TRUE(client.Ask("GRILLEFACTURES", 1));
  EXPECT_EQ(client.Got.size(), 1u);
  EXPECT_TRUE(boxes.Texts().empty());
}

// The reliability target: a 6 MB answer (about 300 chunks) in one burst while the client's
// GUI thread is busy for 200 ms arrives whole and exact, 20 times out of 20.
TEST(GestionServerSoak, SixMegabyteBurstWhileTheGuiThreadIsBusyArrivesTwentyTimesOutOfTwenty) {
  // Six million random bytes, about 300 datagrams per answer, asked for 20 times on the same
  // client.
  TempDir dir;
  const std::string body = RandomBody(6'000'000, 42);
  Simulator sim(QStringList{"--answer", QString::fromStdString("BIG=" + dir.Write("big", body).string())});
  ASSERT_NE(sim.Port(), 0);
  Client client(sim.Port());
  for (size_t round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    client.Comm->SendWithLengthManagement("", "BIG");
    // Sends at once rather than waiting for the event loop, so the whole answer arrives while
    // BusyFor blocks this thread.
    client.Comm->OnCanS(nullptr);  // out now, so the burst lands while the thread is busy
    BusyFor(200);
    // Got.size() equals the round number only if every earlier answer came once and this one came
    // too.
    ASSERT_TRUE(WaitUntil([&] { return client.Got.size() == round; }, 15000));
    EXPECT_EQ(client.Got.back().first, "BIG");
    EXPECT_TRUE(client.Got.back().second == body);
    // Dropping each checked body keeps one 6 MB copy in Got at a time rather than 120 MB by the
    // twentieth round.
    client.Got.back().second.clear();
  }
  // No datagram lost in the socket layer, and no half-built answer left waiting.
  EXPECT_EQ(client.Udp.DroppedCount(), 0u);
  EXPECT_EQ(client.Comm->ReassembliesInProgress(), 0u);
}
