// What the window says about a list, end to end: the real window offscreen, the real
// simulator on loopback UDP (its drop options make the faults), the monitor's time-outs on
// synthetic time, or shortened where the real clock runs.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "lcommunicator_unit.h"
#include "lcsv_export.h"
#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "lfetch_monitor.h"
#include "link_test_support.h"
#include "lmonth_report.h"
#include "lmystringgrid_unit.h"
#include "lset_aside_window.h"
#include "ltextcodec.h"
#include "manual_clock.h"
#include "modal_driver.h"
#include "tstringgrid.h"
#include "tsystem.h"
#include "window_test_support.h"

namespace {

constexpr int kNoAnswerMs = 400;
// Above the link's quiet time (250 ms), after which a re-sent answer may fill the gaps.
constexpr int kStallMs = 700;

// n invoices of November 2026 numbered from FA10001, padded so the body is `size` bytes long.
std::string InvoiceBody(int n, size_t size, const char* date = "%02d/11/2026") {
  std::string body;
  for (int i = 0; i < n; ++i) {
    char row[160];
    char day[16];
    std::snprintf(day, sizeof day, date, 1 + i % 28);
    std::snprintf(row, sizeof row, "%sFA%05d;%s;0520;SOCIETE %d;100,00;120,00;%d,00;1", i ? ";" : "", 10001 + i, day, i,
                  i % 7);
    body += row;
  }
  // The padding goes into the last company name.
  const size_t societe = body.rfind(";100,00;");
  if (body.size() < size) body.insert(societe, size - body.size(), 'X');
  return body;
}

class MonthReport : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    fNow = QDateTime(QDate(2026, 12, 10), QTime(9, 0));  // the picker shows November 2026
    WriteTemplate("; modele\r\n");
  }

  void StartSimulator(const QStringList& args) {
    fSimulator = std::make_unique<Simulator>(QStringList{"--host", "127.0.0.1", "--port", "0"} + args);
    ASSERT_NE(fSimulator->Port(), 0) << "the simulator did not start";
    PointAt(fSimulator->Port());
  }
  void PointAt(quint16 port) {
    fPort = port;
    WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(port) + "\r\n");
  }
  void Answer(const std::string& id, const std::string& body) {
    const std::string name = id + ".txt";
    fDir.Write(name, body);
    fAnswers << "--answer" << QString::fromStdString(id + "=" + fDir.File(name).string());
  }

  // The window shown, its texts recorded as the user would have read them one after another.
  TLedraTVA_Form& Open() {
    TLedraTVA_Form& form = WindowTest::Open();
    form.show();
    Monitor().SetTimeouts(kNoAnswerMs, kStallMs);
    QObject::connect(&Monitor(), &TFetchMonitor::StatusChanged, &form,
                     [this](const QString& text, TFetchMonitor::TTone) { fTexts.push_back(text); });
    // After the window's own handler: what the bar shows at each of its updates.
    QObject::connect(&form.MonthReport(), &TMonthReport::ProgressChanged, &form, [this](int, int expected) {
      if (expected > 0)
        fBarTexts.push_back(fForm->Fetch_ProgressBar->isVisible() ? fForm->Fetch_ProgressBar->text() : "");
    });
    QObject::connect(&form, &TLedraTVA_Form::AnswerShown, &form, [this] { ++fShown; });
    return form;
  }
  TFetchMonitor& Monitor() { return fForm->MonthReport().Monitor(); }
  // Synthetic time from here on, the monitor's time-outs its own: made before Open.
  ManualClock& Clock() {
    if (!fClock) fClock = std::make_unique<ManualClock>();
    return *fClock;
  }
  void RealTimeOuts() { Monitor().SetTimeouts(TFetchMonitor::CONST_NO_ANSWER_MS, TFetchMonitor::CONST_STALL_MS); }
  // Waits until the window has taken `count` datagrams in all: the synthetic clock moves on
  // only once what the simulator sent has come in.
  bool WaitDelivered(uint64_t count) {
    return WaitUntil([&] { return fForm->GestionUDP->DeliveredCount() >= count; }, 10000) &&
           fForm->GestionUDP->DeliveredCount() == count;
  }
  QString Sent(const char* list) const {
    return QStringLiteral("Demande des %1 envoyée au serveur 127.0.0.1:%2...").arg(list).arg(fPort);
  }
  QString Status() const { return fForm->Status_Label->text(); }
  QColor StatusColour() const { return fForm->Status_Label->palette().color(QPalette::WindowText); }
  bool WaitShown(int count, int ms = 10000) {
    return WaitUntil([&] { return fShown >= count; }, ms);
  }

  std::unique_ptr<ManualClock> fClock;
  std::unique_ptr<Simulator> fSimulator;
  QStringList fAnswers;
  quint16 fPort = 0;
  QStringList fTexts;
  QStringList fBarTexts;
  int fShown = 0;
};

