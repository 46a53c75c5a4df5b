#include "lreconciliation.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <type_traits>

#include "lfrench_format.h"
#include "lstring_manager_unit.h"

namespace {

int32_t ColumnOf(const std::vector<std::string>& titles, const std::string& title) {
  const auto it = std::find(titles.begin(), titles.end(), title);
  return it == titles.end() ? -1 : static_cast<int32_t>(it - titles.begin());
}

const std::string& CellAt(const std::vector<std::string>& cells, int32_t col) {
  static const std::string kEmpty;
  return col >= 0 && static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)] : kEmpty;
}

const char* PrefixOf(TDocKind kind) { return kind == TDocKind::Facture ? "FA" : "AV"; }

// The value of a document number of the list's kind, blanks and letter case aside
// ("fa10223" still names FA10223, "AV012" is 12): only the gaps use it, to know which numbers
// were issued at all. -1 when the text is no such number.
int64_t NumberValue(std::string_view text, const char* prefix) {
  // Trimmed by hand: this runs on every row of another month.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t from = 0;
  size_t to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  if (from == to) return -1;
  const std::string_view t = text.substr(from, to - from);
  if (t.size() < 3 || t.size() > 11) return -1;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(t[0]) != prefix[0] || upper(t[1]) != prefix[1]) return -1;
  int64_t value = 0;
  for (size_t i = 2; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    value = value * 10 + (t[i] - '0');
  }
  return value;
}

// A missing number written as the check would accept it: AV013, not AV13.
std::string NumberText(TDocKind kind, int64_t value) {
  std::string digits = std::to_string(value);
  const size_t width = kind == TDocKind::Facture ? 5 : 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return PrefixOf(kind) + digits;
}

TNumbering Numbering(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed) {
  TNumbering n;
  const char* prefix = PrefixOf(answer.Kind);
  // Numbers are compared as the check accepts them, digits as written: the script enters the
  // text, so AV012 and AV0012 are two entries, not one entered twice. Both still stand for the
  // value 12 when the run of numbers and its gaps are worked out.
  std::map<std::pair<int64_t, std::string>, int32_t> counts;
  std::string number;
  for (const auto& row : listed)
    if (CheckedNumber(CellAt(row, 0), answer.Kind, number)) ++counts[{NumberValue(number, prefix), number}];
  if (counts.empty()) return n;
  const int64_t first = counts.begin()->first.first;
  const int64_t last = counts.rbegin()->first.first;
  n.First = counts.begin()->first.second;
  n.Last = counts.rbegin()->first.second;
  for (const auto& [key, times] : counts)
    if (times > 1) n.Duplicates.push_back({key.second, times});

  // A gap is judged against the whole answer: a number that stands in another month or in
  // a row set aside was issued, only not listed here. A bit per number of the range when the
  // range is not much longer than the answer (the usual case), else the numbers sorted.
  const int64_t span = last - first + 1;
  const size_t answered = answer.Rows.size() + answer.OtherNumbers.size();
  const auto forEachNumber = [&](const auto& take) {
    const auto see = [&](int64_t v) {
      if (v >= first && v <= last) take(v);
    };
    for (const auto& row : answer.Rows) see(NumberValue(CellAt(row, 0), prefix));
    for (const int32_t value : answer.OtherNumbers) see(value);
  };
  if (span <= 8 * static_cast<int64_t>(answered) + 65536) {
    std::vector<bool> seen(static_cast<size_t>(span), false);
    int64_t seenCount = 0;
    forEachNumber([&](int64_t v) {
      auto bit = seen[static_cast<size_t>(v - first)];
      if (!bit) {
        bit = true;
        ++seenCount;
      }
    });
    n.GapCount = span - seenCount;
    for (int64_t v = first; v <= last && n.Gaps.size() < CONST_MAX_GAPS_LISTED; ++v)
      if (!seen[static_cast<size_t>(v - first)]) n.Gaps.push_back(NumberText(answer.Kind, v));
  } else {
    std::vector<int64_t> seen;
    forEachNumber([&](int64_t v) { seen.push_back(v); });
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    n.GapCount = span - static_cast<int64_t>(seen.size());
    auto next = seen.begin();
    for (int64_t v = first; v <= last && n.Gaps.size() < CONST_MAX_GAPS_LISTED; ++v) {
      while (next != seen.end() && *next < v) ++next;
      if (next == seen.end() || *next != v) n.Gaps.push_back(NumberText(answer.Kind, v));
    }
  }
  return n;
}

