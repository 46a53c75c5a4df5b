#pragma once
// String grid control: a self-drawn scroll area over the control's own cell storage.
// Cell texts are Windows-1252 bytes; they cross into Qt only to be shown and edited.
// Fixed rows and columns stay in view; only visible cells are painted. Every event is a
// public std::function, so a wrapper can take one over and chain to the previous handler.

#include <QAbstractScrollArea>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ltypes_unit.h"
#include "tcanvas.h"
#include "tcelltable.h"

class QLineEdit;

// Draw state of one painted cell, a bit set.
using TGridDrawState = uint32_t;
inline constexpr TGridDrawState gdSelected = 1u << 0;  // in the selection (current cell or row)
inline constexpr TGridDrawState gdFocused = 1u << 1;   // the current cell while the grid has focus
inline constexpr TGridDrawState gdFixed = 1u << 2;     // a fixed (title) row or column

// Options, a bit set.
using TGridOptions = uint32_t;
inline constexpr TGridOptions goFixedVertLine = 1u << 0;
inline constexpr TGridOptions goFixedHorzLine = 1u << 1;
inline constexpr TGridOptions goVertLine = 1u << 2;
inline constexpr TGridOptions goHorzLine = 1u << 3;
inline constexpr TGridOptions goEditing = 1u << 4;    // cells may be edited in place
inline constexpr TGridOptions goRowSelect = 1u << 5;  // the whole row is selected
inline constexpr TGridOptions CONST_DEFAULT_GRID_OPTIONS = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;

// Keys are Qt key codes (Qt::Key); keypad keys carry Qt::KeypadModifier in the shift state.
using TShiftState = Qt::KeyboardModifiers;
using TMouseButton = Qt::MouseButton;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TOnDrawCell =
    std::function<void(TObject* Sender, int32_t aCol, int32_t aRow, const TRect& aRect, TGridDrawState aState)>;
using TOnSelectCellEvent = std::function<void(TObject* Sender, int32_t aCol, int32_t aRow, bool& CanSelect)>;
using TGetEditEvent = std::function<void(TObject* Sender, int32_t ACol, int32_t ARow, std::string& Value)>;
using TSetEditEvent = std::function<void(TObject* Sender, int32_t ACol, int32_t ARow, const std::string& Value)>;
// Key may be set to 0 by the handler: the control then does nothing more with that key.
using TKeyEvent = std::function<void(TObject* Sender, int32_t& Key, TShiftState Shift)>;
// Key is the typed character as a Windows-1252 byte; set to 0 it is dropped, set to
// another byte that byte is typed instead. Enter and Escape have already acted when the
// handler hears of them: it cannot drop them.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
// X, Y in client (viewport) pixels.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
// Handled set to true stops the control's own scrolling.
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// The control's events; a wrapper that takes them over keeps the previous handlers in one
// of these.
struct TStringGridEvents {
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TOnDrawCell OnDrawCell;
  TOnSelectCellEvent OnSelectCell;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TGetEditEvent OnGetEditText;
  TSetEditEvent OnSetEditText;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
};