const QColor kWarning(0xB0, 0x5A, 0x00);
const QColor kError(0xB0, 0x00, 0x20);

}  // namespace

TEST_F(MonthReport, SentThenNoAnswerFromAServerThatIsSilent) {
  // A port that takes datagrams and never answers, as a stopped server behind a firewall.
  QUdpSocket silent;
  ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
  PointAt(silent.localPort());
  Clock();
  TLedraTVA_Form& form = Open();
  RealTimeOuts();
  form.Filtrer_Button->click();
  EXPECT_EQ(Status(), Sent("factures"));
  ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingDatagrams(); }));
  Clock().Advance(TFetchMonitor::CONST_NO_ANSWER_MS - 1);
  EXPECT_EQ(Status(), Sent("factures"));
  Clock().Advance(200);
  EXPECT_EQ(Status(),
            QStringLiteral("Pas de réponse du serveur 127.0.0.1:%1 après 10\u00A0s. Vérifiez qu'il est démarré, "
                           "puis appuyez de nouveau. Si l'adresse ou le port est faux, corrigez-les avec "
                           "Serveur... (Data/Parametres.ini).")
                .arg(fPort));
  EXPECT_EQ(StatusColour(), kError);
  EXPECT_FALSE(form.Fetch_ProgressBar->isVisible());
  // No box: the user may be away.
  EXPECT_TRUE(fBoxes.Texts().empty());
  form.Button1->click();
  EXPECT_EQ(Status(), Sent("avoirs"));
}

// Data/Parametres.ini names a port nobody listens on: the refusal is said at once, on a
// clock that never reaches the ten seconds of the wait, and a later press sends again.
TEST_F(MonthReport, APortNobodyListensOnIsSaidAtOnce) {
  if (std::string_view(SystemIOKind()) != "linux") GTEST_SKIP() << "the portable build is not told of a refused port";
  quint16 port = 0;
  {
    QUdpSocket gone;
    ASSERT_TRUE(gone.bind(QHostAddress::LocalHost, 0));
    port = gone.localPort();
  }
  PointAt(port);
  Clock();
  TLedraTVA_Form& form = Open();
  RealTimeOuts();
  form.Filtrer_Button->click();
  const QString refused = QStringLiteral(
                              "Le serveur 127.0.0.1:%1 refuse la demande\u00A0: aucun programme n'écoute sur ce "
                              "port. Vérifiez que le serveur est démarré, ou corrigez l'adresse ou le port "
                              "avec Serveur... (Data/Parametres.ini).")
                              .arg(port);
  ASSERT_TRUE(WaitUntil([&] { return Status() != Sent("factures"); })) << Status().toStdString();
  EXPECT_EQ(Status(), refused);
  EXPECT_EQ(StatusColour(), kError);
  EXPECT_FALSE(Monitor().IsPending("GRILLEFACTURES"));
  EXPECT_TRUE(fBoxes.Texts().empty());
  Clock().Advance(TFetchMonitor::CONST_NO_ANSWER_MS * 2);
  EXPECT_EQ(fTexts, (QStringList{Sent("factures"), refused})) << "no wait behind it, nothing sent again";

  QUdpSocket server;  // started since
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, port));
  form.Button1->click();
  EXPECT_EQ(Status(), Sent("avoirs"));
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingDatagrams(); }));
  EXPECT_EQ(server.receiveDatagram().data(), QByteArray("GRILLEAVOIRS;"));
}

