/*
 * Keeps a SQLite journal of saved entry scripts: one export row holding its months, kinds, counts
 * and totals, and one document row per document with a SHA-256 of its entered fields. Open creates
 * the folder and file, and refuses a file that is damaged, read-only, newer or foreign. It then
 * switches the file to WAL and migrates the schema inside one immediate transaction before loading
 * the index. BeginExport records an export as pending before the script is written; ConfirmExport
 * then reads the file back and stores its hash, or AbandonExport deletes the row. Recover settles
 * the pending rows left by a stopped process, and CancelExport marks a confirmed export cancelled.
 * Faults go through Fail or OperationFault; once the database is closed, operations stop at once,
 * and those that take a reason give fProblem.
 */
#include "lexport_journal.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "lexport_journal_text.h"
#include "ltrace_unit.h"

namespace fs = std::filesystem;
using namespace journal_text;

namespace {

// The first schema, as the first Ledra with a journal wrote it; later versions only add to it.
const char* const kSchemaV1 = R"sql(
CREATE TABLE export (
  id INTEGER PRIMARY KEY,
  saved_at TEXT NOT NULL,
  path TEXT NOT NULL,
  sha256 TEXT,
  status TEXT NOT NULL CHECK (status IN ('pending', 'confirmed', 'cancelled')),
  months TEXT NOT NULL,
  kinds TEXT NOT NULL,
  factures INTEGER NOT NULL,
  avoirs INTEGER NOT NULL,
  total_factures REAL NOT NULL,
  total_avoirs REAL NOT NULL
);
CREATE TABLE document (
  id INTEGER PRIMARY KEY,
  export_id INTEGER NOT NULL REFERENCES export (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('FA', 'AV')),
  number TEXT NOT NULL,
  date TEXT NOT NULL,
  client TEXT NOT NULL,
  societe TEXT NOT NULL,
  total TEXT NOT NULL,
  compte TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  year INTEGER NOT NULL,
  month INTEGER NOT NULL
);
CREATE INDEX document_export ON document (export_id);
CREATE INDEX document_month ON document (kind, year, month);
)sql";

// Version 2: a pending export knows the bytes it is about to write and the process writing
// them, so that a stop between the write and the confirmation can be told from a failed write;
// a cancelled export says when.
const char* const kMigrationV2 = R"sql(
ALTER TABLE export ADD COLUMN expected_sha256 TEXT;
ALTER TABLE export ADD COLUMN owner_pid INTEGER;
ALTER TABLE export ADD COLUMN cancelled_at TEXT;
)sql";

// Entry v moves the schema from version v to v+1, so Open runs kMigrations[version] up to the
// current version; the static_assert keeps the version constant and this list in step.
const char* const kMigrations[] = {kSchemaV1, kMigrationV2};
static_assert(std::size(kMigrations) == TExportJournal::CONST_SCHEMA_VERSION);

// Every kind other than Facture is written as AV, which keeps to the CHECK on document.kind.
const char* KindCode(TExportDocument::TKind kind) { return kind == TExportDocument::TKind::Facture ? "FA" : "AV"; }

// "2026-12-02 09:30:00": sortable, and read back by hand into the French forms.
std::string StampText(const TJournalTime& t) {
  // Thirty-two bytes hold the 19 characters of a stamp with a four-digit year; snprintf truncates
  // a wider value instead of overflowing.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return text;
}

// "2026-11" from "02/11/2026"; year and month 0 when the date is not dd/mm/yyyy.
void DateMonth(const std::string& date, int32_t& year, int32_t& month) {
  year = month = 0;
  // Only the exact ten-character dd/mm/yyyy shape is read, and the day digits are not checked.
  // Example: "02/11/2026" gives m = 11 from positions 3–4 and y = 2026 from positions 6–9.
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return;
  int32_t y = 0, m = 0;
  for (size_t i : {3u, 4u}) {
    if (date[i] < '0' || date[i] > '9') return;
    m = m * 10 + (date[i] - '0');
  }
  for (size_t i = 6; i < 10; ++i) {
    if (date[i] < '0' || date[i] > '9') return;
    y = y * 10 + (date[i] - '0');
  }
  // A month outside 1..12, as in "02/13/2026", leaves both at 0, so the document belongs to no
  // month.
  if (m < 1 || m > 12) return;
  year = y;
  month = m;
}

