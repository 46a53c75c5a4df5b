// The entry script as a document, without any window: the blocks a list gives, the checks on
// them, what the script holds, and what the record of past exports is asked and told.

#include <gtest/gtest.h>

#include "ledra_test_support.h"
#include "lscript_document.h"
#include "recording_export_store.h"

namespace {

using TKind = TExportDocument::TKind;

// The first line names EntreNumFact inside a comment. Reading must pass over it, so a script
// holding only this template has no number and no document.
const std::vector<std::string> kTemplate = {"; modele : EntreNumFact(\"FA99999\")", "Func EntreNumFact($numero)",
                                            "Func EntreSomme($montant)", "EndFunc", ""};

// Each part is appended after a copy of the template, in the order given.
std::vector<std::string> WithTemplate(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines = kTemplate;
  for (const auto& p : parts) lines.insert(lines.end(), p.begin(), p.end());
  return lines;
}

// Fields are given in the order number, date, client, société, total, matching the TScriptRowView
// built from a row further below. Every row shares the date and the name "ALPHA".
TScriptRow Row(const char* number, const char* client = "0520", const char* total = "1,00") {
  return {number, "15/02/2024", client, "ALPHA", total};
}

}  // namespace

// --- Generation ---------------------------------------------------------------------------------

TEST(ScriptDocument, EachRowGivesItsSevenLines) {
  const struct {
    const char* name;
    TScriptKind kind;
    TScriptRow row;
    std::vector<std::string> block;
    // Each document is compared through DocTexts as
    // kind|number|date|client|name|amount|counterpart. In these tests the counterpart follows the
    // client code, not the kind. Clients 0520 and 0430 give 707910, 0933 and 0931 give 707920, and
    // any other code gives 707900, including an empty one or one with a blank.
    const char* document;
  } cases[] = {
      {"invoice, 707910",
       TScriptKind::Facture,
       {"FA12345", "15/02/2024", "0520", "ALPHA SARL", "120,50"},
       {"EntreDate(\"15/02/2024\")", "EntreNumFact(\"FA12345\")", "EntreLib(\"ALPHA SARL\")",
        "EntreCompte(\"0520\",\"ALPHA SARL\")", "EntreSomme(\"120,50\")", "ContrepartCompteBrouillard(707910)", ""},
       "F|FA12345|15/02/2024|0520|ALPHA SARL|120,50|707910"},
      {"credit note, 707920",
       TScriptKind::Avoir,
       {"AV123", "11/02/2024", "0933", "BETA", "20,00"},
       {"EntreDate(\"11/02/2024\")", "EntreNumFact(\"AV123\")", "EntreLib(\"BETA\")", "EntreCompte(\"0933\",\"BETA\")",
        "EntreSommeAvoir(\"20,00\")", "ContrepartCompteBrouillard(707920)", ""},
       "A|AV123|11/02/2024|0933|BETA|20,00|707920"},
      {"quotes doubled, another client 707900",
       TScriptKind::Facture,
       {"FA1", "01/02/2024", "0521", "Le \"Bon\" Coin", "1 234,50"},
       {"EntreDate(\"01/02/2024\")", "EntreNumFact(\"FA1\")", "EntreLib(\"Le \"\"Bon\"\" Coin\")",
        "EntreCompte(\"0521\",\"Le \"\"Bon\"\" Coin\")", "EntreSomme(\"1 234,50\")",
        "ContrepartCompteBrouillard(707900)", ""},
       "F|FA1|01/02/2024|0521|Le \"Bon\" Coin|1 234,50|707900"},
      {"blanks around the number are not written",
       TScriptKind::Facture,
       {" FA10277 ", "03/02/2024", "0430", "GAMMA", "5,00"},
       {"EntreDate(\"03/02/2024\")", "EntreNumFact(\"FA10277\")", "EntreLib(\"GAMMA\")",
        "EntreCompte(\"0430\",\"GAMMA\")", "EntreSomme(\"5,00\")", "ContrepartCompteBrouillard(707910)", ""},
       "F|FA10277|03/02/2024|0430|GAMMA|5,00|707910"},
      {"tab and no-break blank too; a code with a blank is another code",
       TScriptKind::Avoir,
       {"\tAV9\xA0", "", " 0430", "", ""},
       {"EntreDate(\"\")", "EntreNumFact(\"AV9\")", "EntreLib(\"\")", "EntreCompte(\" 0430\",\"\")",
        "EntreSommeAvoir(\"\")", "ContrepartCompteBrouillard(707900)", ""},
       "A|AV9|| 0430|||707900"},
  };
  const TScriptDocument script;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The generation's lines start with one empty line before the block, so the expected block is
    // prefixed with "".
    const TScriptGeneration g = script.Generate(c.kind, {c.row});
    std::vector<std::string> lines{""};
    lines.insert(lines.end(), c.block.begin(), c.block.end());
    EXPECT_EQ(g.Lines, lines);
    EXPECT_EQ(DocTexts(g.Documents), std::vector<std::string>{c.document});
    ASSERT_EQ(g.Documents.size(), 1u);
    // Numbers holds the trimmed number that each document carries.
    EXPECT_EQ(g.Numbers, std::vector<std::string>{g.Documents[0].Number});
    EXPECT_EQ(g.WithoutNumber, 0);
  }
}

