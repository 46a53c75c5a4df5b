#pragma once
// Conversions that the string toolkit's source files share; other units go through SM.

#include <cstdint>
#include <string>

namespace lstring_values {
// Value of a text that IsAReal accepted (either mark).
double RealValue(std::string text);
// Value of a text that IsAInteger accepted.
int64_t IntegerValue(const std::string& text);
}  // namespace lstring_values
