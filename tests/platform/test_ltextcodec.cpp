/*
 * Tests the conversion between byte strings and QString: each byte value must become one character
 * and come back unchanged, while a character with no byte form becomes a single '?'.
 */
#include <gtest/gtest.h>

#include "ltextcodec.h"

TEST(TextCodec, AllBytesRoundTripThroughWindows1252) {
  std::string all;
  // Every byte value appears exactly once, so a lossless round trip shows the mapping is one to
  // one.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const QString q = ToQString(all);
  EXPECT_EQ(q.size(), 256);
  EXPECT_EQ(FromQString(q), all);
  EXPECT_EQ(ToQString(std::string("\x80")), QString(QChar(0x20AC)));  // euro sign
  EXPECT_EQ(ToQString(std::string("\xE9t\xE9")), QString::fromUtf8("été"));
  EXPECT_EQ(FromQString(QString::fromUtf8("d\u00e9j\u00e0 \u20ac")), std::string("d\xE9j\xE0 \x80"));
}

TEST(TextCodec, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
  EXPECT_EQ(FromQString(QString::fromUtf8("a\u2192b")), "a?b");         // arrow
  EXPECT_EQ(FromQString(QString::fromUtf8("x\U0001F600y")), "x?y");     // outside the BMP
  EXPECT_EQ(FromQString(QString::fromUtf8("\u0152uvre")), "\x8Cuvre");  // OE ligature is in it
  EXPECT_EQ(FromQString(QString(QChar(0x1A))), std::string("\x1A"));
}
