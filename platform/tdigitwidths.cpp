/*
 * Builds a width key in which every digit becomes '0'. It does so only when the font gives all
 * digits the same advance, alone and in pairs, and each character beside a digit keeps its
 * advances whatever the digit; otherwise the key is the text unchanged. Both checks are measured
 * once per font and cached, -1 meaning not yet known.
 */
#include "tdigitwidths.h"

#include "ltextcodec.h"

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TDigitWidths::TDigitWidths(const QFont& font) : fMetrics(font) { fNeighbours.fill(-1); }

// Unrounded: the checks compare advances and kerning exactly, not pixels.
double TDigitWidths::Width(const std::string& text) const { return fMetrics.horizontalAdvance(ToQString(text)); }

bool TDigitWidths::DigitsAlike() {
  if (fDigits < 0) {
    fDigits = 1;
    const double one = Width("0");
    const double two = Width("00");
    // Ten single digits and a hundred pairs are measured, the pairs catching kerning between
    // digits.
    for (char a = '0'; a <= '9' && fDigits == 1; ++a) {
      if (Width(std::string(1, a)) != one) fDigits = 0;
      for (char b = '0'; b <= '9' && fDigits == 1; ++b)
        if (Width(std::string{a, b}) != two) fDigits = 0;
    }
  }
  return fDigits == 1;
}

bool TDigitWidths::NeighbourAlike(unsigned char c) {
  int8_t& known = fNeighbours[c];
  if (known < 0) {
    known = 1;
    const auto x = static_cast<char>(c);
    const double before = Width(std::string{x, '0'});
    const double after = Width(std::string{'0', x});
    for (char d = '1'; d <= '9' && known == 1; ++d)
      if (Width(std::string{x, d}) != before || Width(std::string{d, x}) != after) known = 0;
  }
  return known == 1;
}

void TDigitWidths::Key(std::string_view text, std::string& key) {
  key.assign(text);
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsDigit(static_cast<unsigned char>(text[i]))) continue;
    if (!any && !DigitsAlike()) return;
    any = true;
    for (const size_t j : {i - 1, i + 1}) {
      if (j >= text.size()) continue;  // also i - 1 past the start
      const auto c = static_cast<unsigned char>(text[j]);
      // A single neighbour that pairs differently with some digit leaves the whole key as the text
      // itself.
      if (!IsDigit(c) && !NeighbourAlike(c)) return;
    }
  }
  if (!any) return;
  for (char& c : key)
    if (IsDigit(static_cast<unsigned char>(c))) c = '0';
}
