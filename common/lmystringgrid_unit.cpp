// The typed grid: its model (per-cell attributes fitted to the control), cell access,
// loading from delimited text and the attribute accessors.
#include "lmystringgrid_unit.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "ltrace_unit.h"
#include "lutils_unit.h"

namespace {

// Which existing row FitTable copies into the rows it adds. RowZero serves the read-only flags and
// the colour rules; every other table copies the first non-fixed row.
enum class TNewRowSource { FirstNonFixedRow, RowZero };

// Fits one per-cell table to cols x rows: new columns take newColumnValue throughout,
// new rows of existing columns copy their source row (or newColumnValue when the source
// row is itself new).
template <class T>
void FitTable(std::vector<TCellColumn<T>>& table, int32_t cols, int32_t rows, int32_t fixedRows,
              const T& newColumnValue, TNewRowSource source) {
  // The old width is kept before the resize so that columns added by it can be told apart from
  // columns that were already there.
  const size_t oldCols = table.size();
  table.resize(static_cast<size_t>(cols));
  for (size_t c = 0; c < table.size(); ++c) {
    TCellColumn<T>& column = table[c];
    // A column the resize added gets newColumnValue in every row. For example, 3 to 5 columns
    // fills columns 3 and 4 entirely with it.
    if (c >= oldCols) {
      column.Assign(static_cast<size_t>(rows), newColumnValue);
      continue;
    }
    const int32_t oldRows = static_cast<int32_t>(column.size());
    // Keeping or cutting rows needs no source: the column is only resized.
    if (rows <= oldRows) {
      column.Resize(static_cast<size_t>(rows));
      continue;
    }
    // With FirstNonFixedRow and fixedRows 1 the source is row 1. If the column held only the fixed
    // row (oldRows 1), src 1 is not below 1, so the new rows take newColumnValue.
    const int32_t src = source == TNewRowSource::RowZero ? 0 : fixedRows;
    const T value = (src >= 0 && src < oldRows) ? T(column[static_cast<size_t>(src)]) : newColumnValue;
    column.Resize(static_cast<size_t>(rows), value);
  }
}

// Removes row pos: non-fixed columns move their entries up, fixed columns keep their
// entries in place and lose the last one.
template <class T>
void RemoveTableRow(std::vector<TCellColumn<T>>& table, int32_t pos, int32_t fixedCols) {
  // Every non-empty column loses exactly one entry, so the columns keep one length after the call.
  for (size_t c = 0; c < table.size(); ++c) {
    TCellColumn<T>& column = table[c];
    // An empty column is skipped, which keeps Resize(size() - 1) from wrapping below zero.
    if (column.empty()) continue;
    // For a non-fixed column, erasing at pos moves the later rows up. A fixed column, or a pos
    // past the column's end, drops the last entry instead. For example, with fixedCols 1 and pos
    // 3, column 0 keeps its row 3 attributes at row 3.
    if (static_cast<int32_t>(c) >= fixedCols && pos < static_cast<int32_t>(column.size())) {
      column.Erase(static_cast<size_t>(pos));
    } else {
      column.Resize(column.size() - 1);
    }
  }
}

// Returned by reference from the getters for cells outside the tables, so it must outlive every
// caller. It is also the value EmptyFromText writes.
const std::string kEmpty;
// The rule list returned by reference for a cell outside the tables.
const TColorConstraintList kNoRules;

}  // namespace

// ===== model ============================================================================

