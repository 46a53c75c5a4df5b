#pragma once
// A one-line label that shows "..." where its text does not fit, and then the whole text in its
// tooltip, above the tooltip it was given. text() stays the whole text.

#include <QLabel>

class TElidedLabel : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;

  // The text as drawn: the whole text, or its start and "..." when it does not fit.
  QString ShownText() const;
  // What the pointer shows: the whole text when it is cut, then the label's own tooltip.
  QString FullToolTip() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};
