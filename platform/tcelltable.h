#pragma once
// The string grid's texts: one block of rows x columns, row-major. One block instead of one
// per row: a whole answer is 100,000 rows, and a block per row cost an allocation and its
// share of fresh pages each.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lbig_block_allocator.h"

class TCellTable {
public:
  TCellTable(int32_t cols, int32_t rows) { Assign(cols, rows); }

  int32_t Cols() const { return fCols; }
  int32_t Rows() const { return fRows; }

  std::string& At(int32_t col, int32_t row) { return fTexts[Index(col, row)]; }
  const std::string& At(int32_t col, int32_t row) const { return fTexts[Index(col, row)]; }
  std::span<const std::string> Row(int32_t row) const {
    return {fTexts.data() + Index(0, row), static_cast<size_t>(fCols)};
  }

  // Every text emptied.
  void Assign(int32_t cols, int32_t rows) {
    fTexts.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), std::string());
    fCols = cols;
    fRows = rows;
  }
  // Rows added at the end are empty; rows past the new end are dropped.
  void SetRows(int32_t rows) {
    fTexts.resize(static_cast<size_t>(fCols) * static_cast<size_t>(rows));
    fRows = rows;
  }
  // Each row keeps its first texts; new columns are empty.
  void SetCols(int32_t cols) {
    if (cols == fCols) return;
    TTexts texts(static_cast<size_t>(cols) * static_cast<size_t>(fRows));
    const int32_t kept = std::min(cols, fCols);
    for (int32_t r = 0; r < fRows; ++r)
      for (int32_t c = 0; c < kept; ++c)
        texts[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] = std::move(At(c, r));
    fTexts = std::move(texts);
    fCols = cols;
  }
  void EraseRow(int32_t row) {
    const auto from = fTexts.begin() + static_cast<std::ptrdiff_t>(Index(0, row));
    fTexts.erase(from, from + fCols);
    --fRows;
  }

private:
  using TTexts = std::vector<std::string, TBigBlockAllocator<std::string>>;
  size_t Index(int32_t col, int32_t row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(fCols) + static_cast<size_t>(col);
  }

  TTexts fTexts;
  int32_t fCols = 0;
  int32_t fRows = 0;
};
