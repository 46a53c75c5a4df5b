#include "lmystringgrid_unit.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ltrace_unit.h"

// Handlers that were on the control before the wrapper. The wrapper passes on to them, and
// so do its relays once the wrapper is gone but a later wrapper still holds the relays.
struct TMyStringGrid::TEventLink : TStringGridEvents {
  TMyStringGrid* Owner = nullptr;
};

namespace {

using TEventLink = TMyStringGrid::TEventLink;

// What the wrapper installs on one event of the control.
template <auto Handler, auto Event>
struct TEventRelay {
  std::shared_ptr<TEventLink> Link;

  template <class... Args>
  void operator()(Args&&... args) const {
    // A handler may replace the control's slot, and this relay with it: hold the link.
    const std::shared_ptr<TEventLink> link = Link;
    if (link->Owner != nullptr) {
      (link->Owner->*Handler)(std::forward<Args>(args)...);
    } else if (link.get()->*Event) {
      (link.get()->*Event)(std::forward<Args>(args)...);
    }
  }
};

// One event of the control and the wrapper's handler for it.
template <auto Handler, auto Event>
struct TEventPair {};

// Calls Visit once for each of the control's events.
template <class Visitor>
void ForEachEvent(Visitor&& Visit) {
  using G = TMyStringGrid;
  using E = TStringGridEvents;
  Visit(TEventPair<&G::OnClick, &E::OnClick>{});
  Visit(TEventPair<&G::OnDblClick, &E::OnDblClick>{});
  Visit(TEventPair<&G::OnDrawCell, &E::OnDrawCell>{});
  Visit(TEventPair<&G::OnSelectCell, &E::OnSelectCell>{});
  Visit(TEventPair<&G::OnEnter, &E::OnEnter>{});
  Visit(TEventPair<&G::OnExit, &E::OnExit>{});
  Visit(TEventPair<&G::OnGetEditText, &E::OnGetEditText>{});
  Visit(TEventPair<&G::OnSetEditText, &E::OnSetEditText>{});
  Visit(TEventPair<&G::OnKeyDown, &E::OnKeyDown>{});
  Visit(TEventPair<&G::OnKeyUp, &E::OnKeyUp>{});
  Visit(TEventPair<&G::OnKeyPress, &E::OnKeyPress>{});
  Visit(TEventPair<&G::OnMouseDown, &E::OnMouseDown>{});
  Visit(TEventPair<&G::OnMouseMove, &E::OnMouseMove>{});
  Visit(TEventPair<&G::OnMouseUp, &E::OnMouseUp>{});
  Visit(TEventPair<&G::OnMouseWheelDown, &E::OnMouseWheelDown>{});
  Visit(TEventPair<&G::OnMouseWheelUp, &E::OnMouseWheelUp>{});
}

enum class TNewRowSource { FirstNonFixedRow, RowZero };

// Fits one per-cell table to cols x rows: new columns take newColumnValue throughout,
// new rows of existing columns copy their source row (or newColumnValue when the source
// row is itself new).
template <class T>
void FitTable(std::vector<std::vector<T>>& table, int32_t cols, int32_t rows, int32_t fixedRows,
              const T& newColumnValue, TNewRowSource source) {
  const size_t oldCols = table.size();
  table.resize(static_cast<size_t>(cols));
  for (size_t c = 0; c < table.size(); ++c) {
    std::vector<T>& column = table[c];
    if (c >= oldCols) {
      column.assign(static_cast<size_t>(rows), newColumnValue);
      continue;
    }
    const int32_t oldRows = static_cast<int32_t>(column.size());
    if (rows <= oldRows) {
      column.resize(static_cast<size_t>(rows));
      continue;
    }
    const int32_t src = source == TNewRowSource::RowZero ? 0 : fixedRows;
    const T value = (src >= 0 && src < oldRows) ? T(column[static_cast<size_t>(src)]) : newColumnValue;
    column.resize(static_cast<size_t>(rows), value);
  }
}

// Removes row pos: non-fixed columns move their entries up, fixed columns keep their
// entries in place and lose the last one.
template <class T>
void RemoveTableRow(std::vector<std::vector<T>>& table, int32_t pos, int32_t fixedCols) {
  for (size_t c = 0; c < table.size(); ++c) {
    std::vector<T>& column = table[c];
    if (column.empty()) continue;
    if (static_cast<int32_t>(c) >= fixedCols && pos < static_cast<int32_t>(column.size())) {
      column.erase(column.begin() + pos);
    } else {
      column.pop_back();
    }
  }
}

TColor Darker(TColor c) {
  return RGBToColor(static_cast<uint8_t>(Red(c) * 7 / 10), static_cast<uint8_t>(Green(c) * 7 / 10),
                    static_cast<uint8_t>(Blue(c) * 7 / 10));
}

// Channels above 213 wrap around: only the low 8 bits of each product are kept.
TColor Lighter(TColor c) {
  return RGBToColor(static_cast<uint8_t>((Red(c) * 12 / 10) & 0xFF),
                    static_cast<uint8_t>((Green(c) * 12 / 10) & 0xFF),
                    static_cast<uint8_t>((Blue(c) * 12 / 10) & 0xFF));
}

// The keys that start editing over an emptied cell: space, main digits, letters, keypad 1 to 9
// and operators, F1 to F11.
bool IsTypeToReplaceKey(int32_t key, TShiftState shift) {
  const bool keypad = shift.testFlag(Qt::KeypadModifier);
  if (key == Qt::Key_Space) return true;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return !keypad || key != Qt::Key_0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return true;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F11) return true;
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk:
      case Qt::Key_Plus:
      case Qt::Key_Comma:
      case Qt::Key_Minus:
      case Qt::Key_Period:
      case Qt::Key_Slash:
        return true;
      default:
        break;
    }
  }
  return false;
}

