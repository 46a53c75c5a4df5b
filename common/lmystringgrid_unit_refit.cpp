// The typed grid's refit: numbering, colour rules and column fitting, each redoing only
// what changed since it last ran.
#include "lmystringgrid_unit.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QScrollBar>

#include "ltrace_unit.h"

// ===== numbered rows ======================================================================

void TMyStringGrid::NumeroterLignes() {
  if (!fNumerotationFlag) return;
  fActivationSelectCell = false;
  SyncWithControl();
  const int32_t rows = fGrid->RowCount();
  // Rows that already hold their number would be rewritten with the same text, and their
  // colours recomputed: skip them, recolouring only the number cells not known to hold
  // what a recolouring gives.
  int32_t first = 1;
  const bool colorsFollow = !fHasExternalRules && fCleanBackColor == fDefaultBackColor && fCleanHint == fDefaultHint &&
                            fCleanFixedCols == fGrid->FixedCols() && fCleanFixedRows == fGrid->FixedRows();
  if (fGrid->ColCount() > 0 && (!fUpdateColorsFlag || colorsFollow)) {
    first = std::max(1, std::min(fNumberedRows, rows));
    if (fUpdateColorsFlag) {
      for (int32_t r = std::max(1, fColorsDirtyFrom); r < first; ++r) RecolourCell(0, r);
      for (const int32_t r : fColorsDirtyRows) {
        if (r >= 1 && r < first && r < fColorsDirtyFrom) RecolourCell(0, r);
      }
    }
  }
  if (first < rows && fGrid->FixedCols() >= 1 && fRuleCellCount == 0 && !fHasExternalRules &&
      CellInTable(0, rows - 1)) {
    // The number cells in one block, as writing them one by one leaves them: without rules a
    // fixed cell's colour is the default whatever its text, and its hint is left alone.
    WriteRowNumbers(first, rows);
  } else {
    for (int32_t r = first; r < rows; ++r) SetAuthorityCell(0, r, std::to_string(r));
  }
  if (rows > 1) fUpdateOldCellVal = true;  // as the skipped writes would have left it
  fNumberedRows = fGrid->ColCount() > 0 ? std::max(0, rows) : 0;
  fActivationSelectCell = true;
}

// ===== text bookkeeping ===================================================================

void TMyStringGrid::SyncWithControl() {
  const uint64_t version = fGrid->ContentVersion();
  if (version != fKnownContentVersion) {
    // Someone changed the control behind the wrapper: trust nothing known of its texts.
    ForgetTextKnowledge();
    fKnownContentVersion = version;
  }
}

void TMyStringGrid::ForgetTextKnowledge() {
  fNumberedRows = 0;
  fWidths.clear();
  if (fRuleCellCount != 0) MarkAllColorsDirty();  // rules read the texts
}

void TMyStringGrid::PutText(int32_t ACol, int32_t ARow, std::string Value) {
  SyncWithControl();
  fGrid->SetCells(ACol, ARow, std::move(Value));
  fKnownContentVersion = fGrid->ContentVersion();
  NoteTextChanged(ACol, ARow);
  // Writers recolour the cell they wrote, unless the switches are off.
  if (!fUpdateColorsFlag && fRuleCellCount != 0) MarkColorsDirty(ARow);
}

void TMyStringGrid::NoteTextsChanged(int32_t AFromCol, int32_t ALastCol, int32_t ARow) {
  if (AFromCol <= 0 && 0 <= ALastCol && ARow >= 1 && ARow < fNumberedRows) fNumberedRows = ARow;
  // Widths are known only of columns measured since their texts last changed.
  const int32_t last = std::min(ALastCol, static_cast<int32_t>(fWidths.size()) - 1);
  for (int32_t c = std::max(0, AFromCol); c <= last; ++c) {
    if (!fWidths[static_cast<size_t>(c)].Widths.empty()) NoteTextChanged(c, ARow);
  }
}

