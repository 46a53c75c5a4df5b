#include "lreconciliation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string_view>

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

bool AllEmpty(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

const char* PrefixOf(TDocKind kind) { return kind == TDocKind::Facture ? "FA" : "AV"; }

// The value of a document number of the list's kind, blanks and letter case aside
// ("fa10223" still names FA10223); -1 when the text is no such number.
int64_t NumberValue(std::string_view text, const char* prefix) {
  const size_t from = text.find_first_not_of(" \t");
  if (from == std::string_view::npos) return -1;
  const std::string_view t = text.substr(from, text.find_last_not_of(" \t") - from + 1);
  if (t.size() < 3 || t.size() > 11) return -1;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(t[0]) != prefix[0] || upper(t[1]) != prefix[1] || t[2] == '0') return -1;
  int64_t value = 0;
  for (size_t i = 2; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    value = value * 10 + (t[i] - '0');
  }
  return value;
}

TNumbering Numbering(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed) {
  TNumbering n;
  const char* prefix = PrefixOf(answer.Kind);
  std::map<int64_t, int32_t> counts;
  for (const auto& row : listed) {
    const int64_t v = NumberValue(CellAt(row, 0), prefix);
    if (v >= 0) ++counts[v];
  }
  if (counts.empty()) return n;
  const int64_t first = counts.begin()->first;
  const int64_t last = counts.rbegin()->first;
  n.First = prefix + std::to_string(first);
  n.Last = prefix + std::to_string(last);
  for (const auto& [value, times] : counts)
    if (times > 1) n.Duplicates.push_back({prefix + std::to_string(value), times});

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
    for (const int64_t value : answer.OtherNumbers) see(value);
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
      if (!seen[static_cast<size_t>(v - first)]) n.Gaps.push_back(prefix + std::to_string(v));
  } else {
    std::vector<int64_t> seen;
    forEachNumber([&](int64_t v) { seen.push_back(v); });
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    n.GapCount = span - static_cast<int64_t>(seen.size());
    auto next = seen.begin();
    for (int64_t v = first; v <= last && n.Gaps.size() < CONST_MAX_GAPS_LISTED; ++v) {
      while (next != seen.end() && *next < v) ++next;
      if (next == seen.end() || *next != v) n.Gaps.push_back(prefix + std::to_string(v));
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

}  // namespace

bool ReadAmount(const std::string& text, double& value) {
  // Tested before converting: the conversion reports a non-number in an error box.
  const std::string changed = TStringManager::GetSystemDecimalSeparator() == ','
                                  ? SM->TransformePointEnVirgule(text)
                                  : SM->TransformeVirguleEnPoint(text);
  if (!SM->IsAReal(changed)) return false;
  value = SM->MyStrToFloat(changed);
  return true;
}

bool IsCalendarDate(const std::string& text) {
  // The toolkit's date shape ("[0-3][0-9]/[0-1][0-9]/[1-2][0-9]{3}"), read by hand: this runs
  // on every row of an answer, where the expression and three conversions cost more than the rest.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  const auto digit = [&](size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  for (const size_t at : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!digit(at)) return false;
  if (text[0] > '3' || text[3] > '1' || text[6] < '1' || text[6] > '2') return false;
  const auto number = [&](size_t from, size_t len) {
    int value = 0;
    for (size_t i = from; i < from + len; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const std::chrono::year_month_day day{std::chrono::year(number(6, 4)),
                                        std::chrono::month(static_cast<unsigned>(number(3, 2))),
                                        std::chrono::day(static_cast<unsigned>(number(0, 2)))};
  return day.ok();
}

static std::string MonthSuffix(const TMonthAnswer& answer) {
  return "/" + ZeroPadded(answer.Month, 2) + "/" + std::to_string(answer.Year);
}

TAnswerRows::TAnswerRows(TMonthAnswer& answer)
    : fAnswer(answer), fDateCol(ColumnOf(answer.Titles, "Date")), fMonthSuffix(MonthSuffix(answer)) {}

void TAnswerRows::Add(std::span<const std::string> cells, size_t from, bool listed) {
  if (!listed && fDateCol >= 0) {
    const size_t at = from + static_cast<size_t>(fDateCol);
    if (at < cells.size() && IsCalendarDate(cells[at]) && !SM->EndsBy(cells[at], fMonthSuffix)) {
      const int64_t value = from < cells.size() ? NumberValue(cells[from], PrefixOf(fAnswer.Kind)) : -1;
      if (value >= 0) fAnswer.OtherNumbers.push_back(value);
      return;
    }
  }
  fAnswer.Rows.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(std::min(from, cells.size())), cells.end());
  fAnswer.Listed.push_back(listed);
}

TReconciliation Reconcile(const TMonthAnswer& answer, const std::vector<std::vector<std::string>>& listed) {
  TReconciliation r;
  const int32_t dateCol = ColumnOf(answer.Titles, "Date");
  const std::string suffix = MonthSuffix(answer);

  // The rows the filter listed and that are no longer in the grid were removed by the user.
  std::map<std::vector<std::string>, int64_t> inGrid;
  for (const auto& row : listed) ++inGrid[row];
  for (size_t i = 0; i < answer.Rows.size(); ++i) {
    const auto& row = answer.Rows[i];
    if (i < answer.Listed.size() && answer.Listed[i]) {
      auto it = inGrid.find(row);
      if (it != inGrid.end() && it->second > 0) {
        --it->second;
      } else {
        r.SetAsideRows.push_back({row, CONST_REASON_RETIREE});
      }
      continue;
    }
    if (AllEmpty(row)) continue;  // the one empty row of an empty answer
    const std::string& date = CellAt(row, dateCol);
    // A date that cannot be read may belong to any month: it is always shown.
    if (!IsCalendarDate(date)) {
      r.SetAsideRows.push_back({row, CONST_REASON_DATE});
    } else if (SM->EndsBy(date, suffix)) {
      r.SetAsideRows.push_back({row, CONST_REASON_NUMERO});
    }
  }
  r.SetAside = static_cast<int64_t>(r.SetAsideRows.size());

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
  return r;
}

std::string ReconciliationLine(const TMonthAnswer& answer, const TReconciliation& r) {
  std::string line = FrenchMonthYear(answer.Month, answer.Year) + " : ";
  if (answer.Kind == TDocKind::Facture) {
    line += Plural(r.Listed, "facture listee", "factures listees") + ", " +
            Plural(r.SetAside, "ecartee", "ecartees") + " - Sous-total " + FrenchAmount(r.SousTotal) +
            " - Total " + FrenchAmount(r.Total);
  } else {
    line += Plural(r.Listed, "avoir liste", "avoirs listes") + ", " + Plural(r.SetAside, "ecarte", "ecartes") +
            " - Total " + FrenchAmount(r.Total);
  }
  const TNumbering& n = r.Numbering;
  if (!n.First.empty()) line += " - " + n.First + " a " + n.Last;
  if (r.Unreadable > 0) line += " - " + Plural(r.Unreadable, "montant illisible", "montants illisibles");
  if (!n.Duplicates.empty()) {
    line += " - " + Plural(static_cast<int64_t>(n.Duplicates.size()), "doublon", "doublons") + " : " +
            FirstItems(DuplicateTexts(n), 3, static_cast<int64_t>(n.Duplicates.size()));
  }
  if (n.GapCount > 0) line += " - " + Plural(n.GapCount, "numero manquant", "numeros manquants");
  return line;
}

std::string NumberingReport(const TNumbering& n) {
  if (n.First.empty()) return "Aucun numero liste";
  std::string out = "Numeros " + n.First + " a " + n.Last;
  out += n.Duplicates.empty() ? " - aucun doublon"
                              : " - doublons : " + FirstItems(DuplicateTexts(n), n.Duplicates.size(),
                                                             static_cast<int64_t>(n.Duplicates.size()));
  out += n.GapCount == 0 ? " - aucun numero manquant"
                         : " - " + Plural(n.GapCount, "numero manquant", "numeros manquants") + " : " +
                               FirstItems(n.Gaps, n.Gaps.size(), n.GapCount);
  return out;
}