void TMyStringGrid::MettreAJour() {
  // While the flag is off (see SetActivationTraitements), the tables keep their old sizes and can
  // lag behind the control until a later call.
  if (!fMettreAJourFlag) return;
  // Negative counts from the control become 0, so the tables are emptied rather than sized
  // negative.
  const int32_t cols = std::max(0, fGrid->ColCount());
  const int32_t rows = std::max(0, fGrid->RowCount());
  const int32_t fixedRows = fGrid->FixedRows();
  using S = TNewRowSource;
  // New rows copy the attributes of the first non-fixed row, colours and hints included.
  const int32_t oldRows = fGridBackColor.empty() ? 0 : static_cast<int32_t>(fGridBackColor[0].size());
  // Taken before the tables are fitted, because FitTable copies the first non-fixed row into the
  // new rows: if that row's colours were dirty, the new rows inherit stale colours too. It only
  // counts when that row exists (fixedRows < oldRows).
  const bool copiedRowDirty = fixedRows < oldRows && RowColorsDirty(fixedRows);

  FitTable(fGridBackColor, cols, rows, fixedRows, fDefaultBackColor, S::FirstNonFixedRow);
  // Fonts are not copied from an existing row. Every added cell gets a fresh font, with the
  // default font's look when one is set.
  TFont freshFont;
  if (fDefaultFont != nullptr) CopyFont(fDefaultFont, &freshFont);
  fGridFont.resize(static_cast<size_t>(cols));
  for (TFontColumn& column : fGridFont) column.Resize(static_cast<size_t>(rows), freshFont);
  // A limit of -1 means no limit: WriteBlock and Shorten cut nothing then.
  FitTable(fGridTextMaxLength, cols, rows, fixedRows, int32_t{-1}, S::FirstNonFixedRow);
  FitTable(fGridMaxDecimalDigits, cols, rows, fixedRows, int32_t{-1}, S::FirstNonFixedRow);
  // New columns are read-only when the control is not editing. New rows copy row 0, so a column
  // made read-only by SetReadOnly stays so as it grows.
  FitTable(fGridReadOnly, cols, rows, fixedRows, !fGrid->Editing(), S::RowZero);
  FitTable(fGridHiddenChars, cols, rows, fixedRows, false, S::FirstNonFixedRow);
  FitTable(fGridAuthorizedChar, cols, rows, fixedRows, fDefaultAuthorizedChar, S::FirstNonFixedRow);
  FitTable(fGridDefaultValue, cols, rows, fixedRows, std::string(), S::FirstNonFixedRow);
  FitTable(fGridMaxValue, cols, rows, fixedRows, 0.0, S::FirstNonFixedRow);
  FitTable(fGridMinValue, cols, rows, fixedRows, 0.0, S::FirstNonFixedRow);
  // Cells with rules are counted as the table changes size, not recounted: rows and columns
  // cut lose theirs, new rows bring those of row 0, which they copy.
  const auto hasRules = [](const TColorConstraintList& rules) { return !rules.empty(); };
  // The count is adjusted from the old sizes before the rule table is fitted; once the fit has
  // run, the cut cells cannot be read any more.
  int64_t ruleCells = fRuleCellCount;
  for (size_t c = 0; c < fGridColorConstraints.size(); ++c) {
    const TCellColumn<TColorConstraintList>& column = fGridColorConstraints[c];
    const size_t n = column.size();
    // A column being cut takes away every rule cell it held.
    if (c >= static_cast<size_t>(cols)) {
      ruleCells -= static_cast<int64_t>(column.CountIf(hasRules));
    } else {
      // Rows past the new row count each take away one cell that held rules.
      for (size_t r = static_cast<size_t>(rows); r < n; ++r) ruleCells -= column[r].empty() ? 0 : 1;
      // Added rows copy row 0 (RowZero fit below). For example, n 3, rows 10 and rules in row 0
      // add 7 cells. New columns add none, since they start with empty lists.
      if (n > 0 && static_cast<size_t>(rows) > n && !column[0].empty())
        ruleCells += static_cast<int64_t>(static_cast<size_t>(rows) - n);
    }
  }
  FitTable(fGridColorConstraints, cols, rows, fixedRows, TColorConstraintList(), S::RowZero);
  fRuleCellCount = ruleCells;
  FitTable(fGridHints, cols, rows, fixedRows, fDefaultHint, S::FirstNonFixedRow);
  // Added columns get empty names, which FindColIndex only matches for an empty name.
  fColNames.resize(static_cast<size_t>(cols));

  // The added rows are marked dirty when rules exist or when the row they copied was dirty.
  if (rows > oldRows && (fRuleCellCount != 0 || copiedRowDirty)) MarkColorsDirtyFrom(oldRows);

  // Rows are numbered before colours are recomputed and the columns refitted.
  NumeroterLignes();
  RecomputeAllColors();
  AutoSize();
}

// Measured against the control's size, which can differ from the tables' size while MettreAJour is
// off.
bool TMyStringGrid::CellInControl(int32_t ACol, int32_t ARow) const {
  return ACol >= 0 && ACol < fGrid->ColCount() && ARow >= 0 && ARow < fGrid->RowCount();
}

// Column 0 of the back-colour table is not the measure: each column's own length is checked,
// ACol's included.
bool TMyStringGrid::CellInTable(int32_t ACol, int32_t ARow) const {
  return ACol >= 0 && ACol < static_cast<int32_t>(fGridBackColor.size()) && ARow >= 0 &&
         ARow < static_cast<int32_t>(fGridBackColor[static_cast<size_t>(ACol)].size());
}

// -1 (no limit) for a cell outside the tables.
int32_t TMyStringGrid::TextMaxLengthAt(int32_t ACol, int32_t ARow) const {
  return CellInTable(ACol, ARow) ? fGridTextMaxLength[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] : -1;
}