void TMyStringGrid::NoteTextChanged(int32_t ACol, int32_t ARow) {
  if (ACol == 0 && ARow >= 1 && ARow < fNumberedRows) fNumberedRows = ARow;
  if (ACol < 0 || ACol >= static_cast<int32_t>(fWidths.size())) return;
  TWidthColumn& column = fWidths[static_cast<size_t>(ACol)];
  if (ARow < 0 || ARow >= static_cast<int32_t>(column.Widths.size())) return;
  int32_t& width = column.Widths[static_cast<size_t>(ARow)];
  if (width < 0) return;  // already waiting to be measured
  column.Forget(width);
  width = -1;
  column.Pending.push_back(ARow);
}

void TMyStringGrid::NoteRowRemoved(int32_t ARow) {
  // Row 0 included: removing it moves row 1 and every numbered row below it.
  if (ARow >= 0 && ARow < fNumberedRows) fNumberedRows = ARow;
  // Attributes move up with their rows: what was clean stays clean, one row higher.
  if (ARow >= 0 && ARow < fColorsDirtyFrom && fColorsDirtyFrom != INT32_MAX) --fColorsDirtyFrom;
  std::erase(fColorsDirtyRows, ARow);
  for (int32_t& r : fColorsDirtyRows) {
    if (r > ARow) --r;
  }
  for (TWidthColumn& column : fWidths) {
    if (ARow < 0 || ARow >= static_cast<int32_t>(column.Widths.size())) continue;
    column.Forget(column.Widths[static_cast<size_t>(ARow)]);
    column.Widths.erase(column.Widths.begin() + ARow);
    std::vector<int32_t> pending;
    pending.reserve(column.Pending.size());
    for (int32_t r : column.Pending) {
      if (r < ARow)
        pending.push_back(r);
      else if (r > ARow)
        pending.push_back(r - 1);
    }
    column.Pending = std::move(pending);
  }
}

// ===== colours ==========================================================================

// Whether every cell holds what a full recolouring would give it now.
bool TMyStringGrid::ColorsClean() const {
  if (fHasExternalRules) return false;
  const int32_t rowCount = fGrid->RowCount();
  if (fColorsDirtyFrom < rowCount) return false;
  for (const int32_t r : fColorsDirtyRows) {
    if (r < rowCount) return false;
  }
  if (fCleanBackColor != fDefaultBackColor || fCleanHint != fDefaultHint) return false;
  if (fCleanFixedCols != fGrid->FixedCols() || fCleanFixedRows != fGrid->FixedRows()) return false;
  const auto cols = static_cast<size_t>(std::max(0, fGrid->ColCount()));
  const auto rows = static_cast<size_t>(std::max(0, rowCount));
  if (fGridBackColor.size() != cols || fGridHints.size() != cols) return false;
  return cols == 0 || (fGridBackColor[0].size() == rows && fGridHints[0].size() == rows);
}

bool TMyStringGrid::ColorsUnchangedByRecompute() const { return fRuleCellCount == 0 && ColorsClean(); }

void TMyStringGrid::MarkColorsDirty(int32_t ARow) {
  if (ARow < 0 || ARow >= fColorsDirtyFrom) return;
  if (!fColorsDirtyRows.empty() && fColorsDirtyRows.back() == ARow) return;
  fColorsDirtyRows.push_back(ARow);
  // Past a quarter of the rows, recolouring them all costs no more than sorting the list.
  if (fColorsDirtyRows.size() > 64 + static_cast<size_t>(std::max(0, fGrid->RowCount())) / 4) {
    fColorsDirtyRows.clear();
    MarkAllColorsDirty();
  }
}

bool TMyStringGrid::RowColorsDirty(int32_t ARow) const {
  return ARow >= fColorsDirtyFrom ||
         std::find(fColorsDirtyRows.begin(), fColorsDirtyRows.end(), ARow) != fColorsDirtyRows.end();
}

void TMyStringGrid::RecolourCell(int32_t ACol, int32_t ARow) {
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
}

