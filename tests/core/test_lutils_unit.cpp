// The line splitter shared by the settings reader, the tables, the memo and the request times,
// and the whole-file read and atomic replace beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ledra_test_support.h"
#include "lfile_write.h"
#include "lutils_unit.h"

TEST(SplitLines, EndsALineAtCrLfLfOrALoneCr) {
  using Case = std::pair<std::string, std::vector<std::string>>;
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\n", {"a"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"\n", {""}},
      {"\r\r", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},  // CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},    // LF then CR is two breaks
      {"a\n\n", {"a", ""}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"\xE9t\xE9;1\r\xC9", {"\xE9t\xE9;1", "\xC9"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << text;
}

TEST(WholeFile, ReadsEveryByteAndReplacesAtOnce) {
  TempDir dir;
  const std::string file = dir.File("f.txt").string();
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(file, bytes)) << "no such file";
  EXPECT_FALSE(ReadWholeFile(dir.Path().string(), bytes)) << "a folder is no file";

  std::string content(200000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 256);
  ASSERT_TRUE(WriteFileAtomically(file, content));
  ASSERT_TRUE(ReadWholeFile(file, bytes));
  EXPECT_TRUE(bytes == content);

  ASSERT_TRUE(WriteFileAtomically(file, "short\r\n"));
  EXPECT_EQ(ReadFileBytes(file), "short\r\n");
  ASSERT_TRUE(WriteFileAtomically(file, ""));
  EXPECT_EQ(ReadFileBytes(file), "");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"f.txt"}) << "no temporary file left behind";
}

TEST(WholeFile, AFailedReplaceLeavesTheOldFile) {
  TempDir dir;
  // The target is a folder: it is left as it was, and no temporary file beside it.
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_directory(dir.File("folder") / "inside");
  EXPECT_FALSE(WriteFileAtomically(dir.File("folder").string(), "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder") / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("folder.tmp")));
  // The folder of the target does not exist: nothing can be written.
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/f.txt").string(), "x"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// The values a plain search cuts, for the cutter to give.
std::vector<std::string_view> PlainValues(std::string_view text, char separator) {
  std::vector<std::string_view> values;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    values.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return values;
    start = at + 1;
  }
}

// Every byte value as the separator, with separators on both sides of each 64-byte block's
// edge, at the text's ends and in runs; the 16-byte and the word-wise search find the same.
TEST(ByteSearch, TheCutterGivesThePlainSearchsValues) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>((i * 37 + i / 256) % 256);
  for (const size_t at : {0, 1, 62, 63, 64, 65, 127, 128, 190, 191, 192, 193, 299}) text[at] = ';';
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    for (const size_t length : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{128}, size_t{191},
                                size_t{193}, text.size()}) {
      const std::string_view t = std::string_view(text).substr(0, length);
      TFieldCutter cutter(t, byte);
      std::vector<std::string_view> values;
      while (!cutter.Done()) values.push_back(cutter.Next());
      ASSERT_EQ(values, PlainValues(t, byte)) << b << " " << length;
      // Each value lies where the text holds it: cells view the text they were cut from.
      for (const std::string_view v : values)
        ASSERT_TRUE(v.data() >= t.data() && v.data() + v.size() <= t.data() + t.size());
      EXPECT_EQ(cutter.Next(), "");
      for (size_t from = 0; from < length; from += 61)
        ASSERT_EQ(TFieldCutter::SeparatorBits(t, from, byte), TFieldCutter::SeparatorBitsByWords(t, from, byte))
            << b << " " << length << " " << from;
    }
  }
}

// The count against the plain one: every byte value as the one sought and as its neighbours
// (Windows-1252 letters have the high bit set), at every place in a word and a 16-byte block,
// and texts shorter than both.
TEST(ByteSearch, TheCountAgreesWithThePlainCount) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += static_cast<char>((i * 37 + i / 256) % 256);
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    for (const size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16},
                                size_t{17}, size_t{63}, text.size()}) {
      const std::string_view t = std::string_view(text).substr(0, length);
      ASSERT_EQ(CountByte(t, byte), static_cast<size_t>(std::count(t.begin(), t.end(), byte))) << b << " " << length;
    }
  }
  // The counters of 16 bytes are summed before 256 matches each would wrap them.
  const std::string all(16 * 300 + 5, ';');
  EXPECT_EQ(CountByte(all, ';'), all.size());
}
