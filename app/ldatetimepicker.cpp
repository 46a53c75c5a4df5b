#include "ldatetimepicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDateRange(QDate(1752, 10, 1), QDate(9999, 12, 31));
  setDisplayFormat(DisplayFormatFor(QLocale::system()));
}

QString TDateTimePicker::DisplayFormatFor(const QLocale& locale) {
  // Keep the locale's order and separators; force two-digit day and month, four-digit year.
  const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
  QString out;
  bool seenDay = false, seenMonth = false, seenYear = false;
  for (qsizetype i = 0; i < shortFormat.size();) {
    const QChar c = shortFormat.at(i);
    qsizetype run = 1;
    while (i + run < shortFormat.size() && shortFormat.at(i + run) == c) ++run;
    if (c == u'd' && run <= 2) {
      if (!seenDay) out += QStringLiteral("dd");
      seenDay = true;
    } else if (c == u'M' && run <= 2) {
      if (!seenMonth) out += QStringLiteral("MM");
      seenMonth = true;
    } else if (c == u'y') {
      if (!seenYear) out += QStringLiteral("yyyy");
      seenYear = true;
    } else if (c == u'd' || c == u'M') {
      // Day or month names would not show the month as a number; skip them.
    } else if (c == u'\'') {
      // Quoted literal: copy as is up to its closing quote.
      qsizetype end = shortFormat.indexOf(u'\'', i + 1);
      if (end < 0) end = shortFormat.size() - 1;
      out += shortFormat.mid(i, end - i + 1);
      run = end - i + 1;
    } else {
      out += shortFormat.mid(i, run);
    }
    i += run;
  }
  // No trailing separator, and the three parts must all be there.
  while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'') out.chop(1);
  if (!seenDay || !seenMonth || !seenYear) return QStringLiteral("dd/MM/yyyy");
  return out;
}

int TDateTimePicker::ExpandTwoDigitYear(int year) {
  if (year < 0 || year > 99) return year;
  return year <= 40 ? 2000 + year : 1900 + year;
}

void TDateTimePicker::ExpandTypedYear() {
  const QLineEdit* edit = lineEdit();
  const QString format = displayFormat();
  const qsizetype yearAt = format.indexOf(QStringLiteral("yyyy"));
  if (edit == nullptr || yearAt < 0) return;
  // The year is the n-th run of digits, n being its rank among the format's three parts.
  int rank = 0;
  for (const QChar c : format.left(yearAt))
    if (c == u'd' || c == u'M') ++rank;
  rank /= 2;
  QString text = edit->text();
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  auto it = digits.globalMatch(text);
  for (int index = 0; it.hasNext(); ++index) {
    const QRegularExpressionMatch m = it.next();
    if (index != rank) continue;
    if (m.capturedLength() != 2) return;
    text.replace(m.capturedStart(), m.capturedLength(), QString::number(ExpandTwoDigitYear(m.captured().toInt())));
    const QDate typed = QDate::fromString(text, format);
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) setDate(typed);
    return;
  }
}

bool TDateTimePicker::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void TDateTimePicker::focusInEvent(QFocusEvent* event) {
  QDateEdit::focusInEvent(event);
  if (event->reason() != Qt::MouseFocusReason) setCurrentSection(QDateTimeEdit::MonthSection);
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event) {
  ExpandTypedYear();
  QDateEdit::focusOutEvent(event);
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ExpandTypedYear();
  QDateEdit::keyPressEvent(event);
}
