// The window's job end to end: the real window in a temporary working folder, the real
// management-server simulator on loopback UDP, driven by clicks and waited on with deadlines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <filesystem>
#include <functional>
#include <memory>

#include "lcommunicator_unit.h"
#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "link_test_support.h"
#include "lmemo.h"
#include "lmystringgrid_unit.h"
#include "manual_clock.h"
#include "modal_driver.h"
#include "served_window_test.h"
#include "tludpcomponent.h"
#include "tstringgrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDeadlineMs = 10000;

const std::string kTemplate = "; modele\r\nFunc EntreDate($d)\r\nEndFunc\r\n";

// Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids
const std::string kFactures =
    "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5\n"
    "FA12346;03/03/2024;0430;BETA SAS;10,00;12,00;1,00;0,5\n"
    "FA12347;28/02/2023;0931;GAMMA;10,00;12,00;3,00;0,5\n"
    "FA01234;10/02/2024;0933;DELTA;10,00;12,00;4,00;0,5\n"
    " FA22222 ;20/02/2024;0931;EPSILON;20,00;24,00;2,00;1,0\n"
    "FA12349;5/2/2024;0520;ZETA;1,00;1,20;0,50;0,1\n"
    "FA33333;01/02/2024;0598;ETA;50,00;60,00;10,00;2,0\n"
    "FA44444;29/02/2024;0707;THETA;1,00;1,20;0,00;0,1\n"
    "FA54321;12/03/2024;0715;IOTA;5,00;6,00;7,00;1,0\n";

// Avoir;Date;Client;Societe;Total
const std::string kAvoirs =
    "AV1234;11/02/2024;0931;BETA SAS;20,00\n"
    "AV12;12/02/2024;0520;X;1,00\n"
    "AV123;10/02/2024;0520;ALPHA SARL;50,00\n"
    "AV12345;13/02/2024;0520;Y;1,00\n"
    "AV0999;14/02/2024;0934;ZULU;3,00\n"
    "AV555;15/03/2024;0520;W;1,00\n";

// Calls `seen` for each event of `type` that `target` receives, before the target handles it.
class EventWatch : public QObject {
public:
  EventWatch(QObject* target, QEvent::Type type, std::function<void()> seen)
      : fTarget(target), fType(type), fSeen(std::move(seen)) {
    fTarget->installEventFilter(this);
  }
  ~EventWatch() override { fTarget->removeEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == fType) fSeen();
    return false;
  }

private:
  QObject* fTarget;
  QEvent::Type fType;
  std::function<void()> fSeen;
};

class EndToEnd : public ServedWindowTest {
protected:
  void SetUp() override {
    ServedWindowTest::SetUp();
    WriteTemplate(kTemplate);
    fDir.Write("factures.txt", kFactures);
    fDir.Write("avoirs.txt", kAvoirs);
  }

  using ServedWindowTest::StartSimulator;
  // The invoices and credit notes of the fixture.
  void StartSimulator() { StartSimulator({"--factures", Path("factures.txt"), "--avoirs", Path("avoirs.txt")}); }

  // Opens the window shown, as the user sees it.
  TLedraTVA_Form& Open() {
    WindowTest::Open().show();
    return *fForm;
  }

  // Presses a request button and waits for its answer to be shown.
  bool Request(QPushButton* button) { return RequestAnswer(*fForm, button, kDeadlineMs); }

  TMyStringGrid& Grid() { return *myTransfert_Compta_StringGrid; }
  std::vector<std::string> Column(const std::string& title) {
    std::vector<std::string> cells;
    for (int32_t r = Grid().GetFixedRows(); r < Grid().GetRowCount(); ++r)
      cells.push_back(Grid().GetCellFromColName(title, r));
    return cells;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int32_t c = Grid().GetFixedCols(); c < Grid().GetColCount(); ++c) titles.push_back(Grid().GetCell(c, 0));
    return titles;
  }
  std::vector<std::string> MemoAfterTemplate() {
    std::vector<std::string> lines = MemoLines(fForm->TransfertCompta_Memo);
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(SplitTextLines(kTemplate).size()));
    return lines;
  }
};

const std::vector<std::string> kInvoiceTitles = {"Facture",    "Date",  "Client", "Societe",
                                                 "Sous-Total", "Total", "Port",   "Poids"};
const std::vector<std::string> kAvoirTitles = {"Avoir", "Date", "Client", "Societe", "Total"};

