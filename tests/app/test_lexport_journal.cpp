// The export journal on real SQLite files in temporary folders: recording, matching, cancelling,
// the schema's history, and the file's faults (damaged, read-only, busy, full, two processes,
// a stop between the script's write and its record).

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "ledra_test_support.h"
#include "lexport_journal.h"
#include "lini_manager_unit.h"

namespace fs = std::filesystem;
using TKind = TExportDocument::TKind;
using TState = TExportMatch::TState;

namespace {

// Builds an invoice whose client C001, company ALPHA and account 706100 stay fixed, so tests vary
// only the number, total and date. The brace order is kind, number, date, client, company, total,
// account, which is the order the field cases below follow.
TExportDocument Facture(const std::string& number, const std::string& total = "100,00",
                        const std::string& date = "15/11/2026") {
  return {TKind::Facture, number, date, "C001", "ALPHA", total, "706100"};
}
// Builds a credit note on a different client, company and account from Facture, with a negative
// default total, so a mixed export keeps both kinds and both totals apart.
TExportDocument Avoir(const std::string& number, const std::string& total = "-20,00",
                      const std::string& date = "20/11/2026") {
  return {TKind::Avoir, number, date, "C002", "BETA", total, "709000"};
}

// Keeps the matches in order, so a whole Lookup answer can be checked against one vector of states
// in the order the documents were asked.
std::vector<TState> States(const std::vector<TExportMatch>& matches) {
  std::vector<TState> out;
  for (const TExportMatch& m : matches) out.push_back(m.State);
  return out;
}

// Keeps the journal's order, so comparing with a literal vector also checks how the journal sorts
// what it returns.
std::vector<std::string> Numbers(const std::vector<TJournalDocument>& docs) {
  std::vector<std::string> out;
  for (const TJournalDocument& d : docs) out.push_back(d.Document.Number);
  return out;
}

// One SQL answer read straight from the file, as the sqlite3 tool would.
std::string Query(const fs::path& db, const std::string& sql) {
  // Opens its own read-only connection, apart from any TExportJournal, so a test sees what the
  // file really holds. With no row it answers "(none)" instead of throwing.
  SQLite::Database raw(db.string(), SQLite::OPEN_READONLY);
  SQLite::Statement s(raw, sql);
  return s.executeStep() ? s.getColumn(0).getString() : "(none)";
}

// Each test gets a fresh temporary folder, and the journal sits in a "journal" subfolder that does
// not exist yet, so the first Open must also create that folder.
class JournalTest : public ::testing::Test {
protected:
  // The 100 ms busy timeout keeps the busy test short. The clock lambda reads fNow at every call,
  // so a test that changes fNow between saves changes the times those saves record.
  TJournalOptions Options() {
    TJournalOptions o;
    o.BusyTimeoutMs = 100;
    o.Clock = [this] { return fNow; };
    return o;
  }
  // fDb is read when Open is called, not when the fixture is built, so a test may point fDb at
  // another path before opening.
  std::unique_ptr<TExportJournal> Open(TJournalOptions options) {
    return std::make_unique<TExportJournal>(fDb.string(), std::move(options));
  }
  std::unique_ptr<TExportJournal> Open() { return Open(Options()); }

  // The whole SAVE: pending, the file written, confirmed.
  int64_t Save(TExportJournal& j, const std::string& name, const std::vector<TExportDocument>& docs,
               const std::string& bytes = "script\r\n") {
    // BeginExport receives the hash of the bytes about to be written, then the file is written,
    // then ConfirmExport reads it back. gtest's ASSERT macros need a void function, so failures
    // here are EXPECTs and the test goes on with whatever id came back.
    const std::string path = fDir.File(name).string();
    int64_t id = 0;
    std::string reason;
    EXPECT_TRUE(j.BeginExport(path, docs, Sha256Hex(bytes), &id, &reason)) << reason;
    fDir.Write(name, bytes);
    EXPECT_TRUE(j.ConfirmExport(id, &reason)) << reason;
    return id;
  }

  // Declared before fDb because members are initialised in declaration order, and fDb's
  // initialiser already calls fDir.File.
  TempDir fDir;
  fs::path fDb = fDir.File("journal/journal.sqlite");
  // Means 2 December 2026 at 09:30:00. Tests read it back as "02/12/2026 09:30" for an export's
  // save time and as "02/12/2026" for a match's export date.
  TJournalTime fNow{2026, 12, 2, 9, 30, 0};
};

}  // namespace

// --- Recording and matching ---------------------------------------------------------------

TEST_F(JournalTest, ASavedExportIsListedWithItsFileCountsAndTotals) {
  auto j = Open();
  ASSERT_TRUE(j->Available()) << j->Problem();
  EXPECT_EQ(j->Problem(), "");
  // Only these bytes reach the file, so the Sha256 checked below shows the journal stored the hash
  // of what is on disk.
  const std::string bytes = "EntreNumFact(\"FA1\")\r\n";
  const int64_t id = Save(*j, "saisie_factures-avoirs_2026-11.au3",
                          {Facture("FA1", "1 234,50"), Facture("FA2", "100,00", "01/12/2026"), Avoir("AV1")}, bytes);
  const std::vector<TJournalExport> exports = j->Exports();
  ASSERT_EQ(exports.size(), 1u);
  const TJournalExport& e = exports[0];
  EXPECT_EQ(e.Id, id);
  EXPECT_EQ(e.SavedAt, "02/12/2026 09:30");
  EXPECT_EQ(e.Path, fDir.File("saisie_factures-avoirs_2026-11.au3").string());
  EXPECT_EQ(e.Sha256, Sha256Hex(bytes));
  // Months come from the document dates: FA1 (15/11) and AV1 (20/11) fall in November and FA2 in
  // December. That gives two distinct months, earliest first, joined by ", ".
  EXPECT_EQ(e.Months, "11/2026, 12/2026");
  EXPECT_EQ(e.Kinds, "FA+AV");
  // Totals are parsed from French amounts, with a space as thousands separator and a comma as
  // decimal mark: "1 234,50" plus "100,00" gives 1334.5, and the credit note keeps its minus sign.
  EXPECT_EQ(e.Factures, 2);
  EXPECT_EQ(e.Avoirs, 1);
  EXPECT_DOUBLE_EQ(e.TotalFactures, 1334.5);
  EXPECT_DOUBLE_EQ(e.TotalAvoirs, -20.0);
  EXPECT_EQ(e.Status, TExportStatus::Confirmed);

  const std::vector<TJournalDocument> docs = j->Documents(id);
  // Documents come back in the order they were passed to BeginExport.
  EXPECT_EQ(Numbers(docs), (std::vector<std::string>{"FA1", "FA2", "AV1"}));
  EXPECT_EQ(docs[2].Document.Kind, TKind::Avoir);
  EXPECT_EQ(docs[2].Document.Compte, "709000");
  // The stored fingerprint equals one computed afresh from the same fields, so fingerprints
  // written by one run stay comparable in the next.
  EXPECT_EQ(docs[0].Fingerprint, DocumentFingerprint(Facture("FA1", "1 234,50")));
  EXPECT_EQ(docs[0].Status, TExportStatus::Confirmed);
}

