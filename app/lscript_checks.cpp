/*
 * Reads the lines of a generated script and builds the French messages about it. ReadScriptCall
 * splits one line written Name(arg, "quoted") into a TScriptCall, and CallArgument narrows that to
 * a call of one given name with a single quoted argument; GeneratedNumber and ReadContent use it
 * to pick out document numbers and amounts. The duplicate checks compare numbers by exact text and
 * trim nothing themselves. The message functions keep no state and only format counts and lists
 * through FrenchCount, FirstItems and FrenchAmount.
 */
#include "lscript_checks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "lfrench_format.h"

namespace {

// The numbers a question names before "...": enough to recognise the list, short enough
// for a box.
constexpr size_t kNumbersShown = 6;

// The no-break space counts as a blank, written \xA0 as in the single-byte texts of this file.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\xA0'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

const char* Noun(TScriptKind kind) { return kind == TScriptKind::Facture ? "facture" : "avoir"; }

}  // namespace

const char* ScriptNumberColumn(TScriptKind kind) { return kind == TScriptKind::Facture ? "Facture" : "Avoir"; }

std::string MissingColumnMessage(TScriptKind kind) {
  if (kind == TScriptKind::Facture)
    return "La liste affich\xE9"
           "e ne contient pas de colonne Facture\xA0: affichez les factures avec Maj + FA0 + Date "
           "avant de g\xE9n\xE9rer leur script.";
  return "La liste affich\xE9"
         "e ne contient pas de colonne Avoir\xA0: affichez les avoirs avec Maj Avoirs avant de "
         "g\xE9n\xE9rer leur script.";
}

std::string EmptyListMessage(TScriptKind kind) {
  return kind == TScriptKind::Facture ? "Aucune facture \xE0 transcrire\xA0: la liste est vide"
                                      : "Aucun avoir \xE0 transcrire\xA0: la liste est vide";
}

// The participle agrees with kind and count: a Facture and 3 added give " ajoutées", an Avoir and
// 1 added give " ajouté"; a withoutNumber of 0 adds no second part.
std::string GeneratedMessage(TScriptKind kind, int64_t added, int64_t withoutNumber) {
  // "facture" is feminine, "avoir" masculine: the participle agrees.
  const std::string participle =
      std::string(" ajout\xE9") + (kind == TScriptKind::Facture ? "e" : "") + (added > 1 ? "s" : "");
  std::string text = FrenchCount(added, Noun(kind)) + participle + " au script";
  if (withoutNumber > 0)
    text += "\xA0; " + FrenchCount(withoutNumber, "ligne") + " sans num\xE9ro " +
            (withoutNumber > 1 ? "ignor\xE9"
                                 "es"
                               : "ignor\xE9"
                                 "e");
  return text;
}