TEST_F(MonthReport, AnAnswerThatLostAPartIsAskedForAgainAndCompletes) {
  // Ten parts; the simulator drops the fifth datagram it sends, so the first answer stalls.
  Answer("GRILLEFACTURES", InvoiceBody(900, 190000));
  StartSimulator(fAnswers + QStringList{"--drop", "5"});
  Clock();
  TLedraTVA_Form& form = Open();
  RealTimeOuts();
  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitDelivered(9));
  Clock().Advance(TFetchMonitor::CONST_STALL_MS - 200);
  EXPECT_EQ(fTexts.size(), 1) << "not before three seconds without a part";
  Clock().Advance(200);
  ASSERT_TRUE(WaitDelivered(19));
  // Completed with a part of the first answer: given once the second one's parts have stopped.
  Clock().Advance(CONST_REASSEMBLY_QUIET_MS);
  ASSERT_TRUE(WaitShown(1));
  EXPECT_EQ(fTexts,
            (QStringList{Sent("factures"), "Réponse incomplète (9/10 parties)\u00A0: nouvelle demande (1/3)..."}));
  // The bar counted the parts as they came, and showed the count the first answer stalled at.
  ASSERT_FALSE(fBarTexts.isEmpty());
  for (const QString& text : fBarTexts)
    EXPECT_TRUE(QRegularExpression("^([1-9]|10)/10 parties$").match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(fBarTexts.contains("9/10 parties"));
  EXPECT_FALSE(form.Fetch_ProgressBar->isVisible());
  EXPECT_EQ(Status().toStdString(),
            "Novembre 2026\u00A0: 900 factures listées, 0 écartée - Sous-total 90\u00A0000,00 - Total 108\u00A0000,00 "
            "- FA10001 à "
            "FA10900 - ordre\u00A0: Port croissant");
  EXPECT_EQ(StatusColour(), form.palette().color(QPalette::WindowText));
  EXPECT_EQ(myTransfert_Compta_StringGrid->GetRowCount(), 901);
}

TEST_F(MonthReport, ThreeAutomaticRequestsAtMostAndAPressDoesNotStartASecondSeries) {
  // Every answer loses its fifth part until the sixth (ten datagrams an answer).
  Answer("GRILLEFACTURES", InvoiceBody(900, 190000));
  StartSimulator(fAnswers + QStringList{"--drop", "5,15,25,35,45"});
  Clock();
  TLedraTVA_Form& form = Open();
  RealTimeOuts();
  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitDelivered(9));
  Clock().Advance(TFetchMonitor::CONST_STALL_MS);
  ASSERT_EQ(fTexts.size(), 2);
  // Pressed while the first automatic request is pending: sent again, same series. The press
  // waits for the send tick, the automatic request having just left.
  form.Filtrer_Button->click();
  Clock().Advance(100);
  ASSERT_TRUE(WaitDelivered(27));
  Clock().Advance(TFetchMonitor::CONST_STALL_MS + 200);
  ASSERT_TRUE(WaitDelivered(36));
  Clock().Advance(TFetchMonitor::CONST_STALL_MS + 200);
  ASSERT_TRUE(WaitDelivered(45));
  Clock().Advance(TFetchMonitor::CONST_STALL_MS + 200);
  EXPECT_EQ(fTexts, (QStringList{Sent("factures"), "Réponse incomplète (9/10 parties)\u00A0: nouvelle demande (1/3)...",
                                 Sent("factures"), "Réponse incomplète (9/10 parties)\u00A0: nouvelle demande (2/3)...",
                                 "Réponse incomplète (9/10 parties)\u00A0: nouvelle demande (3/3)...",
                                 "Réponse incomplète\u00A0: appuyez de nouveau"}));
  EXPECT_EQ(Status(), "Réponse incomplète\u00A0: appuyez de nouveau");
  EXPECT_EQ(StatusColour(), kError);
  EXPECT_EQ(fShown, 0);
  // Pressed again: the sixth answer comes whole.
  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitDelivered(55));
  Clock().Advance(CONST_REASSEMBLY_QUIET_MS);
  ASSERT_TRUE(WaitShown(1));
  EXPECT_TRUE(Status().startsWith("Novembre 2026\u00A0: 900 factures listées"));
}