TEST_F(JournalTest, DocumentsMatchByKindAndNumberAndCompareEveryEnteredField) {
  auto j = Open();
  const TExportDocument base = Facture("FA10220");
  const int64_t id = Save(*j, "saisie.au3", {base, Avoir("AV7")});

  // The key is kind plus number. A different number, or the same number under the other kind, is
  // New. The same key with any one entered field changed is Modified. The last case keeps every
  // byte of the joined fields and moves only where one field ends.
  const struct {
    const char* what;
    TExportDocument doc;
    TState state;
  } cases[] = {
      {"the same", base, TState::Exported},
      {"another number", Facture("FA10221"), TState::New},
      {"an invoice number as a credit note",
       {TKind::Avoir, "FA10220", base.Date, base.Client, base.Societe, base.Total, base.Compte},
       TState::New},
      {"the date", {TKind::Facture, "FA10220", "16/11/2026", "C001", "ALPHA", "100,00", "706100"}, TState::Modified},
      {"the client", {TKind::Facture, "FA10220", "15/11/2026", "C009", "ALPHA", "100,00", "706100"}, TState::Modified},
      {"the company",
       {TKind::Facture, "FA10220", "15/11/2026", "C001", "ALPHA SA", "100,00", "706100"},
       TState::Modified},
      {"the amount", {TKind::Facture, "FA10220", "15/11/2026", "C001", "ALPHA", "100,01", "706100"}, TState::Modified},
      {"the account", {TKind::Facture, "FA10220", "15/11/2026", "C001", "ALPHA", "100,00", "706200"}, TState::Modified},
      // A field's end moved into the next one: the same bytes joined, not the same entries.
      {"a text moved between fields",
       {TKind::Facture, "FA10220", "15/11/2026", "C001A", "LPHA", "100,00", "706100"},
       TState::Modified},
  };
  // Lookup is asked one document at a time, so each case's answer is checked alone. A New match
  // carries export id 0 and no file; the others name the export, its date without the time, and
  // its file name without the folder.
  for (const auto& c : cases) {
    const std::vector<TExportMatch> m = j->Lookup({c.doc});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].State, c.state) << c.what;
    if (c.state == TState::New) {
      EXPECT_EQ(m[0].ExportId, 0) << c.what;
      EXPECT_EQ(m[0].File, "") << c.what;
    } else {
      EXPECT_EQ(m[0].ExportId, id) << c.what;
      EXPECT_EQ(m[0].ExportedAt, "02/12/2026") << c.what;
      EXPECT_EQ(m[0].File, "saisie.au3") << c.what;
    }
  }
}

TEST_F(JournalTest, TheFingerprintIsTheSha256OfTheFieldsEachWithItsLength) {
  // SHA-256 of "abc", the standard's own example.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Each field is written as its byte length, a colon and the text, with nothing between fields,
  // and the kind comes first as "FA". So "A;B" becomes "3:A;B" and "10,00" becomes "5:10,00".
  EXPECT_EQ(FingerprintText({TKind::Facture, "FA1", "15/11/2026", "C1", "A;B", "10,00", "706"}),
            "2:FA3:FA110:15/11/20262:C13:A;B5:10,003:706");
  // The fingerprint is the SHA-256 of that text. In the next check, "2:C1" moves from client to
  // date: the first gives "2:FA3:FA10:4:2:C10:0:0:" and the second "2:FA3:FA14:2:C10:0:0:0:", so
  // the length prefixes keep them apart.
  EXPECT_EQ(DocumentFingerprint(Facture("FA1")), Sha256Hex(FingerprintText(Facture("FA1"))));
  // No separator inside a text can make two field sets one.
  EXPECT_NE(FingerprintText({TKind::Facture, "FA1", "", "2:C1", "", "", ""}),
            FingerprintText({TKind::Facture, "FA1", "2:C1", "", "", "", ""}));
}

TEST_F(JournalTest, OnlyAConfirmedExportCountsAndTheLatestOneOfANumberWins) {
  auto j = Open();
  int64_t pending = 0;
  std::string reason;
  // This BeginExport is given no announced hash. While the export is pending, FA1 still matches as
  // New.
  ASSERT_TRUE(j->BeginExport(fDir.File("a.au3").string(), {Facture("FA1")}, &pending, &reason)) << reason;
  EXPECT_EQ(States(j->Lookup({Facture("FA1")})), std::vector<TState>{TState::New});
  // Abandoning a pending export deletes it together with its documents, so neither the list nor
  // the document query shows it.
  j->AbandonExport(pending);
  EXPECT_TRUE(j->Exports().empty());
  EXPECT_TRUE(j->Documents(pending).empty());

  // Changing the day gives the two saves different dates, so a match's date shows which save it
  // came from.
  fNow.Day = 3;
  Save(*j, "novembre.au3", {Facture("FA1", "100,00")});
  fNow.Day = 4;
  const int64_t later = Save(*j, "novembre-corrige.au3", {Facture("FA1", "120,00")});
  // Both saves hold FA1 and the match points at the later one. "120,00" equals it and is Exported;
  // "100,00" equals only the earlier save and is Modified against the later file.
  const std::vector<TExportMatch> m = j->Lookup({Facture("FA1", "120,00"), Facture("FA1", "100,00")});
  EXPECT_EQ(States(m), (std::vector<TState>{TState::Exported, TState::Modified}));
  EXPECT_EQ(m[0].ExportId, later);
  EXPECT_EQ(m[0].ExportedAt, "04/12/2026");
  EXPECT_EQ(m[1].File, "novembre-corrige.au3");
}