std::vector<std::string> DuplicateTexts(const TNumbering& n) {
  std::vector<std::string> out;
  for (const auto& d : n.Duplicates) out.push_back(d.Number + " (" + std::to_string(d.Times) + " fois)");
  return out;
}

std::string Plural(int64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count > 1 ? plural : singular);
}

// The reasons in the order the month's line counts them, and how it counts them.
struct TReasonWords {
  const char* Reason;
  const char* Singular[2];  // for invoices, for credit notes
  const char* Plural[2];
};
constexpr TReasonWords kReasonWords[] = {
    {CONST_REASON_NUMERO,
     {"num\xE9ro non conforme", "num\xE9ro non conforme"},
     {"num\xE9ros non conformes", "num\xE9ros non conformes"}},
    {CONST_REASON_DATE, {"date illisible", "date illisible"}, {"dates illisibles", "dates illisibles"}},
    {CONST_REASON_DATE_FORMAT,
     {"format de date inattendu", "format de date inattendu"},
     {"formats de date inattendus", "formats de date inattendus"}},
    {CONST_REASON_RETIREE,
     {"retir\xE9"
      "e de la liste",
      "retir\xE9 de la liste"},
     {"retir\xE9"
      "es de la liste",
      "retir\xE9s de la liste"}},
};

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string Trimmed(const std::string& text) {
  const size_t from = text.find_first_not_of(" \t");
  return from == std::string::npos ? std::string() : text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

// Digits one edit apart, or -1 for more: 0 the same digits.
int EditDistanceUpToOne(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  return DigitsOneEditApart(a, b) ? 1 : -1;
}

// A row set aside whose number, read as the check would once blanks and letter case are put
// right, is a sound number held by no other row: that number was issued, the row is not a
// missing one mistyped.
std::vector<bool> StandsForItself(const TMonthAnswer& answer, const std::vector<TSetAsideRow>& rows) {
  const char* prefix = PrefixOf(answer.Kind);
  std::vector<bool> sound(rows.size(), false);
  std::map<int64_t, int64_t> held;  // the values of the sound ones, then how often the answer holds them
  std::vector<int64_t> values(rows.size(), -1);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string text = CellAt(rows[i].Cells, 0), number;
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!CheckedNumber(text, answer.Kind, number)) continue;
    values[i] = NumberValue(number, prefix);
    if (values[i] >= 0) held[values[i]] = 0;
  }
  if (held.empty()) return sound;
  const auto see = [&](int64_t v) {
    const auto it = held.find(v);
    if (it != held.end()) ++it->second;
  };
  for (const auto& row : answer.Rows) see(NumberValue(CellAt(row, 0), prefix));
  for (const int32_t value : answer.OtherNumbers) see(value);
  for (size_t i = 0; i < rows.size(); ++i) sound[i] = values[i] >= 0 && held[values[i]] == 1;
  return sound;
}

// Each listed gap and the rows set aside whose number may be it. A row points to the gaps
// nearest its digits: the same digits under another prefix before a digit mistyped. A row the
// user removed holds a sound number of its own.
std::vector<TGapLead> GapLeads(const TMonthAnswer& answer, const TNumbering& n, const std::vector<TSetAsideRow>& rows) {
  std::vector<TGapLead> leads;
  if (n.Gaps.empty()) return leads;
  const std::vector<bool> sound = StandsForItself(answer, rows);
  std::vector<std::string> gapDigits;
  for (const std::string& gap : n.Gaps) gapDigits.push_back(DigitsOf(gap));
  std::vector<std::vector<size_t>> rowsOfGap(n.Gaps.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (sound[i] || rows[i].Reason == CONST_REASON_RETIREE) continue;
    const std::string digits = DigitsOf(CellAt(rows[i].Cells, 0));
    if (digits.empty()) continue;
    int best = 2;
    std::vector<size_t> nearest;
    for (size_t g = 0; g < gapDigits.size(); ++g) {
      const int d = EditDistanceUpToOne(gapDigits[g], digits);
      if (d < 0 || d > best) continue;
      if (d < best) nearest.clear();
      best = d;
      nearest.push_back(g);
    }
    for (const size_t g : nearest) rowsOfGap[g].push_back(i);
  }
  for (size_t g = 0; g < n.Gaps.size(); ++g)
    if (!rowsOfGap[g].empty()) leads.push_back({n.Gaps[g], std::move(rowsOfGap[g])});
  return leads;
}