std::vector<std::string> Block(TScriptKind kind, const char* date, const char* number, const char* societe,
                               const char* client, const char* total) {
  return ScriptBlock(kind, date, number, societe, client, total);
}

}  // namespace

// --- Start-up wiring --------------------------------------------------------------------

TEST_F(EndToEnd, StartsWithTheInvoiceTitlesAndFourEmptyRows) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  EXPECT_TRUE(fBoxes.Texts().empty());
  EXPECT_EQ(Grid().GetColCount(), 9);
  EXPECT_EQ(Grid().GetFixedCols(), 1);
  EXPECT_EQ(Grid().GetRowCount(), 5);
  EXPECT_EQ(Titles(), kInvoiceTitles);
  EXPECT_EQ(Column("Facture"), std::vector<std::string>(4, ""));
  EXPECT_EQ(form.DateTimePicker1->date(), QDate(2024, 2, 9));

  // Before any answer the four empty rows enter nothing: the script gets no block of empty
  // texts, not even the leading empty line, and the status line says why.
  form.GenererScript_Button->click();
  EXPECT_TRUE(MemoAfterTemplate().empty());
  EXPECT_EQ(form.Status_Label->text(), "Aucune facture à transcrire\u00A0: la liste est vide");
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(EndToEnd, SettingsFaultsShowTheirBoxesInOrderAndTheWindowStillOpens) {
  const std::string badFile = "Ini_Manager_Unit:LoadFromFile:Bad filename : ./Data/Parametres.ini";
  const std::string emptyFile = "Ini_Manager_Unit:LoadFromFile:Fichier ini vide";
  const std::string getInt = "Ini_Manager_Unit:TIniManager:GetInt:Can't Find general GestionServerPort";
  const std::string noLink = "error on connection";
  const struct {
    const char* name;
    const char* settings;  // null: no file
    std::vector<std::string> boxes;
    // What the status line names for the user to fix; empty: the server is usable.
    std::vector<const char*> fix;
  } cases[] = {
      {"missing file", nullptr, {badFile, getInt, noLink}, {"./Data/Parametres.ini", "introuvable"}},
      {"empty file",
       "",
       {emptyFile, getInt, noLink},
       {"./Data/Parametres.ini", "GestionServerPort", "GestionServerIP"}},
      {"garbage", "\x01\xFF\xFE garbage\n#%&\n", {getInt, noLink}, {"GestionServerPort", "GestionServerIP"}},
      {"port not a number",
       "[general]\nGestionServerIP=127.0.0.1\nGestionServerPort=abc\n",
       {getInt, noLink},
       {"./Data/Parametres.ini", "GestionServerPort", "abc"}},
      {"port missing", "[general]\nGestionServerIP=127.0.0.1\n", {getInt, noLink}, {"GestionServerPort", "manque"}},
      {"address missing",
       "[general]\nGestionServerPort=5000\n",
       {noLink},
       {"./Data/Parametres.ini", "GestionServerIP"}},
      {"good settings", "[general]\nGestionServerIP=127.0.0.1\nGestionServerPort=5000\n", {}, {}},
  };
  // Synthetic time: a second of connection checks and send ticks passes at once.
  ManualClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(fDir.File("Data/Parametres.ini"), ec);
    if (c.settings) WriteSettings(c.settings);
    fBoxes.Clear();
    fForm.reset();
    TLedraTVA_Form& form = Open();
    EXPECT_EQ(fBoxes.Texts(), c.boxes);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Titles(), kInvoiceTitles);
    // Without a usable server the request buttons stay off and the status line, in red, says
    // which key of which file to fix.
    EXPECT_EQ(form.Filtrer_Button->isEnabled(), c.fix.empty());
    EXPECT_EQ(form.Button1->isEnabled(), c.fix.empty());
    const QString status = form.Status_Label->text();
    for (const char* part : c.fix) EXPECT_TRUE(status.contains(part)) << part << " in " << status.toStdString();
    if (!c.fix.empty()) {
      EXPECT_EQ(form.Status_Label->palette().color(QPalette::WindowText), QColor(0xB0, 0x00, 0x20));
    }
    // Without a server a press sends nothing; no further box comes either way.
    form.Filtrer_Button->click();
    if (!c.fix.empty()) {
      EXPECT_EQ(form.Status_Label->text(), status);
    }
    // Watched past a connection retry (every second) and many send ticks (every 100 ms).
    clock.Advance(1300);
    QCoreApplication::processEvents();
    EXPECT_EQ(fBoxes.Texts(), c.boxes);
  }
  fForm.reset();  // its timers go before the clock
}