TEST_F(JournalTest, ConfirmReadsTheFileBackAndRefusesWhatIsNotPending) {
  auto j = Open();
  int64_t id = 0;
  std::string reason;
  const std::string path = fDir.File("absent.au3").string();
  ASSERT_TRUE(j->BeginExport(path, {Facture("FA1")}, &id, &reason));
  // Confirm fails while the file cannot be read back, and the export stays pending so it can still
  // be confirmed later.
  EXPECT_FALSE(j->ConfirmExport(id, &reason));
  EXPECT_NE(reason.find(Cp1252("ne peut pas être relu")), std::string::npos) << reason;
  EXPECT_EQ(j->Exports().at(0).Status, TExportStatus::Pending);

  // What is on disk is what is recorded, even when it differs from what was announced.
  fDir.Write("absent.au3", "contenu ecrit\r\n");
  ASSERT_TRUE(j->ConfirmExport(id, &reason)) << reason;
  EXPECT_EQ(j->Exports().at(0).Sha256, Sha256Hex("contenu ecrit\r\n"));
  // A second confirm, or one with an id the journal never gave out, is refused, because only a
  // pending export can be confirmed.
  EXPECT_FALSE(j->ConfirmExport(id, &reason));
  EXPECT_EQ(reason, "L'export " + std::to_string(id) + " n'est pas en attente dans le journal.");
  EXPECT_FALSE(j->ConfirmExport(id + 100, &reason));
  // Abandon leaves a confirmed export alone.
  j->AbandonExport(id);
  // Abandoning a confirmed export left FA1 exported.
  EXPECT_EQ(States(j->Lookup({Facture("FA1")})), std::vector<TState>{TState::Exported});
}

TEST_F(JournalTest, TextsOfTheCodePageAreKeptAndStoredAsUtf8) {
  // These are Windows-1252 bytes: 0xC9 is É, 0x80 the euro sign and 0x9C œ, as the UTF-8 text
  // expected below shows.
  const TExportDocument doc{TKind::Facture,
                            "FA\xC9"
                            "1",
                            "15/11/2026",
                            "C001",
                            "SOCI\xC9T\xC9 \x80 \x9C",
                            "10,00",
                            "706100"};
  {
    // The inner block destroys this journal before the raw read, and a second journal is then
    // opened on the same file.
    auto j = Open();
    Save(*j, "saisie.au3", {doc});
  }
  EXPECT_EQ(Query(fDb, "SELECT societe FROM document"), "SOCI\u00C9T\u00C9 \u20AC \u0153");
  auto j = Open();
  // Converting the stored UTF-8 back to the code page gives the same fields, hence the same
  // fingerprint, so the document matches as Exported.
  EXPECT_EQ(States(j->Lookup({doc})), std::vector<TState>{TState::Exported});
  // Lower-case "fa" finds the upper-case number, and the 1252 byte in the search is converted like
  // the stored one.
  EXPECT_EQ(j->FindDocuments("fa\xC9").size(), 1u);
  // Id 1 is the first export in a new file, and the company reads back byte for byte as it was
  // given.
  EXPECT_EQ(j->Documents(1).at(0).Document.Societe, doc.Societe);
}

TEST_F(JournalTest, AnotherConnectionsChangeIsSeenByTheNextLookup) {
  auto first = Open();
  // The first connection reads the journal before any export exists.
  EXPECT_EQ(States(first->Lookup({Facture("FA1")})), std::vector<TState>{TState::New});
  auto second = Open();
  Save(*second, "saisie.au3", {Facture("FA1")});
  // The second connection's save is visible to the first at its next Lookup, with no reopening.
  EXPECT_EQ(States(first->Lookup({Facture("FA1")})), std::vector<TState>{TState::Exported});
  std::string reason;
  // Id 1 is the second connection's only export, and its cancellation is seen by the first.
  ASSERT_TRUE(second->CancelExport(1, &reason)) << reason;
  EXPECT_EQ(States(first->Lookup({Facture("FA1")})), std::vector<TState>{TState::New});
}

// --- Cancelling and listing ---------------------------------------------------------------

TEST_F(JournalTest, ACancelledExportStaysListedButItsDocumentsAreNoLongerExported) {
  auto j = Open();
  const int64_t id = Save(*j, "jamais_lance.au3", {Facture("FA1"), Facture("FA2")});
  // The clock moves before cancelling, so CancelledAt differs from the save time.
  fNow = {2026, 12, 5, 14, 2, 0};
  std::string reason;
  ASSERT_TRUE(j->CancelExport(id, &reason)) << reason;
  // Documents of a cancelled export match as New.
  EXPECT_EQ(States(j->Lookup({Facture("FA1"), Facture("FA2")})), (std::vector<TState>{TState::New, TState::New}));
  const TJournalExport e = j->Exports().at(0);
  EXPECT_EQ(e.Status, TExportStatus::Cancelled);
  EXPECT_EQ(e.CancelledAt, "05/12/2026 14:02");
  // A cancelled export keeps its documents, each now marked cancelled.
  EXPECT_EQ(j->Documents(id).size(), 2u);
  EXPECT_EQ(j->Documents(id)[0].Status, TExportStatus::Cancelled);
  // Only a confirmed export can be cancelled, so cancelling again gives this reason.
  EXPECT_FALSE(j->CancelExport(id, &reason));
  EXPECT_EQ(reason,
            "L'export " + std::to_string(id) + Cp1252(" n'est pas confirmé\u00A0: il ne peut pas être annulé."));

  // Saved again, the documents are exported by the new export.
  const int64_t again = Save(*j, "relance.au3", {Facture("FA1")});
  // FA1 is exported again, now by the new export. FA2 stays New because only the cancelled export
  // held it.
  const std::vector<TExportMatch> m = j->Lookup({Facture("FA1"), Facture("FA2")});
  EXPECT_EQ(States(m), (std::vector<TState>{TState::Exported, TState::New}));
  EXPECT_EQ(m[0].ExportId, again);
}

