// The request monitor on its own, on synthetic time with its real time-outs: what it says at
// each phase and when it asks again. The link is left out here (its re-sends are recorded);
// the window's suite runs the same phases over real UDP.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "lfetch_monitor.h"
#include "link_test_support.h"
#include "manual_clock.h"

namespace {

class MonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    fMonitor = std::make_unique<TFetchMonitor>();
    fMonitor->SetServer("127.0.0.1", 5000);
    fMonitor->SetSender([this](const std::string& id) { fResent.push_back(id); });
    QObject::connect(fMonitor.get(), &TFetchMonitor::StatusChanged,
                     [this](const QString& text, TFetchMonitor::TTone tone) {
                       fTexts.push_back(text.toStdString());
                       fTones.push_back(tone);
                     });
  }
  static constexpr int kNoAnswerMs = TFetchMonitor::CONST_NO_ANSWER_MS;
  static constexpr int kStallMs = TFetchMonitor::CONST_STALL_MS;
  // Fine enough that the monitor sees a time-out within this much of its end.
  static constexpr int kTickMs = 200;
  ManualClock fClock;  // made first: the monitor takes it
  std::unique_ptr<TFetchMonitor> fMonitor;
  std::vector<std::string> fTexts;
  std::vector<TFetchMonitor::TTone> fTones;
  std::vector<std::string> fResent;
};

const std::string kNoAnswer10s =
    "Pas de réponse du serveur 127.0.0.1:5000 après 10\u00A0s. Vérifiez qu'il est démarré, puis appuyez de nouveau. Si "
    "l'adresse ou le port est faux, corrigez-les avec Serveur... (Data/Parametres.ini).";

}  // namespace

TEST_F(MonitorTest, DefaultsAreTenSecondsWithoutAnswerAndThreeOfStall) {
  EXPECT_EQ(fMonitor->NoAnswerMs(), 10000);
  EXPECT_EQ(fMonitor->StallMs(), 3000);
  EXPECT_EQ(TFetchMonitor::CONST_MAX_RESENDS, 3);
}

