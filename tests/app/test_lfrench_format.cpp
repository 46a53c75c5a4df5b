// Amounts, months and counts as the window writes them.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "lfrench_format.h"

TEST(FrenchFormat, AmountsGroupThousandsAndUseAComma) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0,00"},         {-0.0, "0,00"},        {-0.001, "0,00"},          {5.5, "5,50"},
      {999.994, "999,99"},   {999.995, "1 000,00"}, {1000.0, "1 000,00"},      {218814.8, "218 814,80"},
      {-14321.09, "-14 321,09"}, {1234567.891, "1 234 567,89"}, {100000.0, "100 000,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrenchAmount(c.value), c.text) << c.value;
}

TEST(FrenchFormat, AmountsAreTheSameWhateverTheProcessLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* found = nullptr;
  for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      found = name;
      break;
    }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  const std::string amount = FrenchAmount(218814.8);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(amount, "218 814,80") << found;
}

TEST(FrenchFormat, MonthsAndCounts) {
  EXPECT_EQ(FrenchMonthYear(11, 2026), "Novembre 2026");
  EXPECT_EQ(FrenchMonthYear(2, 2024), "Fevrier 2024");
  EXPECT_EQ(FrenchMonthYear(13, 2024), "2024");
  EXPECT_EQ(FrenchCount(0, "facture"), "0 facture");
  EXPECT_EQ(FrenchCount(1, "avoir"), "1 avoir");
  EXPECT_EQ(FrenchCount(70, "facture"), "70 factures");
}