// A soak on the real clock: twenty 6 MB answers under 5 % loss.
class MonthReportSoak : public MonthReport {};

TEST_F(MonthReportSoak, FivePercentLossOnA300PartAnswerCompletesThroughTheAutomaticRequests) {
  // Parts of 20000 bytes: 300 of them. Dated October so the grid stays small.
  const std::string body = InvoiceBody(3000, 5990000, "%02d/10/2026");
  Answer("GRILLEFACTURES", body);
  StartSimulator(fAnswers + QStringList{"--drop-rate", "5", "--seed", "7"});
  TLedraTVA_Form& form = Open();
  // A fresh simulator takes a moment to cut a 6 MB answer; the test is about lost parts.
  Monitor().SetTimeouts(5000, kStallMs);
  int complete = 0;
  int resent = 0;
  for (int run = 0; run < 20; ++run) {
    const int before = fShown;
    const qsizetype textsBefore = fTexts.size();
    form.Filtrer_Button->click();
    WaitUntil([&] { return fShown > before || !Monitor().IsPending("GRILLEFACTURES"); }, 30000);
    if (fShown > before) {
      ++complete;
    } else {
      std::printf("run %d did not complete: %s\n", run, fTexts.mid(textsBefore).join(" | ").toStdString().c_str());
    }
    for (qsizetype i = textsBefore; i < fTexts.size(); ++i) resent += fTexts[i].contains("nouvelle demande");
  }
  std::printf("5 %% loss, 300 parts: %d of 20 complete, %d automatic requests\n", complete, resent);
  EXPECT_GE(complete, 19);
  // Whole answers are rare at this loss (0.95^300): the automatic requests did the work.
  EXPECT_GE(resent, 15);
  const TMonthAnswer& answer = form.MonthReport().Answer();
  EXPECT_EQ(answer.Rows.size() + answer.OtherNumbers.size(), 3000u);
}

// --- The reconciliation in the window ------------------------------------------------------

namespace {

// Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids
const char* const kMonthRows[] = {
    "FA10210;02/11/2026;0520;ALPHA;100,00;120,00;1,00;1", "FA10211;03/11/2026;0430;BETA;182030,42;218436,50;2,00;1",
    "fa10212;04/11/2026;0520;GAMMA;1,00;1,20;0,00;1",     "FA1213;05/11/2026;0520;DELTA;1,00;1,20;0,00;1",
    "FA10214;07-11-2026;0520;EPSILON;1,00;1,20;0,00;1",   "FA10215;16/11/26;0520;ZETA;1,00;1,20;0,00;1",
    "FA10216;31/10/2026;0520;ETA;1,00;1,20;0,00;1",       "FA10217;05/11/2026;0520;THETA;abc;12,00;3,00;1",
    "FA10217;06/11/2026;0520;IOTA;10,00;12,00;4,00;1",    "FA10220;20/11/2026;0520;KAPPA;5,25;;5,00;1",
};

std::string Join(const char* const* rows, size_t n) {
  std::string body;
  for (size_t i = 0; i < n; ++i) body += (i ? ";" : "") + std::string(rows[i]);
  return body;
}

}  // namespace

