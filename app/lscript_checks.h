#pragma once
// What the entry script holds and what a generation or a save must not let through: rows
// without a document number, a list that is not the script's, documents entered twice.
// Free of widgets: the window shows these results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lscript_lines.h"

enum class TScriptKind { Facture, Avoir };

// The grid column that holds the script's document number: "Facture" or "Avoir".
const char* ScriptNumberColumn(TScriptKind kind);
// The box shown when the grid has no such column (the other list is shown).
std::string MissingColumnMessage(TScriptKind kind);
// The status line when a generation would write no block.
std::string EmptyListMessage(TScriptKind kind);
// The status line after a generation: what was added, and how many rows had no number.
std::string GeneratedMessage(TScriptKind kind, int64_t added, int64_t withoutNumber);

// A number cell made of blanks only enters nothing: the row gives no block.
bool IsEmptyNumber(std::string_view number);
// The number as compared between blocks: without the blanks around it.
std::string NumberKey(std::string_view number);

// One call as the generation writes it, alone on its line (blanks around it allowed):
// `Name("text","text")` or `Name(707910)`. Quoted arguments have their doubled quotes undone;
// Quoted tells which arguments were literals.
struct TScriptCall {
  std::string_view Name;
  std::vector<std::string> Args;
  std::vector<bool> Quoted;
};
// Nothing for any other line: a comment, a definition, a call followed by anything.
std::optional<TScriptCall> ReadScriptCall(std::string_view line);
// The one string argument of a `name("...")` line; nothing for any other line.
std::optional<std::string> CallArgument(std::string_view line, std::string_view name);

// The number of a generated `EntreNumFact("...")` line, its doubled quotes undone; nothing
// for any other line (the template's comments and definitions included).
std::optional<std::string> GeneratedNumber(std::string_view line);
// The numbers of every generated call, in script order, as NumberKey gives them.
std::vector<std::string> GeneratedNumbers(const std::vector<std::string>& lines);

// The numbers of `adding` already in `inScript` or met earlier in `adding`: each once, in
// the order of `adding`. Both as NumberKey gives them.
std::vector<std::string> AlreadyInScript(const std::vector<std::string>& inScript,
                                         const std::vector<std::string>& adding);
// The numbers that appear more than once, each once, in the order of their first appearance.
std::vector<std::string> RepeatedNumbers(const std::vector<std::string>& numbers);

// "12 documents déjà dans le script : FA10262, FA10265, ..." (the first few numbers).
std::string AlreadyInScriptQuestion(const std::vector<std::string>& numbers);

// The numbers of `adding` that would enter a document twice, told apart: those already in
// `inScript`, and those not in it that `adding` holds more than once, with how many times.
// Each once, in the order of `adding`.
struct TDuplicateNumbers {
  std::vector<std::string> InScript;
  std::vector<std::pair<std::string, int64_t>> InList;
  bool Empty() const { return InScript.empty() && InList.empty(); }
  int64_t Count() const { return static_cast<int64_t>(InScript.size() + InList.size()); }
};
TDuplicateNumbers FindDuplicates(const std::vector<std::string>& inScript, const std::vector<std::string>& adding);
// Which of `adding` to keep so that nothing is entered twice: not in `inScript`, first time met.
std::vector<bool> FirstNewNumbers(const std::vector<std::string>& inScript, const std::vector<std::string>& adding);
// "4 documents déjà dans le script : ..." and "FA10230 deux fois dans la liste", one line each.
std::string DuplicatesQuestion(const TDuplicateNumbers& duplicates);
// Why it matters, agreeing with the number of documents named.
std::string DuplicatesDetail(const TDuplicateNumbers& duplicates);
// The same for SAVE, over the whole script.
std::string RepeatedInScriptQuestion(const std::vector<std::string>& numbers);

// What the script's generated calls enter: one document per `EntreSomme` or
// `EntreSommeAvoir` call, with its amount.
struct TScriptContent {
  int64_t Factures = 0;
  int64_t Avoirs = 0;
  double TotalFactures = 0;
  double TotalAvoirs = 0;
  bool Empty() const { return Factures == 0 && Avoirs == 0; }
  TScriptContent& operator+=(const TScriptContent& more) {
    Factures += more.Factures;
    Avoirs += more.Avoirs;
    TotalFactures += more.TotalFactures;
    TotalAvoirs += more.TotalAvoirs;
    return *this;
  }
};
TScriptContent ReadScriptContent(const std::vector<std::string>& lines);
TScriptContent ReadScriptContent(const TScriptLines& lines);

// An amount as the lists write it ("1 234,50", "-12.5"); 0 when it is not one.
double ScriptAmount(std::string_view text);

// "Script : 70 factures (Total 218 814,80), 17 avoirs (Total 14 321,09), non enregistré".
std::string ScriptSummaryText(const TScriptContent& content, bool saved);
// "(70 factures, 17 avoirs)", as the status line tells a save.
std::string ScriptCountsText(const TScriptContent& content);
// "saisie_factures_2024-02.au3", "saisie_avoirs_...", "saisie_factures-avoirs_..." after what
// the script holds; "saisie_2024-02.au3" for the template alone.
std::string ProposedScriptName(const TScriptContent& content, int32_t year, int32_t month);
