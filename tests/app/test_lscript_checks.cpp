// What the script holds and the checks on it, without a window.

#include <gtest/gtest.h>

#include "ledra_test_support.h"
#include "lscript_checks.h"
#include "lscript_document.h"

namespace {

// A script as the window writes it: a template, then blocks.
std::vector<std::string> Script(const std::vector<std::vector<std::string>>& blocks) {
  // The first two template lines mention EntreNumFact, one in a comment and one as the Func
  // header. The checks below must pass over both, so a script with this template alone holds no
  // number.
  std::vector<std::string> lines = {"; EntreNumFact(\"FA99999\")", "Func EntreNumFact($numero)",
                                    "Func EntreSomme($montant)", "EndFunc", ""};
  // Blocks are appended in the order given, after the template's trailing empty line.
  for (const auto& b : blocks) lines.insert(lines.end(), b.begin(), b.end());
  return lines;
}
// Both helpers give the same date, name "ALPHA" and client "0520", so cases differ only in kind,
// number and total.
std::vector<std::string> Facture(const char* number, const char* total) {
  return ScriptBlock(TScriptKind::Facture, "15/02/2024", number, "ALPHA", "0520", total);
}
std::vector<std::string> Avoir(const char* number, const char* total) {
  return ScriptBlock(TScriptKind::Avoir, "15/02/2024", number, "ALPHA", "0520", total);
}

}  // namespace

// Spaces, tabs and the no-break byte all count as blank, but a "0" is a real number. NumberKey
// trims the same blanks, so " FA22222 " and "FA22222" give one key.
TEST(ScriptChecks, EmptyNumbersAreBlanksOnly) {
  EXPECT_TRUE(IsEmptyNumber(""));
  EXPECT_TRUE(IsEmptyNumber("   "));
  EXPECT_TRUE(IsEmptyNumber("\t\xA0 "));
  EXPECT_FALSE(IsEmptyNumber(" FA12345 "));
  EXPECT_FALSE(IsEmptyNumber("0"));
  EXPECT_EQ(NumberKey(" FA22222 "), "FA22222");
}

// Only a whole line of the form EntreNumFact("...") is read, with blanks allowed before it. The
// result is the quoted text with doubled quotes undone and any inner blanks kept. Each of these
// gives nullopt: a comment, the Func header, a variable argument, an unclosed call, text after the
// call, and a longer or different name.
TEST(ScriptChecks, OnlyGeneratedNumberCallsAreRead) {
  const struct {
    std::string line;
    // nullopt means the line is not a generated number call. An empty string means a call with an
    // empty number.
    std::optional<std::string> number;
  } cases[] = {
      {"EntreNumFact(\"FA12345\")", "FA12345"},
      {"  EntreNumFact(\" FA22222 \")", " FA22222 "},
      {"EntreNumFact(\"\")", ""},
      {"EntreNumFact(\"A\"\"B\")", "A\"B"},
      {"EntreNumFact(\"\"\")  Run(\"\"calc\")", "\")  Run(\"calc"},
      {"; EntreNumFact(\"FA12345\")", std::nullopt},
      {"Func EntreNumFact($numero)", std::nullopt},
      {"EntreNumFact($numero)", std::nullopt},
      {"EntreNumFact(\"FA1", std::nullopt},
      {"EntreNumFact(\"FA1\") ; x", std::nullopt},
      {"EntreNumFacture(\"FA1\")", std::nullopt},
      {"EntreDate(\"15/02/2024\")", std::nullopt},
  };
  // A doubled quote is one literal quote, so text after it that looks like a second call stays
  // inside the single argument. The loop after this checks that each number with quotes is read
  // back unchanged from the number line of its block, which is the block's second line.
  for (const auto& c : cases) EXPECT_EQ(GeneratedNumber(c.line), c.number) << c.line;

  // A number with quotes is found again from the line the window writes for it.
  for (const std::string n : {"F\"A", "\"\"", "a\")b"})
    EXPECT_EQ(GeneratedNumber(ScriptBlock(TScriptKind::Facture, "", n, "", "", "")[1]), n) << n;
}

