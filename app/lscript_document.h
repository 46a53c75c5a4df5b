#pragma once
// The entry script as a document, free of any widget: the blocks a list gives, what the script
// already holds, the checks before a generation or a save, and what a record of past exports is
// told. The window shows the memo and asks the questions; the rules are here, and the small
// checks and texts they use in lscript_checks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lexport_store.h"
#include "lscript_checks.h"
#include "lscript_lines.h"

// Sales account for a client code (exact, whole-text match).
std::string CompteFromClient(const std::string& clientCode);
// A cell text as an AutoIt string literal: quotes doubled, CR and LF turned into blanks,
// so a cell can neither end the literal nor split the generated line.
std::string AutoItString(const std::string& text);
// The seven lines written for one document, the last one empty.
void WriteScriptBlock(TScriptLines& lines, TScriptKind kind, std::string_view date, std::string_view number,
                      std::string_view societe, std::string_view client, std::string_view total);
std::vector<std::string> ScriptBlock(TScriptKind kind, const std::string& date, const std::string& number,
                                     const std::string& societe, const std::string& client, const std::string& total);

// A cell text as a string literal of the script reads back: line breaks made blanks.
std::string WrittenText(const std::string& text);

// The documents a script enters, read back from its lines: one per block of calls in the order
// the generation writes them (EntreDate, EntreNumFact, EntreLib, EntreCompte, EntreSomme or
// EntreSommeAvoir, ContrepartCompteBrouillard). A call of the same rank as one already read, or
// of an earlier one, starts the next block, so a block cut short ends where the next begins.
// A block gives a document only with a number and an amount call, which tells its kind; a call
// it lacks leaves its field empty. Lines of any other form (comments, definitions, a call
// followed by anything) are passed over.
std::vector<TExportDocument> ReadScriptDocuments(const std::vector<std::string>& lines);

// One row of a list, as the generation reads it.
struct TScriptRow {
  std::string Number;
  std::string Date;
  std::string Client;
  std::string Societe;
  std::string Total;
};

// The same row read in place, where the list keeps it: nothing is copied.
struct TScriptRowView {
  std::string_view Number;
  std::string_view Date;
  std::string_view Client;
  std::string_view Societe;
  std::string_view Total;
};

// The blocks a list gives, before they are added to the script.
struct TScriptGeneration {
  TScriptKind Kind = TScriptKind::Facture;
  // An empty line, then one block per row with a number; nothing when no row has one.
  TScriptLines Lines;
  // The numbers of the blocks, in order, as the script will hold them (NumberKey).
  std::vector<std::string> Numbers;
  // Rows whose number is empty or blanks: they give no block.
  int64_t WithoutNumber = 0;
  // What the blocks enter, as reading the lines back gives it.
  TScriptContent Content;
  // The documents of the blocks and what the record of past exports knows of each, in order.
  std::vector<TExportDocument> Documents;
  std::vector<TExportMatch> Matches;
  bool Empty() const { return Numbers.empty(); }
};

// The question before a generation holding documents a saved script already entered: the
// exported ones named (the first few, then the count), the modified ones named apart. Empty
// when every document is new.
std::string ExportedInGenerationQuestion(const TScriptGeneration& generation);

// What SAVE writes, read from the memo's lines before the file is asked for.
struct TScriptSave {
  std::vector<std::string> Numbers;   // every EntreNumFact, as NumberKey gives them
  std::vector<std::string> Repeated;  // those more than once: asked about before saving
  TScriptContent Content;
  std::vector<TExportDocument> Documents;
};

class TScriptDocument {
public:
  TScriptDocument() = default;
  TScriptDocument(const TScriptDocument&) = delete;
  TScriptDocument& operator=(const TScriptDocument&) = delete;

  // The template as loaded at start-up: what "Nouveau script" puts back.
  void SetTemplate(std::vector<std::string> lines) { fTemplateLines = std::move(lines); }
  const std::vector<std::string>& TemplateLines() const { return fTemplateLines; }

  // The record of past exports; nullptr: the null store. A store that says it cannot be used
  // is not asked, as if there were none: the script is still written.
  void SetStore(TExportStore* store) { fStore = store; }
  TExportStore& Store() const;

  // What the script holds, read again from all its lines (after a hand edit, a new script).
  void Read(const std::vector<std::string>& lines);
  // A generation's blocks were appended to the script.
  void Added(const TScriptGeneration& generation);

  const TScriptContent& Content() const { return fContent; }
  // The numbers of the script's generated calls, as NumberKey gives them.
  const std::vector<std::string>& Numbers() const { return fNumbers; }
  // "Script : 70 factures (Total ...), 17 avoirs (Total ...), non enregistré".
  std::string SummaryText(bool saved) const { return ScriptSummaryText(fContent, saved); }

  // The blocks of the rows with a number, the number without the blanks around it; the store
  // is asked what it knows of their documents.
  TScriptGeneration Generate(TScriptKind kind, const std::vector<TScriptRow>& rows) const;
  // The same for `count` rows read one by one from where the list keeps them.
  TScriptGeneration Generate(TScriptKind kind, size_t count,
                             const std::function<TScriptRowView(size_t row)>& row) const;
  // The documents a generation of these rows would write, as it records them, without its lines.
  static std::vector<TExportDocument> Documents(TScriptKind kind, const std::vector<TScriptRow>& rows);
  static std::vector<TExportDocument> Documents(TScriptKind kind, size_t count,
                                                const std::function<TScriptRowView(size_t row)>& row);
  // The generation without the blocks of the documents `drop` marks (one flag per document,
  // in the order of generation.Documents); a generation left without blocks is Empty().
  static TScriptGeneration Without(const TScriptGeneration& generation, const std::vector<bool>& drop);
  // The numbers of a generation already in the script or met earlier in the list, each once.
  std::vector<std::string> AlreadyInScript(const TScriptGeneration& generation) const;
  // The same, told apart: already in the script, or repeated within the list.
  TDuplicateNumbers Duplicates(const TScriptGeneration& generation) const;
  // The generation's blocks of documents not yet in the script, each document once.
  TScriptGeneration WithoutDuplicates(const TScriptGeneration& generation) const;

  // SAVE's reading of the memo: what it holds, the numbers it enters twice, its documents.
  static TScriptSave PrepareSave(const std::vector<std::string>& lines);
  // "saisie_factures_2024-02.au3" and the like, after what the memo holds.
  static std::string ProposedName(const TScriptSave& save, int32_t year, int32_t month) {
    return ProposedScriptName(save.Content, year, month);
  }

  enum class TExportOutcome {
    Saved,             // recorded, written, confirmed
    SavedUnconfirmed,  // written, but the store could not confirm the export
    NotRecorded,       // the store could not record it: nothing was written
    NotWritten,        // the write failed: the pending export was dropped
  };
  // Writes the script through `write` between the store's BeginExport and its ConfirmExport, or
  // its AbandonExport when the write fails; on a failure *reason says why. Once the file is
  // written, the script's content and numbers are those of `save`.
  TExportOutcome Export(const std::string& path, const TScriptSave& save,
                        const std::function<bool(std::string* reason)>& write, std::string* reason);

private:
  std::vector<std::string> fTemplateLines;
  TScriptContent fContent;
  // Current whenever the window has read the memo since the last hand edit, so a generation
  // checks them without reading the memo.
  std::vector<std::string> fNumbers;
  TExportStore* fStore = nullptr;
  mutable TNullExportStore fNullStore;
};