// The rows "" and " \t " are skipped and counted in WithoutNumber. Each other row gives seven
// lines after the one leading empty line, so 1 + 3*7 = 22 lines in all.
TEST(ScriptDocument, AListGivesItsBlocksInOrderAndSkipsRowsWithoutNumber) {
  const TScriptDocument script;
  const TScriptGeneration g =
      script.Generate(TScriptKind::Facture, {Row("FA3"), Row(""), Row("FA1", "0931"), Row(" \t "), Row("FA2", "0934")});
  ASSERT_EQ(g.Lines.size(), 1 + 3 * 7u);
  EXPECT_EQ(g.Numbers, (std::vector<std::string>{"FA3", "FA1", "FA2"}));
  EXPECT_EQ(g.WithoutNumber, 2);
  EXPECT_EQ(g.Lines[0], "");
  // The number line is the second line of each block: index 1 + 1 for the first block, 1 + 7 + 1 =
  // 9 for the second and 1 + 14 + 1 = 16 for the third.
  EXPECT_EQ(g.Lines[2], "EntreNumFact(\"FA3\")");
  EXPECT_EQ(g.Lines[9], "EntreNumFact(\"FA1\")");
  // Index 13 is the counterpart line of the second block, FA1 with client 0931. That row is a
  // facture, yet it gets 707920.
  EXPECT_EQ(g.Lines[13], "ContrepartCompteBrouillard(707920)");
  EXPECT_EQ(g.Lines[16], "EntreNumFact(\"FA2\")");
  EXPECT_EQ(g.Documents.size(), 3u);

  // Nothing to write: no line at all, not even the empty one.
  for (const std::vector<TScriptRow>& rows : {std::vector<TScriptRow>{}, std::vector<TScriptRow>{Row(""), Row("  ")}}) {
    // With no row to write there is no line at all, and every row given counts as without a
    // number.
    const TScriptGeneration none = script.Generate(TScriptKind::Avoir, rows);
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(none.Lines.empty());
    EXPECT_EQ(none.WithoutNumber, static_cast<int64_t>(rows.size()));
  }
}

// --- Duplicates ---------------------------------------------------------------------------------

