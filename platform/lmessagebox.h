#pragma once
// The program's modal boxes: the messenger's error box with one OK button, and questions.

#include <QMessageBox>
#include <QString>
#include <vector>

class QWidget;

// Makes M->Error show its text in a modal box. Call once a QApplication exists.
void InstallMessageBoxErrorHandler();

struct TQuestionButton {
  QString Text;
  // Where the platform's button order puts it, and which one Escape presses (RejectRole).
  QMessageBox::ButtonRole Role;
};

// Asks a question in a modal box (a nested event loop runs while it is open), with an
// optional line of detail under it. Returns the index of the button pressed; closing the box
// presses the RejectRole button.
int AskQuestion(QWidget* parent, const QString& text, const std::vector<TQuestionButton>& buttons, int defaultButton,
                QMessageBox::Icon icon = QMessageBox::Question, const QString& informative = QString());
