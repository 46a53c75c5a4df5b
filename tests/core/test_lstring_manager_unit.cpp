// Delimited fields, string primitives and pattern matching of the string toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledra_test_support.h"
#include "lstring_manager_unit.h"

namespace {

using Lines = std::vector<std::string>;

// Every other test dereferences the global SM, so it must exist before any test runs.
TEST(StringManagerLife, ExistsAtLoad) { ASSERT_NE(SM, nullptr); }

// Empty text gives 0 fields, not 1. Otherwise the count is separators plus one, so a trailing
// separator adds an empty field.
TEST(FieldCount, CountsSeparatorsPlusOne) {
  struct Case {
    std::string line;
    int32_t count;
  } cases[] = {{"", 0}, {"a", 1}, {"a;b", 2}, {"a;", 2}, {";", 2}, {";;", 3}, {"a;b;c;d;e;f;g;h", 8}};
  for (const auto& c : cases) EXPECT_EQ(SM->FieldCount(c.line, ';'), c.count) << c.line;
  EXPECT_EQ(SM->FieldCount("a=b=c", '='), 3);
  EXPECT_EQ(SM->FieldCount("a=b=c", ';'), 1);
}

// Positions start at 1. Zero, negatives, positions past the last field and both int32 extremes all
// give an empty text.
TEST(GetField, PicksOneFieldWithoutSeparator) {
  struct Case {
    std::string line;
    int32_t pos;
    std::string field;
  } cases[] = {
      {"a;b;c", 1, "a"},
      {"a;b;c", 2, "b"},
      {"a;b;c", 3, "c"},
      {"a;b;c", 0, ""},
      {"a;b;c", 4, ""},
      {"a;b;c", -1, ""},
      {";;", 2, ""},
      {";;", 3, ""},
      {"", 1, ""},
      {"ab;;cd", 3, "cd"},
      {";x", 2, "x"},
      {"x;", 1, "x"},
      {"a;b;c", 2147483647, ""},
      {"a;b;c", -2147483647 - 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->GetField(c.line, c.pos, ';'), c.field) << c.line << " " << c.pos;
  // Bytes above 127 are plain characters.
  EXPECT_EQ(SM->GetField("\xE9t\xE9;\xFF", 2, ';'), "\xFF");
}

// Joins perLine fields per line with the separator, and the last line may be short. A perLine of
// zero or below acts as 1. ";;" holds three empty fields, so pairs give ";" and "".
TEST(FieldsToStringList, RegroupsFixedCountsOfFields) {
  struct Case {
    std::string text;
    int32_t perLine;
    Lines lines;
  } cases[] = {
      {"a;b;c;d;e;f", 3, {"a;b;c", "d;e;f"}},
      {"a;b;c;", 3, {"a;b;c", ""}},
      {"", 3, {}},
      {"x", 5, {"x"}},
      {"a;b", 1, {"a", "b"}},
      {"a;b", 0, {"a", "b"}},
      {"a;b", -4, {"a", "b"}},
      {"a;b;c;d;e", 2, {"a;b", "c;d", "e"}},
      {";;", 2, {";", ""}},
  };
  for (const auto& c : cases) {
    // Pre-filled so the test proves the list is replaced rather than appended to.
    Lines out = {"stale"};
    SM->FieldsToStringList(c.text, ';', &out, c.perLine);
    EXPECT_EQ(out, c.lines) << c.text << " / " << c.perLine;
  }
}

// A null list gives exactly one box and no other effect.
TEST(FieldsToStringList, WithoutListReportsAndDoesNothingElse) {
  ErrorBoxRecorder boxes;
  SM->FieldsToStringList("a;b", ';', nullptr, 1);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "TStringManager.FieldsToStringList:CREE LE STRINGLIST ABRUTI !! ");
}

// Returns the 1-based position of the first argument inside the second, or 0 when it is absent or
// either text is empty.
TEST(MyStrPos, FirstWholeOccurrenceFromOne) {
  EXPECT_EQ(SM->MyStrPos("", "abc"), 0);
  EXPECT_EQ(SM->MyStrPos("a", ""), 0);
  EXPECT_EQ(SM->MyStrPos("", ""), 0);
  EXPECT_EQ(SM->MyStrPos("cd", "abc"), 0);
  EXPECT_EQ(SM->MyStrPos("bc", "abcbc"), 2);
  EXPECT_EQ(SM->MyStrPos("a", "abc"), 1);
  EXPECT_EQ(SM->MyStrPos("abc", "abc"), 1);
  EXPECT_EQ(SM->MyStrPos("abcd", "abc"), 0);
  EXPECT_EQ(SM->MyStrPos("B", "abc"), 0);  // case counts
}

// Scanning resumes after each replacement: "aaa" with "aa" gives "ba", and inserted text is never
// searched again, so it cannot grow forever. An empty pattern leaves the text unchanged.
// SlashNToCR turns each literal backslash-n into CR LF.
TEST(MyReplace, LeftToRightWithoutOverlapOrRescan) {
  EXPECT_EQ(SM->MyReplace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(SM->MyReplace("abc", "", "x"), "abc");
  EXPECT_EQ(SM->MyReplace("a;b;c", ";", ""), "abc");
  EXPECT_EQ(SM->MyReplace("abab", "ab", "abab"), "abababab");  // inserted text not searched
  EXPECT_EQ(SM->MyReplace("", "a", "b"), "");
  EXPECT_EQ(SM->MyReplace("xa", "a", "yy"), "xyy");
  EXPECT_EQ(SM->SlashNToCR("l1\\nl2\\n"), "l1\r\nl2\r\n");
  EXPECT_EQ(SM->SlashNToCR("no\\break"), "no\\break");
}

// An inclusive, 1-based range clipped to the text. A start below 1 starts at 1 and an end past the
// length stops at the end. Reversed or fully outside ranges give empty text. The int32 extremes
// must give the whole text without overflow.
TEST(MyStrCopy, InclusiveRangeClippedToText) {
  struct Case {
    std::string src;
    int32_t from, to;
    std::string out;
  } cases[] = {
      {"abcdef", 2, 4, "bcd"}, {"abcdef", 0, 2, "ab"},
      {"abcdef", 5, 99, "ef"}, {"abcdef", 7, 9, ""},
      {"abcdef", 4, 3, ""},    {"abc", 1, 0, ""},
      {"abc", -5, 1, "a"},     {"", 1, 5, ""},
      {"abc", 3, 3, "c"},      {"abc", -2147483647 - 1, 2147483647, "abc"},
      {"abc", -5, -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->MyStrCopy(c.src, c.from, c.to), c.out) << c.from << ".." << c.to;
}

// 45123 bytes are cut into 1..20000, 20001..40000 and 40001..60000, the last clipped to 5123
// bytes. The rejoined text must equal the original, so no byte is lost or doubled at a boundary.
TEST(MyStrCopy, ChunksCoverTheTextExactlyOnce) {
  std::string text;
  for (int i = 0; i < 45123; ++i) text += static_cast<char>(i * 7);
  std::string joined;
  for (int32_t from = 1; from <= static_cast<int32_t>(text.size()); from += 20000)
    joined += SM->MyStrCopy(text, from, from + 19999);
  EXPECT_EQ(joined, text);
  EXPECT_EQ(SM->MyStrCopy(text, 40001, 60000).size(), 5123u);
}

// An empty prefix or suffix never matches, even on empty text, and case counts.
TEST(BeginsEndsBy, EmptyNeverMatches) {
  EXPECT_FALSE(SM->BeginsBy("abc", ""));
  EXPECT_FALSE(SM->EndsBy("abc", ""));
  EXPECT_FALSE(SM->BeginsBy("", ""));
  EXPECT_FALSE(SM->EndsBy("", "a"));
  EXPECT_FALSE(SM->BeginsBy("ab", "abc"));
  EXPECT_FALSE(SM->EndsBy("bc", "abc"));
  EXPECT_TRUE(SM->BeginsBy("abc", "ab"));
  EXPECT_TRUE(SM->BeginsBy("abc", "abc"));
  EXPECT_TRUE(SM->EndsBy("abc", "bc"));
  EXPECT_TRUE(SM->EndsBy("12/2021", "/2021"));
  EXPECT_FALSE(SM->EndsBy("abc", "BC"));
  EXPECT_FALSE(SM->BeginsBy("abc", "b"));
}

// Works on bytes: InvertString reverses single bytes, and MonTrim strips only its given character
// from both ends. FilterOutCharacters keeps only the characters found in its second argument, so
// an empty set leaves nothing.
TEST(InvertTrimFilter, ByteLevelBehaviour) {
  EXPECT_EQ(SM->InvertString(""), "");
  EXPECT_EQ(SM->InvertString("ab\xE9"),
            "\xE9"
            "ba");
  EXPECT_EQ(SM->MonTrim("  a b  ", ' '), "a b");
  EXPECT_EQ(SM->MonTrim("xxx", 'x'), "");
  EXPECT_EQ(SM->MonTrim("", ' '), "");
  EXPECT_EQ(SM->MonTrim("\t a \t", ' '), "\t a \t");  // only that one character
  EXPECT_EQ(SM->MonTrim(" \ta ", ' '), "\ta");
  EXPECT_EQ(SM->FilterOutCharacters("a1-b2", "0123456789"), "12");
  EXPECT_EQ(SM->FilterOutCharacters("abc", ""), "");
  EXPECT_EQ(SM->FilterOutCharacters("a\xE9"
                                    "b",
                                    "\xE9"),
            "\xE9");
}

// Matches anywhere in the subject and is case-sensitive. ^ and $ mark the ends of the whole text,
// and $ does not match before a final line break. The dot matches a line break. Each byte counts
// as one character, so "\xC3\xA9" is two.
TEST(RegexMatch, SearchesAnywhereCaseSensitive) {
  struct Case {
    std::string re, subject;
    bool match;
  } cases[] = {
      {"b", "abc", true},
      {"^b", "abc", false},
      {"B", "abc", false},
      {"^abc$", "abc", true},
      // Anchors are the ends of the whole text, not of its lines.
      {"^b$", "a\nb\nc", false},
      {"^a.b$", "a\nb", true},  // dot matches a line break
      {"c$", "abc\n", false},
      // Leftmost-first, greedy: still a yes/no answer.
      {"a+", "caaat", true},
      // Bytes above 127 are single characters.
      {"^\xE9t\xE9$", "\xE9t\xE9", true},
      {"^.$", "\xE9", true},
      {"^..$", "\xC3\xA9", true},
      {"^FRANCE$", "FRANCE", true},
      {"^C\\(TE$", "C(TE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->RegexMatch(c.re, c.subject), c.match) << c.re << " ~ " << c.subject;
}

// A pattern that fails to compile answers false with no box, on the first call and the repeated
// one alike.
TEST(RegexMatch, RejectedPatternAnswersFalseSilently) {
  ErrorBoxRecorder boxes;
  for (const char* bad : {"(", "a)", "[a", "a{2,1}", "*", "x{1001}", "(?P<n", "\\"}) {
    EXPECT_FALSE(SM->RegexMatch(bad, "a)(*[x{\\")) << bad;
    EXPECT_FALSE(SM->RegexMatch(bad, "a)(*[x{\\")) << bad;  // cached rejection too
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

// 600 distinct patterns, run twice, so a pattern evicted from any cache must still answer
// correctly when it comes back.
TEST(RegexMatch, ManyDistinctPatternsStayCorrect) {
  // More patterns than any cache holds, then the first ones again.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 600; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_TRUE(SM->RegexMatch("^" + n + "$", n));
      ASSERT_FALSE(SM->RegexMatch("^" + n + "$", n + "x"));
    }
}

// Nested repetition over 5000 'a' must still finish, in both the failing and the matching case.
TEST(RegexMatch, PathologicalPatternDoesNotHang) {
  // Exponential for a backtracking engine; linear here.
  const std::string subject(5000, 'a');
  EXPECT_FALSE(SM->RegexMatch("^(a+)+$", subject + "b"));
  EXPECT_TRUE(SM->RegexMatch("^(a|aa)*$", subject));
}

}  // namespace