// A port beyond 16 bits once went to its low 16 bits (99999 to 34463), to whatever listened
// there; now it is refused and named, and nothing is sent.
TEST_F(EndToEnd, PortOutsideTheUdpRangeIsRefusedAndNamed) {
  StartSimulator();
  // The simulator listens on the low 16 bits of the first one.
  const std::string cases[] = {std::to_string(fSimulator->Port() + 65536), "99999", "0", "-1"};
  for (const std::string& port : cases) {
    SCOPED_TRACE(port);
    WriteSettings("[general]\nGestionServerIP=127.0.0.1\nGestionServerPort=" + port + "\n");
    fBoxes.Clear();
    fForm.reset();
    TLedraTVA_Form& form = Open();
    EXPECT_FALSE(form.HasServer());
    EXPECT_FALSE(form.Filtrer_Button->isEnabled());
    EXPECT_FALSE(form.Button1->isEnabled());
    const QString status = form.Status_Label->text();
    for (const std::string& part :
         {std::string("GestionServerPort"), port, std::string("./Data/Parametres.ini"), std::string("1 à 65535")})
      EXPECT_TRUE(status.contains(QString::fromStdString(part))) << part << " in " << status.toStdString();
    EXPECT_EQ(fBoxes.Texts(), std::vector<std::string>{"error on connection"});
    QSignalSpy shown(&form, &TLedraTVA_Form::AnswerShown);
    form.Filtrer_Button->click();
    form.Button1->click();
    EXPECT_FALSE(shown.wait(500));
  }
}

// --- The lists ----------------------------------------------------------------------------

TEST_F(EndToEnd, InvoicesOfThePickedMonthWithValidNumbersSortedOnPort) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  EXPECT_EQ(Titles(), kInvoiceTitles);
  EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA44444", " FA22222 ", "FA12345", "FA33333"}));
  EXPECT_EQ(Column("Port"), (std::vector<std::string>{"0,00", "2,00", "5,00", "10,00"}));
  EXPECT_EQ(Grid().GetRows(3), (std::vector<std::string>{"3", "FA12345", "15/02/2024", "0520", "ALPHA SARL", "100,00",
                                                         "120,50", "5,00", "1,5"}));
  EXPECT_EQ(Grid().GetRow(), 1);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

// A new answer replaces the list on show: the bytes of the one it replaced, which the hidden
// grid's cells viewed, go once the new list has been painted, not within its handling, and
// they do go; the new answer's stay.
TEST_F(EndToEnd, TheAnswerReplacedGoesOnceTheNewListIsPainted) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::vector<std::weak_ptr<const std::string>> bodies;
  bool keptThroughTheHandling = false;
  QObject::connect(&form, &TLedraTVA_Form::AnswerShown, &form, [&] {
    bodies.emplace_back(GestionComm->DeliveredBody());
    if (bodies.size() == 2) keptThroughTheHandling = !bodies[0].expired();
  });
  int paintsWithTheOldBody = 0;
  int paints = 0;
  EventWatch watch(form.Transfert_Compta_StringGrid->viewport(), QEvent::Paint, [&] {
    if (bodies.size() != 2) return;
    ++paints;
    if (!bodies[0].expired()) ++paintsWithTheOldBody;
  });
  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(keptThroughTheHandling);
  ASSERT_TRUE(WaitUntil([&] { return bodies[0].expired(); }, kDeadlineMs));
  EXPECT_GE(paintsWithTheOldBody, 1) << "the new list painted before it went; paints: " << paints;
  EXPECT_FALSE(bodies[1].expired());
}

TEST_F(EndToEnd, TheMonthIsReadWhenTheAnswerArrives) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  QSignalSpy shown(&form, &TLedraTVA_Form::AnswerShown);
  form.Filtrer_Button->click();
  // The month changes after the request has left, before its answer is handled.
  form.DateTimePicker1->setDate(QDate(2024, 3, 20));
  ASSERT_TRUE(shown.wait(kDeadlineMs));
  EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA12346", "FA54321"}));
}

