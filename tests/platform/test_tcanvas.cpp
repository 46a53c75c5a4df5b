// Colour values, fonts and the canvas, drawn into real images.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "tcanvas.h"
#include "tstringgrid.h"

namespace {

// A palette where every role the mapping uses has a colour of its own.
QPalette DistinctPalette() {
  QPalette p;
  int i = 1;
  // Each role gets its own colour from its index i, starting at 1, so a mapping to the wrong role
  // shows as a wrong colour: the fifth, Button, gets (50, 205, 35); Disabled Text is set apart for
  // clGrayText.
  for (auto role :
       {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button, QPalette::ButtonText,
        QPalette::Highlight, QPalette::HighlightedText, QPalette::ToolTipBase, QPalette::ToolTipText, QPalette::Light,
        QPalette::Dark, QPalette::Mid, QPalette::Shadow, QPalette::Midlight, QPalette::Link}) {
    p.setColor(QPalette::Active, role, QColor(i * 10, 255 - i * 10, i * 7));
    ++i;
  }
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(1, 2, 3));
  return p;
}

}  // namespace

// A plain value holds red in its lowest byte, green in the next and blue in the third; each case
// is checked in both directions.
TEST(Colors, PlainValuesHoldRedInTheLowByte) {
  const QPalette pal;
  struct Case {
    TColor value;
    QColor expected;
  } cases[] = {
      {0x0000FF, QColor(255, 0, 0)},
      {0x00FF00, QColor(0, 255, 0)},
      {0xFF0000, QColor(0, 0, 255)},
      {0x800000, QColor(0, 0, 128)},
      {0xFFFFFF, QColor(255, 255, 255)},
      {0x000000, QColor(0, 0, 0)},
      {RGBToColor(200, 100, 250), QColor(200, 100, 250)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ColorToQColor(k.value, pal), k.expected) << std::hex << k.value;
    EXPECT_EQ(QColorToColor(k.expected), k.value);
  }
  // 0x30201 splits from the low end into 1, 2 and 3.
  EXPECT_EQ(Red(0x30201), 1);
  EXPECT_EQ(Green(0x30201), 2);
  EXPECT_EQ(Blue(0x30201), 3);
  // clNone becomes a fully transparent colour.
  EXPECT_EQ(ColorToQColor(clNone, pal).alpha(), 0);
}

// System colour values are looked up in the palette passed, by group and role; the raw 0x8000000F
// must land on the same role as clBtnFace.
TEST(Colors, SystemColoursComeFromThePalette) {
  const QPalette pal = DistinctPalette();
  struct Case {
    TColor value;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
  } cases[] = {
      {clBtnFace, QPalette::Active, QPalette::Button},
      {0x8000000F, QPalette::Active, QPalette::Button},
      {clWindow, QPalette::Active, QPalette::Base},
      {clWindowText, QPalette::Active, QPalette::Text},
      {clHighlight, QPalette::Active, QPalette::Highlight},
      {clHighlightText, QPalette::Active, QPalette::HighlightedText},
      {clBtnText, QPalette::Active, QPalette::ButtonText},
      {clBtnShadow, QPalette::Active, QPalette::Dark},
      {clInfoBk, QPalette::Active, QPalette::ToolTipBase},
      {clInfoText, QPalette::Active, QPalette::ToolTipText},
      {clGrayText, QPalette::Disabled, QPalette::Text},
      {clForm, QPalette::Active, QPalette::Window},
      {clDefault, QPalette::Active, QPalette::Text},
  };
  for (const Case& k : cases) EXPECT_EQ(ColorToQColor(k.value, pal), pal.color(k.group, k.role)) << std::hex << k.value;
}

TEST(Fonts, LookAndQtFont) {
  // base stands for the widget's font, which a TFont of size 0 keeps.
  const QFont base("DejaVu Sans", 9);
  TFont f;
  EXPECT_EQ(f.ToQFont(base).pointSize(), 9);  // size 0: the widget's own
  EXPECT_FALSE(f.ToQFont(base).bold());
  f.Size = 14;
  f.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
  f.Name = "DejaVu Serif";
  const QFont q = f.ToQFont(base);
  EXPECT_EQ(q.pointSize(), 14);
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.italic());
  EXPECT_TRUE(q.underline());
  EXPECT_TRUE(q.strikeOut());
  EXPECT_EQ(q.family(), "DejaVu Serif");

  TFont g;
  g.Name = "Mono";
  g.Color = clRed;
  g.AssignLook(f);  // colour, size and style move; the name stays
  EXPECT_EQ(g.Color, f.Color);
  EXPECT_EQ(g.Size, 14);
  EXPECT_EQ(g.Style, f.Style);
  EXPECT_EQ(g.Name, "Mono");
}