// A name is everything before the first parenthesis; the arguments are quoted literals or bare
// runs of characters, with blanks inside a bare argument kept as they are. For example,
// F("a""b",12) gives Args a"b and 12, with Quoted true and false.
std::optional<TScriptCall> ReadScriptCall(std::string_view line) {
  line = TrimBlanks(line);
  const size_t open = line.find('(');
  // This rejects a line with no parenthesis, one that starts with it (no name) and one that does
  // not end with a closing parenthesis; an empty line stops at the first test.
  if (open == std::string_view::npos || open == 0 || line.back() != ')') return std::nullopt;
  TScriptCall call;
  call.Name = line.substr(0, open);
  size_t i = open + 1;
  const size_t end = line.size() - 1;  // the closing parenthesis
  // F() is a call with no argument.
  if (i == end) return call;           // no argument
  while (true) {
    std::string arg;
    bool quoted = false;
    if (line[i] == '"') {
      quoted = true;
      for (++i;; ++i) {
        if (i >= end) return std::nullopt;  // the literal runs into the closing parenthesis
        if (line[i] != '"') {
          arg += line[i];
        } else if (i + 1 < end && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < end && line[i] != ',' && line[i] != '"' && line[i] != '(' && line[i] != ')') arg += line[i++];
      if (arg.empty()) return std::nullopt;
    }
    call.Args.push_back(std::move(arg));
    call.Quoted.push_back(quoted);
    if (i == end) return call;
    // Only a comma may follow an argument, and never as the last character before the closing
    // parenthesis: F(a,) and F("x" ) both fail.
    if (line[i] != ',' || i + 1 == end) return std::nullopt;
    ++i;
  }
}

// The name must be followed at once by its parenthesis, so looking for EntreSomme does not match
// an EntreSommeAvoir line.
std::optional<std::string> CallArgument(std::string_view line, std::string_view name) {
  // Most lines are other calls: the name is looked at before anything is copied.
  const std::string_view trimmed = TrimBlanks(line);
  if (trimmed.size() < name.size() + 1 || trimmed.substr(0, name.size()) != name || trimmed[name.size()] != '(')
    return std::nullopt;
  std::optional<TScriptCall> call = ReadScriptCall(trimmed);
  if (!call || call->Name != name || call->Args.size() != 1 || !call->Quoted[0]) return std::nullopt;
  return std::move(call->Args[0]);
}

bool IsEmptyNumber(std::string_view number) { return TrimBlanks(number).empty(); }

// Blanks, tabs and no-break spaces around the number are taken off; the text inside is kept as
// written.
std::string NumberKey(std::string_view number) { return std::string(TrimBlanks(number)); }

std::optional<std::string> GeneratedNumber(std::string_view line) { return CallArgument(line, "EntreNumFact"); }

std::vector<std::string> GeneratedNumbers(const std::vector<std::string>& lines) {
  std::vector<std::string> numbers;
  for (const std::string& line : lines)
    if (auto n = GeneratedNumber(line)) numbers.push_back(NumberKey(*n));
  return numbers;
}

// A number is found when it is in the script or came earlier in `adding`, and it is reported once,
// at its first repeat. With script {A} and adding {B, A, B, A}, the result is {A, B}.
std::vector<std::string> AlreadyInScript(const std::vector<std::string>& inScript,
                                         const std::vector<std::string>& adding) {
  std::unordered_set<std::string> seen(inScript.begin(), inScript.end());
  std::unordered_set<std::string> reported;
  std::vector<std::string> found;
  for (const std::string& n : adding) {
    if (!seen.insert(n).second && reported.insert(n).second) found.push_back(n);
  }
  return found;
}

// Each number that comes more than once is named once, at its first place: {A, B, A} gives {A},
// because zeroing the count makes the later A fail the test.
std::vector<std::string> RepeatedNumbers(const std::vector<std::string>& numbers) {
  std::unordered_map<std::string, int> count;
  for (const std::string& n : numbers) ++count[n];
  std::vector<std::string> repeated;
  for (const std::string& n : numbers) {
    int& c = count[n];
    if (c > 1) repeated.push_back(n);
    c = 0;  // named once
  }
  return repeated;
}

std::string AlreadyInScriptQuestion(const std::vector<std::string>& numbers) {
  return FrenchCount(static_cast<int64_t>(numbers.size()), "document") +
         " d\xE9j\xE0 dans le script\xA0: " + FirstItems(numbers, kNumbersShown, static_cast<int64_t>(numbers.size()));
}

// Each distinct number in `adding` is looked up once. If it is already in the script it goes to
// InScript, whatever its count; otherwise it goes to InList only when it comes more than once.
// Both lists follow the order of first places: with script {B} and adding {C, B, C, A}, InList is
// {(C, 2)} and InScript is {B}.
TDuplicateNumbers FindDuplicates(const std::vector<std::string>& inScript, const std::vector<std::string>& adding) {
  // Sorted rather than hashed: a generation of thousands of numbers makes no node for each.
  std::vector<std::string_view> script(inScript.begin(), inScript.end());
  std::sort(script.begin(), script.end());
  std::vector<uint32_t> order(adding.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = adding[a].compare(adding[b]);
    // Equal numbers are ordered by place, so the first index of each run is where the number first
    // comes.
    return c < 0 || (c == 0 && a < b);
  });
  struct TFound {
    uint32_t First;  // where the number first comes in `adding`
    int64_t Times;
    bool InScript;
  };
  std::vector<TFound> found;
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && adding[order[j]] == adding[order[i]]) ++j;
    const bool inScriptAlready = std::binary_search(script.begin(), script.end(), std::string_view(adding[order[i]]));
    if (inScriptAlready || j - i > 1) found.push_back({order[i], static_cast<int64_t>(j - i), inScriptAlready});
    i = j;
  }
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) { return a.First < b.First; });
  TDuplicateNumbers duplicates;
  for (const TFound& f : found) {
    if (f.InScript) {
      duplicates.InScript.push_back(adding[f.First]);
    } else {
      duplicates.InList.emplace_back(adding[f.First], f.Times);
    }
  }
  return duplicates;
}

// A place is kept only for the first time its number comes and only when the script lacks it:
// script {A} and adding {A, B, B} give false, true, false.
std::vector<bool> FirstNewNumbers(const std::vector<std::string>& inScript, const std::vector<std::string>& adding) {
  std::unordered_set<std::string> seen(inScript.begin(), inScript.end());
  std::vector<bool> keep;
  keep.reserve(adding.size());
  for (const std::string& n : adding) keep.push_back(seen.insert(n).second);
  return keep;
}

