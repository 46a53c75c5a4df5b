// Amounts, months and counts as the window writes them.

#include <gtest/gtest.h>

#include <cstdint>

#include "ledra_test_support.h"
#include "lfrench_format.h"

TEST(FrenchFormat, AmountsGroupThousandsWithANonBreakingSpaceAndUseAComma) {
  // Written as the user reads them; the thousands are set apart by U+00A0, byte 0xA0 of the code page.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0,00"},
      {-0.0, "0,00"},
      {-0.001, "0,00"},
      {5.5, "5,50"},
      {999.994, "999,99"},
      {999.995, "1\u00A0000,00"},
      {1000.0, "1\u00A0000,00"},
      {218814.8, "218\u00A0814,80"},
      {-14321.09, "-14\u00A0321,09"},
      {1234567.891, "1\u00A0234\u00A0567,89"},
      {100000.0, "100\u00A0000,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrenchAmount(c.value), Cp1252(c.text)) << c.value;
  EXPECT_EQ(FrenchAmount(1000.0),
            "1\xA0"
            "000,00")
      << "one byte of the code page, not two of UTF-8";
  // On a French desktop Qt gives the process a locale whose decimal mark is a comma.
  FrenchLocale french;
  ASSERT_TRUE(french.Active()) << "the locale fr_FR.UTF-8 is missing: scripts/setup.sh generates it";
  for (const auto& c : cases) EXPECT_EQ(FrenchAmount(c.value), Cp1252(c.text)) << c.value << " in fr_FR.UTF-8";
}

TEST(FrenchFormat, ZeroPaddedNumbers) {
  const struct {
    int64_t value;
    size_t width;
    const char* text;
  } cases[] = {{3, 2, "03"},        {11, 2, "11"}, {2024, 4, "2024"}, {987, 4, "0987"},
               {12345, 4, "12345"}, {0, 2, "00"},  {-7, 3, "-007"},   {INT64_MIN, 1, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(ZeroPadded(c.value, c.width), c.text) << c.value;
}

TEST(FrenchFormat, MonthsAndCounts) {
  const struct {
    int32_t month;
    const char* leading;  // at a line's start
    const char* inText;   // inside a sentence
  } months[] = {{1, "Janvier 2024", "janvier 2024"},
                {2, "Février 2024", "février 2024"},
                {8, "Août 2024", "août 2024"},
                {11, "Novembre 2024", "novembre 2024"},
                {12, "Décembre 2024", "décembre 2024"},
                {13, "2024", "2024"},
                {0, "2024", "2024"}};
  for (const auto& m : months) {
    EXPECT_EQ(FrenchMonthYear(m.month, 2024), Cp1252(m.leading)) << m.month;
    EXPECT_EQ(FrenchMonthYearInText(m.month, 2024), Cp1252(m.inText)) << m.month;
  }
  EXPECT_EQ(FrenchCount(0, "facture"), "0 facture");
  EXPECT_EQ(FrenchCount(1, "avoir"), "1 avoir");
  EXPECT_EQ(FrenchCount(70, "facture"), "70 factures");
}
