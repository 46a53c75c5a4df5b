#pragma once
// The fixture the window's suites share: a temporary working folder for Data/, the clock
// fixed, the error boxes recorded, and the window's hooks put back afterwards.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTime>
#include <memory>
#include <string>

#include "ledra_test_support.h"
#include "ledra_unit.h"

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    fPreviousClock = TLedraTVA_Form::SetClock([this] { return fNow; });
    // Each test's exports are recorded in a journal of its own, never in the user's.
    fPreviousJournal = TLedraTVA_Form::SetJournalPath(JournalPath());
    // Each window starts from no remembered geometry, split or folder.
    QSettings().clear();
  }
  void TearDown() override {
    fForm.reset();
    TLedraTVA_Form::SetClock(std::move(fPreviousClock));
    TLedraTVA_Form::SetJournalPath(std::move(fPreviousJournal));
    TSaveDialog::SetFileNameProvider(nullptr);
  }

  QString JournalPath() const { return QString::fromStdString(fJournalDir.File("journal.sqlite").string()); }
  void WriteSettings(const std::string& bytes) { fDir.Write("Data/Parametres.ini", bytes); }
  void WriteTemplate(const std::string& bytes) { fDir.Write("Data/ModeleSaisieCompta.au3", bytes); }

  // Makes a new window with the temporary folder as the working folder.
  TLedraTVA_Form& Open() {
    if (!fCwd) fCwd = std::make_unique<WorkingDir>(fDir.Path());
    fForm = std::make_unique<TLedraTVA_Form>();
    return *fForm;
  }

  TempDir fDir;
  TempDir fJournalDir;
  ErrorBoxRecorder fBoxes;
  // What the clock reads when the window starts; the picker shows 30 days before it.
  QDateTime fNow{QDate(2024, 3, 10), QTime(9, 30)};
  std::unique_ptr<WorkingDir> fCwd;
  std::unique_ptr<TLedraTVA_Form> fForm;

private:
  TLedraTVA_Form::TClock fPreviousClock;
  QString fPreviousJournal;
};

// Presses a request button and waits until the window has shown the answer.
inline bool RequestAnswer(TLedraTVA_Form& form, QPushButton* button, int ms = 10000) {
  QSignalSpy shown(&form, &TLedraTVA_Form::AnswerShown);
  button->click();
  return shown.wait(ms);
}
