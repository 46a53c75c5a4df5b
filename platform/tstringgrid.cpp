/*
 * A scrolling text grid drawn on a Qt viewport. Cells live in fCells; the fixed rows and columns
 * stay in view, and the rest scroll by whole rows (fTopRow) across and by pixels (the horizontal
 * bar) sideways. Each cell write is announced through TellChanging before it happens, and
 * CellsWritten runs after it to bump fContentVersion, keep an open editor in step and repaint only
 * rows on screen. A fit set by SetPendingFit runs lazily through RunPendingFit before anything
 * reads widths or paints. One QLineEdit, made on first use, edits the current cell and writes
 * every change straight into it.
 */
#include "tstringgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <exception>

#include "ltextcodec.h"
#include "ltrace_unit.h"
#include "tstringgrid_guard.h"

using tstringgrid_detail::Guarded;

namespace {

// Cells returns a reference, so an out-of-range read needs an object that outlives the call.
const std::string kEmptyText;

// Cells hold Windows-1252 bytes: the editor refuses text the code page cannot hold,
// typed or pasted, rather than store it altered.
class CodePageValidator : public QValidator {
public:
  using QValidator::QValidator;
  // Text that does not come back unchanged from a round trip through the code page is refused
  // whole, so the editor never holds a character the cell could not store.
  State validate(QString& input, int&) const override {
    return ToQString(FromQString(input)) == input ? Acceptable : Invalid;
  }
};

}  // namespace

// Starts with five columns, one fixed row and one fixed column, and the current cell and top row
// on the first scrolled row and column. focusChanged is connected only when the application is a
// QApplication.
TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  fCanvas = std::make_unique<TCanvas>(this);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(20);
  // Taken from the font now; SetDefaultRowHeight with 0 or less returns to it later.
  fDefaultRowHeight = FontRowHeight();
  fColCount = 5;
  fColWidths.assign(5, fDefaultColWidth);
  fFixedCols = 1;
  fFixedRows = 1;
  fCol = 1;
  fRow = 1;
  fTopRow = 1;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this, &TStringGrid::FocusChanged);
  UpdateScrollBars();
}

