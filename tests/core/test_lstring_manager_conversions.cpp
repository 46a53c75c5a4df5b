// Number and date conversion of the string toolkit, under both decimal separators.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "ledra_test_support.h"
#include "lstring_manager_unit.h"
#include "test_lstring_manager_separator.h"

namespace {

LEDRA_INSTANTIATE_BOTH_SEPARATORS();

TEST_P(BothSeparators, MyStrToFloatAcceptsBothMarks) {
  ErrorBoxRecorder boxes;
  EXPECT_EQ(SM->MyStrToFloat("1,5"), 1.5);
  EXPECT_EQ(SM->MyStrToFloat("1.5"), 1.5);
  EXPECT_EQ(SM->MyStrToFloat("0"), 0.0);
  EXPECT_EQ(SM->MyStrToFloat("-0,25"), -0.25);
  EXPECT_EQ(SM->MyStrToFloat("12"), 12.0);
  EXPECT_EQ(SM->MyStrToFloat("0.1"), 0.1);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_P(BothSeparators, MyStrToFloatReportsNonRealsWithTheChangedText) {
  ErrorBoxRecorder boxes;
  const char sep = GetParam();
  EXPECT_EQ(SM->MyStrToFloat(""), 0.0);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "TStringManager.MyStrToFloat :  is not a real");

  for (const char* bad : {"+1", "01", "1.", ".5", "1e3", "1 000", "abc", "-0", "1,2,3"}) {
    boxes.Clear();
    EXPECT_EQ(SM->MyStrToFloat(bad), 0.0) << bad;
    EXPECT_EQ(boxes.Texts().size(), 1u) << bad;
  }
  // Both marks in one text: the message shows the text after the mark change.
  boxes.Clear();
  EXPECT_EQ(SM->MyStrToFloat("1.234,5"), 0.0);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], sep == ',' ? "TStringManager.MyStrToFloat : 1,234,5 is not a real"
                                         : "TStringManager.MyStrToFloat : 1.234.5 is not a real");
}