TEST_F(MonthReport, ReconciliationAfterTheAnswerAndAfterEachRemovedRow) {
  Answer("GRILLEFACTURES", Join(kMonthRows, std::size(kMonthRows)));
  Answer("GRILLEAVOIRS", "AV101;10/11/2026;0520;A;10,50;AV12;11/11/2026;0520;B;1,00;AV103;12/11/2026;0520;C;2,00");
  StartSimulator(fAnswers);
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitShown(1));
  EXPECT_EQ(
      Status().toStdString(),
      "Novembre 2026\u00A0: 5 factures listées, 4 écartées (2 numéros non conformes, 2 formats de date inattendus), "
      "1 d'un autre mois - Sous-total 182\u00A0145,67 - Total 218\u00A0580,50 - FA10210 à FA10220 - 2 montants "
      "illisibles"
      " - 1 doublon\u00A0: FA10217 (2 fois) - 3 numéros manquants - ordre\u00A0: Port croissant");
  // A duplicate would be typed in twice: the line is in the warning colour.
  EXPECT_EQ(StatusColour(), kWarning);
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (4)");
  EXPECT_TRUE(
      form.Status_Label->toolTip().contains("Numéros FA10210 à FA10220 - doublons\u00A0: FA10217 (2 fois) - 3 numéros "
                                            "manquants\u00A0: FA10213, FA10218, FA10219"));
  EXPECT_TRUE(form.Status_Label->toolTip().contains("\nFA10213\u00A0: peut-être FA1213 (écartée)"))
      << form.Status_Label->toolTip().toStdString();

  // The grid is sorted on "Port": row 5 is FA10211 (2,00 is the fifth port). Removing it.
  TStringGrid* grid = form.Transfert_Compta_StringGrid;
  int32_t row = 1;
  while (myTransfert_Compta_StringGrid->GetCellFromColName("Facture", row) != "FA10211") ++row;
  const TRect r = grid->CellRect(2, row);
  const QPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(
      Status().toStdString(),
      "FA10211 retirée de la liste (Ctrl+Z pour la remettre) - Novembre 2026\u00A0: 4 factures listées, 5 écartées "
      "(2 numéros non conformes, 2 formats de date inattendus, 1 retirée de la liste), 1 d'un autre mois"
      " - Sous-total 115,25 - Total 144,00 - FA10210 à FA10220 - 2 montants illisibles - 1 doublon\u00A0: FA10217"
      " (2 fois) - 3 numéros manquants - ordre\u00A0: Port croissant");
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (5)");

  // The rows set aside, with their reasons, in a window of their own that stays open.
  form.Ecartees_Button->click();
  TSetAsideWindow* w = form.SetAsideWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->windowTitle(), "Factures écartées - novembre 2026");
  QStringList rows;
  for (int i = 0; i < w->Sorted->rowCount(); ++i)
    rows << w->Sorted->index(i, 0).data().toString() + " " + w->Sorted->index(i, 8).data().toString();
  EXPECT_EQ(rows, (QStringList{"FA10211 retirée de la liste", "fa10212 numéro non conforme",
                               "FA1213 numéro non conforme - peut-être FA10213 (manquant)",
                               "FA10214 format de date inattendu", "FA10215 format de date inattendu"}));
  EXPECT_EQ(w->Sorted->index(3, 1).data().toString(), "07-11-2026");
  EXPECT_TRUE(w->Summary_Label->text().contains("Numéros FA10210 à FA10220"));

  // The credit notes replace the list, and the open window follows.
  form.Button1->click();
  ASSERT_TRUE(WaitShown(2));
  EXPECT_EQ(Status().toStdString(),
            "Novembre 2026\u00A0: 2 avoirs listés, 1 écarté (1 numéro non conforme) - Total 12,50 - AV101 à AV103"
            " - 1 numéro manquant - ordre\u00A0: Avoir croissant");
  EXPECT_EQ(StatusColour(), form.palette().color(QPalette::WindowText));
  EXPECT_EQ(w->windowTitle(), "Avoirs écartés - novembre 2026");
  ASSERT_EQ(w->Sorted->rowCount(), 1);
  EXPECT_EQ(w->Sorted->index(0, 5).data().toString(), "numéro non conforme - peut-être AV102 (manquant)");
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(MonthReport, ExportWritesTheGridAsShownAndASpreadsheetReadsItBack) {
  // Company names with a quote, an accented capital, a line break (CR LF) and a comma.
  Answer("GRILLEFACTURES",
         "FA10210;02/11/2026;0520;SOCI\xC9T\xC9 \"LE MIDI\";100,00;120,00;3,00;1;"
         "FA10211;03/11/2026;0430;L'\xC9QUIPE\r\nSUD, OUEST;10,00;12,00;1,00;1;"
         "FA10212;04/11/2026;0931;caf\xE9;1,00;1,20;2,00;1");
  StartSimulator(fAnswers);
  TLedraTVA_Form& form = Open();
  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitShown(1));
  QString suggested;
  const std::string file = fDir.File("export.csv").string();
  SetCsvNameProvider([&](QWidget*, const QString& s) {
    suggested = s;
    return QString::fromStdString(file);
  });
  form.ExporterCsv_Button->click();
  SetCsvNameProvider(nullptr);
  EXPECT_EQ(suggested, "factures_2026-11.csv");
  // Titles, then the rows in the order shown (sorted on "Port").
  const std::vector<std::vector<std::string>> shown = {
      {"Facture", "Date", "Client", "Societe", "Sous-Total", "Total", "Port", "Poids"},
      {"FA10211", "03/11/2026", "0430", "L'\xC9QUIPE\r\nSUD, OUEST", "10,00", "12,00", "1,00", "1"},
      {"FA10212", "04/11/2026", "0931", "caf\xE9", "1,00", "1,20", "2,00", "1"},
      {"FA10210", "02/11/2026", "0520", "SOCI\xC9T\xC9 \"LE MIDI\"", "100,00", "120,00", "3,00", "1"},
  };
  EXPECT_EQ(ReadFileBytes(file), CsvText(shown));
  EXPECT_NE(ReadFileBytes(file).find("\"L'\xC9QUIPE\r\nSUD, OUEST\""), std::string::npos);
  EXPECT_EQ(Status(), "3 lignes exportées dans " + QString::fromStdString(file));

  // Read back as a spreadsheet reads it.
  QProcess python;
  python.start("python3", {QString::fromStdString((SourceDir() / "tests/app/read_csv.py").string()),
                           QString::fromStdString(file)});
  ASSERT_TRUE(python.waitForFinished(30000)) << "python3 did not run (scripts/setup.sh installs it)";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(shown.size()));
  for (size_t r = 0; r < shown.size(); ++r) {
    const QJsonArray cells = rows[static_cast<qsizetype>(r)].toArray();
    ASSERT_EQ(cells.size(), static_cast<qsizetype>(shown[r].size()));
    for (size_t c = 0; c < shown[r].size(); ++c)
      EXPECT_EQ(cells[static_cast<qsizetype>(c)].toString(), ToQString(shown[r][c])) << r << "," << c;
  }

  // Cancelled: nothing written, the status kept.
  SetCsvNameProvider([&](QWidget*, const QString& s) {
    suggested = s;
    return QString();
  });
  form.ExporterCsv_Button->click();
  SetCsvNameProvider(nullptr);
  EXPECT_EQ(Status(), "3 lignes exportées dans " + QString::fromStdString(file));
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// --- What a list's dates and month allow -----------------------------------------------------

