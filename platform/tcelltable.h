#pragma once
// The string grid's texts: one block of rows x columns, row-major, eight bytes a cell. A cell
// holds a short text itself, or views the bytes of a loaded text that the table holds once: a
// whole answer is 100,000 rows, and a string object per cell took four times the answer's size
// in fresh pages. A row turns into strings of its own when a longer text is written into it, or
// when a caller wants its cells as strings; loaded texts nobody views any more are let go.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lbig_block_allocator.h"

// A loaded text whose bytes cells may view: a plain string, so that an answer the link hands
// over shared is viewed where it lies rather than copied.
using TBigText = std::string;
using TSharedText = std::shared_ptr<const TBigText>;

class TCellTable {
public:
  TCellTable(int32_t cols, int32_t rows) { Assign(cols, rows); }
  TCellTable(const TCellTable&) = delete;
  TCellTable& operator=(const TCellTable&) = delete;

  int32_t Cols() const { return fCols; }
  int32_t Rows() const { return fRows; }

  // The text, without a copy; valid until the table next changes.
  std::string_view Text(int32_t col, int32_t row) const;
  // The texts of one row, column 0 first, into `texts`; valid until the table next changes.
  void RowTexts(int32_t row, std::vector<std::string_view>& texts) const;
  // The cell as a string: its row turns into strings of its own, which stay where they are
  // until the row goes or the table is assigned anew.
  std::string& At(int32_t col, int32_t row) {
    Written(col, col, row);
    return StringAt(col, row);
  }
  const std::string& At(int32_t col, int32_t row) const { return StringAt(col, row); }
  std::span<const std::string> Row(int32_t row) const;

  // Writes a copy of `value`.
  void Set(int32_t col, int32_t row, std::string value);
  // Writes a view of `value`, which lies within *text; the table holds the text while a cell
  // views it. A text the cell cannot view (too far in, too long) is copied.
  void SetView(int32_t col, int32_t row, const TSharedText& text, std::string_view value);
  // SetView for the cells of a row from `fromCol` on, one per value.
  void SetViews(int32_t row, int32_t fromCol, const TSharedText& text, std::span<const std::string_view> values);

  // When a table of this shape would need more room than the table holds now, has room for
  // `moreRows` rows beyond it made ready in the background (see PrepareBigBlock); no cells lets
  // go of room made ready and not taken.
  void Prepare(int32_t cols, int32_t rows, int32_t moreRows) const;

  // Every text emptied.
  void Assign(int32_t cols, int32_t rows);
  // Rows added at the end are empty; rows past the new end are dropped.
  void SetRows(int32_t rows);
  // Each row keeps its first texts; new columns are empty.
  void SetCols(int32_t cols);
  void EraseRow(int32_t row);

  // Every cell of the column from this row on is empty: added, and not written since.
  int32_t EmptyFrom(int32_t col) const { return fEmptyFrom[static_cast<size_t>(col)]; }

  // Loaded texts some cell still views, and whether a row holds strings of its own.
  size_t TextsHeld() const;
  bool RowHoldsStrings(int32_t row) const { return StringsOf(row) != nullptr; }

  // Each row from `fromRow` to `toRow` - 1 takes its own index, in decimal, as the text of
  // column `col`.
  void SetRowNumbers(int32_t col, int32_t fromRow, int32_t toRow);

  // Rows from `fromRow` on, as many as `order` holds, take the texts of the rows it names, in
  // its order: new row fromRow + i is old row order[i]. `order` names each of those rows once.
  void PermuteRows(int32_t fromRow, std::span<const int32_t> order);

private:
  // Tag below kView: the text is in Bytes, Tag bytes long. Tag kView + slot: a view of the
  // slot's text, Bytes holding the offset (4 bytes) and the length (3 bytes), low byte first.
  struct TCell {
    char Bytes[7];
    uint8_t Tag;
  };
  static_assert(sizeof(TCell) == 8);
  static constexpr uint8_t kView = 0x80;
  static constexpr size_t kInlineMax = 7;
  static constexpr size_t kMaxSlots = 127;
  static constexpr uint64_t kMaxOffset = uint64_t{1} << 32;
  static constexpr size_t kMaxViewSize = (size_t{1} << 24) - 1;
  struct TSlot {
    TSharedText Text;
    int64_t Cells = 0;
  };
  using TCells = std::vector<TCell, TBigBlockAllocator<TCell>>;

