// The line splitter shared by the settings reader, the tables, the memo and the request times,
// and the whole-file read and atomic replace beside it.
#include <gtest/gtest.h>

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
