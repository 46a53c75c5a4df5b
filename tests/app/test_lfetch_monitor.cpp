// The request monitor on its own, with its real timers shortened: what it says at each phase
// and when it asks again. The link is left out here (its re-sends are recorded); the window's
// suite runs the same phases over real UDP.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "lfetch_monitor.h"
#include "link_test_support.h"

namespace {

class MonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    fMonitor.SetServer("127.0.0.1", 5000);
    fMonitor.SetTimeouts(kNoAnswerMs, kStallMs);
    fMonitor.SetSender([this](const std::string& id) { fResent.push_back(id); });
    QObject::connect(&fMonitor, &TFetchMonitor::StatusChanged, [this](const QString& text, TFetchMonitor::TTone tone) {
      fTexts.push_back(text.toStdString());
      fTones.push_back(tone);
    });
  }
  static constexpr int kNoAnswerMs = 300;
  static constexpr int kStallMs = 150;
  TFetchMonitor fMonitor;
  std::vector<std::string> fTexts;
  std::vector<TFetchMonitor::TTone> fTones;
  std::vector<std::string> fResent;
};

}  // namespace

TEST_F(MonitorTest, DefaultsAreTenSecondsWithoutAnswerAndThreeOfStall) {
  TFetchMonitor fresh;
  EXPECT_EQ(fresh.NoAnswerMs(), 10000);
  EXPECT_EQ(fresh.StallMs(), 3000);
  EXPECT_EQ(TFetchMonitor::CONST_MAX_RESENDS, 3);
}

TEST_F(MonitorTest, SentThenNoAnswer) {
  fMonitor.Requested("GRILLEAVOIRS");
  ASSERT_EQ(fTexts, std::vector<std::string>{"Demande des avoirs envoyee au serveur 127.0.0.1:5000..."});
  ASSERT_TRUE(WaitUntil([&] { return fTexts.size() == 2; }, 3000));
  EXPECT_EQ(fTexts[1],
            "Pas de reponse du serveur 127.0.0.1:5000 apres 0,3 s. Verifiez qu'il est demarre, puis appuyez de "
            "nouveau.");
  EXPECT_EQ(fTones[1], TFetchMonitor::TTone::Error);
  EXPECT_FALSE(fMonitor.IsPending("GRILLEAVOIRS"));
  // Nothing is sent again when no datagram came at all: the server may be stopped.
  EXPECT_TRUE(fResent.empty());

  fMonitor.SetTimeouts(1000, kStallMs);
  fMonitor.Requested("GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return fTexts.size() == 4; }, 5000));
  EXPECT_EQ(fTexts[3],
            "Pas de reponse du serveur 127.0.0.1:5000 apres 1 s. Verifiez qu'il est demarre, puis appuyez de "
            "nouveau.");
}

TEST_F(MonitorTest, AServerSlowerThanTheTimeOutIsWatchedAgainWhenItsPartsCome) {
  fMonitor.Requested("GRILLEFACTURES");
  ASSERT_TRUE(WaitUntil([&] { return fTexts.size() == 2; }, 3000));
  ASSERT_FALSE(fMonitor.IsPending("GRILLEFACTURES"));
  fMonitor.Progress("GRILLEFACTURES", 3, 10);
  EXPECT_TRUE(fMonitor.IsPending("GRILLEFACTURES"));
  ASSERT_TRUE(WaitUntil([&] { return fResent.size() == 1; }, 3000));
  EXPECT_EQ(fTexts.back(), "Reponse incomplete (3/10 parties) : nouvelle demande (1/3)...");
}

TEST_F(MonitorTest, AStalledAnswerIsAskedForThreeTimesThenTheUserIsAsked) {
  QSignalSpy progress(&fMonitor, &TFetchMonitor::ProgressChanged);
  fMonitor.Requested("GRILLEFACTURES");
  fMonitor.Progress("GRILLEFACTURES", 287, 301);
  ASSERT_EQ(progress.count(), 1);
  EXPECT_EQ(progress[0], (QList<QVariant>{287, 301}));
  ASSERT_TRUE(WaitUntil([&] { return fTexts.size() == 5; }, 5000));
  EXPECT_EQ(fTexts, (std::vector<std::string>{
                        "Demande des factures envoyee au serveur 127.0.0.1:5000...",
                        "Reponse incomplete (287/301 parties) : nouvelle demande (1/3)...",
                        "Reponse incomplete (287/301 parties) : nouvelle demande (2/3)...",
                        "Reponse incomplete (287/301 parties) : nouvelle demande (3/3)...",
                        "Reponse incomplete : appuyez de nouveau",
                    }));
  EXPECT_EQ(fTones[1], TFetchMonitor::TTone::Warning);
  EXPECT_EQ(fTones[4], TFetchMonitor::TTone::Error);
  EXPECT_EQ(fResent, std::vector<std::string>(3, "GRILLEFACTURES"));
  EXPECT_FALSE(fMonitor.IsPending("GRILLEFACTURES"));
  // The bar goes away with the request.
  EXPECT_EQ(progress.last(), (QList<QVariant>{0, 0}));

  // Pressing again then starts a new series.
  fMonitor.Requested("GRILLEFACTURES");
  fMonitor.Progress("GRILLEFACTURES", 10, 301);
  ASSERT_TRUE(WaitUntil([&] { return fResent.size() == 4; }, 3000));
  EXPECT_EQ(fMonitor.Resends("GRILLEFACTURES"), 1);
}

TEST_F(MonitorTest, PartsThatKeepComingAreNoStallAndAnAnswerEndsTheRequest) {
  fMonitor.Requested("GRILLEFACTURES");
  // Longer than the stall in all, but a part at least every third of it.
  for (int part = 1; part <= 8; ++part) {
    fMonitor.Progress("GRILLEFACTURES", part, 9);
    RunEventsFor(kStallMs / 3);
  }
  EXPECT_TRUE(fResent.empty());
  fMonitor.Answered("GRILLEFACTURES");
  EXPECT_FALSE(fMonitor.IsPending("GRILLEFACTURES"));
  RunEventsFor(kNoAnswerMs + 100);
  EXPECT_EQ(fTexts.size(), 1u);
  // Parts of a list nobody waits for change nothing.
  fMonitor.Progress("GRILLEAVOIRS", 1, 9);
  RunEventsFor(kStallMs * 2);
  EXPECT_EQ(fTexts.size(), 1u);
  EXPECT_TRUE(fResent.empty());
}

TEST_F(MonitorTest, PressingAgainWhilePendingDoesNotStartASecondSeries) {
  fMonitor.Requested("GRILLEFACTURES");
  fMonitor.Progress("GRILLEFACTURES", 5, 10);
  ASSERT_TRUE(WaitUntil([&] { return fResent.size() == 1; }, 3000));
  fMonitor.Requested("GRILLEFACTURES");
  EXPECT_EQ(fTexts.back(), "Demande des factures envoyee au serveur 127.0.0.1:5000...");
  EXPECT_EQ(fMonitor.Resends("GRILLEFACTURES"), 1);
  ASSERT_TRUE(WaitUntil([&] { return !fMonitor.IsPending("GRILLEFACTURES"); }, 5000));
  EXPECT_EQ(fResent.size(), 3u);
  EXPECT_EQ(fTexts.back(), "Reponse incomplete : appuyez de nouveau");
}