// ReadReal reads as a check and MyStrToFloat after the mark change did, with no box: the
// texts either mark, none, both, or a sign, digits or blanks out of place; huge and tiny.
TEST_P(BothSeparators, ReadRealGivesWhatTheCheckAndTheConversionGave) {
  ErrorBoxRecorder boxes;
  const char sep = GetParam();
  const std::string huge = "-" + std::string(400, '9') + ",5";
  const std::string tiny = "0." + std::string(400, '0') + "1";
  for (const std::string text : {"1234,56",
                                 "1234.56",
                                 "0",
                                 "-0,25",
                                 "0,000",
                                 "12",
                                 "-7",
                                 "1.234,56",
                                 "1,2,3",
                                 "",
                                 " 12",
                                 "12 ",
                                 "+1",
                                 "01",
                                 "-0",
                                 "1.",
                                 ".5",
                                 "1e3",
                                 "abc",
                                 "3,14159265358979",
                                 "999999999999999999999",
                                 huge.c_str(),
                                 tiny.c_str()}) {
    const std::string changed = sep == ',' ? SM->TransformePointEnVirgule(text) : SM->TransformeVirguleEnPoint(text);
    const bool isReal = SM->IsAReal(changed);
    double read = -1.0;
    ASSERT_EQ(SM->ReadReal(text, read), isReal) << text;
    if (isReal) {
      EXPECT_EQ(read, SM->MyStrToFloat(changed)) << text;
    } else {
      EXPECT_EQ(read, -1.0) << "left untouched: " << text;
    }
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(MyStrToFloat, DigitsBeyondADoubleKeepTheirSign) {
  // IsAReal bounds no length: such a text is a real and must not turn into 0.
  ErrorBoxRecorder boxes;
  const std::string huge = "1" + std::string(400, '0');
  const std::string tiny = "0," + std::string(400, '0') + "1";
  EXPECT_EQ(SM->MyStrToFloat(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(SM->MyStrToFloat("-" + huge + ",5"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(SM->MyStrToFloat(tiny), 0.0);
  EXPECT_EQ(SM->MyStrToFloat("-" + tiny), 0.0);
  EXPECT_TRUE(SM->CheckType(huge, tsStrictlyPositiveReal));
  EXPECT_TRUE(SM->CheckType("-" + huge, tsStrictlyNegativeReal));
  EXPECT_EQ(SM->CompareStringsWithTypeDetection(huge + ",5", "1,5"), 1);
  EXPECT_EQ(SM->FormatRealString(huge + ",125", ',', 2), huge + ",125");
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(MarkChange, EveryOccurrence) {
  EXPECT_EQ(SM->TransformePointEnVirgule("1.2.3"), "1,2,3");
  EXPECT_EQ(SM->TransformeVirguleEnPoint("1,2,3"), "1.2.3");
  EXPECT_EQ(SM->TransformePointEnVirgule("abc"), "abc");
  EXPECT_EQ(SM->TransformeVirguleEnPoint(""), "");
}

struct FormatCase {
  std::string text;
  char sep;
  int32_t nbDec;
  std::string withComma;  // result when the system separator is ','
};

TEST_P(BothSeparators, FormatRealStringRoundsHalfEvenOnTheDouble) {
  ErrorBoxRecorder boxes;
  const FormatCase cases[] = {
      {"3.14159", ',', 2, "3,14"},
      {"2,125", ',', 2, "2,12"},  // exact half: to the even neighbour
      {"2,375", ',', 2, "2,38"},
      {"2,135", ',', 2, "2,13"},  // its double lies below the half
      {"1,005", ',', 2, "1"},     // whole result: no mark
      {"2,5", ',', 0, "2"},
      {"3,5", ',', 0, "4"},
      {"-2,125", ',', 2, "-2,12"},
      {"-0,001", ',', 2, "0"},  // never "-0"
      {"0,000001234", ',', 8, "0,00000123"},
      {"12,3456", '.', 3, "12,346"},  // the result takes the system mark, not Sep
      // The product with 10^NbDec lands on the half or across it; the double itself does not.
      {"0,015", ',', 2, "0,01"},  // stored just below the half
      {"2,675", ',', 2, "2,67"},  // stored just below the half
      {"0,025", ',', 2, "0,03"},  // stored just above the half
      {"5,55", ',', 1, "5,5"},    // stored just below the half
      {"-0,015", ',', 2, "-0,01"},
      // Negative NbDec rounds to tens, hundreds, ...: on the whole double, not its integer part.
      {"14,6", ',', -1, "10"},
      {"15,5", ',', -1, "20"},
      {"25,0", ',', -1, "20"},   // exact half: to the even neighbour
      {"25,01", ',', -1, "30"},  // just past the half
      {"35,0", ',', -1, "40"},
      {"949,9", ',', -2, "900"},
      {"950,0", ',', -2, "1000"},
      {"-950,5", ',', -2, "-1000"},
      {"1,5", ',', -1, "0"},
      {"1,5", ',', -308, "0"},
      {"1,5", ',', -324, "0"},
      {"-7,5", ',', -2147483647 - 1, "0"},
  };
  for (const auto& c : cases) {
    std::string expected = c.withComma;
    if (GetParam() == '.') expected = SM->TransformeVirguleEnPoint(expected);
    EXPECT_EQ(SM->FormatRealString(c.text, c.sep, c.nbDec), expected) << c.text << " " << c.sep << " " << c.nbDec;
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_P(BothSeparators, FormatRealStringLeavesShortOrNonRealTextsButTheirMark) {
  struct Case {
    std::string text;
    char sep;
    int32_t nbDec;
    std::string out;
  } cases[] = {
      {"2,5", ',', 2, "2,5"}, {"2.5", ',', 2, "2,5"},          {"2,5", '.', 2, "2.5"}, {"12", ',', 2, "12"},
      {"abc", ',', 2, "abc"}, {"12,50", ',', 2, "12,50"},      {"1.5", ';', 0, "1.5"}, {"1.2.3", ',', 0, "1,2,3"},
      {"", ',', 2, ""},       {"2,5", ',', 2147483647, "2,5"},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->FormatRealString(c.text, c.sep, c.nbDec), c.out) << c.text << " " << c.sep;
}

TEST_P(BothSeparators, FormatRealStringExtremesStayPlainReals) {
  // Amounts never come near these; the text must still be a plain real, never an exponent.
  for (const auto& [text, nbDec] : {std::pair<std::string, int32_t>{"123456789012345678,5", 0},
                                    {"0,00000000000000000012345", 21},
                                    {"1,5", -1},
                                    {"1,123456789", -400},
                                    {"9,9999999999999999999999999", 20},
                                    {"17" + std::string(307, '0') + ",5", -308}}) {
    const std::string out = SM->FormatRealString(text, ',', nbDec);
    EXPECT_TRUE(SM->IsAReal(out)) << text << " -> " << out;
  }
  EXPECT_EQ(SM->FormatRealString("123456789012345678,5", ',', 0), "123456789012346000");
}

TEST(FormatRealString, WritesItsMarkWhateverTheProcessLocale) {
  // Qt sets the process locale from the user's; a comma locale must not leak into the text.
  std::string small, plain, large;
  {
    FrenchLocale french;
    ASSERT_TRUE(french.Active()) << "the locale fr_FR.UTF-8 is missing: scripts/setup.sh generates it";
    DecimalSeparator sep('.');
    small = SM->FormatRealString("0,000000000000000000123456", '.', 23);
    plain = SM->FormatRealString("2,675", '.', 2);
    large = SM->FormatRealString("123456789012345678,5", '.', 0);
  }
  EXPECT_EQ(small, "0.00000000000000000012346");
  EXPECT_EQ(plain, "2.67");
  EXPECT_EQ(large, "123456789012346000");
}

struct DateCase {
  std::string date, format;
  double value;
};

TEST(MyStrToDate, ReadsPartsAtTheirTokenPositions) {
  ErrorBoxRecorder boxes;
  const DateCase cases[] = {
      {"01/02/2021", "jj/mm/aaaa", 44228},
      {"12-05-2021", "jj/mm/aaaa", 44328},
      {"2021/02/01", "aaaa/mm/jj", 44228},
      {"29/02/2020", "jj/mm/aaaa", 43890},
      {"31/12/1899", "jj/mm/aaaa", 1},
      {"30/12/1899", "jj/mm/aaaa", 0},
      {"01/01/0001", "jj/mm/aaaa", -693593},
      {"31/12/9999", "jj/mm/aaaa", 2958465},
      {"01/02/2021 trailing", "jj/mm/aaaa", 44228},
  };
  for (const auto& c : cases) EXPECT_EQ(SM->MyStrToDate(c.date, c.format), c.value) << c.date;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(MyStrToDate, NoCalendarDayReportsAndGivesZero) {
  ErrorBoxRecorder boxes;
  for (const char* bad : {"31/04/2021", "00/01/2021", "15/13/2021", "ab/01/2021", "29/02/2021", "29/02/1900",
                          "01/01/0000", "1/02/2021", "01/00/2021", "-1/01/2021"}) {
    boxes.Clear();
    EXPECT_EQ(SM->MyStrToDate(bad, "jj/mm/aaaa"), 0.0) << bad;
    ASSERT_EQ(boxes.Texts().size(), 1u) << bad;
    EXPECT_EQ(boxes.Texts()[0], std::string("erreur encodage date :  ") + bad);
  }
  boxes.Clear();
  EXPECT_EQ(SM->MyStrToDate("", "jj/mm/aaaa"), 0.0);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "erreur encodage date : ");
  // A format without a day token reads the first character as the day.
  boxes.Clear();
  EXPECT_EQ(SM->MyStrToDate("05/2021", "mm/aaaa"), 0.0);
  EXPECT_EQ(boxes.Texts().size(), 1u);
}

}  // namespace