std::string Alternatives(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? " ou " : "") + items[i];
  return out;
}

}  // namespace

bool DigitsOneEditApart(std::string_view a, std::string_view b) {
  const std::string x = DigitsOf(a);
  const std::string y = DigitsOf(b);
  if (x.empty() || y.empty()) return false;
  const std::string& longer = x.size() >= y.size() ? x : y;
  const std::string& shorter = x.size() >= y.size() ? y : x;
  if (longer.size() - shorter.size() > 1) return false;
  size_t i = 0;
  while (i < shorter.size() && longer[i] == shorter[i]) ++i;
  if (i == longer.size()) return true;  // the same digits
  const std::string_view l(longer), s(shorter);
  if (longer.size() != shorter.size()) return l.substr(i + 1) == s.substr(i);
  if (l.substr(i + 1) == s.substr(i + 1)) return true;  // one replaced
  return i + 1 < l.size() && l[i] == s[i + 1] && l[i + 1] == s[i] && l.substr(i + 2) == s.substr(i + 2);
}

bool ReadAmount(const std::string& text, double& value) {
  // Without the conversion's error box for a non-number, in one check of the text.
  return SM->ReadReal(text, value);
}

TAnswerRows::TAnswerRows(TMonthAnswer& answer)
    : fAnswer(answer),
      fNumberCol(ColumnOf(answer.Titles, answer.Kind == TDocKind::Facture ? "Facture" : "Avoir")),
      fDateCol(ColumnOf(answer.Titles, "Date")) {}

namespace {

// A cell as the classification reads it; a cell still in the answer's text is copied into `copy`.
const std::string& CellText(const std::string& cell, std::string& /*copy*/) { return cell; }
const std::string& CellText(std::string_view cell, std::string& copy) { return copy.assign(cell); }

}  // namespace

TRowClass TAnswerRows::Add(std::span<const std::string> cells, size_t from) { return AddCells(cells, from); }

bool TAnswerRows::AddOtherMonth(std::string_view number, std::string_view date) {
  // As ClassifyRow tells a row of another month, without copying its cells: only the number's
  // value is kept (NumberValue trims the blanks the classification would have).
  TCalendarDay day;
  if (!ReadListDate(date, day) || (day.Month == fAnswer.Month && day.Year == fAnswer.Year)) return false;
  ++fAnswer.OtherMonthRows;
  const int64_t value = NumberValue(number, PrefixOf(fAnswer.Kind));
  if (value >= 0) fAnswer.OtherNumbers.push_back(static_cast<int32_t>(value));
  return true;
}

TRowClass TAnswerRows::Add(std::span<const std::string_view> cells, size_t from) { return AddCells(cells, from); }

