// The typed grid's hold on its control: the relays it installs on the control's sixteen
// events, drawing, and the key, mouse and selection handling behind them.
#include "lmystringgrid_unit.h"

#include <memory>
#include <utility>

#include "ltrace_unit.h"

// Handlers that were on the control before the wrapper. The wrapper passes on to them, and
// so do its relays once the wrapper is gone but a later wrapper still holds the relays.
struct TMyStringGrid::TEventLink : TStringGridEvents {
  // Null once the wrapper is destroyed; from then on the relays call the saved handlers directly
  // instead of the wrapper's handlers.
  TMyStringGrid* Owner = nullptr;
};

namespace {

using TEventLink = TMyStringGrid::TEventLink;

// What the wrapper installs on one event of the control.
template <auto Handler, auto Event>
struct TEventRelay {
  // Shared by the wrapper and by each relay it installed, so the saved handlers stay alive as long
  // as any relay still sits on a control, even after the wrapper is gone.
  std::shared_ptr<TEventLink> Link;

  template <class... Args>
  void operator()(Args&&... args) const {
    // A handler may replace the control's slot, and this relay with it: hold the link.
    const std::shared_ptr<TEventLink> link = Link;
    // While the wrapper lives, its handler runs and itself passes on to the saved handler.
    // Afterwards the relay calls the saved handler, if one was set, so that handler keeps being
    // reached either way.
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
  // InstallHandlers and RestoreHandlers both walk this list, so a pair added here is installed and
  // given back alike.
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

// Each channel is scaled to 70% with integer division, e.g. 200 gives 140 and 255 gives 178.
TColor Darker(TColor c) {
  return RGBToColor(static_cast<uint8_t>(Red(c) * 7 / 10), static_cast<uint8_t>(Green(c) * 7 / 10),
                    static_cast<uint8_t>(Blue(c) * 7 / 10));
}

// Channels above 213 wrap around: only the low 8 bits of each product are kept.
TColor Lighter(TColor c) {
  // For example, 100 gives 120, while 250 gives 300, of which the low byte is 44.
  return RGBToColor(static_cast<uint8_t>((Red(c) * 12 / 10) & 0xFF), static_cast<uint8_t>((Green(c) * 12 / 10) & 0xFF),
                    static_cast<uint8_t>((Blue(c) * 12 / 10) & 0xFF));
}

// The keys that start editing over an emptied cell: space, main digits, letters, keypad 1 to 9
// and operators, F1 to F11.
bool IsTypeToReplaceKey(int32_t key, TShiftState shift) {
  const bool keypad = shift.testFlag(Qt::KeypadModifier);
  if (key == Qt::Key_Space) return true;
  // Main-row digits always start editing; with the keypad modifier, 1 to 9 do and 0 does not.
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
}  // namespace

// ===== creation =========================================================================

TMyStringGrid::TMyStringGrid(TStringGrid* AGrid, TOnChangeEvent AOnChange) {
  // A missing grid is reported and replaced by a control the wrapper owns, so every member can
  // still dereference fGrid.
  if (AGrid == nullptr) {
    // Keeps every operation safe; the stand-in is never shown.
    M->Error("TMyStringGrid.Create: pas de grille a prendre en charge");
    fOwnedStandIn = std::make_unique<TStringGrid>();
    AGrid = fOwnedStandIn.get();
  }
  fGrid = AGrid;
  fGridAlive = AGrid;
  // The link must exist with Owner set before InstallHandlers, because every relay copies fLink.
  fLink = std::make_shared<TEventLink>();
  fLink->Owner = this;
  InstallHandlers();
  fCallbackOnChange = AOnChange;
  // Points at the control's own font object, which fixed cells take their text colour from when
  // drawn.
  fDefaultFont = fGrid->Font();
  fKnownContentVersion = fGrid->ContentVersion();
  MettreAJour();
}

TMyStringGrid::~TMyStringGrid() {
  // The QPointer is null once the control is deleted, and then there are no slots to give back.
  // Owner is cleared last, so any relay a later wrapper still holds forwards straight to the saved
  // handlers.
  if (fGridAlive) RestoreHandlers();
  fLink->Owner = nullptr;
}

void TMyStringGrid::InstallHandlers() {
  TStringGrid& g = *fGrid;
  // Copies the control's current event slots into the link before they are overwritten; these are
  // the handlers the wrapper's handlers pass on to.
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
    // A slot is restored only when it still holds a relay of this exact type bound to this
    // wrapper's link; any other content is left alone.
    const auto* relay = (g.*Event).template target<TEventRelay<Handler, Event>>();
    if (relay != nullptr && relay->Link == fLink) g.*Event = fLink.get()->*Event;
  });
}

// ===== drawing ==========================================================================

void TMyStringGrid::OnDrawCell(TObject* Sender, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  const std::string text = GetCell(ACol, ARow);
  bool paint = true;
  // A cell outside the colour table is reported and left unpainted, yet the saved draw handler
  // below still runs.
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

    // The precedence runs cell colour, then the fixed colour, then selection. Selection gives
    // either a darkened version of the colour so far or the fixed selected colour.
    TColor back = fGridBackColor[c][r];
    if (fixed) back = fGridFixedColor;
    if (selected) back = fSelectedColorIsDarker ? Darker(back) : fGridSelectedBackgroundColor;
    canvas->Brush.Color = back;
    canvas->FillRect(ARect);

    TFont cellFont;
    // Outside the font table, a default-constructed font is used.
    if (c < fGridFont.size() && r < fGridFont[c].size()) cellFont = fGridFont[c][r];
    CopyFont(&cellFont, &canvas->Font);
    if (fixed && fDefaultFont != nullptr) canvas->Font.Color = fDefaultFont->Color;
    if (selected) {
      // Selected text is either lightened from the cell's font colour or drawn in white.
      canvas->Font.Color = fSelectedColorIsDarker ? Lighter(cellFont.Color) : CONST_DEFAULT_SELECTED_TEXT_COLOR;
    }

    int32_t width = canvas->TextWidth(text);
    std::string cut;
    // Only non-fixed cells are cut, so titles are drawn whole even when wider than their column.
    if (!fixed && width > ARect.Width()) {
      cut = ElideToCell(canvas, text, ARect.Width());
      width = canvas->TextWidth(cut);
    }
    const std::string& shown = cut.empty() ? text : cut;
    // The text is centred in the cell. For example, a rect from 10 to 110 with text 40 wide gives
    // x = (120 - 40) / 2 = 40, which is 30 pixels inside the cell.
    const int32_t x = (ARect.Left + ARect.Right - width) / 2;
    const int32_t y = (ARect.Top + ARect.Bottom - canvas->TextHeight(shown)) / 2;
    canvas->TextRect(ARect, x, y, shown);
  }
  // The saved handler draws after the wrapper, over its painting.
  if (fLink->OnDrawCell) fLink->OnDrawCell(Sender, ACol, ARow, ARect, AState);
}