TEST_F(MonitorTest, SentThenNoAnswer) {
  fMonitor->Requested("GRILLEAVOIRS");
  ASSERT_EQ(fTexts, std::vector<std::string>{"Demande des avoirs envoyée au serveur 127.0.0.1:5000..."});
  fClock.Advance(kNoAnswerMs - 1);
  EXPECT_EQ(fTexts.size(), 1u) << "not before ten seconds";
  fClock.Advance(kTickMs);
  ASSERT_EQ(fTexts.size(), 2u);
  EXPECT_EQ(fTexts[1], kNoAnswer10s);
  EXPECT_EQ(fTones[1], TFetchMonitor::TTone::Error);
  EXPECT_FALSE(fMonitor->IsPending("GRILLEAVOIRS"));
  // Nothing is sent again when no datagram came at all: the server may be stopped.
  EXPECT_TRUE(fResent.empty());
  fClock.Advance(60000);
  EXPECT_EQ(fTexts.size(), 2u) << "said once";

  // Other time-outs are written as the user reads them.
  const struct {
    int ms;
    const char* seconds;
  } cases[] = {{300, "0,3"}, {1000, "1"}, {1250, "1,25"}, {15000, "15"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    fMonitor->SetTimeouts(c.ms, kStallMs);
    fMonitor->Requested("GRILLEFACTURES");
    fClock.Advance(c.ms + kTickMs);
    EXPECT_EQ(fTexts.back(),
              std::string("Pas de réponse du serveur 127.0.0.1:5000 après ") + c.seconds +
                  "\u00A0s. Vérifiez qu'il est démarré, puis appuyez de nouveau. Si l'adresse ou le port est "
                  "faux, corrigez-les avec Serveur... (Data/Parametres.ini).");
  }
}

// A closed port is said at once, in place of the wait: both requests pending are over, the
// bar goes away, nothing is sent again, and the ten seconds bring no second line.
TEST_F(MonitorTest, ARefusedRequestIsSaidAtOnceAndEndsTheWait) {
  QSignalSpy progress(fMonitor.get(), &TFetchMonitor::ProgressChanged);
  fMonitor->Refused("127.0.0.1", 5000);
  EXPECT_TRUE(fTexts.empty()) << "nothing pending: nothing to say";
  fMonitor->Requested("GRILLEFACTURES");
  fMonitor->Progress("GRILLEFACTURES", 3, 10);
  fMonitor->Requested("GRILLEAVOIRS");
  fMonitor->Refused("127.0.0.1", 5001);
  EXPECT_EQ(fTexts.size(), 2u) << "another port is not this server";
  fMonitor->Refused("127.0.0.1", 5000);
  ASSERT_EQ(fTexts.size(), 3u);
  EXPECT_EQ(fTexts[2],
            "Le serveur 127.0.0.1:5000 refuse la demande\u00A0: aucun programme n'écoute sur ce port. Vérifiez que le "
            "serveur est démarré, ou corrigez l'adresse ou le port avec Serveur... (Data/Parametres.ini).");
  EXPECT_EQ(fTones[2], TFetchMonitor::TTone::Error);
  EXPECT_FALSE(fMonitor->IsPending("GRILLEFACTURES"));
  EXPECT_FALSE(fMonitor->IsPending("GRILLEAVOIRS"));
  ASSERT_GE(progress.count(), 2);
  EXPECT_EQ(progress.last(), (QList<QVariant>{0, 0})) << "the bar goes away";
  fMonitor->Refused("127.0.0.1", 5000);  // the datagram queued behind the first
  fClock.Advance(kNoAnswerMs * 2);
  EXPECT_EQ(fTexts.size(), 3u) << "said once; no time-out, no re-send after it";
  EXPECT_TRUE(fResent.empty());
  fMonitor->Progress("GRILLEFACTURES", 4, 10);
  EXPECT_FALSE(fMonitor->IsPending("GRILLEFACTURES")) << "over: not watched again";

  fMonitor->Requested("GRILLEFACTURES");
  EXPECT_EQ(fTexts.back(), "Demande des factures envoyée au serveur 127.0.0.1:5000...");
  fClock.Advance(kNoAnswerMs + kTickMs);
  EXPECT_EQ(fTexts.back(), kNoAnswer10s) << "a later request is watched as any";
}

TEST_F(MonitorTest, AServerSlowerThanTheTimeOutIsWatchedAgainWhenItsPartsCome) {
  fMonitor->Requested("GRILLEFACTURES");
  fClock.Advance(kNoAnswerMs + kTickMs);
  ASSERT_EQ(fTexts.size(), 2u);
  ASSERT_FALSE(fMonitor->IsPending("GRILLEFACTURES"));
  fMonitor->Progress("GRILLEFACTURES", 3, 10);
  EXPECT_TRUE(fMonitor->IsPending("GRILLEFACTURES"));
  fClock.Advance(kStallMs - 1);
  EXPECT_TRUE(fResent.empty());
  fClock.Advance(kTickMs);
  ASSERT_EQ(fResent.size(), 1u);
  EXPECT_EQ(fTexts.back(), "Réponse incomplète (3/10 parties)\u00A0: nouvelle demande (1/3)...");
}

TEST_F(MonitorTest, AStalledAnswerIsAskedForThreeTimesThenTheUserIsAsked) {
  QSignalSpy progress(fMonitor.get(), &TFetchMonitor::ProgressChanged);
  fMonitor->Requested("GRILLEFACTURES");
  fMonitor->Progress("GRILLEFACTURES", 287, 301);
  ASSERT_EQ(progress.count(), 1);
  EXPECT_EQ(progress[0], (QList<QVariant>{287, 301}));
  // Each re-send at a stall's length after the last part or the last re-send.
  for (int resend = 1; resend <= 3; ++resend) {
    fClock.Advance(kStallMs - kTickMs);
    EXPECT_EQ(fResent.size(), static_cast<size_t>(resend - 1));
    fClock.Advance(kTickMs);
    EXPECT_EQ(fResent.size(), static_cast<size_t>(resend));
  }
  fClock.Advance(kStallMs);
  EXPECT_EQ(fTexts, (std::vector<std::string>{
                        "Demande des factures envoyée au serveur 127.0.0.1:5000...",
                        "Réponse incomplète (287/301 parties)\u00A0: nouvelle demande (1/3)...",
                        "Réponse incomplète (287/301 parties)\u00A0: nouvelle demande (2/3)...",
                        "Réponse incomplète (287/301 parties)\u00A0: nouvelle demande (3/3)...",
                        "Réponse incomplète\u00A0: appuyez de nouveau",
                    }));
  EXPECT_EQ(fTones[1], TFetchMonitor::TTone::Warning);
  EXPECT_EQ(fTones[4], TFetchMonitor::TTone::Error);
  EXPECT_EQ(fResent, std::vector<std::string>(3, "GRILLEFACTURES"));
  EXPECT_FALSE(fMonitor->IsPending("GRILLEFACTURES"));
  // The bar goes away with the request.
  EXPECT_EQ(progress.last(), (QList<QVariant>{0, 0}));

  // Pressing again then starts a new series.
  fMonitor->Requested("GRILLEFACTURES");
  fMonitor->Progress("GRILLEFACTURES", 10, 301);
  fClock.Advance(kStallMs + kTickMs);
  EXPECT_EQ(fResent.size(), 4u);
  EXPECT_EQ(fMonitor->Resends("GRILLEFACTURES"), 1);
}

TEST_F(MonitorTest, PartsThatKeepComingAreNoStallAndAnAnswerEndsTheRequest) {
  fMonitor->Requested("GRILLEFACTURES");
  // Far longer than the stall in all, but a part just inside it each time.
  for (int part = 1; part <= 8; ++part) {
    fMonitor->Progress("GRILLEFACTURES", part, 9);
    fClock.Advance(kStallMs - kTickMs);
  }
  EXPECT_TRUE(fResent.empty());
  fMonitor->Answered("GRILLEFACTURES");
  EXPECT_FALSE(fMonitor->IsPending("GRILLEFACTURES"));
  fClock.Advance(kNoAnswerMs * 2);
  EXPECT_EQ(fTexts.size(), 1u);
  // Parts of a list nobody waits for change nothing.
  fMonitor->Progress("GRILLEAVOIRS", 1, 9);
  fClock.Advance(kStallMs * 2);
  EXPECT_EQ(fTexts.size(), 1u);
  EXPECT_TRUE(fResent.empty());
}

TEST_F(MonitorTest, PressingAgainWhilePendingDoesNotStartASecondSeries) {
  fMonitor->Requested("GRILLEFACTURES");
  fMonitor->Progress("GRILLEFACTURES", 5, 10);
  fClock.Advance(kStallMs + kTickMs);
  ASSERT_EQ(fResent.size(), 1u);
  fMonitor->Requested("GRILLEFACTURES");
  EXPECT_EQ(fTexts.back(), "Demande des factures envoyée au serveur 127.0.0.1:5000...");
  EXPECT_EQ(fMonitor->Resends("GRILLEFACTURES"), 1);
  fClock.Advance(kStallMs * 3 + kTickMs);
  EXPECT_FALSE(fMonitor->IsPending("GRILLEFACTURES"));
  EXPECT_EQ(fResent.size(), 3u);
  EXPECT_EQ(fTexts.back(), "Réponse incomplète\u00A0: appuyez de nouveau");
}

// The same on the real clock, with the time-outs shortened: the monitor's own timer ticks.
TEST(FetchMonitorRealTime, SaysNoAnswerOnTheRealClock) {
  TFetchMonitor monitor;
  monitor.SetServer("127.0.0.1", 5000);
  monitor.SetTimeouts(300, 150);
  std::vector<std::string> texts;
  QObject::connect(&monitor, &TFetchMonitor::StatusChanged,
                   [&](const QString& text, TFetchMonitor::TTone) { texts.push_back(text.toStdString()); });
  monitor.Requested("GRILLEAVOIRS");
  ASSERT_TRUE(WaitUntil([&] { return texts.size() == 2; }, 3000));
  EXPECT_EQ(texts[1],
            "Pas de réponse du serveur 127.0.0.1:5000 après 0,3\u00A0s. Vérifiez qu'il est démarré, puis appuyez de "
            "nouveau. Si l'adresse ou le port est faux, corrigez-les avec Serveur... (Data/Parametres.ini).");
}
