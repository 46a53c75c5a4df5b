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

// The word-at-a-time search against the plain one: every byte value as the one sought and as
// its neighbours (Windows-1252 letters have the high bit set), at every place in a word, and
// texts shorter than a word.
TEST(ByteSearch, CountAndFindAgreeWithThePlainSearch) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += static_cast<char>((i * 37 + i / 256) % 256);
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    for (const size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{63}, text.size()}) {
      const std::string_view t = std::string_view(text).substr(0, length);
      ASSERT_EQ(CountByte(t, byte), static_cast<size_t>(std::count(t.begin(), t.end(), byte))) << b << " " << length;
      for (size_t from = 0; from <= std::min<size_t>(length + 1, 20); ++from)
        ASSERT_EQ(FindByte(t, byte, from), t.find(byte, from)) << b << " " << length << " " << from;
    }
  }
  const std::string separators = "a;;b;\xE9;\xBB;;;;;;;;;;x;";
  size_t at = 0;
  std::vector<size_t> found;
  while ((at = FindByte(separators, ';', at)) != std::string_view::npos) found.push_back(at++);
  std::vector<size_t> expected;
  for (size_t i = 0; i < separators.size(); ++i)
    if (separators[i] == ';') expected.push_back(i);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(CountByte(separators, ';'), expected.size());
}
