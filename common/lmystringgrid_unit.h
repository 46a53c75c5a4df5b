#pragma once
// Typed wrapper over a string grid control: named columns, per-cell attributes, guarded
// writes, loading from delimited text, typed sorting, colour rules and controlled editing.
// The wrapper never owns the control; it takes over the control's events while it lives
// and gives them back when it goes.

#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lcellcolumn.h"
#include "lstring_manager_unit.h"
#include "ltypes_unit.h"
#include "tcanvas.h"
#include "tstringgrid.h"

inline constexpr TColor CONST_DEFAULT_BACKGROUND_COLOR = 0xFFFFFF;
inline constexpr int32_t CONST_DEFAULT_TEXT_MAX_LENGTH = -1;
inline constexpr int32_t CONST_DEFAULT_MAX_DECIMAL_DIGIT = 2;
inline constexpr bool CONST_DEFAULT_READ_ONLY = false;
inline constexpr bool CONST_DEFAULT_HIDDEN_CHARS = false;
inline constexpr const char* CONST_DEFAULT_AUTHORIZED_CHAR = "all";
inline constexpr const char* CONST_DEFAULT_TEXT_VALUE = "";
inline constexpr double CONST_DEFAULT_MAX_VALUE = 2147483647.0;
inline constexpr double CONST_DEFAULT_MIN_VALUE = -2147483647.0;
inline constexpr const char* CONST_DEFAULT_HINT = "";
inline constexpr TColor CONST_DEFAULT_SELECTED_BACKGROUND_COLOR = 0x800000;
inline constexpr TColor CONST_DEFAULT_FIXED_COLOR = 0x8000000F;
inline constexpr TColor CONST_DEFAULT_SELECTED_TEXT_COLOR = 0xFFFFFF;

// Column fitting, in pixels.
inline constexpr int32_t CONST_COLON_MIN_SIZE = 25;
inline constexpr int32_t CONST_ASCENSEUR_WIDTH_PIXEL = 15;
inline constexpr int32_t CONST_EPAISSEUR_BORDURE_DROITE_ET_GAUCHE = 12;
inline constexpr int32_t CONST_EPAISSEUR_LIGNE_INTER_COLONNES = 1;

// Column, row and the text the cell had when the user entered it.
using TOnChangeEvent = void (*)(int32_t ACol, int32_t ARow, const std::string& OldValue);
// Called after each row a load has filled.
using TProcedureCallback = void (*)();
// Colour of a cell for a rule of kind tsSpecificColorByExternalFunction; clNone keeps the
// colour given by the rules before it.
using TExternalColorConstraint = TColor (*)(int32_t ACol, int32_t ARow);
// Negative, 0 or positive as the first pair sorts before, with or after the second.
using TPairsCompare = int32_t (*)(const TPairOfStringInt& A, const TPairOfStringInt& B);

// One colour rule of a cell.
struct TQuadrupletTypeSimpleColorHintContrainte {
  TTypesSimples TheTypeSimple = tsUndefined;
  TColor TheColor = clNone;
  std::string TheHint;
  TExternalColorConstraint TheCallbackExternalColorConstraint = nullptr;
  bool operator==(const TQuadrupletTypeSimpleColorHintContrainte&) const = default;
};
using TColorConstraintList = std::vector<TQuadrupletTypeSimpleColorHintContrainte>;

class TMyStringGrid {
public:
  // Takes charge of AGrid (not owned) and of its sixteen events; the handlers it had are
  // called behind the wrapper's own. AOnChange may be null.
  TMyStringGrid(TStringGrid* AGrid, TOnChangeEvent AOnChange);
  // Gives the control back the handlers it had (when no later wrapper sits in front).
  virtual ~TMyStringGrid();
  TMyStringGrid(const TMyStringGrid&) = delete;
  TMyStringGrid& operator=(const TMyStringGrid&) = delete;