  void Written(int32_t fromCol, int32_t lastCol, int32_t row) {
    for (int32_t c = fromCol; c <= lastCol; ++c) {
      int32_t& from = fEmptyFrom[static_cast<size_t>(c)];
      from = std::max(from, row + 1);
    }
  }
  size_t Index(int32_t col, int32_t row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col);
  }
  std::string_view Decode(const TCell& cell) const;
  // The row's strings; null while it is cells.
  std::string* StringsOf(int32_t row) const {
    return static_cast<size_t>(row) < fStrings.size() ? fStrings[static_cast<size_t>(row)].get() : nullptr;
  }
  std::string& StringAt(int32_t col, int32_t row) const;
  // Empties a cell of a row without strings, letting go of the text it viewed.
  void Drop(TCell& cell) const;
  void DropRow(int32_t row);
  // Reading a row as strings changes how it is held, not what it holds.
  void MakeStrings(int32_t row) const;
  // The slot holding `text`, taking a free one; -1 when every slot is taken.
  int32_t SlotOf(const TSharedText& text);
  // Writes a short text into a cell of a row without strings; `within`, when given, is a text
  // that holds the value.
  void PutInline(TCell& cell, std::string_view value, std::string_view within = {});
  // Makes a cell of a row without strings view `size` bytes of the slot's text from `offset`.
  void PutView(TCell& cell, int32_t slot, uint32_t offset, size_t size);
  // Makes a cell of a row without strings view `value` within `whole`, the bytes of `text`,
  // whose slot is looked up on first need (-2 before); false when it cannot be viewed.
  bool PutViewOf(TCell& cell, const TSharedText& text, std::string_view whole, std::string_view value, int32_t& slot);
  // SetView with `whole` the text's bytes and `slot` its slot, looked up on first need (-2 before).
  void SetViewIn(int32_t col, int32_t row, const TSharedText& text, std::string_view whole, std::string_view value,
                 int32_t& slot);

  mutable TCells fCells;
  // Per row: null while the row is cells. It ends at the last row that held strings, rows
  // past it being cells: a loaded answer's hundred thousand rows never hold any, and a pointer
  // per row would be 800 KB of fresh pages.
  mutable std::vector<std::unique_ptr<std::string[]>> fStrings;
  mutable std::vector<TSlot> fSlots;
  int32_t fLastSlot = -1;
  std::vector<int32_t> fEmptyFrom;  // per column
  int32_t fCols = 0;
  int32_t fRows = 0;
};

// Inline: reading a cell is the inner step of every pass over a large grid.
inline std::string_view TCellTable::Decode(const TCell& cell) const {
  if (cell.Tag < kView) return {cell.Bytes, cell.Tag};
  uint32_t offset = 0;
  std::memcpy(&offset, cell.Bytes, sizeof offset);  // written the same way on this machine
  const auto* b = reinterpret_cast<const unsigned char*>(cell.Bytes);
  const size_t size = size_t{b[4]} | size_t{b[5]} << 8 | size_t{b[6]} << 16;
  return std::string_view(*fSlots[static_cast<size_t>(cell.Tag - kView)].Text).substr(offset, size);
}

inline std::string_view TCellTable::Text(int32_t col, int32_t row) const {
  if (const std::string* strings = StringsOf(row)) return strings[col];
  return Decode(fCells[Index(col, row)]);
}