TEST_F(EndToEnd, DoubleClickRemovesADataRowButNotATitle) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(Request(form.Filtrer_Button));
  TStringGrid* grid = form.Transfert_Compta_StringGrid;
  auto doubleClick = [&](int32_t col, int32_t row) {
    // What the window system delivers for a double click: a click, then the double click.
    const TRect r = grid->CellRect(col, row);
    const QPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
  };
  doubleClick(2, 2);
  EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA44444", "FA12345", "FA33333"}));
  // On the "Date" title the click sorts on that column and the double click removes nothing;
  // on a row number nothing at all happens.
  doubleClick(2, 0);
  doubleClick(0, 1);
  EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA33333", "FA12345", "FA44444"}));
  EXPECT_EQ(Grid().GetCell(0, 3), "3");

  // The removed row is gone from the script too.
  form.GenererScript_Button->click();
  std::vector<std::string> expected{""};
  for (const auto& b : {Block(TScriptKind::Facture, "01/02/2024", "FA33333", "ETA", "0598", "60,00"),
                        Block(TScriptKind::Facture, "15/02/2024", "FA12345", "ALPHA SARL", "0520", "120,50"),
                        Block(TScriptKind::Facture, "29/02/2024", "FA44444", "THETA", "0707", "1,20")})
    expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(MemoAfterTemplate(), expected);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(EndToEnd, InvoiceScriptTwiceThenSave) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  form.GenererScript_Button->click();
  {
    // The second time the script already holds these documents: the user adds them anyway.
    BoxAnswerer user({"Ajouter quand même"});
    form.GenererScript_Button->click();
    EXPECT_EQ(user.Seen().size(), 1u);
  }

  std::vector<std::string> series{""};
  for (const auto& b : {Block(TScriptKind::Facture, "29/02/2024", "FA44444", "THETA", "0707", "1,20"),
                        Block(TScriptKind::Facture, "20/02/2024", "FA22222", "EPSILON", "0931", "24,00"),
                        Block(TScriptKind::Facture, "15/02/2024", "FA12345", "ALPHA SARL", "0520", "120,50"),
                        Block(TScriptKind::Facture, "01/02/2024", "FA33333", "ETA", "0598", "60,00")})
    series.insert(series.end(), b.begin(), b.end());
  std::vector<std::string> expected = series;
  expected.insert(expected.end(), series.begin(), series.end());
  EXPECT_EQ(MemoAfterTemplate(), expected);
  // Listed as " FA22222 ": written as the number check reads it.
  EXPECT_EQ(expected[9], "EntreNumFact(\"FA22222\")");
  EXPECT_EQ(expected[12], "EntreSomme(\"24,00\")");
  EXPECT_EQ(expected[13], "ContrepartCompteBrouillard(707920)");

  // Cancel writes nothing; a confirmed name gets the memo, CR LF after every line. Each SAVE
  // first asks about the documents entered twice.
  BoxAnswerer user({"Enregistrer quand même", "Enregistrer quand même"});
  const auto before = std::distance(fs::directory_iterator(fDir.Path()), fs::directory_iterator());
  TSaveDialog::SetFileNameProvider([](QWidget*) { return QString(); });
  form.Button3->click();
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir.Path()), fs::directory_iterator()), before);

  const fs::path target = fDir.File("saisie fevrier.au3");
  TSaveDialog::SetFileNameProvider([&](QWidget*) { return QString::fromStdString(target.string()); });
  form.Button3->click();
  std::string bytes = kTemplate;
  for (const std::string& l : expected) bytes += l + "\r\n";
  EXPECT_EQ(ReadFileBytes(target), bytes);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(EndToEnd, CreditNotesThenInvoicesSwitchTheTitles) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Button1));
  EXPECT_EQ(Titles(), kAvoirTitles);
  EXPECT_EQ(Grid().GetColCount(), 6);
  EXPECT_EQ(Column("Avoir"), (std::vector<std::string>{"AV123", "AV0999", "AV1234"}));

  form.Button2->click();
  std::vector<std::string> expected{""};
  for (const auto& b : {Block(TScriptKind::Avoir, "10/02/2024", "AV123", "ALPHA SARL", "0520", "50,00"),
                        Block(TScriptKind::Avoir, "14/02/2024", "AV0999", "ZULU", "0934", "3,00"),
                        Block(TScriptKind::Avoir, "11/02/2024", "AV1234", "BETA SAS", "0931", "20,00")})
    expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(MemoAfterTemplate(), expected);
  EXPECT_EQ(expected[5], "EntreSommeAvoir(\"50,00\")");

  // The invoice script on the credit-note list: one box says why, and nothing is added (no
  // box per row, no block with an empty number).
  fBoxes.Clear();
  form.GenererScript_Button->click();
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(fBoxes.Texts()[0], Cp1252("La liste affichée ne contient pas de colonne Facture\u00A0: affichez les "
                                      "factures avec Maj + FA0 + Date avant "
                                      "de générer leur script."));
  EXPECT_EQ(MemoAfterTemplate(), expected);

  fBoxes.Clear();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  EXPECT_EQ(Titles(), kInvoiceTitles);
  EXPECT_EQ(Column("Facture").size(), 4u);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(EndToEnd, MalformedOrEmptyAnswerLeavesTheTitleRowOnly) {
  fDir.Write("neuf.txt", "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5;9");
  fDir.Write("vide.txt", "");
  StartSimulator({"--answer", "GRILLEFACTURES=" + Path("neuf.txt"), "--answer", "GRILLEAVOIRS=" + Path("vide.txt")});
  TLedraTVA_Form& form = Open();

  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(fBoxes.Texts()[0], "TMyStringGrid.LoadLinesFromString:  9  doit etre multiple de  8");
  EXPECT_EQ(Grid().GetRowCount(), 1);
  EXPECT_EQ(Titles(), kInvoiceTitles);

  fBoxes.Clear();
  ASSERT_TRUE(Request(form.Button1));
  EXPECT_TRUE(fBoxes.Texts().empty());
  EXPECT_EQ(Grid().GetRowCount(), 1);
  EXPECT_EQ(Titles(), kAvoirTitles);

  // An empty list adds nothing, not even the leading empty line.
  form.Button2->click();
  EXPECT_TRUE(MemoAfterTemplate().empty());
  EXPECT_EQ(form.Status_Label->text(), "Aucun avoir à transcrire\u00A0: la liste est vide");
}