namespace {

std::vector<std::string> GridColumn(const char* title) {
  std::vector<std::string> cells;
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  for (int32_t r = grid.GetFixedRows(); r < grid.GetRowCount(); ++r) cells.push_back(grid.GetCellFromColName(title, r));
  return cells;
}

std::string InvoiceRow(const std::string& number, const std::string& date) {
  return number + ";" + date + ";0520;ALPHA;10,00;12,00;1,00;1";
}

}  // namespace

TEST_F(MonthReport, ADateThatIsNoRealDayIsSetAsideWhateverItsMonthAndNeverReachesTheScript) {
  PointAt(9);  // nothing is requested: the answer is handed over as the link would
  TLedraTVA_Form& form = Open();
  ASSERT_EQ(form.DateTimePicker1->date().month(), 11);
  const struct {
    const char* number;
    const char* date;
    const char* reason;  // empty: listed
  } rows[] = {
      {"FA10301", "31/11/2026", "date illisible"},
      {"FA10302", "1/11/2026", "date illisible"},
      {"FA10303", "ab/11/2026", "date illisible"},
      {"FA10304", "30/02/2026", "date illisible"},
      {"FA10305", "2026-09-16", "format de date inattendu"},
      {"FA10306", "16/11/26", "format de date inattendu"},
      {"FA10307", "16/11/2026", ""},
      {"FA10308", "16/10/2026", nullptr},  // another month: neither listed nor set aside
  };
  std::string body;
  for (const auto& r : rows) body += (body.empty() ? "" : ";") + InvoiceRow(r.number, r.date);
  OnReceiveGestion("GRILLEFACTURES", body);

  EXPECT_EQ(GridColumn("Facture"), std::vector<std::string>{"FA10307"});
  std::vector<std::pair<std::string, std::string>> expected, setAside;
  for (const auto& r : rows)
    if (r.reason != nullptr && *r.reason != '\0') expected.emplace_back(r.number, r.reason);
  for (const TSetAsideRow& row : form.MonthReport().Last().SetAsideRows)
    setAside.emplace_back(row.Cells.at(0), row.Reason);
  EXPECT_EQ(setAside, expected);
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (6)");

  form.GenererScript_Button->click();
  const QString memo = form.TransfertCompta_Memo->toPlainText();
  EXPECT_TRUE(memo.contains("EntreDate(\"16/11/2026\")"));
  EXPECT_EQ(memo.count("EntreDate("), 1);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(MonthReport, AListOfAnotherMonthThanThePickedOneIsMarkedAndGenerationAsksFirst) {
  PointAt(9);
  TLedraTVA_Form& form = Open();
  OnReceiveGestion("GRILLEFACTURES", InvoiceRow("FA10210", "02/11/2026") + ";" + InvoiceRow("FA10211", "03/11/2026"));
  EXPECT_EQ(form.ListMonth_Label->text(), "Liste des factures de novembre 2026");
  EXPECT_TRUE(form.ListMatchesPickedMonth());
  EXPECT_EQ(form.Transfert_Compta_StringGrid->graphicsEffect(), nullptr);

  // The bookkeeper moves on to October without fetching: November's rows stay, marked.
  form.DateTimePicker1->setDate(QDate(2026, 10, 15));
  EXPECT_FALSE(form.ListMatchesPickedMonth());
  EXPECT_EQ(form.ListMonth_Label->text(), "Liste de novembre 2026\u00A0: le mois choisi est octobre 2026");
  EXPECT_EQ(form.ListMonth_Label->palette().color(QPalette::WindowText), kWarning);
  // Whole in the narrowest window too.
  form.resize(form.minimumSize());
  QCoreApplication::processEvents();
  EXPECT_LE(form.ListMonth_Label->heightForWidth(form.ListMonth_Label->width()), form.ListMonth_Label->height());
  EXPECT_NE(form.Transfert_Compta_StringGrid->graphicsEffect(), nullptr);
  std::vector<std::string> numbers = GridColumn("Facture");
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"FA10210", "FA10211"}));

  const QString start = form.TransfertCompta_Memo->toPlainText();
  {
    BoxAnswerer user({"Annuler"});
    form.GenererScript_Button->click();
    ASSERT_EQ(user.Seen().size(), 1u);
    EXPECT_EQ(user.Seen()[0].Text, "La liste affichée est celle de novembre 2026, le mois choisi est octobre 2026.");
    EXPECT_EQ(user.Seen()[0].Default, "Annuler");
  }
  EXPECT_EQ(form.TransfertCompta_Memo->toPlainText(), start);
  EXPECT_EQ(Status(), "Génération annulée\u00A0: rien n'a été ajouté au script");
  {
    BoxAnswerer user({"Générer quand même"});
    form.GenererScript_Button->click();
    EXPECT_EQ(user.Seen().size(), 1u);
  }
  EXPECT_EQ(form.TransfertCompta_Memo->toPlainText().count("EntreNumFact("), 2);

  // SAVE names the file after the documents' month, not the picked one.
  QString proposed;
  TSaveDialog::SetFileNameProvider([&](QWidget*) {
    proposed = fForm->SaveDialog1->FileName;
    return QString();
  });
  form.Button3->click();
  EXPECT_EQ(proposed, "saisie_factures_2026-11.au3");

  // Back on November: the list is the month's again.
  form.DateTimePicker1->setDate(QDate(2026, 11, 30));
  EXPECT_TRUE(form.ListMatchesPickedMonth());
  EXPECT_EQ(form.ListMonth_Label->text(), "Liste des factures de novembre 2026");
  EXPECT_EQ(form.Transfert_Compta_StringGrid->graphicsEffect(), nullptr);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(MonthReport, AMonthNotOverYetIsSaid) {
  PointAt(9);
  fNow = QDateTime(QDate(2026, 12, 31), QTime(18, 0));  // the picker shows 1 December
  TLedraTVA_Form& form = Open();
  EXPECT_EQ(Status(), "Décembre 2026 n'est pas terminé");
  EXPECT_EQ(StatusColour(), kWarning);
  OnReceiveGestion("GRILLEFACTURES", InvoiceRow("FA10210", "02/12/2026"));
  EXPECT_TRUE(Status().endsWith(" - FA10210 à FA10210 - mois non terminé - ordre\u00A0: Port croissant"))
      << Status().toStdString();

  // A month over says nothing of the kind; picking the running month again says it again.
  form.SetStatus("");
  form.DateTimePicker1->setDate(QDate(2026, 11, 30));
  EXPECT_EQ(Status(), "");
  form.DateTimePicker1->setDate(QDate(2026, 12, 31));
  EXPECT_EQ(Status(), "Décembre 2026 n'est pas terminé");
}