TStringGrid::~TStringGrid() {
  // Qt tears the widget and its editor down after this destructor has run: focus moves and
  // editor signals then would reach a grid that is no longer one.
  if (auto* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
  if (fEditor != nullptr) disconnect(fEditor, nullptr, this, nullptr);
}

// --- cells ------------------------------------------------------------------------

const std::string& TStringGrid::Cells(int32_t ACol, int32_t ARow) const {
  if (!CellExists(ACol, ARow)) return kEmptyText;
  return fCells.At(ACol, ARow);
}

void TStringGrid::SetCells(int32_t ACol, int32_t ARow, std::string Value) {
  if (!CellExists(ACol, ARow)) {
    if (M) M->Error("TStringGrid.SetCells: bad col row :", ACol, ARow);
    return;
  }
  // TellChanging runs while the cell still holds its old text; CellsWritten runs once the new text
  // is in.
  TellChanging(ACol, ACol, ARow, ARow);
  fCells.Set(ACol, ARow, std::move(Value));
  CellsWritten(ACol, ACol, ARow);
}

void TStringGrid::SetCellView(int32_t ACol, int32_t ARow, const TSharedText& Text, std::string_view Value) {
  if (!CellExists(ACol, ARow)) {
    if (M) M->Error("TStringGrid.SetCellView: bad col row :", ACol, ARow);
    return;
  }
  TellChanging(ACol, ACol, ARow, ARow);
  fCells.SetView(ACol, ARow, Text, Value);
  CellsWritten(ACol, ACol, ARow);
}

void TStringGrid::SetCellViews(int32_t ARow, int32_t AFromCol, const TSharedText& Text,
                               std::span<const std::string_view> Values) {
  // Computed in 64 bits, so a start column plus a long span cannot wrap. For 3 values from column
  // 2, last is 4, which needs fColCount of at least 5.
  const auto last = static_cast<int64_t>(AFromCol) + static_cast<int64_t>(Values.size()) - 1;
  if (Values.empty()) return;
  if (!CellExists(AFromCol, ARow) || last >= fColCount) {
    if (M) M->Error("TStringGrid.SetCellViews: bad col row :", AFromCol, ARow);
    return;
  }
  TellChanging(AFromCol, static_cast<int32_t>(last), ARow, ARow);
  fCells.SetViews(ARow, AFromCol, Text, Values);
  CellsWritten(AFromCol, static_cast<int32_t>(last), ARow);
}

// Only the edited cell is pushed into the editor, with fSettingEditorText raised so that
// EditorTextChanged does not write it back or call OnSetEditText. The visible range includes the
// row at fTopRow + RowCapacity, which is partly shown. For example, a 100 px viewport with one 20
// px fixed row holds 4 full rows, so rows TopRow to TopRow+4 repaint.
void TStringGrid::CellsWritten(int32_t ACol, int32_t ALastCol, int32_t ARow) {
  ++fContentVersion;
  if (fEditorOpen && ACol <= fEditCol && fEditCol <= ALastCol && ARow == fEditRow) {
    const QString shown = ToQString(std::string(fCells.Text(fEditCol, ARow)));
    if (fEditor->text() != shown) {
      fSettingEditorText = true;
      fEditor->setText(shown);
      fSettingEditorText = false;
    }
  }
  // Loads write many rows that are not on screen: only a visible row asks for a paint, and
  // a grid nobody sees asks nothing.
  if (isVisible() && (ARow < fFixedRows || (ARow >= fTopRow && ARow <= fTopRow + RowCapacity()))) viewport()->update();
}

// An out-of-range row clears Texts, so the caller never keeps the views of an earlier row.
void TStringGrid::RowTexts(int32_t ARow, std::vector<std::string_view>& Texts) const {
  if (ARow < 0 || ARow >= RowCount()) {
    Texts.clear();
    return;
  }
  fCells.RowTexts(ARow, Texts);
}

// The empty span stands for a row that does not exist.
std::span<const std::string> TStringGrid::RowView(int32_t ARow) const {
  if (ARow < 0 || ARow >= RowCount()) return {};
  return fCells.Row(ARow);
}

std::vector<std::string> TStringGrid::Rows(int32_t ARow) const {
  const std::span<const std::string> view = RowView(ARow);
  return {view.begin(), view.end()};
}

// Goes cell by cell through SetCells, so each cell gets its own change notice and repaint check.
// Values beyond fColCount are ignored.
void TStringGrid::SetRows(int32_t ARow, std::span<const std::string> Value) {
  if (ARow < 0 || ARow >= RowCount()) {
    if (M) M->Error("TStringGrid.SetRows: bad row :", ARow);
    return;
  }
  const auto n = std::min(Value.size(), static_cast<size_t>(fColCount));
  for (size_t c = 0; c < n; ++c) SetCells(static_cast<int32_t>(c), ARow, Value[c]);
}

void TStringGrid::SetRows(int32_t ARow, std::span<const std::string_view> Value) { SetRows(ARow, Value, nullptr); }

// Cut to fColCount and written in one SetCellViews call, so the row gets one change notice rather
// than one per cell.
void TStringGrid::SetRows(int32_t ARow, std::span<const std::string_view> Value, const TSharedText& Text) {
  if (ARow < 0 || ARow >= RowCount()) {
    if (M) M->Error("TStringGrid.SetRows: bad row :", ARow);
    return;
  }
  SetCellViews(ARow, 0, Text, Value.first(std::min(Value.size(), static_cast<size_t>(fColCount))));
}

// AToRow is exclusive: rows 1 to 4 write rows 1, 2 and 3. An empty range returns silently. The
// repaint does not check which rows are on screen, since a range may cover any part of it.
void TStringGrid::SetRowNumbers(int32_t ACol, int32_t AFromRow, int32_t AToRow) {
  if (AFromRow >= AToRow) return;
  if (!CellExists(ACol, AFromRow) || AToRow > RowCount()) {
    if (M) M->Error("TStringGrid.SetRowNumbers: bad col rows :", ACol, AFromRow, AToRow);
    return;
  }
  TellChanging(ACol, ACol, AFromRow, AToRow - 1);
  fCells.SetRowNumbers(ACol, AFromRow, AToRow);
  ++fContentVersion;
  if (fEditorOpen && fEditCol == ACol && AFromRow <= fEditRow && fEditRow < AToRow) CellsWritten(ACol, ACol, fEditRow);
  if (isVisible()) viewport()->update();
}

// Each entry of Order must lie in the block [AFromRow, AFromRow + n) and appear once. With
// AFromRow 2, Order {4, 2, 3} gives k = 2, 0, 1 and passes; {4, 4, 3} fails on the second 2.
// Columns before AFromCol are saved and written back, so only the columns from AFromCol on change
// places.
void TStringGrid::PermuteRows(int32_t AFromRow, std::span<const int32_t> Order, int32_t AFromCol) {
  const auto n = static_cast<int64_t>(Order.size());
  if (n == 0) return;
  // AFromCol may equal fColCount; every column is then saved and put back.
  bool valid = AFromRow >= 0 && AFromRow + n <= RowCount() && AFromCol >= 0 && AFromCol <= fColCount;
  // Left empty when the bounds already failed, and the loop below then does not run.
  std::vector<char> seen(valid ? static_cast<size_t>(n) : 0, 0);
  for (size_t i = 0; valid && i < Order.size(); ++i) {
    const int64_t k = static_cast<int64_t>(Order[i]) - AFromRow;
    valid = k >= 0 && k < n && seen[static_cast<size_t>(k)] == 0;
    if (valid) seen[static_cast<size_t>(k)] = 1;
  }
  if (!valid) {
    if (M) M->Error("TStringGrid.PermuteRows: bad order from row :", AFromRow);
    return;
  }
  const int32_t lastRow = AFromRow + static_cast<int32_t>(n) - 1;
  // Whole rows are announced, since fCells.PermuteRows moves every column before the kept ones are
  // restored.
  TellChanging(0, fColCount - 1, AFromRow, lastRow);
  // The columns that stay are put back after the whole rows moved.
  std::vector<std::string> kept;
  kept.reserve(static_cast<size_t>(n) * static_cast<size_t>(AFromCol));
  for (int32_t r = AFromRow; r <= lastRow; ++r)
    for (int32_t c = 0; c < AFromCol; ++c) kept.emplace_back(fCells.Text(c, r));
  fCells.PermuteRows(AFromRow, Order);
  size_t k = 0;
  for (int32_t r = AFromRow; r <= lastRow; ++r) {
    for (int32_t c = 0; c < AFromCol; ++c) fCells.Set(c, r, std::move(kept[k++]));
    CellsWritten(0, fColCount - 1, r);
  }
}

// --- sizes ------------------------------------------------------------------------

void TStringGrid::SetColCount(int32_t Value) {
  // The pending fit runs against the old columns before they change, and the editor always closes,
  // since its column may vanish. Added columns take fDefaultColWidth.
  if (Value < 0) {
    if (M) M->Error("TStringGrid.SetColCount: bad count :", Value);
    return;
  }
  if (Value == fColCount) return;
  RunPendingFit();
  CloseEditor(false);
  fCells.SetCols(Value);
  ++fContentVersion;
  fColWidths.resize(static_cast<size_t>(Value), fDefaultColWidth);
  fColCount = Value;
  fFixedCols = std::min(fFixedCols, Value);
  AfterSizeChange();
}

void TStringGrid::SetRowCount(int32_t Value) {
  if (Value < 0) {
    if (M) M->Error("TStringGrid.SetRowCount: bad count :", Value);
    return;
  }
  if (Value == RowCount()) return;
  RunPendingFit();
  // The editor closes only when its row is cut off.
  if (fEditorOpen && fEditRow >= Value) CloseEditor(false);
  // Growing one row at a time must stay cheap: no work here depends on the row count.
  fCells.SetRows(Value);
  ++fContentVersion;
  fFixedRows = std::min(fFixedRows, Value);
  AfterSizeChange();
}

void TStringGrid::SetFixedCols(int32_t Value) {
  // Value may equal fColCount, leaving no scrolled column; ClampCurrent then puts the current cell
  // on the last column.
  if (Value < 0 || Value > fColCount) {
    if (M) M->Error("TStringGrid.SetFixedCols: bad count :", Value);
    return;
  }
  if (Value == fFixedCols) return;
  CloseEditor(false);
  fFixedCols = Value;
  AfterSizeChange();
}

void TStringGrid::SetFixedRows(int32_t Value) {
  if (Value < 0 || Value > RowCount()) {
    if (M) M->Error("TStringGrid.SetFixedRows: bad count :", Value);
    return;
  }
  if (Value == fFixedRows) return;
  CloseEditor(false);
  fFixedRows = Value;
  AfterSizeChange();
}

int32_t TStringGrid::ColWidths(int32_t ACol) const {
  // A getter that still runs the pending fit, so a width read here is the fitted one.
  RunPendingFit();
  if (ACol < 0 || ACol >= fColCount) return 0;
  return fColWidths[static_cast<size_t>(ACol)];
}

void TStringGrid::SetColWidths(int32_t ACol, int32_t Value) {
  RunPendingFit();
  if (ACol < 0 || ACol >= fColCount) {
    if (M) M->Error("TStringGrid.SetColWidths: bad col :", ACol);
    return;
  }
  // A negative width is stored as 0; paintEvent skips such columns.
  fColWidths[static_cast<size_t>(ACol)] = std::max(0, Value);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int32_t Value) {
  RunPendingFit();
  fDefaultColWidth = std::max(0, Value);
  // Overwrites every column, including widths set one by one with SetColWidths.
  std::fill(fColWidths.begin(), fColWidths.end(), fDefaultColWidth);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

int32_t TStringGrid::DefaultRowHeight() const { return fDefaultRowHeight; }

// At least 20 px: a font 13 px high gives 19, so 20; one 16 px high gives 22.
int32_t TStringGrid::FontRowHeight() const { return std::max(20, fontMetrics().height() + 6); }

void TStringGrid::SetDefaultRowHeight(int32_t Value) {
  fDefaultRowHeight = Value > 0 ? Value : FontRowHeight();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

int32_t TStringGrid::FixedWidth() const {
  int32_t w = 0;
  for (int32_t c = 0; c < fFixedCols; ++c) w += fColWidths[static_cast<size_t>(c)];
  return w;
}

int32_t TStringGrid::FixedHeight() const { return fFixedRows * fDefaultRowHeight; }

// Counts only whole rows under the fixed band. For example, a 205 px viewport with one 20 px fixed
// row and 20 px rows holds 185 / 20 = 9.
int32_t TStringGrid::RowCapacity() const {
  const int32_t h = viewport()->height() - FixedHeight();
  return h > 0 ? h / fDefaultRowHeight : 0;
}

// The top row that puts the last row at the bottom. With 100 rows, 1 fixed row and a capacity of 9
// it is 91 (rows 91 to 99). Fewer rows than fit give fFixedRows. A capacity of at least 1 keeps
// the last row reachable in a viewport too short for any row.
int32_t TStringGrid::MaxTopRow() const {
  const int32_t cap = std::max(1, RowCapacity());
  return std::max(fFixedRows, RowCount() - cap);
}

int32_t TStringGrid::VisibleRowCount() const { return std::max(0, std::min(RowCapacity(), RowCount() - fTopRow)); }

// Counts only scrolled columns shown whole to the right of the fixed band. One partly hidden under
// the band or cut at the right edge is not counted.
int32_t TStringGrid::VisibleColCount() const {
  RunPendingFit();
  const int32_t right = viewport()->width();
  const int32_t fixedW = FixedWidth();
  int32_t x = ColLeft(fFixedCols);
  int32_t n = 0;
  for (int32_t c = fFixedCols; c < fColCount; ++c) {
    const int32_t w = fColWidths[static_cast<size_t>(c)];
    if (x >= right) break;
    if (x >= fixedW && x + w <= right) ++n;
    x += w;
  }
  return n;
}

// A scrolled column shifts left by the bar's pixel value, while a fixed one never moves. An index
// past the end sums every width.
int32_t TStringGrid::ColLeft(int32_t ACol) const {
  int32_t x = 0;
  for (int32_t c = 0; c < ACol && c < fColCount; ++c) x += fColWidths[static_cast<size_t>(c)];
  if (ACol >= fFixedCols) x -= horizontalScrollBar()->value();
  return x;
}

// Rows scrolled above fTopRow get negative tops.
int32_t TStringGrid::RowTop(int32_t ARow) const {
  if (ARow < fFixedRows) return ARow * fDefaultRowHeight;
  return FixedHeight() + (ARow - fTopRow) * fDefaultRowHeight;
}

// The vertical bar counts rows from fFixedRows, and the horizontal one counts pixels of the
// scrolled columns beyond the room left of the fixed width. A re-entry only marks the bars dirty,
// and the loop then runs again.
void TStringGrid::UpdateScrollBars() {
  // Showing or hiding a scroll bar resizes the viewport, which comes back here.
  if (fUpdatingScrollBars) {
    fScrollBarsDirty = true;
    return;
  }
  fUpdatingScrollBars = true;
  // At most four passes, so bars that keep appearing and disappearing cannot loop forever.
  for (int pass = 0; pass < 4; ++pass) {
    fScrollBarsDirty = false;
    const int32_t maxTop = MaxTopRow();
    // Keeps fTopRow in range after rows were removed or the viewport grew.
    fTopRow = std::clamp(fTopRow, fFixedRows, maxTop);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, maxTop - fFixedRows);
    v->setPageStep(std::max(1, RowCapacity()));
    v->setValue(fTopRow - fFixedRows);

    int32_t total = 0;
    for (int32_t c = fFixedCols; c < fColCount; ++c) total += fColWidths[static_cast<size_t>(c)];
    const int32_t view = std::max(0, viewport()->width() - FixedWidth());
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, total - view));
    h->setPageStep(std::max(1, view));
    if (!fScrollBarsDirty) break;
  }
  fUpdatingScrollBars = false;
  PlaceEditor();
  viewport()->update();
}