// A bare comma separates arguments, and a comma inside quotes does not. A quoted argument has its
// doubled quotes undone, while a bare one is kept as written, inner blanks included. Blanks around
// the whole line are allowed. Each of these gives nullopt: a blank after a comma, an empty
// argument, text after the closing parenthesis, a missing name, or an unclosed quote.
TEST(ScriptChecks, CallsAreReadAsTheGenerationWritesThem) {
  const struct {
    std::string line;
    // A leading "=" marks a bare argument, so a quoted argument and a bare one with the same text
    // read differently.
    std::optional<std::vector<std::string>> args;  // name then arguments, "=" before a bare one
  } cases[] = {
      {"EntreCompte(\"0520\",\"ALPHA\")", std::vector<std::string>{"EntreCompte", "0520", "ALPHA"}},
      {" ContrepartCompteBrouillard(707910)\t", std::vector<std::string>{"ContrepartCompteBrouillard", "=707910"}},
      {"EntreCompte(\"\",\"a\"\",b\")", std::vector<std::string>{"EntreCompte", "", "a\",b"}},
      {"Fin()", std::vector<std::string>{"Fin"}},
      {"EntreCompte(\"0520\", \"ALPHA\")", std::nullopt},
      {"EntreCompte(\"0520\",)", std::nullopt},
      {"EntreCompte(\"0520\"\"ALPHA\")", std::vector<std::string>{"EntreCompte", "0520\"ALPHA"}},
      {"EntreCompte(\"0520\")\"ALPHA\")", std::nullopt},
      {"Contrepart(70 79)", std::vector<std::string>{"Contrepart", "=70 79"}},
      {"Contrepart(707910) ; x", std::nullopt},
      {"(\"x\")", std::nullopt},
      {"EntreLib(\"x)", std::nullopt},
      {"; commentaire", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<TScriptCall> call = ReadScriptCall(c.line);
    std::optional<std::vector<std::string>> read;
    if (call) {
      // Starts the read vector with exactly one element, the call's name.
      read.emplace(1, std::string(call->Name));
      // Quoted and Args are indexed together, one flag for each argument.
      for (size_t i = 0; i < call->Args.size(); ++i) read->push_back((call->Quoted[i] ? "" : "=") + call->Args[i]);
    }
    EXPECT_EQ(read, c.args) << c.line;
  }
}

// GeneratedNumbers reads the block numbers in script order with blanks trimmed, so " FA10265" is
// read as "FA10265". It skips the template lines.
TEST(ScriptChecks, DuplicatesAgainstTheScriptAndWithinTheList) {
  const std::vector<std::string> inScript =
      GeneratedNumbers(Script({Facture("FA10262", "1,00"), Facture(" FA10265", "1,00")}));
  EXPECT_EQ(inScript, (std::vector<std::string>{"FA10262", "FA10265"}));
  const struct {
    const char* name;
    std::vector<std::string> adding;
    std::vector<std::string> found;
  } cases[] = {
      {"none", {"FA10000", "AV123"}, {}},
      {"in the script", {"FA10000", "FA10265", "FA10262"}, {"FA10265", "FA10262"}},
      {"twice in the list", {"FA10000", "FA10001", "FA10000"}, {"FA10000"}},
      {"named once", {"FA10262", "FA10262", "FA10262"}, {"FA10262"}},
  };
  // The result follows the order of the added list and names each number once. It also includes a
  // number repeated within the added list even when the script lacks it: in "twice in the list",
  // FA10000 is reported.
  for (const auto& c : cases) EXPECT_EQ(AlreadyInScript(inScript, c.adding), c.found) << c.name;

  // Each repeated number appears once, in the order of its first appearance. In A,B,C,B,A,B the
  // second B comes before the second A, yet the result is A then B.
  EXPECT_EQ(RepeatedNumbers({"A", "B", "C", "B", "A", "B"}), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(RepeatedNumbers({"A", "B"}).empty());
}

// Told apart for the question: a document already in the script, one listed more than once.
TEST(ScriptChecks, DuplicatesAreToldApartAndTheNewOnesKeptOnce) {
  // The same two script numbers are used by every case below.
  const std::vector<std::string> inScript = {"FA1", "FA2"};
  const struct {
    const char* name;
    std::vector<std::string> adding;
    std::vector<std::string> inScript;
    // Each entry pairs a number repeated within the list with how many times it appears there. A
    // number that is also in the script is left out of this list.
    std::vector<std::pair<std::string, int64_t>> inList;
    // Has one flag for each added number, true only for the first occurrence of a number not
    // already in the script.
    std::vector<bool> keep;
    std::string question;
    std::string detail;
  } cases[] = {
      {"none",
       {"FA3", "FA4"},
       {},
       {},
       {true, true},
       "",
       Cp1252("L'ajouter encore le ferait saisir deux fois en comptabilité.")},
      {"one in the script",
       {"FA3", "FA2"},
       {"FA2"},
       {},
       {true, false},
       Cp1252("1 document déjà dans le script\u00A0: FA2"),
       Cp1252("L'ajouter encore le ferait saisir deux fois en comptabilité.")},
      {"one twice in the list",
       {"FA3", "FA4", "FA3"},
       {},
       {{"FA3", 2}},
       {true, true, false},
       "FA3 deux fois dans la liste",
       Cp1252("L'ajouter encore le ferait saisir deux fois en comptabilité.")},
      {"in the script and twice in the list counts as in the script",
       {"FA1", "FA1"},
       {"FA1"},
       {},
       {false, false},
       Cp1252("1 document déjà dans le script\u00A0: FA1"),
       Cp1252("L'ajouter encore le ferait saisir deux fois en comptabilité.")},
      {"both kinds, several times",
       {"FA5", "FA2", "FA6", "FA5", "FA6", "FA5", "FA1"},
       {"FA2", "FA1"},
       {{"FA5", 3}, {"FA6", 2}},
       {true, false, true, false, false, false, false},
       Cp1252("2 documents déjà dans le script\u00A0: FA2, FA1\n2 documents plusieurs fois dans la liste\u00A0: FA5 (3 "
              "fois), FA6 "
              "(deux fois)"),
       Cp1252("Les ajouter encore les ferait saisir deux fois en comptabilité.")},
  };
  // In the last case, FA5 appears three times and FA6 twice. Only their first occurrences are
  // kept, while FA2 and FA1 are dropped because they are in the script.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDuplicateNumbers found = FindDuplicates(inScript, c.adding);
    EXPECT_EQ(found.InScript, c.inScript);
    EXPECT_EQ(found.InList, c.inList);
    EXPECT_EQ(FirstNewNumbers(inScript, c.adding), c.keep);
    // The question is empty when nothing repeats. When the in-script line and the in-list line are
    // both present, the in-script line comes first. A single list repeat is written without a
    // count prefix, and a count of two is spelled out in words while three is written as a digit.
    EXPECT_EQ(DuplicatesQuestion(found), c.question);
    // In these cases the detail is singular when at most one number is involved and plural when
    // four are.
    EXPECT_EQ(DuplicatesDetail(found), c.detail);
  }
}

// The count comes first, then only the first six numbers followed by "...". Here i runs up to 11,
// giving FA10260 through FA102611, and the question shows FA10260 to FA10265.
TEST(ScriptChecks, QuestionsNameTheFirstFewNumbers) {
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("FA1026" + std::to_string(i));
  EXPECT_EQ(
      AlreadyInScriptQuestion(twelve),
      Cp1252("12 documents déjà dans le script\u00A0: FA10260, FA10261, FA10262, FA10263, FA10264, FA10265, ..."));
  EXPECT_EQ(AlreadyInScriptQuestion({"AV123"}), Cp1252("1 document déjà dans le script\u00A0: AV123"));
  // The verb agrees with the count: "figurent" for two numbers, "figure" for one.
  EXPECT_EQ(RepeatedInScriptQuestion({"FA10262", "AV123"}),
            Cp1252("2 documents figurent plusieurs fois dans le script\u00A0: FA10262, AV123"));
  EXPECT_EQ(RepeatedInScriptQuestion({"FA10262"}),
            Cp1252("1 document figure plusieurs fois dans le script\u00A0: FA10262"));
}

// A block whose amount cannot be read still counts as a facture but adds nothing to the total. So
// the factures total 218000.30 + 814.50 + 0 = 218814.80 over three blocks.
TEST(ScriptChecks, ContentCountsAndTotalsTheBlocks) {
  const TScriptContent content =
      ReadScriptContent(Script({Facture("FA10001", "218 000,30"), Facture("FA10002", "814,50"),
                                Avoir("AV123", "14 321,09"), Facture("FA10003", "pas un nombre")}));
  EXPECT_EQ(content.Factures, 3);
  EXPECT_EQ(content.Avoirs, 1);
  EXPECT_DOUBLE_EQ(content.TotalFactures, 218814.80);
  EXPECT_DOUBLE_EQ(content.TotalAvoirs, 14321.09);
  // A script holding only the template reads as empty.
  EXPECT_TRUE(ReadScriptContent(Script({})).Empty());

  const struct {
    const char* text;
    double value;
  } amounts[] = {{"120,50", 120.5}, {"1 234,50", 1234.5}, {"-12.5", -12.5}, {"", 0}, {"12,5,0", 0}, {"12 EUR", 0}};
  for (const auto& a : amounts) EXPECT_DOUBLE_EQ(ScriptAmount(a.text), a.value) << a.text;
}

// Totals are written with a no-break blank between thousands and a comma before the two decimals.
// The text ends with the saved or unsaved state.
TEST(ScriptChecks, SummaryCountsAndProposedName) {
  TScriptContent both;
  both.Factures = 70;
  both.Avoirs = 17;
  both.TotalFactures = 218814.80;
  both.TotalAvoirs = 14321.09;
  EXPECT_EQ(
      ScriptSummaryText(both, false),
      Cp1252("Script\u00A0: 70 factures (Total 218\u00A0814,80), 17 avoirs (Total 14\u00A0321,09), non enregistré"));
  EXPECT_EQ(ScriptSummaryText(both, true),
            Cp1252("Script\u00A0: 70 factures (Total 218\u00A0814,80), 17 avoirs (Total 14\u00A0321,09), enregistré"));
  // With no document at all, the text says the script holds only the template.
  EXPECT_EQ(ScriptSummaryText(TScriptContent{}, false), Cp1252("Script\u00A0: modèle seul, aucun document"));
  EXPECT_EQ(ScriptCountsText(both), "(70 factures, 17 avoirs)");

  TScriptContent factures;
  factures.Factures = 1;
  TScriptContent avoirs;
  avoirs.Avoirs = 2;
  // The noun stays singular for both 1 and 0, as in "1 facture, 0 avoir".
  EXPECT_EQ(ScriptCountsText(factures), "(1 facture, 0 avoir)");
  // The kind part of the name comes from which counts are nonzero. Factures give "factures",
  // avoirs give "avoirs", both give the two joined by a hyphen, and neither gives no kind part.
  // The month is padded to two digits, so 2 becomes "02".
  EXPECT_EQ(ProposedScriptName(factures, 2024, 2), "saisie_factures_2024-02.au3");
  EXPECT_EQ(ProposedScriptName(avoirs, 2026, 11), "saisie_avoirs_2026-11.au3");
  EXPECT_EQ(ProposedScriptName(both, 2024, 12), "saisie_factures-avoirs_2024-12.au3");
  EXPECT_EQ(ProposedScriptName(TScriptContent{}, 2024, 2), "saisie_2024-02.au3");
}

TEST(ScriptChecks, MessagesOfAGeneration) {
  // The negative word agrees with the kind: "Aucune facture", "Aucun avoir".
  EXPECT_EQ(EmptyListMessage(TScriptKind::Facture), Cp1252("Aucune facture à transcrire\u00A0: la liste est vide"));
  EXPECT_EQ(EmptyListMessage(TScriptKind::Avoir), Cp1252("Aucun avoir à transcrire\u00A0: la liste est vide"));
  EXPECT_EQ(
      MissingColumnMessage(TScriptKind::Avoir),
      Cp1252("La liste affichée ne contient pas de colonne Avoir\u00A0: affichez les avoirs avec Maj Avoirs avant de "
             "générer leur script."));
  EXPECT_EQ(
      MissingColumnMessage(TScriptKind::Facture),
      Cp1252("La liste affichée ne contient pas de colonne Facture\u00A0: affichez les factures avec Maj + FA0 + Date "
             "avant de générer leur script."));
  // The noun and participle agree with the count. The clause about rows without a number is added
  // only when that count is nonzero.
  EXPECT_EQ(GeneratedMessage(TScriptKind::Facture, 70, 0), Cp1252("70 factures ajoutées au script"));
  EXPECT_EQ(GeneratedMessage(TScriptKind::Facture, 1, 0), Cp1252("1 facture ajoutée au script"));
  EXPECT_EQ(GeneratedMessage(TScriptKind::Avoir, 17, 2),
            Cp1252("17 avoirs ajoutés au script\u00A0; 2 lignes sans numéro ignorées"));
  EXPECT_EQ(GeneratedMessage(TScriptKind::Avoir, 1, 1),
            Cp1252("1 avoir ajouté au script\u00A0; 1 ligne sans numéro ignorée"));
}
