// The typed grid's column sort.
#include "lmystringgrid_unit.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ltrace_unit.h"

namespace {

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

// Source row of each sorted position: the typed comparison with each distinct text
// examined once, which gives the order comparing the pairs' texts through SM gives.
std::vector<int32_t> TypedOrder(const TStringGrid& grid, int32_t col, int32_t fixedRows) {
  struct TItem {
    int32_t Key;
    int32_t Row;
  };
  const int32_t rows = grid.RowCount();
  std::vector<TTypedKey> keys;
  std::unordered_map<std::string, int32_t> keyOfText;
  std::vector<TItem> items;
  items.reserve(static_cast<size_t>(std::max(0, rows - fixedRows)));
  std::string text;  // read as a view, copied only into this one string: rows stay as they are held
  for (int32_t r = fixedRows; r < rows; ++r) {
    text.assign(grid.CellText(col, r));
    auto [it, inserted] = keyOfText.try_emplace(text, static_cast<int32_t>(keys.size()));
    if (inserted) keys.push_back(SM->MakeTypedKey(text));
    items.push_back(TItem{it->second, r});
  }
  QuickSort(items, [&keys](const TItem& p, const TItem& x) {
    return SM->CompareTypedKeys(keys[static_cast<size_t>(p.Key)], keys[static_cast<size_t>(x.Key)]);
  });
  std::vector<int32_t> order;
  order.reserve(items.size());
  for (const TItem& item : items) order.push_back(item.Row);
  return order;
}

// Source row of each sorted position, comparing (text, row) pairs with the caller's function.
std::vector<int32_t> PairOrder(const TStringGrid& grid, int32_t col, int32_t fixedRows, TPairsCompare compare) {
  const int32_t rows = grid.RowCount();
  std::vector<TPairOfStringInt> pairs(static_cast<size_t>(std::max(0, rows - fixedRows)));
  for (int32_t r = fixedRows; r < rows; ++r) {
    TPairOfStringInt& pair = pairs[static_cast<size_t>(r - fixedRows)];
    pair.Val1 = grid.CellText(col, r);
    pair.Val2 = r;
  }
  QuickSort(pairs, compare);
  std::vector<int32_t> order;
  order.reserve(pairs.size());
  for (const TPairOfStringInt& pair : pairs) order.push_back(pair.Val2);
  return order;
}

// Holds back the messenger's boxes for the life of the object and shows them, each distinct
// text once, when told. A box runs a nested event loop, where a new answer can replace the
// rows while a sort holds their indices with the switches off.
class TReportsHeldBack {
public:
  TReportsHeldBack()
      : fPrevious(TMessenger::SetErrorBoxHandler([this](const std::string& text) {
          if (std::find(fTexts.begin(), fTexts.end(), text) == fTexts.end()) fTexts.push_back(text);
        })) {}
  ~TReportsHeldBack() { Show(); }
  TReportsHeldBack(const TReportsHeldBack&) = delete;
  TReportsHeldBack& operator=(const TReportsHeldBack&) = delete;

  void Show() {
    if (fShown) return;
    fShown = true;
    TMessenger::SetErrorBoxHandler(fPrevious);
    // Copies: a box may start another sort, which holds back its own reports.
    const TErrorBoxHandler box = fPrevious;
    const std::vector<std::string> texts = std::move(fTexts);
    if (box)
      for (const std::string& text : texts) box(text);
  }

private:
  TErrorBoxHandler fPrevious;
  std::vector<std::string> fTexts;
  bool fShown = false;
};

}  // namespace

// ===== sorting ==========================================================================

int32_t TMyStringGrid::ComparePairsStringInt(const TPairOfStringInt& A, const TPairOfStringInt& B) {
  return SM->CompareStringsWithTypeDetection(A.Val1, B.Val1);
}

void TMyStringGrid::TrierColonne(const std::string& ColName) {
  TrierColonne(GetColIndex(ColName), &TMyStringGrid::ComparePairsStringInt);
}

void TMyStringGrid::TrierColonne(int32_t ACol) { TrierColonne(ACol, &TMyStringGrid::ComparePairsStringInt); }