  // --- model and cell access ------------------------------------------------------------
  void MettreAJour();
  std::string GetCell(int32_t ACol, int32_t ARow);
  void SetCell(int32_t ACol, int32_t ARow, const std::string& Value);
  void SetAuthorityCell(int32_t ACol, int32_t ARow, const std::string& Value);
  bool CheckBornes(int32_t ACol, int32_t ARow, bool ShowAlert);
  std::string GetCellFromColName(const std::string& ColName, int32_t ARow);
  void SetColName(int32_t ACol, const std::string& Name);
  int32_t GetColIndex(const std::string& ColName);
  // As GetColIndex, -1 without a box: for callers to whom a missing column is an answer.
  int32_t FindColIndex(const std::string& ColName) const;
  void SetTitles(const std::string& Titles);
  int32_t GetColCount() const;
  void SetColCount(int32_t Value);
  int32_t GetRowCount() const;
  void SetRowCount(int32_t Value);
  int32_t GetFixedCols() const;
  void SetFixedCols(int32_t Value);
  int32_t GetFixedRows() const;
  int32_t GetCol() const;
  int32_t GetRow() const;
  void SetRow(int32_t Value);
  int32_t GetTopRow() const;
  void SetTopRow(int32_t Value);
  int32_t GetWidth() const;
  TCanvas* GetCanvas() const;
  TStringGrid* GetGrid() const;
  // The texts of a row, copied.
  std::vector<std::string> GetRows(int32_t ARow) const;
  // The control's view of a row, without a copy; valid until the control's next change.
  std::span<const std::string> GetRowView(int32_t ARow) const;
  // The same texts as views, which leave the control's storage as it is (see
  // TStringGrid::RowTexts): for reading many rows.
  void GetRowTexts(int32_t ARow, std::vector<std::string_view>& Texts) const;
  void SetRows(int32_t ARow, std::span<const std::string> Values);
  void SetRows(int32_t ARow, std::span<const std::string_view> Values);
  // A load of about Bytes bytes of values like those of Sample, ACols columns wide with the
  // fixed ones, is coming: the room its cells will take is made ready while it arrives. Gives the
  // rows expected (0 for nothing to prepare); nothing changes that anyone sees. Bytes 0 lets
  // go of room made ready and not taken.
  int64_t PrepareLoad(int32_t ACols, size_t Bytes, std::string_view Sample, char Separator);
  // The same, the values lying within *Text kept as views of it rather than copied: for rows
  // taken from a loaded answer.
  void SetRows(int32_t ARow, std::span<const std::string_view> Values, const TSharedText& Text);
  void SetRows(int32_t ARow, const std::vector<std::string>& Values) {
    SetRows(ARow, std::span<const std::string>(Values));
  }
  void SetReadOnly(int32_t ACol, bool ReadOnly);
  void SetOldCellVal(const std::string& Value);
  void SetActivationTraitements(bool On);
  void EmptyFromText();
  void Clear();
  void NumeroterLignes();
  static void CopyFont(const TFont* Source, TFont* Destination);

  // --- loading ------------------------------------------------------------------------
  void LoadLinesFromString(const std::string& Text, char Separator, TProcedureCallback Callback);
  // The same with a text others share: the cells view it rather than a copy of it.
  void LoadLinesFromText(const TSharedText& Text, char Separator, TProcedureCallback Callback);
  void DeleteLine(int32_t Pos);

  // --- sorting ------------------------------------------------------------------------
  void TrierColonne(const std::string& ColName);
  void TrierColonne(int32_t ACol);
  void TrierColonne(int32_t ACol, TPairsCompare Compare);
  static int32_t ComparePairsStringInt(const TPairOfStringInt& A, const TPairOfStringInt& B);

  // --- colours and drawing ------------------------------------------------------------
  void InitColors();
  void InitColors(int32_t ACol, int32_t ARow);
  void InitColColorConstraints();
  void ExecuteColorConstraints();
  void ExecuteColorConstraints(int32_t ACol);
  void ExecuteColorConstraints(int32_t ACol, int32_t ARow);
  void ExecuteColorConstraintsOnRow(int32_t ARow);
  void OnDrawCell(TObject* Sender, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState);

