/*
 * Stores the grid's texts as 8-byte cells, each holding up to seven bytes itself or a view into a
 * loaded text reached through a slot, until a row is turned into an array of strings. Each write
 * first raises the column's empty-from mark through Written. It then goes to the row's strings if
 * there are any, else into a cell, inline or as a view, else into strings that MakeStrings builds
 * from the row's decoded cells. Each slot counts the cells viewing its text, and Drop lets the
 * text go when that count reaches zero.
 */
#include "tcelltable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

void TCellTable::RowTexts(int32_t row, std::vector<std::string_view>& texts) const {
  texts.resize(static_cast<size_t>(fCols));
  if (const std::string* strings = StringsOf(row)) {
    for (int32_t c = 0; c < fCols; ++c) texts[static_cast<size_t>(c)] = strings[c];
    return;
  }
  const TCell* cells = &fCells[Index(0, row)];
  for (int32_t c = 0; c < fCols; ++c) texts[static_cast<size_t>(c)] = Decode(cells[c]);
}

// MakeStrings works through the mutable fields, so even a read through the const At turns the row
// into strings.
std::string& TCellTable::StringAt(int32_t col, int32_t row) const {
  MakeStrings(row);
  return fStrings[static_cast<size_t>(row)][col];
}

std::span<const std::string> TCellTable::Row(int32_t row) const {
  MakeStrings(row);
  return {fStrings[static_cast<size_t>(row)].get(), static_cast<size_t>(fCols)};
}

void TCellTable::Drop(TCell& cell) const {
  // A view's slot loses one viewer; at zero its text is released, and the slot, its Text now null,
  // is free for SlotOf to take again. The zeroed cell has Tag 0, an empty inline text.
  if (cell.Tag >= kView) {
    TSlot& slot = fSlots[static_cast<size_t>(cell.Tag - kView)];
    if (--slot.Cells == 0) slot.Text.reset();
  }
  cell = TCell{};
}

void TCellTable::DropRow(int32_t row) {
  if (StringsOf(row) != nullptr) {
    fStrings[static_cast<size_t>(row)].reset();
    return;
  }
  for (int32_t c = 0; c < fCols; ++c) Drop(fCells[Index(c, row)]);
}

void TCellTable::MakeStrings(int32_t row) const {
  if (static_cast<size_t>(row) >= fStrings.size()) fStrings.resize(static_cast<size_t>(row) + 1);
  std::unique_ptr<std::string[]>& strings = fStrings[static_cast<size_t>(row)];
  // With no columns the pointer stays null, so the row still reads as cells.
  if (strings || fCols == 0) return;
  auto made = std::make_unique<std::string[]>(static_cast<size_t>(fCols));
  for (int32_t c = 0; c < fCols; ++c) {
    TCell& cell = fCells[Index(c, row)];
    // Decoded before the drop: the string takes its copy of the bytes while the slot still holds
    // the text, since dropping the last viewer releases it.
    made[static_cast<size_t>(c)] = Decode(cell);
    Drop(cell);
  }
  strings = std::move(made);
}

int32_t TCellTable::SlotOf(const TSharedText& text) {
  // Neighbouring cells mostly view one text, so the last slot found is tried before the scan; the
  // scan returns a match, or else takes the first free slot.
  if (fLastSlot >= 0 && fSlots[static_cast<size_t>(fLastSlot)].Text == text) return fLastSlot;
  int32_t free = -1;
  for (size_t i = 0; i < fSlots.size(); ++i) {
    if (fSlots[i].Text == text) return fLastSlot = static_cast<int32_t>(i);
    if (free < 0 && !fSlots[i].Text) free = static_cast<int32_t>(i);
  }
  if (free < 0) {
    // At most 127 slots keeps kView + slot within 255, the range of the one-byte Tag; when every
    // slot is taken, -1 sends the caller to a copy.
    if (fSlots.size() >= kMaxSlots) return -1;
    fSlots.emplace_back();
    free = static_cast<int32_t>(fSlots.size() - 1);
  }
  fSlots[static_cast<size_t>(free)].Text = text;
  fSlots[static_cast<size_t>(free)].Cells = 0;
  return fLastSlot = free;
}