void TMyStringGrid::RecomputeAllColors() {
  if (!fUpdateColorsFlag || ColorsClean()) return;
  const int32_t rows = fGrid->RowCount();
  const int32_t cols = fGrid->ColCount();
  const bool sameDefaults = fCleanBackColor == fDefaultBackColor && fCleanHint == fDefaultHint &&
                            fCleanFixedCols == fGrid->FixedCols() && fCleanFixedRows == fGrid->FixedRows();
  if (fHasExternalRules || !sameDefaults || fColorsDirtyFrom <= 0) {
    InitColors();
    ExecuteColorConstraints();
  } else {
    // Only the rows whose cells, rules or hints changed since the last recolouring.
    std::vector<int32_t> dirty = std::move(fColorsDirtyRows);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    const int32_t from = fColorsDirtyFrom;
    for (const int32_t r : dirty) {
      if (r >= from || r >= rows) break;
      for (int32_t c = 0; c < cols; ++c) RecolourCell(c, r);
    }
    for (int32_t r = from; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) RecolourCell(c, r);
    }
  }
  if (!fHasExternalRules) {
    fColorsDirtyFrom = INT32_MAX;
    fColorsDirtyRows.clear();
    fCleanBackColor = fDefaultBackColor;
    fCleanHint = fDefaultHint;
    fCleanFixedCols = fGrid->FixedCols();
    fCleanFixedRows = fGrid->FixedRows();
  }
}

void TMyStringGrid::RecountRules() {
  fRuleCellCount = 0;
  fHasExternalRules = false;
  for (const auto& column : fGridColorConstraints) {
    fRuleCellCount +=
        static_cast<int64_t>(column.CountIf([](const TColorConstraintList& rules) { return !rules.empty(); }));
    if (column.CountIf([](const TColorConstraintList& rules) {
          return std::any_of(rules.begin(), rules.end(), [](const TQuadrupletTypeSimpleColorHintContrainte& rule) {
            return rule.TheTypeSimple == tsSpecificColorByExternalFunction;
          });
        }) != 0) {
      fHasExternalRules = true;
    }
  }
}

void TMyStringGrid::InitColors() {
  if (!fUpdateColorsFlag || ColorsUnchangedByRecompute()) return;
  // What the cell-by-cell reset gives, a column at a time.
  for (TCellColumn<TColor>& column : fGridBackColor) column.Assign(column.size(), fDefaultBackColor);
  if (fRuleCellCount != 0) MarkAllColorsDirty();  // the rules' colours are gone until they run again
}

void TMyStringGrid::InitColors(int32_t ACol, int32_t ARow) {
  if (!fUpdateColorsFlag) return;
  if (!CellInTable(ACol, ARow)) {
    M->Error("TMyStringGrid.InitColors: Bad Params ", ACol, ARow);
    return;
  }
  const auto c = static_cast<size_t>(ACol);
  const auto r = static_cast<size_t>(ARow);
  fGridBackColor[c].Set(r, fDefaultBackColor);
  // A ruled cell no longer shows its rules' colour until they run again.
  if (!fGridColorConstraints[c][r].empty()) MarkColorsDirty(ARow);
}

void TMyStringGrid::InitColColorConstraints() {
  if (fRuleCellCount != 0 || fHasExternalRules) MarkAllColorsDirty();
  for (auto& column : fGridColorConstraints) column.Assign(column.size(), TColorConstraintList());
  fRuleCellCount = 0;
  fHasExternalRules = false;
}

void TMyStringGrid::ExecuteColorConstraints() {
  if (!fUpdateColorsFlag || ColorsUnchangedByRecompute()) return;
  const int32_t cols = fGrid->ColCount();
  for (int32_t c = 0; c < cols; ++c) ExecuteColorConstraints(c);
}