template <class Cell>
TRowClass TAnswerRows::AddCells(std::span<const Cell> cells, size_t from) {
  const auto cell = [&](int32_t col) -> const Cell& {
    static const Cell kEmpty{};
    const size_t at = from + static_cast<size_t>(col);
    return col >= 0 && at < cells.size() ? cells[at] : kEmpty;
  };
  if constexpr (std::is_same_v<Cell, std::string_view>) {
    if (AddOtherMonth(cell(fNumberCol), cell(fDateCol))) return TRowClass::OtherMonth;
  }
  std::string number;
  std::string date;
  TRowVerdict verdict = ClassifyRow(CellText(cell(fNumberCol), number), CellText(cell(fDateCol), date), fAnswer.Kind,
                                    fAnswer.Month, fAnswer.Year);
  const TRowClass kind = verdict.Class;
  if (kind == TRowClass::OtherMonth) {
    ++fAnswer.OtherMonthRows;
    const int64_t value = NumberValue(verdict.Number, PrefixOf(fAnswer.Kind));
    if (value >= 0) fAnswer.OtherNumbers.push_back(static_cast<int32_t>(value));
    return kind;
  }
  const auto data = cells.subspan(std::min(from, cells.size()));
  // The one empty row of an empty answer is no document.
  if (std::all_of(data.begin(), data.end(), [](const Cell& c) { return c.empty(); })) return kind;
  fAnswer.Rows.emplace_back(data.begin(), data.end());
  fAnswer.Verdicts.push_back(std::move(verdict));
  return kind;
}

TReconciliation Reconcile(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed) {
  TReconciliation r;

  // The rows the filter listed and that are no longer in the grid were removed by the user.
  // Keyed by the rows themselves, not copies of them: equal rows share one count.
  const auto rowLess = [](const std::vector<std::string>* a, const std::vector<std::string>* b) { return *a < *b; };
  std::map<const std::vector<std::string>*, int64_t, decltype(rowLess)> inGrid(rowLess);
  for (const auto& row : listed) ++inGrid[&row];
  for (size_t i = 0; i < answer.Rows.size() && i < answer.Verdicts.size(); ++i) {
    const auto& row = answer.Rows[i];
    const TRowVerdict& verdict = answer.Verdicts[i];
    if (verdict.Class == TRowClass::Listed) {
      auto it = inGrid.find(&row);
      if (it != inGrid.end() && it->second > 0) {
        --it->second;
      } else {
        r.SetAsideRows.push_back({row, CONST_REASON_RETIREE});
      }
    } else if (verdict.Class != TRowClass::OtherMonth) {
      r.SetAsideRows.push_back({row, verdict.Reason});
    }
  }
  r.SetAside = static_cast<int64_t>(r.SetAsideRows.size());
  for (const TReasonWords& words : kReasonWords) {
    const auto count = std::count_if(r.SetAsideRows.begin(), r.SetAsideRows.end(),
                                     [&](const TSetAsideRow& row) { return row.Reason == words.Reason; });
    if (count > 0) r.ReasonCounts.push_back({words.Reason, static_cast<int64_t>(count)});
  }
  r.OtherMonth = answer.OtherMonthRows;

  r.Listed = static_cast<int64_t>(listed.size());
  const int32_t sousTotalCol = answer.Kind == TDocKind::Facture ? ColumnOf(answer.Titles, "Sous-Total") : -1;
  const int32_t totalCol = ColumnOf(answer.Titles, "Total");
  for (const auto& row : listed) {
    for (const auto& [col, sum] : {std::pair{sousTotalCol, &r.SousTotal}, std::pair{totalCol, &r.Total}}) {
      if (col < 0) continue;
      double value = 0.0;
      if (ReadAmount(CellAt(row, col), value)) {
        *sum += value;
      } else {
        ++r.Unreadable;
      }
    }
  }
  r.Numbering = Numbering(answer, listed);

  r.GapLeads = GapLeads(answer, r.Numbering, r.SetAsideRows);
  std::vector<std::vector<std::string>> gapsOfRow(r.SetAsideRows.size());
  for (const TGapLead& lead : r.GapLeads)
    for (const size_t row : lead.Rows) gapsOfRow[row].push_back(lead.Gap);
  for (size_t i = 0; i < gapsOfRow.size(); ++i) {
    if (gapsOfRow[i].empty()) continue;
    r.SetAsideRows[i].Reason +=
        " - peut-\xEAtre " + Alternatives(gapsOfRow[i]) + (gapsOfRow[i].size() > 1 ? " (manquants)" : " (manquant)");
  }
  return r;
}

