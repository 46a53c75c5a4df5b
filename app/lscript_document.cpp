/*
 * Turns list rows into seven-line script blocks, reads such blocks back from script lines, and
 * keeps what the script holds so that a generation or a save can be checked against it. Generate
 * writes one block per row with a number into a TScriptLines after one empty line, fills Numbers,
 * Content and Documents along the way, then asks the store for Matches. Without and
 * WithoutDuplicates cut blocks out by their position 1 + 7 * i, so they depend on that exact
 * layout. TScriptDocument shares fContent and fNumbers: Read resets them, Added appends to them,
 * and Export replaces them once the file is written.
 */
#include "lscript_document.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ltrace_unit.h"

// --- Writing blocks --------------------------------------------------------------------------

namespace {

// Only an exact, whole-text match selects an account, so "0520" gives "707910" and "0931" gives
// "707920". A code with blanks around it, such as " 0520", or any other code falls through to
// "707900".
std::string_view CompteOf(std::string_view clientCode) {
  static constexpr std::string_view k707910[] = {"0520", "0430", "0598", "0707", "0715", "0833", "0296"};
  static constexpr std::string_view k707920[] = {"0931", "0933", "0934"};
  for (const std::string_view c : k707910)
    if (clientCode == c) return "707910";
  for (const std::string_view c : k707920)
    if (clientCode == c) return "707920";
  return "707900";
}

// Each quote is doubled and each CR or LF becomes one blank, so a CRLF gives two blanks. For
// example, `Le "Bon"` is written as `"Le ""Bon"""`: the cell can neither close the literal nor
// break the line.
void AppendAutoItString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string CompteFromClient(const std::string& clientCode) { return std::string(CompteOf(clientCode)); }

std::string AutoItString(const std::string& text) {
  std::string out;
  // This reserves room for the text plus its two quotes. Doubled quotes go beyond that, and the
  // string then grows.
  out.reserve(text.size() + 2);
  AppendAutoItString(out, text);
  return out;
}

void WriteScriptBlock(TScriptLines& lines, TScriptKind kind, std::string_view date, std::string_view number,
                      std::string_view societe, std::string_view client, std::string_view total) {
  // Written in place: no line of the thousands a generation makes is a string of its own.
  std::string& out = lines.Text();
  out += "EntreDate(";
  AppendAutoItString(out, date);
  out += ')';
  lines.EndLine();
  out += "EntreNumFact(";
  AppendAutoItString(out, number);
  out += ')';
  lines.EndLine();
  out += "EntreLib(";
  // The label's position is kept, from its opening quote to its closing quote, so that EntreCompte
  // can repeat the escaped label as its second argument without escaping it a second time.
  const size_t lib = out.size();
  AppendAutoItString(out, societe);
  const size_t libEnd = out.size();
  out += ')';
  lines.EndLine();
  out += "EntreCompte(";
  AppendAutoItString(out, client);
  out += ',';
  // This copies the already-quoted label out of the same buffer, so the two arguments of
  // EntreCompte are always identical text.
  out.append(out, lib, libEnd - lib);
  out += ')';
  lines.EndLine();
  out += kind == TScriptKind::Facture ? "EntreSomme(" : "EntreSommeAvoir(";
  AppendAutoItString(out, total);
  out += ')';
  lines.EndLine();
  out += "ContrepartCompteBrouillard(";
  // The account is written bare, without quotes. RankOf therefore accepts
  // ContrepartCompteBrouillard whether or not its argument is quoted. The account is derived from
  // the raw client cell, not from the escaped one.
  out += CompteOf(client);
  out += ')';
  lines.EndLine();
  // The second EndLine gives the empty seventh line of the block, so every block takes exactly
  // seven lines.
  lines.EndLine();
}

std::vector<std::string> ScriptBlock(TScriptKind kind, const std::string& date, const std::string& number,
                                     const std::string& societe, const std::string& client, const std::string& total) {
  // This builds a fresh TScriptLines for one document and returns its seven strings, the last of
  // which is empty.
  TScriptLines lines;
  WriteScriptBlock(lines, kind, date, number, societe, client, total);
  return lines.ToVector();
}

// --- Reading blocks back -----------------------------------------------------------------------

namespace {

// What ScriptBlock writes for one document: its lines, and their bytes besides the cells'.
constexpr size_t kBlockLines = 7;
// This is only used to estimate the buffer size in Generate; an underestimate just lets the buffer
// grow.
constexpr size_t kBlockBytes = 160;

// The calls of a block, in the order the generation writes them.
enum TRank { kDate, kNumber, kLib, kCompte, kSomme, kContrepart, kNotACall };

// Last orders the calls of a block. HasLib decides whether the second argument of EntreCompte may
// fill in the company name.
struct TBlock {
  int Last = -1;  // rank of the last call read; -1 for none
  bool HasNumber = false;
  bool HasSomme = false;
  bool HasLib = false;
  TExportDocument Doc;
};

// The rank of a call of the block with the arguments it takes, kNotACall for anything else.
TRank RankOf(const TScriptCall& call) {
  // Quoted[0] is only read once Args.size() == 1 has been checked, so a call with no argument is
  // never indexed.
  const bool oneText = call.Args.size() == 1 && call.Quoted[0];
  if (call.Name == "EntreDate" && oneText) return kDate;
  if (call.Name == "EntreNumFact" && oneText) return kNumber;
  if (call.Name == "EntreLib" && oneText) return kLib;
  if (call.Name == "EntreCompte" && call.Args.size() == 2 && call.Quoted[0] && call.Quoted[1]) return kCompte;
  if ((call.Name == "EntreSomme" || call.Name == "EntreSommeAvoir") && oneText) return kSomme;
  if (call.Name == "ContrepartCompteBrouillard" && call.Args.size() == 1) return kContrepart;
  return kNotACall;
}

// A block that lacks a number call or an amount call, or whose number trims to empty, is dropped.
// The block is reset in every case, so the next call starts clean.
void Flush(TBlock& block, std::vector<TExportDocument>& documents) {
  if (block.HasNumber && block.HasSomme && !block.Doc.Number.empty()) documents.push_back(std::move(block.Doc));
  block = TBlock{};
}

}  // namespace

namespace {
// Line breaks are turned into blanks just as AppendAutoItString does, so a document built from a
// row has the same text as the one read back from its block.
std::string Written(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}
}  // namespace

std::string WrittenText(const std::string& text) { return Written(text); }

std::vector<TExportDocument> ReadScriptDocuments(const std::vector<std::string>& lines) {
  std::vector<TExportDocument> documents;
  TBlock block;
  for (const std::string& line : lines) {
    std::optional<TScriptCall> call = ReadScriptCall(line);
    if (!call) continue;
    const TRank rank = RankOf(*call);
    if (rank == kNotACall) continue;
    // A call of the same rank as the last, or of an earlier rank, closes the current block. For
    // example, Date, Number, Lib, Compte, Somme, Contrepart, then Date flushes at the second Date.
    // Two EntreNumFact calls in a row flush the first one, which is dropped because it has no
    // amount.
    if (rank <= block.Last) Flush(block, documents);
    block.Last = rank;
    std::vector<std::string>& args = call->Args;
    switch (rank) {
      case kDate:
        block.Doc.Date = std::move(args[0]);
        break;
      case kNumber:
        block.HasNumber = true;
        // The number is trimmed so that it compares equal to the numbers from GeneratedNumbers and
        // the generation.
        block.Doc.Number = NumberKey(args[0]);
        break;
      case kLib:
        block.HasLib = true;
        block.Doc.Societe = std::move(args[0]);
        break;
      case kCompte:
        block.Doc.Client = std::move(args[0]);
        // The label names the entry; the account's name stands in for a label cut away.
        if (!block.HasLib) block.Doc.Societe = std::move(args[1]);
        break;
      case kSomme:
        block.HasSomme = true;
        block.Doc.Kind = call->Name == "EntreSomme" ? TExportDocument::TKind::Facture : TExportDocument::TKind::Avoir;
        block.Doc.Total = std::move(args[0]);
        break;
      case kContrepart:
        block.Doc.Compte = std::move(args[0]);
        break;
      case kNotACall:
        break;
    }
  }
  // The last block has no call after it to close it, so it is flushed here.
  Flush(block, documents);
  return documents;
}

// --- The document ------------------------------------------------------------------------------

TExportStore& TScriptDocument::Store() const {
  // When no store is set, or the store says it is unavailable, the null store answers in its
  // place.
  if (fStore != nullptr && fStore->Available()) return *fStore;
  return fNullStore;
}

void TScriptDocument::Read(const std::vector<std::string>& lines) {
  fContent = ReadScriptContent(lines);
  fNumbers = GeneratedNumbers(lines);
}

// Nothing is read again here: the generation's counts and totals are added to the script's, and
// its numbers follow the script's in order.
void TScriptDocument::Added(const TScriptGeneration& generation) {
  fContent += generation.Content;
  fNumbers.insert(fNumbers.end(), generation.Numbers.begin(), generation.Numbers.end());
}

namespace {

// As the script's lines are read back, by the summary and by a save: the document a save of
// these lines records is the one looked up at generation. `number` is the row's NumberKey.
TExportDocument DocumentOf(TScriptKind kind, const TScriptRowView& row, std::string_view number) {
  TExportDocument document;
  document.Kind = kind == TScriptKind::Facture ? TExportDocument::TKind::Facture : TExportDocument::TKind::Avoir;
  // The number goes through Written and then NumberKey, the same path a block's number takes when
  // read back.
  document.Number = NumberKey(Written(number));
  document.Date = Written(row.Date);
  document.Client = Written(row.Client);
  document.Societe = Written(row.Societe);
  document.Total = Written(row.Total);
  // The account comes from the raw client cell, as WriteScriptBlock computes it.
  document.Compte = CompteOf(row.Client);
  return document;
}

// The views point into `row`, so they are valid only while `rows` lives, which holds here because
// the lambdas use them within the same call.
TScriptRowView ViewOf(const TScriptRow& row) { return {row.Number, row.Date, row.Client, row.Societe, row.Total}; }

}  // namespace

std::vector<TExportDocument> TScriptDocument::Documents(TScriptKind kind, const std::vector<TScriptRow>& rows) {
  return Documents(kind, rows.size(), [&](size_t i) { return ViewOf(rows[i]); });
}

std::vector<TExportDocument> TScriptDocument::Documents(TScriptKind kind, size_t count,
                                                        const std::function<TScriptRowView(size_t row)>& rowAt) {
  std::vector<TExportDocument> documents;
  documents.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const TScriptRowView row = rowAt(i);
    if (IsEmptyNumber(row.Number)) continue;
    TExportDocument document = DocumentOf(kind, row, NumberKey(row.Number));
    // DocumentOf trims the number again after turning line breaks into blanks. A document whose
    // number comes out empty is not listed.
    if (!document.Number.empty()) documents.push_back(std::move(document));
  }
  return documents;
}

