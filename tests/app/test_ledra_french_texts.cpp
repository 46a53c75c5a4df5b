// The window's own texts as the bookkeeper reads them: accented French, a no-break space before
// a colon and between the thousands of an amount, whatever the locale the program runs under.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <functional>

#include "ledra_test_support.h"
#include "ledra_unit.h"
#include "lset_aside_window.h"
#include "served_window_test.h"

namespace {

// Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids. February 2024 is picked (the clock
// reads 10 March); the second row's number is set aside.
const char* const kFactures =
    "FA10210;02/02/2024;0520;ALPHA;182345,67;218814,80;1,00;1\n"
    "FA1211;03/02/2024;0430;BETA;1,00;1,20;2,00;1\n";

// Runs each test once per parameter string. The code only compares the parameter with "C", so any
// other value takes the French branch and also appears in failure messages.
class FrenchTexts : public ServedWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    ServedWindowTest::SetUp();
    // Qt's default locale is kept here so TearDown can restore it. Without that, later tests in
    // the same process would inherit French or C number formatting.
    fPreviousQtLocale = QLocale();
    if (std::string(GetParam()) != "C") {
      // The FrenchLocale object lives as long as the fixture. If it reports inactive, the
      // assertion stops the test, since the French-run expectations would be checked under some
      // other locale.
      fFrench = std::make_unique<FrenchLocale>();
      ASSERT_TRUE(fFrench->Active()) << "the locale fr_FR.UTF-8 is missing: scripts/setup.sh generates it";
      // As on a French desktop, where Qt takes the user's locale at start-up.
      QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    } else {
      // The C run pins Qt's default as well. The expected texts stay French, so the window must
      // produce accents and no-break spaces even when neither locale is French.
      QLocale::setDefault(QLocale::c());
    }
  }
  void TearDown() override {
    ServedWindowTest::TearDown();
    QLocale::setDefault(fPreviousQtLocale);
    // In the C run fFrench was never set, and reset does nothing.
    fFrench.reset();
  }

  std::unique_ptr<FrenchLocale> fFrench;
  QLocale fPreviousQtLocale;
};

}  // namespace

TEST_P(FrenchTexts, AmountsGroupWithANoBreakSpaceAndTheTextsAreAccented) {
  // One credit note, dated 10/02/2024, sits in the same month as the invoices. The script summary
  // still expects 0 avoir, because only the invoice button generates.
  Serve(kFactures, "AV101;10/02/2024;0520;A;10,50\n");
  WriteTemplate("; modele\r\nFunc EntreNumFact($n)\r\nEndFunc\r\n");
  TLedraTVA_Form& form = Open();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(RequestAnswer(form, form.Filtrer_Button));
  // The month line is copied now because generating below replaces the status label's text. The
  // last cases expect that newer text.
  const QString monthLine = form.Status_Label->text();
  form.Ecartees_Button->click();
  // The lambdas below dereference SetAsideWindow(), so the window must exist before any case is
  // read.
  ASSERT_NE(form.SetAsideWindow(), nullptr);
  form.GenererScript_Button->click();

  const struct {
    const char* what;
    std::function<QString()> shown;
    QString expected;
  } cases[] = {
      {"the month's line", [&] { return monthLine; },
       QStringLiteral(
           "Février 2024\u00A0: 1 facture listée, 1 écartée (1 numéro non conforme) - Sous-total 182\u00A0345,67 - "
           "Total 218\u00A0814,80 - FA10210 à FA10210 - ordre\u00A0: Port croissant")},
      {"the picked month, inside a sentence", [&] { return form.MoisChoisi_Label->text(); },
       QStringLiteral("février 2024")},
      {"the list's month", [&] { return form.ListMonth_Label->text(); },
       QStringLiteral("Liste des factures de février 2024")},
      {"the button of the rows set aside", [&] { return form.Ecartees_Button->text(); },
       QStringLiteral("É&cartées (1)")},
      {"the window of the rows set aside", [&] { return form.SetAsideWindow()->windowTitle(); },
       QStringLiteral("Factures écartées - février 2024")},
      {"its reason column", [&] { return form.SetAsideWindow()->Sorted->index(0, 8).data().toString(); },
       QStringLiteral("numéro non conforme")},
      {"the status line after a generation", [&] { return form.Status_Label->text(); },
       QStringLiteral("1 facture ajoutée au script")},
      {"the script's summary", [&] { return form.ScriptSummary_Label->text(); },
       QStringLiteral("Script\u00A0: 1\u00A0facture (Total\u00A0218\u00A0814,80), 0\u00A0avoir (Total\u00A00,00), "
                      "non\u00A0enregistré")},
  };
  // Every case is checked, even after a failure, and each message names the case and the locale
  // run.
  for (const auto& c : cases) EXPECT_EQ(c.shown(), c.expected) << c.what << " under " << GetParam();

  // The accent stays off the mnemonic: Alt+C, which a French keyboard types directly.
  EXPECT_EQ(QKeySequence::mnemonic(form.Ecartees_Button->text()), QKeySequence(Qt::ALT | Qt::Key_C));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Locales, FrenchTexts, ::testing::Values("C", "fr_FR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names. "fr_FR.UTF-8" would be refused, so it is named French.
                           return std::string(info.param) == "C" ? std::string("C") : std::string("French");
                         });
