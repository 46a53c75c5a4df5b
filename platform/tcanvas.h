#pragma once
// Drawing canvas and font objects of the grid control, over QPainter and QFontMetrics.
// Colours are 32-bit values as the Pascal GUI library numbers them: red in the low byte,
// then green, then blue; a value with the top bit set names a system colour by its index
// in the low byte, resolved through the Qt palette of the widget that draws.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tdigitwidths.h"

class QPainter;
class QWidget;

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// System colours: top bit set, the index in the low byte.
inline constexpr TColor SYS_COLOR_BASE = 0x80000000;
inline constexpr TColor clScrollBar = SYS_COLOR_BASE | 0;
inline constexpr TColor clBackground = SYS_COLOR_BASE | 1;
inline constexpr TColor clActiveCaption = SYS_COLOR_BASE | 2;
inline constexpr TColor clInactiveCaption = SYS_COLOR_BASE | 3;
inline constexpr TColor clMenu = SYS_COLOR_BASE | 4;
inline constexpr TColor clWindow = SYS_COLOR_BASE | 5;
inline constexpr TColor clWindowFrame = SYS_COLOR_BASE | 6;
inline constexpr TColor clMenuText = SYS_COLOR_BASE | 7;
inline constexpr TColor clWindowText = SYS_COLOR_BASE | 8;
inline constexpr TColor clCaptionText = SYS_COLOR_BASE | 9;
inline constexpr TColor clActiveBorder = SYS_COLOR_BASE | 10;
inline constexpr TColor clInactiveBorder = SYS_COLOR_BASE | 11;
inline constexpr TColor clAppWorkspace = SYS_COLOR_BASE | 12;
inline constexpr TColor clHighlight = SYS_COLOR_BASE | 13;
inline constexpr TColor clHighlightText = SYS_COLOR_BASE | 14;
inline constexpr TColor clBtnFace = SYS_COLOR_BASE | 15;
inline constexpr TColor clBtnShadow = SYS_COLOR_BASE | 16;
inline constexpr TColor clGrayText = SYS_COLOR_BASE | 17;
inline constexpr TColor clBtnText = SYS_COLOR_BASE | 18;
inline constexpr TColor clInactiveCaptionText = SYS_COLOR_BASE | 19;
inline constexpr TColor clBtnHighlight = SYS_COLOR_BASE | 20;
inline constexpr TColor cl3DDkShadow = SYS_COLOR_BASE | 21;
inline constexpr TColor cl3DLight = SYS_COLOR_BASE | 22;
inline constexpr TColor clInfoText = SYS_COLOR_BASE | 23;
inline constexpr TColor clInfoBk = SYS_COLOR_BASE | 24;
inline constexpr TColor clHotLight = SYS_COLOR_BASE | 26;
inline constexpr TColor clGradientActiveCaption = SYS_COLOR_BASE | 27;
inline constexpr TColor clGradientInactiveCaption = SYS_COLOR_BASE | 28;
inline constexpr TColor clMenuHighlight = SYS_COLOR_BASE | 29;
inline constexpr TColor clMenuBar = SYS_COLOR_BASE | 30;
inline constexpr TColor clForm = SYS_COLOR_BASE | 33;

// Colour value to a Qt colour. System colours (and clDefault, read as the window-text
// colour) come from the palette; clNone gives a transparent colour.
QColor ColorToQColor(TColor color, const QPalette& palette);
// Qt colour to a plain RGB colour value (red in the low byte); alpha is dropped.
TColor QColorToColor(const QColor& color);
// The three channels of a plain colour value.
inline constexpr uint8_t Red(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
inline constexpr uint8_t Green(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline constexpr uint8_t Blue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
inline constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// Font styles, combined as a bit set.
using TFontStyles = uint32_t;
inline constexpr TFontStyles fsBold = 1u << 0;
inline constexpr TFontStyles fsItalic = 1u << 1;
inline constexpr TFontStyles fsUnderline = 1u << 2;
inline constexpr TFontStyles fsStrikeOut = 1u << 3;

// A font: a small value object. Size is in points; 0 or less means the widget's own size.
// An empty Name means the widget's own family.
class TFont {
public:
  TColor Color = clWindowText;
  int32_t Size = 0;
  TFontStyles Style = 0;
  std::string Name;

  // The Qt font this one describes, starting from base (the drawing widget's font).
  QFont ToQFont(const QFont& base) const;
  // Copies colour, size and style only (name and the rest stay).
  void AssignLook(const TFont& source) {
    Color = source.Color;
    Size = source.Size;
    Style = source.Style;
  }
  bool operator==(const TFont&) const = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Rectangle with exclusive right and bottom edges, as the Pascal library's.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return TRect{left, top, right, bottom}; }

struct TBrush {
  TColor Color = clWindow;
};

// The control's drawing surface. Outside a paint it can still measure text (with the
// widget's font metrics); drawing calls then do nothing. During a paint the owning
// control binds a QPainter to it.
class TCanvas {
public:
  explicit TCanvas(QWidget* owner);
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TFont Font;

  void FillRect(const TRect& rect);
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { FillRect(TRect{left, top, right, bottom}); }
  // Text drawn with its top-left corner at (x, y), clipped to rect; the background is not
  // filled (transparent text, as the grid draws).
  void TextRect(const TRect& rect, int32_t x, int32_t y, const std::string& text);
  // Text drawn with its top-left corner at (x, y), unclipped.
  void TextOut(int32_t x, int32_t y, const std::string& text);
  // Width and height in pixels of a text in the current Font.
  virtual int32_t TextWidth(const std::string& text);
  virtual int32_t TextHeight(const std::string& text);
  // The text cut at its right end with an ellipsis to fit width pixels (the text itself when
  // it fits), in the current Font.
  std::string ElidedText(const std::string& text, int32_t width);
  // A text that TextWidth measures as wide as this one (often the text itself): texts with
  // one key need one measure. Only this class's own measure follows the font: a canvas that
  // measures otherwise keys every text apart.
  std::string TextWidthKey(const std::string& text) const;
  void TextWidthKey(std::string_view text, std::string& key) const;

  // Binding used by the owning control around a paint; painter may be null.
  void SetPainter(QPainter* painter) { fPainter = painter; }
  QPainter* Painter() const { return fPainter; }
  QWidget* Owner() const { return fOwner; }
  // Qt colour of a colour value in the owner's palette.
  QColor ToQColor(TColor color) const;
  // Qt font of the current Font over the owner's font.
  QFont CurrentQFont() const;

private:
  const QFontMetrics& Metrics() const;

  QWidget* fOwner;
  QPainter* fPainter = nullptr;
  // Metrics of the last font measured: measuring is frequent (column fitting, centring).
  mutable std::unique_ptr<QFontMetrics> fMetrics;
  mutable TFont fMetricsFont;
  mutable QFont fMetricsBase;
  mutable std::unique_ptr<TDigitWidths> fDigitWidths;  // for fMetrics' font
};
