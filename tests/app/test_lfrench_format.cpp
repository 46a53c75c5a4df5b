// Amounts, months and counts as the window writes them.

#include <gtest/gtest.h>

#include <cstdint>

#include "ledra_test_support.h"
#include "lfrench_format.h"

TEST(FrenchFormat, AmountsGroupThousandsAndUseAComma) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0,00"},
      {-0.0, "0,00"},
      {-0.001, "0,00"},
      {5.5, "5,50"},
      {999.994, "999,99"},
      {999.995, "1 000,00"},
      {1000.0, "1 000,00"},
      {218814.8, "218 814,80"},
      {-14321.09, "-14 321,09"},
      {1234567.891, "1 234 567,89"},
      {100000.0, "100 000,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrenchAmount(c.value), c.text) << c.value;
  // On a French desktop Qt gives the process a locale whose decimal mark is a comma.
  FrenchLocale french;
  ASSERT_TRUE(french.Active()) << "the locale fr_FR.UTF-8 is missing: scripts/setup.sh generates it";
  for (const auto& c : cases) EXPECT_EQ(FrenchAmount(c.value), c.text) << c.value << " in fr_FR.UTF-8";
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
  EXPECT_EQ(FrenchMonthYear(11, 2026), "Novembre 2026");
  EXPECT_EQ(FrenchMonthYear(2, 2024), "Fevrier 2024");
  EXPECT_EQ(FrenchMonthYear(13, 2024), "2024");
  EXPECT_EQ(FrenchCount(0, "facture"), "0 facture");
  EXPECT_EQ(FrenchCount(1, "avoir"), "1 avoir");
  EXPECT_EQ(FrenchCount(70, "facture"), "70 factures");
}
