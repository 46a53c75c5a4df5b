// The export journal's reading side: matching an answer's documents, the lists the Journal
// window shows, and the documents exported then gone from an answer.

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "lexport_journal.h"
#include "lexport_journal_text.h"
#include "lini_manager_unit.h"

using namespace journal_text;

namespace {

// Gives the index's kind byte: 'F' for a facture, 'A' for any other kind.
char KindKey(TExportDocument::TKind kind) { return kind == TExportDocument::TKind::Facture ? 'F' : 'A'; }

TExportDocument::TKind KindFromCode(std::string_view code) {
  // Only the code "AV" gives an avoir; any other code read from the database is taken as a
  // facture.
  return code == "AV" ? TExportDocument::TKind::Avoir : TExportDocument::TKind::Facture;
}

std::string FileName(const std::string& path) {
  // Keeps what follows the last slash or backslash, or the whole path when there is none.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any text other than the two known ones reads as Pending.
TExportStatus Status(const std::string& text) {
  if (text == "confirmed") return TExportStatus::Confirmed;
  if (text == "cancelled") return TExportStatus::Cancelled;
  return TExportStatus::Pending;
}

// Columns in the order of kDocumentColumns.
const char* const kDocumentColumns =
    "SELECT d.kind, d.number, d.date, d.client, d.societe, d.total, d.compte, d.fingerprint, e.id, e.saved_at, "
    "e.path, e.status FROM document d JOIN export e ON e.id = d.export_id ";

// Reads columns by position, so this must follow kDocumentColumns. The entered fields are
// converted from UTF-8 to the program's code page, while the fingerprint and path are kept as
// stored.
TJournalDocument ReadDocument(SQLite::Statement& s) {
  TJournalDocument d;
  d.Document.Kind = KindFromCode(s.getColumn(0).getString());
  d.Document.Number = FromUtf8(s.getColumn(1).getString());
  d.Document.Date = FromUtf8(s.getColumn(2).getString());
  d.Document.Client = FromUtf8(s.getColumn(3).getString());
  d.Document.Societe = FromUtf8(s.getColumn(4).getString());
  d.Document.Total = FromUtf8(s.getColumn(5).getString());
  d.Document.Compte = FromUtf8(s.getColumn(6).getString());
  d.Fingerprint = s.getColumn(7).getString();
  d.ExportId = s.getColumn(8).getInt64();
  d.SavedAt = FrenchDateTime(s.getColumn(9).getString());
  d.Path = s.getColumn(10).getString();
  d.Status = Status(s.getColumn(11).getString());
  return d;
}

// The view points into the statement's own buffer and is valid only until the next step. getBytes
// gives its length, so no std::string is made per column. LoadIndex converts each view before
// stepping again.
std::string_view ColumnText(const SQLite::Statement& s, int column) {
  const SQLite::Column c = s.getColumn(column);
  const char* text = c.getText();
  return std::string_view(text, static_cast<size_t>(c.getBytes()));
}

}  // namespace

// --- The index of confirmed documents -------------------------------------------------------

bool TExportJournal::IndexIsStale() {
  // Changes only when another connection committed: our own commits keep the index current.
  return fDatabase->execAndGet("PRAGMA data_version").getInt64() != fDataVersion;
}

// Reloads when the index was never loaded, failed, or another connection changed the file. On an
// SQLite error it reports and leaves the index invalid, so Lookup returns its matches untouched.
// The & 0xff keeps SQLite's primary result code out of an extended one.
bool TExportJournal::EnsureIndex() {
  try {
    if (!fIndexValid || IndexIsStale()) LoadIndex();
  } catch (const SQLite::Exception& e) {
    OperationFault("Lookup", e.getErrorCode() & 0xff, e.what());
    fIndexValid = false;
  }
  return fIndexValid;
}

void TExportJournal::LoadIndex() {
  // Cleared first, so any early return or failure leaves an empty index marked invalid.
  fIndexValid = false;
  fIndex.Clear();
  fExportInfo.clear();
  if (!Available()) return;
  try {
    SQLite::Database& db = *fDatabase;
    // One read transaction: the exports and their documents as of one moment.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::DEFERRED);
    // Read inside the transaction, so the version matches the rows read below, and a later commit
    // elsewhere shows as stale.
    fDataVersion = db.execAndGet("PRAGMA data_version").getInt64();
    SQLite::Statement exports(db, "SELECT id, saved_at, path FROM export WHERE status = 'confirmed'");
    while (exports.executeStep())
      fExportInfo[exports.getColumn(0).getInt64()] = {FrenchDate(exports.getColumn(1).getString()),
                                                      FileName(exports.getColumn(2).getString())};
    SQLite::Statement docs(db,
                           "SELECT d.export_id, d.kind, d.number, d.date, d.client, d.societe, d.total, d.compte "
                           "FROM document d JOIN export e ON e.id = d.export_id WHERE e.status = 'confirmed' "
                           "ORDER BY d.export_id, d.id");
    // Counts all document rows, not just the confirmed ones, which sizes the table once for at
    // least every key it will get.
    fIndex.Reserve(static_cast<size_t>(db.execAndGet("SELECT count(*) FROM document").getInt64()));
    // One document is reused across rows, so its strings keep their capacity between rows.
    TExportDocument d;
    while (docs.executeStep()) {
      d.Kind = KindFromCode(ColumnText(docs, 1));
      d.Number = FromUtf8(ColumnText(docs, 2));
      d.Date = FromUtf8(ColumnText(docs, 3));
      d.Client = FromUtf8(ColumnText(docs, 4));
      d.Societe = FromUtf8(ColumnText(docs, 5));
      d.Total = FromUtf8(ColumnText(docs, 6));
      d.Compte = FromUtf8(ColumnText(docs, 7));
      // The latest export of a document is the one that counts.
      fIndex.Put(KindKey(d.Kind), d.Number, docs.getColumn(0).getInt64(), TJournalIndex::FieldsHash(d));
    }
    transaction.commit();
    fIndexValid = true;
  } catch (const SQLite::Exception& e) {
    OperationFault("LoadIndex", e.getErrorCode() & 0xff, e.what());
    // Clears again, since rows put before the error would otherwise stay in a table marked
    // invalid.
    fIndex.Clear();
    fExportInfo.clear();
  }
}

void TExportJournal::AddToIndex(int64_t exportId) {
  // Reads the export back from the database; if that fails or finds nothing, the index is left as
  // it was.
  const std::vector<TJournalDocument> added = Documents(exportId);
  if (added.empty()) return;
  // SavedAt is in FrenchDateTime form, DD/MM/YYYY HH:MM, so its first 10 characters match the
  // FrenchDate form that LoadIndex stores.
  fExportInfo[exportId] = {added.front().SavedAt.substr(0, 10), FileName(added.front().Path)};
  for (const TJournalDocument& j : added)
    fIndex.Put(KindKey(j.Document.Kind), j.Document.Number, exportId, TJournalIndex::FieldsHash(j.Document));
}

std::vector<TExportMatch> TExportJournal::Lookup(const std::vector<TExportDocument>& documents) {
  // One match per document, in the same order. A document not in the index keeps the match as it
  // was constructed.
  std::vector<TExportMatch> matches(documents.size());
  if (!Available() || !EnsureIndex()) return matches;
  // The slots of the next documents are fetched from memory while the current one is
  // compared.
  constexpr size_t kAhead = 16;
  uint64_t ring[kAhead];
  // Stores document at's hash in ring slot at % 16 and asks for its table slot, so the hash is
  // computed once for both the prefetch and the Find.
  const auto prepare = [&](size_t at) {
    ring[at % kAhead] = TJournalIndex::Hash(KindKey(documents[at].Kind), documents[at].Number);
    fIndex.Prefetch(ring[at % kAhead]);
  };
  for (size_t i = 0; i < kAhead && i < documents.size(); ++i) prepare(i);
  int64_t lastId = 0;
  const TExportInfo* last = nullptr;
  for (size_t i = 0; i < documents.size(); ++i) {
    const TExportDocument& d = documents[i];
    const uint64_t hash = ring[i % kAhead];
    // Must come after the read above, because it overwrites the same ring slot. At i = 0, ring[0]
    // is read for document 0 and then refilled for document 16.
    if (i + kAhead < documents.size()) prepare(i + kAhead);
    const TJournalIndex::TEntry* found = fIndex.Find(KindKey(d.Kind), d.Number, hash);
    if (found == nullptr) continue;
    TExportMatch& m = matches[i];
    m.State =
        TJournalIndex::FieldsHash(d) == found->Fields ? TExportMatch::TState::Exported : TExportMatch::TState::Modified;
    m.ExportId = found->ExportId;
    // An answer's documents mostly come from one export after another.
    if (last == nullptr || lastId != m.ExportId) {
      // Looks up the export only when the id changes from the previous match. An id missing from
      // fExportInfo leaves ExportedAt and File as they were.
      const auto info = fExportInfo.find(m.ExportId);
      last = info != fExportInfo.end() ? &info->second : nullptr;
      lastId = m.ExportId;
    }
    if (last != nullptr) {
      m.ExportedAt = last->SavedAt;
      m.File = last->FileName;
    }
  }
  return matches;
}

// --- Lists --------------------------------------------------------------------------------

std::vector<TJournalExport> TExportJournal::Exports() {
  std::vector<TJournalExport> out;
  if (!Available()) return out;
  try {
    // Lists every export, of any status, newest first, ties broken by the higher id. An SQLite
    // error gives an empty list.
    SQLite::Statement s(*fDatabase,
                        "SELECT id, saved_at, path, sha256, months, kinds, factures, avoirs, total_factures, "
                        "total_avoirs, status, cancelled_at FROM export ORDER BY saved_at DESC, id DESC");
    while (s.executeStep()) {
      TJournalExport e;
      e.Id = s.getColumn(0).getInt64();
      e.SavedAt = FrenchDateTime(s.getColumn(1).getString());
      e.Path = s.getColumn(2).getString();
      e.Sha256 = s.getColumn(3).getString();
      e.Months = FrenchMonths(s.getColumn(4).getString());
      e.Kinds = s.getColumn(5).getString();
      e.Factures = s.getColumn(6).getInt64();
      e.Avoirs = s.getColumn(7).getInt64();
      e.TotalFactures = s.getColumn(8).getDouble();
      e.TotalAvoirs = s.getColumn(9).getDouble();
      e.Status = Status(s.getColumn(10).getString());
      e.CancelledAt = FrenchDateTime(s.getColumn(11).getString());
      out.push_back(std::move(e));
    }
  } catch (const SQLite::Exception& e) {
    OperationFault("Exports", e.getErrorCode() & 0xff, e.what());
    out.clear();
  }
  return out;
}

std::vector<TJournalDocument> TExportJournal::ReadDocuments(const char* operation, const char* tail,
                                                            const std::function<void(SQLite::Statement&)>& bind) {
  std::vector<TJournalDocument> out;
  if (!Available()) return out;
  try {
    // The tail, with its WHERE and ORDER BY, is appended to the shared SELECT, which ends with a
    // space. bind fills the tail's parameters before the first step.
    SQLite::Statement s(*fDatabase, std::string(kDocumentColumns) + tail);
    bind(s);
    while (s.executeStep()) out.push_back(ReadDocument(s));
  } catch (const SQLite::Exception& e) {
    OperationFault(operation, e.getErrorCode() & 0xff, e.what());
    // A partial list is dropped, so callers get either every row or none.
    out.clear();
  }
  return out;
}

std::vector<TJournalDocument> TExportJournal::Documents(int64_t exportId) {
  return ReadDocuments("Documents", "WHERE d.export_id = ? ORDER BY d.id",
                       [exportId](SQLite::Statement& s) { s.bind(1, exportId); });
}

std::vector<TJournalDocument> TExportJournal::FindDocuments(const std::string& number) {
  std::string pattern = "%";
  // The stored numbers are UTF-8, so the search text is converted too.
  for (const char c : ToUtf8(number)) {
    // Escapes LIKE's wildcards and the escape character, so they match literally, and the whole is
    // wrapped in % to find the text anywhere. For example, 12_3 becomes %12\_3%.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return ReadDocuments("FindDocuments",
                       "WHERE d.number LIKE ? ESCAPE '\\' ORDER BY e.saved_at DESC, e.id DESC, d.number, d.id",
                       [&pattern](SQLite::Statement& s) { s.bind(1, pattern); });
}

std::vector<TJournalDocument> TExportJournal::ExportedAbsent(TExportDocument::TKind kind, int32_t month, int32_t year,
                                                             const std::vector<std::string>& numbersInAnswer) {
  // Confirmed documents of one kind, month and year, newest export first, so the first row for a
  // number comes from its latest export.
  const std::vector<TJournalDocument> exported = ReadDocuments(
      "ExportedAbsent",
      "WHERE e.status = 'confirmed' AND d.kind = ? AND d.year = ? AND d.month = ? ORDER BY e.id DESC, d.id",
      [&](SQLite::Statement& s) {
        s.bind(1, kind == TExportDocument::TKind::Facture ? "FA" : "AV");
        s.bind(2, year);
        s.bind(3, month);
      });
  // Views into numbersInAnswer and into exported, both of which outlive the set. The answer's
  // numbers start as seen, so none of them is reported.
  std::unordered_set<std::string_view> seen(numbersInAnswer.begin(), numbersInAnswer.end());
  std::vector<TJournalDocument> absent;
  for (const TJournalDocument& d : exported) {
    // Marked seen either way: only the latest export of a number is reported.
    if (seen.insert(d.Document.Number).second) absent.push_back(d);
  }
  std::stable_sort(absent.begin(), absent.end(), [](const TJournalDocument& a, const TJournalDocument& b) {
    return a.Document.Number < b.Document.Number;
  });
  return absent;
}

// --- Settings and texts -------------------------------------------------------------------

std::string JournalFileSetting(const TIniManager& settings) { return settings.Get("Journal", "Fichier"); }

// Counts the matches by state and joins one part per non-zero count with ", ". A count of 1 takes
// the singular text, any other count the plural. Factures take the first text of each pair, avoirs
// the second. For example, 3 exported and 1 modified give "3 <plural>, 1 <singular>".
std::string JournalSplitText(TExportDocument::TKind kind, const std::vector<TExportMatch>& matches,
                             int64_t exportedAbsent) {
  int64_t exported = 0, fresh = 0, modified = 0;
  for (const TExportMatch& m : matches) {
    if (m.State == TExportMatch::TState::Exported) ++exported;
    if (m.State == TExportMatch::TState::New) ++fresh;
    if (m.State == TExportMatch::TState::Modified) ++modified;
  }
  const bool f = kind == TExportDocument::TKind::Facture;
  std::string text;
  auto add = [&text](int64_t count, const std::string& one, const std::string& many, const char* after = "") {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + (count > 1 ? many : one) + after;
  };
  add(exported,
      f ? "d\xE9j\xE0 export\xE9"
          "e"
        : "d\xE9j\xE0 export\xE9",
      f ? "d\xE9j\xE0 export\xE9"
          "es"
        : "d\xE9j\xE0 export\xE9s");
  add(fresh, f ? "nouvelle" : "nouveau", f ? "nouvelles" : "nouveaux");
  add(modified,
      f ? "modifi\xE9"
          "e"
        : "modifi\xE9",
      f ? "modifi\xE9"
          "es"
        : "modifi\xE9s");
  add(exportedAbsent,
      f ? "export\xE9"
          "e absente"
        : "export\xE9 absent",
      f ? "export\xE9"
          "es absentes"
        : "export\xE9s absents",
      " de la r\xE9ponse");
  return text;
}