void TMyStringGrid::ExecuteColorConstraints(int32_t ACol) {
  if (ACol < 0 || ACol >= static_cast<int32_t>(fGridBackColor.size())) {
    M->Error("TMyStringGrid.ExecuteColorconstraints: Bad Params col ", ACol);
    return;
  }
  const int32_t rows = fGrid->RowCount();
  const auto c = static_cast<size_t>(ACol);
  const int32_t tableRows = static_cast<int32_t>(fGridBackColor[c].size());
  if (fUpdateColorsFlag && ACol >= fGrid->FixedCols() && rows <= tableRows &&
      fGridColorConstraints[c].CountIf([](const TColorConstraintList& rules) { return !rules.empty(); }) == 0) {
    // A column without rules: its non-fixed hints go back to the default, nothing more.
    for (int32_t r = 0; r < std::min(rows, fGrid->FixedRows()); ++r) ExecuteColorConstraints(ACol, r);
    const auto from = static_cast<size_t>(std::max(0, std::min(rows, fGrid->FixedRows())));
    fGridHints[c].AssignRange(from, static_cast<size_t>(std::max(0, rows)), fDefaultHint);
    return;
  }
  for (int32_t r = 0; r < rows; ++r) ExecuteColorConstraints(ACol, r);
}

void TMyStringGrid::ExecuteColorConstraints(int32_t ACol, int32_t ARow) {
  if (!fUpdateColorsFlag) return;
  if (ACol < 0 || ACol >= static_cast<int32_t>(fGridBackColor.size())) {
    M->Error("TMyStringGrid.ExecuteColorconstraints: Bad Params Col ", ACol);
    return;
  }
  if (ARow < 0 || ARow >= static_cast<int32_t>(fGridBackColor[static_cast<size_t>(ACol)].size())) {
    M->Error("TMyStringGrid.ExecuteColorconstraints: Bad Params Row ", ARow);
    return;
  }
  if (ACol < fGrid->FixedCols() || ARow < fGrid->FixedRows()) return;
  const auto c = static_cast<size_t>(ACol);
  const auto r = static_cast<size_t>(ARow);
  fGridHints[c].Set(r, fDefaultHint);
  if (fGridColorConstraints[c][r].empty()) return;
  // Copy: a rule's function or the text check may open a message box, whose event loop
  // can reach this grid.
  const TColorConstraintList rules = fGridColorConstraints[c][r];
  for (const TQuadrupletTypeSimpleColorHintContrainte& rule : rules) {
    if (rule.TheTypeSimple == tsSpecificColorByExternalFunction) {
      if (rule.TheCallbackExternalColorConstraint == nullptr) continue;  // nothing to ask
      const TColor color = rule.TheCallbackExternalColorConstraint(ACol, ARow);
      if (color != clNone && CellInTable(ACol, ARow)) fGridBackColor[c].Set(r, color);
    } else if (SM->CheckType(GetCell(ACol, ARow), rule.TheTypeSimple) && CellInTable(ACol, ARow)) {
      fGridBackColor[c].Set(r, rule.TheColor);
      const std::string& cellHint = fGridHints[c][r];
      fGridHints[c].Set(r, cellHint.empty() ? rule.TheHint : cellHint + "-" + rule.TheHint);
    }
  }
}

void TMyStringGrid::ExecuteColorConstraintsOnRow(int32_t ARow) {
  if (ARow < 0 || ARow >= fGrid->RowCount()) {
    M->Error("TMyStringGrid.UpdateRowColors: Bad Params Row ", ARow);
    return;
  }
  const int32_t cols = fGrid->ColCount();
  for (int32_t c = 0; c < cols; ++c) {
    InitColors(c, ARow);
    ExecuteColorConstraints(c, ARow);
  }
}

// ===== column widths ======================================================================

int32_t TMyStringGrid::NaturalColumnWidth(int32_t ACol, TCanvas* Canvas) {
  const int32_t rows = std::max(0, fGrid->RowCount());
  TWidthColumn& column = fWidths[static_cast<size_t>(ACol)];
  const auto oldRows = static_cast<int32_t>(column.Widths.size());
  if (oldRows > rows) {
    for (int32_t r = rows; r < oldRows; ++r) {
      column.Forget(column.Widths[static_cast<size_t>(r)]);
    }
    column.Widths.resize(static_cast<size_t>(rows));
  } else if (oldRows < rows) {
    column.Widths.resize(static_cast<size_t>(rows), -1);
    for (int32_t r = oldRows; r < rows; ++r) column.Pending.push_back(r);
  }
  for (int32_t r : column.Pending) {
    if (r >= rows) continue;
    int32_t& width = column.Widths[static_cast<size_t>(r)];
    if (width >= 0) continue;
    width = MeasureText(fGrid->CellText(ACol, r), Canvas);
    column.Learn(width);
  }
  column.Pending.clear();
  if (column.MaxStale) {
    column.MaxKnown = CONST_COLON_MIN_SIZE;
    column.AtMax = 0;
    column.MaxStale = false;
    for (int32_t width : column.Widths) column.Learn(width);
  }
  return column.MaxKnown;
}

