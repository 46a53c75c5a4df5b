/*
 * Maps the program's colours and fonts onto Qt and draws through the QPainter held by TCanvas.
 * Colours go through ColorToQColor, which resolves system colour indices against the owner
 * widget's palette, and fonts go through TFont::ToQFont laid over the owner's font. Metrics caches
 * one QFontMetrics per pair of canvas font and owner font. The digit-width helper built for
 * TextWidthKey lives only as long as that cache entry. Drawing calls do nothing while fPainter is
 * null, and the text calls save and restore the painter state around their changes.
 */
#include "tcanvas.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <typeinfo>

#include "ltextcodec.h"

namespace {

// Where each system colour index lives in a Qt palette.
bool SystemRole(uint32_t index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
  // The group is Active unless the index names a greyed colour (17 or 19). Indices 25, 31, 32 and
  // those above 33 have no role and fall to default.
  group = QPalette::Active;
  switch (index) {
    case 0:
      role = QPalette::Button;
      return true;  // scroll bar
    case 1:
      role = QPalette::Window;
      return true;  // desktop
    case 2:
      role = QPalette::Highlight;
      return true;  // active caption
    case 3:
      role = QPalette::Mid;
      return true;  // inactive caption
    case 4:
      role = QPalette::Window;
      return true;  // menu
    case 5:
      role = QPalette::Base;
      return true;  // window
    case 6:
      role = QPalette::Shadow;
      return true;  // window frame
    case 7:
      role = QPalette::WindowText;
      return true;  // menu text
    case 8:
      role = QPalette::Text;
      return true;  // window text
    case 9:
      role = QPalette::HighlightedText;
      return true;  // caption text
    case 10:
      role = QPalette::Window;
      return true;  // active border
    case 11:
      role = QPalette::Window;
      return true;  // inactive border
    case 12:
      role = QPalette::Dark;
      return true;  // application workspace
    case 13:
      role = QPalette::Highlight;
      return true;  // highlight
    case 14:
      role = QPalette::HighlightedText;
      return true;  // highlight text
    case 15:
      role = QPalette::Button;
      return true;  // button face
    case 16:
      role = QPalette::Dark;
      return true;  // button shadow
    case 17:
      group = QPalette::Disabled;
      role = QPalette::Text;
      return true;  // grey text
    case 18:
      role = QPalette::ButtonText;
      return true;  // button text
    case 19:
      group = QPalette::Disabled;
      role = QPalette::WindowText;
      return true;
    case 20:
      role = QPalette::Light;
      return true;  // button highlight
    case 21:
      role = QPalette::Shadow;
      return true;  // 3D dark shadow
    case 22:
      role = QPalette::Midlight;
      return true;  // 3D light
    case 23:
      role = QPalette::ToolTipText;
      return true;  // info text
    case 24:
      role = QPalette::ToolTipBase;
      return true;  // info background
    case 26:
      role = QPalette::Link;
      return true;  // hot light
    case 27:
      role = QPalette::Highlight;
      return true;  // gradient active caption
    case 28:
      role = QPalette::Mid;
      return true;  // gradient inactive caption
    case 29:
      role = QPalette::Highlight;
      return true;  // menu highlight
    case 30:
      role = QPalette::Window;
      return true;  // menu bar
    case 33:
      role = QPalette::Window;
      return true;  // form
    default:
      return false;
  }
}

}  // namespace

// The checks run in order. clNone becomes transparent and clDefault the palette's text colour. A
// value carrying SYS_COLOR_BASE becomes the palette colour chosen by its low byte, and any other
// value becomes an RGB colour. A system index that SystemRole does not know falls back to the base
// colour.
QColor ColorToQColor(TColor color, const QPalette& palette) {
  if (color == clNone) return QColor(Qt::transparent);
  if (color == clDefault) return palette.color(QPalette::Active, QPalette::Text);
  if (color & SYS_COLOR_BASE) {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    if (SystemRole(color & 0xFF, group, role)) return palette.color(group, role);
    return palette.color(QPalette::Active, QPalette::Base);
  }
  return QColor(Red(color), Green(color), Blue(color));
}