std::string ReconciliationLine(const TMonthAnswer& answer, const TReconciliation& r) {
  const bool factures = answer.Kind == TDocKind::Facture;
  const size_t kind = factures ? 0 : 1;
  std::string line = FrenchMonthYear(answer.Month, answer.Year) + "\xA0: ";
  line += factures ? Plural(r.Listed,
                            "facture list\xE9"
                            "e",
                            "factures list\xE9"
                            "es") +
                         ", " +
                         Plural(r.SetAside,
                                "\xE9"
                                "cart\xE9"
                                "e",
                                "\xE9"
                                "cart\xE9"
                                "es")
                   : Plural(r.Listed, "avoir list\xE9", "avoirs list\xE9s") + ", " +
                         Plural(r.SetAside,
                                "\xE9"
                                "cart\xE9",
                                "\xE9"
                                "cart\xE9s");
  std::vector<std::string> reasons;
  for (const auto& [reason, count] : r.ReasonCounts)
    for (const TReasonWords& words : kReasonWords)
      if (reason == words.Reason) reasons.push_back(Plural(count, words.Singular[kind], words.Plural[kind]));
  if (!reasons.empty()) line += " (" + FirstItems(reasons, reasons.size(), static_cast<int64_t>(reasons.size())) + ")";
  if (r.OtherMonth > 0) line += ", " + Plural(r.OtherMonth, "d'un autre mois", "d'autres mois");
  if (factures) line += " - Sous-total " + FrenchAmount(r.SousTotal);
  line += " - Total " + FrenchAmount(r.Total);
  const TNumbering& n = r.Numbering;
  if (!n.First.empty()) line += " - " + n.First + " \xE0 " + n.Last;
  if (r.Unreadable > 0) line += " - " + Plural(r.Unreadable, "montant illisible", "montants illisibles");
  if (!n.Duplicates.empty()) {
    line += " - " + Plural(static_cast<int64_t>(n.Duplicates.size()), "doublon", "doublons") +
            "\xA0: " + FirstItems(DuplicateTexts(n), 3, static_cast<int64_t>(n.Duplicates.size()));
  }
  if (n.GapCount > 0) line += " - " + Plural(n.GapCount, "num\xE9ro manquant", "num\xE9ros manquants");
  if (answer.Ongoing) line += " - mois non termin\xE9";
  return line;
}

std::string OrderText(const std::string& columnTitle, bool ascending) {
  return columnTitle + (ascending ? " croissant"
                                  : " d\xE9"
                                    "croissant");
}

std::string GapLeadsReport(const TMonthAnswer& answer, const TReconciliation& r) {
  const bool factures = answer.Kind == TDocKind::Facture;
  std::string out;
  for (const TGapLead& lead : r.GapLeads) {
    std::vector<std::string> numbers;
    for (const size_t row : lead.Rows) numbers.push_back(Trimmed(CellAt(r.SetAsideRows[row].Cells, 0)));
    const bool several = numbers.size() > 1;
    out += (out.empty() ? "" : "\n") + lead.Gap + "\xA0: peut-\xEAtre " + Alternatives(numbers) +
           (factures ? (several ? " (\xE9"
                                  "cart\xE9"
                                  "es)"
                                : " (\xE9"
                                  "cart\xE9"
                                  "e)")
                     : (several ? " (\xE9"
                                  "cart\xE9s)"
                                : " (\xE9"
                                  "cart\xE9)"));
  }
  return out;
}

std::string NumberingReport(const TNumbering& n) {
  if (n.First.empty()) return "Aucun num\xE9ro list\xE9";
  std::string out = "Num\xE9ros " + n.First + " \xE0 " + n.Last;
  out += n.Duplicates.empty() ? " - aucun doublon"
                              : " - doublons\xA0: " + FirstItems(DuplicateTexts(n), n.Duplicates.size(),
                                                                 static_cast<int64_t>(n.Duplicates.size()));
  out += n.GapCount == 0 ? " - aucun num\xE9ro manquant"
                         : " - " + Plural(n.GapCount, "num\xE9ro manquant", "num\xE9ros manquants") +
                               "\xA0: " + FirstItems(n.Gaps, n.Gaps.size(), n.GapCount);
  return out;
}
