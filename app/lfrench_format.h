#pragma once
// How the window writes amounts and months for the bookkeeper: French usage, plain ASCII
// month names as the rest of the window's texts.

#include <cstdint>
#include <string>
#include <vector>

// "218 814,80": two decimals, a comma, the thousands set apart by a space; -0,00 never shows.
std::string FrenchAmount(double value);
// "03", "2024": the digits of a whole number, zeros in front up to the width.
std::string ZeroPadded(int64_t value, size_t width);
// "Novembre 2026"; an out-of-range month gives the year alone.
std::string FrenchMonthYear(int32_t month, int32_t year);
// "70 factures" / "1 facture": a count and its noun, with an "s" past one.
std::string FrenchCount(int64_t count, const std::string& singular);
// "FA10220, FA10232, ...": the first `max` items, then ", ..." when `total` counts more.
std::string FirstItems(const std::vector<std::string>& items, size_t max, int64_t total);
