/*
 * Checks the owning list TMyList, the sorted key/value list TListOfPairOfStrings and the small
 * range helpers. Bad arguments show an error box through the recorder and leave the list
 * unchanged, and the tests compare the exact box texts. Probe counts its own destructions, which
 * shows when a list deletes an item: on ClearAndFreeEachObject and when the list is destroyed, but
 * not on Delete or on a rejected Insert.
 */
#include <gtest/gtest.h>

#include "ledra_test_support.h"
#include "ltypes_unit.h"
#include "lutils_unit.h"

namespace {

// Counts its destructions so ownership can be checked.
struct Probe : TObject {
  // Keeps a pointer to the caller's counter, which must outlive the probe.
  explicit Probe(int* deaths) : fDeaths(deaths) {}
  ~Probe() override { ++*fDeaths; }
  int* fDeaths;
};

std::vector<std::string> Keys(const TListOfPairOfStrings& l) {
  std::vector<std::string> k;
  for (int32_t i = 0; i < l.GetCount(); ++i) k.push_back(static_cast<TPairOfStrings*>(l.GetItem(i))->Key);
  return k;
}

TEST(TMyList, InsertChecksAndOrder) {
  ErrorBoxRecorder boxes;
  int deaths = 0;
  TMyList l("L");
  auto* a = new Probe(&deaths);
  auto* b = new Probe(&deaths);
  auto* c = new Probe(&deaths);
  l.Insert(0, a);
  l.Insert(1, c);  // at GetCount: appends
  l.Insert(1, b);  // before the item at 1
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.GetItem(0), a);
  EXPECT_EQ(l.GetItem(1), b);
  EXPECT_EQ(l.GetItem(2), c);
  EXPECT_TRUE(boxes.Texts().empty());

  Probe stray(&deaths);
  // Three rejected inserts: an index past GetCount, a negative index and a null item each show one
  // box and leave the count at 3. The stack probe is never taken in, and deaths stays 0.
  l.Insert(4, &stray);
  l.Insert(-1, &stray);
  l.Insert(0, nullptr);
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"llTypes_Unit:TMyList.Insert: index trop grand  4",
                                                     "llTypes_Unit:TMyList.Insert: index negatif  -1",
                                                     "llTypes_Unit:TMyList.Insert:Non Assigned Item"}));
  EXPECT_EQ(deaths, 0);
}

TEST(TMyList, GetItemReportsTwiceOnABadIndex) {
  ErrorBoxRecorder boxes;
  TMyList l("fSectionList");
  // A bad index gives nullptr and two boxes: first the range message with the list's name, then
  // one about the null result.
  EXPECT_EQ(l.GetItem(7), nullptr);
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{"TMyList.GetItem[ 7 ] : index hors limites liste id :  fSectionList",
                                      "TMyList.GetItem : Result est nil"}));
  boxes.Clear();
  TMyList anonymous("");
  EXPECT_EQ(anonymous.GetItem(-1), nullptr);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"TMyList.GetItem[ -1 ] : index hors limites liste id : ",
                                                     "TMyList.GetItem : Result est nil"}));
}

TEST(TMyList, DeleteHandsBackOwnershipAndClearFrees) {
  ErrorBoxRecorder boxes;
  int deaths = 0;
  auto* last = new Probe(&deaths);
  {
    TMyList l("L");
    l.Insert(0, new Probe(&deaths));
    l.Insert(1, new Probe(&deaths));
    l.Insert(2, last);
    // Delete takes the entry out without freeing it, so the caller owns last again and deletes it
    // at the end.
    l.Delete(2);
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(deaths, 0);
    // Index 2 equals the count of 2, so it is out of range.
    l.Delete(2);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"lTypes_Unit:TMyList.Delete : Bad index  2"});
    l.ClearAndFreeEachObject();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(l.GetCount(), 0);
    l.Insert(0, new Probe(&deaths));  // still usable
  }
  // The list's destructor freed the probe inserted after the clear.
  EXPECT_EQ(deaths, 3);
  delete last;
}