class TStringGrid : public QAbstractScrollArea, public TObject, public TStringGridEvents {
  Q_OBJECT
  // For Qt Designer, where the grid is a promoted widget (set as dynamic properties).
  Q_PROPERTY(int colCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int rowCount READ RowCount WRITE SetRowCount)
  Q_PROPERTY(int fixedCols READ FixedCols WRITE SetFixedCols)
  Q_PROPERTY(int fixedRows READ FixedRows WRITE SetFixedRows)
  Q_PROPERTY(int defaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int defaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(bool editing READ Editing WRITE SetEditing)
  Q_PROPERTY(bool rowSelect READ RowSelect WRITE SetRowSelect)

public:
  explicit TStringGrid(QWidget* parent = nullptr);
  ~TStringGrid() override;
  TStringGrid(const TStringGrid&) = delete;
  TStringGrid& operator=(const TStringGrid&) = delete;

  // --- cells ------------------------------------------------------------------
  // Text of a cell; the empty text for a cell that does not exist.
  const std::string& Cells(int32_t ACol, int32_t ARow) const;
  // The same text without a copy, valid until the control's next change. Reading through
  // Cells, RowView or Rows holds the row's texts as strings of their own; this does not.
  // Inline: a load's classification reads two cells of each of a hundred thousand rows.
  std::string_view CellText(int32_t ACol, int32_t ARow) const {
    return CellExists(ACol, ARow) ? fCells.Text(ACol, ARow) : std::string_view();
  }
  // Writes a cell; a cell that does not exist is reported and nothing changes.
  void SetCells(int32_t ACol, int32_t ARow, std::string Value);
  // Writes a cell as a view of Value, which lies within *Text: the control holds the text
  // while a cell views it, and a cell written later holds its own bytes. Otherwise as SetCells.
  void SetCellView(int32_t ACol, int32_t ARow, const TSharedText& Text, std::string_view Value);
  // The same for the cells of one row from column AFromCol on, one per value.
  void SetCellViews(int32_t ARow, int32_t AFromCol, const TSharedText& Text, std::span<const std::string_view> Values);
  // View of one row: its ColCount texts, column 0 first. It belongs to the control and
  // is valid until the control's next change. A row that does not exist gives an empty list.
  std::span<const std::string> RowView(int32_t ARow) const;
  // The same texts, copied.
  std::vector<std::string> Rows(int32_t ARow) const;
  // The row's texts without a copy, valid until the control's next change; an empty list for
  // a row that does not exist.
  void RowTexts(int32_t ARow, std::vector<std::string_view>& Texts) const;
  // Assigns a row from a list: entry i goes to column i; entries past the last column are
  // ignored and columns past the end of the list keep their text.
  void SetRows(int32_t ARow, std::span<const std::string> Value);
  void SetRows(int32_t ARow, const std::vector<std::string>& Value) {
    SetRows(ARow, std::span<const std::string>(Value));
  }
  void SetRows(int32_t ARow, std::span<const std::string_view> Value);
  // The same, each value lying within *Text written as a view of it (see SetCellView).
  void SetRows(int32_t ARow, std::span<const std::string_view> Value, const TSharedText& Text);
  // Each row from AFromRow to AToRow - 1 takes its own index, in decimal, as the text of
  // column ACol, in one write; rows or a column that do not exist are reported and nothing changes.
  void SetRowNumbers(int32_t ACol, int32_t AFromRow, int32_t AToRow);
  // Rows AFromRow on, as many as Order holds, take the texts of the rows it names, in its order
  // (new row AFromRow + i is old row Order[i]), from column AFromCol on; the columns before
  // keep theirs. Texts are moved, not copied: a view stays a view. Order must name each row of
  // that block once; otherwise it is reported and nothing changes.
  void PermuteRows(int32_t AFromRow, std::span<const int32_t> Order, int32_t AFromCol = 0);

  // When a coming load of ACols x ARows cells needs more room than the control holds, has room
  // for AMoreRows rows beyond it made ready in the background (see PrepareBigBlock); nothing
  // changes that anyone sees. No cells lets go of room made ready and not taken.
  void PrepareCells(int32_t ACols, int32_t ARows, int32_t AMoreRows) const { fCells.Prepare(ACols, ARows, AMoreRows); }

  // Loaded texts some cell still views (see SetCellView).
  size_t TextsHeld() const { return fCells.TextsHeld(); }

  // Goes up at every change of the cell texts or of the grid's size, by program or user:
  // a wrapper that keeps knowledge of the texts checks it to see changes made behind it.
  uint64_t ContentVersion() const { return fContentVersion; }

  // --- sizes ------------------------------------------------------------------
  int32_t ColCount() const { return fColCount; }
  void SetColCount(int32_t Value);
  int32_t RowCount() const { return fCells.Rows(); }
  void SetRowCount(int32_t Value);
  int32_t FixedCols() const { return fFixedCols; }
  void SetFixedCols(int32_t Value);
  int32_t FixedRows() const { return fFixedRows; }
  void SetFixedRows(int32_t Value);
  int32_t ColWidths(int32_t ACol) const;
  void SetColWidths(int32_t ACol, int32_t Value);
  int32_t DefaultColWidth() const { return fDefaultColWidth; }
  // Also resets every column to that width.
  void SetDefaultColWidth(int32_t Value);
  // Height of every row; 0 (the default) follows the font.
  int32_t DefaultRowHeight() const;
  void SetDefaultRowHeight(int32_t Value);
  // Width of the whole control in pixels.
  int32_t Width() const { return width(); }
  // Non-fixed rows fully visible from TopRow down.
  int32_t VisibleRowCount() const;
  // Non-fixed columns fully visible at the present horizontal scroll.
  int32_t VisibleColCount() const;

  // --- position ---------------------------------------------------------------
  // The current cell is a non-fixed one; with no non-fixed row (or column) left, Row (or
  // Col) is the last row (column), a fixed one.
  int32_t Col() const { return fCol; }
  int32_t Row() const { return fRow; }
  // Moving the current cell runs OnSelectCell first, which may refuse the move; then the
  // cell is scrolled into view. An index inside the fixed band moves to the first
  // non-fixed row or column; an index outside the grid is reported and nothing moves.
  void SetCol(int32_t Value);
  void SetRow(int32_t Value);
  // Both at once, with a single OnSelectCell. Returns whether the move happened.
  bool MoveTo(int32_t ACol, int32_t ARow);
  // First non-fixed row shown; clamped so that the view stays filled.
  int32_t TopRow() const { return fTopRow; }
  void SetTopRow(int32_t Value);
  // Removes a row; the rows below move up. A row that does not exist is reported.
  void DeleteRow(int32_t Index);

  // --- options and editor -----------------------------------------------------
  TGridOptions Options() const { return fOptions; }
  void SetOptions(TGridOptions Value);
  bool Editing() const { return (fOptions & goEditing) != 0; }
  void SetEditing(bool On);
  bool RowSelect() const { return (fOptions & goRowSelect) != 0; }
  void SetRowSelect(bool On);
  // In-cell editor: opens only with goEditing on a non-fixed current cell.
  bool EditorMode() const;
  void SetEditorMode(bool Value);
  // The editor widget while it exists (for tests and look); may be null.
  QLineEdit* Editor() const { return fEditor; }

  // --- display ----------------------------------------------------------------
  TCanvas* Canvas() const { return fCanvas.get(); }
  // Replaces the canvas (a canvas with other measures, for instance); null is ignored.
  void SetCanvas(std::unique_ptr<TCanvas> canvas);
  // The control's own font object, read at every paint; call Invalidate after changing it.
  TFont* Font() { return &fFont; }
  const TFont* Font() const { return &fFont; }
  // Background of non-fixed cells, of fixed cells, and the selection's colours, used by
  // the default drawing (without OnDrawCell).
  TColor Color = clWindow;
  TColor FixedColor = clBtnFace;
  TColor SelectedColor = clHighlight;
  TColor GridLineColor = clSilver;
  const std::string& Hint() const { return fHint; }
  void SetHint(const std::string& Value);
  bool ShowHint() const { return fShowHint; }
  void SetShowHint(bool Value) { fShowHint = Value; }
  // Repaints now / schedules a repaint.
  void Repaint();
  void Invalidate();
  // Rectangle of a cell in client pixels, where it is drawn now (may lie outside the view);
  // an empty rectangle for a cell that does not exist.
  TRect CellRect(int32_t ACol, int32_t ARow) const;
  // Default drawing of a cell (what the control paints without OnDrawCell).
  void DefaultDrawCell(int32_t aCol, int32_t aRow, const TRect& aRect, TGridDrawState aState);

  // --- column fitting put off -------------------------------------------------
  // A wrapper may put off fitting the columns of a grid nobody sees until the widths are
  // wanted. `fit` runs once, and is then dropped, before anything reads or sets a width,
  // before the grid is shown, painted or scrolled, before its editor opens and before its
  // rows or columns change; `cellsChanging` is told of every cell about to be written
  // while the fit waits, a block of columns and rows at a time. Null drops the waiting fit.
  using TCellsChanging = std::function<void(int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow)>;
  void SetPendingFit(std::function<void()> fit, TCellsChanging cellsChanging);
  // Tells the waiting fit at once of a block about to be written, so that its cells' writes
  // need not tell it one row at a time.
  void CellsWillChange(int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow);
  // Every cell of the column from this row on is empty (added, and not written since).
  int32_t EmptyRowsFrom(int32_t ACol) const { return fCells.EmptyFrom(ACol); }
  bool HasPendingFit() const { return static_cast<bool>(fPendingFit); }
  void RunPendingFit() const;

  // --- pointer ----------------------------------------------------------------
  // Cell under a client point; -1 for both off the cells.
  void MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const;
  TPoint MouseCoord(int32_t X, int32_t Y) const;
  // Pointer position on the screen as of the latest mouse event the control received
  // (the system's pointer position before any).
  TPoint MouseCursorPos() const;
  TPoint ScreenToClient(const TPoint& p) const;
  TPoint ClientToScreen(const TPoint& p) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int32_t ColLeft(int32_t ACol) const;
  int32_t RowTop(int32_t ARow) const;
  // Row height that follows the font (a DefaultRowHeight of 0).
  int32_t FontRowHeight() const;
  int32_t FixedWidth() const;
  int32_t FixedHeight() const;
  int32_t RowCapacity() const;
  int32_t MaxTopRow() const;
  void UpdateScrollBars();
  void ScrollToCell(int32_t ACol, int32_t ARow);
  void AfterSizeChange();
  void PaintCell(QPainter& painter, int32_t aCol, int32_t aRow, const TRect& rect);
  bool CellExists(int32_t ACol, int32_t ARow) const {
    return ACol >= 0 && ACol < fColCount && ARow >= 0 && ARow < RowCount();
  }
  // After cells ACol..ALastCol of ARow were written.
  void CellsWritten(int32_t ACol, int32_t ALastCol, int32_t ARow);
  bool IsDataCell(int32_t ACol, int32_t ARow) const;
  void ClampCurrent();
  void GridKey(QKeyEvent* event, int32_t key, TShiftState shift);
  bool HandleNavigationKey(int32_t key, TShiftState shift);
  void TypeChar(char ch);
  void KeyPressAfterTheFact(char ch);
  bool PassToEditor(QKeyEvent* event);
  void OpenEditor(bool selectAll);
  void CloseEditor(bool restore);
  void PlaceEditor();
  void EditorTextChanged(const QString& text);
  bool EditorKeyPress(QKeyEvent* event);
  void RememberMouse(const QPointF& globalPos);
  void FocusChanged(QWidget* old, QWidget* now);
  bool Owns(const QWidget* w) const;

  TCellTable fCells{5, 5};
  std::vector<int32_t> fColWidths;
  int32_t fColCount = 0;
  int32_t fFixedCols = 0;
  int32_t fFixedRows = 0;
  int32_t fDefaultColWidth = 64;
  int32_t fDefaultRowHeight = 0;
  int32_t fCol = 0;
  int32_t fRow = 0;
  int32_t fTopRow = 0;
  TGridOptions fOptions = CONST_DEFAULT_GRID_OPTIONS;
  TFont fFont;
  std::unique_ptr<TCanvas> fCanvas;
  std::string fHint;
  bool fShowHint = true;
  QLineEdit* fEditor = nullptr;
  bool fEditorOpen = false;
  std::string fEditorOldValue;
  int32_t fEditCol = -1;
  int32_t fEditRow = -1;
  bool fSettingEditorText = false;
  bool fUpdatingScrollBars = false;
  bool fScrollBarsDirty = false;
  bool fClickPending = false;
  bool fHasMousePos = false;
  uint64_t fContentVersion = 0;
  QPoint fLastMouseGlobal;
  mutable std::function<void()> fPendingFit;
  TCellsChanging fCellsChanging;
  // The block the waiting fit was told of by CellsWillChange: AFromCol, ALastCol, AFromRow, ALastRow.
  std::array<int32_t, 4> fToldBlock{0, -1, 0, -1};
  void TellChanging(int32_t AFromCol, int32_t ALastCol, int32_t AFromRow, int32_t ALastRow);
};