  // --- editing, keyboard and mouse ----------------------------------------------------
  void OnClick(TObject* Sender);
  void OnDblClick(TObject* Sender);
  void OnEnter(TObject* Sender);
  void OnExit(TObject* Sender);
  void OnGetEditText(TObject* Sender, int32_t ACol, int32_t ARow, std::string& Value);
  void OnSetEditText(TObject* Sender, int32_t ACol, int32_t ARow, const std::string& Value);
  void OnKeyDown(TObject* Sender, int32_t& Key, TShiftState Shift);
  void OnKeyUp(TObject* Sender, int32_t& Key, TShiftState Shift);
  void OnKeyPress(TObject* Sender, char& Key);
  void OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void OnMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void OnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void OnMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void OnMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void OnSelectCell(TObject* Sender, int32_t ACol, int32_t ARow, bool& CanSelect);
  void OnChange(int32_t ACol, int32_t ARow, const std::string& OldValue);
  void AutoSize();
  // The cell's text as it is drawn: a data cell wider than its column ends in an ellipsis;
  // titles are drawn whole.
  std::string ShownCellText(int32_t ACol, int32_t ARow);
  void MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const;

  // --- per-cell attributes (reports a cell outside the attribute table) -----------------
  TColor GetCellBackColor(int32_t ACol, int32_t ARow);
  // The cell's own font object, owned by the wrapper; null outside the table. Valid until
  // the grid's size next changes.
  TFont* GetCellFont(int32_t ACol, int32_t ARow);
  const std::string& GetCellHint(int32_t ACol, int32_t ARow);
  void SetCellHint(int32_t ACol, int32_t ARow, const std::string& Hint);
  int32_t GetCellTextMaxLength(int32_t ACol, int32_t ARow);
  void SetCellTextMaxLength(int32_t ACol, int32_t ARow, int32_t MaxLength);
  bool GetCellReadOnly(int32_t ACol, int32_t ARow);
  void SetCellReadOnly(int32_t ACol, int32_t ARow, bool ReadOnly);
  const std::string& GetCellAuthorizedChar(int32_t ACol, int32_t ARow);
  void SetCellAuthorizedChar(int32_t ACol, int32_t ARow, const std::string& Chars);
  // Appends a rule to the cell's list; it takes effect at the cell's next evaluation.
  void AddColorConstraint(int32_t ACol, int32_t ARow, const TQuadrupletTypeSimpleColorHintContrainte& Rule);
  const TColorConstraintList& GetColorConstraints(int32_t ACol, int32_t ARow);
  // The column's name, empty outside the name list.
  std::string GetColName(int32_t ACol) const;

