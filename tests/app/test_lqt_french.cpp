// Qt's own boxes and dialogs in French, from Qt's translations installed on the machine
// (Debian: qt6-translations-l10n, installed by scripts/setup.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "lqt_french.h"

TEST(QtFrench, QtsOwnButtonsSpeakFrench) {
  ASSERT_EQ(
      QMessageBox(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No).button(QMessageBox::No)->text(),
      "&No")
      << "the suite started with Qt's translations already loaded";
  ASSERT_TRUE(InstallFrenchQtTranslations(*QCoreApplication::instance()))
      << "Qt's French translations are missing: scripts/setup.sh installs qt6-translations-l10n";

  QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(QString(box.button(QMessageBox::Yes)->text()).remove(u'&'), "Oui");
  EXPECT_EQ(QString(box.button(QMessageBox::No)->text()).remove(u'&'), "Non");
  EXPECT_EQ(QString(box.button(QMessageBox::Cancel)->text()).remove(u'&'), "Annuler");

  // The save dialog as SAVE opens it: its button and its labels.
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(QString(buttons->button(QDialogButtonBox::Save)->text()).remove(u'&'), "Enregistrer");
  EXPECT_EQ(QString(buttons->button(QDialogButtonBox::Cancel)->text()).remove(u'&'), "Annuler");
}