void TStringGrid::ClampCurrent() {
  // With no non-fixed row (column) left the last one becomes current, as in the Pascal
  // grid: the current cell must still be a cell, for the code that recolours it.
  const int32_t lastRow = RowCount() - 1;
  // For example, with one row and one fixed row, lastRow 0 is below fFixedRows, so fRow becomes 0.
  // With no rows, max(0, -1) also gives 0.
  fRow = lastRow >= fFixedRows ? std::clamp(fRow, fFixedRows, lastRow) : std::max(0, lastRow);
  const int32_t lastCol = fColCount - 1;
  fCol = lastCol >= fFixedCols ? std::clamp(fCol, fFixedCols, lastCol) : std::max(0, lastCol);
}

void TStringGrid::AfterSizeChange() {
  ClampCurrent();
  UpdateScrollBars();
}

void TStringGrid::SetPendingFit(std::function<void()> fit, TCellsChanging cellsChanging) {
  fPendingFit = std::move(fit);
  // The change handler is kept only with a fit. A block whose last index is below its first covers
  // nothing, so no change counts as already told.
  fCellsChanging = fPendingFit ? std::move(cellsChanging) : nullptr;
  fToldBlock = {0, -1, 0, -1};
}

void TStringGrid::TellChanging(int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow) {
  if (!fCellsChanging) return;
  const auto& [c0, c1, r0, r1] = fToldBlock;
  // Silent when the block lies inside one announced by CellsWillChange. For a told block of
  // columns 0 to 4 and rows 10 to 19, a write to (2, 15) passes quietly, while one to (5, 15) is
  // told.
  if (c0 <= AFromCol && ALastCol <= c1 && r0 <= AFromRow && ALastRow <= r1) return;
  fCellsChanging(AFromCol, ALastCol, AFromRow, ALastRow);
}