  // --- properties -----------------------------------------------------------------------
  TOnChangeEvent CallbackOnChange() const { return fCallbackOnChange; }
  void SetCallbackOnChange(TOnChangeEvent Value) { fCallbackOnChange = Value; }
  const std::string& OldCellVal() const { return fOldCellVal; }
  TPairInteger LastKeyPressedCell() const { return fLastKeyPressedCell; }
  void SetLastKeyPressedCell(TPairInteger Value) { fLastKeyPressedCell = Value; }
  bool SensTri() const { return fSensTri; }
  void SetSensTri(bool Value) { fSensTri = Value; }
  int32_t ColTri() const { return fColTri; }
  void SetColTri(int32_t Value) { fColTri = Value; }
  bool SelectedColorIsDarker() const { return fSelectedColorIsDarker; }
  void SetSelectedColorIsDarker(bool Value) { fSelectedColorIsDarker = Value; }
  TColor DefaultBackColor() const { return fDefaultBackColor; }
  // A changed default makes the cells written from now on differ from the last full
  // recolouring, whatever the default later goes back to.
  void SetDefaultBackColor(TColor Value) {
    if (Value != fDefaultBackColor) MarkAllColorsDirty();
    fDefaultBackColor = Value;
  }
  TFont* DefaultFont() const { return fDefaultFont; }
  void SetDefaultFont(TFont* Value) { fDefaultFont = Value; }
  int32_t DefaultTextMaxLength() const { return fDefaultTextMaxLength; }
  void SetDefaultTextMaxLength(int32_t Value) { fDefaultTextMaxLength = Value; }
  int32_t DefaultMaxDecimalDigits() const { return fDefaultMaxDecimalDigits; }
  void SetDefaultMaxDecimalDigits(int32_t Value) { fDefaultMaxDecimalDigits = Value; }
  bool DefaultReadOnly() const { return fDefaultReadOnly; }
  void SetDefaultReadOnly(bool Value) { fDefaultReadOnly = Value; }
  bool DefaultHiddenChars() const { return fDefaultHiddenChars; }
  void SetDefaultHiddenChars(bool Value) { fDefaultHiddenChars = Value; }
  const std::string& DefaultAuthorizedChar() const { return fDefaultAuthorizedChar; }
  void SetDefaultAuthorizedChar(const std::string& Value) { fDefaultAuthorizedChar = Value; }
  const std::string& DefaultTextValue() const { return fDefaultTextValue; }
  void SetDefaultTextValue(const std::string& Value) { fDefaultTextValue = Value; }
  double DefaultMaxValue() const { return fDefaultMaxValue; }
  void SetDefaultMaxValue(double Value) { fDefaultMaxValue = Value; }
  double DefaultMinValue() const { return fDefaultMinValue; }
  void SetDefaultMinValue(double Value) { fDefaultMinValue = Value; }
  const std::string& DefaultHint() const { return fDefaultHint; }
  void SetDefaultHint(const std::string& Value) {
    if (Value != fDefaultHint) MarkAllColorsDirty();
    fDefaultHint = Value;
  }
  TColor GridSelectedBackgroundColor() const { return fGridSelectedBackgroundColor; }
  void SetGridSelectedBackgroundColor(TColor Value) { fGridSelectedBackgroundColor = Value; }
  TColor GridFixedColor() const { return fGridFixedColor; }
  void SetGridFixedColor(TColor Value) { fGridFixedColor = Value; }
  bool Numerotation() const { return fNumerotationFlag; }
  void SetNumerotation(bool Value) { fNumerotationFlag = Value; }
  bool ActivationAutoSize() const { return fAutoSizeFlag; }
  void SetActivationAutoSize(bool Value) { fAutoSizeFlag = Value; }
  // Bounds on the fitted widths, off by default: a column is at most as wide as MaxChars
  // letters "x" of the grid's font (0: no cap) and at least its title plus TitleRoom pixels.
  void SetColumnWidthLimits(int32_t MaxChars, int32_t TitleRoom) {
    fMaxColChars = std::max(0, MaxChars);
    fTitleRoom = std::max(0, TitleRoom);
  }

  struct TEventLink;  // shared with the handlers installed on the control

private:
  template <class T>
  using TCellTable = std::vector<TCellColumn<T>>;  // [column][row]

  // Bookkeeping that lets refits and column fitting touch only what changed.
  struct TWidthColumn {
    std::vector<int32_t> Widths;              // -1: not measured since the text changed
    std::vector<int32_t> Pending;             // rows whose width is -1
    int32_t MaxKnown = CONST_COLON_MIN_SIZE;  // the narrowest column or the widest known text
    int32_t AtMax = 0;                        // known cells exactly MaxKnown wide
    bool MaxStale = false;                    // the last cell that was MaxKnown wide changed
    void Learn(int32_t Width) {
      if (Width > MaxKnown) {
        MaxKnown = Width;
        AtMax = 1;
      } else if (Width == MaxKnown) {
        ++AtMax;
      }
    }
    void Forget(int32_t Width) {
      if (Width < 0 || Width != MaxKnown || AtMax == 0) return;
      if (--AtMax == 0 && MaxKnown > CONST_COLON_MIN_SIZE) MaxStale = true;
    }
  };

