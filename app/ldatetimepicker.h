#pragma once
// The month picker: a date-only field with a drop-down calendar.

#include <QDateEdit>

class TDateTimePicker : public QDateEdit {
  Q_OBJECT
public:
  explicit TDateTimePicker(QWidget* parent = nullptr);

  // The system's short date order and separators, every part with its leading zeros.
  static QString DisplayFormatFor(const QLocale& locale);
  // A two-digit year typed by the user reads as a year from 1941 to 2040.
  static int ExpandTwoDigitYear(int year);

protected:
  // Tab leaves the picker at once (Left and Right move between its parts), and the keyboard
  // enters it on the month, the part that matters: Up and Down then change the month.
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Settles a year typed with two digits before Qt would reject it.
  void ExpandTypedYear();
};