void TStringGrid::CellsWillChange(int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow) {
  // Announces a whole block at once, so the writes that follow inside it pass TellChanging
  // silently. Empty blocks are ignored.
  if (!fCellsChanging || AFromCol > ALastCol || AFromRow > ALastRow) return;
  TellChanging(AFromCol, ALastCol, AFromRow, ALastRow);
  fToldBlock = {AFromCol, ALastCol, AFromRow, ALastRow};
}

// Runs from const getters. The handler and the told block go with the fit, so after it has run,
// writes no longer announce themselves.
void TStringGrid::RunPendingFit() const {
  if (!fPendingFit) return;
  // Dropped first: the fit sets widths, which comes back here.
  const std::function<void()> fit = std::move(fPendingFit);
  fPendingFit = nullptr;
  const_cast<TStringGrid*>(this)->fCellsChanging = nullptr;
  const_cast<TStringGrid*>(this)->fToldBlock = {0, -1, 0, -1};
  fit();
}

bool TStringGrid::IsDataCell(int32_t ACol, int32_t ARow) const {
  return ACol >= fFixedCols && ACol < fColCount && ARow >= fFixedRows && ARow < RowCount();
}

// --- position ---------------------------------------------------------------------

void TStringGrid::SetCol(int32_t Value) {
  if (Value < 0 || Value >= fColCount) {
    if (M) M->Error("TStringGrid.SetCol: index out of range :", Value);
    return;
  }
  MoveTo(Value, fRow);
}