TEST_F(MonthReport, ThreeHundredPartsRedrawTheBarOnceAndItShowsTheLastCount) {
  PointAt(9);
  TLedraTVA_Form& form = Open();
  QSignalSpy drawn(form.Fetch_ProgressBar, &QProgressBar::valueChanged);
  QSignalSpy updates(&form.MonthReport(), &TMonthReport::ProgressChanged);
  Monitor().Requested("GRILLEFACTURES");
  for (int part = 1; part <= 300; ++part) Monitor().Progress("GRILLEFACTURES", part, 300);
  // Nothing drawn while the parts come in one burst.
  EXPECT_EQ(updates.count(), 0);
  EXPECT_EQ(drawn.count(), 0);
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_EQ(updates.count(), 1);
  EXPECT_LE(drawn.count(), 1);
  EXPECT_EQ(updates.last(), (QList<QVariant>{300, 300}));
  EXPECT_TRUE(form.Fetch_ProgressBar->isVisible());
  EXPECT_EQ(form.Fetch_ProgressBar->text(), "300/300 parties");
  // The end hides the bar at once, a count still waiting included.
  Monitor().Progress("GRILLEFACTURES", 300, 300);
  Monitor().Answered("GRILLEFACTURES");
  EXPECT_EQ(updates.last(), (QList<QVariant>{0, 0}));
  EXPECT_FALSE(form.Fetch_ProgressBar->isVisible());
}