// Measuring through the font engine costs microseconds; lists repeat their dates, codes and
// amounts a great deal, and texts that differ only in their digits mostly measure alike. The
// memo is bounded and belongs to one canvas and font.
int32_t TMyStringGrid::MeasureText(std::string_view Text, TCanvas* Canvas) {
  if (Text.empty()) return fEmptyTextWidth;
  // Looked up by key alone: a text is its own key unless its digits may be folded, and most
  // texts of a list are new numbers, dates and amounts that only their key finds.
  Canvas->TextWidthKey(Text, fMeasuredKey);
  if (const auto it = fWidthMemo.find(fMeasuredKey); it != fWidthMemo.end()) return it->second;
  fMeasured.assign(Text);
  const int32_t width = Canvas->TextWidth(fMeasured);
  if (fWidthMemo.size() >= kWidthMemoCapacity) fWidthMemo.clear();
  fWidthMemo.emplace(fMeasuredKey, width);
  return width;
}

// ===== column fitting put off =============================================================

struct TMyStringGrid::TFitRequest {
  TMyStringGrid* Owner = nullptr;  // null once the wrapper is gone
  TStringGrid* Grid = nullptr;
  TCanvas* Canvas = nullptr;
  int64_t GridWidth = 0;
  int32_t Scroll = 0;
  int32_t Cols = 0;
  int32_t Rows = 0;
  int32_t EmptyWidth = 0;
  std::vector<std::vector<bool>> Changed;  // [col][row]: written since the request
  std::vector<int32_t> ChangedWidest;      // per column: the widest text those cells had
};

TMyStringGrid::TFitHolder::~TFitHolder() {
  if (Request) Request->Owner = nullptr;
}

bool TMyStringGrid::CanPutFitOff() const {
  return !fGrid->isVisible() && !fGrid->EditorMode() && fGrid->horizontalScrollBar()->value() == 0;
}

void TMyStringGrid::PutFitOff(TCanvas* Canvas, int32_t Scroll, int32_t Cols) {
  auto request = std::make_shared<TFitRequest>();
  request->Owner = this;
  request->Grid = fGrid;
  request->Canvas = Canvas;
  request->GridWidth = fGrid->Width();
  request->Scroll = Scroll;
  request->Cols = Cols;
  request->Rows = std::max(0, fGrid->RowCount());
  request->EmptyWidth = fEmptyTextWidth;
  request->Changed.assign(static_cast<size_t>(Cols), std::vector<bool>(static_cast<size_t>(request->Rows)));
  request->ChangedWidest.assign(static_cast<size_t>(Cols), INT32_MIN);
  fFit.Request = request;
  TFitRequest* raw = request.get();
  fGrid->SetPendingFit([request] { Settle(*request); },
                       [raw](int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow) {
                         NoteCellsChanging(*raw, AFromCol, ALastCol, AFromRow, ALastRow);
                       });
}

void TMyStringGrid::DropFit() {
  if (fFit.Request) fFit.Request->Owner = nullptr;
  fFit.Request.reset();
  fGrid->SetPendingFit(nullptr, nullptr);
}

// The width of a text as the request sees it: known to the wrapper, or measured now.
static int32_t RequestTextWidth(TMyStringGrid* Owner, TCanvas* Canvas, int32_t EmptyWidth, std::string_view Text,
                                int32_t Known, int32_t (TMyStringGrid::*Measure)(std::string_view, TCanvas*)) {
  if (Known >= 0) return Known;
  if (Text.empty()) return EmptyWidth;
  return Owner != nullptr ? (Owner->*Measure)(Text, Canvas) : Canvas->TextWidth(std::string(Text));
}