std::string FileName(const std::string& path) {
  // Both separators are searched, so a path with backslashes also yields its last part.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Dir(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has an empty parent; "." makes Open check the current directory instead of an
  // empty path.
  return parent.empty() ? std::string(".") : parent.string();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// SQLite extended result codes keep the primary code in their low byte, so SQLITE_CORRUPT is
// recognised whatever its extension.
int Code(const SQLite::Exception& e) { return e.getErrorCode() & 0xff; }

void Warn(const char* operation, const std::string& text) {
  M->Warning(std::string("TExportJournal.") + operation + ":" + text);
}

}  // namespace

TJournalTime JournalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's tm, so calls from several threads do not share one static
  // result.
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

const char* ExportStatusText(TExportStatus status) {
  switch (status) {
    case TExportStatus::Pending:
      return "en attente";
    case TExportStatus::Confirmed:
      return "confirm\xE9";
    case TExportStatus::Cancelled:
      return "annul\xE9";
  }
  return "";
}

std::string Sha256Hex(std::string_view bytes) {
  const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

std::string FingerprintText(const TExportDocument& document) {
  std::string text;
  AppendFingerprintText(text, document);
  return text;
}

std::string DocumentFingerprint(const TExportDocument& document) { return Sha256Hex(FingerprintText(document)); }

// --- Opening ------------------------------------------------------------------------------

TExportJournal::TExportJournal(std::string path, TJournalOptions options)
    : fPath(std::move(path)), fOptions(std::move(options)) {
  // Calling an empty std::function throws, so the default clock is set before Open or any stamp
  // needs it.
  if (!fOptions.Clock) fOptions.Clock = JournalNow;
  Open();
}

TExportJournal::~TExportJournal() = default;

void TExportJournal::Fail(const std::string& why) {
  // Resetting the database is what makes Available() false; the index is emptied and marked
  // invalid with it.
  fDatabase.reset();
  fIndex.Clear();
  fExportInfo.clear();
  fIndexValid = false;
  fProblem = "Journal indisponible\xA0: " + why;
  Warn("Open", fProblem);
}

void TExportJournal::Open() {
  fDatabase.reset();
  fProblem.clear();
  std::error_code ec;
  const std::string dir = Dir(fPath);
  // A plain file in the folder's place is refused. create_directories returning false with no
  // error code means the folder already exists, and that is not a failure.
  if (!fs::is_directory(dir, ec)) {
    if (fs::exists(dir, ec)) return Fail(FolderNotCreated(dir, "un fichier porte ce nom"));
    if (!fs::create_directories(dir, ec) && ec) return Fail(FolderNotCreated(dir, ec.message()));
  }
  if (fs::is_directory(fPath, ec)) return Fail(NotAFile(fPath));

  try {
    auto db =
        std::make_unique<SQLite::Database>(fPath, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, fOptions.BusyTimeoutMs);
    // SQLite opens a file it may not write read-only without a word.
    if (sqlite3_db_readonly(db->getHandle(), "main") == 1) return Fail(ReadOnlyFile(fPath));
    // Only a positive ceiling is applied; 0 keeps SQLite's own limit.
    if (fOptions.MaxPageCount > 0) db->exec("PRAGMA max_page_count = " + std::to_string(fOptions.MaxPageCount));

    // A damaged file is found now, before anything is added to it; it is left as it is.
    std::string firstFault;
    {
      // quick_check returns a single "ok" row for a sound file, otherwise one row per problem;
      // only the first problem goes into the message.
      SQLite::Statement check(*db, "PRAGMA quick_check");
      while (check.executeStep()) {
        const std::string line = check.getColumn(0).getString();
        if (line != "ok" && firstFault.empty()) firstFault = line;
      }
    }
    if (!firstFault.empty()) return Fail(Damaged(fPath, firstFault));

    // A file this build does not know is refused before anything, the journal mode included,
    // is written into it.
    const auto refusal = [&]() -> std::string {
      // A user_version of 0 together with any object in sqlite_master marks a file made by
      // something else; a new empty file passes with version 0.
      const int32_t version = db->execAndGet("PRAGMA user_version").getInt();
      if (version > CONST_SCHEMA_VERSION) return NewerSchema(fPath, version);
      if (version == 0 && db->execAndGet("SELECT count(*) FROM sqlite_master").getInt() > 0) return NotAJournal(fPath);
      return {};
    };
    if (const std::string why = refusal(); !why.empty()) return Fail(why);

    const std::string mode = db->execAndGet("PRAGMA journal_mode = WAL").getString();
    if (mode != "wal") Warn("Open", "journal_mode stays " + mode);
    db->exec("PRAGMA foreign_keys = ON");
    db->exec("PRAGMA synchronous = FULL");

    // The schema is brought up to date in one write transaction, taken even when there is
    // nothing to do: it proves at once that the file and its folder can be written. Another
    // Ledra may have changed the file in between: it is looked at again inside.
    SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
    if (const std::string why = refusal(); !why.empty()) return Fail(why);
    const int32_t version = db->execAndGet("PRAGMA user_version").getInt();
    // Example: a new file at version 0 runs both scripts, while a version-1 file runs only the v2
    // columns; user_version is written only when a migration ran.
    for (int32_t v = version; v < CONST_SCHEMA_VERSION; ++v) db->exec(kMigrations[v]);
    if (version != CONST_SCHEMA_VERSION) db->exec("PRAGMA user_version = " + std::to_string(CONST_SCHEMA_VERSION));
    // A throw or an early return before this point lets the Transaction's destructor roll back, so
    // the file keeps its old version.
    transaction.commit();
    // fDatabase is set only after the commit, so Available() stays false on every failed path.
    fDatabase = std::move(db);
  } catch (const SQLite::Exception& e) {
    return Fail(OpenFault(fPath, Code(e), e.what()));
  } catch (const std::exception& e) {
    return Fail(OpenFault(fPath, SQLITE_ERROR, e.what()));
  }
  // Only a successful open gets here, because every failure above returns first.
  LoadIndex();
}

// The returned text describes this operation's failure; after a SQLITE_CORRUPT or SQLITE_NOTADB
// code, Problem() carries the damage text as well.
std::string TExportJournal::OperationFault(const char* operation, int code, const std::string& detail) {
  Warn(operation, detail);
  std::string text = journal_text::OperationFault(fPath, code, detail);
  // A file found damaged now is not used any further: nothing more is written into it.
  if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) Fail(Damaged(fPath, detail));
  return text;
}