inline void TCellTable::PutInline(TCell& cell, std::string_view value, std::string_view within) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes read at once where the text holding the value goes on that far, the ones
    // past the value masked off: the cell is its bytes, then its length in the last one.
    if (!within.empty() && value.data() >= within.data() && within.data() + within.size() - value.data() >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, value.data(), sizeof word);
      // E.g. "abc" keeps the low 24 bits (a shift by 40), and its length 3 goes into the top byte,
      // which on this byte order is the Tag. An empty value is masked apart because a shift by 64
      // is not defined.
      const uint64_t keep = value.empty() ? 0 : ~uint64_t{0} >> (64 - 8 * value.size());
      word = (word & keep) | (uint64_t{value.size()} << 56);
      Drop(cell);
      std::memcpy(&cell, &word, sizeof word);
      return;
    }
  }
  // Taken first: the value may be the cell's own text. Byte by byte: a copy of a length known
  // only here would be a library call per cell.
  char bytes[kInlineMax];
  const size_t size = value.size();
  for (size_t i = 0; i < size; ++i) bytes[i] = value[i];
  Drop(cell);
  for (size_t i = 0; i < size; ++i) cell.Bytes[i] = bytes[i];
  // Callers pass at most kInlineMax bytes, which both buffers hold; that size stays below kView,
  // so Decode reads the cell as inline.
  cell.Tag = static_cast<uint8_t>(size);
}

inline bool TCellTable::PutViewOf(TCell& cell, const TSharedText& text, std::string_view whole, std::string_view value,
                                  int32_t& slot) {
  const bool within =
      !whole.empty() && value.data() >= whole.data() && value.data() + value.size() <= whole.data() + whole.size();
  // The value must lie wholly within the text, start under 2^32 bytes in (four offset bytes) and
  // be at most 2^24 - 1 bytes long (three length bytes).
  if (!within || static_cast<uint64_t>(value.data() - whole.data()) >= kMaxOffset || value.size() > kMaxViewSize)
    return false;
  // Looked up once per call chain: a -1 result stays in slot, so later values of the same text
  // skip the scan and are copied.
  if (slot == -2) slot = SlotOf(text);
  if (slot < 0) return false;
  PutView(cell, slot, static_cast<uint32_t>(value.data() - whole.data()), value.size());
  return true;
}

void TCellTable::Set(int32_t col, int32_t row, std::string value) {
  Written(col, col, row);
  if (std::string* strings = StringsOf(row)) {
    strings[col] = std::move(value);
    return;
  }
  // One longer text turns the whole row into strings.
  if (value.size() > kInlineMax) {
    StringAt(col, row) = std::move(value);
    return;
  }
  PutInline(fCells[Index(col, row)], value);
}

void TCellTable::SetView(int32_t col, int32_t row, const TSharedText& text, std::string_view value) {
  Written(col, col, row);
  int32_t slot = -2;
  SetViewIn(col, row, text, text ? std::string_view(*text) : std::string_view(), value, slot);
}

void TCellTable::SetViews(int32_t row, int32_t fromCol, const TSharedText& text,
                          std::span<const std::string_view> values) {
  if (values.empty()) return;
  Written(fromCol, fromCol + static_cast<int32_t>(values.size()) - 1, row);
  const std::string_view whole = text ? std::string_view(*text) : std::string_view();
  int32_t slot = -2;
  size_t k = 0;
  // The usual row, in a tight loop; a text neither short nor viewable, which turns the row
  // into strings, ends it.
  if (StringsOf(row) == nullptr) {
    TCell* cells = &fCells[Index(fromCol, row)];
    for (; k < values.size(); ++k) {
      const std::string_view value = values[k];
      if (value.size() <= kInlineMax) {
        PutInline(cells[k], value, whole);
      } else if (!PutViewOf(cells[k], text, whole, value, slot)) {
        // k stays on the value that failed; SetViewIn below writes it and every later value, a
        // long copied value turning the row into strings.
        break;
      }
    }
  }
  for (; k < values.size(); ++k) SetViewIn(fromCol + static_cast<int32_t>(k), row, text, whole, values[k], slot);
}