TEST(ScriptDocument, DuplicatesInTheScriptAndWithinTheList) {
  // Read replaces what the document knows with the given script, and its numbers are trimmed, so "
  // AV7 " becomes "AV7".
  TScriptDocument script;
  script.Read(WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA10262", "", "", "1,00"),
                            ScriptBlock(TScriptKind::Avoir, "", " AV7 ", "", "", "1,00")}));
  EXPECT_EQ(script.Numbers(), (std::vector<std::string>{"FA10262", "AV7"}));

  const struct {
    const char* name;
    std::vector<TScriptRow> rows;
    std::vector<std::string> already;
  } cases[] = {
      {"none", {Row("FA10000"), Row("FA99999")}, {}},
      {"in the script, blanks or not", {Row("FA10000"), Row(" FA10262"), Row("AV7")}, {"FA10262", "AV7"}},
      {"twice in the list", {Row("FA10000"), Row("FA10001"), Row("FA10000 ")}, {"FA10000"}},
      {"named once", {Row("FA10262"), Row("FA10262"), Row("FA10001"), Row("FA10001")}, {"FA10262", "FA10001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Generated numbers are compared trimmed, so " FA10262" matches the script and "FA10000 "
    // repeats FA10000. A number named several times is reported once.
    EXPECT_EQ(script.AlreadyInScript(script.Generate(TScriptKind::Facture, c.rows)), c.already);
  }

  // Once added, a generation's numbers are in the script; a new script forgets them.
  const TScriptGeneration first = script.Generate(TScriptKind::Facture, {Row("FA20000"), Row("FA20001")});
  EXPECT_TRUE(script.AlreadyInScript(first).empty());
  // Added records the generation's numbers, so a later generation sees FA20001 as already in the
  // script.
  script.Added(first);
  EXPECT_EQ(script.AlreadyInScript(script.Generate(TScriptKind::Facture, {Row("FA20001")})),
            std::vector<std::string>{"FA20001"});
  // Reading the template alone drops the numbers that Added recorded.
  script.Read(kTemplate);
  EXPECT_TRUE(script.AlreadyInScript(first).empty());
}

TEST(ScriptDocument, SaveFindsTheNumbersEnteredTwice) {
  const std::vector<std::string> lines = WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA1", "", "", "1,00"),
                                                       ScriptBlock(TScriptKind::Avoir, "", "AV1", "", "", "2,00"),
                                                       ScriptBlock(TScriptKind::Facture, "", "FA1", "", "", "1,00"),
                                                       {"EntreNumFact(\" AV1\")"}});
  // PrepareSave reads lines without changing any document. The hand-typed EntreNumFact(" AV1")
  // line is trimmed to AV1, so AV1 and FA1 both repeat.
  const TScriptSave save = TScriptDocument::PrepareSave(lines);
  EXPECT_EQ(save.Numbers, (std::vector<std::string>{"FA1", "AV1", "FA1", "AV1"}));
  EXPECT_EQ(save.Repeated, (std::vector<std::string>{"FA1", "AV1"}));
  EXPECT_EQ(save.Content.Factures, 2);
  EXPECT_EQ(save.Content.Avoirs, 1);
  // The hand-typed number without an amount is no document.
  EXPECT_EQ(save.Documents.size(), 3u);
  EXPECT_TRUE(TScriptDocument::PrepareSave(kTemplate).Repeated.empty());
}

// --- What the script holds ------------------------------------------------------------------------

TEST(ScriptDocument, SummaryFollowsReadsAndGenerations) {
  // The template set here comes back unchanged from TemplateLines.
  TScriptDocument script;
  script.SetTemplate(kTemplate);
  EXPECT_EQ(script.TemplateLines(), kTemplate);
  script.Read(kTemplate);
  // With only the template read, the summary is the template-only text whatever the saved flag.
  EXPECT_EQ(script.SummaryText(true), Cp1252("Script\u00A0: modèle seul, aucun document"));
  EXPECT_EQ(TScriptDocument::ProposedName(TScriptDocument::PrepareSave(kTemplate), 2024, 2), "saisie_2024-02.au3");

  script.Read(WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA1", "", "", "218 000,30"),
                            ScriptBlock(TScriptKind::Facture, "", "FA2", "", "", "814,50")}));
  EXPECT_EQ(script.Content().Factures, 2);
  // 218000.30 + 814.50 = 218814.80.
  EXPECT_DOUBLE_EQ(script.Content().TotalFactures, 218814.80);
  // Once the script holds a document, a kind with no document still shows as "0 avoir (Total
  // 0,00)".
  EXPECT_EQ(script.SummaryText(false),
            Cp1252("Script\u00A0: 2 factures (Total 218\u00A0814,80), 0 avoir (Total 0,00), non enregistré"));

  const TScriptGeneration avoirs =
      script.Generate(TScriptKind::Avoir, {Row("AV1", "0520", "14 000,00"), Row("AV2", "0520", "321,09")});
  // Added updates counts and totals as well as numbers: 14000.00 + 321.09 = 14321.09. The avoir
  // numbers follow the factures already read.
  script.Added(avoirs);
  EXPECT_EQ(script.Content().Avoirs, 2);
  EXPECT_DOUBLE_EQ(script.Content().TotalAvoirs, 14321.09);
  EXPECT_EQ(script.SummaryText(true),
            Cp1252("Script\u00A0: 2 factures (Total 218\u00A0814,80), 2 avoirs (Total 14\u00A0321,09), enregistré"));
  EXPECT_EQ(script.Numbers(), (std::vector<std::string>{"FA1", "FA2", "AV1", "AV2"}));

  // Adding is reading the whole script again, without reading it.
  std::vector<std::string> all = WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA1", "", "", "218 000,30"),
                                               ScriptBlock(TScriptKind::Facture, "", "FA2", "", "", "814,50")});
  all.insert(all.end(), avoirs.Lines.begin(), avoirs.Lines.end());
  TScriptDocument reread;
  reread.Read(all);
  // Reading the template, the old blocks and the generation's lines gives the same summary and
  // numbers as Added. Changing how Added counts, without changing Read to match, would break this.
  EXPECT_EQ(reread.SummaryText(false), script.SummaryText(false));
  EXPECT_EQ(reread.Numbers(), script.Numbers());
  EXPECT_EQ(TScriptDocument::ProposedName(TScriptDocument::PrepareSave(all), 2024, 12),
            "saisie_factures-avoirs_2024-12.au3");
}

