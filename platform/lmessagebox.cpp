#include "lmessagebox.h"

#include <QApplication>
#include <QMessageBox>

#include "ltextcodec.h"
#include "ltrace_unit.h"

void InstallMessageBoxErrorHandler() {
  TMessenger::SetErrorBoxHandler([](const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // A text holding something like a tag would otherwise be shown as markup, not as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}