void TMyStringGrid::TrierColonne(int32_t ACol, TPairsCompare Compare) {
  if (ACol < 0 || ACol >= fGrid->ColCount()) {
    M->Error("TMyStringGrid.TrierColonne: bad col : ", ACol);
    fGrid->Invalidate();
    return;
  }
  if (Compare == nullptr) {
    M->Error("TMyStringGrid.TrierColonne: pas de fonction de comparaison");
    fGrid->Invalidate();
    return;
  }
  TReportsHeldBack reports;
  // The selected row is found again by its texts, at the same distance from the top.
  std::vector<std::string> selected;
  for (int32_t c = fGrid->FixedCols(); c < fGrid->ColCount(); ++c) selected.push_back(GetCell(c, fGrid->Row()));
  const int32_t offset = fGrid->Row() - fGrid->TopRow();
  SetActivationTraitements(false);

  const int32_t fixedRows = fGrid->FixedRows();
  const std::vector<int32_t> order = Compare == &TMyStringGrid::ComparePairsStringInt
                                         ? TypedOrder(*fGrid, ACol, fixedRows)
                                         : PairOrder(*fGrid, ACol, fixedRows, Compare);
  WriteRowsInOrder(order);
  SelectRowAgain(selected, offset);

  NumeroterLignes();
  SetActivationTraitements(true);
  RecomputeAllColors();
  // Drawn with the rest of the window when the event loop next runs: a paint here, inside the
  // answer's handler, was a second paint of the grid for every answer.
  fGrid->Invalidate();
  reports.Show();
}

// Writes the non-fixed cells of the data rows in Order (reversed for a descending sort).
// Texts only move: the attributes stay with the row positions.
void TMyStringGrid::WriteRowsInOrder(const std::vector<int32_t>& Order) {
  const int32_t fixedCols = fGrid->FixedCols();
  const int32_t fixedRows = fGrid->FixedRows();
  const auto n = static_cast<int32_t>(Order.size());
  const size_t width = static_cast<size_t>(std::max(0, fGrid->ColCount() - fixedCols));
  // Without rules or length limits, writing a text back where the sort puts it changes nothing
  // but its place: the rows are moved as they are held. Rewritten, every row of a loaded list
  // turned into strings of its own.
  bool limited = false;
  for (int32_t c = fixedCols; c < fGrid->ColCount() && !limited; ++c)
    limited = LengthLimited(c, fixedRows, fixedRows + n);
  if (n > 0 && !limited && fRuleCellCount == 0 && !fHasExternalRules) {
    SyncWithControl();
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      order[static_cast<size_t>(fSensTri ? i : n - 1 - i)] = Order[static_cast<size_t>(i)];
    fGrid->PermuteRows(fixedRows, order, fixedCols);
    fKnownContentVersion = fGrid->ContentVersion();
    for (int32_t r = fixedRows; r < fixedRows + n; ++r) NoteTextsChanged(fixedCols, fGrid->ColCount() - 1, r);
    BlockColorsAfterWrite(fixedCols, fGrid->ColCount(), fixedRows, fixedRows + n);
    return;
  }
  std::vector<std::vector<std::string>> scratch(static_cast<size_t>(n));
  std::vector<std::string_view> source;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t target = fSensTri ? i : n - 1 - i;
    fGrid->RowTexts(Order[static_cast<size_t>(i)], source);
    std::vector<std::string>& row = scratch[static_cast<size_t>(target)];
    row.resize(width);
    for (size_t k = 0; k < width; ++k) {
      const size_t c = static_cast<size_t>(fixedCols) + k;
      if (c < source.size()) row[k] = source[c];
    }
  }
  for (int32_t t = 0; t < n; ++t) {
    std::vector<std::string>& row = scratch[static_cast<size_t>(t)];
    for (size_t k = 0; k < width; ++k) {
      SetAuthorityCell(fixedCols + static_cast<int32_t>(k), fixedRows + t, row[k]);
    }
    std::vector<std::string>().swap(row);
  }
}

// Selects the last row whose non-fixed texts are Selected and scrolls it Offset rows below
// the top, as far as the grid allows.
void TMyStringGrid::SelectRowAgain(const std::vector<std::string>& Selected, int32_t Offset) {
  const int32_t fixedCols = fGrid->FixedCols();
  const int32_t fixedRows = fGrid->FixedRows();
  const int32_t rows = fGrid->RowCount();
  for (int32_t r = fixedRows; r < rows; ++r) {
    bool same = true;
    for (size_t k = 0; k < Selected.size() && same; ++k) {
      const int32_t c = fixedCols + static_cast<int32_t>(k);
      same = c < fGrid->ColCount() && fGrid->CellText(c, r) == Selected[k];
    }
    if (same) SetRow(r);
  }
  SetTopRow(std::min(std::max(fGrid->Row() - Offset, fixedRows), fGrid->RowCount() - fGrid->VisibleRowCount()));
}