TScriptGeneration TScriptDocument::Generate(TScriptKind kind, const std::vector<TScriptRow>& rows) const {
  return Generate(kind, rows.size(), [&](size_t i) { return ViewOf(rows[i]); });
}

TScriptGeneration TScriptDocument::Generate(TScriptKind kind, size_t count,
                                            const std::function<TScriptRowView(size_t row)>& rowAt) const {
  TScriptGeneration generation;
  generation.Kind = kind;
  TScriptLines& lines = generation.Lines;
  // Grown row by row, thousands of documents were moved a dozen times over into fresh memory.
  // Room for the bytes too: what is reserved and not written is never touched.
  size_t bytes = 0;
  // rowAt is called twice per row, once to size the buffers and once to write, so it must give the
  // same rows both times. The label is counted twice because it is written twice. For example,
  // 1000 rows with 40 cell bytes each give (160 + 40) × 1000 = 200000 bytes, and 250000 are
  // reserved.
  for (size_t i = 0; i < count; ++i) {
    const TScriptRowView row = rowAt(i);
    bytes += kBlockBytes + row.Date.size() + row.Number.size() + 2 * row.Societe.size() + row.Client.size() +
             row.Total.size();
  }
  lines.reserve(1 + kBlockLines * count, bytes + bytes / 4);
  generation.Numbers.reserve(count);
  generation.Documents.reserve(count);
  lines.push_back("");
  for (size_t i = 0; i < count; ++i) {
    const TScriptRowView row = rowAt(i);
    if (IsEmptyNumber(row.Number)) {
      ++generation.WithoutNumber;
      continue;
    }
    // Written as the number check reads it: blanks around it would be typed into the ledger.
    const std::string number = NumberKey(row.Number);
    WriteScriptBlock(lines, kind, row.Date, number, row.Societe, row.Client, row.Total);
    TExportDocument document = DocumentOf(kind, row, number);
    // The amount as the summary reads it back from the block's line, without reading it.
    const double amount = ScriptAmount(document.Total);
    if (kind == TScriptKind::Facture) {
      ++generation.Content.Factures;
      generation.Content.TotalFactures += amount;
    } else {
      ++generation.Content.Avoirs;
      generation.Content.TotalAvoirs += amount;
    }
    // Every block's number is pushed, even an empty one, but only non-empty numbers give a
    // document. Documents can therefore be shorter than Numbers.
    generation.Numbers.push_back(document.Number);
    if (!document.Number.empty()) generation.Documents.push_back(std::move(document));
  }
  // When no row gave a block, the lines are cleared, the leading empty line included, and the
  // content is reset, so Empty() holds. The store is then not asked.
  if (generation.Numbers.empty()) {
    lines.clear();
    generation.Content = TScriptContent{};
    return generation;
  }
  generation.Matches = Store().Lookup(generation.Documents);
  if (generation.Matches.size() != generation.Documents.size()) {
    M->Warning("TScriptDocument.Generate : le journal des exports a repondu pour",
               static_cast<int64_t>(generation.Matches.size()), "documents au lieu de",
               static_cast<int64_t>(generation.Documents.size()));
    // Extra matches are cut off and missing ones are default-constructed, so Documents and Matches
    // index together from here on.
    generation.Matches.resize(generation.Documents.size());
  }
  return generation;
}

