// The rows taken out of the list come back where they were, last first or one at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lremoved_rows.h"

namespace {

using TList = std::vector<std::string>;

// A list of one-cell rows "A".."F" as the grid holds them, and the stack beside it.
struct Fixture {
  TList list = {"A", "B", "C", "D", "E", "F"};
  TRemovedRows removed;

  void Remove(const std::string& name) {
    const auto at = std::find(list.begin(), list.end(), name);
    ASSERT_NE(at, list.end()) << name;
    removed.Removed({name}, static_cast<int32_t>(at - list.begin()));
    list.erase(at);
  }
  void PutBack(const std::optional<TRemovedRows::TRow>& row) {
    ASSERT_TRUE(row.has_value());
    ASSERT_GE(row->Place, 0);
    ASSERT_LE(row->Place, static_cast<int32_t>(list.size()));
    list.insert(list.begin() + row->Place, row->Cells.at(0));
  }
};

// The rows of `all` the list holds, in the order of `all`.
TList InOrder(const TList& all, const TList& list) {
  TList out;
  for (const auto& name : all)
    if (std::find(list.begin(), list.end(), name) != list.end()) out.push_back(name);
  return out;
}

}  // namespace

TEST(RemovedRows, EachRowComesBackWhereItWasWhateverTheOrder) {
  const struct {
    TList removals;
    TList putBack;  // "" takes the last one out
  } cases[] = {
      {{"C", "D", "A"}, {"", "", ""}},
      {{"F", "A", "E"}, {"", "", ""}},
      {{"C", "D", "A"}, {"C", "D", "A"}},  // the first out first
      {{"C", "D", "A"}, {"D", "", ""}},
      {{"B", "E", "C", "F"}, {"C", "B", "F", "E"}},
      {{"F", "E", "D", "C", "B", "A"}, {"C", "A", "F", "", "", ""}},
      {{"A", "B", "C"}, {"B", "", ""}},
  };
  const TList all = {"A", "B", "C", "D", "E", "F"};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.removals) + " " + ::testing::PrintToString(c.putBack));
    Fixture f;
    for (const auto& name : c.removals) f.Remove(name);
    for (const auto& name : c.putBack) {
      const auto row = name.empty() ? f.removed.TakeLast() : f.removed.Take({name});
      if (!name.empty()) {
        ASSERT_TRUE(row && row->Cells.at(0) == name);
      }
      f.PutBack(row);
      // At every step the rows in the list keep the order they had.
      EXPECT_EQ(f.list, InOrder(all, f.list));
    }
    EXPECT_EQ(f.list, all);
    EXPECT_TRUE(f.removed.Empty());
  }
}

TEST(RemovedRows, TheLastOutComesFirstAndIdenticalRowsComeBackOneByOne) {
  TRemovedRows removed;
  EXPECT_FALSE(removed.TakeLast().has_value());
  removed.Removed({"FA1", "x"}, 3);
  removed.Removed({"FA2", "y"}, 0);
  removed.Removed({"FA1", "x"}, 2);
  EXPECT_EQ(removed.Size(), 3u);
  EXPECT_FALSE(removed.Take({"FA3", "z"}).has_value());
  // The later of two identical rows, which went out of the list as it was then.
  const auto first = removed.Take({"FA1", "x"});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Place, 2);
  const auto last = removed.TakeLast();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->Cells, (std::vector<std::string>{"FA2", "y"}));
  EXPECT_EQ(last->Place, 0);
  removed.Clear();
  EXPECT_TRUE(removed.Empty());
}