// Parts spread over most of a second, on synthetic time: the bar is drawn at most once a tenth
// of a second, never as a part comes, each time with the count of that moment, and the last
// part, come after the last drawing, is still shown.
TEST_F(MonthReport, PartsSpreadOverTimeRedrawTheBarOnceATenthOfASecondUpToTheLastCount) {
  PointAt(9);
  Clock();
  TLedraTVA_Form& form = Open();
  QSignalSpy drawn(form.Fetch_ProgressBar, &QProgressBar::valueChanged);
  QSignalSpy updates(&form.MonthReport(), &TMonthReport::ProgressChanged);
  Monitor().Requested("GRILLEFACTURES");
  QStringList shown;
  int lastCount = 0;
  for (int part = 1; part <= 300; ++part) {
    const int before = static_cast<int>(updates.count());
    Monitor().Progress("GRILLEFACTURES", part, 300);
    ASSERT_EQ(updates.count(), before) << "drawn as part " << part << " came";
    Clock().Advance(3);  // 300 parts over 0.9 s
    if (updates.count() > before) {
      const QList<QVariant> update = updates.last();
      ASSERT_EQ(update.at(1).toInt(), 300);
      EXPECT_EQ(update.at(0).toInt(), part) << "the count of the moment";
      EXPECT_GT(update.at(0).toInt(), lastCount);
      lastCount = update.at(0).toInt();
      shown << form.Fetch_ProgressBar->text();
    }
  }
  EXPECT_GE(updates.count(), 8);
  EXPECT_LE(updates.count(), 9);
  EXPECT_LT(lastCount, 300);
  Clock().Advance(TMonthReport::CONST_PROGRESS_MS);
  EXPECT_EQ(updates.last(), (QList<QVariant>{300, 300}));
  EXPECT_EQ(form.Fetch_ProgressBar->text(), "300/300 parties");
  EXPECT_TRUE(form.Fetch_ProgressBar->isVisible());
  EXPECT_EQ(drawn.count(), updates.count());
  EXPECT_EQ(shown.size() + 1, updates.count());
  Monitor().Answered("GRILLEFACTURES");
  EXPECT_FALSE(form.Fetch_ProgressBar->isVisible());
}