void TCellTable::SetViewIn(int32_t col, int32_t row, const TSharedText& text, std::string_view whole,
                           std::string_view value, int32_t& slot) {
  if (std::string* strings = StringsOf(row)) {
    strings[col].assign(value);
    return;
  }
  TCell& cell = fCells[Index(col, row)];
  if (value.size() <= kInlineMax) {
    PutInline(cell, value, whole);
  } else if (!PutViewOf(cell, text, whole, value, slot)) {
    Set(col, row, std::string(value));
  }
}

void TCellTable::PutView(TCell& cell, int32_t slot, uint32_t offset, size_t size) {
  ++fSlots[static_cast<size_t>(slot)].Cells;  // before the old view goes, which may be of the same text
  Drop(cell);
  std::memcpy(cell.Bytes, &offset, sizeof offset);
  // E.g. slot 2 and size 70000 (0x011170) give bytes 0x70, 0x11 and 0x01, and Tag 0x82.
  cell.Bytes[4] = static_cast<char>(size & 0xFF);
  cell.Bytes[5] = static_cast<char>((size >> 8) & 0xFF);
  cell.Bytes[6] = static_cast<char>((size >> 16) & 0xFF);
  cell.Tag = static_cast<uint8_t>(kView + slot);
}

void TCellTable::Prepare(int32_t cols, int32_t rows, int32_t moreRows) const {
  const auto width = static_cast<size_t>(std::max(0, cols));
  // Negative counts are read as zero. E.g. 10 columns, 1000 rows and 500 more rows, beyond the
  // capacity, ask for (10000 + 5000) * 8 = 120000 bytes.
  const size_t cells = width * static_cast<size_t>(std::max(0, rows));
  if (cells == 0) {
    PrepareBigBlock(0);
  } else if (cells > fCells.capacity()) {
    PrepareBigBlock((cells + width * static_cast<size_t>(std::max(0, moreRows))) * sizeof(TCell));
  }
}

void TCellTable::Assign(int32_t cols, int32_t rows) {
  // Emptied without reading the old cells: every view goes with its slots.
  TCells().swap(fCells);
  fCells.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
  decltype(fStrings)().swap(fStrings);
  fSlots.clear();
  fLastSlot = -1;
  fEmptyFrom.assign(static_cast<size_t>(std::max(0, cols)), 0);
  fCols = cols;
  fRows = rows;
}

void TCellTable::SetRows(int32_t rows) {
  // Rows past the new end are dropped first, so their views give back their slot counts. Rows
  // added by the resize are zeroed cells, empty texts, so the marks only need capping.
  for (int32_t r = rows; r < fRows; ++r) DropRow(r);
  fCells.resize(static_cast<size_t>(fCols) * static_cast<size_t>(rows));
  if (fStrings.size() > static_cast<size_t>(rows)) fStrings.resize(static_cast<size_t>(rows));
  fRows = rows;
  for (int32_t& from : fEmptyFrom) from = std::min(from, rows);
}

