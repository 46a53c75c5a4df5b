#pragma once
// Answers the real modal boxes and save dialogs the way a user does: a timer waits for each
// one to become the active modal widget, notes what it shows and presses a button. Tests
// drive the program's own QMessageBox and QFileDialog this way, never a stand-in.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <deque>
#include <vector>

// Presses, in turn, the button named by each answer in the next message boxes.
class BoxAnswerer {
public:
  struct TSeen {
    QString Text;
    QString Informative;
    QStringList Buttons;
    QString Default;
    QString Escape;
  };

  explicit BoxAnswerer(const QStringList& answers = {}) : fAnswers(answers.begin(), answers.end()) {
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
    fTimer.start(10);
  }
  void Answer(const QString& button) { fAnswers.push_back(button); }

  const std::vector<TSeen>& Seen() const { return fSeen; }
  QStringList Texts() const {
    QStringList texts;
    for (const TSeen& s : fSeen) texts << s.Text;
    return texts;
  }
  size_t Pending() const { return fAnswers.size(); }

private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    TSeen seen{box->text(), box->informativeText(), {}, {}, {}};
    for (QAbstractButton* b : box->buttons()) seen.Buttons << b->text();
    if (box->defaultButton() != nullptr) seen.Default = box->defaultButton()->text();
    if (box->escapeButton() != nullptr) seen.Escape = box->escapeButton()->text();
    fSeen.push_back(seen);
    if (fAnswers.empty()) {
      ADD_FAILURE() << "a box nobody expected: " << box->text().toStdString();
      box->reject();
      return;
    }
    const QString answer = fAnswers.front();
    fAnswers.pop_front();
    for (QAbstractButton* b : box->buttons()) {
      // Qt's own buttons carry their mnemonic: "&Yes".
      if (QString(b->text()).remove(u'&') == answer) {
        b->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << answer.toStdString() << " in the box " << box->text().toStdString();
    box->reject();
  }

  std::deque<QString> fAnswers;
  std::vector<TSeen> fSeen;
  QTimer fTimer;
};

// Answers the next save dialog: notes the folder and the proposed name, picks a filter when
// asked, types the name and presses the dialog's accept button (or cancels).
class SaveDialogAnswerer {
public:
  explicit SaveDialogAnswerer(QString typed, QString filter = QString(), bool cancel = false)
      : fTyped(std::move(typed)), fFilter(std::move(filter)), fCancel(cancel) {
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
    fTimer.start(10);
  }

  bool Shown() const { return fShown; }
  // The dialog was still open after its accept button, as when the user declines to
  // replace a file; it is then cancelled.
  bool StayedOpen = false;
  QString Directory;
  QString Proposed;
  QStringList Filters;
  QString FilterOffered;
  QSize Size;
  QFileDialog::ViewMode ViewMode = QFileDialog::List;

private:
  void Poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || fShown) return;
    fShown = true;
    fTimer.stop();
    Directory = dialog->directory().absolutePath();
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    Proposed = edit != nullptr ? edit->text() : QString();
    Filters = dialog->nameFilters();
    FilterOffered = dialog->selectedNameFilter();
    Size = dialog->size();
    ViewMode = dialog->viewMode();
    if (fCancel) {
      dialog->reject();
      return;
    }
    if (!fFilter.isEmpty()) {
      // As the user picks it in the file-type list.
      auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      const int index = combo != nullptr ? combo->findText(fFilter) : -1;
      if (index < 0) {
        ADD_FAILURE() << "no filter " << fFilter.toStdString();
      } else {
        for (int guard = 0; guard < 10 && combo->currentIndex() != index; ++guard)
          QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(combo->currentIndex(), index);
      }
    }
    if (edit != nullptr) edit->setText(fTyped);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = buttons != nullptr ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (accept == nullptr) {
      ADD_FAILURE() << "the save dialog has no Save button";
      dialog->reject();
      return;
    }
    accept->click();
    if (dialog->isVisible()) {
      StayedOpen = true;
      dialog->reject();
    }
  }

  QString fTyped;
  QString fFilter;
  bool fCancel;
  bool fShown = false;
  QTimer fTimer;
};

// Failures show texts, not code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
