#pragma once
// How the window writes amounts and months for the bookkeeper: French usage and typography.
//
// The window's texts held as std::string are Windows-1252 bytes: \xE0 à, \xE2 â, \xE7 ç, \xE8 è,
// \xE9 é, \xEA ê, \xEE î, \xF4 ô, \xFB û, \xC9 É, and \xA0 the non-breaking space that French puts
// before ":", ";", "!", "?" and between the thousands of an amount ("Total\xA0: 182\xA0345,67").
// A literal splits where a hex digit follows an escape: "\xE9" "cart\xE9" "es".

#include <cstdint>
#include <string>
#include <vector>

// The non-breaking space, as a Windows-1252 byte.
inline constexpr char kNbsp = '\xA0';

// "218 814,80": two decimals, a comma, the thousands set apart by a non-breaking space, so the
// amount never wraps; -0,00 never shows. For the screen only: files keep the grid's own texts.
std::string FrenchAmount(double value);
// "03", "2024": the digits of a whole number, zeros in front up to the width.
std::string ZeroPadded(int64_t value, size_t width);
// "Novembre 2026", "Février 2024" (capitalised, to lead a line); an out-of-range month gives the
// year alone.
std::string FrenchMonthYear(int32_t month, int32_t year);
// "novembre 2026": the same inside a sentence, where French writes the month without a capital.
std::string FrenchMonthYearInText(int32_t month, int32_t year);
// "70 factures" / "1 facture": a count and its noun, with an "s" past one.
std::string FrenchCount(int64_t count, const std::string& singular);
// "FA10220, FA10232, ...": the first `max` items, then ", ..." when `total` counts more.
std::string FirstItems(const std::vector<std::string>& items, size_t max, int64_t total);