// --- Reading the documents back ---------------------------------------------------------------------

TEST(ScriptDocument, DocumentsAreReadBackFromTheBlocks) {
  const std::vector<std::string> fa1 = ScriptBlock(TScriptKind::Facture, "15/02/2024", "FA1", "ALPHA", "0520", "1,00");
  const std::vector<std::string> av2 = ScriptBlock(TScriptKind::Avoir, "16/02/2024", "AV2", "BETA", "0931", "2,00");
  // cut keeps the first lines of a block. The full block is date, number, label, account, amount,
  // counterpart and an empty line.
  auto cut = [](std::vector<std::string> block, size_t keep) {
    block.resize(keep);
    return block;
  };
  // with replaces one line of a block: index 1 is the number, 2 the label, 3 the account, 4 the
  // amount and 5 the counterpart.
  auto with = [](std::vector<std::string> block, size_t at, const std::string& line) {
    block[at] = line;
    return block;
  };
  const std::string kFa1 = "F|FA1|15/02/2024|0520|ALPHA|1,00|707910";
  const std::string kAv2 = "A|AV2|16/02/2024|0931|BETA|2,00|707920";
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> documents;
  } cases[] = {
      {"the template alone", kTemplate, {}},
      {"both kinds, in script order", WithTemplate({av2, fa1}), {kAv2, kFa1}},
      {"blocks without the empty line between", WithTemplate({cut(fa1, 6), cut(av2, 6)}), {kFa1, kAv2}},
      {"a block cut before its amount is no document", WithTemplate({cut(fa1, 3), av2}), {kAv2}},
      {"a block cut after its amount keeps what it has",
       WithTemplate({cut(fa1, 5), av2}),
       {"F|FA1|15/02/2024|0520|ALPHA|1,00|", kAv2}},
      {"a block without its date", WithTemplate({{fa1.begin() + 1, fa1.end()}}), {"F|FA1||0520|ALPHA|1,00|707910"}},
      {"quotes doubled by hand",
       WithTemplate({with(with(fa1, 2, "EntreLib(\"Le \"\"Bon\"\" Coin\")"), 1, "EntreNumFact(\"F\"\"A\")")}),
       {"F|F\"A|15/02/2024|0520|Le \"Bon\" Coin|1,00|707910"}},
      {"blanks around a typed number and around the lines",
       WithTemplate({with(with(fa1, 1, "  EntreNumFact(\" FA1 \")"), 4, "\tEntreSomme(\"1,00\")  ")}),
       {kFa1}},
      {"a label cut away: the account's name stands in", WithTemplate({with(fa1, 2, "; EntreLib(\"ALPHA\")")}), {kFa1}},
      {"calls of another form are passed over",
       WithTemplate(
           {with(with(fa1, 3, "EntreCompte(\"0520\", \"ALPHA\")"), 5, "ContrepartCompteBrouillard(707910) ; x")}),
       {"F|FA1|15/02/2024||ALPHA|1,00|"}},
      {"an amount or a number typed alone is no document",
       WithTemplate({{"EntreSomme(\"10,00\")", "EntreNumFact(\"FA9\")", ""}, av2}),
       {kAv2}},
      {"an empty number is no document", WithTemplate({with(fa1, 1, "EntreNumFact(\" \")"), av2}), {kAv2}},
      {"a second amount starts another block",
       WithTemplate({{fa1[0], fa1[1], fa1[4], av2[4]}}),
       {"F|FA1|15/02/2024|||1,00|"}},
  };
  // Cut blocks show the rules of this reader. A block needs both a number and an amount to become
  // a document, and lines missing from it leave their fields empty. When the label line is
  // commented out, the name from EntreCompte fills the name field. A line that does not read as a
  // call, such as an EntreCompte with a blank after its comma or a counterpart followed by a
  // comment, leaves its fields empty.
  for (const auto& c : cases) EXPECT_EQ(DocTexts(ReadScriptDocuments(c.lines)), c.documents) << c.name;
}

