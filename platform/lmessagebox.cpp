/*
 * Shows the program's modal boxes through QMessageBox: the error handler handed to TMessenger, and
 * AskQuestion's boxes with buttons chosen by the caller.
 */
#include "lmessagebox.h"

#include <QApplication>
#include <QPushButton>

#include "ltextcodec.h"
#include "ltrace_unit.h"

void InstallMessageBoxErrorHandler() {
  // Each error builds a box of its own, parented to the window that is active at that moment.
  TMessenger::SetErrorBoxHandler([](const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // A text holding something like a tag would otherwise be shown as markup, not as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}

int AskQuestion(QWidget* parent, const QString& text, const std::vector<TQuestionButton>& buttons, int defaultButton,
                QMessageBox::Icon icon, const QString& informative) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                  parent != nullptr ? parent : QApplication::activeWindow());
  // Document numbers and file names are shown as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  if (!informative.isEmpty()) box.setInformativeText(informative);
  std::vector<QPushButton*> pushed;
  int escape = -1;
  // If several buttons have RejectRole, the last of them becomes the escape button.
  for (size_t i = 0; i < buttons.size(); ++i) {
    pushed.push_back(box.addButton(buttons[i].Text, buttons[i].Role));
    if (buttons[i].Role == QMessageBox::RejectRole) escape = static_cast<int>(i);
  }
  // An out-of-range defaultButton, such as -1, leaves the default to Qt.
  if (defaultButton >= 0 && defaultButton < static_cast<int>(pushed.size()))
    box.setDefaultButton(pushed[defaultButton]);
  if (escape >= 0) box.setEscapeButton(pushed[escape]);
  box.exec();
  // When no listed button was clicked, the escape index is returned, which is -1 if no button has
  // RejectRole.
  for (size_t i = 0; i < pushed.size(); ++i)
    if (box.clickedButton() == pushed[i]) return static_cast<int>(i);
  return escape;
}