  void InstallHandlers();
  void RestoreHandlers();
  bool CellInTable(int32_t ACol, int32_t ARow) const;
  bool CellInControl(int32_t ACol, int32_t ARow) const;
  int32_t TextMaxLengthAt(int32_t ACol, int32_t ARow) const;
  bool ReadOnlyAt(int32_t ACol, int32_t ARow) const;
  std::string Shorten(int32_t ACol, int32_t ARow, std::string_view Value) const;
  bool CheckAttributeCell(const char* Operation, int32_t ACol, int32_t ARow);
  void WriteRowsInOrder(const std::vector<int32_t>& Order);
  // Text is Shared's bytes when Shared is set.
  void LoadLines(const std::string& Text, TSharedText Shared, char Separator, TProcedureCallback Callback);
  void SelectRowAgain(const std::vector<std::string>& Selected, int32_t Offset);

  // Every text change the wrapper makes in the control goes through these.
  void PutText(int32_t ACol, int32_t ARow, std::string Value);
  // SetAuthorityCell on every cell of columns c0..c1-1 of rows r0..r1-1, row by row, the
  // texts given by next() in that order; in one pass, while no rule reads the texts.
  // Text, when set, holds the bytes next() gives, which the cells then view.
  template <class F>
  void WriteBlock(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const TSharedText& Text, F&& next);
  template <class TText>
  void WriteRow(int32_t ARow, std::span<const TText> Values, const TSharedText& Text = nullptr);
  // Rows First to Rows - 1 numbered in column 0, in one block.
  void WriteRowNumbers(int32_t First, int32_t Rows);
  // Some cell of the column from AFromRow to AToRow - 1 limits its text's length, or lies
  // outside the attribute tables.
  bool LengthLimited(int32_t ACol, int32_t AFromRow, int32_t AToRow) const;
  // What writing the texts of columns c0 to c1 - 1, rows r0 to r1 - 1, does to their colours
  // and hints when no rule exists: the default colour, and for non-fixed cells the default hint.
  void BlockColorsAfterWrite(int32_t c0, int32_t c1, int32_t r0, int32_t r1);
  void SyncWithControl();
  void ForgetTextKnowledge();
  void NoteTextChanged(int32_t ACol, int32_t ARow);
  void NoteTextsChanged(int32_t AFromCol, int32_t ALastCol, int32_t ARow);
  void NoteRowRemoved(int32_t ARow);

  bool ColorsUnchangedByRecompute() const;
  bool ColorsClean() const;
  void MarkAllColorsDirty() { fColorsDirtyFrom = 0; }
  void MarkColorsDirty(int32_t ARow);
  void MarkColorsDirtyFrom(int32_t ARow) { fColorsDirtyFrom = std::min(fColorsDirtyFrom, ARow); }
  bool RowColorsDirty(int32_t ARow) const;
  void RecolourCell(int32_t ACol, int32_t ARow);
  void RecomputeAllColors();
  void RecountRules();
  int32_t NaturalColumnWidth(int32_t ACol, TCanvas* Canvas);
  int32_t MeasureText(std::string_view Text, TCanvas* Canvas);
  void LimitColumnWidths(std::vector<int32_t>& Widths, TCanvas* Canvas);
  // A text wider than its cell cut to fit it, with the canvas's current font.
  static std::string ElideToCell(TCanvas* Canvas, const std::string& Text, int32_t CellWidth);

  // A column fit of a grid nobody sees, put off until its widths are wanted: it then gives
  // what fitting at once would have given, measuring the texts as they were when asked.
  struct TFitRequest;
  bool CanPutFitOff() const;
  void PutFitOff(TCanvas* Canvas, int32_t Scroll, int32_t Cols);
  void DropFit();
  static void NoteCellsChanging(TFitRequest& Request, int32_t AFromCol, int32_t ALastCol, int32_t AFromRow,
                                int32_t ALastRow);
  static void Settle(TFitRequest& Request);
  static void FitColumns(TStringGrid& Grid, std::vector<int32_t> Widths, int64_t GridWidth, int32_t Scroll);

