/*
 * Decides whether the template part of the script still matches the template. TemplatePartEnd cuts
 * each list of lines before its first generated call, recognised through ReadScriptCall and a
 * fixed name list, and drops trailing blank lines. FindTemplateChange then trims the common prefix
 * and suffix of the two parts, leaving one differing span numbered as in the template.
 * TemplateChangeQuestion and TemplateChangeDetail turn that span into French message text written
 * with single-byte escapes.
 */
#include "lscript_template.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lfrench_format.h"
#include "lscript_checks.h"

namespace {

// Enough of a line to recognise it; a box wraps a longer one, its quotes apart.
constexpr size_t kLineShown = 50;

bool IsGeneratedCall(const std::string& line) {
  // A line counts as generated only when ReadScriptCall parses it as a call whose name is exactly
  // one of these seven.
  static constexpr std::array<std::string_view, 7> kNames = {"EntreDate",
                                                             "EntreNumFact",
                                                             "EntreLib",
                                                             "EntreCompte",
                                                             "EntreSomme",
                                                             "EntreSommeAvoir",
                                                             "ContrepartCompteBrouillard"};
  const std::optional<TScriptCall> call = ReadScriptCall(line);
  return call && std::find(kNames.begin(), kNames.end(), call->Name) != kNames.end();
}

// Only spaces and tabs count as blank; an empty line is blank too.
bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The lines before the first generated call, without the blank lines that end them.
size_t TemplatePartEnd(const std::vector<std::string>& lines) {
  // Example: {"#include x", "", "EntreDate(...)"} stops the first loop at 2, and the second drops
  // the blank line, giving 1. With no generated call, the whole list is kept minus its trailing
  // blank lines.
  size_t end = 0;
  while (end < lines.size() && !IsGeneratedCall(lines[end])) ++end;
  while (end > 0 && IsBlankLine(lines[end - 1])) --end;
  return end;
}

std::string Shown(const std::string& line) {
  // A 60-character line shows as its first 50 characters and "...", inside quotes.
  return "\"" + (line.size() > kLineShown ? line.substr(0, kLineShown) + "..." : line) + "\"";
}

}  // namespace

std::optional<TTemplateChange> FindTemplateChange(const std::vector<std::string>& templateLines,
                                                  const std::vector<std::string>& scriptLines) {
  // A template holding a generated call itself is compared up to that call, as the script is.
  const size_t n = TemplatePartEnd(templateLines);
  const size_t m = TemplatePartEnd(scriptLines);
  size_t prefix = 0;
  while (prefix < n && prefix < m && templateLines[prefix] == scriptLines[prefix]) ++prefix;
  // Both parts equal, line for line, means no change.
  if (prefix == n && prefix == m) return std::nullopt;
  size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && templateLines[n - 1 - suffix] == scriptLines[m - 1 - suffix])
    ++suffix;
  TTemplateChange change;
  change.First = static_cast<int64_t>(prefix) + 1;
  change.Last = static_cast<int64_t>(n - suffix);
  change.Added = static_cast<int64_t>(m - suffix - prefix);
  if (prefix < n - suffix) change.Was = templateLines[prefix];
  if (prefix < m - suffix) change.Now = scriptLines[prefix];
  return change;
}

std::string TemplateChangeQuestion(const TTemplateChange& change) {
  std::string where;
  const int64_t lines = change.Last - change.First + 1;
  // Last < First is a pure addition; Last 0 means before the template's first line. The literals
  // are split after each "\xE9" because a following "e" is a hex digit and would otherwise be read
  // as part of the escape.
  if (lines <= 0) {
    where = FrenchCount(change.Added, "ligne") +
            (change.Added > 1 ? " ajout\xE9"
                                "es"
                              : " ajout\xE9"
                                "e") +
            (change.Last == 0 ? " au d\xE9"
                                "but"
                              : " apr\xE8s la ligne " + std::to_string(change.Last));
  } else {
    where = lines == 1 ? "ligne " + std::to_string(change.First)
                       : "lignes " + std::to_string(change.First) + " \xE0 " + std::to_string(change.Last);
    // Added 0 means the span was removed; otherwise it was replaced by Added lines.
    const char* what = change.Added == 0 ? " supprim\xE9"
                                           "e"
                                         : " modifi\xE9"
                                           "e";
    where += what + std::string(lines > 1 ? "s" : "");
  }
  return "Le mod\xE8le du script a \xE9t\xE9 modifi\xE9\xA0: " + where;
}

std::string TemplateChangeDetail(const TTemplateChange& change) {
  std::string text;
  // The template side is shown when its span holds lines, even if that line is itself empty, which
  // is why Was alone cannot decide.
  if (!change.Was.empty() || change.Last >= change.First)
    text += "Mod\xE8le, ligne " + std::to_string(change.First) + "\xA0: " + Shown(change.Was) + "\n";
  if (change.Added > 0) text += "Dans le script\xA0: " + Shown(change.Now) + "\n";
  return text + "Le script enregistr\xE9 ne serait plus celui du mod\xE8le charg\xE9 au d\xE9marrage.";
}