TEST(TListOfPairOfStrings, StaysSortedWithoutDuplicates) {
  ErrorBoxRecorder boxes;
  TListOfPairOfStrings l("p");
  // On an empty list GetIndex gives 0, the place where the key would go.
  EXPECT_EQ(l.GetIndex("x"), 0);
  l.AddKeyValue("b", "1");
  l.AddKeyValue("a", "2");
  l.AddKeyValue("c", "3");
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"a", "b", "c"}));
  l.AddKeyValue("a", "new");
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.GetValue("a"), "new");
  // Keys compare byte by byte: "A" comes before "a", a prefix comes before its extensions, and a
  // byte above 127 comes last.
  l.AddKeyValue("A", "up");
  l.AddKeyValue("ab", "x");
  l.AddKeyValue("\xE9", "high");
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"A", "a", "ab", "b", "c", "\xE9"}));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TListOfPairOfStrings, GetIndexOverManyKeys) {
  TListOfPairOfStrings l("p");
  std::vector<std::string> keys;
  for (int i = 0; i < 200; i += 2) {
    char k[8];
    std::snprintf(k, sizeof k, "k%03d", i);
    keys.push_back(k);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) l.AddKeyValue(*it, "v");
  EXPECT_EQ(Keys(l), keys);
  for (int i = 0; i < 200; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "k%03d", i);
    // Keys k000 to k198 sit at index i/2. An absent odd key gives the index of the next key, so
    // k005 gives 3, where k006 is.
    EXPECT_EQ(l.GetIndex(k), (i + 1) / 2) << k;
  }
  EXPECT_EQ(l.GetIndex("a"), 0);
  EXPECT_EQ(l.GetIndex("z"), 100);
  // An empty range gives its start, wherever it lies; a range reaching past the list is clipped.
  struct R {
    int32_t deb, fin, expected;
  };
  // R{-4, 99} searches the whole list and gives 100, past k198. R{150, 120} is empty and gives 150
  // as it stands.
  for (const R r : {R{-3, -5, -3}, R{-1, -2, -1}, R{7, 6, 7}, R{150, 120, 150}, R{0, 500, 100}, R{-4, 99, 100}})
    EXPECT_EQ(l.GetIndex("z", r.deb, r.fin), r.expected) << r.deb << ".." << r.fin;
}

TEST(TListOfPairOfStrings, EmptyKeyAndValueAndMissingKey) {
  ErrorBoxRecorder boxes;
  TListOfPairOfStrings l("p");
  // An empty key is refused with a box, but an empty value is stored.
  l.AddKeyValue("", "v");
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"LTypes_Unit:TListOfPairOfStrings.add: cle vide"});
  boxes.Clear();
  l.AddKeyValue("k", "");
  EXPECT_EQ(l.GetCount(), 1);
  EXPECT_EQ(l.GetValue("k"), "");
  EXPECT_EQ(l.GetValue("missing"), "");
  EXPECT_TRUE(boxes.Texts().empty());  // warnings show nothing
}

TEST(Utils, ComprisEntreMaxMin) {
  struct C {
    int32_t v, a, b;
    bool in;
  };
  // The bounds may come in either order and both ends are included: 5 lies between 10 and 1, while
  // 11 does not.
  for (const C c : {C{1, 1, 1, true}, C{0, 1, 2, false}, C{2, 3, 1, true}, C{5, 10, 1, true}, C{11, 10, 1, false},
                    C{INT32_MIN, INT32_MIN, INT32_MAX, true}})
    EXPECT_EQ(ComprisEntre(c.v, c.a, c.b), c.in) << c.v << " " << c.a << " " << c.b;
  EXPECT_EQ(Max(int32_t{3}, int32_t{-4}), 3);
  EXPECT_EQ(Min(int32_t{3}, int32_t{-4}), -4);
  EXPECT_EQ(Max(int64_t{1} << 40, int64_t{7}), int64_t{1} << 40);
  EXPECT_EQ(Min(int64_t{-1} << 40, int64_t{7}), int64_t{-1} << 40);
}

}  // namespace