// --- Recording ----------------------------------------------------------------------------

bool TExportJournal::BeginExport(const std::string& path, const std::vector<TExportDocument>& documents,
                                 int64_t* exportId, std::string* reason) {
  // The empty hash is stored as NULL, so if this export is left pending, Recover drops it.
  return BeginExport(path, documents, std::string(), exportId, reason);
}

bool TExportJournal::BeginExport(const std::string& path, const std::vector<TExportDocument>& documents,
                                 const std::string& expectedSha256, int64_t* exportId, std::string* reason) {
  // The id is zeroed first, so a caller never keeps an id from a failed call.
  if (exportId != nullptr) *exportId = 0;
  if (!Available()) {
    if (reason != nullptr) *reason = fProblem;
    return false;
  }
  try {
    // What the export holds, worked out before the transaction so that it stays short.
    std::set<std::pair<int32_t, int32_t>> months;
    bool factures = false, avoirs = false;
    int64_t countF = 0, countA = 0;
    double totalF = 0, totalA = 0;
    for (const TExportDocument& d : documents) {
      int32_t y = 0, m = 0;
      DateMonth(d.Date, y, m);
      // A document with an unreadable date still counts in the counts and totals but adds no
      // month.
      if (y != 0) months.insert({y, m});
      if (d.Kind == TExportDocument::TKind::Facture) {
        factures = true;
        ++countF;
        totalF += DocumentAmount(d.Total);
      } else {
        avoirs = true;
        ++countA;
        totalA += DocumentAmount(d.Total);
      }
    }
    // std::set orders the pairs by year, then month, and holds each pair once, so the list reads
    // like "2026-11,2026-12".
    std::string monthList;
    for (const auto& [y, m] : months) {
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(y), static_cast<int>(m));
      monthList += (monthList.empty() ? "" : ",") + std::string(text);
    }
    // An empty document list records "FA" with zero counts.
    const std::string kinds = factures && avoirs ? "FA+AV" : (avoirs ? "AV" : "FA");

    SQLite::Database& db = *fDatabase;
    // IMMEDIATE takes the write lock at the start, so a busy file fails within the busy timeout
    // before any row is inserted.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(db,
                             "INSERT INTO export (saved_at, path, status, months, kinds, factures, avoirs, "
                             "total_factures, total_avoirs, expected_sha256, owner_pid) "
                             "VALUES (?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, StampText(fOptions.Clock()));
    insert.bind(2, path);
    insert.bind(3, monthList);
    insert.bind(4, kinds);
    insert.bind(5, countF);
    insert.bind(6, countA);
    insert.bind(7, totalF);
    insert.bind(8, totalA);
    if (expectedSha256.empty()) {
      // bind with no value stores NULL, so the export carries no expected hash.
      insert.bind(9);
    } else {
      insert.bind(9, expectedSha256);
    }
    // The process id lets Recover leave alone a pending export that a live process is still
    // writing.
    insert.bind(10, static_cast<int64_t>(getpid()));
    insert.exec();
    // This is read right after the insert on the same connection, so it is the new export's id
    // that the document rows refer to.
    const int64_t id = db.getLastInsertRowid();

    SQLite::Statement doc(db,
                          "INSERT INTO document (export_id, kind, number, date, client, societe, total, compte, "
                          "fingerprint, year, month) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::string fingerprint;
    for (const TExportDocument& d : documents) {
      int32_t y = 0, m = 0;
      DateMonth(d.Date, y, m);
      // The buffer is reused for each document and cleared first, so one fingerprint never runs
      // into the next.
      fingerprint.clear();
      AppendFingerprintText(fingerprint, d);
      doc.bind(1, id);
      doc.bind(2, KindCode(d.Kind));
      doc.bind(3, ToUtf8(d.Number));
      doc.bind(4, ToUtf8(d.Date));
      doc.bind(5, ToUtf8(d.Client));
      doc.bind(6, ToUtf8(d.Societe));
      doc.bind(7, ToUtf8(d.Total));
      doc.bind(8, ToUtf8(d.Compte));
      doc.bind(9, Sha256Hex(fingerprint));
      doc.bind(10, y);
      doc.bind(11, m);
      doc.exec();
      // reset lets the same prepared statement run again with the next document's values.
      doc.reset();
    }
    // Until the commit nothing is visible; a throw on any document rolls back the export and all
    // its documents together.
    transaction.commit();
    if (exportId != nullptr) *exportId = id;
    return true;
  } catch (const SQLite::Exception& e) {
    const std::string text = OperationFault("BeginExport", Code(e), e.what());
    if (reason != nullptr) *reason = text;
  } catch (const std::exception& e) {
    const std::string text = OperationFault("BeginExport", SQLITE_ERROR, e.what());
    if (reason != nullptr) *reason = text;
  }
  return false;
}

