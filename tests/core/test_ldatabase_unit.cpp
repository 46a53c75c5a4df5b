/*
 * Exercises the semicolon-separated table loader and its queries through real files written into
 * temporary folders. Each test writes bytes, builds a TMyDatabase on the path, and checks fields,
 * record texts, per-field sorted indexes and query results. ErrorBoxRecorder captures each error
 * box the code raises, so every test also pins the exact report texts, or checks that there are
 * none. Loading builds an index for every field at once; SetData outdates them, and the next Query
 * rebuilds the one it needs. Query keeps its matches, which QueryResults and QueryGetResultCount
 * read back until the next call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ldatabase_unit.h"
#include "ledra_test_support.h"
#include "lstring_manager_unit.h"

namespace {

using Texts = std::vector<std::string>;
using Records = std::vector<int32_t>;

// The texts of one field, record by record.
Texts Column(const TMyDatabase& db, int32_t field) {
  Texts t;
  // Runs up to DataCountWithDeleted, so deleted records are listed too and entry r of the result
  // is record r.
  for (int32_t r = 0; r < db.DataCountWithDeleted(); ++r) t.push_back(db.DBGetString(field, r));
  return t;
}

// The index texts in index order; a field with no built index (a null Index, as after
// IndexEmptyAll) gives an empty list instead of a dereference.
Texts IndexTexts(const TMyDatabase& db, int32_t field) {
  Texts t;
  if (const TDBIndex* x = db.Index(field))
    for (const TPairOfStringInt& e : *x) t.push_back(e.Val1);
  return t;
}

// A table loaded from a real file holding Bytes.
struct TableFile {
  // dir is declared before path, so it is constructed first and exists when this initializer
  // writes t.db into it; swapping the two fields would call Write on a TempDir not yet built.
  explicit TableFile(const std::string& bytes) : path(dir.Write("t.db", bytes).string()) {}
  TempDir dir;
  std::string path;
};

TEST(TMyDatabaseLoad, LinesFieldsAndConversions) {
  ErrorBoxRecorder boxes;
  // Mixed line ends; a short line, a long line, an empty record, escaped line breaks,
  // an empty last line before the end.
  TableFile f(
      "Code;Nom\\nPays;Note\r\n"
      "1;FRANCE;a\\nb\n"
      "2;ALLEMAGNE\r"
      "3;ITALIE;x;extra;more\r\n"
      "\r\n"
      "\xC9;\\n\\\\n;\n"
      "\n");
  TMyDatabase db(f.path);
  EXPECT_EQ(db.FileName(), f.path);
  // The header alone fixes the field count at 3: the long line's extra values add no field.
  ASSERT_EQ(db.DataFieldCount(), 3);
  // Six records: the empty CRLF line and the empty line just before the end both count, and only
  // the break that ends the file adds none.
  ASSERT_EQ(db.DataCountWithDeleted(), 6);
  EXPECT_EQ(db.GetFieldPos("Nom\\nPays"), 1);  // names keep the backslash and n
  // The byte above 127 is kept as it is, with no change of encoding.
  EXPECT_EQ(Column(db, 0), (Texts{"1", "2", "3", "", "\xC9", ""}));
  // An escaped \n in a data field becomes CR LF, and in \\n the second backslash pairs with n,
  // giving a backslash followed by CR LF: a doubled backslash is not an escape of its own.
  EXPECT_EQ(Column(db, 1), (Texts{"FRANCE", "ALLEMAGNE", "ITALIE", "", "\r\n\\\r\n", ""}));
  // The short line "2;ALLEMAGNE" gets an empty third field, and the long line keeps only its first
  // three values, dropping "extra" and "more".
  EXPECT_EQ(Column(db, 2), (Texts{"a\r\nb", "", "x", "", "", ""}));
  for (int32_t r = 0; r < 6; ++r) EXPECT_FALSE(db.IsDeleted(r));
  for (int32_t fld = 0; fld < 3; ++fld) EXPECT_EQ(db.Index(fld)->size(), 6u);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseLoad, FinalLineBreakAddsNoRecord) {
  ErrorBoxRecorder boxes;
  // All three line-end styles, with and without a break after the last record, give the same two
  // records.
  for (const std::string& bytes : {std::string("F\r\nA\r\nB\r\n"), std::string("F\nA\nB"), std::string("F\rA\rB\r")}) {
    TableFile f(bytes);
    TMyDatabase db(f.path);
    EXPECT_EQ(Column(db, 0), (Texts{"A", "B"})) << bytes;
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseLoad, HeaderOnlyGivesFieldsWithoutRecords) {
  ErrorBoxRecorder boxes;
  TableFile f("Nom Pays;Code\r\n");
  TMyDatabase db(f.path);
  EXPECT_EQ(db.DataFieldCount(), 2);
  EXPECT_EQ(db.DataCountWithDeleted(), 0);
  EXPECT_TRUE(db.Index(0)->empty());
  EXPECT_TRUE(db.Index(1)->empty());
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_EQ(db.DBGetString(0, 0), "");
  // With a header and no record, reading record 0 reports the field's unassigned data array
  // instead of an index out of range.
  EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.DBGetString: fDatas[0] not assigned"}));
}

TEST(TMyDatabaseLoad, FileWithoutAnyLineIsAnEmptyTable) {
  ErrorBoxRecorder boxes;
  TableFile f("");
  TMyDatabase db(f.path);
  EXPECT_EQ(db.DataFieldCount(), 0);
  EXPECT_EQ(db.DataCountWithDeleted(), 0);
  EXPECT_TRUE(boxes.Texts().empty());
  // A table with no field fails in GetFieldPos, which reports once and leaves zero results.
  db.Query("Nom Pays", "FRANCE", qmRegExp);
  EXPECT_EQ(db.QueryGetResultCount(), 0);
  EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.GetFieldPos:impossible de trouver le champ Nom Pays"}));
}

TEST(TMyDatabaseLoad, MissingFileReportsOnceThenEachQueryReportsTheField) {
  ErrorBoxRecorder boxes;
  TempDir dir;
  const std::string path = (dir.Path() / "Absent.db").string();
  TMyDatabase db(path);
  // The constructor reports the bad filename once and leaves a table with no field and no record.
  EXPECT_EQ(boxes.Texts(), (Texts{"LDatabase_Unit:TMyDatabase.Create : bad filename " + path}));
  EXPECT_EQ(db.DataFieldCount(), 0);
  EXPECT_EQ(db.DataCountWithDeleted(), 0);
  // Every mode looks the field up first, so each one reports the missing field and none reaches
  // the search.
  for (TQueryMode mode : {qmExact, qmBeginsBy, qmRegExp, qmSimilarity, qmContains, qmIsContained}) {
    boxes.Clear();
    db.Query("Cip", "3400930000001", mode);
    EXPECT_EQ(db.QueryGetResultCount(), 0) << mode;
    EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.GetFieldPos:impossible de trouver le champ Cip"})) << mode;
  }
}

TEST(TMyDatabaseLoad, DirectoryIsNotATableFile) {
  ErrorBoxRecorder boxes;
  TempDir dir;
  TMyDatabase db(dir.Path().string());
  // A folder path is rejected like a missing file, with the same bad-filename report.
  EXPECT_EQ(boxes.Texts(), (Texts{"LDatabase_Unit:TMyDatabase.Create : bad filename " + dir.Path().string()}));
  EXPECT_EQ(db.DataFieldCount(), 0);
}

TEST(TMyDatabaseLoad, UnreadableFileIsReportedAndLeavesAnEmptyTable) {
  TableFile f("F\r\nA\r\n");
  std::filesystem::permissions(f.path, std::filesystem::perms::none);
  // If the file can still be opened after all permissions are removed, as root can, the read
  // failure cannot be produced, so the test is skipped.
  if (std::ifstream(f.path).is_open()) GTEST_SKIP() << "running with rights that read any file";
  ErrorBoxRecorder boxes;
  TMyDatabase db(f.path);
  // An existing file that cannot be read gets its own report from LoadFromFile, distinct from the
  // bad-filename one.
  EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.LoadFromFile : lecture impossible du fichier " + f.path}));
  EXPECT_EQ(db.DataFieldCount(), 0);
}

TEST(TMyDatabaseLoad, ReloadReplacesTheWholeTable) {
  ErrorBoxRecorder boxes;
  TableFile f("A;B;C\nx;y;z\nu;v;w\n");
  TMyDatabase db(f.path);
  const std::string other = f.dir.Write("o.db", "Nom\nFRANCE\n").string();
  // Loading another path drops the three old fields and both records and builds fields, records
  // and the index from the new file, as the regexp query right after shows.
  db.LoadFromFile(other);
  EXPECT_EQ(db.FileName(), other);
  EXPECT_EQ(db.DataFieldCount(), 1);
  EXPECT_EQ(db.DataCountWithDeleted(), 1);
  EXPECT_EQ(db.GetFieldPos("Nom"), 0);
  EXPECT_EQ(db.DBGetString(0, 0), "FRANCE");
  db.Query("Nom", "^FRANCE$", qmRegExp);
  EXPECT_EQ(db.QueryGetResultCount(), 1);
  EXPECT_TRUE(boxes.Texts().empty());
  // A missing file leaves the table as it was, silently.
  db.LoadFromFile((f.dir.Path() / "absent.db").string());
  EXPECT_EQ(db.DataCountWithDeleted(), 1);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseFields, GetFieldPosIsExactAndFindsTheFirst) {
  ErrorBoxRecorder boxes;
  // The header holds a duplicate name and an empty name at position 3.
  TableFile f("Nom Pays;Cip;Nom Pays;;x\n");
  TMyDatabase db(f.path);
  // Lookup returns the first match, compared byte for byte with no trimming and no case folding.
  EXPECT_EQ(db.GetFieldPos("Nom Pays"), 0);
  EXPECT_EQ(db.GetFieldPos("Cip"), 1);
  EXPECT_EQ(db.GetFieldPos(""), 3);
  EXPECT_TRUE(boxes.Texts().empty());
  // A case difference or a trailing blank misses: -1 comes back and each miss raises one report.
  EXPECT_EQ(db.GetFieldPos("nom pays"), -1);
  EXPECT_EQ(db.GetFieldPos("Nom Pays "), -1);
  EXPECT_EQ(boxes.Texts(), (Texts{"TMyDatabase.GetFieldPos:impossible de trouver le champ nom pays",
                                  "TMyDatabase.GetFieldPos:impossible de trouver le champ Nom Pays "}));
}

TEST(TMyDatabaseFields, OutOfRangeAccessIsReportedAndNeutral) {
  ErrorBoxRecorder boxes;
  TableFile f("A;B\n1;2\n3;4\n");
  TMyDatabase db(f.path);
  struct Case {
    std::function<void()> call;
    std::string report;
  };
  // Each call must raise exactly one box with its own text and return a neutral answer: empty
  // text, not deleted, or nothing changed.
  const std::vector<Case> cases = {
      {[&] { EXPECT_EQ(db.DBGetString(2, 0), ""); }, "TMyDatabase.DBGetString: champ hors limites 2"},
      {[&] { EXPECT_EQ(db.DBGetString(-1, 0), ""); }, "TMyDatabase.DBGetString: champ hors limites -1"},
      {[&] { EXPECT_EQ(db.DBGetString(0, 2), ""); }, "TMyDatabase.DBGetString: index hors limites  2"},
      {[&] { EXPECT_EQ(db.DBGetString(1, -1), ""); }, "TMyDatabase.DBGetString: index hors limites  -1"},
      {[&] { EXPECT_FALSE(db.IsDeleted(2)); }, "TMyDatabase.IsDeleted:Index 2 en dehors des limites du dynamic array"},
      {[&] { EXPECT_FALSE(db.IsDeleted(-1)); },
       "TMyDatabase.IsDeleted:Index -1 en dehors des limites du dynamic array"},
      {[&] { db.SetData(2, 0, "x"); }, "TMyDatabase.SetData: Bad Field / pos :  2 0"},
      {[&] { db.SetData(0, 2, "x"); }, "TMyDatabase.SetData: Bad Field / pos :  0 2"},
      {[&] { db.SetData(-1, -1, "x"); }, "TMyDatabase.SetData: Bad Field / pos :  -1 -1"},
      {[&] { db.IndexCreateField(5); }, "TMyDatabase.IndexCreateField: champ hors limites 5"},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    c.call();
    EXPECT_EQ(boxes.Texts(), (Texts{c.report}));
  }
  // None of the rejected SetData calls touched a value.
  EXPECT_EQ(Column(db, 0), (Texts{"1", "3"}));
  EXPECT_EQ(Column(db, 1), (Texts{"2", "4"}));

  ErrorBoxRecorder empty;
  TempDir dir;
  TMyDatabase none((dir.Path() / "absent.db").string());
  // The recorder is cleared after construction to drop the bad-filename report, leaving only the
  // access reports.
  empty.Clear();
  EXPECT_EQ(none.DBGetString(0, 0), "");
  EXPECT_FALSE(none.IsDeleted(0));
  // A table with no data at all reports the unassigned arrays themselves instead of a range error.
  EXPECT_EQ(empty.Texts(), (Texts{"TMyDatabase.DBGetString: fDatas not assigned",
                                  "TMyDatabase.IsDeleted:trying to acces a non assigned dynamic array"}));
}

TEST(TMyDatabaseIndex, FollowsTheTypedComparison) {
  ErrorBoxRecorder boxes;
  TableFile f("N;T;D\n10;GUINEE;02/01/2021\n9;ALLEMAGNE;31/12/2020\n100;FRANCE;15/06/2020\n");
  TMyDatabase db(f.path);
  // Each field sorts by what its texts denote: numbers by value (9, 10, 100), words
  // alphabetically, and day/month/year texts by date, so the year decides before the month and
  // day.
  EXPECT_EQ(IndexTexts(db, 0), (Texts{"9", "10", "100"}));
  EXPECT_EQ(IndexTexts(db, 1), (Texts{"ALLEMAGNE", "FRANCE", "GUINEE"}));
  EXPECT_EQ(IndexTexts(db, 2), (Texts{"15/06/2020", "31/12/2020", "02/01/2021"}));
  // Each entry carries its record number.
  for (int32_t fld = 0; fld < 3; ++fld)
    for (const TPairOfStringInt& e : *db.Index(fld)) EXPECT_EQ(db.DBGetString(fld, e.Val2), e.Val1);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseIndex, MixedKindsStillKeepEveryEntryOnce) {
  ErrorBoxRecorder boxes;
  // No single order exists across kinds (9 < 10 < 1a < 9): the sort must stay safe.
  std::string bytes = "V\n";
  // The 300 values cycle through three kinds: i alone when i%3 is 0 (0, 3), i followed by a when
  // it is 1 (1a, 4a), and x followed by i when it is 2 (x2, x5).
  for (int i = 0; i < 300; ++i)
    bytes += (i % 3 == 0 ? std::to_string(i) : i % 3 == 1 ? std::to_string(i) + "a" : "x" + std::to_string(i)) + "\n";
  TableFile f(bytes);
  TMyDatabase db(f.path);
  // Whatever order the sort settles on, the index must keep all 300 entries, and the loop checks
  // that each record number from 0 to 299 appears once.
  ASSERT_EQ(db.Index(0)->size(), 300u);
  std::vector<bool> seen(300, false);
  for (const TPairOfStringInt& e : *db.Index(0)) {
    ASSERT_TRUE(e.Val2 >= 0 && e.Val2 < 300);
    EXPECT_FALSE(seen[e.Val2]);
    seen[e.Val2] = true;
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseIndex, SetDataOutdatesTheIndexAndTheNextQueryRebuildsIt) {
  ErrorBoxRecorder boxes;
  TableFile f("Nom\nFRANCE\nGUINEE\n");
  TMyDatabase db(f.path);
  // Record 1 changes from GUINEE to ALLEMAGNE after the index was built at load.
  db.SetData(0, 1, "ALLEMAGNE");
  db.Query("Nom", "ALLEMAGNE", qmExact);
  EXPECT_EQ(db.QueryResults(), (Records{1}));
  // The rebuilt index holds the new text and no longer GUINEE.
  EXPECT_EQ(IndexTexts(db, 0), (Texts{"ALLEMAGNE", "FRANCE"}));
  db.IndexEmptyAll();
  // After IndexEmptyAll no index exists at all; the query below builds the one for its field on
  // demand.
  EXPECT_EQ(db.Index(0), nullptr);
  db.Query("Nom", "FRANCE", qmBeginsBy);
  EXPECT_EQ(db.QueryResults(), (Records{0}));
  EXPECT_TRUE(boxes.Texts().empty());
}

// Records: 0 GUINEE, 1 FRANCE METROPOLITAINE, 2 ALLEMAGNE, 3 FRANCE.
class CountryQuery : public ::testing::Test {
protected:
  // Members initialize in declaration order (boxes, f, then db), so the recorder exists before
  // loading and the file exists when db reads it.
  CountryQuery() : f("Code;Nom Pays\nGN;GUINEE\nFX;FRANCE METROPOLITAINE\nDE;ALLEMAGNE\nFR;FRANCE\n"), db(f.path) {}
  Records Run(const std::string& value, TQueryMode mode) {
    db.Query("Nom Pays", value, mode);
    // The stored count must agree with the result list for every query.
    EXPECT_EQ(db.QueryGetResultCount(), static_cast<int32_t>(db.QueryResults().size()));
    return db.QueryResults();
  }
  ErrorBoxRecorder boxes;
  TableFile f;
  TMyDatabase db;
};

TEST_F(CountryQuery, IndexSearchModes) {
  EXPECT_EQ(IndexTexts(db, 1), (Texts{"ALLEMAGNE", "FRANCE", "FRANCE METROPOLITAINE", "GUINEE"}));
  struct Case {
    std::string value;
    TQueryMode mode;
    Records expected;
  };
  // qmBeginsBy also matches an entry that is itself a prefix of the value: FRANCE NORD finds
  // FRANCE but not FRANCE METROPOLITAINE. A value below or above every entry, and an empty exact
  // value, find nothing and raise no box.
  const std::vector<Case> cases = {
      {"FRANCE", qmBeginsBy, {3, 1}},
      {"FRAN", qmBeginsBy, {3, 1}},
      {"FRANCE NORD", qmBeginsBy, {3}},
      {"FRANCE", qmExact, {3}},
      {"FRAN", qmExact, {}},
      {"GUINEE", qmExact, {0}},
      {"ALLEMAGNE", qmExact, {2}},
      {"AAA", qmBeginsBy, {}},
      {"ZZZ", qmBeginsBy, {}},
      {"BELGIQUE", qmExact, {}},
      {"", qmExact, {}},
  };
  // Results come in index order, so FRANCE (record 3) comes before FRANCE METROPOLITAINE (record
  // 1).
  for (const Case& c : cases) EXPECT_EQ(Run(c.value, c.mode), c.expected) << c.value << " " << c.mode;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(CountryQuery, PatternModes) {
  struct Case {
    std::string value;
    TQueryMode mode;
    Records expected;
  };
  // Matching is case-sensitive. qmContains searches its value as a pattern inside each entry;
  // qmIsContained swaps the roles and searches each entry inside the value, so the long sentence
  // holds FRANCE, FRANCE METROPOLITAINE and GUINEE.
  const std::vector<Case> cases = {
      {"^FRANCE$", qmRegExp, {3}},
      {"^france$", qmRegExp, {}},
      {"FRANCE", qmRegExp, {3, 1}},
      {"ANCE", qmContains, {3, 1}},
      {"^FRANCE", qmContains, {3, 1}},
      {"REPUBLIQUE DE FRANCE", qmIsContained, {3}},
      {"FRANCE METROPOLITAINE ET GUINEE", qmIsContained, {3, 1, 0}},
      // Rejected patterns match nothing and the query still answers.
      {"(", qmRegExp, {}},
      {"FRANCE(", qmContains, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.value, c.mode), c.expected) << c.value << " " << c.mode;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(CountryQuery, RegExpAgreesWithRegexMatchEntryByEntry) {
  // The expected list runs SM->RegexMatch over the index in index order, so qmRegExp must keep the
  // same matcher rules (anchors, alternation, \b, \z) and the same order.
  for (const char* pattern : {"^F", "E$", "^(FRANCE|GUINEE)$", "A.*A", "[^A-Z]", "^.*$", "\\bFRANCE\\b", "NE\\z"}) {
    Records expected;
    for (const TPairOfStringInt& e : *db.Index(1))
      if (SM->RegexMatch(pattern, e.Val1)) expected.push_back(e.Val2);
    EXPECT_EQ(Run(pattern, qmRegExp), expected) << pattern;
  }
}

TEST_F(CountryQuery, SimilarityListsEveryRecordMostSimilarFirst) {
  // qmSimilarity filters nothing: all four records come back.
  const Records r = Run("FRANCE", qmSimilarity);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], 3);  // FRANCE itself: 100
  EXPECT_TRUE(std::is_permutation(r.begin(), r.end(), Records{0, 1, 2, 3}.begin()));
  std::vector<double> d;
  for (int32_t rec : r) d.push_back(SM->Distance("FRANCE", db.DBGetString(1, rec)));
  // Checking the reversed list for ascending order proves the distances never increase from the
  // first result to the last.
  EXPECT_TRUE(std::is_sorted(d.rbegin(), d.rend()));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(CountryQuery, ResultCountFollowsTheLastQuery) {
  EXPECT_EQ(db.QueryGetResultCount(), 0);
  EXPECT_EQ(Run("FRANCE", qmBeginsBy).size(), 2u);
  EXPECT_EQ(Run("BELGIQUE", qmBeginsBy).size(), 0u);
  EXPECT_EQ(db.QueryGetResultCount(), 0);
}

TEST(TMyDatabaseQuery, SimilarityTiesPutTheLaterEntryFirst) {
  ErrorBoxRecorder boxes;
  // AB, AC and AD are each 50 from AX; index order AB, AC, AD.
  TableFile f("V\nAC\nAX\nAD\nAB\n");
  TMyDatabase db(f.path);
  db.Query("V", "AX", qmSimilarity);
  // AX scores 100 and comes first; the three ties at 50 then follow in reverse index order: AD
  // (2), AC (0), AB (3).
  EXPECT_EQ(db.QueryResults(), (Records{1, 2, 0, 3}));
}

TEST(TMyDatabaseQuery, NumericPrefixRunFollowsTheSeed) {
  ErrorBoxRecorder boxes;
  TableFile f("N\n100\n2\n1\n10\n");
  TMyDatabase db(f.path);
  // Numeric texts sort by value, which puts 2 between 1 and 10 and splits the entries that begin
  // with 1.
  EXPECT_EQ(IndexTexts(db, 0), (Texts{"1", "2", "10", "100"}));
  db.Query("N", "1", qmBeginsBy);
  EXPECT_EQ(db.QueryResults(), (Records{3, 0}));  // 10 and 100
  db.Query("N", "1", qmExact);
  EXPECT_EQ(db.QueryGetResultCount(), 0);
  db.Query("N", "2", qmExact);
  EXPECT_EQ(db.QueryResults(), (Records{1}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseQuery, ExactKeepsOnlyByteEqualTextsOfTheRun) {
  ErrorBoxRecorder boxes;
  // 1,5 and 1.50 denote the same number: one run, kept in file order.
  TableFile f("N\n1,5\n1.50\n1,5\n2\n");
  TMyDatabase db(f.path);
  EXPECT_EQ(IndexTexts(db, 0), (Texts{"1,5", "1.50", "1,5", "2"}));
  db.Query("N", "1,5", qmExact);
  // From the run of equal numbers, qmExact keeps only texts equal byte for byte, so 1.50 is left
  // out.
  EXPECT_EQ(db.QueryResults(), (Records{0, 2}));
  db.Query("N", "1.50", qmExact);
  EXPECT_EQ(db.QueryResults(), (Records{1}));
  db.Query("N", "1,5", qmBeginsBy);
  // qmBeginsBy keeps the whole run, including 1.50, whose text does not start with 1,5.
  EXPECT_EQ(db.QueryResults(), (Records{0, 1, 2}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseQuery, EntriesThatAreNoValidPatternContainNothing) {
  ErrorBoxRecorder boxes;
  TableFile f("V\nA(B\nFRANCE\n[\n");
  TMyDatabase db(f.path);
  // Each entry is used as a pattern against the value; A(B and [ are not valid patterns and count
  // as not contained, with no box, although their text occurs in the value.
  db.Query("V", "LA FRANCE A(B [", qmIsContained);
  EXPECT_EQ(db.QueryResults(), (Records{1}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseQuery, HeaderOnlyTable) {
  ErrorBoxRecorder boxes;
  TableFile f("Nom Pays\n");
  TMyDatabase db(f.path);
  // With no record the search range is start 0 to finish -1, which the binary search rejects.
  const std::string invalid = "TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : 0,-1";
  for (TQueryMode mode : {qmExact, qmBeginsBy}) {
    boxes.Clear();
    db.Query("Nom Pays", "FRANCE", mode);
    EXPECT_EQ(db.QueryGetResultCount(), 0);
    EXPECT_EQ(boxes.Texts(), (Texts{invalid})) << mode;
  }
  boxes.Clear();
  // The pattern modes never reach the binary search, so they return nothing without a box.
  for (TQueryMode mode : {qmRegExp, qmSimilarity, qmContains, qmIsContained}) {
    db.Query("Nom Pays", "FRANCE", mode);
    EXPECT_EQ(db.QueryGetResultCount(), 0) << mode;
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TMyDatabaseQuery, DichotomicFindChecksItsArguments) {
  ErrorBoxRecorder boxes;
  TableFile f("N\nA\nB\nB\nC\n");
  TMyDatabase db(f.path);
  // Index entries: A at 0, B at 1 and 2, C at 3.
  const TDBIndex* x = db.Index(0);
  const std::string invalid = "TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : ";
  struct Case {
    const TDBIndex* list;
    int32_t start, finish;
    std::string report;
  };
  // A null list, a negative start, a finish past the last entry (4 entries, last at 3) and a start
  // after the finish each raise one report and return (-1, -1).
  const std::vector<Case> cases = {
      {nullptr, 0, 2,
       "TMyDatabase.DichotomicFindFirst:liste index non assign\xE9"
       "e"},
      {x, -1, 2, invalid + "-1,2"},
      {x, 0, 4, invalid + "0,4"},
      {x, 2, 1, invalid + "2,1"},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    const TPairInteger r = db.DichotomicFind(c.list, "B", c.start, c.finish);
    EXPECT_EQ(r.Val1, -1);
    EXPECT_EQ(r.Val2, -1);
    EXPECT_EQ(boxes.Texts(), (Texts{c.report}));
  }
  boxes.Clear();
  // The run reaches past the range it was asked about.
  const TPairInteger r = db.DichotomicFind(x, "B", 1, 1);
  EXPECT_EQ(r.Val1, 1);
  EXPECT_EQ(r.Val2, 2);
  // C sits at 3, outside 0..1, so nothing is found and no box is raised.
  const TPairInteger outside = db.DichotomicFind(x, "C", 0, 1);
  EXPECT_EQ(outside.Val1, -1);
  EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