// --- The record of past exports ----------------------------------------------------------------------

TEST(ScriptDocument, TheStoreIsAskedAboutTheDocumentsAboutToBeGenerated) {
  // The recording store keeps each list of documents it was asked about and answers from Answer,
  // in document order.
  RecordingExportStore store;
  TScriptDocument script;
  script.SetStore(&store);
  TExportMatch exported;
  exported.State = TExportMatch::TState::Exported;
  exported.ExportId = 3;
  store.Answer = {TExportMatch{}, exported};

  // The row with no number is skipped, so the store is asked once, about two documents. AV1 is
  // trimmed, and AV2 has client 0520, so it gets 707910 although it is an avoir.
  const TScriptGeneration g = script.Generate(TScriptKind::Avoir, {Row(" AV1 ", "0931", "2,00"), Row(""), Row("AV2")});
  ASSERT_EQ(store.LookedUp.size(), 1u);
  EXPECT_EQ(DocTexts(store.LookedUp[0]), (std::vector<std::string>{"A|AV1|15/02/2024|0931|ALPHA|2,00|707920",
                                                                   "A|AV2|15/02/2024|0520|ALPHA|1,00|707910"}));
  ASSERT_EQ(g.Matches.size(), 2u);
  EXPECT_EQ(g.Matches[0].State, TExportMatch::TState::New);
  EXPECT_EQ(g.Matches[1].State, TExportMatch::TState::Exported);
  EXPECT_EQ(g.Matches[1].ExportId, 3);

  // A list without documents asks nothing; a store with a wrong count of answers is padded.
  script.Generate(TScriptKind::Avoir, {Row("")});
  // A generation with no document does not call the store, so the lookup count stays at one.
  EXPECT_EQ(store.LookedUp.size(), 1u);
  store.Answer = {exported};
  // The store gives one answer for two documents, and Matches still has one entry per document.
  EXPECT_EQ(script.Generate(TScriptKind::Avoir, {Row("AV1"), Row("AV2")}).Matches.size(), 2u);

  // What is looked up is what a save of those lines records, whatever the cells hold.
  const TScriptGeneration odd =
      script.Generate(TScriptKind::Facture, {{" FA\"1\r\n", "1\n2", "0520\r", "Le \"Bon\"\r\nCoin", " 3,00 "},
                                             {"\n", "", "", "", ""},
                                             {"\xA0"
                                              "FA2\t",
                                              "", "0931", "", ""},
                                             Row("FA3")});
  // The number "\n" is not blank as a row without number, so it gets a block and an empty entry in
  // Numbers. Read back, that block's number is empty, so it has no document.
  EXPECT_EQ(odd.Numbers, (std::vector<std::string>{"FA\"1", "", "FA2", "FA3"}));
  // Line breaks in the cells become blanks: "\r\n" gives two blanks in the name, and "0520\r"
  // becomes "0520 ". The number is trimmed, but the total " 3,00 " is kept as written.
  EXPECT_EQ(DocTexts(odd.Documents),
            (std::vector<std::string>{"F|FA\"1|1 2|0520 |Le \"Bon\"  Coin| 3,00 |707900", "F|FA2||0931|||707920",
                                      "F|FA3|15/02/2024|0520|ALPHA|1,00|707910"}));
  for (const TScriptGeneration* generated : {&g, &odd}) {
    const TScriptSave save = TScriptDocument::PrepareSave(WithTemplate({generated->Lines}));
    // Saving these generated lines must give the same documents and numbers the generation
    // reported, odd cells included.
    EXPECT_EQ(DocTexts(save.Documents), DocTexts(generated->Documents));
    EXPECT_EQ(save.Numbers, generated->Numbers);
  }
}