bool TExportJournal::ConfirmExport(int64_t exportId, std::string* reason) {
  auto fail = [&](const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  if (!Available()) return fail(fProblem);
  try {
    // Only a pending export can be confirmed; an unknown, confirmed or cancelled id fails with
    // NotPending.
    SQLite::Statement find(*fDatabase, "SELECT path FROM export WHERE id = ? AND status = 'pending'");
    find.bind(1, exportId);
    if (!find.executeStep()) return fail(NotPending(exportId));
    const std::string path = find.getColumn(0).getString();
    find.reset();
    std::string bytes;
    // The stored hash is that of the bytes actually found on disk.
    if (!ReadWholeFile(path, bytes)) return fail(FileNotReadBack(path, std::strerror(errno)));

    SQLite::Statement confirm(*fDatabase,
                              "UPDATE export SET sha256 = ?, status = 'confirmed' WHERE id = ? AND status = 'pending'");
    confirm.bind(1, Sha256Hex(bytes));
    confirm.bind(2, exportId);
    // One statement is one transaction of its own.
    if (confirm.exec() == 0) return fail(NotPending(exportId));
    // An index already marked invalid is not patched; only a valid one takes the new export.
    if (fIndexValid) AddToIndex(exportId);
    return true;
  } catch (const SQLite::Exception& e) {
    return fail(OperationFault("ConfirmExport", Code(e), e.what()));
  } catch (const std::exception& e) {
    return fail(OperationFault("ConfirmExport", SQLITE_ERROR, e.what()));
  }
}

void TExportJournal::AbandonExport(int64_t exportId) {
  if (!Available()) return;
  try {
    SQLite::Statement drop(*fDatabase, "DELETE FROM export WHERE id = ? AND status = 'pending'");
    drop.bind(1, exportId);
    drop.exec();
  } catch (const SQLite::Exception& e) {
    OperationFault("AbandonExport", Code(e), e.what());
  } catch (const std::exception& e) {
    OperationFault("AbandonExport", SQLITE_ERROR, e.what());
  }
}

TJournalRecovery TExportJournal::Recover() {
  TJournalRecovery done;
  if (!Available()) return done;
  std::vector<std::string> confirmed, dropped;
  try {
    SQLite::Database& db = *fDatabase;
    // The whole sweep is one transaction, so a fault leaves every pending export as it was.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement pending(db,
                              "SELECT id, path, expected_sha256, owner_pid FROM export WHERE status = 'pending' "
                              "ORDER BY id");
    SQLite::Statement confirm(db, "UPDATE export SET sha256 = ?, status = 'confirmed' WHERE id = ?");
    SQLite::Statement drop(db, "DELETE FROM export WHERE id = ?");
    while (pending.executeStep()) {
      const int64_t id = pending.getColumn(0).getInt64();
      const std::string path = pending.getColumn(1).getString();
      const std::string expected = pending.getColumn(2).getString();
      const int64_t owner = pending.getColumn(3).getInt64();
      // Another Ledra may be between its write and its confirmation right now.
      if (owner > 0 && owner != getpid() && (kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM)) continue;
      std::string bytes;
      // The export is confirmed only when an expected hash was recorded and the file reads back to
      // exactly that hash; a missing file, other bytes or no hash drop it.
      if (!expected.empty() && ReadWholeFile(path, bytes) && Sha256Hex(bytes) == expected) {
        // The expected hash is stored as the file's sha256, since the bytes just matched it.
        confirm.bind(1, expected);
        confirm.bind(2, id);
        confirm.exec();
        confirm.reset();
        confirmed.push_back(FileName(path));
      } else {
        drop.bind(1, id);
        drop.exec();
        drop.reset();
        dropped.push_back(FileName(path));
      }
    }
    pending.reset();
    transaction.commit();
  } catch (const SQLite::Exception& e) {
    done.Text = OperationFault("Recover", Code(e), e.what());
    return done;
  } catch (const std::exception& e) {
    done.Text = OperationFault("Recover", SQLITE_ERROR, e.what());
    return done;
  }
  done.Confirmed = static_cast<int32_t>(confirmed.size());
  done.Dropped = static_cast<int32_t>(dropped.size());
  done.Text = RecoveryText(confirmed, dropped);
  // Exports confirmed here were not added to the index, so it is marked for a reload; dropped
  // pending rows leave it unchanged.
  if (!confirmed.empty()) fIndexValid = false;
  return done;
}

bool TExportJournal::CancelExport(int64_t exportId, std::string* reason) {
  auto fail = [&](const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  if (!Available()) return fail(fProblem);
  try {
    SQLite::Statement cancel(*fDatabase,
                             "UPDATE export SET status = 'cancelled', cancelled_at = ? "
                             "WHERE id = ? AND status = 'confirmed'");
    // cancelled_at takes the clock at this moment; a pending or already cancelled id changes no
    // row and fails with NotConfirmed.
    cancel.bind(1, StampText(fOptions.Clock()));
    cancel.bind(2, exportId);
    if (cancel.exec() == 0) return fail(NotConfirmed(exportId));
    // The cancelled export may have held the latest record for some numbers, so the index is
    // marked invalid rather than patched.
    fIndexValid = false;
    return true;
  } catch (const SQLite::Exception& e) {
    return fail(OperationFault("CancelExport", Code(e), e.what()));
  } catch (const std::exception& e) {
    return fail(OperationFault("CancelExport", SQLITE_ERROR, e.what()));
  }
}