// The drop flags count documents, not blocks: a block with an empty number is always kept and uses
// no flag. For example, with Numbers {"A", "", "B"} and drop {true, false}, A is dropped while ""
// and B are kept.
TScriptGeneration TScriptDocument::Without(const TScriptGeneration& generation, const std::vector<bool>& drop) {
  TScriptGeneration out;
  out.Kind = generation.Kind;
  out.WithoutNumber = generation.WithoutNumber;
  out.Lines.push_back("");
  // A block whose number reads back empty has no document: it is kept.
  size_t document = 0;
  for (size_t block = 0; block < generation.Numbers.size(); ++block) {
    if (!generation.Numbers[block].empty()) {
      const size_t d = document++;
      if (d < drop.size() && drop[d]) continue;
      if (d < generation.Documents.size()) out.Documents.push_back(generation.Documents[d]);
      if (d < generation.Matches.size()) out.Matches.push_back(generation.Matches[d]);
    }
    out.Numbers.push_back(generation.Numbers[block]);
    const size_t first = 1 + kBlockLines * block;
    // The copy is clipped at the end of the lines, so a short final block is copied as far as it
    // goes.
    if (first < generation.Lines.size())
      out.Lines.Append(generation.Lines, first, std::min(kBlockLines, generation.Lines.size() - first));
  }
  if (out.Numbers.empty()) out.Lines.clear();
  // The content is read again from the kept lines rather than adjusted by subtraction.
  out.Content = ReadScriptContent(out.Lines);
  return out;
}