void TStringGrid::SetRow(int32_t Value) {
  if (Value < 0 || Value >= RowCount()) {
    if (M) M->Error("TStringGrid.SetRow: index out of range :", Value);
    return;
  }
  MoveTo(fCol, Value);
}

// Same cell: only scrolls, with no OnSelectCell. Returns false when OnSelectCell refuses, or
// leaves the grid without the cell. Moving elsewhere closes the editor and keeps its text.
bool TStringGrid::MoveTo(int32_t ACol, int32_t ARow) {
  // As the Pascal grid: the current cell is a non-fixed one; indices into the fixed area
  // are brought to the first non-fixed row or column.
  ACol = std::clamp(ACol, fFixedCols, std::max(fFixedCols, fColCount - 1));
  ARow = std::clamp(ARow, fFixedRows, std::max(fFixedRows, RowCount() - 1));
  if (!IsDataCell(ACol, ARow)) return false;
  if (ACol == fCol && ARow == fRow) {
    ScrollToCell(ACol, ARow);
    return true;
  }
  bool canSelect = true;
  if (OnSelectCell) Guarded(this, "OnSelectCell", [&] { OnSelectCell(this, ACol, ARow, canSelect); });
  // The handler may have changed the grid.
  if (!canSelect || !IsDataCell(ACol, ARow)) return false;
  if (fEditorOpen && (fEditCol != ACol || fEditRow != ARow)) CloseEditor(false);
  fCol = ACol;
  fRow = ARow;
  ScrollToCell(ACol, ARow);
  viewport()->update();
  return true;
}

