// The grid's text table, at a size that takes the mapped-block path (over 4 MiB) and at a
// small one: every operation keeps each text at its row and column, whether a cell views a
// loaded text, holds a short text itself or belongs to a row of strings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lbig_block_allocator.h"
#include "ledra_test_support.h"
#include "tcelltable.h"
#include "tsystem.h"

namespace {

std::string Text(int32_t c, int32_t r) {
  return "r" + std::to_string(r) + "c" + std::to_string(c) + "-long enough for the heap";
}

void Fill(TCellTable& t) {
  for (int32_t r = 0; r < t.Rows(); ++r)
    for (int32_t c = 0; c < t.Cols(); ++c) t.At(c, r) = Text(c, r);
}

// A loaded text of `cells` fields, each `width` bytes or more, and views of its fields.
struct TLoaded {
  TSharedText Text;
  std::vector<std::string_view> Fields;
};
TLoaded Loaded(const std::string& tag, size_t cells) {
  std::string text;
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < cells; ++i) {
    // Short fields (held in the cell) and long ones (viewed) alternate.
    const std::string field = i % 3 == 0 ? tag.substr(0, 1) + std::to_string(i % 10) : tag + "-" + std::to_string(i);
    spans.emplace_back(text.size(), field.size());
    text += field + ";";
  }
  TLoaded loaded{std::make_shared<const TBigText>(text.data(), text.size()), {}};
  for (const auto& [at, size] : spans) loaded.Fields.push_back(std::string_view(*loaded.Text).substr(at, size));
  return loaded;
}

void Load(TCellTable& t, const TLoaded& loaded) {
  size_t k = 0;
  for (int32_t r = 0; r < t.Rows(); ++r)
    for (int32_t c = 0; c < t.Cols(); ++c) t.SetView(c, r, loaded.Text, loaded.Fields[k++ % loaded.Fields.size()]);
}

using TModel = std::vector<std::vector<std::string>>;  // [row][col]

TModel ModelOf(const TCellTable& t) {
  TModel m(static_cast<size_t>(t.Rows()));
  for (int32_t r = 0; r < t.Rows(); ++r)
    for (int32_t c = 0; c < t.Cols(); ++c) m[static_cast<size_t>(r)].emplace_back(t.Text(c, r));
  return m;
}

}  // namespace

TEST(TCellTable, ACellWrittenAfterALoadKeepsItsBytesWhenTheTextGoes) {
  TCellTable t(3, 4);
  std::weak_ptr<const TBigText> first;
  {
    const TLoaded a = Loaded("first answer", 12);
    first = a.Text;
    Load(t, a);
    t.Set(1, 1, "written after the load, long");
    t.Set(2, 1, "short");
    t.At(0, 2) += " and appended";  // through the string reference
    // Only the cells' views hold the text now.
  }
  EXPECT_FALSE(first.expired());
  EXPECT_EQ(t.TextsHeld(), 1u);
  EXPECT_EQ(t.Text(1, 0), "first answer-1");
  // A second text replaces every view but the written cells': the first one is let go.
  const TLoaded b = Loaded("second", 12);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 3; ++c)
      if (!((r == 1 && c >= 1) || (r == 2 && c == 0)))
        t.SetView(c, r, b.Text, b.Fields[static_cast<size_t>(r * 3 + c)]);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(t.TextsHeld(), 1u);
  EXPECT_EQ(t.Text(1, 1), "written after the load, long");
  EXPECT_EQ(t.Text(2, 1), "short");
  EXPECT_EQ(t.Text(0, 2), "f6 and appended");
  EXPECT_EQ(t.Text(1, 3), "second-10");
  EXPECT_EQ(t.Text(0, 3), "s9");
  // Emptying the table lets go of the second text too.
  t.Assign(3, 4);
  EXPECT_EQ(t.TextsHeld(), 0u);
  EXPECT_EQ(b.Text.use_count(), 1);
}

TEST(TCellTable, AViewOutsideItsTextOrTooLongIsCopied) {
  TCellTable t(2, 1);
  const TLoaded a = Loaded("answer", 4);
  const std::string elsewhere = "a text the table does not hold";
  t.SetView(0, 0, a.Text, elsewhere);
  t.SetView(1, 0, nullptr, "no text at all, copied");
  EXPECT_EQ(t.Text(0, 0), elsewhere);
  EXPECT_EQ(t.Text(1, 0), "no text at all, copied");
  EXPECT_EQ(t.TextsHeld(), 0u);
  EXPECT_EQ(a.Text.use_count(), 1);
}

