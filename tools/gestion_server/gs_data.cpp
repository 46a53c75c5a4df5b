/*
 * Builds the data the management-server simulator serves: seeded, pseudo-random invoice and
 * credit-note rows, rows read from files, and the ';'-joined body sent as an answer. Generate
 * draws from a single Rng in a fixed order: all invoice dates, then each invoice's number, date
 * form, client, company and amounts, then the same for credit notes. Because mt19937_64 output is
 * fixed by the standard for a given seed, the same GenerateOptions give the same Documents, and
 * changing the order of draws changes every later row. LoadRows reads a file through ReadBytes and
 * splits each kept line on ';'. JoinBody flattens any rows into one answer body.
 */
#include "gs_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <tuple>

namespace gs {

namespace {

// Codes that map to particular sales accounts in the entry script, and ordinary ones.
const char* const kSpecialClients[] = {"0520", "0430", "0598", "0707", "0715", "0833", "0296", "0931", "0933", "0934"};

// Company names as the management system stores them (Windows-1252; \xC9 is E acute).
const char* const kSocietes[] = {"PHARMACIE DU CENTRE",
                                 "PHARMACIE DE LA GARE",
                                 "LABORATOIRE MERCIER",
                                 "DROGUERIE DUPONT",
                                 "L'OFFICINE",
                                 "SANTE PLUS",
                                 "PARAPHARMA DISTRIBUTION",
                                 "PHARMACIE SAINT-\xC9TIENNE",
                                 "GRANDE PHARMACIE DES HALLES",
                                 "PHARMACIE LEBLANC & FILS",
                                 "OFFICINE DU MARCH\xC9",
                                 "CLINIQUE DES ALPES",
                                 "PHARMACIE MARTIN",
                                 "ALPHA MEDICAL",
                                 "BETA SANTE",
                                 "GAMMA PHARMA"};
// Legal forms appended to a company name; the empty entry leaves the bare name.
const char* const kFormes[] = {"", " SARL", " SA", " SAS", " EURL", " SELARL"};

// All randomness for one Generate call; a given seed always yields the same draws.
class Rng {
public:
  explicit Rng(uint64_t seed) : fEngine(seed) {}
  // Uniform in [lo, hi].
  int64_t Between(int64_t lo, int64_t hi) {
    // Reduces a 64-bit draw into the range: Between(1, 3) gives 1 + draw % 3. Callers keep lo no
    // greater than hi.
    return lo + static_cast<int64_t>(fEngine() % static_cast<uint64_t>(hi - lo + 1));
  }
  // True for about p of every 100 calls: p of 0 or less never, p of 100 or more always.
  bool Percent(int p) { return Between(0, 99) < p; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    // The array length comes from its type, so the index covers every element and no other.
    return items[Between(0, N - 1)];
  }

private:
  std::mt19937_64 fEngine;
};

// The day of the month's last day: February 2024 gives 29, April gives 30.
int DaysInMonth(int year, int month) {
  using namespace std::chrono;
  return static_cast<int>(
      unsigned(year_month_day_last(std::chrono::year(year) / std::chrono::month(month) / last).day()));
}

// Pads to two digits, 7 -> "07"; larger numbers keep all their digits.
std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Amount in cents written with a decimal comma: 123450 -> "1234,50".
std::string Amount(int64_t cents) { return std::to_string(cents / 100) + "," + Two(static_cast<int>(cents % 100)); }

// Always dd/MM/yyyy with padding, the form the list test parses.
std::string GoodDate(const Date& d) { return Two(d.Day) + "/" + Two(d.Month) + "/" + std::to_string(d.Year); }

// The same day written in one of the other ways found in old records.
std::string OtherDate(Rng& rng, const Date& d) {
  // Four other forms of 5 March 2024: "5/3/2024", "2024-03-05", "05-03-2024" and "05/03/24".
  switch (rng.Between(0, 3)) {
    case 0:
      return std::to_string(d.Day) + "/" + std::to_string(d.Month) + "/" + std::to_string(d.Year);
    case 1:
      return std::to_string(d.Year) + "-" + Two(d.Month) + "-" + Two(d.Day);
    case 2:
      return Two(d.Day) + "-" + Two(d.Month) + "-" + std::to_string(d.Year);
    default:
      return Two(d.Day) + "/" + Two(d.Month) + "/" + Two(d.Year % 100);
  }
}

// Four in ten are special codes; the rest are "0" followed by 100 to 999, four characters such as
// "0345".
std::string Client(Rng& rng) {
  if (rng.Percent(40)) return rng.Pick(kSpecialClients);
  std::string code = "0";  // appended: GCC 12 warns falsely on "0" + temporary
  code += std::to_string(rng.Between(100, 999));
  return code;
}

// A name and a form, for example "ALPHA MEDICAL SAS", or the name alone when the empty form is
// drawn.
std::string Societe(Rng& rng) { return std::string(rng.Pick(kSocietes)) + rng.Pick(kFormes); }

// A date and whether it is written in another form; the flag is drawn together with the date and
// so survives the sort.
struct Dated {
  Date When;
  bool OtherForm = false;
};

// Document dates spread over the span, in date order.
std::vector<Dated> Dates(Rng& rng, int count, const GenerateOptions& o) {
  std::vector<Dated> out;
  out.reserve(count);
  // At least one month, so the draw below has a valid range.
  const int months = std::max(1, o.Months);
  for (int i = 0; i < count; ++i) {
    // Months back from today's month; going below January wraps into the previous year: from
    // February, 3 back gives m = -1, then 11 of the year before.
    const int back = static_cast<int>(rng.Between(0, months - 1));
    int y = o.Today.Year, m = o.Today.Month - back;
    while (m < 1) {
      m += 12;
      --y;
    }
    // The current month stops at today's day, so no date falls after today; earlier months run to
    // their last day.
    const int lastDay = back == 0 ? o.Today.Day : DaysInMonth(y, m);
    out.push_back({{y, m, static_cast<int>(rng.Between(1, lastDay))}, rng.Percent(o.BadSharePercent)});
  }
  // Lexicographic order on (year, month, day); being stable, it keeps documents of the same day in
  // their draw order.
  std::stable_sort(out.begin(), out.end(), [](const Dated& a, const Dated& b) {
    return std::tie(a.When.Year, a.When.Month, a.When.Day) < std::tie(b.When.Year, b.When.Month, b.When.Day);
  });
  return out;
}

// A number that fails the invoice-number check, in one of the ways seen in practice.
std::string BadFacture(Rng& rng, int64_t seq) {
  // Five kinds, each built from seq so bad numbers vary along the list.
  switch (rng.Between(0, 4)) {
    case 0:
      return "FA0" + std::to_string(1000 + seq % 9000);  // zero after FA
    case 1:
      return "FA" + std::to_string(1000 + seq % 9000);  // four digits
    case 2:
      return "fa" + std::to_string(10000 + seq % 90000);  // lower case
    case 3:
      return "FA" + std::to_string(100000 + seq % 900000);  // split invoice, six digits
    default:
      return "DE" + std::to_string(10000 + seq % 90000);  // a quote number
  }
}

std::string BadAvoir(Rng& rng, int64_t seq) {
  switch (rng.Between(0, 3)) {
    case 0:
      return "AV" + Two(static_cast<int>(seq % 100));  // two digits
    case 1:
      return "AV" + std::to_string(10000 + seq % 90000);  // five digits
    case 2:
      return "av" + std::to_string(100 + seq % 900);  // lower case
    default:
      return "FA" + std::to_string(10000 + seq % 90000);  // an invoice number
  }
}

}  // namespace

// Invoice dates are drawn first, then each invoice's fields, then credit-note dates and fields;
// the seed alone fixes all of it.
Documents Generate(const GenerateOptions& o) {
  Rng rng(o.Seed);
  Documents docs;
  const std::vector<Dated> factureDates = Dates(rng, o.Factures, o);
  int64_t seq = 0;
  for (const Dated& d : factureDates) {
    ++seq;
    // seq % 90000 keeps five digits: seq 1 gives FA10001, and seq 90000 wraps back to FA10000.
    std::string number = "FA" + std::to_string(10000 + (seq % 90000));
    if (rng.Percent(o.BadSharePercent)) {
      number = BadFacture(rng, seq);
    } else if (rng.Percent(o.BadSharePercent / 4)) {
      number += " ";  // a stray blank the number check tolerates
    }
    const int64_t sousTotal = rng.Between(1000, 500000);
    const int64_t port = rng.Percent(30) ? 0 : rng.Between(300, 2500);
    // 20% on the sum in whole cents, truncated: 1001 × 120 / 100 = 1201.
    const int64_t total = (sousTotal + port) * 120 / 100;
    // Written with one decimal: 15 gives "1,5" and 300 gives "30,0".
    const int64_t poidsDg = rng.Between(1, 300);  // tenths of a kilogram
    docs.Factures.push_back({number, d.OtherForm ? OtherDate(rng, d.When) : GoodDate(d.When), Client(rng), Societe(rng),
                             Amount(sousTotal), Amount(total), Amount(port),
                             std::to_string(poidsDg / 10) + "," + std::to_string(poidsDg % 10)});
  }
  const std::vector<Dated> avoirDates = Dates(rng, o.Avoirs, o);
  seq = 0;
  for (const Dated& d : avoirDates) {
    ++seq;
    // seq % 9900 keeps numbers between AV100 and AV9999; seq 1 gives AV101.
    std::string number = "AV" + std::to_string(100 + (seq % 9900));
    if (rng.Percent(o.BadSharePercent)) number = BadAvoir(rng, seq);
    // Credit notes have five fields: number, date, client, company and one amount.
    docs.Avoirs.push_back({number, d.OtherForm ? OtherDate(rng, d.When) : GoodDate(d.When), Client(rng), Societe(rng),
                           Amount(rng.Between(500, 150000))});
  }
  return docs;
}

bool ReadBytes(const std::string& path, std::string& bytes, std::string& error) {
  // Binary mode, so line endings and every byte reach the caller unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failure while reading gives the same message as a failure to open.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// Rows are appended to the caller's vector; a line with the wrong field count stops the load with
// an error naming the file, the line and both counts.
bool LoadRows(const std::string& path, int fieldCount, std::vector<Row>& rows, std::string& error) {
  std::string bytes;
  if (!ReadBytes(path, bytes, error)) return false;
  std::istringstream in(bytes);
  std::string line;
  // Counts every line, blank and comment ones too, so an error points at the line as it stands in
  // the file.
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops one trailing '\r', so CRLF files parse like LF ones and both can be mixed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Row row;
    size_t start = 0;
    for (;;) {
      // Empty fields are kept, so a trailing ';' adds a field and makes the row fail the count.
      const size_t sep = line.find(';', start);
      row.push_back(line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    if (static_cast<int>(row.size()) != fieldCount) {
      error = path + ":" + std::to_string(lineNo) + ": " + std::to_string(row.size()) + " fields, expected " +
              std::to_string(fieldCount);
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

// Every field of every row in order, separated by ';', with no mark between rows and none at the
// end: two rows of eight give 16 fields and 15 separators; no rows give an empty body.
std::string JoinBody(const std::vector<Row>& rows) {
  std::string body;
  bool first = true;
  for (const Row& row : rows) {
    for (const std::string& field : row) {
      if (!first) body += ';';
      body += field;
      first = false;
    }
  }
  return body;
}

}  // namespace gs
