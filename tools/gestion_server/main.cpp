// Stand-in for the business-management server: answers the list requests over UDP with
// generated or file data, cut into chunks exactly as the client expects, with optional
// pacing and datagram faults for tests and measurements.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "gs_data.h"
#include "gs_protocol.h"

namespace {

// Usage code for bad options or unreadable input files; runtime code when the socket cannot be
// bound.
constexpr int kExitUsage = 2;
constexpr int kExitRuntime = 1;

// Filled once by Parse and then moved into Server. Drop and Duplicate count datagrams over the
// whole run, while DropParts counts answers and the parts within each answer.
struct Options {
  QHostAddress Host{QHostAddress::LocalHost};
  quint16 Port = 0;
  std::string FacturesFile, AvoirsFile;
  // Files for one identifier keep their command-line order; main reads each into a body, and
  // Server::Answer rotates through them.
  std::map<std::string, std::vector<std::string>> AnswerFiles;  // identifier -> files, served in turn
  gs::GenerateOptions Generate;
  // Tells "zero" apart from "not given", so main can default the credit-note count to a fifth of
  // the invoices.
  bool AvoirsCountGiven = false;
  int PaceMs = 0;
  std::set<uint64_t> Drop, Duplicate;
  std::set<std::pair<uint64_t, uint64_t>> DropParts;  // (answer, part), both from 1
  int DropRate = 0, DuplicateRate = 0;
  bool Reorder = false;
  int MaxAnswers = 0;
  bool Echo = false;
  bool ReportSent = false;
  bool Verbose = false;
};

// Prints the message and then the full help on stderr.
[[noreturn]] void Fail(const QCommandLineParser& parser, const QString& message) {
  std::fprintf(stderr, "gestion_server: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
  std::exit(kExitUsage);
}

// Parses as 64 bits so that a value too big for int, such as 99999999999, fails the range check
// instead of wrapping.
bool ToInt(const QString& text, int lo, int hi, int& value) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (!ok || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// Merges every occurrence of the option and every comma-separated item into one set, so repeated
// numbers collapse. Empty items are skipped, and zero or a non-number ends the process.
std::set<uint64_t> ToOrdinals(const QCommandLineParser& parser, const QString& option) {
  std::set<uint64_t> out;
  for (const QString& list : parser.values(option)) {
    for (const QString& item : list.split(',', Qt::SkipEmptyParts)) {
      bool ok = false;
      const qulonglong v = item.trimmed().toULongLong(&ok);
      if (!ok || v == 0)
        Fail(parser, QStringLiteral("--%1: '%2' is not a datagram number (1, 2, ...)").arg(option, item));
      out.insert(v);
    }
  }
  return out;
}

// "a:k" items: part k of the a-th answer.
std::set<std::pair<uint64_t, uint64_t>> ToParts(const QCommandLineParser& parser, const QString& option) {
  // Each item must split into exactly two numbers on ":": "2:10" gives (2, 10), while "2" or
  // "2:3:4" leaves the ok flags false and fails.
  std::set<std::pair<uint64_t, uint64_t>> out;
  for (const QString& list : parser.values(option)) {
    for (const QString& item : list.split(',', Qt::SkipEmptyParts)) {
      const QStringList pair = item.trimmed().split(':');
      bool okA = false, okK = false;
      const qulonglong a = pair.size() == 2 ? pair[0].toULongLong(&okA) : 0;
      const qulonglong k = pair.size() == 2 ? pair[1].toULongLong(&okK) : 0;
      if (!okA || !okK || a == 0 || k == 0)
        Fail(parser, QStringLiteral("--%1: '%2' is not <answer>:<part> (1:1, 2:10, ...)").arg(option, item));
      out.emplace(a, k);
    }
  }
  return out;
}

// Any bad value ends the process through Fail, so the returned Options always hold in-range
// values.
Options Parse(const QCoreApplication& app) {
  QCommandLineParser p;
  p.setApplicationDescription(
      "Management-server simulator. Answers \"GRILLEFACTURES\" and \"GRILLEAVOIRS\" over UDP.\n"
      "Prints \"PORT <n>\" on its first output line once it listens.");
  p.addHelpOption();
  p.addOptions({
      {"host", "Address to listen on (default 127.0.0.1).", "addr", "127.0.0.1"},
      {"port", "UDP port; 0 picks a free one (default 0).", "n", "0"},
      {"factures", "Invoice rows from a file (8 fields per line).", "file"},
      {"avoirs", "Credit-note rows from a file (5 fields per line).", "file"},
      {"answer",
       "Answer request <id> with the exact bytes of <file> as body (repeatable; several files for one <id> are served "
       "in turn).",
       "id=file"},
      {"generate", "Generate <n> invoices (default 200 when no --factures).", "n"},
      {"generate-avoirs", "Generate <n> credit notes (default a fifth of --generate).", "n"},
      {"months", "Spread generated documents over <n> months ending this month (default 6).", "n", "6"},
      {"seed", "Seed of the generated data and of random faults (default 1).", "n", "1"},
      {"today", "Date taken as today for generated data (default: the real date).", "yyyy-mm-dd"},
      {"bad-share", "Percent of documents with a failing number, and of dates written another way (default 10).", "pct",
       "10"},
      {"pace", "Milliseconds between two datagrams sent (default 0: one burst).", "ms", "0"},
      {"drop", "Do not send these datagrams (numbers counted from 1 over the run, comma-separated).", "list"},
      {"drop-part", "Do not send these parts of these answers (<answer>:<part>, counted from 1, comma-separated).",
       "list"},
      {"drop-rate", "Drop each datagram with this percent chance.", "pct", "0"},
      {"duplicate", "Send these datagrams twice (numbers as for --drop).", "list"},
      {"duplicate-rate", "Send each datagram twice with this percent chance.", "pct", "0"},
      {"reorder", "Send the datagrams of each answer in a shuffled order."},
      {"max-answers", "Exit after sending <n> answers (default 0: never).", "n", "0"},
      {"echo", "Answer any other identifier with the request's own body."},
      {"report-sent",
       "Print \"SENT <id> <datagrams> <ns>\" on stdout as each answer's last datagram leaves (ns: the system's "
       "monotonic clock)."},
      {"verbose", "Log each request and answer on stderr."},
  });
  if (!p.parse(app.arguments())) Fail(p, p.errorText());
  if (p.isSet("help")) {
    std::fputs(qPrintable(p.helpText()), stdout);
    std::exit(0);
  }
  // The simulator takes options only.
  if (!p.positionalArguments().isEmpty()) Fail(p, "unexpected argument: " + p.positionalArguments().first());

  Options o;
  if (!o.Host.setAddress(p.value("host"))) Fail(p, "--host: not an IP address: " + p.value("host"));
  int v = 0;
  if (!ToInt(p.value("port"), 0, 65535, v)) Fail(p, "--port: expected 0 to 65535");
  o.Port = static_cast<quint16>(v);
  o.FacturesFile = p.value("factures").toStdString();
  o.AvoirsFile = p.value("avoirs").toStdString();
  for (const QString& a : p.values("answer")) {
    const qsizetype eq = a.indexOf('=');
    if (eq < 0 || a.mid(eq + 1).isEmpty()) Fail(p, "--answer: expected <id>=<file>: " + a);
    const QString id = a.left(eq);
    // An identifier with ";" would be cut at the wrong place by the server's first-";" split, and
    // "partiel" would be read as a chunk header.
    if (id.contains(';') || id == gs::kChunkMarker)
      Fail(p, "--answer: the identifier may not hold \";\" nor be \"partiel\"");
    o.AnswerFiles[id.toStdString()].push_back(a.mid(eq + 1).toStdString());
  }
  // 200 invoices are the default only when no --factures file is given; --generate sets the count
  // in either case.
  o.Generate.Factures = o.FacturesFile.empty() ? 200 : 0;
  if (p.isSet("generate") && !ToInt(p.value("generate"), 0, 10'000'000, o.Generate.Factures))
    Fail(p, "--generate: expected 0 to 10000000");
  o.AvoirsCountGiven = p.isSet("generate-avoirs");
  if (o.AvoirsCountGiven && !ToInt(p.value("generate-avoirs"), 0, 10'000'000, o.Generate.Avoirs))
    Fail(p, "--generate-avoirs: expected 0 to 10000000");
  if (!ToInt(p.value("months"), 1, 1200, o.Generate.Months)) Fail(p, "--months: expected 1 to 1200");
  bool ok = false;
  o.Generate.Seed = p.value("seed").toULongLong(&ok);
  if (!ok) Fail(p, "--seed: expected a non-negative integer");
  // --today replaces the real date, so generated dates can be repeated across days.
  QDate today = QDate::currentDate();
  if (p.isSet("today")) {
    today = QDate::fromString(p.value("today"), Qt::ISODate);
    if (!today.isValid()) Fail(p, "--today: expected yyyy-mm-dd");
  }
  o.Generate.Today = {today.year(), today.month(), today.day()};
  if (!ToInt(p.value("bad-share"), 0, 100, o.Generate.BadSharePercent)) Fail(p, "--bad-share: expected 0 to 100");
  if (!ToInt(p.value("pace"), 0, 60'000, o.PaceMs)) Fail(p, "--pace: expected 0 to 60000");
  o.Drop = ToOrdinals(p, "drop");
  o.Duplicate = ToOrdinals(p, "duplicate");
  o.DropParts = ToParts(p, "drop-part");
  if (!ToInt(p.value("drop-rate"), 0, 100, o.DropRate)) Fail(p, "--drop-rate: expected 0 to 100");
  if (!ToInt(p.value("duplicate-rate"), 0, 100, o.DuplicateRate)) Fail(p, "--duplicate-rate: expected 0 to 100");
  o.Reorder = p.isSet("reorder");
  if (!ToInt(p.value("max-answers"), 0, 1'000'000'000, o.MaxAnswers))
    Fail(p, "--max-answers: expected a non-negative integer");
  o.Echo = p.isSet("echo");
  o.ReportSent = p.isSet("report-sent");
  o.Verbose = p.isSet("verbose");
  return o;
}

// Read feeds each received datagram to fAssembler, and each completed request goes to Answer.
// Answer picks a body, cuts it with CutMessage and queues one Outgoing per datagram. Pump drains
// the queue, deciding drops and duplicates per datagram, waiting on the single-shot fPacer between
// datagrams, and retrying when the system's buffer is full.
class Server : public QObject {
public:
  Server(Options options, std::map<std::string, std::vector<std::string>> bodies)
      : fOptions(std::move(options)),
        fBodies(std::move(bodies)),
        fFaults(fOptions.Generate.Seed ^ 0x9E3779B97F4A7C15ull) {
    // PreciseTimer keeps the --pace intervals and the 1 ms retry close to the asked millisecond
    // count.
    fPacer.setTimerType(Qt::PreciseTimer);
    // Each Pump that must wait restarts the timer, so it runs only while a datagram is waiting.
    fPacer.setSingleShot(true);
    connect(&fPacer, &QTimer::timeout, this, [this] { Pump(); });
    connect(&fSocket, &QUdpSocket::readyRead, this, [this] { Read(); });
  }

  // With port 0 the system picks a free port; localPort reports it, and the flushed "PORT n" line
  // lets a parent process reading stdout learn where to send.
  bool Listen() {
    if (!fSocket.bind(fOptions.Host, fOptions.Port)) {
      std::fprintf(stderr, "gestion_server: cannot listen on %s:%u: %s\n", qPrintable(fOptions.Host.toString()),
                   fOptions.Port, qPrintable(fSocket.errorString()));
      return false;
    }
    // A large send buffer lets an unpaced burst of many chunks go out with fewer TemporaryError
    // retries.
    fSocket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, QVariant(8 * 1024 * 1024));
    std::printf("PORT %u\n", static_cast<unsigned>(fSocket.localPort()));
    std::fflush(stdout);
    return true;
  }

private:
  // One queued datagram and its destination. EndsAnswer marks the last datagram in sending order,
  // which after a shuffle need not be the last part; only that one carries Id and Count for the
  // SENT line.
  struct Outgoing {
    QByteArray Data;
    QHostAddress To;
    quint16 Port = 0;
    bool EndsAnswer = false;
    bool Dropped = false;  // a part chosen with --drop-part
    std::string Id;        // the answer's identifier, on its last datagram only
    size_t Count = 0;      // the answer's datagrams, on its last datagram only
  };

  // Drains every pending datagram on one signal. A text that is malformed or only part of a chunk
  // set makes Add return false and gets no answer.
  void Read() {
    while (fSocket.hasPendingDatagrams()) {
      const QNetworkDatagram d = fSocket.receiveDatagram();
      if (!d.isValid()) break;
      const std::string text(d.data().constData(), static_cast<size_t>(d.data().size()));
      gs::Request request;
      if (!fAssembler.Add(text, request)) continue;
      Answer(request, d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }
  }

  // Chooses the body in order of priority: a fixed or file body for the identifier, then the
  // request's own body under --echo; otherwise nothing is sent.
  void Answer(const gs::Request& request, const QHostAddress& to, quint16 port) {
    std::string body;
    const auto found = fBodies.find(request.Id);
    if (found != fBodies.end()) {
      // Several bodies for one identifier are served in turn, as a list that changes between
      // two requests.
      size_t& turn = fTurns[request.Id];
      // With two files for one identifier, the first request gets file 0, the second file 1 and
      // the third file 0 again; the count is kept per identifier in fTurns.
      body = found->second[turn % found->second.size()];
      ++turn;
    } else if (fOptions.Echo) {
      body = request.Body;
    } else {
      if (fOptions.Verbose) std::fprintf(stderr, "gestion_server: no answer for \"%s\"\n", request.Id.c_str());
      return;
    }
    const std::vector<std::string> datagrams = gs::CutMessage(request.Id, body);
    // Counted only for answers actually queued, and from 1, which matches the answer number of
    // --drop-part; ignored identifiers have already returned.
    ++fAnswersBegun;
    // Parts keep their numbers through a shuffle: --drop-part names the part, not the slot.
    std::vector<size_t> order(datagrams.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The shuffle draws from fFaults, so it repeats with the same seed.
    if (fOptions.Reorder) std::shuffle(order.begin(), order.end(), fFaults);
    if (fOptions.Verbose) {
      std::fprintf(stderr, "gestion_server: \"%s\" from %s:%u -> %zu bytes in %zu datagrams\n", request.Id.c_str(),
                   qPrintable(to.toString()), port, body.size(), datagrams.size());
    }
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string& d = datagrams[order[i]];
      // "Last" means last to be sent, not the highest part number.
      const bool last = i + 1 == order.size();
      Outgoing out{QByteArray(d.data(), static_cast<qsizetype>(d.size())),
                   to,
                   port,
                   last,
                   fOptions.DropParts.count({fAnswersBegun, order[i] + 1}) > 0,
                   last ? request.Id : std::string(),
                   last ? datagrams.size() : 0};
      fQueue.push_back(std::move(out));
    }
    // An active timer means Pump is already waiting on a pace interval or a retry and will reach
    // the new datagrams; calling it now would skip that wait.
    if (!fPacer.isActive()) Pump();
  }

  // Sends the queue: all at once, or one datagram per pace interval.
  void Pump() {
    while (!fQueue.empty()) {
      Outgoing& out = fQueue.front();
      // The decision for the front datagram is made once and kept across a buffer-full retry, so
      // its ordinal is not counted twice and no random draw is redone. fCopies remembers the
      // copies still owed: if the first of two copies went out before the buffer filled, only one
      // more is sent.
      if (!fDecided) {
        ++fOrdinal;
        // Ordinals count every datagram, dropped ones included, across all answers: --drop 3
        // removes the third datagram of the run. Because of short-circuiting, the drop-rate draw
        // happens only when no explicit drop applies.
        fSkip = out.Dropped || fOptions.Drop.count(fOrdinal) > 0 || Chance(fOptions.DropRate);
        // A skipped datagram gets no copies, and no duplicate draw is made for it.
        fCopies = fSkip ? 0 : (fOptions.Duplicate.count(fOrdinal) > 0 || Chance(fOptions.DuplicateRate)) ? 2 : 1;
        fDecided = true;
      }
      // Read just before the last datagram is handed to the system: a receiver's figure
      // measured from it includes the send.
      if (out.EndsAnswer && fOptions.ReportSent && fSentAt < 0) fSentAt = SteadyNs();
      while (fCopies > 0) {
        // A failure other than a temporary one is logged and the datagram is given up, and Pump
        // moves on to the next one.
        if (fSocket.writeDatagram(out.Data, out.To, out.Port) < 0) {
          if (fSocket.error() == QAbstractSocket::TemporaryError) {
            // Returning leaves the datagram at the front with its decision, for the timer's next
            // Pump.
            fPacer.start(1);  // the system's buffer is full: try again shortly
            return;
          }
          std::fprintf(stderr, "gestion_server: send failed: %s\n", qPrintable(fSocket.errorString()));
          fCopies = 0;
          break;
        }
        --fCopies;
      }
      // Copied before pop_front, since out refers to the front element.
      const bool endsAnswer = out.EndsAnswer;
      if (endsAnswer && fOptions.ReportSent) {
        // Printed even when the last datagram was dropped; the count is the answer's datagrams,
        // not the copies sent.
        std::printf("SENT %s %zu %lld\n", out.Id.c_str(), out.Count, static_cast<long long>(fSentAt));
        std::fflush(stdout);
        fSentAt = -1;
      }
      fQueue.pop_front();
      fDecided = false;
      // Exits once the given number of answers have had their last datagram handled; anything
      // still queued is not sent.
      if (endsAnswer && fOptions.MaxAnswers > 0 && ++fAnswers >= fOptions.MaxAnswers) {
        QCoreApplication::exit(0);
        return;
      }
      // With pacing, each timer shot sends one datagram; without it the loop sends the whole queue
      // at once.
      if (fOptions.PaceMs > 0 && !fQueue.empty()) {
        fPacer.start(fOptions.PaceMs);
        return;
      }
    }
  }

  // The system's monotonic clock, which another process on the machine reads alike.
  static int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // A percent of 0 never draws. The draw gives 0 to 99, so with 10 the values 0 to 9 count as a
  // hit.
  bool Chance(int percent) { return percent > 0 && static_cast<int>(fFaults() % 100) < percent; }

  Options fOptions;
  std::map<std::string, std::vector<std::string>> fBodies;
  std::map<std::string, size_t> fTurns;  // answers given so far per identifier
  std::mt19937_64 fFaults;
  QUdpSocket fSocket;
  QTimer fPacer;
  gs::RequestAssembler fAssembler;
  std::deque<Outgoing> fQueue;
  // The run-wide datagram number matched against --drop and --duplicate.
  uint64_t fOrdinal = 0;
  bool fDecided = false;
  bool fSkip = false;
  int fCopies = 0;
  // Answers fully sent, checked against --max-answers.
  int fAnswers = 0;
  uint64_t fAnswersBegun = 0;
  int64_t fSentAt = -1;  // when the answer's last datagram was first tried
};

}  // namespace

// Parses the options, generates documents, replaces them with file rows where given, reads the
// --answer files, then serves until exit.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("gestion_server");
  Options options = Parse(app);

  std::map<std::string, std::vector<std::string>> bodies;
  std::string error;
  gs::GenerateOptions& g = options.Generate;
  // The default rounds up a fifth: 200 invoices give 40 credit notes, 201 give 41, and 0 give 0.
  if (!options.AvoirsCountGiven) g.Avoirs = g.Factures > 0 ? (g.Factures + 4) / 5 : 0;
  gs::Documents docs = gs::Generate(g);
  // A file replaces the generated invoices entirely instead of adding to them.
  if (!options.FacturesFile.empty()) {
    docs.Factures.clear();
    if (!gs::LoadRows(options.FacturesFile, gs::kFactureFields, docs.Factures, error)) {
      std::fprintf(stderr, "gestion_server: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (!options.AvoirsFile.empty()) {
    docs.Avoirs.clear();
    if (!gs::LoadRows(options.AvoirsFile, gs::kAvoirFields, docs.Avoirs, error)) {
      std::fprintf(stderr, "gestion_server: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // Each list is a single body, so every request for it gets the same text.
  bodies["GRILLEFACTURES"] = {gs::JoinBody(docs.Factures)};
  bodies["GRILLEAVOIRS"] = {gs::JoinBody(docs.Avoirs)};
  // Runs after the lists are set, so an --answer for GRILLEFACTURES or GRILLEAVOIRS replaces the
  // list body.
  for (const auto& [id, files] : options.AnswerFiles) {
    std::vector<std::string>& served = bodies[id];
    served.assign(files.size(), std::string());
    for (size_t i = 0; i < files.size(); ++i) {
      if (!gs::ReadBytes(files[i], served[i], error)) {
        std::fprintf(stderr, "gestion_server: --answer %s: %s\n", id.c_str(), error.c_str());
        return kExitUsage;
      }
    }
  }

  // The server takes ownership of the options and bodies; exec runs until --max-answers calls
  // exit.
  Server server(std::move(options), std::move(bodies));
  if (!server.Listen()) return kExitRuntime;
  return QCoreApplication::exec();
}
