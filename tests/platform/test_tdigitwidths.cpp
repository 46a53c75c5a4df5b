// Texts given one key must measure alike, whatever their digits; the key is only a help to
// a memo, so a canvas that measures in its own way must not get one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <random>
#include <string>

#include "tcanvas.h"

namespace {

// Every digit of `text` replaced by a random one.
std::string Redigit(std::string text, std::mt19937& random) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = static_cast<char>('0' + random() % 10);
  return text;
}

}  // namespace

TEST(TDigitWidths, TextsOfOneKeyMeasureAlike) {
  QWidget owner;
  std::mt19937 random(7);
  const char* samples[] = {"1234,56", "15/02/2024", "FA10234",      "AV00012", "0931",        "SOCIETE 12 SARL",
                           "T1",      "1T",         "V7",           "7.",      "L1 Y4 W8 P9", "\x80 1 000,00",
                           "-0,01",   "12%",        "1 234 567,89", "f7j"};
  for (const char* family : {"", "DejaVu Sans", "DejaVu Serif", "Liberation Sans"}) {
    if (*family != '\0' && !QFontDatabase::families().contains(QString::fromLatin1(family))) continue;
    SCOPED_TRACE(family);
    if (*family != '\0') owner.setFont(QFont(QString::fromLatin1(family)));
    TCanvas canvas(&owner);
    for (const char* sample : samples) {
      const std::string key = canvas.TextWidthKey(sample);
      const int32_t width = canvas.TextWidth(sample);
      for (int i = 0; i < 50; ++i) {
        const std::string other = Redigit(sample, random);
        if (canvas.TextWidthKey(other) == key) {
          EXPECT_EQ(canvas.TextWidth(other), width) << sample << " / " << other;
        }
      }
    }
    // Amounts, the bulk of a list, do share a key in an ordinary font.
    EXPECT_EQ(canvas.TextWidthKey("1234,56"), canvas.TextWidthKey("9876,01"));
    EXPECT_EQ(canvas.TextWidthKey("SARL"), "SARL");
  }
}

TEST(TDigitWidths, ACanvasThatMeasuresOtherwiseKeysEveryTextApart) {
  struct TFixedCanvas : TCanvas {
    using TCanvas::TCanvas;
    int32_t TextWidth(const std::string& text) override { return text == "11" ? 1 : 2; }
  };
  QWidget owner;
  TFixedCanvas canvas(&owner);
  EXPECT_EQ(canvas.TextWidthKey("11"), "11");
  EXPECT_EQ(canvas.TextWidthKey("12"), "12");
}