// Without a bound painter the canvas measures in its owner's font, so its widths and heights equal
// those of QFontMetrics on that font.
TEST(Canvas, MeasuresTextInItsCurrentFontOutsideAnyPaint) {
  QWidget owner;
  TCanvas canvas(&owner);
  const QFontMetrics plain(owner.font());
  EXPECT_EQ(canvas.TextWidth(""), 0);
  EXPECT_EQ(canvas.TextWidth("Facture"), plain.horizontalAdvance("Facture"));
  EXPECT_EQ(canvas.TextHeight("x"), plain.height());
  EXPECT_GT(canvas.TextWidth("WWWW"), canvas.TextWidth("ii"));
  // Bytes above 127 are measured as their Windows-1252 characters.
  EXPECT_EQ(canvas.TextWidth("\x80"), plain.horizontalAdvance(QString(QChar(0x20AC))));
  // Measures follow every change of the font.
  const int32_t h = canvas.TextHeight("x");
  // Tripling the point size must more than double the height, and size 0 falls back to the owner's
  // font, restoring the first height exactly.
  canvas.Font.Size = owner.font().pointSize() * 3;
  EXPECT_GT(canvas.TextHeight("x"), h * 2);
  canvas.Font.Size = 0;
  EXPECT_EQ(canvas.TextHeight("x"), h);
}

TEST(Canvas, FillsAndWritesInsideItsRectangleOnly) {
  QWidget owner;
  owner.setPalette(DistinctPalette());
  TCanvas canvas(&owner);
  QImage img(100, 60, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter painter(&img);
    // Without a painter drawing does nothing; bound, it draws.
    canvas.Brush.Color = clWhite;
    // No painter is bound yet: had this white fill drawn, the black expected at (30, 19) below
    // would be white.
    canvas.FillRect(Rect(0, 0, 100, 60));
    canvas.SetPainter(&painter);
    canvas.Brush.Color = 0x0000FF;
    canvas.FillRect(Rect(10, 10, 30, 20));  // right and bottom edges excluded
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(40, 10, 50, 20);
    // A clNone fill draws with a transparent colour, so the red and Button fills checked below
    // survive it.
    canvas.Brush.Color = clNone;
    canvas.FillRect(Rect(0, 0, 100, 60));
    canvas.Font.Color = 0x00FF00;
    canvas.Font.Size = 30;
    // The start point (12, 28) lies above the rectangle's top of 30, and the text overflows it;
    // only pixels inside the rectangle may turn green.
    canvas.TextRect(Rect(10, 30, 40, 50), 12, 28, "WWWWWWWW");  // far wider than its rectangle
    canvas.SetPainter(nullptr);
  }
  EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(29, 19), QColor(255, 0, 0));
  // (30, 19) and (29, 20) lie just past the excluded right and bottom edges, so they stay black.
  EXPECT_EQ(img.pixelColor(30, 19), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(29, 20), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(45, 15), owner.palette().color(QPalette::Active, QPalette::Button));
  int inside = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The Button colour (50, 205, 35) would pass the green test below, so the clBtnFace fill is
      // skipped.
      if (c == owner.palette().color(QPalette::Active, QPalette::Button)) continue;
      if (c.green() > 100 && c.red() < 100) (x >= 10 && x < 40 && y >= 30 && y < 50 ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

TEST(Canvas, TextOutDrawsAtItsPointInTheFontColour) {
  QWidget owner;
  TCanvas canvas(&owner);
  QImage img(200, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter painter(&img);
    canvas.SetPainter(&painter);
    canvas.Font.Color = 0x0000FF;
    canvas.Font.Style = fsBold;
    // Bold red text placed at x = 100; no pixel left of x = 99 may be red, so nothing is drawn
    // before the point.
    canvas.TextOut(100, 5, "MM");
    canvas.SetPainter(nullptr);
  }
  int red = 0, leftOfPoint = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100) {
        ++red;
        if (x < 99) ++leftOfPoint;
      }
    }
  EXPECT_GT(red, 10);
  EXPECT_EQ(leftOfPoint, 0);
}

TEST(Canvas, AGridCanBeGivenACanvasWithOtherMeasures) {
  struct FixedWidthCanvas : TCanvas {
    using TCanvas::TCanvas;
    // Overrides only the width: 25 per byte, so "abc" measures 75.
    int32_t TextWidth(const std::string& text) override { return static_cast<int32_t>(text.size()) * 25; }
  };
  TStringGrid grid;
  grid.SetCanvas(std::make_unique<FixedWidthCanvas>(&grid));
  EXPECT_EQ(grid.Canvas()->TextWidth("abc"), 75);
  grid.SetCanvas(nullptr);  // ignored
  // The fixed-width canvas still answers, since the null was not taken.
  EXPECT_EQ(grid.Canvas()->TextWidth("a"), 25);
}