TEST_F(JournalTest, ExportsComeNewestFirstAndDocumentsAreFoundByNumber) {
  auto j = Open();
  // Days 1 and 2 give the two exports distinct save times, which set their order in the list.
  fNow.Day = 1;
  Save(*j, "octobre.au3", {Facture("FA100", "1,00", "10/10/2026"), Facture("FA200", "1,00", "11/10/2026")});
  fNow.Day = 2;
  Save(*j, "novembre.au3", {Facture("FA1100"), Avoir("AV100")});
  const std::vector<TJournalExport> e = j->Exports();
  ASSERT_EQ(e.size(), 2u);
  // Newest first: novembre.au3, saved on day 2, leads. The October export's months come from its
  // two October dates.
  EXPECT_EQ(e[0].Path, fDir.File("novembre.au3").string());
  EXPECT_EQ(e[1].Months, "10/2026");

  // The search is a case-insensitive substring of the number. "%" and "_" are matched as
  // themselves, not as SQL LIKE wildcards, so they find nothing here, and an empty search lists
  // every document. Within the November export, AV100 comes before FA1100 although it was saved
  // after it.
  const struct {
    std::string search;
    std::vector<std::string> found;
  } cases[] = {
      {"FA100", {"FA100"}},
      {"100", {"AV100", "FA1100", "FA100"}},  // newest export first
      {"fa1", {"FA1100", "FA100"}},
      {"%", {}},
      {"_A100", {}},
      {"", {"AV100", "FA1100", "FA100", "FA200"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Numbers(j->FindDocuments(c.search)), c.found) << c.search;
}

TEST_F(JournalTest, ExportedDocumentsMissingFromANewAnswerAreNamed) {
  auto j = Open();
  // Three November invoices, one October invoice and one November credit note, all in one
  // confirmed export.
  Save(*j, "a.au3",
       {Facture("FA3"), Facture("FA1"), Facture("FA2"), Facture("FA9", "1,00", "02/10/2026"), Avoir("AV1")});
  // FA5 is only in an export that is cancelled next.
  const int64_t cancelled = Save(*j, "b.au3", {Facture("FA5")});
  std::string reason;
  ASSERT_TRUE(j->CancelExport(cancelled, &reason));

  // Asked for November invoices with FA2 present in the answer: FA9 is in October, FA5's export is
  // cancelled and AV1 is the other kind. That leaves FA1 and FA3, sorted by number rather than in
  // save order.
  const std::vector<TJournalDocument> absent = j->ExportedAbsent(TKind::Facture, 11, 2026, {"FA2"});
  EXPECT_EQ(Numbers(absent), (std::vector<std::string>{"FA1", "FA3"}));
  // Each absent document carries its export's save time.
  EXPECT_EQ(absent[0].SavedAt, "02/12/2026 09:30");
  // No invoice is dated December, so an empty answer still yields nothing.
  EXPECT_TRUE(j->ExportedAbsent(TKind::Facture, 12, 2026, {}).empty());
  // The kind filters to credit notes, and the present list names only an invoice number, so AV1 is
  // absent.
  EXPECT_EQ(Numbers(j->ExportedAbsent(TKind::Avoir, 11, 2026, {"FA1"})), std::vector<std::string>{"AV1"});
}

TEST(JournalSplitText, CountsEachStateAndAgreesWithTheKind) {
  // n{} is a default-built match, which the texts below count as new.
  const TExportMatch e{TState::Exported, 1, "", ""}, n{}, m{TState::Modified, 1, "", ""};
  // Invoices take feminine forms and credit notes masculine ones, plural from 2 on. A state with a
  // zero count is left out, so 70 exported and 2 absent give two parts. No matches and no absent
  // documents give an empty text.
  const struct {
    TKind kind;
    std::vector<TExportMatch> matches;
    int64_t absent;
    std::string text;
  } cases[] = {
      {TKind::Facture, std::vector<TExportMatch>(70, e), 2,
       Cp1252("70 déjà exportées, 2 exportées absentes de la réponse")},
      {TKind::Facture, {e, e, n, m}, 0, Cp1252("2 déjà exportées, 1 nouvelle, 1 modifiée")},
      {TKind::Facture,
       {e, n, n, m, m},
       1,
       Cp1252("1 déjà exportée, 2 nouvelles, 2 modifiées, 1 exportée absente de la réponse")},
      {TKind::Avoir, {e, n, m}, 1, Cp1252("1 déjà exporté, 1 nouveau, 1 modifié, 1 exporté absent de la réponse")},
      {TKind::Avoir,
       {e, e, n, n, m, m},
       2,
       Cp1252("2 déjà exportés, 2 nouveaux, 2 modifiés, 2 exportés absents de la réponse")},
      {TKind::Facture, {}, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(JournalSplitText(c.kind, c.matches, c.absent), c.text);
}

TEST(JournalSetting, TheFileComesFromTheJournalSectionOfTheSettings) {
  TempDir dir;
  const fs::path with = dir.Write("avec.ini",
                                  "[general]\r\nGestionServerPort=5000\r\n[Journal]\r\n"
                                  "Fichier=/srv/compta/journal.sqlite\r\n");
  const fs::path without = dir.Write("sans.ini", "[general]\r\nGestionServerPort=5000\r\n");
  // The path is read from Fichier in the [Journal] section; the [general] section plays no part.
  EXPECT_EQ(JournalFileSetting(TIniManager(with.string())), "/srv/compta/journal.sqlite");
  // With no [Journal] section the setting is an empty string.
  EXPECT_EQ(JournalFileSetting(TIniManager(without.string())), "");
}

// --- The schema ---------------------------------------------------------------------------

namespace {

// The first schema, as a Ledra of that time left the file.
const char* const kV1File = R"sql(
CREATE TABLE export (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, path TEXT NOT NULL, sha256 TEXT,
  status TEXT NOT NULL CHECK (status IN ('pending', 'confirmed', 'cancelled')), months TEXT NOT NULL,
  kinds TEXT NOT NULL, factures INTEGER NOT NULL, avoirs INTEGER NOT NULL, total_factures REAL NOT NULL,
  total_avoirs REAL NOT NULL);
CREATE TABLE document (id INTEGER PRIMARY KEY, export_id INTEGER NOT NULL REFERENCES export (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('FA', 'AV')), number TEXT NOT NULL, date TEXT NOT NULL, client TEXT NOT NULL,
  societe TEXT NOT NULL, total TEXT NOT NULL, compte TEXT NOT NULL, fingerprint TEXT NOT NULL,
  year INTEGER NOT NULL, month INTEGER NOT NULL);
CREATE INDEX document_export ON document (export_id);
CREATE INDEX document_month ON document (kind, year, month);
INSERT INTO export VALUES (1, '2026-10-03 10:00:00', '/compta/octobre.au3', 'ab12', 'confirmed', '2026-09', 'FA',
  1, 0, 100.0, 0.0);
INSERT INTO export VALUES (2, '2026-10-04 10:00:00', '/compta/arrete.au3', NULL, 'pending', '2026-09', 'FA',
  1, 0, 5.0, 0.0);
PRAGMA user_version = 1;
)sql";

}  // namespace

TEST_F(JournalTest, AMissingFileAndItsFolderAreCreatedWithTheCurrentSchemaInWalMode) {
  // Before opening, even the journal folder is absent.
  ASSERT_FALSE(fs::exists(fDb.parent_path()));
  auto j = Open();
  ASSERT_TRUE(j->Available()) << j->Problem();
  EXPECT_TRUE(fs::exists(fDb));
  // user_version 2 is the schema Open writes. WAL mode lets reads go on beside one writer, which
  // the busy test relies on.
  EXPECT_EQ(Query(fDb, "PRAGMA user_version"), "2");
  EXPECT_EQ(Query(fDb, "PRAGMA journal_mode"), "wal");
}

TEST_F(JournalTest, AnEmptyFileBecomesAJournal) {
  fs::create_directories(fDb.parent_path());
  { std::ofstream(fDb, std::ios::binary); }
  ASSERT_EQ(fs::file_size(fDb), 0u);
  // A zero-byte file is taken as a new journal rather than as damage, and it gets the full schema.
  auto j = Open();
  ASSERT_TRUE(j->Available()) << j->Problem();
  Save(*j, "a.au3", {Facture("FA1")});
  EXPECT_EQ(Query(fDb, "PRAGMA user_version"), "2");
}

TEST_F(JournalTest, AVersionOneFileIsBroughtUpToDateWithItsExportsKept) {
  fs::create_directories(fDb.parent_path());
  {
    // Written with a raw connection, exactly as the version-one script leaves it, before any
    // TExportJournal touches the file.
    SQLite::Database raw(fDb.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec(kV1File);
    const TExportDocument old = Facture("FA900", "100,00", "12/09/2026");
    // FA900's fingerprint comes from today's DocumentFingerprint, so after migration it matches as
    // Exported, not Modified. FA901 belongs to pending export 2 and has the fingerprint 'x'.
    SQLite::Statement doc(raw,
                          "INSERT INTO document VALUES (NULL, ?, 'FA', ?, ?, 'C001', 'ALPHA', ?, '706100', ?, "
                          "2026, 9)");
    doc.bind(1, 1);
    doc.bind(2, old.Number);
    doc.bind(3, old.Date);
    doc.bind(4, old.Total);
    doc.bind(5, DocumentFingerprint(old));
    doc.exec();
    raw.exec(
        "INSERT INTO document VALUES (NULL, 2, 'FA', 'FA901', '13/09/2026', 'C001', 'ALPHA', '5,00', '706100', "
        "'x', 2026, 9)");
  }
  // Opening the file runs the migration to version 2.
  auto j = Open();
  ASSERT_TRUE(j->Available()) << j->Problem();
  EXPECT_EQ(Query(fDb, "PRAGMA user_version"), "2");
  // The migration adds the expected_sha256 column to export.
  EXPECT_EQ(Query(fDb, "SELECT count(*) FROM pragma_table_info('export') WHERE name = 'expected_sha256'"), "1");
  const std::vector<TExportMatch> m = j->Lookup({Facture("FA900", "100,00", "12/09/2026")});
  EXPECT_EQ(States(m), std::vector<TState>{TState::Exported});
  // The version-one save time '2026-10-03 10:00:00' shows as "03/10/2026", and the stored path
  // shows as its file name.
  EXPECT_EQ(m[0].ExportedAt, "03/10/2026");
  EXPECT_EQ(m[0].File, "octobre.au3");
  // Its pending export knows no content to look for: nothing proves its file complete.
  const TJournalRecovery r = j->Recover();
  EXPECT_EQ(r.Confirmed, 0);
  EXPECT_EQ(r.Dropped, 1);
  EXPECT_EQ(r.Text, Cp1252("Journal\u00A0: 1 export en attente abandonné (arrete.au3)"));
  // Dropping export 2 also removed its FA901 row, leaving only FA900.
  EXPECT_EQ(Query(fDb, "SELECT count(*) FROM document"), "1");
  // And the migrated file takes new exports.
  Save(*j, "b.au3", {Facture("FA1")});
  // The list holds the migrated confirmed export and the new one; the dropped export is gone.
  EXPECT_EQ(j->Exports().size(), 2u);
}

TEST_F(JournalTest, AFileOfANewerLedraOrOfAnotherProgramIsLeftAsItIs) {
  fs::create_directories(fDb.parent_path());
  // A user_version above 2 is refused as coming from a newer version. Version 0 with tables that
  // are not the journal's is refused as another program's file.
  const struct {
    const char* sql;
    std::string problem;
  } cases[] = {
      {"CREATE TABLE futur (x); PRAGMA user_version = 7;",
       Cp1252("vient d'une version plus récente de Ledra (schéma 7)")},
      {"CREATE TABLE clients (nom TEXT);", "est une base SQLite d'un autre programme"},
  };
  for (const auto& c : cases) {
    // Each case starts from a file made only by that case's SQL.
    fs::remove(fDb);
    {
      SQLite::Database raw(fDb.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      raw.exec(c.sql);
    }
    // The bytes are taken before opening, so any change the journal makes would show.
    const std::string before = ReadFileBytes(fDb);
    auto j = Open();
    EXPECT_FALSE(j->Available()) << c.sql;
    EXPECT_NE(j->Problem().find(c.problem), std::string::npos) << j->Problem();
    // The journal is destroyed before the comparison, so anything written while closing would also
    // show.
    j.reset();
    EXPECT_TRUE(ReadFileBytes(fDb) == before) << c.sql;
  }
}

// --- Faults of the file -------------------------------------------------------------------

TEST_F(JournalTest, ADamagedFileIsFoundAtOpenAndLeftAsItIs) {
  // A real journal of some size, cut short as a failing disk or a bad copy leaves it.
  {
    auto j = Open();
    std::vector<TExportDocument> docs;
    // 2000 invoices make the file large enough that half of it, or a replaced block inside it,
    // still leaves part of a database.
    for (int i = 0; i < 2000; ++i) docs.push_back(Facture("FA" + std::to_string(i)));
    Save(*j, "a.au3", docs);
  }
  const std::string whole = ReadFileBytes(fDb);
  ASSERT_GT(whole.size(), 40000u);
  // Garbage and plain text are not SQLite at all. The truncated copy keeps the file's start. The
  // last case replaces the 4096 bytes from offset 8192 with 0xFF and keeps everything else.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(8192, '\x5A')},
      {"text", "Ceci n'est pas une base de donnees\r\n"},
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"a page overwritten", whole.substr(0, 8192) + std::string(4096, '\xFF') + whole.substr(12288)},
  };
  for (const auto& c : cases) {
    // The previous case's file is removed before this one is written.
    fs::remove(fDb);
    fDir.Write("journal/journal.sqlite", c.bytes);
    auto j = Open();
    EXPECT_FALSE(j->Available()) << c.what;
    // rfind with position 0 returning 0 means the problem begins with this text.
    EXPECT_EQ(j->Problem().rfind(
                  Cp1252("Journal indisponible\u00A0: le fichier ") + fDb.string() + Cp1252(" est endommagé ("), 0),
              0u)
        << c.what << ": " << j->Problem();
    EXPECT_NE(j->Problem().find(Cp1252("Il est laissé tel quel")), std::string::npos) << c.what;
    // Nothing is matched and nothing is recorded, with the same words.
    EXPECT_EQ(States(j->Lookup({Facture("FA1")})), std::vector<TState>{TState::New}) << c.what;
    // id starts at 7, so the check below shows that a failed BeginExport resets it to 0.
    int64_t id = 7;
    std::string reason;
    EXPECT_FALSE(j->BeginExport(fDir.File("b.au3").string(), {Facture("FA1")}, &id, &reason)) << c.what;
    EXPECT_EQ(id, 0);
    // The refusal uses exactly the text of Problem.
    EXPECT_EQ(reason, j->Problem());
    EXPECT_TRUE(j->Exports().empty());
    j.reset();
    EXPECT_TRUE(ReadFileBytes(fDb) == c.bytes) << c.what;
  }
}

TEST_F(JournalTest, AFolderWhereTheFileShouldBeIsReported) {
  // A directory stands where the journal file should be.
  fs::create_directories(fDb);
  auto j = Open();
  EXPECT_FALSE(j->Available());
  EXPECT_EQ(j->Problem(),
            Cp1252("Journal indisponible\u00A0: ") + fDb.string() + " est un dossier, pas un fichier de journal");
}

TEST_F(JournalTest, AFolderThatCannotBeCreatedIsReported) {
  // A regular file named "fichier" makes the journal's folder impossible to create.
  fDir.Write("fichier", "x");
  // fDb is reassigned before Open, which reads it at call time.
  fDb = fDir.File("fichier/journal.sqlite");
  auto j = Open();
  EXPECT_FALSE(j->Available());
  EXPECT_EQ(j->Problem().rfind(Cp1252("Journal indisponible\u00A0: le dossier ") + fDir.File("fichier").string() +
                                   Cp1252(" ne peut pas être créé ("),
                               0),
            0u)
      << j->Problem();
}

TEST_F(JournalTest, AJournalBusyWithAnotherWriterWaitsThenSaysSoAndLosesNothing) {
  auto j = Open();
  Save(*j, "a.au3", {Facture("FA1")});
  // A second raw connection on the same file, outside the journal object.
  SQLite::Database other(fDb.string(), SQLite::OPEN_READWRITE);
  // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted insert keeps it held until
  // ROLLBACK.
  other.exec("BEGIN IMMEDIATE");
  other.exec(
      "INSERT INTO export (saved_at, path, status, months, kinds, factures, avoirs, total_factures, "
      "total_avoirs) VALUES ('2026-12-02 10:00:00', 'x', 'pending', '', 'FA', 0, 0, 0, 0)");

  const auto start = std::chrono::steady_clock::now();
  int64_t id = 0;
  std::string reason;
  // BeginExport waits the 100 ms busy timeout before failing, as the elapsed-time check confirms.
  EXPECT_FALSE(j->BeginExport(fDir.File("b.au3").string(), {Facture("FA2")}, &id, &reason));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(reason,
            Cp1252("Journal occupé par un autre Ledra\u00A0; rien n'a été changé dans le journal. Réessayez dans un "
                   "instant."));
  // Reading goes on beside the writer; the journal stays usable.
  EXPECT_TRUE(j->Available());
  EXPECT_EQ(States(j->Lookup({Facture("FA1")})), std::vector<TState>{TState::Exported});
  // A Ledra starting now cannot prove it may write: it says so rather than wait for ever.
  auto late = Open();
  EXPECT_FALSE(late->Available());
  EXPECT_NE(late->Problem().find(Cp1252("est occupé par un autre Ledra")), std::string::npos) << late->Problem();

  // Rolling back releases the lock and discards the other connection's insert. The retry then
  // succeeds, and the list holds the first export and this new pending one.
  other.exec("ROLLBACK");
  EXPECT_TRUE(j->BeginExport(fDir.File("b.au3").string(), {Facture("FA2")}, &id, &reason)) << reason;
  EXPECT_EQ(j->Exports().size(), 2u);
}

TEST_F(JournalTest, AFullDatabaseRefusesTheExportWholeAndKeepsTheEarlierOnes) {
  // A real full disk cannot be made here; SQLite's page ceiling gives the same SQLITE_FULL
  // through the same code, at the same place in a write.
  int64_t pages = 0;
  {
    auto j = Open();
    Save(*j, "a.au3", {Facture("FA1")});
  }
  // The page count after one save, read from the file itself.
  pages = std::stoll(Query(fDb, "PRAGMA page_count"));
  TJournalOptions options = Options();
  // Lets the file grow by only two pages beyond its present size.
  options.MaxPageCount = pages + 2;
  auto j = Open(options);
  ASSERT_TRUE(j->Available()) << j->Problem();
  std::vector<TExportDocument> many;
  // 3000 documents need more than two pages.
  for (int i = 0; i < 3000; ++i) many.push_back(Facture("FB" + std::to_string(i)));
  int64_t id = 0;
  std::string reason;
  EXPECT_FALSE(j->BeginExport(fDir.File("b.au3").string(), many, &id, &reason));
  EXPECT_EQ(reason, Cp1252("Journal plein\u00A0: le disque qui porte ") + fDb.string() +
                        Cp1252(" n'a plus de place\u00A0; rien n'a été changé dans le journal."));
  // The id stays 0, and neither an export row nor any document row is left behind.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(j->Exports().size(), 1u);
  EXPECT_EQ(Query(fDb, "SELECT count(*) FROM document"), "1");
  EXPECT_EQ(States(j->Lookup({Facture("FA1"), Facture("FB1")})), (std::vector<TState>{TState::Exported, TState::New}));
  EXPECT_TRUE(j->Available());
}

// --- Other processes ----------------------------------------------------------------------

namespace {

// The helper's path is set at build time by the LEDRA_JOURNAL_HELPER macro.
QString Helper() { return QStringLiteral(LEDRA_JOURNAL_HELPER); }

// Finished false and Exit -1 are the defaults, so a default-built result means the helper never
// finished.
struct THelperResult {
  bool Finished = false;
  int Exit = -1;
  std::string Out, Err;
};

// Waits up to 60 s. A crash exit gives Exit -1, and output is read only after the wait.
THelperResult Finish(QProcess& p, int ms = 60000) {
  THelperResult r;
  r.Finished = p.waitForFinished(ms);
  r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = p.readAllStandardOutput().toStdString();
  r.Err = p.readAllStandardError().toStdString();
  return r;
}

THelperResult RunHelper(const QStringList& args) {
  QProcess p;
  p.start(Helper(), args);
  return Finish(p);
}

}  // namespace

TEST_F(JournalTest, TwoProcessesRecordingAtOnceBothEndRecorded) {
  Open().reset();  // created beforehand, so neither process makes the schema
  QProcess a, b;
  // Each helper gets the journal path, a number prefix and 15, then waits for the "go" line
  // written below.
  a.start(Helper(), {"record", QString::fromStdString(fDb.string()), "FA", "15"});
  b.start(Helper(), {"record", QString::fromStdString(fDb.string()), "FB", "15"});
  ASSERT_TRUE(a.waitForStarted(10000));
  ASSERT_TRUE(b.waitForStarted(10000));
  // Both go at the same moment.
  a.write("go\n");
  b.write("go\n");
  // Both processes are waited on before anything is checked.
  const THelperResult ra = Finish(a), rb = Finish(b);
  ASSERT_TRUE(ra.Finished && rb.Finished);
  EXPECT_EQ(ra.Exit, 0) << ra.Err;
  EXPECT_EQ(rb.Exit, 0) << rb.Err;

  auto j = Open();
  const std::vector<TJournalExport> exports = j->Exports();
  // 30 exports, 15 from each process, all confirmed.
  EXPECT_EQ(exports.size(), 30u);
  for (const TJournalExport& e : exports) EXPECT_EQ(e.Status, TExportStatus::Confirmed) << e.Path;
  // 750 numbers per prefix with these fields must all match as Exported, so no record was lost and
  // none was written with other fields.
  std::vector<TExportDocument> all;
  for (const char* prefix : {"FA", "FB"})
    for (int i = 0; i < 15 * 50; ++i)
      all.push_back({TKind::Facture, prefix + std::to_string(i), "15/11/2026", "C001", "ALPHA", "10,00", "706100"});
  const std::vector<TExportMatch> m = j->Lookup(all);
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const TExportMatch& x) { return x.State == TState::Exported; }),
            static_cast<std::ptrdiff_t>(all.size()));
}

