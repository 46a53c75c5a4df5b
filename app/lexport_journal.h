#pragma once
// The export journal: what every saved entry script held, kept in one SQLite file so that a
// document is never entered twice. Widget-free. Every change is one transaction; a fault of the
// file (missing folder, damaged, read-only, busy, full) leaves what is recorded as it was and is
// told in French, through Problem() for the journal as a whole or *reason for one operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexport_journal_index.h"
#include "lexport_store.h"

class TIniManager;
namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

// A local date and time, as the clock reads it.
struct TJournalTime {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
using TJournalClock = std::function<TJournalTime()>;
// The computer's local time now.
TJournalTime JournalNow();

struct TJournalOptions {
  // How long an operation waits for another Ledra that is writing to the same file.
  int32_t BusyTimeoutMs = 5000;
  // A ceiling on the database's pages (0: SQLite's own); a test fills the database with it.
  int64_t MaxPageCount = 0;
  TJournalClock Clock;  // JournalNow when empty
};

enum class TExportStatus { Pending, Confirmed, Cancelled };
// "en attente", "confirmé", "annulé".
const char* ExportStatusText(TExportStatus status);

// One export as the Journal window lists it.
struct TJournalExport {
  int64_t Id = 0;
  std::string SavedAt;  // "02/12/2026 09:30"
  std::string Path;     // the script file as saved
  std::string Sha256;   // of the file read back; empty while pending
  std::string Months;   // "11/2026, 12/2026"
  std::string Kinds;    // "FA", "AV", "FA+AV"
  int64_t Factures = 0, Avoirs = 0;
  double TotalFactures = 0, TotalAvoirs = 0;
  TExportStatus Status = TExportStatus::Pending;
  std::string CancelledAt;  // "05/12/2026 14:02" once cancelled
};

// One document of an export, with the export it was written in.
struct TJournalDocument {
  TExportDocument Document;
  std::string Fingerprint;  // SHA-256 of the entered fields
  int64_t ExportId = 0;
  std::string SavedAt;  // of its export, "02/12/2026 09:30"
  std::string Path;     // of its export
  TExportStatus Status = TExportStatus::Pending;
};

// What Recover() did with the exports a stopped Ledra left pending.
struct TJournalRecovery {
  int32_t Confirmed = 0;  // their file holds what was about to be written
  int32_t Dropped = 0;    // no file, or another content
  // For the status line, empty when there was nothing to do: "Journal : 1 export en attente
  // confirmé (saisie_factures_2026-11.au3)".
  std::string Text;
};

class TExportJournal final : public TExportStore {
public:
  // File names given and returned are as the file system spells them (UTF-8); every other
  // text is the program's own (Windows-1252).
  // Opens the journal at `path`, creating the file and its folder when
  // missing and bringing an older schema up to date. Checks the file; Available() tells.
  explicit TExportJournal(std::string path, TJournalOptions options = {});
  ~TExportJournal() override;
  TExportJournal(const TExportJournal&) = delete;
  TExportJournal& operator=(const TExportJournal&) = delete;

  // The schema this build writes (PRAGMA user_version).
  static constexpr int32_t CONST_SCHEMA_VERSION = 2;

  const std::string& Path() const { return fPath; }
  bool Available() const override { return fDatabase != nullptr; }
  // "Journal indisponible : ..." when not available, else empty.
  std::string Problem() const override { return fProblem; }

  std::vector<TExportMatch> Lookup(const std::vector<TExportDocument>& documents) override;

  // Without the bytes' SHA-256, a pending export left by a stop cannot be told complete: it
  // is dropped at the next Recover().
  bool BeginExport(const std::string& path, const std::vector<TExportDocument>& documents, int64_t* exportId,
                   std::string* reason) override;
  // With the SHA-256 (hex) of the bytes about to be written: Recover() confirms the export
  // when a stop came between the write and ConfirmExport and the file holds those bytes.
  bool BeginExport(const std::string& path, const std::vector<TExportDocument>& documents,
                   const std::string& expectedSha256, int64_t* exportId, std::string* reason);
  bool ConfirmExport(int64_t exportId, std::string* reason) override;
  void AbandonExport(int64_t exportId) override;

  // At start-up: each pending export whose file exists with its expected SHA-256 is confirmed,
  // every other one is dropped.
  TJournalRecovery Recover();

  // A script saved but never run: its documents are no longer exported; the export stays
  // listed as cancelled. False with *reason set when it could not be (not confirmed, fault).
  bool CancelExport(int64_t exportId, std::string* reason);

  // Every export, newest first.
  std::vector<TJournalExport> Exports();
  // The documents of one export, in the order they were written.
  std::vector<TJournalDocument> Documents(int64_t exportId);
  // The documents whose number contains `number` (case ignored for ASCII letters), in every
  // export, newest export first.
  std::vector<TJournalDocument> FindDocuments(const std::string& number);

  // The documents of the month (dates dd/mm/yyyy) of the kind held by a confirmed export whose
  // number is not among `numbersInAnswer`: exported, then gone from the server's list. Each
  // number once, from its latest export, in number order.
  std::vector<TJournalDocument> ExportedAbsent(TExportDocument::TKind kind, int32_t month, int32_t year,
                                               const std::vector<std::string>& numbersInAnswer);

private:
  struct TExportInfo {
    std::string SavedAt;  // "02/12/2026"
    std::string FileName;
  };

  void Open();
  void Fail(const std::string& why);
  bool EnsureIndex();
  void LoadIndex();
  bool IndexIsStale();
  void AddToIndex(int64_t exportId);
  // The documents of the rows that `tail` (after FROM ... JOIN) selects, `bind` giving its values.
  std::vector<TJournalDocument> ReadDocuments(const char* operation, const char* tail,
                                              const std::function<void(SQLite::Statement&)>& bind);
  std::string OperationFault(const char* operation, int code, const std::string& detail);

  std::string fPath;
  TJournalOptions fOptions;
  std::unique_ptr<SQLite::Database> fDatabase;
  std::string fProblem;

  // The latest confirmed export of each (kind, number), read once and again only when another
  // connection changed the file: an answer is matched without reading the file.
  bool fIndexValid = false;
  int64_t fDataVersion = -1;
  TJournalIndex fIndex;
  std::unordered_map<int64_t, TExportInfo> fExportInfo;
};

// The fields the script enters, each as "<length>:<bytes>" so that no text can pass for two.
std::string FingerprintText(const TExportDocument& document);
// SHA-256 of FingerprintText, lower-case hex.
std::string DocumentFingerprint(const TExportDocument& document);
// SHA-256 of bytes, lower-case hex: what BeginExport wants for the file about to be written.
std::string Sha256Hex(std::string_view bytes);

// The `[Journal] Fichier=` setting of Data/Parametres.ini, empty when absent.
std::string JournalFileSetting(const TIniManager& settings);

// "70 déjà exportées, 1 nouvelle, 1 modifiée, 2 exportées absentes de la réponse" (credit
// notes: "déjà exportés, 1 nouveau, ..."); the parts that count nothing are left out.
std::string JournalSplitText(TExportDocument::TKind kind, const std::vector<TExportMatch>& matches,
                             int64_t exportedAbsent = 0);