std::string ExportedInGenerationQuestion(const TScriptGeneration& generation) {
  constexpr size_t kNamed = 5;
  std::vector<const TExportDocument*> exported, modified;
  std::vector<const TExportMatch*> exportedMatch;
  // Documents and Matches are walked in parallel, only as far as the shorter of the two.
  for (size_t i = 0; i < generation.Documents.size() && i < generation.Matches.size(); ++i) {
    if (generation.Matches[i].State == TExportMatch::TState::Exported) {
      exported.push_back(&generation.Documents[i]);
      // exportedMatch grows in step with `exported`, so names() can index both with the same i.
      // That holds only for the exported list, the one passed with withExport set.
      exportedMatch.push_back(&generation.Matches[i]);
    } else if (generation.Matches[i].State == TExportMatch::TState::Modified) {
      modified.push_back(&generation.Documents[i]);
    }
  }
  // The empty string means there is nothing to ask.
  if (exported.empty() && modified.empty()) return {};
  const auto names = [&](const std::vector<const TExportDocument*>& documents, bool withExport) {
    std::string text;
    for (size_t i = 0; i < documents.size() && i < kNamed; ++i) {
      if (i > 0) text += ", ";
      text += documents[i]->Number;
      if (withExport && !exportedMatch[i]->ExportedAt.empty())
        text += " (" + exportedMatch[i]->ExportedAt + ", " + exportedMatch[i]->File + ")";
    }
    // At most five numbers are named. Seven exported documents, for example, give five numbers
    // followed by " et 2 autres".
    if (documents.size() > kNamed) text += " et " + std::to_string(documents.size() - kNamed) + " autres";
    return text;
  };
  std::string question;
  if (!exported.empty())
    question += std::to_string(exported.size()) + " document" + (exported.size() > 1 ? "s" : "") +
                " d\xE9j\xE0 export\xE9" + (exported.size() > 1 ? "s" : "") +
                " dans un script enregistr\xE9\xA0: " + names(exported, true) + ".";
  if (!modified.empty()) {
    if (!question.empty()) question += "\n";
    question += std::to_string(modified.size()) + " modifi\xE9" + (modified.size() > 1 ? "s" : "") +
                " depuis l'export\xA0: \xE0 corriger \xE0 la main\xA0: " + names(modified, false) + ".";
  }
  return question;
}