// A cell outside the tables is never read-only.
bool TMyStringGrid::ReadOnlyAt(int32_t ACol, int32_t ARow) const {
  return CellInTable(ACol, ARow) && fGridReadOnly[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

template <class F>
void TMyStringGrid::WriteBlock(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const TSharedText& Text, F&& next) {
  // The ranges are half-open, c0..c1 and r0..r1. An empty range returns before syncing or
  // notifying the control.
  if (c0 >= c1 || r0 >= r1) return;
  // next() is called once per cell, row by row and left to right within a row, and each view must
  // stay valid until its row is passed to SetCellViews.
  SyncWithControl();
  // CellsWillChange takes inclusive bounds, hence c1 - 1 and r1 - 1.
  fGrid->CellsWillChange(c0, c1 - 1, r0, r1 - 1);
  // One buffer of views serves every row, holding the views of the row being built.
  std::vector<std::string_view> row(static_cast<size_t>(c1 - c0));
  // Most columns limit no cell's length: looked up once per column, not once per cell.
  std::vector<char> limited(static_cast<size_t>(c1 - c0));
  // A char per column rather than a bool vector: the flag tells whether any row in r0..r1 of that
  // column has a limit.
  for (int32_t c = c0; c < c1; ++c) limited[static_cast<size_t>(c - c0)] = static_cast<char>(LengthLimited(c, r0, r1));
  for (int32_t r = r0; r < r1; ++r) {
    for (int32_t c = c0; c < c1; ++c) {
      std::string_view value = next();
      const int32_t maxLength = limited[static_cast<size_t>(c - c0)] != 0 ? TextMaxLengthAt(c, r) : -1;
      // For example, a limit of 3 turns "12345" into "123". std::max(0, ...) makes a negative
      // limit other than -1 give an empty value. substr on the view copies nothing.
      if (maxLength != -1 && static_cast<int64_t>(value.size()) > maxLength)
        value = value.substr(0, static_cast<size_t>(std::max(0, maxLength)));
      row[static_cast<size_t>(c - c0)] = value;
    }
    // Without a text to view, short values go into their cells all the same and longer ones are
    // copied: one call per row either way, where a string and a call per cell cost as much as
    // the row numbers of a hundred thousand rows were worth.
    fGrid->SetCellViews(r, c0, Text, row);
    NoteTextsChanged(c0, c1 - 1, r);
  }
  // Taken after every row is written, so it matches the content this block left.
  fKnownContentVersion = fGrid->ContentVersion();
  // Colours and hints are reset for the block only after all texts are in.
  BlockColorsAfterWrite(c0, c1, r0, r1);
  // Set on even when it was off before the call.
  fUpdateOldCellVal = true;
}

bool TMyStringGrid::LengthLimited(int32_t ACol, int32_t AFromRow, int32_t AToRow) const {
  // An end of the range outside the tables counts as limited, so that the per-cell lookup (which
  // gives -1 there) decides. For example, rows 1..100 all at -1 give false.
  return !CellInTable(ACol, AFromRow) || !CellInTable(ACol, AToRow - 1) ||
         !fGridTextMaxLength[static_cast<size_t>(ACol)].AllAre(static_cast<size_t>(AFromRow),
                                                               static_cast<size_t>(AToRow), -1);
}

void TMyStringGrid::BlockColorsAfterWrite(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  // Without rules a cell's colour and hint do not depend on its text.
  if (!fUpdateColorsFlag) return;
  // Back colours are reset for every row in r0..r1, fixed rows included. Hints are reset only in
  // non-fixed columns and from the first non-fixed row: r0 0 with FixedRows 1 starts the hints at
  // row 1.
  const int32_t fixedCols = fGrid->FixedCols();
  const auto from = static_cast<size_t>(std::max(r0, fGrid->FixedRows()));
  for (int32_t c = c0; c < c1; ++c) {
    const auto col = static_cast<size_t>(c);
    fGridBackColor[col].AssignRange(static_cast<size_t>(r0), static_cast<size_t>(r1), fDefaultBackColor);
    if (c >= fixedCols) fGridHints[col].AssignRange(from, static_cast<size_t>(r1), fDefaultHint);
  }
}

void TMyStringGrid::WriteRowNumbers(int32_t First, int32_t Rows) {
  // Rows is an end, not a count: this numbers rows First..Rows-1 in column 0.
  if (First >= Rows) return;
  if (LengthLimited(0, First, Rows)) {
    // A length limit on the numbers: written as any block, each number cut to it.
    char digits[16];
    int32_t r = First;
    // The block is one column wide, so each row's view reaches SetCellViews before next() writes
    // the next number into digits. With no shared text, the cells hold their own copies.
    WriteBlock(0, 1, First, Rows, nullptr, [&] {
      const auto end = std::to_chars(digits, digits + sizeof digits, r++).ptr;
      return std::string_view(digits, static_cast<size_t>(end - digits));
    });
    return;
  }
  // What WriteBlock does for these cells, without a call and a note per row: numbering a
  // hundred thousand rows so cost as much as loading two of their columns.
  SyncWithControl();
  // Inclusive bounds: column 0 only, rows First..Rows-1.
  fGrid->CellsWillChange(0, 0, First, Rows - 1);
  fGrid->SetRowNumbers(0, First, Rows);
  fKnownContentVersion = fGrid->ContentVersion();
  // Only the first row goes through NoteTextsChanged. The others are noted one by one, and only
  // when column 0 has measured widths to update.
  NoteTextsChanged(0, 0, First);
  if (!fWidths.empty() && !fWidths[0].Widths.empty())
    for (int32_t r = First + 1; r < Rows; ++r) NoteTextChanged(0, r);
  BlockColorsAfterWrite(0, 1, First, Rows);
  fUpdateOldCellVal = true;
}

// Always returns a copy; it is cut only when the cell has a limit and the value exceeds it.
std::string TMyStringGrid::Shorten(int32_t ACol, int32_t ARow, std::string_view Value) const {
  const int32_t maxLength = TextMaxLengthAt(ACol, ARow);
  if (maxLength != -1 && static_cast<int64_t>(Value.size()) > maxLength) {
    return std::string(Value.substr(0, static_cast<size_t>(std::max(0, maxLength))));
  }
  return std::string(Value);
}

// Checked against the control, not the tables. Outside it the result is an empty string with a
// warning.
std::string TMyStringGrid::GetCell(int32_t ACol, int32_t ARow) {
  if (CellInControl(ACol, ARow)) return std::string(fGrid->CellText(ACol, ARow));
  M->Warning("TMyStringGrid.GetCell: bad col row : ", ACol, ARow);
  return std::string();
}

void TMyStringGrid::SetCell(int32_t ACol, int32_t ARow, const std::string& Value) {
  if (!CellInControl(ACol, ARow)) {
    M->Error("TMyStringGrid.SetCell:bad col row : ", ACol, ARow);
    return;
  }
  // The value is cut before the read-only check, but a read-only cell takes nothing: the call
  // returns with a warning.
  const std::string value = Shorten(ACol, ARow, Value);
  if (ReadOnlyAt(ACol, ARow)) {
    M->Warning("TMyStringGrid.SetCell:Trying to write in a read-only cell " + std::to_string(ACol) + " " +
               std::to_string(ARow));
    return;
  }
  PutText(ACol, ARow, value);
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
}

void TMyStringGrid::SetAuthorityCell(int32_t ACol, int32_t ARow, const std::string& Value) {
  // Unlike SetCell, read-only is not checked. fUpdateOldCellVal is off during the write and on
  // after it, whatever it was before.
  fUpdateOldCellVal = false;
  if (CheckBornes(ACol, ARow, true)) PutText(ACol, ARow, Shorten(ACol, ARow, Value));
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
  fUpdateOldCellVal = true;
}

bool TMyStringGrid::CheckBornes(int32_t ACol, int32_t ARow, bool ShowAlert) {
  // Both checks run, so a cell bad in column and row reports both errors.
  bool result = true;
  const int32_t cols = fGrid->ColCount();
  const int32_t rows = fGrid->RowCount();
  if (ACol < 0 || ACol >= cols) {
    result = false;
    if (ShowAlert) M->Error("le numero de colonne", ACol, "doit etre compris entre 0 et", cols - 1);
  }
  if (ARow < 0 || ARow >= rows) {
    result = false;
    if (ShowAlert) M->Error("le numero de ligne", ARow, "doit etre compris entre 0 et", rows - 1);
  }
  return result;
}

std::string TMyStringGrid::GetCellFromColName(const std::string& ColName, int32_t ARow) {
  // An unknown name gives -1, which GetCell then warns about and answers with an empty string.
  return GetCell(GetColIndex(ColName), ARow);
}

void TMyStringGrid::SetColName(int32_t ACol, const std::string& Name) {
  // Bounded by fColNames, which MettreAJour fits to the column count. The title goes to row 0 as
  // an authority write, so read-only does not stop it.
  if (ACol < 0 || ACol >= static_cast<int32_t>(fColNames.size())) {
    M->Error("TMyStringGrid.SetColName: trying to access a bad col");
    return;
  }
  fColNames[static_cast<size_t>(ACol)] = Name;
  SetAuthorityCell(ACol, 0, Name);
}

std::string TMyStringGrid::GetColName(int32_t ACol) const {
  if (ACol < 0 || ACol >= static_cast<int32_t>(fColNames.size())) return std::string();
  return fColNames[static_cast<size_t>(ACol)];
}

int32_t TMyStringGrid::FindColIndex(const std::string& ColName) const {
  // The first match wins: with duplicate names, the lowest index is returned.
  for (size_t i = 0; i < fColNames.size(); ++i) {
    if (fColNames[i] == ColName) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TMyStringGrid::GetColIndex(const std::string& ColName) {
  if (const int32_t index = FindColIndex(ColName); index >= 0) return index;
  M->Error("TMyStringGrid.GetColIndex : colonne n'existe pas : " + ColName);
  return -1;
}

void TMyStringGrid::SetTitles(const std::string& Titles) {
  // The titles must number the non-fixed columns: fixedCols 1 with 4 names wants 3 titles.
  // GetField counts from 1.
  const int32_t n = SM->FieldCount(Titles, ';');
  const int32_t fixedCols = fGrid->FixedCols();
  if (static_cast<int64_t>(n) + fixedCols != static_cast<int64_t>(fColNames.size())) {
    M->Error("TMyStringGrid.setTitles : donnees de titre pas a la bonne taille");
    return;
  }
  bool changed = false;
  for (int32_t i = 1; i <= n; ++i) {
    const std::string name = SM->GetField(Titles, i, ';');
    // Compared before SetColName writes the cell. Once one title differs, the || skips the
    // remaining comparisons.
    changed = changed || fGrid->CellText(fixedCols + i - 1, 0) != name;
    SetColName(fixedCols + i - 1, name);
  }
  // The columns were fitted before these titles were there: an empty grid would cut them. The
  // same titles again change nothing, and refitting a loaded answer's columns is not free.
  if (changed) AutoSize();
}

int32_t TMyStringGrid::GetColCount() const { return fGrid->ColCount(); }

void TMyStringGrid::SetColCount(int32_t Value) {
  // The same count returns early, so neither the tables nor the fit are touched.
  if (Value == fGrid->ColCount()) return;
  // The refit below fits the columns anew; a fit still waiting would be measured for nothing.
  if (fMettreAJourFlag && fAutoSizeFlag) DropFit();
  // Cell selection is off while the control changes size and back on before the tables are
  // refitted.
  fActivationSelectCell = false;
  SyncWithControl();
  fGrid->SetColCount(Value);
  fKnownContentVersion = fGrid->ContentVersion();
  const int32_t cols = std::max(0, fGrid->ColCount());
  // Width records of cut columns go; with no columns left, no row counts as numbered.
  if (static_cast<int32_t>(fWidths.size()) > cols) fWidths.resize(static_cast<size_t>(cols));
  if (cols == 0) fNumberedRows = 0;
  fActivationSelectCell = true;
  MettreAJour();
}

int32_t TMyStringGrid::GetRowCount() const { return fGrid->RowCount(); }

void TMyStringGrid::SetRowCount(int32_t Value) {
  // The count must leave at least one non-fixed row: FixedRows 1 needs Value 2 or more. This is
  // checked before the same-count early return.
  if (Value <= fGrid->FixedRows()) {
    M->Error("TMyStringGrid.SetRowCount : impossible de supprimer la premiere ligne");
    return;
  }
  if (Value == fGrid->RowCount()) return;
  if (fMettreAJourFlag && fAutoSizeFlag) DropFit();
  fActivationSelectCell = false;
  SyncWithControl();
  fGrid->SetRowCount(Value);
  fKnownContentVersion = fGrid->ContentVersion();
  const int32_t rows = std::max(0, fGrid->RowCount());
  fNumberedRows = std::min(fNumberedRows, rows);
  for (TWidthColumn& column : fWidths) {
    if (static_cast<int32_t>(column.Widths.size()) <= rows) continue;
    for (size_t r = static_cast<size_t>(rows); r < column.Widths.size(); ++r) {
      // Each cut row's width is forgotten by its column before the table shrinks.
      column.Forget(column.Widths[r]);
    }
    column.Widths.resize(static_cast<size_t>(rows));
  }
  fActivationSelectCell = true;
  MettreAJour();
}

int32_t TMyStringGrid::GetFixedCols() const { return fGrid->FixedCols(); }

void TMyStringGrid::SetFixedCols(int32_t Value) {
  fGrid->SetFixedCols(Value);
  // Uses the control's count after the set. Columns that stop being fixed are not made writable
  // again.
  for (int32_t c = 0; c < fGrid->FixedCols(); ++c) SetReadOnly(c, true);
}

int32_t TMyStringGrid::GetFixedRows() const { return fGrid->FixedRows(); }
int32_t TMyStringGrid::GetCol() const { return fGrid->Col(); }
int32_t TMyStringGrid::GetRow() const { return fGrid->Row(); }

void TMyStringGrid::SetRow(int32_t Value) {
  const int32_t rows = fGrid->RowCount();
  // An out-of-range row is clamped after a warning: with 5 rows, 9 becomes 4 and -2 becomes 0.
  if (Value < 0 || Value >= rows) {
    M->Warning("TMyStringGrid.SetRow : Bad new Row : ", Value);
    if (Value < 0) Value = 0;
    if (Value >= rows) Value = rows - 1;
  }
  const int32_t oldRow = fGrid->Row();
  // The current cell's value is saved before the move, as far as fUpdateOldCellVal allows.
  SetOldCellVal(GetCell(fGrid->Col(), fGrid->Row()));
  // A grid without any row clamps to -1, which names no row to move to.
  if (Value >= 0) fGrid->SetRow(Value);
  // The editor closes only when the row actually changes.
  if (Value != oldRow) fGrid->SetEditorMode(false);
}

int32_t TMyStringGrid::GetTopRow() const { return fGrid->TopRow(); }

void TMyStringGrid::SetTopRow(int32_t Value) {
  // A row outside FixedRows..RowCount-1 is ignored without a message.
  if (Value >= fGrid->FixedRows() && Value <= fGrid->RowCount() - 1) fGrid->SetTopRow(Value);
}

int32_t TMyStringGrid::GetWidth() const { return fGrid->Width(); }
TCanvas* TMyStringGrid::GetCanvas() const { return fGrid->Canvas(); }
TStringGrid* TMyStringGrid::GetGrid() const { return fGrid; }

std::vector<std::string> TMyStringGrid::GetRows(int32_t ARow) const { return fGrid->Rows(ARow); }

std::span<const std::string> TMyStringGrid::GetRowView(int32_t ARow) const { return fGrid->RowView(ARow); }

void TMyStringGrid::GetRowTexts(int32_t ARow, std::vector<std::string_view>& Texts) const {
  fGrid->RowTexts(ARow, Texts);
}

void TMyStringGrid::SetRows(int32_t ARow, std::span<const std::string> Values) { WriteRow(ARow, Values); }

void TMyStringGrid::SetRows(int32_t ARow, std::span<const std::string_view> Values) { WriteRow(ARow, Values); }

void TMyStringGrid::SetRows(int32_t ARow, std::span<const std::string_view> Values, const TSharedText& Text) {
  WriteRow(ARow, Values, Text);
}

template <class TText>
void TMyStringGrid::WriteRow(int32_t ARow, std::span<const TText> Values, const TSharedText& Text) {
  SyncWithControl();
  // Views come with their shared text; strings are passed to the control as they are.
  if constexpr (std::is_same_v<TText, std::string_view>) {
    fGrid->SetRows(ARow, Values, Text);
  } else {
    fGrid->SetRows(ARow, Values);
  }
  fKnownContentVersion = fGrid->ContentVersion();
  // For example, 5 columns and 3 values note columns 0..2. Nothing is noted for a row outside the
  // control.
  if (ARow >= 0 && ARow < fGrid->RowCount()) {
    const int32_t written = std::min(fGrid->ColCount(), static_cast<int32_t>(Values.size()));
    NoteTextsChanged(0, written - 1, ARow);
    if (fRuleCellCount != 0) MarkColorsDirty(ARow);  // written without recolouring
  }
  // Rules run on the control's current row, not on ARow.
  ExecuteColorConstraintsOnRow(fGrid->Row());
}

void TMyStringGrid::SetReadOnly(int32_t ACol, bool ReadOnly) {
  if (ACol < 0 || ACol >= static_cast<int32_t>(fGridReadOnly.size())) {
    M->Error("TMyStringGrid.SetReadOnly: bad col : ", ACol);
    return;
  }
  TCellColumn<bool>& column = fGridReadOnly[static_cast<size_t>(ACol)];
  // Every row of the column takes the flag, fixed rows included.
  column.Assign(column.size(), ReadOnly);
}

void TMyStringGrid::SetOldCellVal(const std::string& Value) {
  if (fUpdateOldCellVal) fOldCellVal = Value;
}

void TMyStringGrid::SetActivationTraitements(bool On) {
  // All five flags move together; fAutoSizeFlag is not among them.
  fOnChangeFlag = On;
  fUpdateColorsFlag = On;
  fMettreAJourFlag = On;
  fUpdateOldCellVal = On;
  fActivationSelectCell = On;
}

void TMyStringGrid::EmptyFromText() {
  const int32_t cols = fGrid->ColCount();
  const int32_t rows = fGrid->RowCount();
  const int32_t fixedRows = fGrid->FixedRows();
  // The one-block path is taken only when no cell has rules and the tables cover the control's
  // last cell. Otherwise each cell goes through SetAuthorityCell, so colours and rules run per
  // cell. Neither path heeds read-only.
  if (fRuleCellCount == 0 && !fHasExternalRules && CellInTable(cols - 1, rows - 1)) {
    WriteBlock(fGrid->FixedCols(), cols, fixedRows, rows, nullptr, [] { return std::string_view(); });
    return;
  }
  for (int32_t c = fGrid->FixedCols(); c < cols; ++c) {
    for (int32_t r = fixedRows; r < rows; ++r) SetAuthorityCell(c, r, kEmpty);
  }
}

void TMyStringGrid::Clear() { EmptyFromText(); }

void TMyStringGrid::CopyFont(const TFont* Source, TFont* Destination) {
  // A null on either side leaves everything unchanged.
  if (Source == nullptr || Destination == nullptr) return;
  Destination->AssignLook(*Source);
}

// ===== loading ==========================================================================

void TMyStringGrid::LoadLinesFromString(const std::string& Text, char Separator, TProcedureCallback Callback) {
  LoadLines(Text, nullptr, Separator, std::move(Callback));
}

void TMyStringGrid::LoadLinesFromText(const TSharedText& Text, char Separator, TProcedureCallback Callback) {
  static const std::string kNone;
  // A null text loads as the empty text.
  LoadLines(Text ? *Text : kNone, Text, Separator, std::move(Callback));
}

void TMyStringGrid::LoadLines(const std::string& Text, TSharedText Shared, char Separator,
                              TProcedureCallback Callback) {
  const int32_t fixedCols = fGrid->FixedCols();
  const int32_t cols = fGrid->ColCount();
  const int32_t width = cols - fixedCols;
  // The values fill only non-fixed columns, so a grid with none takes nothing.
  if (width <= 0) {
    M->Error("TMyStringGrid.LoadLinesFromString: la grille n'a pas de colonne non fixe");
    return;
  }
  // The values: cut at every separator; the empty text has none.
  const int64_t count = Text.empty() ? 0 : 1 + static_cast<int64_t>(CountByte(Text, Separator));
  // A load that writes every data cell in one block ends with the same cells without emptying
  // them first; emptying a 100,000-row grid cost a third of loading the next answer.
  const bool writesEveryCell = count > 0 && count % width == 0 && fGrid->FixedRows() + count / width <= INT32_MAX &&
                               Callback == nullptr && fRuleCellCount == 0 && !fHasExternalRules;
  // Clear runs before the count is checked, so a bad count still empties the grid. For example,
  // width 3 and count 7 report an error and leave the row count as it was.
  if (!writesEveryCell) Clear();

  if (count > 0 && count % width != 0) {
    M->Error("TMyStringGrid.LoadLinesFromString: ", count, " doit etre multiple de ", width);
    return;
  }
  // At least one data row, so the empty text leaves one empty row.
  const int64_t dataRows = std::max<int64_t>(1, count / width);
  const int64_t rowCount = fGrid->FixedRows() + dataRows;
  if (rowCount > INT32_MAX) {
    M->Error("TMyStringGrid.LoadLinesFromString: trop de lignes : ", dataRows);
    return;
  }
  // This refits the tables through MettreAJour when its flag is on.
  SetRowCount(static_cast<int32_t>(rowCount));

  const int32_t fixedRows = fGrid->FixedRows();
  const int64_t filled = count / width;
  // Needs the tables to reach the last cell written, which fails while MettreAJour is off and the
  // tables lag. filled 0 checks row fixedRows - 1.
  const bool inOneBlock = Callback == nullptr && fRuleCellCount == 0 && !fHasExternalRules &&
                          CellInTable(cols - 1, fixedRows + static_cast<int32_t>(filled) - 1);
  // Written in one block, the cells view one copy of the answer rather than each holding its
  // own: loading then touches about the answer's size of fresh memory, not four times it.
  TSharedText held;
  std::string_view text(Text);
  if (inOneBlock && !Text.empty()) {
    // A shared text is viewed as it is. A plain string is copied once into room reserved and
    // advised before the append writes it.
    if (Shared) {
      held = std::move(Shared);
    } else {
      auto copy = std::make_shared<TBigText>();
      copy->reserve(Text.size());
      AdviseHugePages(copy->data(), copy->capacity());  // before the copy touches its pages
      copy->append(Text);
      held = std::move(copy);
    }
    // From here the cut values view held, which the cells then keep alive.
    text = *held;
  }
  TFieldCutter values(text, Separator);
  const auto next = [&] { return values.Next(); };
  if (inOneBlock) {
    WriteBlock(fixedCols, cols, fixedRows, fixedRows + static_cast<int32_t>(filled), held, next);
    return;
  }
  // The per-cell path copies each value into a string of its own, and the callback runs after
  // every row.
  for (int64_t k = 0; k < filled; ++k) {
    const int32_t row = fixedRows + static_cast<int32_t>(k);
    for (int32_t c = fixedCols; c < cols; ++c) SetAuthorityCell(c, row, std::string(next()));
    if (Callback != nullptr) Callback();
  }
}

int64_t TMyStringGrid::PrepareLoad(int32_t ACols, size_t Bytes, std::string_view Sample, char Separator) {
  const int32_t width = ACols - fGrid->FixedCols();
  // A zero size tells the control to drop any cells it had made ready.
  if (Bytes == 0) fGrid->PrepareCells(0, 0, 0);
  if (width <= 0 || Bytes == 0 || Sample.empty()) return 0;
  // Values per byte as in the sample; room for a sixteenth more, the sample's values being
  // perhaps shorter than most.
  const double values = static_cast<double>(Bytes) * static_cast<double>(CountByte(Sample, Separator) + 1) /
                        static_cast<double>(Sample.size());
  // For example, Bytes 1,000,000 and a 100-byte sample with 9 separators give 100,000 values.
  // Width 4 with 1 fixed row gives 25,001 rows, and PrepareCells gets 1,562 spare.
  const double rows = static_cast<double>(fGrid->FixedRows()) + values / width;
  // Rows plus the sixteenth spare must fit in int32, or nothing is prepared and 0 is returned.
  if (rows * 17 / 16 >= INT32_MAX) return 0;
  const auto expected = static_cast<int32_t>(rows);
  fGrid->PrepareCells(ACols, expected, expected / 16);
  return expected;
}

void TMyStringGrid::DeleteLine(int32_t Pos) {
  // Fixed rows cannot be deleted, nor rows past the last.
  if (Pos < fGrid->FixedRows() || Pos > fGrid->RowCount() - 1) {
    M->Error("TMyStringGrid.DeleteLine: bad Row Position ", Pos);
    return;
  }
  SyncWithControl();
  // The control loses the row first. Every table then loses the same row, so the tables and the
  // control stay aligned row for row.
  fGrid->DeleteRow(Pos);
  fKnownContentVersion = fGrid->ContentVersion();
  NoteRowRemoved(Pos);

  const int32_t fixedCols = fGrid->FixedCols();
  RemoveTableRow(fGridBackColor, Pos, fixedCols);
  for (size_t c = 0; c < fGridFont.size(); ++c) {
    TFontColumn& column = fGridFont[c];
    if (static_cast<int32_t>(c) >= fixedCols) {
      // Fonts follow RemoveTableRow's rule: moved up in non-fixed columns, last entry dropped in
      // fixed ones.
      column.MoveLooksUp(static_cast<size_t>(Pos));
    } else {
      column.PopBack();
    }
  }
  RemoveTableRow(fGridTextMaxLength, Pos, fixedCols);
  RemoveTableRow(fGridMaxDecimalDigits, Pos, fixedCols);
  RemoveTableRow(fGridReadOnly, Pos, fixedCols);
  RemoveTableRow(fGridHiddenChars, Pos, fixedCols);
  RemoveTableRow(fGridAuthorizedChar, Pos, fixedCols);
  RemoveTableRow(fGridDefaultValue, Pos, fixedCols);
  RemoveTableRow(fGridMaxValue, Pos, fixedCols);
  RemoveTableRow(fGridMinValue, Pos, fixedCols);
  RemoveTableRow(fGridColorConstraints, Pos, fixedCols);
  RemoveTableRow(fGridHints, Pos, fixedCols);
  // The removed row may have held rules, so they are counted again; with a count of 0 there were
  // none to lose.
  if (fRuleCellCount != 0) RecountRules();

  // Re-clamps the current row, which the deletion may have left past the end.
  SetRow(fGrid->Row());
  NumeroterLignes();
}

// ===== per-cell attributes ================================================================

bool TMyStringGrid::CheckAttributeCell(const char* Operation, int32_t ACol, int32_t ARow) {
  // Checked against the tables, so while MettreAJour lags the control, a visible cell can be
  // refused.
  if (CellInTable(ACol, ARow)) return true;
  M->Error(std::string("TMyStringGrid.") + Operation + ": bad col row : ", ACol, ARow);
  return false;
}

TColor TMyStringGrid::GetCellBackColor(int32_t ACol, int32_t ARow) {
  // The getters answer a bad cell with a neutral value after the error: the default colour, null,
  // empty, -1 or false.
  if (!CheckAttributeCell("GetCellBackColor", ACol, ARow)) return fDefaultBackColor;
  return fGridBackColor[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

TFont* TMyStringGrid::GetCellFont(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellFont", ACol, ARow)) return nullptr;
  return fGridFont[static_cast<size_t>(ACol)].Object(static_cast<size_t>(ARow));
}

const std::string& TMyStringGrid::GetCellHint(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellHint", ACol, ARow)) return kEmpty;
  return fGridHints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellHint(int32_t ACol, int32_t ARow, const std::string& Hint) {
  if (!CheckAttributeCell("SetCellHint", ACol, ARow)) return;
  fGridHints[static_cast<size_t>(ACol)].Set(static_cast<size_t>(ARow), Hint);
  // The row's colours must be recomputed to show the new hint.
  MarkColorsDirty(ARow);
}

int32_t TMyStringGrid::GetCellTextMaxLength(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellTextMaxLength", ACol, ARow)) return -1;
  return fGridTextMaxLength[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellTextMaxLength(int32_t ACol, int32_t ARow, int32_t MaxLength) {
  if (!CheckAttributeCell("SetCellTextMaxLength", ACol, ARow)) return;
  fGridTextMaxLength[static_cast<size_t>(ACol)].Set(static_cast<size_t>(ARow), MaxLength);
  // In column 0, a limit on a row below fNumberedRows lowers it to that row. Row 0, and rows at or
  // past it, leave it as it is.
  if (ACol == 0 && ARow >= 1 && ARow < fNumberedRows) fNumberedRows = ARow;
}

bool TMyStringGrid::GetCellReadOnly(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellReadOnly", ACol, ARow)) return false;
  return fGridReadOnly[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellReadOnly(int32_t ACol, int32_t ARow, bool ReadOnly) {
  if (!CheckAttributeCell("SetCellReadOnly", ACol, ARow)) return;
  fGridReadOnly[static_cast<size_t>(ACol)].Set(static_cast<size_t>(ARow), ReadOnly);
}

const std::string& TMyStringGrid::GetCellAuthorizedChar(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellAuthorizedChar", ACol, ARow)) return kEmpty;
  return fGridAuthorizedChar[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellAuthorizedChar(int32_t ACol, int32_t ARow, const std::string& Chars) {
  if (!CheckAttributeCell("SetCellAuthorizedChar", ACol, ARow)) return;
  fGridAuthorizedChar[static_cast<size_t>(ACol)].Set(static_cast<size_t>(ARow), Chars);
}

void TMyStringGrid::AddColorConstraint(int32_t ACol, int32_t ARow,
                                       const TQuadrupletTypeSimpleColorHintContrainte& Rule) {
  if (!CheckAttributeCell("AddColorConstraint", ACol, ARow)) return;
  TCellColumn<TColorConstraintList>& column = fGridColorConstraints[static_cast<size_t>(ACol)];
  // The list is copied, extended and set back. The count rises only when the list was empty, so
  // fRuleCellCount counts cells with rules, not rules.
  TColorConstraintList rules = column[static_cast<size_t>(ARow)];
  if (rules.empty()) ++fRuleCellCount;
  rules.push_back(Rule);
  column.Set(static_cast<size_t>(ARow), rules);
  // Once set, the external-rule flag stays on; later loads then always take the per-cell path.
  if (Rule.TheTypeSimple == tsSpecificColorByExternalFunction) fHasExternalRules = true;
  MarkColorsDirty(ARow);
}

const TColorConstraintList& TMyStringGrid::GetColorConstraints(int32_t ACol, int32_t ARow) {
  // A bad cell gets the shared empty list.
  if (!CheckAttributeCell("GetColorConstraints", ACol, ARow)) return kNoRules;
  return fGridColorConstraints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}
