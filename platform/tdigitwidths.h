#pragma once
// Which texts a font draws at one width because they differ only in their digits. Lists are
// mostly numbers, dates, codes and amounts: measuring one "0000,00" instead of thousands of
// amounts is what makes fitting the columns of a long list quick.

#include <QFont>
#include <QFontMetricsF>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TDigitWidths {
public:
  explicit TDigitWidths(const QFont& font);
  // The text with each digit written '0' where the font is known to give the result the same
  // width (every digit one advance, and no pair of a digit with its neighbour kerned apart from
  // that neighbour with '0'); the text itself otherwise. Written into `key`, whose room is
  // kept from one call to the next.
  void Key(std::string_view text, std::string& key);

private:
  bool DigitsAlike();
  bool NeighbourAlike(unsigned char c);
  double Width(const std::string& text) const;

  QFontMetricsF fMetrics;
  int8_t fDigits = -1;  // -1 not checked yet, 0 no, 1 yes
  std::array<int8_t, 256> fNeighbours;
};
