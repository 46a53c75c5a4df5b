/*
 * Tests the toolkit's Distance measure and the CheckType checks that look texts up in reference
 * tables. Distance is compared with LiteralDistance, a direct re-count of the same greedy choice
 * of links, on worked cases and on random texts. The ReferenceChecks fixture writes small tables
 * into a temporary working folder and empties the global table pointers, so each check loads its
 * table from ./Data on first use. The last group reads the tables kept in the source tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "ldatabase_unit.h"
#include "ledra_test_support.h"
#include "lstring_manager_unit.h"

namespace {

using Texts = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Distance
// ---------------------------------------------------------------------------------------

// The measure word for word: every candidate compared with every other at each round.
double LiteralDistance(const std::string& a, const std::string& b) {
  // A link joins position A of the first text to position B of the second, both counted from 1,
  // where the two letters are equal. NbCross counts the links it conflicts with.
  struct Link {
    int32_t A, B, NbCross;
  };
  // Two links conflict when they cross or share a position. A link also conflicts with itself.
  const auto conflict = [](const Link& x, const Link& y) {
    return (x.A <= y.A && x.B >= y.B) || (x.A >= y.A && x.B <= y.B);
  };
  std::vector<Link> candidates;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j)
      if (a[i] == b[j]) candidates.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), 0});
  std::size_t finals = 0;
  // Each round keeps the link with the fewest conflicts, the first one on a tie. It then drops
  // every link that conflicts with the kept one, the kept one included, so the loop ends. Counts
  // are never reset, so a surviving link carries its earlier counts into the next round.
  while (!candidates.empty()) {
    for (Link& x : candidates)
      for (const Link& y : candidates)
        if (conflict(x, y)) ++x.NbCross;
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k)
      if (candidates[k].NbCross < candidates[chosen].NbCross) chosen = k;
    const Link kept = candidates[chosen];
    ++finals;
    std::erase_if(candidates, [&](const Link& y) { return conflict(kept, y); });
  }
  // The result is 200 times the kept links over the two lengths, and 100 for two empty texts. For
  // "ABC" and "CBA", the links (1,3), (2,2) and (3,1) all cross, so only one is kept: 200 / 6.
  const std::size_t t = a.size() + b.size();
  return t == 0 ? 100.0 : 200.0 * static_cast<double>(finals) / static_cast<double>(t);
}

TEST(Distance, WorkedExamplesAndEdges) {
  struct Case {
    std::string a, b;
    double expected;
  };
  // Letters compare byte for byte, so case counts. CHAT and CHATS keep four links over nine
  // letters: 200 * 4 / 9.
  const std::vector<Case> cases = {
      {"", "", 100.0},
      {"A", "", 0.0},
      {"", "A", 0.0},
      {"AA", "AA", 100.0},
      {"ABBA", "ABBA", 100.0},
      {"abc", "ABC", 0.0},
      {"ABBA", "BAAB", 50.0},
      {"CHAT", "CHIEN", 200.0 * 2 / 9},
      {"CHAT", "CHATS", 200.0 * 4 / 9},
      {"ABC", "CBA", 200.0 / 6},
      // Not symmetric: the first text orders the candidates and so decides the ties.
      {"CABC", "ACCBAB", 60.0},
      {"ACCBAB", "CABC", 40.0},
      {"\xC9T\xC9", "\xE9t\xE9", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SM->Distance(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Distance, SameAsCountingEveryPairOfCandidates) {
  // The fixed seed makes the random texts the same on every run. Small alphabets give many equal
  // letters and so many ties.
  std::mt19937 rng(20240615);
  for (const std::string alphabet : {"AB", "ABC", "ABCDE"}) {
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 11);
    for (int round = 0; round < 600; ++round) {
      std::string a, b;
      for (int n = length(rng); n > 0; --n) a += alphabet[letter(rng)];
      for (int n = length(rng); n > 0; --n) b += alphabet[letter(rng)];
      ASSERT_DOUBLE_EQ(SM->Distance(a, b), LiteralDistance(a, b)) << a << " / " << b;
    }
  }
}

TEST(Distance, FieldSizedTextsOfOneLetterStillAnswer) {
  // 40,000 candidates: comparing every pair at every round would not end in a useful time.
  const std::string a(200, 'A');
  EXPECT_DOUBLE_EQ(SM->Distance(a, a), 100.0);
  // 100 links are kept over 300 letters: 200 * 100 / 300.
  EXPECT_DOUBLE_EQ(SM->Distance(a, std::string(100, 'A')), 200.0 * 100 / 300);
}

// ---------------------------------------------------------------------------------------
// Reference-list checks
// ---------------------------------------------------------------------------------------

void ForgetTables() {
  // Deletes each global table and clears its pointer, so the next check loads the table again from
  // the current folder.
  for (TMyDatabase** table : {&GlobDBPays, &GlobDBPaysWithFCFA, &GlobDBPsychotropes, &GlobDBStupefiants}) {
    delete *table;
    *table = nullptr;
  }
}

// A working folder with its own Data/ tables; the checks load them afresh.
class ReferenceChecks : public ::testing::Test {
protected:
  // Members are built first, in declaration order: dir, then work, which makes dir the current
  // folder, then the recorder. The tables are then written into that folder and the global tables
  // forgotten, so no table loaded by another test is used.
  ReferenceChecks() {
    dir.Write("Data/Pays.db",
              "Nom Pays\r\nFRANCE\r\nSENEGAL\r\nCOTE D'IVOIRE (REP.)\r\nS\xC9N\xC9GAL\r\n"
              "A.B*\r\nGUINEE\r\n");
    dir.Write("Data/PaysFCFA.db", "Nom Pays\r\nSENEGAL\r\nCOTE D'IVOIRE (REP.)\r\n");
    dir.Write("Data/Psychotropes.db", "Libelle;Cip\r\nX;1234562\r\nY;5000000\r\n");
    dir.Write("Data/Stupefiants.db", "Cip\r\n1234567890125\r\n");
    ForgetTables();
  }
  // The tables are freed while the temporary folder is still current, since members are destroyed
  // only after this body.
  ~ReferenceChecks() override { ForgetTables(); }

  bool Check(const std::string& text, TTypesSimples type) { return SM->CheckType(text, type); }

  // dir must stay declared before work, which takes its path.
  TempDir dir;
  WorkingDir work{dir.Path()};
  ErrorBoxRecorder boxes;
};

struct CheckCase {
  std::string text;
  TTypesSimples type;
  bool expected;
};

TEST_F(ReferenceChecks, CountryNames) {
  // Country texts are trimmed and compared as whole names, so FRAN and FRANCE METROPOLITAINE fail.
  // The OrEmpty and Not variants also fix how an empty or blank text is answered.
  const std::vector<CheckCase> cases = {
      {"FRANCE", tsCountryName, true},
      {"france", tsCountryName, true},
      {"  France  ", tsCountryName, true},
      {"FRAN", tsCountryName, false},
      {"FRANCE METROPOLITAINE", tsCountryName, false},
      {"", tsCountryName, false},
      // Only a to z are raised: an accented lower-case letter stays as it is.
      {"s\xE9n\xE9gal", tsCountryName, false},
      {"S\xC9N\xC9GAL", tsCountryName, true},
      // Looked up literally: pattern characters are plain characters.
      {"cote d'ivoire (rep.)", tsCountryName, true},
      {"COTE D'IVOIRE (REPX)", tsCountryName, false},
      {"COTE D'IVOIRE REP.", tsCountryName, false},
      {"A.B*", tsCountryName, true},
      {"AXB", tsCountryName, false},
      {"A.BBB", tsCountryName, false},
      {"(", tsCountryName, false},
      {"[", tsCountryName, false},
      {".*", tsCountryName, false},
      {"FRANCE", tsCountryNameOrEmpty, true},
      {"   ", tsCountryNameOrEmpty, true},
      {"XYZ", tsCountryNameOrEmpty, false},
      {"XYZ", tsNotCountryNameNotEmpty, true},
      {"", tsNotCountryNameNotEmpty, false},
      {"guinee", tsNotCountryNameNotEmpty, false},
      {"XYZ", tsNotCountryName, true},
      {"", tsNotCountryName, true},
      {"FRANCE", tsNotCountryName, false},
      {"senegal", tsPaysWithFCFA, true},
      {"Cote d'Ivoire (Rep.)", tsPaysWithFCFA, true},
      {"FRANCE", tsPaysWithFCFA, false},
      {"", tsPaysWithFCFA, false},
  };
  for (const CheckCase& c : cases) EXPECT_EQ(Check(c.text, c.type), c.expected) << "'" << c.text << "' type " << c.type;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReferenceChecks, ProductCodes) {
  // 1234562 and 5000000 are psychotropic, 1234567890125 narcotic; 1234563 is no CIP.
  const std::vector<CheckCase> cases = {
      {"1234562", tsPsychotrope, true},
      {" 5000000 ", tsPsychotrope, true},
      {"1234567890125", tsPsychotrope, false},
      {"1234562", tsCipNotPsy, false},
      {"1234567890125", tsCipNotPsy, true},
      {"1234563", tsCipNotPsy, false},
      {"", tsCipNotPsy, false},
      {"1234563", tsNotCipOrPsy, true},
      {"1234562", tsNotCipOrPsy, true},
      {"1234567890125", tsNotCipOrPsy, false},
      {"1234567890125", tsStupefiant, true},
      {"1234562", tsStupefiant, false},
      {"1234567890125", tsStupefiantOrEmpty, true},
      {"", tsStupefiantOrEmpty, true},
      {"1234562", tsStupefiantOrEmpty, false},
      {"", tsNotCipNotEmptyOrPsy, false},
      {"abc", tsNotCipNotEmptyOrPsy, true},
      {"1234563", tsNotCipNotEmptyOrPsy, true},
      {"1234562", tsNotCipNotEmptyOrPsy, true},
      {"1234567890125", tsNotCipNotEmptyOrPsy, false},
  };
  for (const CheckCase& c : cases) EXPECT_EQ(Check(c.text, c.type), c.expected) << "'" << c.text << "' type " << c.type;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReferenceChecks, TablesLoadOnFirstUseAndAreKept) {
  EXPECT_EQ(GlobDBPays, nullptr);
  EXPECT_TRUE(Check("FRANCE", tsCountryName));
  // Kept to show that later checks reuse the same loaded table.
  TMyDatabase* const loaded = GlobDBPays;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(GlobDBPaysWithFCFA, nullptr);
  EXPECT_EQ(GlobDBPsychotropes, nullptr);
  EXPECT_EQ(GlobDBStupefiants, nullptr);
  // A later change to the file is not seen during the run.
  dir.Write("Data/Pays.db", "Nom Pays\r\nBELGIQUE\r\n");
  EXPECT_TRUE(Check("FRANCE", tsCountryName));
  EXPECT_FALSE(Check("BELGIQUE", tsCountryName));
  EXPECT_EQ(GlobDBPays, loaded);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReferenceChecks, MissingTableReportsAtCreationThenAtEachQuery) {
  std::filesystem::remove(dir.Path() / "Data/Stupefiants.db");
  const std::string noField = "TMyDatabase.GetFieldPos:impossible de trouver le champ Cip";
  // Creation reports the missing file once. Later queries show only the field message and do not
  // report the file again.
  EXPECT_FALSE(Check("1234567890125", tsStupefiant));
  EXPECT_EQ(boxes.Texts(), (Texts{"LDatabase_Unit:TMyDatabase.Create : bad filename ./Data/Stupefiants.db", noField}));
  boxes.Clear();
  EXPECT_TRUE(Check("", tsStupefiantOrEmpty));
  EXPECT_FALSE(Check("1234567890125", tsStupefiantOrEmpty));
  EXPECT_EQ(boxes.Texts(), (Texts{noField, noField}));
  // The other tables are unaffected.
  boxes.Clear();
  EXPECT_TRUE(Check("1234562", tsPsychotrope));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReferenceChecks, EmptyTableFileAnswersNoWithoutStopping) {
  // An empty file gives a table with no Nom Pays field, so each query shows a box and the name
  // counts as absent.
  dir.Write("Data/Pays.db", "");
  EXPECT_FALSE(Check("FRANCE", tsCountryName));
  EXPECT_TRUE(Check("FRANCE", tsNotCountryName));
  EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.GetFieldPos:impossible de trouver le champ Nom Pays",
                                  "TMyDatabase.GetFieldPos:impossible de trouver le champ Nom Pays"}));
}

TEST_F(ReferenceChecks, FreeingTheToolkitFreesTheTablesAndForgetsThem) {
  EXPECT_TRUE(Check("FRANCE", tsCountryName));
  EXPECT_TRUE(Check("1234562", tsPsychotrope));
  ASSERT_NE(GlobDBPays, nullptr);
  TStringManager* const global = SM;
  // SM is saved and put back around this line so the shared toolkit stays in place. The destructor
  // frees the global tables and clears their pointers.
  delete new TStringManager();  // its destructor frees the tables the checks opened
  SM = global;
  EXPECT_EQ(GlobDBPays, nullptr);
  EXPECT_EQ(GlobDBPsychotropes, nullptr);
  // The cleared pointers let the next check load its table again.
  EXPECT_TRUE(Check("FRANCE", tsCountryName));
  EXPECT_TRUE(boxes.Texts().empty());
}

// ---------------------------------------------------------------------------------------
// The demo tables shipped in Data/
// ---------------------------------------------------------------------------------------

Texts FieldValues(const std::string& file, const std::string& field) {
  TMyDatabase db((SourceDir() / file).string());
  Texts values;
  const int32_t f = db.GetFieldPos(field);
  for (int32_t r = 0; r < db.DataCountWithDeleted(); ++r) values.push_back(db.DBGetString(f, r));
  return values;
}

TEST(DemoTables, CountriesInCapitalsAndTheCfaZonesAmongThem) {
  ErrorBoxRecorder boxes;
  const Texts pays = FieldValues("Data/Pays.db", "Nom Pays");
  const Texts fcfa = FieldValues("Data/PaysFCFA.db", "Nom Pays");
  // The tables are checked as data: each name is unique, non-empty and made of capitals, spaces,
  // hyphens and apostrophes, and each FCFA name also appears in Pays.
  EXPECT_GT(pays.size(), 190u);
  EXPECT_EQ(fcfa.size(), 14u);
  const std::set<std::string> names(pays.begin(), pays.end());
  EXPECT_EQ(names.size(), pays.size());
  for (const std::string& n : pays) {
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ -'"), std::string::npos) << n;
  }
  for (const std::string& n : fcfa) EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"FRANCE", "COTE D'IVOIRE", "ETATS-UNIS", "ROYAUME-UNI"}) EXPECT_TRUE(names.count(n)) << n;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(DemoTables, ProductListsHoldValidCips) {
  ErrorBoxRecorder boxes;
  const Texts psy = FieldValues("Data/Psychotropes.db", "Cip");
  const Texts stu = FieldValues("Data/Stupefiants.db", "Cip");
  EXPECT_FALSE(psy.empty());
  EXPECT_FALSE(stu.empty());
  for (const Texts* list : {&psy, &stu})
    for (const std::string& cip : *list) EXPECT_TRUE(SM->IsACip(cip)) << cip;
  // No code may appear in both lists.
  for (const std::string& cip : psy) EXPECT_EQ(std::count(stu.begin(), stu.end(), cip), 0) << cip;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(DemoTables, ChecksReadThemFromTheWorkingFolder) {
  ErrorBoxRecorder boxes;
  // Forgotten before, so the checks load the source-tree tables from the working folder, and
  // forgotten after, so later tests do not see them.
  ForgetTables();
  {
    WorkingDir work(SourceDir());
    EXPECT_TRUE(SM->CheckType("Burkina Faso", tsPaysWithFCFA));
    EXPECT_TRUE(SM->CheckType("cote d'ivoire", tsCountryName));
    EXPECT_TRUE(SM->CheckType("3210011", tsPsychotrope));
    EXPECT_TRUE(SM->CheckType("3310020", tsStupefiant));
  }
  ForgetTables();
  EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