// The alpha channel is dropped; toRgb first converts a colour given in another model.
TColor QColorToColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return RGBToColor(static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()),
                    static_cast<uint8_t>(rgb.blue()));
}

// An empty Name or a Size of zero or less keeps the base font's family or size. The four style
// flags, however, are always set from Style, so a bold or italic base never survives.
QFont TFont::ToQFont(const QFont& base) const {
  QFont f(base);
  if (!Name.empty()) f.setFamily(ToQString(Name));
  if (Size > 0) f.setPointSize(Size);
  f.setBold((Style & fsBold) != 0);
  f.setItalic((Style & fsItalic) != 0);
  f.setUnderline((Style & fsUnderline) != 0);
  f.setStrikeOut((Style & fsStrikeOut) != 0);
  return f;
}

TCanvas::TCanvas(QWidget* owner) : fOwner(owner) {}

// Without an owner, a default palette is used.
QColor TCanvas::ToQColor(TColor color) const { return ColorToQColor(color, fOwner ? fOwner->palette() : QPalette()); }

QFont TCanvas::CurrentQFont() const { return Font.ToQFont(fOwner ? fOwner->font() : QFont()); }

// The metrics are rebuilt only when the canvas font or the owner's font differs from the pair they
// were made for. The digit widths are discarded with them because they were measured in the old
// font.
const QFontMetrics& TCanvas::Metrics() const {
  const QFont base = fOwner ? fOwner->font() : QFont();
  if (!fMetrics || !(fMetricsFont == Font) || !(fMetricsBase == base)) {
    fMetricsFont = Font;
    fMetricsBase = base;
    fMetrics = std::make_unique<QFontMetrics>(Font.ToQFont(base));
    fDigitWidths.reset();
  }
  return *fMetrics;
}

void TCanvas::FillRect(const TRect& rect) {
  // Nothing is drawn outside painting, or with a clear brush.
  if (!fPainter || Brush.Color == clNone) return;
  fPainter->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(Brush.Color));
}

// y is the top of the text, and the ascent moves it down to the baseline that drawText expects.
// The painter state is saved and restored so that the clip, font and pen stay local to this call.
void TCanvas::TextRect(const TRect& rect, int32_t x, int32_t y, const std::string& text) {
  if (!fPainter || text.empty()) return;
  fPainter->save();
  fPainter->setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), Qt::IntersectClip);
  fPainter->setFont(CurrentQFont());
  fPainter->setPen(ToQColor(Font.Color));
  fPainter->drawText(QPoint(x, y + Metrics().ascent()), ToQString(text));
  fPainter->restore();
}

// Draws as TextRect does, without the clip.
void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (!fPainter || text.empty()) return;
  fPainter->save();
  fPainter->setFont(CurrentQFont());
  fPainter->setPen(ToQColor(Font.Color));
  fPainter->drawText(QPoint(x, y + Metrics().ascent()), ToQString(text));
  fPainter->restore();
}

int32_t TCanvas::TextWidth(const std::string& text) {
  if (text.empty()) return 0;
  return Metrics().horizontalAdvance(ToQString(text));
}

std::string TCanvas::TextWidthKey(const std::string& text) const {
  std::string key;
  TextWidthKey(text, key);
  return key;
}

// A subclass of TCanvas gets the text itself as its key; only a plain TCanvas derives a key from
// its digit widths.
void TCanvas::TextWidthKey(std::string_view text, std::string& key) const {
  if (typeid(*this) != typeid(TCanvas)) {
    key.assign(text);
    return;
  }
  Metrics();  // drops the digit checks of another font
  // Built lazily from the current font. The Metrics call above must come first, so that a font
  // change has already discarded the old helper.
  if (!fDigitWidths) fDigitWidths = std::make_unique<TDigitWidths>(CurrentQFont());
  fDigitWidths->Key(text, key);
}

// The height depends only on the font, so the text is ignored.
int32_t TCanvas::TextHeight(const std::string&) { return Metrics().height(); }

// A negative width is taken as zero.
std::string TCanvas::ElidedText(const std::string& text, int32_t width) {
  // The ellipsis is a Windows-1252 character, so the result stays in the grid's bytes.
  return FromQString(Metrics().elidedText(ToQString(text), Qt::ElideRight, std::max(0, width)));
}