// The quicksort whose order of equal items is part of the grid's behaviour. P is a copy of
// the middle item and is always passed first. The bound checks never stop a scan that a
// consistent comparison would continue; they keep an inconsistent one within the range.
template <class Item, class Compare>
void QuickSortRange(std::vector<Item>& a, int32_t L, int32_t R, Compare& compare) {
  do {
    int32_t I = L;
    int32_t J = R;
    const Item P = a[static_cast<size_t>((L + R) / 2)];
    do {
      while (compare(P, a[static_cast<size_t>(I)]) > 0 && I < R) ++I;
      while (compare(P, a[static_cast<size_t>(J)]) < 0 && J > L) --J;
      if (I <= J) {
        std::swap(a[static_cast<size_t>(I)], a[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L < R - I) {
      if (L < J) QuickSortRange(a, L, J, compare);
      L = I;
    } else {
      if (I < R) QuickSortRange(a, I, R, compare);
      R = J;
    }
  } while (L < R);
}

template <class Item, class Compare>
void QuickSort(std::vector<Item>& a, Compare compare) {
  if (a.size() < 2) return;
  QuickSortRange(a, 0, static_cast<int32_t>(a.size()) - 1, compare);
}

// A column text with what the typed comparison needs of it, worked out once per distinct
// text instead of at every comparison. CompareTypedKeys gives the sign that
// SM->CompareStringsWithTypeDetection gives for the two texts. A date-like text naming no
// real day is reported when first compared as a date, not again at every comparison: a
// sort must not open one error box per comparison.
struct TTypedKey {
  std::string Text;
  bool IsInteger = false;
  bool IsReal = false;
  bool IsDate = false;
  uint8_t DocumentKinds = 0;  // bit per kind: credit note, quote, invoice, FA, split
  int64_t Integer = 0;
  double Real = 0.0;
  int32_t DocumentNumber = 0;
  bool DateDone = false;  // the date is converted at its first date comparison
  double Date = 0.0;
};

TTypedKey MakeTypedKey(const std::string& text) {
  TTypedKey key;
  key.Text = text;
  key.IsInteger = SM->IsAInteger(text);
  if (key.IsInteger) std::from_chars(text.data(), text.data() + text.size(), key.Integer);
  key.IsReal = SM->IsAReal(text);
  if (key.IsReal) key.Real = SM->MyStrToFloat(text);
  key.IsDate = SM->IsADate(text);
  const bool kinds[] = {SM->IsAAvoirNumber(text), SM->IsADevisNumber(text), SM->IsAFactureNumber(text),
                        SM->IsAFactureFANumber(text), SM->IsAFactureScissionNumber(text)};
  for (size_t k = 0; k < std::size(kinds); ++k) {
    if (kinds[k]) key.DocumentKinds = static_cast<uint8_t>(key.DocumentKinds | (1u << k));
  }
  // Every kind is two letters and at most seven digits.
  if (key.DocumentKinds != 0 && text.size() > 2) {
    std::from_chars(text.data() + 2, text.data() + text.size(), key.DocumentNumber);
  }
  return key;
}

template <class V>
int32_t Sign(V a, V b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

int32_t CompareTypedKeys(TTypedKey& a, TTypedKey& b) {
  if (&a == &b) return 0;  // one key per distinct text
  if (a.IsInteger && b.IsInteger) return Sign(a.Integer, b.Integer);
  if (a.IsReal && b.IsReal) {
    const double d = a.Real - b.Real;
    return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
  }
  if (a.IsDate && b.IsDate) {
    for (TTypedKey* k : {&a, &b}) {
      if (!k->DateDone) {
        k->Date = SM->MyStrToDate(k->Text, "jj/mm/aaaa");
        k->DateDone = true;
      }
    }
    return Sign(a.Date, b.Date);
  }
  if ((a.DocumentKinds & b.DocumentKinds) != 0) return Sign(a.DocumentNumber, b.DocumentNumber);
  const size_t n = std::min(a.Text.size(), b.Text.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a.Text[i]);
    const auto cb = static_cast<unsigned char>(b.Text[i]);
    if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(
      static_cast<int64_t>(a.Text.size()) - static_cast<int64_t>(b.Text.size()), INT32_MIN, INT32_MAX));
}

const std::string kEmpty;
const TColorConstraintList kNoRules;

}  // namespace

// ===== creation =========================================================================

TMyStringGrid::TMyStringGrid(TStringGrid* AGrid, TOnChangeEvent AOnChange) {
  if (AGrid == nullptr) {
    // Keeps every operation safe; the stand-in is never shown.
    M->Error("TMyStringGrid.Create: pas de grille a prendre en charge");
    fOwnedStandIn = std::make_unique<TStringGrid>();
    AGrid = fOwnedStandIn.get();
  }
  fGrid = AGrid;
  fGridAlive = AGrid;
  fLink = std::make_shared<TEventLink>();
  fLink->Owner = this;
  InstallHandlers();
  fCallbackOnChange = AOnChange;
  fDefaultFont = fGrid->Font();
  fKnownContentVersion = fGrid->ContentVersion();
  MettreAJour();
}

TMyStringGrid::~TMyStringGrid() {
  if (fGridAlive) RestoreHandlers();
  fLink->Owner = nullptr;
}

void TMyStringGrid::InstallHandlers() {
  TStringGrid& g = *fGrid;
  static_cast<TStringGridEvents&>(*fLink) = g;
  ForEachEvent([&]<auto Handler, auto Event>(TEventPair<Handler, Event>) {
    g.*Event = TEventRelay<Handler, Event>{fLink};
  });
}

// Gives each slot back its previous handler when our relay is still the one installed;
// otherwise a later wrapper holds our relay, which from now on just passes on.
void TMyStringGrid::RestoreHandlers() {
  TStringGrid& g = *fGrid;
  ForEachEvent([&]<auto Handler, auto Event>(TEventPair<Handler, Event>) {
    const auto* relay = (g.*Event).template target<TEventRelay<Handler, Event>>();
    if (relay != nullptr && relay->Link == fLink) g.*Event = fLink.get()->*Event;
  });
}

// ===== model ============================================================================

void TMyStringGrid::MettreAJour() {
  if (!fMettreAJourFlag) return;
  const int32_t cols = std::max(0, fGrid->ColCount());
  const int32_t rows = std::max(0, fGrid->RowCount());
  const int32_t fixedRows = fGrid->FixedRows();
  using S = TNewRowSource;

  FitTable(fGridBackColor, cols, rows, fixedRows, fDefaultBackColor, S::FirstNonFixedRow);
  TFont freshFont;
  if (fDefaultFont != nullptr) CopyFont(fDefaultFont, &freshFont);
  fGridFont.resize(static_cast<size_t>(cols));
  for (std::vector<TFont>& column : fGridFont) column.resize(static_cast<size_t>(rows), freshFont);
  FitTable(fGridTextMaxLength, cols, rows, fixedRows, int32_t{-1}, S::FirstNonFixedRow);
  FitTable(fGridMaxDecimalDigits, cols, rows, fixedRows, int32_t{-1}, S::FirstNonFixedRow);
  FitTable(fGridReadOnly, cols, rows, fixedRows, !fGrid->Editing(), S::RowZero);
  FitTable(fGridHiddenChars, cols, rows, fixedRows, false, S::FirstNonFixedRow);
  FitTable(fGridAuthorizedChar, cols, rows, fixedRows, fDefaultAuthorizedChar, S::FirstNonFixedRow);
  FitTable(fGridDefaultValue, cols, rows, fixedRows, std::string(), S::FirstNonFixedRow);
  FitTable(fGridMaxValue, cols, rows, fixedRows, 0.0, S::FirstNonFixedRow);
  FitTable(fGridMinValue, cols, rows, fixedRows, 0.0, S::FirstNonFixedRow);
  FitTable(fGridColorConstraints, cols, rows, fixedRows, TColorConstraintList(), S::RowZero);
  FitTable(fGridHints, cols, rows, fixedRows, fDefaultHint, S::FirstNonFixedRow);
  fColNames.resize(static_cast<size_t>(cols));

  bool rulesInRowZero = false;
  for (const auto& column : fGridColorConstraints) {
    if (!column.empty() && !column[0].empty()) rulesInRowZero = true;
  }
  if (fRuleCellCount != 0 || rulesInRowZero) RecountRules();

  NumeroterLignes();
  RecomputeAllColors();
  AutoSize();
}

bool TMyStringGrid::CellInControl(int32_t ACol, int32_t ARow) const {
  return ACol >= 0 && ACol < fGrid->ColCount() && ARow >= 0 && ARow < fGrid->RowCount();
}

bool TMyStringGrid::CellInTable(int32_t ACol, int32_t ARow) const {
  return ACol >= 0 && ACol < static_cast<int32_t>(fGridBackColor.size()) && ARow >= 0 &&
         ARow < static_cast<int32_t>(fGridBackColor[static_cast<size_t>(ACol)].size());
}

int32_t TMyStringGrid::TextMaxLengthAt(int32_t ACol, int32_t ARow) const {
  return CellInTable(ACol, ARow) ? fGridTextMaxLength[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] : -1;
}

bool TMyStringGrid::ReadOnlyAt(int32_t ACol, int32_t ARow) const {
  return CellInTable(ACol, ARow) && fGridReadOnly[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

std::string TMyStringGrid::Shorten(int32_t ACol, int32_t ARow, std::string_view Value) const {
  const int32_t maxLength = TextMaxLengthAt(ACol, ARow);
  if (maxLength != -1 && static_cast<int64_t>(Value.size()) > maxLength) {
    return std::string(Value.substr(0, static_cast<size_t>(std::max(0, maxLength))));
  }
  return std::string(Value);
}

std::string TMyStringGrid::GetCell(int32_t ACol, int32_t ARow) {
  if (CellInControl(ACol, ARow)) return fGrid->Cells(ACol, ARow);
  M->Warning("TMyStringGrid.GetCell: bad col row : ", ACol, ARow);
  return std::string();
}

void TMyStringGrid::SetCell(int32_t ACol, int32_t ARow, const std::string& Value) {
  if (!CellInControl(ACol, ARow)) {
    M->Error("TMyStringGrid.SetCell:bad col row : ", ACol, ARow);
    return;
  }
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
  fUpdateOldCellVal = false;
  if (CheckBornes(ACol, ARow, true)) PutText(ACol, ARow, Shorten(ACol, ARow, Value));
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
  fUpdateOldCellVal = true;
}

bool TMyStringGrid::CheckBornes(int32_t ACol, int32_t ARow, bool ShowAlert) {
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
  return GetCell(GetColIndex(ColName), ARow);
}

void TMyStringGrid::SetColName(int32_t ACol, const std::string& Name) {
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

int32_t TMyStringGrid::GetColIndex(const std::string& ColName) {
  for (size_t i = 0; i < fColNames.size(); ++i) {
    if (fColNames[i] == ColName) return static_cast<int32_t>(i);
  }
  M->Error("TMyStringGrid.GetColIndex : colonne n'existe pas : " + ColName);
  return -1;
}

void TMyStringGrid::SetTitles(const std::string& Titles) {
  const int32_t n = SM->FieldCount(Titles, ';');
  const int32_t fixedCols = fGrid->FixedCols();
  if (static_cast<int64_t>(n) + fixedCols != static_cast<int64_t>(fColNames.size())) {
    M->Error("TMyStringGrid.setTitles : donnees de titre pas a la bonne taille");
    return;
  }
  for (int32_t i = 1; i <= n; ++i) SetColName(fixedCols + i - 1, SM->GetField(Titles, i, ';'));
}

int32_t TMyStringGrid::GetColCount() const { return fGrid->ColCount(); }

void TMyStringGrid::SetColCount(int32_t Value) {
  if (Value == fGrid->ColCount()) return;
  fActivationSelectCell = false;
  SyncWithControl();
  fGrid->SetColCount(Value);
  fKnownContentVersion = fGrid->ContentVersion();
  const int32_t cols = std::max(0, fGrid->ColCount());
  if (static_cast<int32_t>(fWidths.size()) > cols) fWidths.resize(static_cast<size_t>(cols));
  if (cols == 0) fNumberedRows = 0;
  fActivationSelectCell = true;
  MettreAJour();
}

int32_t TMyStringGrid::GetRowCount() const { return fGrid->RowCount(); }

void TMyStringGrid::SetRowCount(int32_t Value) {
  if (Value <= fGrid->FixedRows()) {
    M->Error("TMyStringGrid.SetRowCount : impossible de supprimer la premiere ligne");
    return;
  }
  if (Value == fGrid->RowCount()) return;
  fActivationSelectCell = false;
  SyncWithControl();
  fGrid->SetRowCount(Value);
  fKnownContentVersion = fGrid->ContentVersion();
  const int32_t rows = std::max(0, fGrid->RowCount());
  fNumberedRows = std::min(fNumberedRows, rows);
  for (TWidthColumn& column : fWidths) {
    if (static_cast<int32_t>(column.Widths.size()) <= rows) continue;
    for (size_t r = static_cast<size_t>(rows); r < column.Widths.size(); ++r) {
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
  for (int32_t c = 0; c < fGrid->FixedCols(); ++c) SetReadOnly(c, true);
}

int32_t TMyStringGrid::GetFixedRows() const { return fGrid->FixedRows(); }
int32_t TMyStringGrid::GetCol() const { return fGrid->Col(); }
int32_t TMyStringGrid::GetRow() const { return fGrid->Row(); }

void TMyStringGrid::SetRow(int32_t Value) {
  const int32_t rows = fGrid->RowCount();
  if (Value < 0 || Value >= rows) {
    M->Warning("TMyStringGrid.SetRow : Bad new Row : ", Value);
    if (Value < 0) Value = 0;
    if (Value >= rows) Value = rows - 1;
  }
  const int32_t oldRow = fGrid->Row();
  SetOldCellVal(GetCell(fGrid->Col(), fGrid->Row()));
  // A grid without any row clamps to -1, which names no row to move to.
  if (Value >= 0) fGrid->SetRow(Value);
  if (Value != oldRow) fGrid->SetEditorMode(false);
}

int32_t TMyStringGrid::GetTopRow() const { return fGrid->TopRow(); }

void TMyStringGrid::SetTopRow(int32_t Value) {
  if (Value >= fGrid->FixedRows() && Value <= fGrid->RowCount() - 1) fGrid->SetTopRow(Value);
}

int32_t TMyStringGrid::GetWidth() const { return fGrid->Width(); }
TCanvas* TMyStringGrid::GetCanvas() const { return fGrid->Canvas(); }
TStringGrid* TMyStringGrid::GetGrid() const { return fGrid; }

const std::vector<std::string>& TMyStringGrid::GetRows(int32_t ARow) const { return fGrid->Rows(ARow); }

void TMyStringGrid::SetRows(int32_t ARow, const std::vector<std::string>& Values) {
  SyncWithControl();
  fGrid->SetRows(ARow, Values);
  fKnownContentVersion = fGrid->ContentVersion();
  if (ARow >= 0 && ARow < fGrid->RowCount()) {
    const int32_t written = std::min(fGrid->ColCount(), static_cast<int32_t>(Values.size()));
    for (int32_t c = 0; c < written; ++c) NoteTextChanged(c, ARow);
  }
  ExecuteColorConstraintsOnRow(fGrid->Row());
}

void TMyStringGrid::SetReadOnly(int32_t ACol, bool ReadOnly) {
  if (ACol < 0 || ACol >= static_cast<int32_t>(fGridReadOnly.size())) {
    M->Error("TMyStringGrid.SetReadOnly: bad col : ", ACol);
    return;
  }
  std::vector<bool>& column = fGridReadOnly[static_cast<size_t>(ACol)];
  column.assign(column.size(), ReadOnly);
}

void TMyStringGrid::SetOldCellVal(const std::string& Value) {
  if (fUpdateOldCellVal) fOldCellVal = Value;
}

void TMyStringGrid::SetActivationTraitements(bool On) {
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
  for (int32_t c = fGrid->FixedCols(); c < cols; ++c) {
    for (int32_t r = fixedRows; r < rows; ++r) SetAuthorityCell(c, r, kEmpty);
  }
}

void TMyStringGrid::Clear() { EmptyFromText(); }

void TMyStringGrid::NumeroterLignes() {
  if (!fNumerotationFlag) return;
  fActivationSelectCell = false;
  SyncWithControl();
  const int32_t rows = fGrid->RowCount();
  // Rows that already hold their number would be rewritten with the same text, and their
  // colours recomputed to what they are: skip them.
  int32_t first = 1;
  if (fGrid->ColCount() > 0 && (!fUpdateColorsFlag || ColorsUnchangedByRecompute())) {
    first = std::max(1, std::min(fNumberedRows, rows));
  }
  for (int32_t r = first; r < rows; ++r) SetAuthorityCell(0, r, std::to_string(r));
  if (rows > 1) fUpdateOldCellVal = true;  // as the skipped writes would have left it
  fNumberedRows = fGrid->ColCount() > 0 ? std::max(0, rows) : 0;
  fActivationSelectCell = true;
}

void TMyStringGrid::CopyFont(const TFont* Source, TFont* Destination) {
  if (Source == nullptr || Destination == nullptr) return;
  Destination->AssignLook(*Source);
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
}

void TMyStringGrid::PutText(int32_t ACol, int32_t ARow, std::string_view Value) {
  SyncWithControl();
  fGrid->SetCells(ACol, ARow, std::string(Value));
  fKnownContentVersion = fGrid->ContentVersion();
  NoteTextChanged(ACol, ARow);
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
  for (TWidthColumn& column : fWidths) {
    if (ARow < 0 || ARow >= static_cast<int32_t>(column.Widths.size())) continue;
    column.Forget(column.Widths[static_cast<size_t>(ARow)]);
    column.Widths.erase(column.Widths.begin() + ARow);
    std::vector<int32_t> pending;
    pending.reserve(column.Pending.size());
    for (int32_t r : column.Pending) {
      if (r < ARow) pending.push_back(r);
      else if (r > ARow) pending.push_back(r - 1);
    }
    column.Pending = std::move(pending);
  }
}

// ===== loading ==========================================================================

void TMyStringGrid::LoadLinesFromString(const std::string& Text, char Separator, TProcedureCallback Callback) {
  const int32_t fixedCols = fGrid->FixedCols();
  const int32_t cols = fGrid->ColCount();
  const int32_t width = cols - fixedCols;
  if (width <= 0) {
    M->Error("TMyStringGrid.LoadLinesFromString: la grille n'a pas de colonne non fixe");
    return;
  }
  Clear();

  // The values: cut at every separator; the empty text has none.
  std::vector<std::string_view> values;
  if (!Text.empty()) {
    const std::string_view text(Text);
    size_t start = 0;
    for (;;) {
      const size_t sep = text.find(Separator, start);
      if (sep == std::string_view::npos) {
        values.push_back(text.substr(start));
        break;
      }
      values.push_back(text.substr(start, sep - start));
      start = sep + 1;
    }
  }
  const int64_t count = static_cast<int64_t>(values.size());
  if (count > 0 && count % width != 0) {
    M->Error("TMyStringGrid.LoadLinesFromString: ", count, " doit etre multiple de ", width);
    return;
  }
  const int64_t dataRows = std::max<int64_t>(1, count / width);
  const int64_t rowCount = fGrid->FixedRows() + dataRows;
  if (rowCount > INT32_MAX) {
    M->Error("TMyStringGrid.LoadLinesFromString: trop de lignes : ", dataRows);
    return;
  }
  SetRowCount(static_cast<int32_t>(rowCount));

  const int32_t fixedRows = fGrid->FixedRows();
  size_t next = 0;
  for (int64_t k = 0; next < values.size(); ++k) {
    const int32_t row = fixedRows + static_cast<int32_t>(k);
    for (int32_t c = fixedCols; c < cols; ++c) SetAuthorityCell(c, row, std::string(values[next++]));
    if (Callback != nullptr) Callback();
  }
}

void TMyStringGrid::DeleteLine(int32_t Pos) {
  if (Pos < fGrid->FixedRows() || Pos > fGrid->RowCount() - 1) {
    M->Error("TMyStringGrid.DeleteLine: bad Row Position ", Pos);
    return;
  }
  SyncWithControl();
  fGrid->DeleteRow(Pos);
  fKnownContentVersion = fGrid->ContentVersion();
  NoteRowRemoved(Pos);

  const int32_t fixedCols = fGrid->FixedCols();
  RemoveTableRow(fGridBackColor, Pos, fixedCols);
  for (size_t c = 0; c < fGridFont.size(); ++c) {
    std::vector<TFont>& column = fGridFont[c];
    if (column.empty()) continue;
    if (static_cast<int32_t>(c) >= fixedCols) {
      for (size_t j = static_cast<size_t>(Pos); j + 1 < column.size(); ++j) CopyFont(&column[j + 1], &column[j]);
    }
    column.pop_back();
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
  if (fRuleCellCount != 0) RecountRules();

  SetRow(fGrid->Row());
  NumeroterLignes();
}

// ===== sorting ==========================================================================

int32_t TMyStringGrid::ComparePairsStringInt(const TPairOfStringInt& A, const TPairOfStringInt& B) {
  return SM->CompareStringsWithTypeDetection(A.Val1, B.Val1);
}

void TMyStringGrid::TrierColonne(const std::string& ColName) {
  TrierColonne(GetColIndex(ColName), &TMyStringGrid::ComparePairsStringInt);
}

void TMyStringGrid::TrierColonne(int32_t ACol) { TrierColonne(ACol, &TMyStringGrid::ComparePairsStringInt); }

void TMyStringGrid::TrierColonne(int32_t ACol, TPairsCompare Compare) {
  const int32_t cols = fGrid->ColCount();
  if (ACol < 0 || ACol >= cols) {
    M->Error("TMyStringGrid.TrierColonne: bad col : ", ACol);
    fGrid->Repaint();
    return;
  }
  if (Compare == nullptr) {
    M->Error("TMyStringGrid.TrierColonne: pas de fonction de comparaison");
    fGrid->Repaint();
    return;
  }
  const int32_t fixedCols = fGrid->FixedCols();
  const int32_t fixedRows = fGrid->FixedRows();

  std::vector<std::string> selected;
  for (int32_t c = fixedCols; c < cols; ++c) selected.push_back(GetCell(c, fGrid->Row()));
  const int32_t offset = fGrid->Row() - fGrid->TopRow();
  SetActivationTraitements(false);

  const int32_t rows = fGrid->RowCount();
  const int32_t n = std::max(0, rows - fixedRows);
  std::vector<int32_t> order;  // source row of each sorted position
  order.reserve(static_cast<size_t>(n));
  if (Compare == &TMyStringGrid::ComparePairsStringInt) {
    // Same order as comparing the pairs' texts with SM, with each text examined once.
    struct TItem {
      int32_t Key;
      int32_t Row;
    };
    std::vector<TTypedKey> keys;
    std::unordered_map<std::string, int32_t> keyOfText;
    std::vector<TItem> items;
    items.reserve(static_cast<size_t>(n));
    for (int32_t r = fixedRows; r < rows; ++r) {
      const std::string& text = fGrid->Cells(ACol, r);
      auto [it, inserted] = keyOfText.try_emplace(text, static_cast<int32_t>(keys.size()));
      if (inserted) keys.push_back(MakeTypedKey(text));
      items.push_back(TItem{it->second, r});
    }
    QuickSort(items, [&keys](const TItem& p, const TItem& x) {
      return CompareTypedKeys(keys[static_cast<size_t>(p.Key)], keys[static_cast<size_t>(x.Key)]);
    });
    for (const TItem& item : items) order.push_back(item.Row);
  } else {
    std::vector<TPairOfStringInt> pairs(static_cast<size_t>(n));
    for (int32_t r = fixedRows; r < rows; ++r) {
      TPairOfStringInt& pair = pairs[static_cast<size_t>(r - fixedRows)];
      pair.Val1 = GetCell(ACol, r);
      pair.Val2 = r;
    }
    QuickSort(pairs, Compare);
    for (const TPairOfStringInt& pair : pairs) order.push_back(pair.Val2);
  }

  // The rows in their new order, non-fixed cells only: fixed cells are not written back.
  const size_t width = static_cast<size_t>(std::max(0, cols - fixedCols));
  std::vector<std::vector<std::string>> scratch(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t target = fSensTri ? i : n - 1 - i;
    const std::vector<std::string>& source = fGrid->Rows(order[static_cast<size_t>(i)]);
    std::vector<std::string>& row = scratch[static_cast<size_t>(target)];
    row.resize(width);
    for (size_t k = 0; k < width; ++k) {
      const size_t c = static_cast<size_t>(fixedCols) + k;
      if (c < source.size()) row[k] = source[c];
    }
  }
  // Texts only move: the attributes stay with the row positions.
  for (int32_t t = 0; t < n; ++t) {
    std::vector<std::string>& row = scratch[static_cast<size_t>(t)];
    for (size_t k = 0; k < width; ++k) {
      SetAuthorityCell(fixedCols + static_cast<int32_t>(k), fixedRows + t, row[k]);
    }
    std::vector<std::string>().swap(row);
  }
  scratch.clear();

  const int32_t rowsNow = fGrid->RowCount();
  for (int32_t r = fixedRows; r < rowsNow; ++r) {
    bool same = true;
    for (size_t k = 0; k < selected.size() && same; ++k) {
      const int32_t c = fixedCols + static_cast<int32_t>(k);
      same = c < fGrid->ColCount() && fGrid->Cells(c, r) == selected[k];
    }
    if (same) SetRow(r);
  }
  SetTopRow(std::min(std::max(fGrid->Row() - offset, fixedRows), fGrid->RowCount() - fGrid->VisibleRowCount()));

  NumeroterLignes();
  SetActivationTraitements(true);
  RecomputeAllColors();
  fGrid->Repaint();
}

// ===== colours ==========================================================================

bool TMyStringGrid::ColorsUnchangedByRecompute() const {
  if (!fColorsClean || fRuleCellCount != 0) return false;
  if (fCleanBackColor != fDefaultBackColor || fCleanHint != fDefaultHint) return false;
  if (fCleanFixedCols != fGrid->FixedCols() || fCleanFixedRows != fGrid->FixedRows()) return false;
  const auto cols = static_cast<size_t>(std::max(0, fGrid->ColCount()));
  const auto rows = static_cast<size_t>(std::max(0, fGrid->RowCount()));
  if (fGridBackColor.size() != cols || fGridHints.size() != cols) return false;
  return cols == 0 || (fGridBackColor[0].size() == rows && fGridHints[0].size() == rows);
}

void TMyStringGrid::RecomputeAllColors() {
  if (!fUpdateColorsFlag || ColorsUnchangedByRecompute()) return;
  InitColors();
  ExecuteColorConstraints();
  if (fRuleCellCount == 0) {
    fColorsClean = true;
    fCleanBackColor = fDefaultBackColor;
    fCleanHint = fDefaultHint;
    fCleanFixedCols = fGrid->FixedCols();
    fCleanFixedRows = fGrid->FixedRows();
  }
}

void TMyStringGrid::RecountRules() {
  fRuleCellCount = 0;
  for (const auto& column : fGridColorConstraints) {
    for (const TColorConstraintList& rules : column) {
      if (!rules.empty()) ++fRuleCellCount;
    }
  }
}

void TMyStringGrid::InitColors() {
  if (!fUpdateColorsFlag || ColorsUnchangedByRecompute()) return;
  for (size_t c = 0; c < fGridBackColor.size(); ++c) {
    const auto rows = static_cast<int32_t>(fGridBackColor[c].size());
    for (int32_t r = 0; r < rows; ++r) InitColors(static_cast<int32_t>(c), r);
  }
}

void TMyStringGrid::InitColors(int32_t ACol, int32_t ARow) {
  if (!fUpdateColorsFlag) return;
  if (!CellInTable(ACol, ARow)) {
    M->Error("TMyStringGrid.InitColors: Bad Params ", ACol, ARow);
    return;
  }
  fGridBackColor[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] = fDefaultBackColor;
}

void TMyStringGrid::InitColColorConstraints() {
  for (auto& column : fGridColorConstraints) {
    for (TColorConstraintList& rules : column) rules.clear();
  }
  fRuleCellCount = 0;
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
  std::string& hint = fGridHints[c][r];
  hint = fDefaultHint;
  // Copy: a rule's function or the text check may open a message box, whose event loop
  // can reach this grid.
  const TColorConstraintList rules = fGridColorConstraints[c][r];
  if (rules.empty()) return;
  fColorsClean = false;
  for (const TQuadrupletTypeSimpleColorHintContrainte& rule : rules) {
    if (rule.TheTypeSimple == tsSpecificColorByExternalFunction) {
      if (rule.TheCallbackExternalColorConstraint == nullptr) continue;  // nothing to ask
      const TColor color = rule.TheCallbackExternalColorConstraint(ACol, ARow);
      if (color != CONST_NO_COLOR && CellInTable(ACol, ARow)) fGridBackColor[c][r] = color;
    } else if (SM->CheckType(GetCell(ACol, ARow), rule.TheTypeSimple) && CellInTable(ACol, ARow)) {
      fGridBackColor[c][r] = rule.TheColor;
      std::string& cellHint = fGridHints[c][r];
      cellHint = cellHint.empty() ? rule.TheHint : cellHint + "-" + rule.TheHint;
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

void TMyStringGrid::OnDrawCell(TObject* Sender, int32_t ACol, int32_t ARow, const TRect& ARect,
                               TGridDrawState AState) {
  const std::string text = GetCell(ACol, ARow);
  bool paint = true;
  if (fGridBackColor.empty()) {
    M->Error("TMyStringGrid.OnDrawCell: fGridBackColor not assigned");
    paint = false;
  } else if (ACol < 0 || ACol >= static_cast<int32_t>(fGridBackColor.size())) {
    M->Error("TMyStringGrid.OnDrawCell: bad Col ", ACol);
    paint = false;
  } else if (ARow < 0 || ARow >= static_cast<int32_t>(fGridBackColor[static_cast<size_t>(ACol)].size())) {
    M->Error("TMyStringGrid.OnDrawCell: bad Row ", ARow);
    paint = false;
  }
  if (paint) {
    const auto c = static_cast<size_t>(ACol);
    const auto r = static_cast<size_t>(ARow);
    const bool fixed = (AState & gdFixed) != 0;
    const bool selected = (AState & gdSelected) != 0;
    TCanvas* canvas = fGrid->Canvas();

    TColor back = fGridBackColor[c][r];
    if (fixed) back = fGridFixedColor;
    if (selected) back = fSelectedColorIsDarker ? Darker(back) : fGridSelectedBackgroundColor;
    canvas->Brush.Color = back;
    canvas->FillRect(ARect);

    TFont cellFont;
    if (c < fGridFont.size() && r < fGridFont[c].size()) cellFont = fGridFont[c][r];
    CopyFont(&cellFont, &canvas->Font);
    if (fixed && fDefaultFont != nullptr) canvas->Font.Color = fDefaultFont->Color;
    if (selected) {
      canvas->Font.Color = fSelectedColorIsDarker ? Lighter(cellFont.Color) : CONST_DEFAULT_SELECTED_TEXT_COLOR;
    }

    const int32_t x = (ARect.Left + ARect.Right - canvas->TextWidth(text)) / 2;
    const int32_t y = (ARect.Top + ARect.Bottom - canvas->TextHeight(text)) / 2;
    canvas->TextRect(ARect, x, y, text);
  }
  if (fLink->OnDrawCell) fLink->OnDrawCell(Sender, ACol, ARow, ARect, AState);
}

// ===== editing, keyboard and mouse ========================================================

void TMyStringGrid::OnClick(TObject* Sender) {
  if (fLink->OnClick) fLink->OnClick(Sender);
}

void TMyStringGrid::OnDblClick(TObject* Sender) {
  const TPoint p = fGrid->ScreenToClient(fGrid->MouseCursorPos());
  int32_t col = -1;
  int32_t row = -1;
  fGrid->MouseToCell(p.X, p.Y, col, row);
  const bool dataCell = col >= fGrid->FixedCols() && col < fGrid->ColCount() && row >= fGrid->FixedRows() &&
                        row < fGrid->RowCount();
  if (dataCell && fLink->OnDblClick) fLink->OnDblClick(Sender);
}

void TMyStringGrid::OnEnter(TObject* Sender) {
  if (fLink->OnEnter) fLink->OnEnter(Sender);
}

void TMyStringGrid::OnExit(TObject* Sender) {
  InitColors(fGrid->Col(), fGrid->Row());
  ExecuteColorConstraints(fGrid->Col(), fGrid->Row());
  if (fLink->OnExit) fLink->OnExit(Sender);
}

void TMyStringGrid::OnGetEditText(TObject* Sender, int32_t ACol, int32_t ARow, std::string& Value) {
  if (fLink->OnGetEditText) fLink->OnGetEditText(Sender, ACol, ARow, Value);
}

void TMyStringGrid::OnSetEditText(TObject* Sender, int32_t ACol, int32_t ARow, const std::string& Value) {
  if (fLink->OnSetEditText) fLink->OnSetEditText(Sender, ACol, ARow, Value);
}

void TMyStringGrid::OnKeyDown(TObject* Sender, int32_t& Key, TShiftState Shift) {
  const bool altOrCtrl = Shift.testFlag(Qt::AltModifier) || Shift.testFlag(Qt::ControlModifier);
  if (IsTypeToReplaceKey(Key, Shift) && !altOrCtrl && fGrid->Editing() && !fGrid->EditorMode()) {
    SetCell(fGrid->Col(), fGrid->Row(), "");
    fGrid->SetEditorMode(true);
  }
  if (fLink->OnKeyDown) fLink->OnKeyDown(Sender, Key, Shift);
}

void TMyStringGrid::OnKeyUp(TObject* Sender, int32_t& Key, TShiftState Shift) {
  fLastKeyPressedCell.Val1 = fGrid->Col();
  fLastKeyPressedCell.Val2 = fGrid->Row();
  if (fLink->OnKeyUp) fLink->OnKeyUp(Sender, Key, Shift);
}

void TMyStringGrid::OnKeyPress(TObject* Sender, char& Key) {
  const int32_t col = fGrid->Col();
  const int32_t row = fGrid->Row();
  const std::string& allowed = CellInTable(col, row)
                                   ? fGridAuthorizedChar[static_cast<size_t>(col)][static_cast<size_t>(row)]
                                   : fDefaultAuthorizedChar;
  if (allowed != "all" && SM->MyStrPos(std::string(1, Key), allowed) == 0) Key = 0;
  if (fLink->OnKeyPress) fLink->OnKeyPress(Sender, Key);
}

void TMyStringGrid::OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (fLink->OnMouseDown) fLink->OnMouseDown(Sender, Button, Shift, X, Y);
}

void TMyStringGrid::OnMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) {
  int32_t col = -1;
  int32_t row = -1;
  MouseToCell(X, Y, col, row);
  if (col >= 0 && row >= 0 && CellInTable(col, row)) {
    fGrid->SetHint(fGridHints[static_cast<size_t>(col)][static_cast<size_t>(row)]);
  }
  if (fLink->OnMouseMove) fLink->OnMouseMove(Sender, Shift, X, Y);
}

void TMyStringGrid::OnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  int32_t col = -1;
  int32_t row = -1;
  fGrid->MouseToCell(X, Y, col, row);
  if (row >= 0 && row < fGrid->FixedRows() && col >= fGrid->FixedCols()) {
    if (col == fColTri) fSensTri = !fSensTri;
    fColTri = col;
    TrierColonne(col);
  }
  if (fLink->OnMouseUp) fLink->OnMouseUp(Sender, Button, Shift, X, Y);
}

void TMyStringGrid::OnMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled) {
  if (fLink->OnMouseWheelDown) fLink->OnMouseWheelDown(Sender, Shift, MousePos, Handled);
}

void TMyStringGrid::OnMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled) {
  if (fLink->OnMouseWheelUp) fLink->OnMouseWheelUp(Sender, Shift, MousePos, Handled);
}

void TMyStringGrid::OnSelectCell(TObject* Sender, int32_t ACol, int32_t ARow, bool& CanSelect) {
  if (!fActivationSelectCell) return;
  if (fGrid->RowSelect()) ACol = fGrid->FixedCols();
  if (ACol != fGrid->Col() || ARow != fGrid->Row()) {
    InitColors(ACol, ARow);
    ExecuteColorConstraints(ACol, ARow);
    const int32_t leftCol = fGrid->Col();
    const int32_t leftRow = fGrid->Row();
    if (CellInControl(leftCol, leftRow) && fGrid->Cells(leftCol, leftRow) != fOldCellVal) {
      const std::string oldValue = fOldCellVal;
      OnChange(leftCol, leftRow, oldValue);
    }
    fGrid->SetEditorMode(false);
    if (ReadOnlyAt(ACol, ARow)) {
      fGrid->SetEditing(false);
    } else {
      fGrid->SetEditing(true);
      fGrid->SetEditorMode(false);
    }
    SetOldCellVal(GetCell(ACol, ARow));
  }
  if (fLink->OnSelectCell) fLink->OnSelectCell(Sender, ACol, ARow, CanSelect);
}

void TMyStringGrid::OnChange(int32_t ACol, int32_t ARow, const std::string& OldValue) {
  if (!fOnChangeFlag) return;
  if (fCallbackOnChange != nullptr) fCallbackOnChange(ACol, ARow, OldValue);
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
}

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
    width = MeasureText(fGrid->Cells(ACol, r), Canvas);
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
// amounts a great deal. The memo is bounded and belongs to one canvas and font.
int32_t TMyStringGrid::MeasureText(const std::string& Text, TCanvas* Canvas) {
  if (Text.empty()) return fEmptyTextWidth;
  if (const auto it = fWidthMemo.find(Text); it != fWidthMemo.end()) return it->second;
  const int32_t width = Canvas->TextWidth(Text);
  if (fWidthMemo.size() >= kWidthMemoCapacity) fWidthMemo.clear();
  fWidthMemo.emplace(Text, width);
  return width;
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
  std::vector<int32_t> w(static_cast<size_t>(cols));
  for (int32_t c = 0; c < cols; ++c) w[static_cast<size_t>(c)] = NaturalColumnWidth(c, canvas);

  const auto restOf = [&](const std::vector<int32_t>& widths, int64_t& sum) {
    sum = 0;
    for (int32_t x : widths) sum += x;
    return static_cast<int64_t>(fGrid->Width()) - sum - CONST_ASCENSEUR_WIDTH_PIXEL * scroll -
           CONST_EPAISSEUR_BORDURE_DROITE_ET_GAUCHE - static_cast<int64_t>(cols) * CONST_EPAISSEUR_LIGNE_INTER_COLONNES;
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
  for (int32_t c = 0; c < cols; ++c) {
    // Rewriting an unchanged width would only make the control lay itself out again.
    if (fGrid->ColWidths(c) != w[static_cast<size_t>(c)]) fGrid->SetColWidths(c, w[static_cast<size_t>(c)]);
  }
}

void TMyStringGrid::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const {
  fGrid->MouseToCell(X, Y, ACol, ARow);
}

// ===== per-cell attributes ================================================================

bool TMyStringGrid::CheckAttributeCell(const char* Operation, int32_t ACol, int32_t ARow) {
  if (CellInTable(ACol, ARow)) return true;
  M->Error(std::string("TMyStringGrid.") + Operation + ": bad col row : ", ACol, ARow);
  return false;
}

TColor TMyStringGrid::GetCellBackColor(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellBackColor", ACol, ARow)) return fDefaultBackColor;
  return fGridBackColor[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

TFont* TMyStringGrid::GetCellFont(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellFont", ACol, ARow)) return nullptr;
  return &fGridFont[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

const std::string& TMyStringGrid::GetCellHint(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellHint", ACol, ARow)) return kEmpty;
  return fGridHints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellHint(int32_t ACol, int32_t ARow, const std::string& Hint) {
  if (!CheckAttributeCell("SetCellHint", ACol, ARow)) return;
  fGridHints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] = Hint;
  fColorsClean = false;
}

int32_t TMyStringGrid::GetCellTextMaxLength(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellTextMaxLength", ACol, ARow)) return -1;
  return fGridTextMaxLength[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellTextMaxLength(int32_t ACol, int32_t ARow, int32_t MaxLength) {
  if (!CheckAttributeCell("SetCellTextMaxLength", ACol, ARow)) return;
  fGridTextMaxLength[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] = MaxLength;
  if (ACol == 0 && ARow >= 1 && ARow < fNumberedRows) fNumberedRows = ARow;
}

bool TMyStringGrid::GetCellReadOnly(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellReadOnly", ACol, ARow)) return false;
  return fGridReadOnly[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellReadOnly(int32_t ACol, int32_t ARow, bool ReadOnly) {
  if (!CheckAttributeCell("SetCellReadOnly", ACol, ARow)) return;
  fGridReadOnly[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] = ReadOnly;
}

const std::string& TMyStringGrid::GetCellAuthorizedChar(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetCellAuthorizedChar", ACol, ARow)) return kEmpty;
  return fGridAuthorizedChar[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}

void TMyStringGrid::SetCellAuthorizedChar(int32_t ACol, int32_t ARow, const std::string& Chars) {
  if (!CheckAttributeCell("SetCellAuthorizedChar", ACol, ARow)) return;
  fGridAuthorizedChar[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)] = Chars;
}

void TMyStringGrid::AddColorConstraint(int32_t ACol, int32_t ARow,
                                       const TQuadrupletTypeSimpleColorHintContrainte& Rule) {
  if (!CheckAttributeCell("AddColorConstraint", ACol, ARow)) return;
  TColorConstraintList& rules = fGridColorConstraints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
  if (rules.empty()) ++fRuleCellCount;
  rules.push_back(Rule);
}

const TColorConstraintList& TMyStringGrid::GetColorConstraints(int32_t ACol, int32_t ARow) {
  if (!CheckAttributeCell("GetColorConstraints", ACol, ARow)) return kNoRules;
  return fGridColorConstraints[static_cast<size_t>(ACol)][static_cast<size_t>(ARow)];
}