// Rows move by whole rows; columns move by pixels measured from the first scrolled column, the
// unit of the horizontal bar. A column wider than the room aligns on its left edge.
void TStringGrid::ScrollToCell(int32_t ACol, int32_t ARow) {
  RunPendingFit();
  if (ARow >= fFixedRows && ARow < RowCount()) {
    const int32_t cap = std::max(1, RowCapacity());
    // With a capacity of 9, a top row of 10 and ARow 25, the top becomes 17, making row 25 the
    // last whole row.
    if (ARow < fTopRow)
      SetTopRow(ARow);
    else if (ARow >= fTopRow + cap)
      SetTopRow(ARow - cap + 1);
  }
  if (ACol >= fFixedCols && ACol < fColCount) {
    int32_t x0 = 0;
    for (int32_t c = fFixedCols; c < ACol; ++c) x0 += fColWidths[static_cast<size_t>(c)];
    const int32_t w = fColWidths[static_cast<size_t>(ACol)];
    const int32_t view = std::max(0, viewport()->width() - FixedWidth());
    QScrollBar* h = horizontalScrollBar();
    if (x0 < h->value() || w > view)
      h->setValue(x0);
    else if (x0 + w > h->value() + view)
      h->setValue(x0 + w - view);
  }
}

void TStringGrid::SetTopRow(int32_t Value) {
  // The bar is set with fUpdatingScrollBars raised, so scrollContentsBy ignores it and fTopRow is
  // not worked out again from the bar. The previous flag is restored, since this may run inside
  // UpdateScrollBars.
  const int32_t top = std::clamp(Value, fFixedRows, MaxTopRow());
  if (top == fTopRow) return;
  fTopRow = top;
  const bool updating = fUpdatingScrollBars;
  fUpdatingScrollBars = true;
  verticalScrollBar()->setValue(fTopRow - fFixedRows);
  fUpdatingScrollBars = updating;
  PlaceEditor();
  viewport()->update();
}

void TStringGrid::DeleteRow(int32_t Index) {
  if (Index < 0 || Index >= RowCount()) {
    if (M) M->Error("TStringGrid.DeleteRow: index out of range :", Index);
    return;
  }
  // The fit runs first, and the editor closes without restoring, before the row is erased.
  RunPendingFit();
  CloseEditor(false);
  fCells.EraseRow(Index);
  ++fContentVersion;
  fFixedRows = std::min(fFixedRows, RowCount());
  // The current row keeps its index, so the row below the deleted one becomes current.
  AfterSizeChange();
}

// --- options and editor -----------------------------------------------------------

void TStringGrid::SetOptions(TGridOptions Value) {
  fOptions = Value;
  // Turning editing off closes an open editor and keeps what was typed.
  if (!Editing()) CloseEditor(false);
  viewport()->update();
}

void TStringGrid::SetEditing(bool On) { SetOptions(On ? (fOptions | goEditing) : (fOptions & ~goEditing)); }

void TStringGrid::SetRowSelect(bool On) { SetOptions(On ? (fOptions | goRowSelect) : (fOptions & ~goRowSelect)); }

bool TStringGrid::EditorMode() const { return fEditorOpen; }

void TStringGrid::SetEditorMode(bool Value) {
  if (Value)
    OpenEditor(false);
  else
    CloseEditor(false);
}

// The editor is made once, as a child of the viewport, with the code-page validator and the grid
// as its event filter. It shows OnGetEditText's text, while fEditorOldValue keeps the cell's own
// text for CloseEditor(true).
void TStringGrid::OpenEditor(bool selectAll) {
  RunPendingFit();
  if (fEditorOpen || !Editing() || !IsDataCell(fCol, fRow)) return;
  if (!fEditor) {
    fEditor = new QLineEdit(viewport());
    fEditor->setFrame(false);
    fEditor->setValidator(new CodePageValidator(fEditor));
    fEditor->hide();
    fEditor->installEventFilter(this);
    connect(fEditor, &QLineEdit::textChanged, this, &TStringGrid::EditorTextChanged);
  }
  fEditCol = fCol;
  fEditRow = fRow;
  fEditorOldValue = CellText(fCol, fRow);
  std::string value = fEditorOldValue;
  if (OnGetEditText) Guarded(this, "OnGetEditText", [&] { OnGetEditText(this, fEditCol, fEditRow, value); });
  // OnGetEditText may have removed the cell or opened the editor itself; either way nothing more
  // is done.
  if (!IsDataCell(fEditCol, fEditRow) || fEditorOpen) return;
  fEditorOpen = true;
  fSettingEditorText = true;
  fEditor->setText(ToQString(value));
  fSettingEditorText = false;
  fEditor->setFont(fFont.ToQFont(font()));
  if (selectAll)
    fEditor->selectAll();
  else
    fEditor->end(false);
  PlaceEditor();
  fEditor->show();
  fEditor->setFocus();
  viewport()->update();
}

// fEditorOpen is cleared first, so text changes during closing are not written. Without restore,
// the cell already holds the typed text, since EditorTextChanged wrote each change.
void TStringGrid::CloseEditor(bool restore) {
  if (!fEditorOpen) return;
  fEditorOpen = false;
  if (restore && IsDataCell(fEditCol, fEditRow)) {
    fCells.Set(fEditCol, fEditRow, fEditorOldValue);
    ++fContentVersion;
    if (OnSetEditText)
      Guarded(this, "OnSetEditText", [&] { OnSetEditText(this, fEditCol, fEditRow, fEditorOldValue); });
  }
  // Focus goes back to the grid before the editor disappears, so leaving the editor is not
  // seen as leaving the grid.
  if (fEditor->hasFocus()) setFocus();
  fEditor->hide();
  viewport()->update();
}