void TMyStringGrid::NoteCellsChanging(TFitRequest& Request, int32_t AFromCol, int32_t ALastCol, int32_t AFromRow,
                                      int32_t ALastRow) {
  const int32_t lastRow = std::min(ALastRow, Request.Rows - 1);
  const int32_t firstRow = std::max(0, AFromRow);
  if (firstRow > lastRow) return;
  // Rows added and not written since are empty: their cells are as wide as the empty text,
  // known without reading them (a load into new rows writes a hundred thousand such rows).
  for (int32_t c = std::max(0, AFromCol); c <= ALastCol && c < Request.Cols && c < Request.Grid->ColCount(); ++c) {
    const auto col = static_cast<size_t>(c);
    const int32_t emptyFrom = std::max(firstRow, std::min(lastRow + 1, Request.Grid->EmptyRowsFrom(c)));
    std::vector<bool>& changed = Request.Changed[col];
    const std::vector<int32_t>* known =
        Request.Owner != nullptr && col < Request.Owner->fWidths.size() ? &Request.Owner->fWidths[col].Widths : nullptr;
    const auto knownAt = [&](int32_t r) {
      return known != nullptr && static_cast<size_t>(r) < known->size() ? (*known)[static_cast<size_t>(r)] : -1;
    };
    int32_t& widest = Request.ChangedWidest[col];
    int32_t last = lastRow;
    if (known == nullptr || known->size() <= static_cast<size_t>(emptyFrom)) {
      // Empty, and no width known: the rows told for the first time widen to the empty text.
      const auto from = changed.begin() + emptyFrom;
      const auto to = changed.begin() + lastRow + 1;
      if (std::find(from, to, false) != to) {
        std::fill(from, to, true);
        widest = std::max(widest, Request.EmptyWidth);
      }
      last = emptyFrom - 1;
    }
    for (int32_t r = firstRow; r <= last; ++r) {
      const auto row = static_cast<size_t>(r);
      if (changed[row]) continue;
      changed[row] = true;
      const int32_t k = knownAt(r);
      const int32_t width = r >= emptyFrom && k < 0
                                ? Request.EmptyWidth
                                : RequestTextWidth(Request.Owner, Request.Canvas, Request.EmptyWidth,
                                                   Request.Grid->CellText(c, r), k, &TMyStringGrid::MeasureText);
      widest = std::max(widest, width);
    }
  }
}

void TMyStringGrid::Settle(TFitRequest& Request) {
  TMyStringGrid* owner = Request.Owner;
  if (owner != nullptr) {
    owner->fFit.Request.reset();
    if (owner->fWidths.size() < static_cast<size_t>(Request.Cols))
      owner->fWidths.resize(static_cast<size_t>(Request.Cols));
  }
  std::vector<int32_t> w(static_cast<size_t>(Request.Cols));
  for (int32_t c = 0; c < Request.Cols; ++c) {
    const auto col = static_cast<size_t>(c);
    if (owner != nullptr && Request.ChangedWidest[col] == INT32_MIN) {
      w[col] = owner->NaturalColumnWidth(c, Request.Canvas);  // every text as it was asked
      continue;
    }
    int32_t widest = std::max(CONST_COLON_MIN_SIZE, Request.ChangedWidest[col]);
    const std::vector<int32_t>* known = owner != nullptr ? &owner->fWidths[col].Widths : nullptr;
    for (int32_t r = 0; r < Request.Rows; ++r) {
      if (Request.Changed[col][static_cast<size_t>(r)]) continue;
      const int32_t k =
          known != nullptr && static_cast<size_t>(r) < known->size() ? (*known)[static_cast<size_t>(r)] : -1;
      widest = std::max(widest, RequestTextWidth(owner, Request.Canvas, Request.EmptyWidth,
                                                 Request.Grid->CellText(c, r), k, &TMyStringGrid::MeasureText));
    }
    w[col] = widest;
  }
  if (owner != nullptr) owner->LimitColumnWidths(w, Request.Canvas);
  FitColumns(*Request.Grid, std::move(w), Request.GridWidth, Request.Scroll);
}