// The script's duplicates come first; those of the list follow on a line of their own.
std::string DuplicatesQuestion(const TDuplicateNumbers& duplicates) {
  std::string text;
  if (!duplicates.InScript.empty()) text = AlreadyInScriptQuestion(duplicates.InScript);
  if (duplicates.InList.empty()) return text;
  if (!text.empty()) text += '\n';
  // Two reads "deux fois"; any other count is written in digits, as in "3 fois".
  auto times = [](int64_t n) { return (n == 2 ? std::string("deux") : std::to_string(n)) + " fois"; };
  if (duplicates.InList.size() == 1) {
    const auto& [number, count] = duplicates.InList.front();
    return text + number + " " + times(count) + " dans la liste";
  }
  std::vector<std::string> items;
  // Only the first kNumbersShown items are built; FirstItems still gets the full count.
  for (size_t i = 0; i < duplicates.InList.size() && i < kNumbersShown; ++i)
    items.push_back(duplicates.InList[i].first + " (" + times(duplicates.InList[i].second) + ")");
  return text + FrenchCount(static_cast<int64_t>(duplicates.InList.size()), "document") +
         " plusieurs fois dans la liste\xA0: " +
         FirstItems(items, kNumbersShown, static_cast<int64_t>(duplicates.InList.size()));
}

std::string DuplicatesDetail(const TDuplicateNumbers& duplicates) {
  // Singular or plural follows Count().
  return duplicates.Count() > 1 ? "Les ajouter encore les ferait saisir deux fois en comptabilit\xE9."
                                : "L'ajouter encore le ferait saisir deux fois en comptabilit\xE9.";
}

std::string RepeatedInScriptQuestion(const std::vector<std::string>& numbers) {
  const bool many = numbers.size() > 1;
  return FrenchCount(static_cast<int64_t>(numbers.size()), "document") + (many ? " figurent" : " figure") +
         " plusieurs fois dans le script\xA0: " +
         FirstItems(numbers, kNumbersShown, static_cast<int64_t>(numbers.size()));
}

// Blanks are dropped and a comma becomes the decimal point, so "1 234,50" reads as 1234.5. Text
// that does not parse whole, or is empty, gives 0 and not an error.
double ScriptAmount(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (IsBlank(c)) continue;
    digits += c == ',' ? '.' : c;
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

namespace {
// The template reads both kinds of line container as string views. Each line counts toward at most
// one kind.
template <class TLines>
TScriptContent ReadContent(const TLines& lines) {
  TScriptContent content;
  for (const std::string_view line : lines) {
    if (auto t = CallArgument(line, "EntreSomme")) {
      ++content.Factures;
      content.TotalFactures += ScriptAmount(*t);
    } else if (auto a = CallArgument(line, "EntreSommeAvoir")) {
      ++content.Avoirs;
      content.TotalAvoirs += ScriptAmount(*a);
    }
  }
  return content;
}
}  // namespace

TScriptContent ReadScriptContent(const std::vector<std::string>& lines) { return ReadContent(lines); }
TScriptContent ReadScriptContent(const TScriptLines& lines) { return ReadContent(lines); }

std::string ScriptSummaryText(const TScriptContent& content, bool saved) {
  if (content.Empty()) return "Script\xA0: mod\xE8le seul, aucun document";
  return "Script\xA0: " + FrenchCount(content.Factures, "facture") + " (Total " + FrenchAmount(content.TotalFactures) +
         "), " + FrenchCount(content.Avoirs, "avoir") + " (Total " + FrenchAmount(content.TotalAvoirs) + "), " +
         (saved ? "enregistr\xE9" : "non enregistr\xE9");
}

std::string ScriptCountsText(const TScriptContent& content) {
  return "(" + FrenchCount(content.Factures, "facture") + ", " + FrenchCount(content.Avoirs, "avoir") + ")";
}

// With both kinds the name reads saisie_factures-avoirs_ followed by the period; with neither it
// reads saisie_ followed directly by the period.
std::string ProposedScriptName(const TScriptContent& content, int32_t year, int32_t month) {
  const std::string period = ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2);
  std::string what;
  if (content.Factures > 0 && content.Avoirs > 0) {
    what = "factures-avoirs_";
  } else if (content.Factures > 0) {
    what = "factures_";
  } else if (content.Avoirs > 0) {
    what = "avoirs_";
  }
  return "saisie_" + what + period + ".au3";
}
