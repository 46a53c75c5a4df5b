// Script lines held end to end in one buffer read back as the lines written, alone and taken
// in ranges from others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lscript_lines.h"

namespace {

TScriptLines Made(const std::vector<std::string>& lines) {
  TScriptLines made;
  for (const std::string& line : lines) made.push_back(line);
  return made;
}

}  // namespace

TEST(ScriptLines, ReadBackAsWritten) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"", ""}, {"EntreDate(\"01/02/2024\")", "", "b\r"}, {"\xE9t\xE9 \xA0", "x\ny", ""},
  };
  for (const auto& lines : cases) {
    const TScriptLines made = Made(lines);
    ASSERT_EQ(made.size(), lines.size());
    EXPECT_EQ(made.empty(), lines.empty());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(made[i], lines[i]) << i;
    EXPECT_EQ(made.ToVector(), lines);
    EXPECT_TRUE(made == lines);
    EXPECT_EQ(std::vector<std::string>(made.begin(), made.end()), lines);
    EXPECT_EQ(made.end() - made.begin(), static_cast<std::ptrdiff_t>(lines.size()));
  }
  // Lines differing only in where one ends and the next begins are other lines.
  EXPECT_FALSE(Made({"ab", "c"}) == Made({"a", "bc"}));
  EXPECT_FALSE(Made({"ab", "c"}) == (std::vector<std::string>{"a", "bc"}));
  EXPECT_FALSE(Made({"a"}) == (std::vector<std::string>{"a", ""}));
}

// Every range of one set of lines appended after other lines: the lines before are kept, the
// range follows them whole, empty lines included.
TEST(ScriptLines, RangesAppendedFromOtherLines) {
  const std::vector<std::string> from = {"EntreNumFact(\"FA1\")", "", "x", "EntreSomme(\"1,00\")", ""};
  const TScriptLines source = Made(from);
  for (const std::vector<std::string>& before : {std::vector<std::string>{}, std::vector<std::string>{"", "y"}}) {
    for (size_t first = 0; first <= from.size(); ++first) {
      for (size_t count = 0; first + count <= from.size(); ++count) {
        TScriptLines lines = Made(before);
        lines.Append(source, first, count);
        std::vector<std::string> expected = before;
        expected.insert(expected.end(), from.begin() + first, from.begin() + first + count);
        EXPECT_EQ(lines.ToVector(), expected) << first << "+" << count;
        lines.push_back("z");
        EXPECT_EQ(lines.back(), "z");
      }
    }
  }
}