void TMyStringGrid::AutoSize() {
  if (!fAutoSizeFlag) return;
  SyncWithControl();
  TCanvas* canvas = fGrid->Canvas();
  if (canvas == nullptr) return;
  const QFont font = canvas->CurrentQFont();
  if (canvas != fWidthCanvas || font != fWidthFont) {
    // Widths measured with another canvas or font mean nothing now.
    fWidths.clear();
    fWidthMemo.clear();
    fWidthCanvas = canvas;
    fWidthFont = font;
    fEmptyTextWidth = canvas->TextWidth("");
  }
  const int32_t cols = std::max(0, fGrid->ColCount());
  if (cols == 0) return;
  fWidths.resize(static_cast<size_t>(cols));

  const int32_t scroll = fGrid->RowCount() > fGrid->VisibleRowCount() + fGrid->FixedRows() ? 1 : 0;
  if (CanPutFitOff()) {
    // Measuring every text of a grid nobody sees can wait until its widths are wanted.
    PutFitOff(canvas, scroll, cols);
    return;
  }
  DropFit();
  std::vector<int32_t> w(static_cast<size_t>(cols));
  for (int32_t c = 0; c < cols; ++c) w[static_cast<size_t>(c)] = NaturalColumnWidth(c, canvas);
  LimitColumnWidths(w, canvas);
  FitColumns(*fGrid, std::move(w), fGrid->Width(), scroll);
}

// Before the spare width is shared out, so a capped column leaves the others their places.
void TMyStringGrid::LimitColumnWidths(std::vector<int32_t>& Widths, TCanvas* Canvas) {
  if (fMaxColChars == 0 && fTitleRoom == 0) return;
  const int32_t cap =
      fMaxColChars > 0 ? MeasureText(std::string(static_cast<size_t>(fMaxColChars), 'x'), Canvas) : INT32_MAX;
  const int32_t titleRows = std::min(fGrid->FixedRows(), fGrid->RowCount());
  for (size_t c = 0; c < Widths.size(); ++c) {
    int32_t title = 0;
    for (int32_t r = 0; r < titleRows; ++r) {
      const std::string_view text = fGrid->CellText(static_cast<int32_t>(c), r);
      if (!text.empty()) title = std::max(title, MeasureText(text, Canvas) + fTitleRoom);
    }
    Widths[c] = std::max(std::min(Widths[c], cap), title);
  }
}

void TMyStringGrid::FitColumns(TStringGrid& Grid, std::vector<int32_t> w, int64_t GridWidth, int32_t Scroll) {
  const auto cols = static_cast<int32_t>(w.size());
  const auto restOf = [&](const std::vector<int32_t>& widths, int64_t& sum) {
    sum = 0;
    for (int32_t x : widths) sum += x;
    return GridWidth - sum - CONST_ASCENSEUR_WIDTH_PIXEL * Scroll - CONST_EPAISSEUR_BORDURE_DROITE_ET_GAUCHE -
           static_cast<int64_t>(cols) * CONST_EPAISSEUR_LIGNE_INTER_COLONNES;
  };
  int64_t sum = 0;
  int64_t rest = restOf(w, sum);
  if (rest > 0 && sum > 0) {
    for (int32_t& x : w) {
      x += static_cast<int32_t>(static_cast<double>(x) / static_cast<double>(sum) * static_cast<double>(rest));
    }
    rest = restOf(w, sum);
    if (rest > 0) w.back() = std::max<int32_t>(CONST_COLON_MIN_SIZE, w.back() + static_cast<int32_t>(rest));
  }
  for (int32_t c = 0; c < cols && c < Grid.ColCount(); ++c) {
    // Rewriting an unchanged width would only make the control lay itself out again.
    if (Grid.ColWidths(c) != w[static_cast<size_t>(c)]) Grid.SetColWidths(c, w[static_cast<size_t>(c)]);
  }
}
