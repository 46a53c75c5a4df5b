// Whether the script's template part still reads as the template loaded at start-up.
#include <gtest/gtest.h>

#include "ledra_test_support.h"
#include "lscript_document.h"
#include "lscript_template.h"

namespace {

const std::vector<std::string> kTemplate = {"; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc", ""};

// Appends what generation puts after the template: one empty line, then the blocks of two
// invoices, FA1 and FA2, with the same other fields; the vector is taken by value, so the caller's
// lines stay as they were, and each block line is moved in.
std::vector<std::string> WithBlocks(std::vector<std::string> lines) {
  lines.push_back("");
  for (const char* number : {"FA1", "FA2"})
    for (std::string& line : ScriptBlock(TScriptKind::Facture, "01/02/2024", number, "A", "0520", "1,00"))
      lines.push_back(std::move(line));
  return lines;
}

}  // namespace

TEST(ScriptTemplate, AChangeIsPlacedInTheTemplatesLines) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    bool changed;
    int64_t first, last, added;
    std::string question;
  } cases[] = {
      {"as loaded, with blocks", WithBlocks(kTemplate), false, 0, 0, 0, ""},
      {"as loaded, no block", kTemplate, false, 0, 0, 0, ""},
      {"blank lines added at its end",
       {"; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc", "", "", "  "},
       false,
       0,
       0,
       0,
       ""},
      {"blocks removed by hand, one cut short",
       {"; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc", "", "", "EntreNumFact(\"FA1\")"},
       false,
       0,
       0,
       0,
       ""},
      {"a character typed into line 1", WithBlocks({"x; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc", ""}), true,
       1, 1, 1, Cp1252("Le modèle du script a été modifié\u00A0: ligne 1 modifiée")},
      {"lines 2 and 3 changed", WithBlocks({"; modele", "Opt(2)", "Func EntreDate($e)", "EndFunc", ""}), true, 2, 3, 2,
       Cp1252("Le modèle du script a été modifié\u00A0: lignes 2 à 3 modifiées")},
      {"line 2 removed", WithBlocks({"; modele", "Func EntreDate($d)", "EndFunc", ""}), true, 2, 2, 0,
       Cp1252("Le modèle du script a été modifié\u00A0: ligne 2 supprimée")},
      {"its last lines removed", WithBlocks({"; modele", "Opt(1)"}), true, 3, 4, 0,
       Cp1252("Le modèle du script a été modifié\u00A0: lignes 3 à 4 supprimées")},
      {"a line added after line 2", WithBlocks({"; modele", "Opt(1)", "Opt(3)", "Func EntreDate($d)", "EndFunc"}), true,
       3, 2, 1, Cp1252("Le modèle du script a été modifié\u00A0: 1 ligne ajoutée après la ligne 2")},
      {"two lines added at the start", WithBlocks({"a", "b", "; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc"}),
       true, 1, 0, 2, Cp1252("Le modèle du script a été modifié\u00A0: 2 lignes ajoutées au début")},
      {"everything emptied",
       {},
       true,
       1,
       4,
       0,
       Cp1252("Le modèle du script a été modifié\u00A0: lignes 1 à 4 supprimées")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No change is found while the template's lines still open the script; what follows them,
    // whether blocks, blank lines or blocks cut short by hand, is not compared.
    const std::optional<TTemplateChange> change = FindTemplateChange(kTemplate, c.script);
    ASSERT_EQ(change.has_value(), c.changed);
    // The question only exists for a change, so an unchanged case stops after its has_value check.
    if (!change) continue;
    EXPECT_EQ(change->First, c.first);
    EXPECT_EQ(change->Last, c.last);
    EXPECT_EQ(change->Added, c.added);
    EXPECT_EQ(TemplateChangeQuestion(*change), c.question);
  }
}

// Each side is quoted only when it has a line: a removal shows only the template's line, an
// addition only the script's, a change both, and the same closing sentence follows every time.
TEST(ScriptTemplate, TheDetailQuotesBothSides) {
  const std::string tail = Cp1252("Le script enregistré ne serait plus celui du modèle chargé au démarrage.");
  // A 100-character line shows the cut: the quote keeps its first 50 characters and ends with
  // "...".
  const std::string longLine(100, 'a');
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::string detail;
  } cases[] = {
      {"changed", WithBlocks({"; modele", "Opt(9)", "Func EntreDate($d)", "EndFunc"}),
       Cp1252("Modèle, ligne 2\u00A0: \"Opt(1)\"\nDans le script\u00A0: \"Opt(9)\"\n") + tail},
      {"removed", WithBlocks({"; modele", "Func EntreDate($d)", "EndFunc"}),
       Cp1252("Modèle, ligne 2\u00A0: \"Opt(1)\"\n") + tail},
      {"added", WithBlocks({"; modele", "Opt(1)", "x", "Func EntreDate($d)", "EndFunc"}),
       Cp1252("Dans le script\u00A0: \"x\"\n") + tail},
      {"a long line is cut", WithBlocks({longLine, "Opt(1)", "Func EntreDate($d)", "EndFunc"}),
       Cp1252("Modèle, ligne 1\u00A0: \"; modele\"\nDans le script\u00A0: \"") + std::string(50, 'a') + "...\"\n" +
           tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TTemplateChange> change = FindTemplateChange(kTemplate, c.script);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(TemplateChangeDetail(*change), c.detail);
  }
}

// A template that holds a generated call itself is compared up to it, as the script is.
TEST(ScriptTemplate, ATemplateWithACallOfItsOwn) {
  const std::vector<std::string> withCall = {"; essai", "EntreDate(\"01/01/2024\")", "; fin"};
  // The template itself placed in front of the generated blocks is found unchanged.
  EXPECT_FALSE(FindTemplateChange(withCall, WithBlocks(withCall)).has_value());
  const std::optional<TTemplateChange> change =
      FindTemplateChange(withCall, WithBlocks({"; essais", "EntreDate(\"01/01/2024\")", "; fin"}));
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->First, 1);
}