// What a generation says it enters is what reading its lines back gives, whatever the amounts
// hold; so is what is left of it without some blocks or without its duplicates. Rows read in
// place give the same generation as rows copied.
TEST(ScriptDocument, AGenerationsContentIsWhatItsLinesReadBack) {
  TScriptDocument script;
  // FA6 is already in the script, so it counts as a duplicate in WithoutDuplicates below.
  script.Read(WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA6", "", "", "3,00")}));
  const std::vector<TScriptRow> rows = {
      Row("FA1", "0520", "1 234,50"),
      Row("FA2", "0520", "\"7\",5"),
      Row("FA3", "0520", "1,0\r\n5"),
      Row("FA4", "0520", "-0,10"),
      Row("FA5", "0520", "pas un nombre"),
      {"\n", "", "", "", "2,25"},
      Row("FA1", "0520", "0,1"),
      Row("FA6", "0520", "0,2"),
      Row("FA7", "0520",
          "\xA0"
          "12\t"),
  };
  const auto expectSame = [](const TScriptContent& a, const TScriptContent& b) {
    EXPECT_EQ(a.Factures, b.Factures);
    EXPECT_EQ(a.Avoirs, b.Avoirs);
    // Totals are compared exactly, so a generation must sum amounts the same way reading its lines
    // back does. That includes amounts with quotes, a line break or a leading no-break blank.
    EXPECT_EQ(a.TotalFactures, b.TotalFactures);
    EXPECT_EQ(a.TotalAvoirs, b.TotalAvoirs);
  };
  for (const TScriptKind kind : {TScriptKind::Facture, TScriptKind::Avoir}) {
    SCOPED_TRACE(kind == TScriptKind::Facture ? "factures" : "avoirs");
    const TScriptGeneration g = script.Generate(kind, rows);
    ASSERT_EQ(g.Numbers.size(), rows.size());
    expectSame(g.Content, ReadScriptContent(g.Lines.ToVector()));
    // All nine rows give blocks with an amount, including the one whose number is only a line
    // break.
    EXPECT_EQ(g.Content.Factures + g.Content.Avoirs, 9);

    // A true flag drops the document at that position among the eight documents, and documents
    // past the end of the flags are kept. Dropping FA2, FA3 and FA6 leaves 9 - 3 = 6 blocks.
    const TScriptGeneration kept = TScriptDocument::Without(g, {false, true, true, false, false, false, true});
    expectSame(kept.Content, ReadScriptContent(kept.Lines.ToVector()));
    EXPECT_EQ(kept.Content.Factures + kept.Content.Avoirs, 6);
    // Two blocks are dropped, leaving 7: the repeated FA1, and FA6, which is already in the
    // script.
    const TScriptGeneration unique = script.WithoutDuplicates(g);
    expectSame(unique.Content, ReadScriptContent(unique.Lines.ToVector()));
    EXPECT_EQ(unique.Content.Factures + unique.Content.Avoirs, 7);

    // This overload takes a count and a callback giving a view of row i. The views refer to the
    // caller's rows, which must outlive the call.
    const TScriptGeneration inPlace = script.Generate(kind, rows.size(), [&](size_t i) {
      const TScriptRow& r = rows[i];
      return TScriptRowView{r.Number, r.Date, r.Client, r.Societe, r.Total};
    });
    EXPECT_EQ(inPlace.Lines, g.Lines);
    EXPECT_EQ(inPlace.Numbers, g.Numbers);
    EXPECT_EQ(DocTexts(inPlace.Documents), DocTexts(g.Documents));
    EXPECT_EQ(inPlace.WithoutNumber, g.WithoutNumber);
    expectSame(inPlace.Content, g.Content);
  }
}

TEST(ScriptDocument, AGenerationWithoutSomeDocumentsKeepsTheOtherBlocksWhole) {
  RecordingExportStore store;
  TScriptDocument script;
  script.SetStore(&store);
  TExportMatch exported;
  exported.State = TExportMatch::TState::Exported;
  TExportMatch modified;
  modified.State = TExportMatch::TState::Modified;
  // There is one answer for each of the three documents: FA1, FA2 and FA3. The empty-number block
  // has no document, so it gets no answer.
  store.Answer = {exported, TExportMatch{}, modified};
  // The second block's number reads back empty: it has no document and stays.
  const TScriptGeneration g =
      script.Generate(TScriptKind::Facture, {Row("FA1"), {"\n", "", "", "", ""}, Row("FA2"), Row("FA3")});
  ASSERT_EQ(g.Numbers, (std::vector<std::string>{"FA1", "", "FA2", "FA3"}));
  ASSERT_EQ(g.Lines.size(), 1u + 4 * 7);

  // Dropping FA1 and FA3 keeps the empty-number block and FA2. Their lines are indices 8 to 21 of
  // the generation, after a new leading empty line.
  const TScriptGeneration kept = TScriptDocument::Without(g, {true, false, true});
  EXPECT_EQ(kept.Numbers, (std::vector<std::string>{"", "FA2"}));
  std::vector<std::string> lines = {""};
  lines.insert(lines.end(), g.Lines.begin() + 8, g.Lines.begin() + 22);
  EXPECT_EQ(kept.Lines, lines);
  EXPECT_EQ(DocTexts(kept.Documents), (std::vector<std::string>{"F|FA2|15/02/2024|0520|ALPHA|1,00|707910"}));
  ASSERT_EQ(kept.Matches.size(), 1u);
  // Matches are filtered with their documents, so FA2 keeps its own New answer.
  EXPECT_EQ(kept.Matches[0].State, TExportMatch::TState::New);
  // Read back, the kept lines are what the generation says it holds.
  EXPECT_EQ(TScriptDocument::PrepareSave(WithTemplate({kept.Lines})).Numbers, kept.Numbers);

  // With Answer cleared, the store gives no answers at all, and the matches still come out one per
  // document.
  store.Answer.clear();
  const TScriptGeneration none =
      TScriptDocument::Without(script.Generate(TScriptKind::Facture, {Row("FA1"), Row("FA3")}), {true, true});
  // When every document is dropped and no empty-number block remains, no line is left, not even
  // the leading empty one.
  EXPECT_TRUE(none.Empty());
  EXPECT_TRUE(none.Lines.empty());
}

TEST(ScriptDocument, TheQuestionNamesTheExportedThenCountsAndTheModifiedApart) {
  RecordingExportStore store;
  TScriptDocument script;
  script.SetStore(&store);
  std::vector<TScriptRow> rows;
  for (int i = 1; i <= 8; ++i) {
    rows.push_back(Row(("FA" + std::to_string(i)).c_str()));
    TExportMatch match;
    // FA3 alone is modified, and FA9 below is new.
    match.State = i == 3 ? TExportMatch::TState::Modified : TExportMatch::TState::Exported;
    match.ExportedAt = "02/03/2024";
    match.File = "saisie_factures_2024-02.au3";
    store.Answer.push_back(match);
  }
  rows.push_back(Row("FA9"));
  store.Answer.push_back(TExportMatch{});
  // Seven exported documents are counted, and FA3 is left out because it is modified. Only the
  // first five are named, each with its date and file, and the count of the rest follows. Modified
  // documents are counted and named on their own line.
  EXPECT_EQ(ExportedInGenerationQuestion(script.Generate(TScriptKind::Facture, rows)),
            Cp1252("7 documents déjà exportés dans un script enregistré\u00A0: "
                   "FA1 (02/03/2024, saisie_factures_2024-02.au3), FA2 (02/03/2024, saisie_factures_2024-02.au3), "
                   "FA4 (02/03/2024, saisie_factures_2024-02.au3), FA5 (02/03/2024, saisie_factures_2024-02.au3), "
                   "FA6 (02/03/2024, saisie_factures_2024-02.au3) et 2 autres.\n"
                   "1 modifié depuis l'export\u00A0: à corriger à la main\u00A0: FA3."));
  store.Answer = {TExportMatch{}};
  // When nothing is exported or modified, the question is empty.
  EXPECT_EQ(ExportedInGenerationQuestion(script.Generate(TScriptKind::Facture, {Row("FA9")})), "");
}

TEST(ScriptDocument, ExportWritesBetweenBeginAndConfirmOrAbandon) {
  const std::vector<std::string> lines = WithTemplate({ScriptBlock(TScriptKind::Facture, "", "FA1", "", "", "1,00")});
  using TOutcome = TScriptDocument::TExportOutcome;
  const struct {
    const char* name;
    bool beginOk, writeOk, confirmOk;
    TOutcome outcome;
    std::vector<std::string> events;
    const char* reason;
    bool holdsTheSavedScript;
  } cases[] = {
      {"saved", true, true, true, TOutcome::Saved, {"begin /s/x.au3", "write", "confirm 42"}, "", true},
      {"the store cannot record it",
       false,
       true,
       true,
       TOutcome::NotRecorded,
       {"begin /s/x.au3"},
       "journal plein",
       false},
      {"the write fails",
       true,
       false,
       true,
       TOutcome::NotWritten,
       {"begin /s/x.au3", "write", "abandon 42"},
       "disque plein",
       false},
      {"the store cannot confirm",
       true,
       true,
       false,
       TOutcome::SavedUnconfirmed,
       {"begin /s/x.au3", "write", "confirm 42"},
       "journal verrouille",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    RecordingExportStore store;
    store.Events = &events;
    store.BeginOk = c.beginOk;
    store.ConfirmOk = c.confirmOk;
    TScriptDocument script;
    script.SetStore(&store);
    script.Read(kTemplate);
    std::string reason;
    // Export begins a record in the store with the path, then writes, then confirms or abandons
    // with the id the store gave (42 in these events). If begin fails, nothing is written and the
    // store's reason is returned. If the write fails, the record is abandoned and the writer's
    // reason is returned.
    const TOutcome outcome = script.Export(
        "/s/x.au3", TScriptDocument::PrepareSave(lines),
        [&](std::string* why) {
          events.push_back("write");
          if (!c.writeOk) *why = "disque plein";
          return c.writeOk;
        },
        &reason);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(reason, c.reason);
    // The documents handed to the store come from the prepared save: FA1 has no client, so it gets
    // 707900.
    EXPECT_EQ(DocTexts(store.Begun), std::vector<std::string>{"F|FA1||||1,00|707900"});
    // Only Saved and SavedUnconfirmed leave the document holding the written script. Otherwise it
    // keeps the template-only content read before.
    EXPECT_EQ(script.Content().Factures, c.holdsTheSavedScript ? 1 : 0);
    EXPECT_EQ(script.Numbers().size(), c.holdsTheSavedScript ? 1u : 0u);
  }
}

TEST(ScriptDocument, AStoreThatCannotBeUsedIsNotAskedAndTheScriptIsStillWritten) {
  RecordingExportStore store;
  store.IsAvailable = false;
  TScriptDocument script;
  script.SetStore(&store);
  // A store marked unavailable is not asked, yet each document still gets a match.
  EXPECT_EQ(script.Generate(TScriptKind::Facture, {Row("FA1")}).Matches.size(), 1u);
  bool written = false;
  const auto write = [&](std::string*) { return written = true; };
  // With no store usable, Export still calls the writer and reports Saved, and the reason pointer
  // may be null.
  EXPECT_EQ(script.Export("/s/x.au3", TScriptDocument::PrepareSave(kTemplate), write, nullptr),
            TScriptDocument::TExportOutcome::Saved);
  EXPECT_TRUE(written);
  EXPECT_TRUE(store.Events->empty());

  // Without a store at all, the null store: everything new, every export taken.
  script.SetStore(nullptr);
  EXPECT_EQ(script.Generate(TScriptKind::Facture, {Row("FA1")}).Matches[0].State, TExportMatch::TState::New);
}
