// The grid's text table, at a size that takes the mapped-block path (over 4 MiB) and at a
// small one: every operation keeps each text at its row and column.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lbig_block_allocator.h"
#include "tcelltable.h"

namespace {

std::string Text(int32_t c, int32_t r) {
  return "r" + std::to_string(r) + "c" + std::to_string(c) + "-long enough for the heap";
}

void Fill(TCellTable& t) {
  for (int32_t r = 0; r < t.Rows(); ++r)
    for (int32_t c = 0; c < t.Cols(); ++c) t.At(c, r) = Text(c, r);
}

}  // namespace

TEST(TCellTable, KeepsEveryTextThroughResizesSmallAndLarge) {
  for (const int32_t rows : {7, 60000}) {  // 60,000 x 4 texts is about 7.7 MB
    SCOPED_TRACE(rows);
    TCellTable t(4, rows);
    Fill(t);
    t.SetRows(rows + 3);  // grows: the old texts stay, the new rows are empty
    EXPECT_EQ(t.At(3, rows - 1), Text(3, rows - 1));
    EXPECT_EQ(t.At(0, rows + 2), "");
    t.SetCols(6);  // more columns: each row keeps its texts at their columns
    EXPECT_EQ(t.At(2, rows / 2), Text(2, rows / 2));
    EXPECT_EQ(t.At(5, rows / 2), "");
    t.SetCols(2);  // fewer: the first ones stay
    EXPECT_EQ(t.At(1, rows - 1), Text(1, rows - 1));
    t.EraseRow(1);  // the rows below move up
    EXPECT_EQ(t.At(0, 1), Text(0, 2));
    EXPECT_EQ(t.Rows(), rows + 2);
    const auto row = t.Row(0);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[1], Text(1, 0));
    t.SetRows(1);
    EXPECT_EQ(t.At(1, 0), Text(1, 0));
    t.Assign(3, 2);
    EXPECT_EQ(t.At(0, 0), "");
  }
}

TEST(BigBlockAllocator, LargeBlocksAreWritableAndStartOnAHugePage) {
  for (const size_t bytes : {size_t{100}, size_t{5} << 20, (size_t{9} << 20) + 12345}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(BigBlockAllocate(bytes));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[bytes - 1] = 2;
    EXPECT_EQ(block[0] + block[bytes - 1], 3);
#if defined(__linux__)
    if (bytes >= (size_t{4} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
    }
#endif
    BigBlockFree(block, bytes);
  }
}