std::vector<std::string> TScriptDocument::AlreadyInScript(const TScriptGeneration& generation) const {
  // The qualification reaches the free function that this member's name hides.
  return ::AlreadyInScript(fNumbers, generation.Numbers);
}

TDuplicateNumbers TScriptDocument::Duplicates(const TScriptGeneration& generation) const {
  return FindDuplicates(fNumbers, generation.Numbers);
}

TScriptGeneration TScriptDocument::WithoutDuplicates(const TScriptGeneration& generation) const {
  // Generate writes an empty line, then seven lines per number, and reads one document back per
  // block: block i is the i-th number and the i-th document.
  constexpr size_t kBlockLines = 7;
  const size_t blocks = generation.Numbers.size();
  TScriptGeneration kept;
  kept.Kind = generation.Kind;
  kept.WithoutNumber = generation.WithoutNumber;
  // Unlike Without, this requires the exact layout. Any other line count is logged, and a
  // generation with no lines or numbers, one that is Empty(), comes back.
  if (generation.Lines.size() != 1 + kBlockLines * blocks) {
    M->Error("TScriptDocument.WithoutDuplicates : blocs inattendus,", static_cast<int64_t>(generation.Lines.size()),
             "lignes pour", static_cast<int64_t>(blocks), "documents");
    return kept;
  }
  // When Documents or Matches do not have one entry per block (empty numbers make Documents
  // shorter), the kept generation carries no documents or matches at all.
  const bool aligned = generation.Documents.size() == blocks && generation.Matches.size() == blocks;
  // There is one flag per number. For example, a script holding {"A"} and a list {"A", "B", "B"}
  // give {false, true, false}.
  const std::vector<bool> keep = FirstNewNumbers(fNumbers, generation.Numbers);
  kept.Lines.push_back("");
  for (size_t i = 0; i < blocks; ++i) {
    if (!keep[i]) continue;
    kept.Lines.Append(generation.Lines, 1 + kBlockLines * i, kBlockLines);
    kept.Numbers.push_back(generation.Numbers[i]);
    if (aligned) {
      kept.Documents.push_back(generation.Documents[i]);
      kept.Matches.push_back(generation.Matches[i]);
    }
  }
  if (kept.Numbers.empty()) kept.Lines.clear();
  kept.Content = ReadScriptContent(kept.Lines);
  return kept;
}

// This is static and reads the same lines four times; no state of the document is touched.
TScriptSave TScriptDocument::PrepareSave(const std::vector<std::string>& lines) {
  TScriptSave save;
  save.Numbers = GeneratedNumbers(lines);
  save.Repeated = RepeatedNumbers(save.Numbers);
  save.Content = ReadScriptContent(lines);
  save.Documents = ReadScriptDocuments(lines);
  return save;
}

TScriptDocument::TExportOutcome TScriptDocument::Export(const std::string& path, const TScriptSave& save,
                                                        const std::function<bool(std::string* reason)>& write,
                                                        std::string* reason) {
  std::string why;
  TExportStore& store = Store();
  int64_t exportId = 0;
  // Recording comes first, so nothing is written unless the store has the pending export. exportId
  // ties this call to the later AbandonExport or ConfirmExport.
  if (!store.BeginExport(path, save.Documents, &exportId, &why)) {
    if (reason != nullptr) *reason = why;
    return TExportOutcome::NotRecorded;
  }
  if (!write(&why)) {
    // A failed write drops the pending record, so the store does not list a file that was never
    // written.
    store.AbandonExport(exportId);
    if (reason != nullptr) *reason = why;
    return TExportOutcome::NotWritten;
  }
  // The file is on disk at this point, so the script's state is taken from `save` even if the
  // confirmation below fails.
  fContent = save.Content;
  fNumbers = save.Numbers;
  if (!store.ConfirmExport(exportId, &why)) {
    if (reason != nullptr) *reason = why;
    return TExportOutcome::SavedUnconfirmed;
  }
  return TExportOutcome::Saved;
}