// The list before a malformed answer leaves nothing behind: no row in the grid, none set aside.
TEST_F(EndToEnd, AMalformedAnswerAfterAListLeavesNothingOfIt) {
  fDir.Write(
      "deux.txt",
      "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5;FA1234;16/02/2024;0931;BETA SAS;1,00;1,20;0,00;1");
  fDir.Write("neuf.txt", "FA12346;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5;9");
  StartSimulator({"--answer", "GRILLEFACTURES=" + Path("deux.txt"), "--answer", "GRILLEFACTURES=" + Path("neuf.txt")});
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(Column("Facture"), (std::vector<std::string>{"FA12345"}));
  ASSERT_EQ(form.Ecartees_Button->text(), "É&cartées (1)");
  ASSERT_TRUE(fBoxes.Texts().empty());

  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(fBoxes.Texts().size(), 1u);
  EXPECT_EQ(fBoxes.Texts()[0], "TMyStringGrid.LoadLinesFromString:  9  doit etre multiple de  8");
  EXPECT_EQ(Grid().GetRowCount(), 1);
  EXPECT_EQ(form.Ecartees_Button->text(), "É&cartées (0)");
}

TEST_F(EndToEnd, NoMatchingRowClearsAnEarlierList) {
  StartSimulator();
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(Grid().GetRowCount(), 5);
  form.DateTimePicker1->setDate(QDate(2022, 1, 1));
  ASSERT_TRUE(Request(form.Filtrer_Button));
  EXPECT_EQ(Grid().GetRowCount(), 1);
  EXPECT_TRUE(fBoxes.Texts().empty());
}