  TStringGrid* fGrid = nullptr;
  TCellTable<TColor> fGridBackColor;
  std::vector<TFontColumn> fGridFont;
  TCellTable<int32_t> fGridTextMaxLength;
  TCellTable<int32_t> fGridMaxDecimalDigits;
  TCellTable<bool> fGridReadOnly;
  TCellTable<bool> fGridHiddenChars;
  TCellTable<std::string> fGridAuthorizedChar;
  TCellTable<std::string> fGridDefaultValue;
  TCellTable<double> fGridMaxValue;
  TCellTable<double> fGridMinValue;
  TCellTable<TColorConstraintList> fGridColorConstraints;
  TCellTable<std::string> fGridHints;
  std::vector<std::string> fColNames;
  std::string fOldCellVal;
  TPairInteger fLastKeyPressedCell;
  bool fSensTri = true;
  int32_t fColTri = 0;
  bool fOnChangeFlag = true;
  bool fUpdateColorsFlag = true;
  bool fMettreAJourFlag = true;
  bool fNumerotationFlag = true;
  bool fAutoSizeFlag = true;
  bool fUpdateOldCellVal = true;
  bool fActivationSelectCell = true;
  bool fSelectedColorIsDarker = false;
  TColor fDefaultBackColor = CONST_DEFAULT_BACKGROUND_COLOR;
  TFont* fDefaultFont = nullptr;
  int32_t fDefaultTextMaxLength = CONST_DEFAULT_TEXT_MAX_LENGTH;
  int32_t fDefaultMaxDecimalDigits = CONST_DEFAULT_MAX_DECIMAL_DIGIT;
  bool fDefaultReadOnly = CONST_DEFAULT_READ_ONLY;
  bool fDefaultHiddenChars = CONST_DEFAULT_HIDDEN_CHARS;
  std::string fDefaultAuthorizedChar = CONST_DEFAULT_AUTHORIZED_CHAR;
  std::string fDefaultTextValue = CONST_DEFAULT_TEXT_VALUE;
  double fDefaultMaxValue = CONST_DEFAULT_MAX_VALUE;
  double fDefaultMinValue = CONST_DEFAULT_MIN_VALUE;
  std::string fDefaultHint = CONST_DEFAULT_HINT;
  TColor fGridSelectedBackgroundColor = CONST_DEFAULT_SELECTED_BACKGROUND_COLOR;
  TColor fGridFixedColor = CONST_DEFAULT_FIXED_COLOR;
  TOnChangeEvent fCallbackOnChange = nullptr;

  // Beyond the model: the relay link, a stand-in control for a null argument, and the
  // knowledge that makes a refit cost only what changed.
  std::shared_ptr<TEventLink> fLink;
  QPointer<TStringGrid> fGridAlive;
  std::unique_ptr<TStringGrid> fOwnedStandIn;
  uint64_t fKnownContentVersion = 0;
  int32_t fNumberedRows = 0;  // rows 1..fNumberedRows-1 hold what numbering would write
  // Every row but these holds what a full recolouring would give it...
  int32_t fColorsDirtyFrom = 0;           // ...this row and those below...
  std::vector<int32_t> fColorsDirtyRows;  // ...and these rows...
  TColor fCleanBackColor = 0;             // ...for these defaults and fixed counts
  std::string fCleanHint;
  int32_t fCleanFixedCols = -1;
  int32_t fCleanFixedRows = -1;
  int64_t fRuleCellCount = 0;  // cells whose rule list is not empty
  // A rule that asks a function may answer differently at every call: while one exists,
  // every refit recolours every cell.
  bool fHasExternalRules = false;
  std::vector<TWidthColumn> fWidths;
  const TCanvas* fWidthCanvas = nullptr;
  QFont fWidthFont;
  int32_t fEmptyTextWidth = 0;
  int32_t fMaxColChars = 0;
  int32_t fTitleRoom = 0;
  static constexpr size_t kWidthMemoCapacity = 1u << 16;
  std::unordered_map<std::string, int32_t> fWidthMemo;
  std::string fMeasured;     // the text being measured, as the canvas takes it
  std::string fMeasuredKey;  // its key, in a string the memo can look up
  // Last member, gone first: a fit still waiting then measures without this wrapper.
  struct TFitHolder {
    std::shared_ptr<TFitRequest> Request;
    ~TFitHolder();
  } fFit;
};