std::string TMyStringGrid::ElideToCell(TCanvas* Canvas, const std::string& Text, int32_t CellWidth) {
  // Clear of the grid lines on both sides.
  constexpr int32_t kMargin = 3;
  // For example, a cell 80 pixels wide cuts the text to fit 74.
  return Canvas->ElidedText(Text, CellWidth - 2 * kMargin);
}

std::string TMyStringGrid::ShownCellText(int32_t ACol, int32_t ARow) {
  if (!CellInControl(ACol, ARow)) return std::string();
  std::string text(fGrid->CellText(ACol, ARow));
  // Fixed cells come back whole, as OnDrawCell draws them.
  if (ACol < fGrid->FixedCols() || ARow < fGrid->FixedRows()) return text;
  // Measured as painted, with the cell's own font; the canvas is left as it was found.
  TCanvas* canvas = fGrid->Canvas();
  // The canvas font is saved here and restored before returning. In between it starts from the
  // grid's font and then takes the cell's font, so a measurement made outside painting leaves the
  // font used for drawing unchanged.
  const TFont before = canvas->Font;
  const auto c = static_cast<size_t>(ACol);
  const auto r = static_cast<size_t>(ARow);
  TFont cellFont;
  if (c < fGridFont.size() && r < fGridFont[c].size()) cellFont = fGridFont[c][r];
  canvas->Font = *fGrid->Font();
  CopyFont(&cellFont, &canvas->Font);
  const int32_t cellWidth = fGrid->CellRect(ACol, ARow).Width();
  // This is the same width test OnDrawCell makes, so OnMouseMove can tell exactly which texts
  // appear cut.
  if (canvas->TextWidth(text) > cellWidth) text = ElideToCell(canvas, text, cellWidth);
  canvas->Font = before;
  return text;
}

// ===== editing, keyboard and mouse ========================================================

void TMyStringGrid::OnClick(TObject* Sender) {
  if (fLink->OnClick) fLink->OnClick(Sender);
}

void TMyStringGrid::OnDblClick(TObject* Sender) {
  // The position comes from the cursor, since the event carries none. Double clicks on titles,
  // fixed columns or outside the cells never reach the saved handler.
  const TPoint p = fGrid->ScreenToClient(fGrid->MouseCursorPos());
  int32_t col = -1;
  int32_t row = -1;
  fGrid->MouseToCell(p.X, p.Y, col, row);
  const bool dataCell =
      col >= fGrid->FixedCols() && col < fGrid->ColCount() && row >= fGrid->FixedRows() && row < fGrid->RowCount();
  if (dataCell && fLink->OnDblClick) fLink->OnDblClick(Sender);
}

void TMyStringGrid::OnEnter(TObject* Sender) {
  if (fLink->OnEnter) fLink->OnEnter(Sender);
}

