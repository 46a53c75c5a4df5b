/*
 * A QLabel whose single line is cut at the right edge to fit the contents width, with the full
 * text moved into its tooltip ahead of any tooltip it was given. Word-wrapped labels, rich-text
 * labels and text that fits are painted by QLabel itself.
 */
#include "lelided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QString TElidedLabel::FullToolTip() const {
  // Nothing is cut, so the given tooltip is shown alone; it may be empty.
  if (ShownText() == text()) return toolTip();
  // A tooltip that begins with the line itself (the report's details) is not said twice.
  if (toolTip().startsWith(text())) return toolTip();
  return toolTip().isEmpty() ? text() : text() + QLatin1Char('\n') + toolTip();
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
  if (wordWrap() || textFormat() == Qt::RichText || ShownText() == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QString tip = FullToolTip();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    }
    // The event is taken here in both branches, so the base class never shows the plain tooltip on
    // top.
    return true;
  }
  return QLabel::event(event);
}