void TCellTable::SetCols(int32_t cols) {
  if (cols == fCols) return;
  TCells cells(static_cast<size_t>(cols) * static_cast<size_t>(fRows));
  const int32_t kept = std::min(cols, fCols);
  for (int32_t r = 0; r < fRows; ++r) {
    // The row gets an array of the new width that keeps its first texts; with no columns it goes
    // back to null.
    if (StringsOf(r) != nullptr) {
      std::unique_ptr<std::string[]>& strings = fStrings[static_cast<size_t>(r)];
      auto resized = std::make_unique<std::string[]>(static_cast<size_t>(cols));
      for (int32_t c = 0; c < kept; ++c) resized[static_cast<size_t>(c)] = std::move(strings[static_cast<size_t>(c)]);
      strings = cols > 0 ? std::move(resized) : nullptr;
      continue;
    }
    for (int32_t c = 0; c < fCols; ++c) {
      TCell& cell = fCells[Index(c, r)];
      if (c < kept) {
        // Kept cells move as they are, so each view's slot count stays right; cells cut off are
        // dropped to release theirs.
        cells[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = cell;
      } else {
        Drop(cell);
      }
    }
  }
  fCells = std::move(cells);
  fCols = cols;
  fEmptyFrom.resize(static_cast<size_t>(std::max(0, cols)), 0);  // new columns are empty
}

void TCellTable::EraseRow(int32_t row) {
  DropRow(row);
  const auto from = fCells.begin() + static_cast<std::ptrdiff_t>(Index(0, row));
  fCells.erase(from, from + fCols);
  if (static_cast<size_t>(row) < fStrings.size()) fStrings.erase(fStrings.begin() + row);
  --fRows;
  // The rows below shift up one, so a mark of 10 becomes 9 when row 3 goes. A mark at or before
  // the row stays, those rows being empty already.
  for (int32_t& from : fEmptyFrom)
    if (row < from) --from;
}

void TCellTable::SetRowNumbers(int32_t col, int32_t fromRow, int32_t toRow) {
  if (fromRow >= toRow) return;
  Written(col, col, toRow - 1);
  // The number counted up in its digits: a conversion per row cost more than the write.
  char digits[16];
  size_t size = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, fromRow).ptr - digits);
  for (int32_t r = fromRow; r < toRow; ++r) {
    const std::string_view text(digits, size);
    if (std::string* strings = StringsOf(r)) {
      strings[col].assign(text);
    } else if (size <= kInlineMax) {
      PutInline(fCells[Index(col, r)], text);
    } else {
      Set(col, r, std::string(text));
    }
    // Decimal increment: trailing 9s become 0 and the digit before them goes up, so "199" becomes
    // "200". When every digit was 9, the digits move right and a 1 goes first, so "99" becomes
    // "100".
    size_t i = size;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      std::memmove(digits + 1, digits, size++);
      digits[0] = '1';
    }
  }
}

void TCellTable::PermuteRows(int32_t fromRow, std::span<const int32_t> order) {
  const size_t n = order.size();
  if (n == 0) return;
  const auto cols = static_cast<size_t>(fCols);
  // Moved whole, views and all: a text's slot counts the same cells before and after.
  if (cols > 0) {
    TCells moved(n * cols);
    // Gathered into a separate block first, since the rows read overlap the rows written.
    for (size_t i = 0; i < n; ++i) std::copy_n(&fCells[Index(0, order[i])], cols, &moved[i * cols]);
    std::copy(moved.begin(), moved.end(), fCells.begin() + static_cast<std::ptrdiff_t>(Index(0, fromRow)));
  }
  // Runs only when strings reach into the block. The vector is first grown to cover it so that
  // each row order names can be indexed, and the pointers move without the strings being copied.
  if (fStrings.size() > static_cast<size_t>(fromRow)) {
    fStrings.resize(std::max(fStrings.size(), static_cast<size_t>(fromRow) + n));
    std::vector<std::unique_ptr<std::string[]>> strings(n);
    for (size_t i = 0; i < n; ++i) strings[i] = std::move(fStrings[static_cast<size_t>(order[i])]);
    std::move(strings.begin(), strings.end(), fStrings.begin() + fromRow);
  }
  // A column empty from a row inside the block may now hold a text anywhere in it.
  const int32_t end = fromRow + static_cast<int32_t>(n);
  // E.g. with fromRow 10 and five rows, a mark of 12 becomes 15. A mark at or before fromRow
  // leaves the whole block empty, and the permutation keeps it so.
  for (int32_t& from : fEmptyFrom)
    if (from > fromRow) from = std::max(from, end);
}

size_t TCellTable::TextsHeld() const {
  // A slot whose last viewer was dropped has a null text and is not counted.
  return static_cast<size_t>(
      std::count_if(fSlots.begin(), fSlots.end(), [](const TSlot& slot) { return slot.Text != nullptr; }));
}
