#pragma once
// What the script document asks a record of past exports before a generation, and tells it
// around a save. Widget-free: the export journal implements it on a database; the null store
// remembers nothing and lets everything through, as a window without a journal must.

#include <cstdint>
#include <string>
#include <vector>

// One document as the script enters it: the texts written into its block, the number as the
// number check reads it (without the blanks around it).
struct TExportDocument {
  enum class TKind { Facture, Avoir };
  TKind Kind = TKind::Facture;
  std::string Number;
  std::string Date;     // dd/mm/yyyy, as listed
  std::string Client;   // client code
  std::string Societe;  // company name
  std::string Total;    // amount, as listed
  std::string Compte;   // sales account the block books to
};

// What a store knows of one document.
struct TExportMatch {
  enum class TState { New, Exported, Modified };
  TState State = TState::New;
  int64_t ExportId = 0;    // the confirmed export that holds it; 0 when New
  std::string ExportedAt;  // when that export was saved, "02/12/2026"
  std::string File;        // the script file it was written to
};

class TExportStore {
public:
  virtual ~TExportStore() = default;

  // False when the store cannot be used; Problem() then says why, in words for the user.
  virtual bool Available() const = 0;
  virtual std::string Problem() const = 0;

  // One match per document, in the same order: New for a document no confirmed export holds,
  // Exported when one holds it with the same entered fields, Modified when with other ones.
  virtual std::vector<TExportMatch> Lookup(const std::vector<TExportDocument>& documents) = 0;

  // Before the script file is written: records the export as pending and gives its id in
  // *exportId. False, with *reason set, when it could not be recorded.
  virtual bool BeginExport(const std::string& path, const std::vector<TExportDocument>& documents, int64_t* exportId,
                           std::string* reason) = 0;
  // After the file was written: the export is confirmed, with the SHA-256 of the file as it now
  // stands on disk (read back, so what is recorded is what was written). False with *reason set
  // when it could not be.
  virtual bool ConfirmExport(int64_t exportId, std::string* reason) = 0;
  // The file could not be written: the pending export is dropped.
  virtual void AbandonExport(int64_t exportId) = 0;
};

// Remembers nothing: every document is new; every export is taken, under id 0.
class TNullExportStore final : public TExportStore {
public:
  bool Available() const override { return true; }
  std::string Problem() const override { return {}; }
  std::vector<TExportMatch> Lookup(const std::vector<TExportDocument>& documents) override {
    return std::vector<TExportMatch>(documents.size());
  }
  bool BeginExport(const std::string&, const std::vector<TExportDocument>&, int64_t* exportId, std::string*) override {
    if (exportId != nullptr) *exportId = 0;
    return true;
  }
  bool ConfirmExport(int64_t, std::string*) override { return true; }
  void AbandonExport(int64_t) override {}
};