TEST(TCellTable, MixedCellsFollowEveryRowAndColumnChangeAsPlainStringsWould) {
  // Random operations on a table and on a model of plain strings; after each the two agree.
  std::mt19937 random(7);
  const auto pick = [&random](int32_t n) {
    return n <= 0 ? 0 : static_cast<int32_t>(random() % static_cast<unsigned>(n));
  };
  TCellTable t(4, 6);
  TModel model(6, std::vector<std::string>(4));
  std::vector<TLoaded> texts;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int32_t cols = t.Cols();
    const int32_t rows = t.Rows();
    const int32_t c = pick(cols);
    const int32_t r = pick(rows);
    const bool some = cols > 0 && rows > 0;
    switch (random() % 13) {
      case 0:  // a load of the whole table from a new text
        texts.push_back(Loaded("load" + std::to_string(step), 7));
        if (texts.size() > 3) texts.erase(texts.begin());
        Load(t, texts.back());
        model = ModelOf(t);
        break;
      case 1:
      case 2:
        if (some && !texts.empty()) {
          const TLoaded& from = texts[static_cast<size_t>(pick(static_cast<int32_t>(texts.size())))];
          const std::string_view field =
              from.Fields[static_cast<size_t>(pick(static_cast<int32_t>(from.Fields.size())))];
          t.SetView(c, r, from.Text, field);
          model[static_cast<size_t>(r)][static_cast<size_t>(c)] = std::string(field);
        }
        break;
      case 3:
        if (some) {
          const std::string value =
              random() % 2 ? "w" + std::to_string(step) : "written at step " + std::to_string(step);
          t.Set(c, r, value);
          model[static_cast<size_t>(r)][static_cast<size_t>(c)] = value;
        }
        break;
      case 4:  // reading as strings turns the row into strings
        if (some) {
          EXPECT_EQ(t.At(c, r), model[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        }
        break;
      case 5:
        if (rows > 0) {
          t.EraseRow(r);
          model.erase(model.begin() + r);
        }
        break;
      case 6: {
        const int32_t n = pick(9);
        t.SetRows(n);
        model.resize(static_cast<size_t>(n), std::vector<std::string>(static_cast<size_t>(cols)));
        break;
      }
      case 7: {
        const int32_t n = pick(7);
        t.SetCols(n);
        for (auto& row : model) row.resize(static_cast<size_t>(n));
        break;
      }
      case 8:
        if (rows > 0) {
          const auto row = t.Row(r);
          EXPECT_TRUE(std::equal(row.begin(), row.end(), model[static_cast<size_t>(r)].begin(),
                                 model[static_cast<size_t>(r)].end()));
        }
        break;
      case 9:  // a row's cells from some column on, in one write
        if (some && !texts.empty()) {
          const TLoaded& from = texts.back();
          std::vector<std::string_view> values;
          for (int32_t k = c; k < cols; ++k) {
            const std::string_view field =
                from.Fields[static_cast<size_t>(pick(static_cast<int32_t>(from.Fields.size())))];
            // Now and then an empty field, or the start of one (a short text read in one word).
            values.push_back(random() % 4 == 0 ? field.substr(0, static_cast<size_t>(pick(3))) : field);
            model[static_cast<size_t>(r)][static_cast<size_t>(k)] = std::string(values.back());
          }
          t.SetViews(r, c, from.Text, values);
        }
        break;
      case 10: {  // a block of rows put in another order, as a sort does
        const int32_t from = pick(rows + 1);
        const int32_t n = pick(rows - from + 1);
        std::vector<int32_t> order(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = from + i;
        std::shuffle(order.begin(), order.end(), random);
        const TModel before = model;
        for (int32_t i = 0; i < n; ++i)
          model[static_cast<size_t>(from + i)] = before[static_cast<size_t>(order[static_cast<size_t>(i)])];
        t.PermuteRows(from, order);
        break;
      }
      case 11:  // a column numbered, as the fixed column of a loaded grid is
        if (some) {
          const int32_t to = r + pick(rows - r + 1);
          t.SetRowNumbers(c, r, to);
          for (int32_t row = r; row < to; ++row)
            model[static_cast<size_t>(row)][static_cast<size_t>(c)] = std::to_string(row);
        }
        break;
      default:
        texts.clear();  // the table alone holds what its cells view
        break;
    }
    ASSERT_EQ(ModelOf(t), model);
    // What the table says is empty is empty.
    for (int32_t col = 0; col < t.Cols(); ++col) {
      for (int32_t row = 0; row < t.Rows(); ++row) {
        const bool empty = model[static_cast<size_t>(row)][static_cast<size_t>(col)].empty();
        if (row >= t.EmptyFrom(col)) {
          ASSERT_TRUE(empty) << col << "," << row << " from " << t.EmptyFrom(col);
        }
      }
    }
  }
  // Every cell written apart: no loaded text is held any more.
  for (int32_t r = 0; r < t.Rows(); ++r)
    for (int32_t c = 0; c < t.Cols(); ++c) t.Set(c, r, "x");
  EXPECT_EQ(t.TextsHeld(), 0u);
}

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

// A block made ready ahead is the one the next allocation of its size gets, its pages already
// made: writing it then takes no page fault, where a fresh block takes at least one. A block
// much larger than asked for is left for its own allocation, and one let go is gone.
TEST(BigBlockAllocator, APreparedBlockComesWithItsPagesMade) {
  if (std::string(SystemIOKind()) != "linux") GTEST_SKIP() << "the portable build prepares nothing";
  if (!KernelMakesPagesAhead()) GTEST_SKIP() << "a kernel before 5.14 makes no page ahead";
  // Faults taken to write every page of a block of `bytes` allocated now.
  const auto writeFaults = [&](size_t bytes) {
    auto* block = static_cast<char*>(BigBlockAllocate(bytes));
    const long before = PageFaultsSoFar();
    for (size_t i = 0; i < bytes; i += 4096) block[i] = 1;
    const long taken = PageFaultsSoFar() - before;
    BigBlockFree(block, bytes);
    return taken;
  };
  const size_t bytes = (size_t{7} << 20) + 12345;
  EXPECT_GT(writeFaults(bytes), 0);
  PrepareBigBlock(bytes + 100000);
  EXPECT_EQ(writeFaults(bytes), 0);
  PrepareBigBlock(bytes * 3);
  EXPECT_GT(writeFaults(bytes), 0);  // far too large: left
  PrepareBigBlock(0);                // let go
  EXPECT_GT(writeFaults(bytes * 3), 0);
  PrepareBigBlock(bytes);
  PrepareBigBlock(bytes);  // the second replaces the first
  EXPECT_EQ(writeFaults(bytes), 0);
  EXPECT_GT(writeFaults(bytes), 0);  // taken once only
}

// A block of a few megabytes the program frees is kept for its next one: written whole, the
// second block of that size takes almost no fresh page, where glibc alone would map the first
// on its own and unmap it when freed.
TEST(BigBlockAllocator, AFreedBlockOfAFewMegabytesIsTakenAgainWithItsPages) {
  if (std::string(SystemIOKind()) != "linux") GTEST_SKIP() << "the portable build leaves the heap as it is";
  if (kAddressSanitized) GTEST_SKIP() << "the address sanitizer's allocator stands in for the heap";
  KeepFreedMemoryForReuse();
  const size_t bytes = size_t{3} << 20;
  const auto writeFaults = [&] {
    auto* block = static_cast<char*>(std::malloc(bytes));
    const long before = PageFaultsSoFar();
    for (size_t i = 0; i < bytes; i += 4096) block[i] = 1;
    const long taken = PageFaultsSoFar() - before;
    std::free(block);
    return taken;
  };
  writeFaults();  // the heap grows to hold it
  EXPECT_LT(writeFaults(), static_cast<long>(bytes / 4096 / 20));
}

// Grown ahead, the heap gives what is allocated next pages already made: a list's vectors and
// strings, piece by piece, then take almost no fresh page.
TEST(BigBlockAllocator, AWarmedHeapGivesTheNextAllocationsPagesAlreadyMade) {
  if (std::string(SystemIOKind()) != "linux") GTEST_SKIP() << "the portable build leaves the heap as it is";
  if (kAddressSanitized) GTEST_SKIP() << "the address sanitizer's allocator stands in for the heap";
  KeepFreedMemoryForReuse();
  const size_t bytes = size_t{3} << 20;
  const size_t piece = size_t{256} << 10;
  WarmHeap(bytes + (size_t{1} << 20));  // the heap's own headers take a little of it
  std::vector<char*> pieces;
  pieces.reserve(bytes / piece);
  const long before = PageFaultsSoFar();
  for (size_t done = 0; done < bytes; done += piece) {
    auto* p = static_cast<char*>(std::malloc(piece));
    for (size_t i = 0; i < piece; i += 4096) p[i] = 1;
    pieces.push_back(p);
  }
  const long taken = PageFaultsSoFar() - before;
  for (char* p : pieces) std::free(p);
  EXPECT_LT(taken, static_cast<long>(bytes / 4096 / 20));
}

// Numbers count up through every carry.
TEST(TCellTable, RowNumbersAreEachRowsIndexWhateverItsDigits) {
  TCellTable t(2, 0);
  t.SetRows(100002);
  const std::vector<std::pair<int32_t, int32_t>> ranges{{0, 12}, {95, 105}, {998, 1002}, {99990, 100002}};
  for (const auto& [from, to] : ranges) t.SetRowNumbers(1, from, to);
  for (const auto& [from, to] : ranges) {
    for (int32_t r = from; r < to; ++r) {
      ASSERT_EQ(t.Text(1, r), std::to_string(r));
      ASSERT_EQ(t.Text(0, r), "");
    }
  }
  EXPECT_FALSE(t.RowHoldsStrings(100001));
  EXPECT_EQ(t.Text(1, 12), "");
}