void TStringGrid::PlaceEditor() {
  if (!fEditorOpen || !fEditor) return;
  const TRect r = CellRect(fEditCol, fEditRow);
  // One pixel narrower and lower than the cell, so the editor leaves the grid lines visible.
  fEditor->setGeometry(r.Left, r.Top, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1));
}

// Each change goes straight into the cell and OnSetEditText. There is no TellChanging or repaint
// here; the editor covers the cell.
void TStringGrid::EditorTextChanged(const QString& text) {
  if (fSettingEditorText || !fEditorOpen || !IsDataCell(fEditCol, fEditRow)) return;
  const std::string value = FromQString(text);
  fCells.Set(fEditCol, fEditRow, value);
  ++fContentVersion;
  if (OnSetEditText) Guarded(this, "OnSetEditText", [&] { OnSetEditText(this, fEditCol, fEditRow, value); });
}

// --- display ----------------------------------------------------------------------

void TStringGrid::SetCanvas(std::unique_ptr<TCanvas> canvas) {
  RunPendingFit();
  // A null canvas is ignored and the current one stays.
  if (canvas) fCanvas = std::move(canvas);
}

void TStringGrid::SetHint(const std::string& Value) {
  if (Value == fHint) return;
  fHint = Value;
  // A tooltip already shown over the grid follows the new text.
  if (QToolTip::isVisible() && viewport()->underMouse()) {
    if (fShowHint && !fHint.empty())
      QToolTip::showText(QCursor::pos(), ToQString(fHint), viewport());
    else
      QToolTip::hideText();
  }
}

// Repaint paints at once; Invalidate only queues a paint.
void TStringGrid::Repaint() { viewport()->repaint(); }

void TStringGrid::Invalidate() { viewport()->update(); }

// TRect{} for a cell that does not exist. Cells off screen still get a rectangle, above or to the
// left of the viewport.
TRect TStringGrid::CellRect(int32_t ACol, int32_t ARow) const {
  RunPendingFit();
  if (!CellExists(ACol, ARow)) return TRect{};
  const int32_t x = ColLeft(ACol);
  const int32_t y = RowTop(ARow);
  return TRect{x, y, x + fColWidths[static_cast<size_t>(ACol)], y + fDefaultRowHeight};
}

void TStringGrid::DefaultDrawCell(int32_t aCol, int32_t aRow, const TRect& aRect, TGridDrawState) {
  fCanvas->FillRect(aRect);
  const std::string& text = Cells(aCol, aRow);  // the painted rows only
  if (text.empty()) return;
  // Text 3 px in from the left and centred vertically: a 20 px cell with 14 px text puts it at Top
  // + 3.
  const int32_t y = aRect.Top + (aRect.Height() - fCanvas->TextHeight(text)) / 2;
  fCanvas->TextRect(aRect, aRect.Left + 3, y, text);
}

void TStringGrid::PaintCell(QPainter& painter, int32_t aCol, int32_t aRow, const TRect& rect) {
  const bool fixed = aCol < fFixedCols || aRow < fFixedRows;
  TGridDrawState state = 0;
  if (fixed) state |= gdFixed;
  const bool current = aCol == fCol && aRow == fRow;
  // With row select, every scrolled cell of the current row shows as selected; fixed cells never
  // do.
  if (!fixed && (current || (RowSelect() && aRow == fRow))) state |= gdSelected;
  // Focused also when the editor has the focus, so opening the editor keeps the frame.
  if (!fixed && current && (hasFocus() || (fEditor && fEditor->hasFocus()))) state |= gdFocused;

  // Fresh canvas state for every cell, so one cell's drawing never leaks into the next.
  fCanvas->Brush.Color = fixed ? FixedColor : (state & gdSelected) ? SelectedColor : Color;
  fCanvas->Font = fFont;
  if (state & gdSelected) fCanvas->Font.Color = clHighlightText;

  if (OnDrawCell)
    Guarded(this, "OnDrawCell", [&] { OnDrawCell(this, aCol, aRow, rect, state); });
  else
    DefaultDrawCell(aCol, aRow, rect, state);

  const bool vert = fOptions & (fixed ? goFixedVertLine : goVertLine);
  const bool horz = fOptions & (fixed ? goFixedHorzLine : goHorzLine);
  if (vert || horz) {
    painter.setPen(ColorToQColor(fixed ? clBtnShadow : GridLineColor, palette()));
    // Each cell draws its own right and bottom lines inside its rectangle, so neighbours never
    // draw over one another.
    if (vert) painter.drawLine(rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom - 1);
    if (horz) painter.drawLine(rect.Left, rect.Bottom - 1, rect.Right - 1, rect.Bottom - 1);
  }
  // The current cell is highlighted whether or not the grid has the focus; the frame tells a
  // keyboard user that the arrows and Enter now act on the grid.
  if (state & gdFocused) {
    // Dark outside, light inside: it shows against the white cells around and against the
    // highlight, whatever the desktop's colours.
    const int w = rect.Width() - 1;  // the grid lines stay as they are
    const int h = rect.Height() - 1;
    // Four bars of the given thickness. In a 100 by 20 cell, w is 99 and h is 19; the outer frame
    // spans 99 by 19 and the inner one, at inset 1, spans 97 by 17.
    auto frame = [&](int inset, int thickness, const QColor& colour) {
      const int l = rect.Left + inset, t = rect.Top + inset, fw = w - 2 * inset, fh = h - 2 * inset;
      painter.fillRect(l, t, fw, thickness, colour);
      painter.fillRect(l, t + fh - thickness, fw, thickness, colour);
      painter.fillRect(l, t, thickness, fh, colour);
      painter.fillRect(l + fw - thickness, t, thickness, fh, colour);
    };
    frame(0, 1, palette().color(QPalette::WindowText));
    frame(1, 1, palette().color(QPalette::HighlightedText));
  }
}

