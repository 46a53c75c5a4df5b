// Whether the script's template part still reads as the template loaded at start-up.
#include <gtest/gtest.h>

#include "lscript_document.h"
#include "lscript_template.h"

namespace {

const std::vector<std::string> kTemplate = {"; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc", ""};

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
    const char* question;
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
       1, 1, 1, "Le modele du script a ete modifie : ligne 1 modifiee"},
      {"lines 2 and 3 changed", WithBlocks({"; modele", "Opt(2)", "Func EntreDate($e)", "EndFunc", ""}), true, 2, 3, 2,
       "Le modele du script a ete modifie : lignes 2 a 3 modifiees"},
      {"line 2 removed", WithBlocks({"; modele", "Func EntreDate($d)", "EndFunc", ""}), true, 2, 2, 0,
       "Le modele du script a ete modifie : ligne 2 supprimee"},
      {"its last lines removed", WithBlocks({"; modele", "Opt(1)"}), true, 3, 4, 0,
       "Le modele du script a ete modifie : lignes 3 a 4 supprimees"},
      {"a line added after line 2", WithBlocks({"; modele", "Opt(1)", "Opt(3)", "Func EntreDate($d)", "EndFunc"}), true,
       3, 2, 1, "Le modele du script a ete modifie : 1 ligne ajoutee apres la ligne 2"},
      {"two lines added at the start", WithBlocks({"a", "b", "; modele", "Opt(1)", "Func EntreDate($d)", "EndFunc"}),
       true, 1, 0, 2, "Le modele du script a ete modifie : 2 lignes ajoutees au debut"},
      {"everything emptied", {}, true, 1, 4, 0, "Le modele du script a ete modifie : lignes 1 a 4 supprimees"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TTemplateChange> change = FindTemplateChange(kTemplate, c.script);
    ASSERT_EQ(change.has_value(), c.changed);
    if (!change) continue;
    EXPECT_EQ(change->First, c.first);
    EXPECT_EQ(change->Last, c.last);
    EXPECT_EQ(change->Added, c.added);
    EXPECT_EQ(TemplateChangeQuestion(*change), c.question);
  }
}

TEST(ScriptTemplate, TheDetailQuotesBothSides) {
  const std::string tail = "Le script enregistre ne serait plus celui du modele charge au demarrage.";
  const std::string longLine(100, 'a');
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::string detail;
  } cases[] = {
      {"changed", WithBlocks({"; modele", "Opt(9)", "Func EntreDate($d)", "EndFunc"}),
       "Modele, ligne 2 : \"Opt(1)\"\nDans le script : \"Opt(9)\"\n" + tail},
      {"removed", WithBlocks({"; modele", "Func EntreDate($d)", "EndFunc"}), "Modele, ligne 2 : \"Opt(1)\"\n" + tail},
      {"added", WithBlocks({"; modele", "Opt(1)", "x", "Func EntreDate($d)", "EndFunc"}),
       "Dans le script : \"x\"\n" + tail},
      {"a long line is cut", WithBlocks({longLine, "Opt(1)", "Func EntreDate($d)", "EndFunc"}),
       "Modele, ligne 1 : \"; modele\"\nDans le script : \"" + std::string(50, 'a') + "...\"\n" + tail},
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
  EXPECT_FALSE(FindTemplateChange(withCall, WithBlocks(withCall)).has_value());
  const std::optional<TTemplateChange> change =
      FindTemplateChange(withCall, WithBlocks({"; essais", "EntreDate(\"01/01/2024\")", "; fin"}));
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->First, 1);
}