TEST_F(JournalTest, AStopBetweenTheFileAndItsRecordIsSettledAtTheNextStart) {
  const std::string content = "EntreNumFact(\"FA1\")\r\n";
  // Three states of the file at the next start: as written, deleted, or overwritten with other
  // bytes. Only the first is confirmed.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> after;
    bool confirmed;
  } cases[] = {
      {"the file as written", [](const fs::path&) {}, true},
      {"the file gone", [](const fs::path& f) { fs::remove(f); }, false},
      {"the file changed since", [this](const fs::path&) { fDir.Write("saisie.au3", "autre chose\r\n"); }, false},
  };
  int journal = 0;
  for (const auto& c : cases) {
    // Each case has its own journal file (1, 2, 3), so one case's leftover export cannot mix with
    // the next.
    fDb = fDir.File("journal/" + std::to_string(++journal) + ".sqlite");
    Open().reset();
    const fs::path file = fDir.File("saisie.au3");
    // The crash helper writes the file and ends without confirming; the checks below show the file
    // in place and its export still pending.
    const THelperResult crash = RunHelper({"crash", QString::fromStdString(fDb.string()),
                                           QString::fromStdString(file.string()), QString::fromStdString(content)});
    ASSERT_TRUE(crash.Finished) << c.what;
    ASSERT_EQ(crash.Exit, 0) << crash.Err;
    ASSERT_EQ(ReadFileBytes(file), content);
    // Applies this case's change to the file before the next start.
    c.after(file);

    auto j = Open();
    EXPECT_EQ(j->Exports().at(0).Status, TExportStatus::Pending) << c.what;
    // Recover compares the file with the content announced at begin. A confirmed export takes the
    // file's hash, and a dropped export disappears from the list.
    const TJournalRecovery r = j->Recover();
    EXPECT_EQ(r.Confirmed, c.confirmed ? 1 : 0) << c.what;
    EXPECT_EQ(r.Dropped, c.confirmed ? 0 : 1) << c.what;
    EXPECT_EQ(r.Text, std::string(Cp1252("Journal\u00A0: 1 export en attente ")) +
                          (c.confirmed ? Cp1252("confirmé") : Cp1252("abandonné")) + " (saisie.au3)")
        << c.what;
    EXPECT_EQ(States(j->Lookup({Facture("FA1", "10,00")})),
              std::vector<TState>{c.confirmed ? TState::Exported : TState::New})
        << c.what;
    if (c.confirmed) {
      EXPECT_EQ(j->Exports().at(0).Sha256, Sha256Hex(content));
    } else {
      EXPECT_TRUE(j->Exports().empty()) << c.what;
    }
    // Nothing is left pending, so a second recovery reports nothing.
    EXPECT_EQ(j->Recover().Text, "") << c.what;
    // The file is removed so the next case's helper writes it afresh.
    fs::remove(file);
  }
}