void TStringGrid::showEvent(QShowEvent* event) {
  // The fit runs before the first paint, so the grid never shows its unfitted widths.
  RunPendingFit();
  QAbstractScrollArea::showEvent(event);
}

void TStringGrid::paintEvent(QPaintEvent*) {
  RunPendingFit();
  QPainter painter(viewport());
  const int32_t vw = viewport()->width();
  const int32_t vh = viewport()->height();
  painter.fillRect(0, 0, vw, vh, ColorToQColor(Color, palette()));

  const int32_t fixedW = FixedWidth();
  const int32_t fixedH = FixedHeight();
  const int32_t rh = fDefaultRowHeight;

  // Visible rows: the fixed ones, then the scrolled ones from TopRow.
  std::vector<int32_t> rows;
  // Fixed rows stop at the viewport's bottom edge.
  for (int32_t r = 0; r < fFixedRows && r * rh < vh; ++r) rows.push_back(r);
  // Scrolled rows run from fTopRow until one starts below the viewport.
  for (int32_t r = fTopRow; r < RowCount() && RowTop(r) < vh; ++r)
    if (r >= fFixedRows) rows.push_back(r);
  // Visible columns, likewise.
  std::vector<int32_t> cols;
  const int32_t hs = horizontalScrollBar()->value();
  int32_t x = 0;
  for (int32_t c = 0; c < fColCount; ++c) {
    const int32_t w = fColWidths[static_cast<size_t>(c)];
    const int32_t left = c < fFixedCols ? x : x - hs;
    x += w;
    // x still moves past a hidden column, so the columns after it keep their places.
    if (w <= 0) continue;
    if (c < fFixedCols) {
      if (left < vw) cols.push_back(c);
    } else {
      // Columns come in order, so once one starts past the right edge, all later ones do too.
      if (left >= vw) break;
      // A scrolled column lying wholly under the fixed band is skipped.
      if (left + w > fixedW) cols.push_back(c);
    }
  }

  // The canvas draws through this painter only for the loop; it is cleared afterwards, since the
  // painter ends with paintEvent.
  fCanvas->SetPainter(&painter);
  for (int32_t r : rows) {
    for (int32_t c : cols) {
      const TRect rect = CellRect(c, r);
      // Scrolled cells never draw over the fixed band that stays in view.
      QRect clip(rect.Left, rect.Top, rect.Width(), rect.Height());
      if (c >= fFixedCols) clip &= QRect(fixedW, 0, std::max(0, vw - fixedW), vh);
      if (r >= fFixedRows) clip &= QRect(0, fixedH, vw, std::max(0, vh - fixedH));
      if (clip.isEmpty()) continue;
      painter.setClipRect(clip);
      PaintCell(painter, c, r, rect);
    }
  }
  fCanvas->SetPainter(nullptr);
}

// --- scrolling and resizing -------------------------------------------------------

void TStringGrid::resizeEvent(QResizeEvent*) { UpdateScrollBars(); }

void TStringGrid::scrollContentsBy(int, int) {
  // Ignored while UpdateScrollBars or SetTopRow set the bar; otherwise the bar's value is turned
  // back into a top row.
  if (fUpdatingScrollBars) return;
  fTopRow = std::clamp(fFixedRows + verticalScrollBar()->value(), fFixedRows, MaxTopRow());
  PlaceEditor();
  viewport()->update();
}