TEST_F(EndToEnd, AGridLeftWithoutDataRowsCanLoseTheFocusWithoutABox) {
  fDir.Write("une.txt", "FA12345;15/02/2024;0520;ALPHA SARL;100,00;120,50;5,00;1,5");
  StartSimulator({"--answer", "GRILLEFACTURES=" + Path("une.txt")});
  TLedraTVA_Form& form = Open();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  TStringGrid* grid = form.Transfert_Compta_StringGrid;
  const struct {
    const char* name;
    std::function<void()> emptyTheGrid;
  } cases[] = {
      {"the last row double-clicked away",
       [&] {
         form.DateTimePicker1->setDate(QDate(2024, 2, 1));
         ASSERT_TRUE(Request(form.Filtrer_Button));
         ASSERT_EQ(Grid().GetRowCount(), 2);
         const TRect r = grid->CellRect(1, 1);
         const QPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
         QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
       }},
      {"an answer without a row of the month",
       [&] {
         form.DateTimePicker1->setDate(QDate(2022, 1, 1));
         ASSERT_TRUE(Request(form.Filtrer_Button));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid->setFocus();
    c.emptyTheGrid();
    ASSERT_EQ(Grid().GetRowCount(), 1);
    ASSERT_TRUE(grid->hasFocus());
    // Pressing a button takes the focus from the grid, which recolours its current cell.
    fBoxes.Clear();
    QTest::mouseClick(form.GenererScript_Button, Qt::LeftButton);
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_TRUE(fBoxes.Texts().empty()) << fBoxes.Texts().front();
  }
}

TEST_F(EndToEnd, QuotesAndLineBreaksInACellCannotBreakTheScript) {
  fDir.Write("piege.txt", "FA12345;15/02/2024;0520;Le \"Bon\"\r\nCoin\");100,00;Run(\"calc.exe\");0,00;1,5");
  StartSimulator({"--answer", "GRILLEFACTURES=" + Path("piege.txt")});
  TLedraTVA_Form& form = Open();
  ASSERT_TRUE(Request(form.Filtrer_Button));
  ASSERT_EQ(Column("Societe"), std::vector<std::string>{"Le \"Bon\"\r\nCoin\")"});
  form.GenererScript_Button->click();
  const std::vector<std::string> lines = MemoAfterTemplate();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "EntreLib(\"Le \"\"Bon\"\"  Coin\"\")\")");
  EXPECT_EQ(lines[4], "EntreCompte(\"0520\",\"Le \"\"Bon\"\"  Coin\"\")\")");
  EXPECT_EQ(lines[5], "EntreSomme(\"Run(\"\"calc.exe\"\")\")");

  const fs::path target = fDir.File("script.au3");
  TSaveDialog::SetFileNameProvider([&](QWidget*) { return QString::fromStdString(target.string()); });
  form.Button3->click();
  EXPECT_EQ(SplitTextLines(ReadFileBytes(target)).size(), SplitTextLines(kTemplate).size() + 8);
}

// A list nobody asked for never replaces the grid: not from another port of the server's
// host, not from the server before any request, not under another identifier; the list
// asked for is shown.
TEST_F(EndToEnd, AnswersNobodyAskedForNeverReachTheGrid) {
  QUdpSocket server;  // plays the server, to send what it likes from the server's own port
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  QUdpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
  WriteSettings("[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(server.localPort()) +
                "\r\n");
  TLedraTVA_Form& form = Open();
  QSignalSpy shown(&form, &TLedraTVA_Form::AnswerShown);
  const QHostAddress window(QHostAddress::LocalHost);
  const quint16 windowPort = form.GestionUDP->LocalPort();
  const QByteArray list("GRILLEFACTURES;FA12345;15/02/2024;0520;A;1;2;3;4");

  stranger.writeDatagram(list, window, windowPort);
  ASSERT_TRUE(WaitUntil([&] { return form.GestionUDP->ForeignCount() == 1; }, kDeadlineMs));
  server.writeDatagram(list, window, windowPort);
  ASSERT_TRUE(WaitUntil([&] { return GestionComm->UnrequestedCount() == 1; }, kDeadlineMs));
  EXPECT_EQ(shown.count(), 0);
  EXPECT_EQ(Column("Facture"), std::vector<std::string>(4, ""));

  form.Filtrer_Button->click();
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingDatagrams(); }, kDeadlineMs));
  const QNetworkDatagram request = server.receiveDatagram();
  EXPECT_EQ(request.data(), QByteArray("GRILLEFACTURES;"));
  const auto reply = [&](const QByteArray& bytes) {
    server.writeDatagram(bytes, request.senderAddress(), static_cast<quint16>(request.senderPort()));
  };
  reply("GRILLEAVOIRS;AV1234;11/02/2024;0931;BETA SAS;20,00");
  reply("AUTRE;FA12345;15/02/2024;0520;A;1;2;3;4");
  reply(list);
  ASSERT_TRUE(shown.wait(kDeadlineMs));
  EXPECT_EQ(GestionComm->UnrequestedCount(), 3u);
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.at(0).at(0).toString(), "GRILLEFACTURES");
  EXPECT_EQ(Titles(), kInvoiceTitles);
  EXPECT_EQ(Column("Facture"), std::vector<std::string>{"FA12345"});
  EXPECT_TRUE(fBoxes.Texts().empty());
}