void TMyStringGrid::OnExit(TObject* Sender) {
  // On leaving the grid, the current cell has its colours reset and its rules run again before the
  // saved handler.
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
  // A grid left without data rows has the title row as current row: titles are not typed over.
  const bool dataCell = fGrid->Col() >= fGrid->FixedCols() && fGrid->Row() >= fGrid->FixedRows();
  // With a replacing key, no Alt or Ctrl, a data cell, editing allowed and the editor closed, the
  // cell is emptied and the editor opened, so typing starts over an empty text.
  if (IsTypeToReplaceKey(Key, Shift) && !altOrCtrl && dataCell && fGrid->Editing() && !fGrid->EditorMode()) {
    SetCell(fGrid->Col(), fGrid->Row(), "");
    fGrid->SetEditorMode(true);
  }
  if (fLink->OnKeyDown) fLink->OnKeyDown(Sender, Key, Shift);
}

void TMyStringGrid::OnKeyUp(TObject* Sender, int32_t& Key, TShiftState Shift) {
  // Records the cell that was current when a key was released.
  fLastKeyPressedCell.Val1 = fGrid->Col();
  fLastKeyPressedCell.Val2 = fGrid->Row();
  if (fLink->OnKeyUp) fLink->OnKeyUp(Sender, Key, Shift);
}

void TMyStringGrid::OnKeyPress(TObject* Sender, char& Key) {
  const int32_t col = fGrid->Col();
  const int32_t row = fGrid->Row();
  // Outside the attribute table, the default list applies.
  const std::string& allowed = CellInTable(col, row)
                                   ? fGridAuthorizedChar[static_cast<size_t>(col)][static_cast<size_t>(row)]
                                   : fDefaultAuthorizedChar;
  // Unless the list is "all", a character MyStrPos does not find in it becomes 0 before the saved
  // handler sees it.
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
  // Outside the hint table, the control's hint is left as it was.
  if (col >= 0 && row >= 0 && CellInTable(col, row)) {
    std::string hint = fGridHints[static_cast<size_t>(col)][static_cast<size_t>(row)];
    // A text cut in its cell is shown whole under the pointer, before the cell's own hint.
    if (const std::string_view text = fGrid->CellText(col, row); ShownCellText(col, row) != text)
      hint = hint.empty() ? std::string(text) : std::string(text) + "\n" + hint;
    fGrid->SetHint(hint);
  }
  if (fLink->OnMouseMove) fLink->OnMouseMove(Sender, Shift, X, Y);
}

void TMyStringGrid::OnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  int32_t col = -1;
  int32_t row = -1;
  fGrid->MouseToCell(X, Y, col, row);
  // A release over a title of a non-fixed column sorts by that column. Clicking the same column
  // again flips the direction, e.g. fColTri 2 and ascending, then a click on 2 gives descending.
  // Clicking column 3 afterwards keeps descending and sets fColTri to 3.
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
  // With selection handling off, the saved handler is not called either.
  if (!fActivationSelectCell) return;
  // In row-select mode, the first non-fixed column replaces the target column, both in the
  // comparison and in what the saved handler receives.
  if (fGrid->RowSelect()) ACol = fGrid->FixedCols();
  if (ACol != fGrid->Col() || ARow != fGrid->Row()) {
    InitColors(ACol, ARow);
    ExecuteColorConstraints(ACol, ARow);
    const int32_t leftCol = fGrid->Col();
    const int32_t leftRow = fGrid->Row();
    if (CellInControl(leftCol, leftRow) && fGrid->CellText(leftCol, leftRow) != fOldCellVal) {
      // The copy keeps the old text intact if the change callback calls SetOldCellVal.
      const std::string oldValue = fOldCellVal;
      OnChange(leftCol, leftRow, oldValue);
    }
    fGrid->SetEditorMode(false);
    // The editor is closed either way; editing is allowed only when the target cell is not
    // read-only.
    if (ReadOnlyAt(ACol, ARow)) {
      fGrid->SetEditing(false);
    } else {
      fGrid->SetEditing(true);
      fGrid->SetEditorMode(false);
    }
    // The target's text becomes the reference that the next move compares against.
    SetOldCellVal(GetCell(ACol, ARow));
  }
  if (fLink->OnSelectCell) fLink->OnSelectCell(Sender, ACol, ARow, CanSelect);
}

void TMyStringGrid::OnChange(int32_t ACol, int32_t ARow, const std::string& OldValue) {
  // When the flag is off, neither the callback nor the recolouring runs.
  if (!fOnChangeFlag) return;
  if (fCallbackOnChange != nullptr) fCallbackOnChange(ACol, ARow, OldValue);
  // Recolouring follows the callback, so the rules see any text the callback wrote.
  InitColors(ACol, ARow);
  ExecuteColorConstraints(ACol, ARow);
}

void TMyStringGrid::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const {
  // Forwards the call to the control unchanged.
  fGrid->MouseToCell(X, Y, ACol, ARow);
}