TEST_F(JournalTest, RecoveryLeavesAloneAnExportAnotherRunningLedraIsSaving) {
  Open().reset();
  const fs::path file = fDir.File("en_cours.au3");
  QProcess saving;
  // The hold helper begins an export, prints a line starting "begun" once it is pending, and waits
  // for an order on stdin.
  saving.start(Helper(),
               {"hold", QString::fromStdString(fDb.string()), QString::fromStdString(file.string()), "contenu"});
  ASSERT_TRUE(saving.waitForReadyRead(30000)) << saving.readAllStandardError().toStdString();
  ASSERT_EQ(saving.readLine().trimmed().left(5), "begun");

  auto j = Open();
  // Recover leaves that export pending while its process is still running.
  EXPECT_EQ(j->Recover().Text, "");
  EXPECT_EQ(j->Exports().at(0).Status, TExportStatus::Pending);
  // Told to confirm, the helper finishes the export, and this journal then sees it as confirmed.
  saving.write("confirme\n");
  const THelperResult r = Finish(saving);
  ASSERT_TRUE(r.Finished);
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(j->Exports().at(0).Status, TExportStatus::Confirmed);
}

// Root writes wherever it likes: the read-only cases are run as the user nobody when the suite
// runs as root.
class ReadOnlyJournalTest : public JournalTest {
protected:
  // Opens the journal in a helper process as a user the permissions apply to.
  THelperResult ProbeAsAnotherUser() {
    QProcess p;
    // As root, permission bits do not stop the file being opened, so the child switches to nobody
    // before running the probe.
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      // Without a nobody user an empty result comes back, which Expect treats as a skip.
      if (nobody == nullptr) return {};
      const uid_t uid = nobody->pw_uid;
      const gid_t gid = nobody->pw_gid;
      // Groups, then gid, then uid: after setuid the child can no longer change its groups or gid.
      // Any failure ends the child with code 76.
      p.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(76);
      });
    }
    // The probe helper opens the journal and prints what it found.
    p.start(Helper(), {"probe", QString::fromStdString(fDb.string())});
    return Finish(p);
  }
  void SetUp() override {
    // Without an executable helper, none of these tests can run.
    if (access(Helper().toLocal8Bit().constData(), X_OK) != 0) GTEST_SKIP() << "no helper";
    auto j = Open();
    // FA1 is saved with full rights before the rights are narrowed, so each test can check that it
    // survives.
    Save(*j, "a.au3", {Facture("FA1")});
    // The temporary folder becomes 755, so another user can enter it and reach the journal folder.
    fs::permissions(fDir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  }
  void Expect(const THelperResult& r, const std::string& problem) {
    // Exit 76 or an unfinished helper means the switch to nobody failed.
    if (r.Exit == 76 || !r.Finished) GTEST_SKIP() << "running as root, and the user nobody cannot be become";
    ASSERT_EQ(r.Exit, 0) << r.Err;
    // The probe prints the journal's availability and problem, then a BeginExport attempt with its
    // reason. Both must carry the same problem text.
    EXPECT_NE(r.Out.find(Cp1252("available=0\nproblem=Journal indisponible\u00A0: ") + problem + "\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find(Cp1252("begun=0\nreason=Journal indisponible\u00A0: ") + problem + "\n"), std::string::npos)
        << r.Out;
    // What was recorded is still there.
    fs::permissions(fDb.parent_path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(fDb, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    auto j = Open();
    EXPECT_EQ(States(j->Lookup({Facture("FA1")})), std::vector<TState>{TState::Exported});
  }
};

TEST_F(ReadOnlyJournalTest, AReadOnlyFileIsReported) {
  // The folder is open to everyone, so only the file's read-only bits decide.
  fs::permissions(fDb.parent_path(), fs::perms::all);
  fs::permissions(fDb, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Expect(ProbeAsAnotherUser(),
         "le fichier " + fDb.string() + Cp1252(" est en lecture seule\u00A0: aucun export ne peut y être noté"));
}

TEST_F(ReadOnlyJournalTest, AFileInAReadOnlyFolderIsReported) {
  // The file itself may be written, but SQLite's working files cannot be made beside it.
  fs::permissions(fDb, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(fDb.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Expect(ProbeAsAnotherUser(),
         "le dossier " + fDb.parent_path().string() +
             Cp1252(" est en lecture seule\u00A0: le journal ne peut pas y être créé ni modifié"));
}

TEST_F(ReadOnlyJournalTest, AnUnreadableFileIsReported) {
  // The folder is open to everyone, but the file grants no rights at all.
  fs::permissions(fDb.parent_path(), fs::perms::all);
  fs::permissions(fDb, fs::perms::none);
  Expect(ProbeAsAnotherUser(), "le fichier " + fDb.string() + Cp1252(" ne peut pas être lu (droits d'accès)"));
}

// --- The index an answer is matched against -------------------------------------------------

TEST(JournalIndex, HoldsEveryKeyThroughGrowthAndKeepsTheLatestExport) {
  TJournalIndex index;
  // From empty, so the table grows many times; long numbers live apart from the table.
  const std::string longTail(20, '9');
  for (int i = 0; i < 5000; ++i) {
    // Put takes a kind, a number, an export id and a fields value. For each F key, export 2 is
    // kept although export 1 is put after it, as Find shows below.
    index.Put('F', "FA" + std::to_string(i), 2, 200 + i);
    index.Put('F', "FA" + std::to_string(i), 1, 100 + i);  // an earlier export, met later
    // Kind 'A' with the same number is a separate key.
    index.Put('A', "FA" + std::to_string(i), 3, 300 + i);
    // Every 500th number (0, 500 up to 4500) also gets a long key: 10 in all.
    if (i % 500 == 0) index.Put('F', "FA" + std::to_string(i) + longTail, 4, 400 + i);
  }
  for (int i = 0; i < 5000; ++i) {
    const TJournalIndex::TEntry* f = index.Find('F', "FA" + std::to_string(i));
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f->ExportId, 2);
    EXPECT_EQ(f->Fields, static_cast<uint64_t>(200 + i));
    ASSERT_NE(index.Find('A', "FA" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(index.Find('A', "FA" + std::to_string(i))->ExportId, 3);
  }
  // FA0 plus the tail is the long key from i = 0. FA1 plus the tail was never put, since 1 is not
  // a multiple of 500, and FA5000 is past the loop.
  EXPECT_EQ(index.Find('F', "FA0" + longTail)->ExportId, 4);
  EXPECT_EQ(index.Find('F', "FA1" + longTail), nullptr);
  EXPECT_EQ(index.Find('F', "FA5000"), nullptr);
  // Find with a hash computed beforehand returns the same entry pointer as Find computing the hash
  // itself.
  EXPECT_EQ(index.Find('F', "FA1"), index.Find('F', "FA1", TJournalIndex::Hash('F', "FA1")));
  // Texts that join alike still hash apart.
  const TExportDocument a{TKind::Facture, "FA1", "", "AB", "C", "", ""},
      b{TKind::Facture, "FA1", "", "A", "BC", "", ""};
  // "AB" and "C" versus "A" and "BC" in client and company join to the same bytes but hash
  // differently.
  EXPECT_NE(TJournalIndex::FieldsHash(a), TJournalIndex::FieldsHash(b));
  // A copy hashes the same, so the hash depends only on field values.
  EXPECT_EQ(TJournalIndex::FieldsHash(a), TJournalIndex::FieldsHash(TExportDocument(a)));
  // After Clear, even a key put thousands of times is gone.
  index.Clear();
  EXPECT_EQ(index.Find('F', "FA1"), nullptr);
}
