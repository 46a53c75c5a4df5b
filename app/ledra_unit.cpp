#include "ledra_unit.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "lapp_info.h"
#include "lbig_block_allocator.h"
#include "lcommunicator_unit.h"
#include "lcsv_export.h"
#include "ldatetimepicker.h"
#include "lelided_label.h"
#include "lexport_journal.h"
#include "lfrench_format.h"
#include "lini_manager_unit.h"
#include "ljournal_window.h"
#include "lmemo.h"
#include "lmessagebox.h"
#include "lmonth_report.h"
#include "lmystringgrid_unit.h"
#include "lscript_save.h"
#include "lscript_template.h"
#include "lserver_dialog.h"
#include "lset_aside_window.h"
#include "lstring_manager_unit.h"
#include "ltextcodec.h"
#include "ltrace_unit.h"
#include "lwindow_placement.h"
#include "tludpcomponent.h"
#include "tstringgrid.h"
#include "ui_ledra_unit.h"

TLedraTVA_Form* LedraTVA_Form = nullptr;
TClientCommunicator* GestionComm = nullptr;
TMyStringGrid* myTransfert_Compta_StringGrid = nullptr;

namespace {

// Design size of the client area; the grid and the memo take whatever the user adds to it.
constexpr int kDesignWidth = 954;
constexpr int kDesignHeight = 594;
// The status line's strip along the bottom, under the grid and the memo.
constexpr int kStatusStrip = kDesignHeight - 568;
// Below this the labels of the top row would be cut and the grid and memo too small to use;
// above it each of them scrolls what it cannot show.
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 400;
constexpr int kJournalButtonWidth = 75;
// The memo never narrower than this when the window shrinks: the summary under it stays readable.
constexpr int kMinimumMemoWidth = 120;
// The sort arrow drawn in a title's right margin: its half-width, and the room it takes there.
constexpr int kArrowHalfWidth = 4;
constexpr int kArrowRoom = 2 * kArrowHalfWidth + 6;
// A company name of 170 letters pushed the amounts out of the grid: no column is fitted wider
// than 30 letters "x" (about 210 pixels at the usual font), which leaves the list's other
// columns in view in the narrowest window; a longer text is cut and shown whole in its tooltip.
constexpr int kMaxColumnChars = 30;

TLedraTVA_Form::TClock& Clock() {
  static TLedraTVA_Form::TClock clock;
  return clock;
}

TLedraTVA_Form::TStartOptions& StartOptions() {
  static TLedraTVA_Form::TStartOptions options;
  return options;
}

QString& JournalPathOverride() {
  static QString path;
  return path;
}

TSaveDialog::TFileNameProvider& FileNameProvider() {
  static TSaveDialog::TFileNameProvider provider;
  return provider;
}

// The two lists the server sends, told apart by their request word.
struct TListKind {
  const char* Id;
  const char* Titles;
  const char* NumberCol;
  TDocKind Kind;
  const char* SortCol;
};
constexpr TListKind kFactures{"GRILLEFACTURES", CONST_FACTURE_STRINGGRID_TITLES, "Facture", TDocKind::Facture, "Port"};
constexpr TListKind kAvoirs{"GRILLEAVOIRS", CONST_AVOIR_STRINGGRID_TITLES, "Avoir", TDocKind::Avoir, "Avoir"};

const TListKind* ListKindOf(const std::string& id) {
  if (id == kFactures.Id) return &kFactures;
  if (id == kAvoirs.Id) return &kAvoirs;
  return nullptr;
}

// Columns from the titles, one fixed numbering column in front.
void SetListColumns(TMyStringGrid& grid, const char* titles) {
  grid.SetColCount(SM->FieldCount(titles, ';') + 1);
  grid.SetFixedCols(1);
  grid.SetTitles(titles);
}

std::vector<std::string> SplitTitles(const char* titles) {
  std::vector<std::string> out;
  const std::string text = titles;
  size_t from = 0;
  for (size_t sep; (sep = text.find(';', from)) != std::string::npos; from = sep + 1)
    out.push_back(text.substr(from, sep - from));
  out.push_back(text.substr(from));
  return out;
}

// "novembre 2026", inside a sentence.
QString MonthInText(const QDate& month) {
  QString text = ToQString(FrenchMonthYear(month.month(), month.year()));
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

bool SameMonth(const QDate& a, const QDate& b) { return a.year() == b.year() && a.month() == b.month(); }

TLedraTVA_Form::TStatusTone ToneOf(TFetchMonitor::TTone tone) {
  switch (tone) {
    case TFetchMonitor::TTone::Warning:
      return TLedraTVA_Form::TStatusTone::Warning;
    case TFetchMonitor::TTone::Error:
      return TLedraTVA_Form::TStatusTone::Error;
    default:
      return TLedraTVA_Form::TStatusTone::Normal;
  }
}

}  // namespace

// --- The save dialog -----------------------------------------------------------------------

bool TSaveDialog::Execute() {
  const TFileNameProvider provider = FileNameProvider();
  FileName =
      provider ? provider(fParent) : ExecuteSaveFileDialog(fParent, Title, Filter, &FilterIndex, InitialDir, FileName);
  return !FileName.isEmpty();
}

TSaveDialog::TFileNameProvider TSaveDialog::SetFileNameProvider(TFileNameProvider provider) {
  return std::exchange(FileNameProvider(), std::move(provider));
}

// --- The window ----------------------------------------------------------------------------

TLedraTVA_Form::TClock TLedraTVA_Form::SetClock(TClock clock) { return std::exchange(Clock(), std::move(clock)); }

TLedraTVA_Form::TStartOptions TLedraTVA_Form::SetStartOptions(TStartOptions options) {
  return std::exchange(StartOptions(), std::move(options));
}

QString TLedraTVA_Form::SetJournalPath(QString path) { return std::exchange(JournalPathOverride(), std::move(path)); }

TLedraTVA_Form::TLedraTVA_Form(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TLedraTVA_Form>()) {
  ui->setupUi(this);
  move(68, 129);
  Button1 = ui->Button1;
  Button2 = ui->Button2;
  Button3 = ui->Button3;
  GenererScript_Button = ui->GenererScript_Button;
  Filtrer_Button = ui->Filtrer_Button;
  DateTimePicker1 = ui->DateTimePicker1;
  Label1 = ui->Label1;
  Label2 = ui->Label2;
  Label3 = ui->Label3;
  GestionUDP = new TLUDPComponent(this);
  SaveDialog1 = std::make_unique<TSaveDialog>(this);
  TransfertCompta_Memo = ui->TransfertCompta_Memo;
  MemoSetUp(TransfertCompta_Memo);
  StringGrid1 = ui->StringGrid1;
  Transfert_Compta_StringGrid = ui->Transfert_Compta_StringGrid;
  GridMemo_Splitter = ui->GridMemo_Splitter;
  ScriptSummary_Label = ui->ScriptSummary_Label;
  Status_Label = ui->Status_Label;
  Fetch_ProgressBar = ui->Fetch_ProgressBar;
  NouveauScript_Button = ui->NouveauScript_Button;
  ExporterCsv_Button = ui->ExporterCsv_Button;
  Ecartees_Button = ui->Ecartees_Button;
  ListMonth_Label = ui->ListMonth_Label;
  // Where the stored layout leaves room, inside the smallest window: the server beside
  // "Generer Script AV".
  Serveur_Button = new QPushButton(QStringLiteral("Serveur..."), this);
  Serveur_Button->setObjectName(QStringLiteral("Serveur_Button"));
  Serveur_Button->setGeometry(320, 40, 84, 25);
  Serveur_Button->setToolTip(QStringLiteral("Adresse et port du serveur de gestion"));
  APropos_Button = new QPushButton(QStringLiteral("À propos"), this);
  APropos_Button->setObjectName(QStringLiteral("APropos_Button"));
  APropos_Button->setGeometry(320, 40, 84, 25);
  // No room is left beside the stored layout for a second button: F1 opens the box.
  APropos_Button->hide();
  auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(about, &QShortcut::activated, APropos_Button, &QPushButton::click);
  Journal_Button = new QPushButton(QStringLiteral("&Journal"), this);
  Journal_Button->setObjectName(QStringLiteral("Journal_Button"));
  // At the right end of the row of added buttons; the list's month label gives it the room.
  Journal_Button->setGeometry(kDesignWidth - 2 - kJournalButtonWidth, 80, kJournalButtonWidth, 25);
  // Three lines between the instructions and the grid, centred on the buttons' row: the
  // narrowest window's other-month text needs them.
  ListMonth_Label->setGeometry(566, 69, kDesignWidth - 2 - kJournalButtonWidth - 6 - 566, 42);
  Journal_Button->setToolTip(QStringLiteral("Les scripts enregistrés et leurs documents"));
  connect(Journal_Button, &QPushButton::clicked, this, [this] { ShowJournal(); });
  connect(Serveur_Button, &QPushButton::clicked, this, [this] { OpenServerDialog(); });
  connect(APropos_Button, &QPushButton::clicked, this, [this] { ShowAbout(); });
  MoisChoisi_Label = ui->MoisChoisi_Label;
  // The stored layout's widths: the grid 728, the memo what is left beside the handle.
  GridMemo_Splitter->setStretchFactor(0, 1);
  GridMemo_Splitter->setStretchFactor(1, 0);
  // A handle wide enough to be seen and caught.
  GridMemo_Splitter->setHandleWidth(7);
  GridMemo_Splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: palette(mid); }"));
  GridMemo_Splitter->setSizes({728, GridMemo_Splitter->width() - 728 - GridMemo_Splitter->handleWidth()});
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  RestoreWindowState(this, GridMemo_Splitter);

  fSummaryTimer = new QTimer(this);
  fSummaryTimer->setSingleShot(true);
  fSummaryTimer->setInterval(300);
  connect(fSummaryTimer, &QTimer::timeout, this, [this] { UpdateScriptSummary(); });
  connect(TransfertCompta_Memo, &QPlainTextEdit::textChanged, fSummaryTimer, qOverload<>(&QTimer::start));
  connect(TransfertCompta_Memo, &QPlainTextEdit::modificationChanged, this, [this] { ShowScriptSummary(); });
  connect(NouveauScript_Button, &QPushButton::clicked, this, [this] { NouveauScript_ButtonClick(); });

  connect(Filtrer_Button, &QPushButton::clicked, this, [this] { Filtrer_ButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(GenererScript_Button, &QPushButton::clicked, this, [this] { GenererScript_ButtonClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Ecartees_Button, &QPushButton::clicked, this, [this] { ShowSetAside(); });
  connect(ExporterCsv_Button, &QPushButton::clicked, this, [this] { ExporterCsv_ButtonClick(); });
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](const QDate& date) { PickedDateChanged(date); });
  // Set before the grid wrapper takes the grid's events over; it keeps this as its chained handler.
  Transfert_Compta_StringGrid->OnDblClick = [this](TObject*) { Transfert_Compta_StringGridDblClick(); };

  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { ShowPickedMonth(); });
  SetUpKeyboard();

  // OnReceiveGestion reaches the window through the global, from FormCreate on.
  LedraTVA_Form = this;
  FormCreate();
  UpdateScriptSummary();
  ShowPickedMonth();
  // What to do first, unless start-up already had something to say (a month not over, a
  // server to set, a demonstration).
  if (Status_Label->text().isEmpty()) {
    SetStatus(
        QStringLiteral("Choisissez le mois, puis appuyez sur Maj + FA0 + Date (F5) pour ses factures, ou sur "
                       "Maj Avoirs pour ses avoirs"));
  }
}

TLedraTVA_Form::~TLedraTVA_Form() {
  if (LedraTVA_Form == this) LedraTVA_Form = nullptr;
  // The journal window reads the journal, which goes with the members, before the children.
  delete fJournalWindow.data();
  fScript.SetStore(nullptr);
  if (GestionComm == fGestionComm.get()) GestionComm = nullptr;
  if (myTransfert_Compta_StringGrid == fTransfertGrid.get()) myTransfert_Compta_StringGrid = nullptr;
  // The communicator stops its timers and lets go of the UDP component; the wrappers give
  // the grids their events back. The controls themselves go with the window.
  fGestionComm.reset();
  fBufferGrid.reset();
  fTransfertGrid.reset();
}

void TLedraTVA_Form::FormCreate() {
  const TStartOptions& options = StartOptions();
  const bool demo = !options.DemoAddress.empty();
  // A demonstration leaves the user's settings file unread.
  auto settings = demo ? nullptr : std::make_unique<TIniManager>(CONST_PARAMETRES_FILENAME);
  WireUp(settings.get());
  WireMonthReport();
  PresetMonth();
  LoadTemplate();
  OpenJournal(settings.get());
  if (demo) {
    setWindowTitle(windowTitle() + QStringLiteral(" (démonstration)"));
    SetStatus(
        QStringLiteral("Démonstration\u00A0: simulateur du serveur de gestion sur %1:%2, documents générés\u00A0; "
                       "Data/Parametres.ini n'est pas lu.")
            .arg(QString::fromStdString(fServer.Address))
            .arg(fServer.Port));
  }
  fAskServerOnShow = !HasServer() && options.AskServerAtStart;
  repaint();
  settings.reset();
}

void TLedraTVA_Form::OpenJournal(const TIniManager* settings) {
  const QString path = !JournalPathOverride().isEmpty() ? JournalPathOverride() : JournalFilePath(settings);
  fJournal = std::make_unique<TExportJournal>(path.toStdString());
  fScript.SetStore(fJournal.get());
  if (!fJournal->Available()) {
    SetStatus(ToQString(fJournal->Problem()), TStatusTone::Warning);
    return;
  }
  const TJournalRecovery recovery = fJournal->Recover();
  if (!recovery.Text.empty())
    SetStatus(ToQString(recovery.Text), recovery.Dropped > 0 ? TStatusTone::Warning : TStatusTone::Normal);
}

TJournalWindow* TLedraTVA_Form::JournalWindow() const { return fJournalWindow.data(); }

void TLedraTVA_Form::ShowJournal() {
  if (!fJournalWindow) {
    fJournalWindow = new TJournalWindow(fJournal.get(), this);
    connect(fJournalWindow, &TJournalWindow::ExportCancelled, this, [this] { JournalChanged(); });
  }
  fJournalWindow->Refresh();
  const bool opening = !fJournalWindow->isVisible();
  fJournalWindow->show();
  // Once shown, its layout has given it its real size.
  if (opening) PlaceOnScreen(fJournalWindow, this);
  fJournalWindow->raise();
  fJournalWindow->activateWindow();
}

void TLedraTVA_Form::WireUp(const TIniManager* settings) {
  // Called behind the wrapper's own handlers: the journal's marks over its painting and hints.
  Transfert_Compta_StringGrid->OnDrawCell = [this](TObject*, int32_t col, int32_t row, const TRect& rect,
                                                   TGridDrawState) {
    PaintRowMark(col, row, rect);
    PaintSortArrow(col, row, rect);
  };
  Transfert_Compta_StringGrid->OnMouseMove = [this](TObject*, TShiftState, int32_t x, int32_t y) {
    ShowRowMarkHint(x, y);
  };
  // Behind the wrapper's title-click sort.
  Transfert_Compta_StringGrid->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    GridMouseUp(x, y);
  };
  // Delete takes the row out, as a double-click does; in an open cell editor it stays the editor's.
  Transfert_Compta_StringGrid->OnKeyDown = [this](TObject*, int32_t& key, TShiftState shift) {
    if (key != Qt::Key_Delete || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
        Transfert_Compta_StringGrid->EditorMode())
      return;
    key = 0;
    RemoveCurrentRow();
  };
  fTransfertGrid = std::make_unique<TMyStringGrid>(Transfert_Compta_StringGrid, nullptr);
  myTransfert_Compta_StringGrid = fTransfertGrid.get();
  // Titles keep room for the sort arrow, so it never covers one.
  fTransfertGrid->SetColumnWidthLimits(kMaxColumnChars, kArrowRoom);
  SetListColumns(*fTransfertGrid, CONST_FACTURE_STRINGGRID_TITLES);

  fReport = std::make_unique<TMonthReport>(this);
  if (settings == nullptr) {
    SetServer({StartOptions().DemoAddress, StartOptions().DemoPort, {}});
  } else {
    SetServer(ReadServerSettings(*settings, CONST_PARAMETRES_FILENAME));
  }
}

void TLedraTVA_Form::SetServer(const TServerSettings& server) {
  fServer = server;
  // The old link lets go of the UDP component before the new one takes it. An unusable
  // server still gets its link (port 0), which reports that it cannot connect.
  GestionComm = nullptr;
  fGestionComm.reset();
  fGestionComm = std::make_unique<TClientCommunicator>(GestionUDP, server.Address, server.Port, &OnReceiveGestion, "");
  GestionComm = fGestionComm.get();
  fReport->Wire(fGestionComm.get(), server.Address, server.Port);
  // The room a large list's cells take is made while the list's other parts still come.
  fGestionComm->SetOnAnswerComing([this](const std::string& id, size_t bytes, std::string_view sample) {
    if (const TListKind* list = ListKindOf(id))
      BufferGrid().PrepareLoad(SM->FieldCount(list->Titles, ';') + 1, bytes, sample, ';');
  });
  // The heap a list's classification, shown grid and report take grows once in a session, at
  // its first list: its pages are made while the server prepares that answer, rather than one
  // fault at a time once it has come. Later lists find the heap grown.
  fGestionComm->SetOnRequestSent([](const std::string& id) {
    static bool warmed = false;
    if (warmed || ListKindOf(id) == nullptr) return;
    warmed = true;
    WarmHeap(CONST_LIST_HEAP_BYTES);
  });
  Filtrer_Button->setEnabled(server.Usable());
  Button1->setEnabled(server.Usable());
  if (!server.Usable()) {
    SetStatus(QStringLiteral(
                  "Aucun serveur de gestion utilisable\u00A0: %1. Corrigez avec le bouton «\u00A0Serveur...\u00A0».")
                  .arg(ToQString(server.Problem)),
              TStatusTone::Error);
  }
}

void TLedraTVA_Form::OpenServerDialog() {
  if (fServerDialog) {
    fServerDialog->raise();
    fServerDialog->activateWindow();
    return;
  }
  fServerDialog = new TServerSettingsDialog(this, QString::fromLatin1(CONST_PARAMETRES_FILENAME),
                                            QString::fromStdString(fServer.Address), fServer.Port);
  fServerDialog->setAttribute(Qt::WA_DeleteOnClose);
  TServerSettingsDialog* dialog = fServerDialog;
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    SetServer({dialog->Address().toStdString(), dialog->Port(), {}});
    SetStatus(QStringLiteral("Serveur de gestion\u00A0: %1:%2, enregistré dans %3")
                  .arg(dialog->Address())
                  .arg(dialog->Port())
                  .arg(QString::fromLatin1(CONST_PARAMETRES_FILENAME)));
  });
  // Window-modal without a nested loop: the link and the window's timers keep running.
  dialog->open();
}

TServerSettingsDialog* TLedraTVA_Form::ServerDialog() const { return fServerDialog.data(); }

void TLedraTVA_Form::ShowAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("À propos de Ledra"),
                  AboutText(QDir::currentPath(), DefaultJournalPath()), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TLedraTVA_Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!fAskServerOnShow) return;
  fAskServerOnShow = false;
  // Once the window is on screen, so the dialog has it to sit over.
  QTimer::singleShot(0, this, [this] {
    if (!HasServer()) OpenServerDialog();
  });
}

void TLedraTVA_Form::WireMonthReport() {
  fReport->SetToday([this] { return Today(); });
  connect(fReport.get(), &TMonthReport::StatusChanged, this,
          [this](const QString& text, TFetchMonitor::TTone tone, const QString& toolTip) {
            SetStatus(text, ToneOf(tone));
            Status_Label->setToolTip(toolTip);
          });
  Fetch_ProgressBar->setFormat(QStringLiteral("%v/%m parties"));
  connect(fReport.get(), &TMonthReport::ProgressChanged, this, [this](int received, int expected) {
    if (expected <= 0) {
      Fetch_ProgressBar->hide();
      return;
    }
    Fetch_ProgressBar->setRange(0, expected);
    Fetch_ProgressBar->setValue(received);
    if (!Fetch_ProgressBar->isVisible()) {
      Fetch_ProgressBar->show();
      Fetch_ProgressBar->raise();  // over the right end of the status line
    }
  });
  connect(fReport.get(), &TMonthReport::Reconciled, this, [this] {
    Ecartees_Button->setText(QStringLiteral("É&cartées (%1)").arg(fReport->Last().SetAside));
    RefreshJournalMarks();
    if (fSetAside)
      fSetAside->SetContent(fReport->SetAsideTitle(), fReport->SetAsideSummary(), fReport->Answer().Titles,
                            SetAsideRowsShown());
  });
}

QDate TLedraTVA_Form::Today() const { return (Clock() ? Clock()() : QDateTime::currentDateTime()).date(); }

void TLedraTVA_Form::PresetMonth() {
  DateTimePicker1->setDate(Today().addDays(-30));
  // The picker may have held that date already, with no change to tell.
  PickedDateChanged(DateTimePicker1->date());
}

void TLedraTVA_Form::LoadTemplate() {
  QString reason;
  if (!MemoLoadFromFile(TransfertCompta_Memo, QString::fromLatin1(CONST_MODELESCRIPTCOMPTA), &reason)) {
    M->Error(std::string("Le mod\xE8le du script (") + CONST_MODELESCRIPTCOMPTA +
             ") n'a pas pu \xEAtre lu\xA0: " + FromQString(reason) +
             ". Le script commence vide\xA0; remettez ce fichier dans le dossier Data de Ledra, puis relancez Ledra.");
  }
  fScript.SetTemplate(MemoLines(TransfertCompta_Memo));
  TransfertCompta_Memo->document()->setModified(false);
}

void TLedraTVA_Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The controls above the grid keep their places; the grid and the memo take the rest,
  // the status line runs along the bottom.
  const int w = std::max(width(), kMinimumWidth);
  const int h = std::max(height(), kMinimumHeight);
  const QList<int> before = GridMemo_Splitter->sizes();
  // From the sizes, not the widget: a split restored before the first resize already fits.
  const int oldWidth = before.size() == 2 ? before[0] + before[1] + GridMemo_Splitter->handleWidth() : 0;
  GridMemo_Splitter->setGeometry(8, 112, w - (kDesignWidth - 944), h - 112 - kStatusStrip);
  // A quarter of the width gained or lost goes to the grid, the rest to the memo, whose script
  // lines are long; the user's own split is otherwise kept.
  const int delta = GridMemo_Splitter->width() - oldWidth;
  // Only a shown window: the first resize after a restored split keeps that split.
  if (isVisible() && delta != 0 && before.size() == 2 && before[0] > 0 && before[1] > 0) {
    const int gridPart = delta / 4;
    const int memo = std::max(kMinimumMemoWidth, before[1] + delta - gridPart);
    const int grid = std::max(0, GridMemo_Splitter->width() - GridMemo_Splitter->handleWidth() - memo);
    GridMemo_Splitter->setSizes({grid, memo});
  }
  const int statusTop = h - kStatusStrip + 3;
  // The whole width: the bar, shown only while a request runs, lies over its right end then.
  Status_Label->setGeometry(8, statusTop, w - (kDesignWidth - 944), kStatusStrip - 6);
  Fetch_ProgressBar->setGeometry(w - (kDesignWidth - 800), statusTop, 150, kStatusStrip - 6);
  const int journalLeft = w - (kDesignWidth - 952) - kJournalButtonWidth;
  Journal_Button->setGeometry(journalLeft, 80, kJournalButtonWidth, 25);
  ListMonth_Label->setGeometry(566, 69, journalLeft - 6 - 566, 42);
}

void TLedraTVA_Form::closeEvent(QCloseEvent* event) {
  if (!MaySetScriptAside()) {
    event->ignore();
    return;
  }
  SaveWindowState(this, GridMemo_Splitter);
  QWidget::closeEvent(event);
}

void TLedraTVA_Form::SetStatus(const QString& text, TStatusTone tone) {
  Status_Label->setText(text);
  // A tooltip tells more about the line it came with, not about the next one.
  Status_Label->setToolTip(QString());
  QPalette palette = Status_Label->palette();
  const QColor color = tone == TStatusTone::Error     ? QColor(0xB0, 0x00, 0x20)
                       : tone == TStatusTone::Warning ? QColor(0xB0, 0x5A, 0x00)
                                                      : this->palette().color(QPalette::WindowText);
  palette.setColor(QPalette::WindowText, color);
  Status_Label->setPalette(palette);
}

// --- The keyboard --------------------------------------------------------------------------

void TLedraTVA_Form::SetUpKeyboard() {
  // The order of the month's work, then the added buttons, then the memo.
  QWidget* const order[] = {DateTimePicker1,
                            Filtrer_Button,
                            Button1,
                            Transfert_Compta_StringGrid,
                            GenererScript_Button,
                            Button2,
                            Button3,
                            NouveauScript_Button,
                            ExporterCsv_Button,
                            Ecartees_Button,
                            Serveur_Button,
                            Journal_Button,
                            APropos_Button,
                            TransfertCompta_Memo};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  DateTimePicker1->setFocus();
  // The memo stays editable, but Tab moves on as in a form: a tab typed into the script would
  // be typed into the ledger.
  TransfertCompta_Memo->setTabChangesFocus(true);

  const struct {
    QPushButton* button;
    const char* tip;
  } tips[] = {
      {Filtrer_Button, "Demande au serveur les factures et affiche celles du mois choisi (F5)"},
      {Button1, "Demande au serveur les avoirs et affiche ceux du mois choisi (F5 ensuite pour les redemander)"},
      {GenererScript_Button, "Ajoute au script un bloc de saisie par facture de la liste"},
      {Button2, "Ajoute au script un bloc de saisie par avoir de la liste"},
      {Button3, "Enregistre le script dans un fichier .au3 pour AutoIt (Ctrl+S)"},
      {NouveauScript_Button, "Remet le script au mod\xE8le seul (Ctrl+N)"},
      {ExporterCsv_Button,
       "Enregistre la liste affich\xE9"
       "e dans un fichier CSV pour un tableur"},
      {Ecartees_Button, "Montre les lignes de la r\xE9ponse qui ne sont pas dans la liste, avec la raison"},
      {APropos_Button,
       "Version de Ledra, dossier des donn\xE9"
       "es et journal des exports"},
  };
  for (const auto& t : tips) {
    t.button->setToolTip(ToQString(std::string(t.tip)));
    // Enter and the keypad's Enter press the button that has the focus, as Space does.
    t.button->setAutoDefault(true);
  }

  const struct {
    QKeySequence keys;
    std::function<void()> act;
  } shortcuts[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Button3->click(); }},
      {QKeySequence(Qt::Key_F5), [this] { FetchShownListAgain(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NouveauScript_Button->click(); }},
      // The memo keeps its own undo: it takes Ctrl+Z before the window when it has the focus.
      {QKeySequence(Qt::CTRL | Qt::Key_Z),
       [this] {
         if (focusWidget() == TransfertCompta_Memo) {
           TransfertCompta_Memo->undo();
         } else {
           UndoRemoval();
         }
       }},
  };
  for (const auto& s : shortcuts) connect(new QShortcut(s.keys, this), &QShortcut::activated, this, s.act);
}

void TLedraTVA_Form::FetchShownListAgain() {
  const bool avoirs =
      myTransfert_Compta_StringGrid != nullptr && myTransfert_Compta_StringGrid->FindColIndex(kAvoirs.NumberCol) >= 0;
  (avoirs ? Button1 : Filtrer_Button)->click();
}

void TLedraTVA_Form::ShowPickedMonth() {
  const QDate picked = DateTimePicker1->date();
  QString text = ToQString(FrenchMonthYear(picked.month(), picked.year()));
  // Named inside a sentence in French, so without a capital.
  if (!text.isEmpty()) text[0] = text[0].toLower();
  MoisChoisi_Label->setText(text);
}

// --- The lists -----------------------------------------------------------------------------

void TLedraTVA_Form::Filtrer_ButtonClick() {
  GestionComm->SendWithLengthManagement("", kFactures.Id);
  fReport->Requested(kFactures.Id);
}

void TLedraTVA_Form::Button1Click() {
  GestionComm->SendWithLengthManagement("", kAvoirs.Id);
  fReport->Requested(kAvoirs.Id);
}

void TLedraTVA_Form::Transfert_Compta_StringGridDblClick() { RemoveCurrentRow(); }

void OnReceiveGestion(const std::string& TheId, const std::string& TheMsg) {
  if (LedraTVA_Form != nullptr) LedraTVA_Form->ShowAnswer(TheId, TheMsg);
}

TMyStringGrid& TLedraTVA_Form::BufferGrid() {
  // One wrapper for every answer: a wrapper per answer would pile up over the hidden grid.
  if (!fBufferGrid) fBufferGrid = std::make_unique<TMyStringGrid>(StringGrid1, nullptr);
  return *fBufferGrid;
}

void TLedraTVA_Form::ShowAnswer(const std::string& TheId, const std::string& TheMsg) {
  // The month picked now, not when the request left.
  const QDate picked = DateTimePicker1->date();

  const TListKind* list = ListKindOf(TheId);
  if (list == nullptr) return;

  TMyStringGrid& buffer = BufferGrid();
  SetListColumns(buffer, list->Titles);
  // The body as the link holds it: the buffer's cells view it, where a copy would double the
  // memory a large answer takes.
  std::shared_ptr<const std::string> body = GestionComm != nullptr ? GestionComm->DeliveredBody() : nullptr;
  // The answer replaced goes after the new list's first paint: letting go of its megabytes
  // within the load only made the bookkeeper wait. The paint's request is queued at low
  // priority, before the one posted at the end of this handler.
  fLeavingBody = std::move(fShownBody);
  if (body && body.get() == &TheMsg) {
    buffer.LoadLinesFromText(body, ';', nullptr);
    fShownBody = body;
  } else {
    body = nullptr;
    buffer.LoadLinesFromString(TheMsg, ';', nullptr);
  }
  buffer.PrepareLoad(0, 0, {}, ';');  // room made ready for it and not taken goes

  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  SetListColumns(grid, list->Titles);
  const int32_t fixedRows = grid.GetFixedRows();
  grid.SetRowCount(fixedRows + 1);
  grid.SetRows(fixedRows, std::vector<std::string>(static_cast<size_t>(grid.GetColCount())));

  // The rows the classification lists, in the buffer's order; the answer keeps the others
  // for the reconciliation.
  TMonthAnswer answer;
  answer.Kind = list->Kind;
  answer.Month = picked.month();
  answer.Year = picked.year();
  answer.Titles = SplitTitles(list->Titles);
  TAnswerRows rows(answer);
  rows.Expect(static_cast<size_t>(std::max(0, buffer.GetRowCount() - buffer.GetFixedRows())));
  const auto fixedCols = static_cast<size_t>(std::max(0, buffer.GetFixedCols()));
  std::vector<int32_t> kept;
  // Read as views: the buffer's rows stay views of the answer's one copy.
  std::vector<std::string_view> cells;
  const auto bufferCol = [&](int32_t col) { return col < 0 ? -1 : static_cast<int32_t>(fixedCols) + col; };
  const int32_t numberCol = bufferCol(rows.NumberCol());
  const int32_t dateCol = bufferCol(rows.DateCol());
  for (int32_t i = buffer.GetFixedRows(); i < buffer.GetRowCount(); ++i) {
    if (rows.AddOtherMonth(StringGrid1->CellText(numberCol, i), StringGrid1->CellText(dateCol, i))) continue;
    buffer.GetRowTexts(i, cells);
    if (rows.Add(cells, fixedCols) == TRowClass::Listed) kept.push_back(i);
  }

  // The kept rows are written below the titles, then an empty row follows, whose refit sees
  // every text copied, so the column widths fit the list. Adding a row after each copied row
  // gives the same grid with a refit per row.
  if (!kept.empty()) {
    grid.SetRowCount(fixedRows + static_cast<int32_t>(kept.size()));
    for (size_t k = 0; k < kept.size(); ++k) {
      buffer.GetRowTexts(kept[k], cells);
      // Views of the answer too, where the buffer's are: the list's long texts are not copied.
      grid.SetRows(fixedRows + static_cast<int32_t>(k), std::span<const std::string_view>(cells), body);
    }
    grid.SetRowCount(grid.GetRowCount() + 1);
  }
  const int32_t last = grid.GetRowCount() - 1;
  if (grid.GetCellFromColName(list->NumberCol, last).empty()) grid.DeleteLine(last);

  grid.TrierColonne(list->SortCol);
  grid.SetRow(1);
  fRemoved.Clear();
  SortedOn(grid.FindColIndex(list->SortCol));
  fReport->SetOrder(SortOrderText());
  FindExportedAbsent(answer, list->NumberCol);
  fReport->AnswerListed(TheId, std::move(answer), GridRows(false));
  ShowListMonth();
  if (fLeavingBody) QCoreApplication::postEvent(this, new QEvent(LeavingBodyEvent()), Qt::LowEventPriority);
  emit AnswerShown(QString::fromLatin1(list->Id));
}

QEvent::Type TLedraTVA_Form::LeavingBodyEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void TLedraTVA_Form::customEvent(QEvent* event) {
  if (event->type() == LeavingBodyEvent()) fLeavingBody.reset();
  QWidget::customEvent(event);
}

std::vector<std::vector<std::string>> TLedraTVA_Form::GridRows(bool withTitles) const {
  TMyStringGrid& grid = *fTransfertGrid;
  const auto fixedCols = static_cast<size_t>(std::max(0, grid.GetFixedCols()));
  // A grid row without its fixed numbering column, read as views: reading the rows as strings
  // would turn each into strings of its own.
  std::vector<std::string_view> texts;
  const auto dataCells = [&](int32_t r) {
    grid.GetRowTexts(r, texts);
    return texts.size() <= fixedCols
               ? std::vector<std::string>{}
               : std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(fixedCols), texts.end());
  };
  std::vector<std::vector<std::string>> rows;
  if (withTitles) rows.push_back(dataCells(0));
  for (int32_t r = grid.GetFixedRows(); r < grid.GetRowCount(); ++r) {
    std::vector<std::string> cells = dataCells(r);
    // The empty rows before the first answer are no documents.
    if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) continue;
    rows.push_back(std::move(cells));
  }
  return rows;
}

// --- The list's month ------------------------------------------------------------------------

QDate TLedraTVA_Form::ListMonth() const {
  if (!fReport || !fReport->HasAnswer()) return DateTimePicker1->date();
  return QDate(fReport->Answer().Year, fReport->Answer().Month, 1);
}

bool TLedraTVA_Form::ListMatchesPickedMonth() const {
  return !fReport || !fReport->HasAnswer() || SameMonth(ListMonth(), DateTimePicker1->date());
}

void TLedraTVA_Form::PickedDateChanged(const QDate& date) {
  if (fPickedMonth.isValid() && SameMonth(fPickedMonth, date)) return;
  fPickedMonth = date;
  ShowListMonth();
  // Documents of a month still running may yet be issued: its list is not final.
  if (SameMonth(date, Today()))
    SetStatus(QStringLiteral("%1 n'est pas terminé").arg(ToQString(FrenchMonthYear(date.month(), date.year()))),
              TStatusTone::Warning);
}

void TLedraTVA_Form::ShowListMonth() {
  if (!fReport || !fReport->HasAnswer()) {
    ListMonth_Label->clear();
    return;
  }
  const bool matches = ListMatchesPickedMonth();
  // Short enough for two lines beside the buttons of the narrowest window.
  ListMonth_Label->setText(matches ? QStringLiteral("Liste des %1 de %2")
                                         .arg(fReport->Answer().Kind == TDocKind::Facture ? QStringLiteral("factures")
                                                                                          : QStringLiteral("avoirs"),
                                              MonthInText(ListMonth()))
                                   : QStringLiteral("Liste de %1\u00A0: le mois choisi est %2")
                                         .arg(MonthInText(ListMonth()), MonthInText(DateTimePicker1->date())));
  // The narrowest window may cut its last line.
  ListMonth_Label->setToolTip(ListMonth_Label->text());
  QPalette palette = ListMonth_Label->palette();
  palette.setColor(QPalette::WindowText,
                   matches ? this->palette().color(QPalette::WindowText) : QColor(0xB0, 0x5A, 0x00));
  ListMonth_Label->setPalette(palette);
  // Greyed, so that another month's rows are not taken for the month picked.
  if (matches) {
    Transfert_Compta_StringGrid->setGraphicsEffect(nullptr);
  } else if (Transfert_Compta_StringGrid->graphicsEffect() == nullptr) {
    auto* grey = new QGraphicsOpacityEffect(Transfert_Compta_StringGrid);
    grey->setOpacity(0.45);
    Transfert_Compta_StringGrid->setGraphicsEffect(grey);
  }
}

bool TLedraTVA_Form::MayGenerateFromList() {
  if (ListMatchesPickedMonth()) return true;
  const std::string listMonth = FromQString(MonthInText(ListMonth()));
  if (GoOnDespiteDuplicates(
          this,
          "La liste affich\xE9"
          "e est celle de " +
              listMonth + ", le mois choisi est " + FromQString(MonthInText(DateTimePicker1->date())) + ".",
          "G\xE9n\xE9rer quand m\xEAme", ("Le script saisirait les documents de " + listMonth + ".").c_str()))
    return true;
  SetStatus(QStringLiteral("Génération annulée\u00A0: rien n'a été ajouté au script"));
  return false;
}

QDate TLedraTVA_Form::ScriptMonth() const {
  // Blocks come from a list of a known month; the template alone takes the list's.
  return !fScript.Numbers().empty() && fScriptMonth.isValid() ? fScriptMonth : ListMonth();
}

// --- The rows set aside and the export -------------------------------------------------------

TSetAsideWindow* TLedraTVA_Form::SetAsideWindow() const { return fSetAside.data(); }

void TLedraTVA_Form::ShowSetAside() {
  if (!fSetAside) {
    fSetAside = new TSetAsideWindow(this);
    connect(fSetAside, &TSetAsideWindow::PutBackRequested, this,
            [this](const std::vector<std::vector<std::string>>& rows) { PutBackRows(rows); });
  }
  fSetAside->SetContent(fReport->SetAsideTitle(), fReport->SetAsideSummary(),
                        fReport->HasAnswer() ? fReport->Answer().Titles : std::vector<std::string>{},
                        fReport->HasAnswer() ? SetAsideRowsShown() : std::vector<TSetAsideRow>{});
  // Sized once, on first showing: afterwards the user's own size stands.
  const bool opening = !fSetAside->isVisible();
  if (opening) fSetAside->FitToContents();
  fSetAside->show();
  // Once shown, its layout has given it its real size.
  if (opening) PlaceOnScreen(fSetAside, this);
  fSetAside->raise();
  fSetAside->activateWindow();
}

void TLedraTVA_Form::ExporterCsv_ButtonClick() {
  const std::vector<std::vector<std::string>> rows = GridRows(true);
  const bool factures = rows.empty() || rows.front().empty() || rows.front().front() != "Avoir";
  const QDate month = ListMonth();
  const QString suggested = QString::fromLatin1(CsvDefaultName(factures, month.month(), month.year()).c_str());
  const QString path = AskCsvFileName(this, suggested);
  if (path.isEmpty()) return;
  QString reason;
  if (!WriteCsvFile(path, CsvText(rows), &reason)) {
    M->Error(
        "Le fichier CSV n'a pas \xE9t\xE9 \xE9"
        "crit dans " +
        FromQString(path) + "\xA0: " + FromQString(reason) +
        ". Choisissez un autre dossier (ou lib\xE9rez de la place sur le disque), puis recommencez.");
    return;
  }
  RememberCsvFolder(path);
  const int64_t documents = static_cast<int64_t>(rows.size()) - 1;
  SetStatus(QStringLiteral("%1 exportée%2 dans %3")
                .arg(ToQString(FrenchCount(documents, "ligne")), documents > 1 ? "s" : "",
                     QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// --- The script ----------------------------------------------------------------------------

void TLedraTVA_Form::GenererScript_ButtonClick() {
  if (!MayGenerateFromList()) return;
  const size_t before = fScript.Numbers().size();
  GenerateScript(TScriptKind::Facture);
  if (fScript.Numbers().size() != before) fScriptMonth = ListMonth();
}

void TLedraTVA_Form::Button2Click() {
  if (!MayGenerateFromList()) return;
  const size_t before = fScript.Numbers().size();
  GenerateScript(TScriptKind::Avoir);
  if (fScript.Numbers().size() != before) fScriptMonth = ListMonth();
}

namespace {
// The list's rows as the script reads them, each cell read where the grid keeps it: copying
// the cells of thousands of rows first took as long as writing the blocks, and reading them as
// strings turned every row of a list viewing its answer into strings of its own.
class TListRows {
public:
  TListRows(TMyStringGrid& grid, TScriptKind kind)
      : fGrid(grid),
        fNumberCol(grid.FindColIndex(ScriptNumberColumn(kind))),
        fDateCol(grid.FindColIndex("Date")),
        fClientCol(grid.FindColIndex("Client")),
        fSocieteCol(grid.FindColIndex("Societe")),
        fTotalCol(grid.FindColIndex("Total")),
        fFirst(grid.GetFixedRows()) {}

  bool HasNumbers() const { return fNumberCol >= 0; }
  size_t Count() const { return static_cast<size_t>(std::max(0, fGrid.GetRowCount() - fFirst)); }
  // Valid until the grid next changes.
  TScriptRowView operator()(size_t i) {
    fGrid.GetRowTexts(fFirst + static_cast<int32_t>(i), fCells);
    return {Cell(fNumberCol), Cell(fDateCol), Cell(fClientCol), Cell(fSocieteCol), Cell(fTotalCol)};
  }

private:
  std::string_view Cell(int32_t c) const {
    return c >= 0 && c < static_cast<int32_t>(fCells.size()) ? fCells[static_cast<size_t>(c)] : std::string_view();
  }

  TMyStringGrid& fGrid;
  const int32_t fNumberCol, fDateCol, fClientCol, fSocieteCol, fTotalCol, fFirst;
  std::vector<std::string_view> fCells;
};

TScriptGeneration GenerateFromList(const TScriptDocument& script, TMyStringGrid& grid, TScriptKind kind) {
  TListRows rows(grid, kind);
  if (!rows.HasNumbers()) return {};
  return script.Generate(kind, rows.Count(), [&](size_t i) { return rows(i); });
}
}  // namespace

bool TLedraTVA_Form::JournalInUse() const {
  // Only the window's own journal: another store set on the script is asked by generations alone.
  return fJournal && fJournal->Available() && &fScript.Store() == fJournal.get();
}

void TLedraTVA_Form::FindExportedAbsent(const TMonthAnswer& answer, const std::string& numberTitle) {
  fExportedAbsent.clear();
  if (!JournalInUse()) return;
  const auto title = std::find(answer.Titles.begin(), answer.Titles.end(), numberTitle);
  if (title == answer.Titles.end()) return;
  const auto numberCol = static_cast<size_t>(title - answer.Titles.begin());
  // Every number the answer holds for its month, listed or set aside: only a document gone from
  // the server's list is absent.
  std::vector<std::string> numbers;
  numbers.reserve(answer.Rows.size());
  for (const std::vector<std::string>& row : answer.Rows)
    if (numberCol < row.size()) numbers.push_back(row[numberCol]);
  const bool factures = answer.Kind == TDocKind::Facture;
  const std::vector<TJournalDocument> absent = fJournal->ExportedAbsent(
      factures ? TExportDocument::TKind::Facture : TExportDocument::TKind::Avoir, answer.Month, answer.Year, numbers);
  for (const TJournalDocument& d : absent) {
    TSetAsideRow row;
    row.Cells.resize(answer.Titles.size());
    auto put = [&](const std::string& columnTitle, const std::string& value) {
      const auto at = std::find(answer.Titles.begin(), answer.Titles.end(), columnTitle);
      if (at != answer.Titles.end()) row.Cells[static_cast<size_t>(at - answer.Titles.begin())] = value;
    };
    put(numberTitle, d.Document.Number);
    put("Date", d.Document.Date);
    put("Client", d.Document.Client);
    put("Societe", d.Document.Societe);
    put("Total", d.Document.Total);
    row.Reason = std::string(factures ? "export\xE9"
                                        "e le "
                                      : "export\xE9 le ") +
                 d.SavedAt.substr(0, 10) + " dans " +
                 FromQString(QFileInfo(QString::fromStdString(d.Path)).fileName()) +
                 (factures ? ", absente de la r\xE9ponse" : ", absent de la r\xE9ponse");
    fExportedAbsent.push_back(std::move(row));
  }
}

void TLedraTVA_Form::JournalChanged() {
  if (!fReport->HasAnswer()) return;
  const TScriptKind kind = fReport->Answer().Kind == TDocKind::Facture ? TScriptKind::Facture : TScriptKind::Avoir;
  FindExportedAbsent(fReport->Answer(), ScriptNumberColumn(kind));
  RefreshJournalMarks(false);
  if (fSetAside)
    fSetAside->SetContent(fReport->SetAsideTitle(), fReport->SetAsideSummary(), fReport->Answer().Titles,
                          SetAsideRowsShown());
}

std::vector<TSetAsideRow> TLedraTVA_Form::SetAsideRowsShown() const {
  std::vector<TSetAsideRow> rows = fReport->Last().SetAsideRows;
  rows.insert(rows.end(), fExportedAbsent.begin(), fExportedAbsent.end());
  return rows;
}

void TLedraTVA_Form::RefreshJournalMarks(bool showSplit) {
  fRowMarks.clear();
  fMarkNumberCol = -1;
  if (JournalInUse() && fReport->HasAnswer()) {
    const bool factures = fReport->Answer().Kind == TDocKind::Facture;
    const TScriptKind kind = factures ? TScriptKind::Facture : TScriptKind::Avoir;
    // The same documents, read the same way, as a generation of this list would look up.
    TListRows rows(*myTransfert_Compta_StringGrid, kind);
    const std::vector<TExportDocument> documents =
        rows.HasNumbers() ? TScriptDocument::Documents(kind, rows.Count(), [&](size_t i) { return rows(i); })
                          : std::vector<TExportDocument>();
    const std::vector<TExportMatch> matches = fJournal->Lookup(documents);
    fMarkNumberCol = myTransfert_Compta_StringGrid->FindColIndex(ScriptNumberColumn(kind));
    bool known = !fExportedAbsent.empty();
    for (size_t i = 0; i < matches.size() && i < documents.size(); ++i) {
      const TExportMatch& m = matches[i];
      if (m.State == TExportMatch::TState::New) continue;
      known = true;
      const QString file = QFileInfo(QString::fromStdString(m.File)).fileName();
      const QString date = ToQString(m.ExportedAt);
      TRowMark mark;
      mark.Modified = m.State == TExportMatch::TState::Modified;
      mark.Text = mark.Modified
                      ? QStringLiteral("Modifié%1 depuis l'export du %2 dans %3\u00A0: corrigez l'écriture à la main")
                            .arg(factures ? "e" : "", date, file)
                      : QStringLiteral("Exporté%1 le %2 dans %3").arg(factures ? "e" : "", date, file);
      fRowMarks[documents[i].Number] = std::move(mark);
    }
    // A journal that knows none of them has nothing to add.
    const std::string split =
        JournalSplitText(factures ? TExportDocument::TKind::Facture : TExportDocument::TKind::Avoir, matches,
                         static_cast<int64_t>(fExportedAbsent.size()));
    if (showSplit && known && !split.empty()) {
      // Added to the reconciliation's line, keeping its colour; the tooltip tells it too.
      Status_Label->setText(Status_Label->text() + QStringLiteral("\u00A0; ") + ToQString(split));
      Status_Label->setToolTip(Status_Label->toolTip() + QStringLiteral("\n") + ToQString(split));
    }
  }
  Transfert_Compta_StringGrid->viewport()->update();
}

QString TLedraTVA_Form::RowMarkText(int32_t row) const {
  if (fMarkNumberCol < 0 || fRowMarks.empty() || !myTransfert_Compta_StringGrid) return {};
  if (row < myTransfert_Compta_StringGrid->GetFixedRows() || row >= myTransfert_Compta_StringGrid->GetRowCount())
    return {};
  const auto found = fRowMarks.find(NumberKey(myTransfert_Compta_StringGrid->GetCell(fMarkNumberCol, row)));
  return found == fRowMarks.end() ? QString() : found->second.Text;
}

void TLedraTVA_Form::PaintRowMark(int32_t ACol, int32_t ARow, const TRect& ARect) {
  if (fRowMarks.empty() || fMarkNumberCol < 0 || !myTransfert_Compta_StringGrid) return;
  if (ARow < myTransfert_Compta_StringGrid->GetFixedRows() || ACol < myTransfert_Compta_StringGrid->GetFixedCols())
    return;
  QPainter* painter = Transfert_Compta_StringGrid->Canvas()->Painter();
  if (!painter) return;
  const auto found = fRowMarks.find(NumberKey(myTransfert_Compta_StringGrid->GetCell(fMarkNumberCol, ARow)));
  if (found == fRowMarks.end()) return;
  // A tint the text shows through: green for entered, orange for changed since.
  const QColor tint = found->second.Modified ? QColor(255, 140, 0, 70) : QColor(0, 150, 60, 40);
  const QRect rect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  painter->fillRect(rect, tint);
  if (ACol == myTransfert_Compta_StringGrid->GetFixedCols())
    painter->fillRect(QRect(rect.left(), rect.top(), 4, rect.height()), tint.darker(150).rgb());
}

void TLedraTVA_Form::ShowRowMarkHint(int32_t X, int32_t Y) {
  if (fRowMarks.empty()) return;
  int32_t col = -1, row = -1;
  Transfert_Compta_StringGrid->MouseToCell(X, Y, col, row);
  const QString text = RowMarkText(row);
  if (text.isEmpty()) return;
  // Before the wrapper's own hint for the cell, which it set just before (a long text whole).
  std::string hint = FromQString(text);
  const std::string& cell = Transfert_Compta_StringGrid->Hint();
  if (col >= 0 && !cell.empty()) hint += "\n" + cell;
  Transfert_Compta_StringGrid->SetHint(hint);
}

void TLedraTVA_Form::GenerateScript(TScriptKind kind) {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  // A list without the number column is told once, and no block with an empty number is written.
  auto column = [&](const char* title) { return grid.FindColIndex(title); };
  const int32_t numberCol = column(ScriptNumberColumn(kind));
  if (numberCol < 0) {
    M->Error(MissingColumnMessage(kind));
    return;
  }
  TScriptGeneration generation = GenerateFromList(fScript, grid, kind);
  if (generation.Empty()) {
    SetStatus(ToQString(EmptyListMessage(kind)), TStatusTone::Warning);
    return;
  }
  const size_t generated = generation.Numbers.size();
  if (!MayAddExported(&generation)) {
    SetStatus(QStringLiteral("Génération annulée\u00A0: rien n'a été ajouté au script"));
    return;
  }
  const int64_t skipped = static_cast<int64_t>(generated - generation.Numbers.size());
  if (generation.Empty()) {
    SetStatus(QStringLiteral("Rien n'a été ajouté au script\u00A0: %1 déjà exporté%2 ignoré%2")
                  .arg(skipped)
                  .arg(skipped > 1 ? "s" : ""));
    return;
  }

  // A hand edit the summary has not read yet is read now, on the memo before the new blocks:
  // afterwards the summary only adds what the generation appends, and the memo of thousands of
  // lines is not read again.
  if (fSummaryTimer->isActive()) UpdateScriptSummary();
  const TDuplicateNumbers duplicates = fScript.Duplicates(generation);
  int64_t leftOut = 0;
  if (!duplicates.Empty()) {
    switch (AskAboutDuplicates(this, DuplicatesQuestion(duplicates), DuplicatesDetail(duplicates))) {
      case TDuplicateAnswer::Cancel:
        SetStatus(QStringLiteral("Génération annulée\u00A0: rien n'a été ajouté au script"));
        return;
      case TDuplicateAnswer::Anyway:
        break;
      case TDuplicateAnswer::WithoutDuplicates: {
        const size_t all = generation.Numbers.size();
        generation = fScript.WithoutDuplicates(generation);
        leftOut = static_cast<int64_t>(all - generation.Numbers.size());
        if (generation.Empty()) {
          SetStatus(QStringLiteral("Rien n'a été ajouté\u00A0: tous ces documents sont déjà dans le script"));
          return;
        }
        break;
      }
    }
  }

  const int64_t added = static_cast<int64_t>(generation.Numbers.size());
  std::string message = GeneratedMessage(kind, added, generation.WithoutNumber);
  if (leftOut > 0)
    message +=
        "\xA0; " + FrenchCount(leftOut, "doublon") + (leftOut > 1 ? " laiss\xE9s" : " laiss\xE9") + " de c\xF4t\xE9";
  if (skipped > 0)
    message += "\xA0; " + FrenchCount(skipped, "d\xE9j\xE0 export\xE9") + (skipped > 1 ? " ignor\xE9s" : " ignor\xE9");
  // The new blocks are shown rather than the template's first lines. The status and the summary
  // are told before the memo's new end is painted: that first picture is the whole outcome.
  MemoAppendLinesShowingEnd(TransfertCompta_Memo, generation.Lines, [&] {
    SetStatus(ToQString(message), generation.WithoutNumber > 0 ? TStatusTone::Warning : TStatusTone::Normal);
    fScript.Added(generation);
    ShowScriptSummary();
    // A summary on more lines makes the memo shorter: its end stays in view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    TransfertCompta_Memo->ensureCursorVisible();
    RepaintNow({TransfertCompta_Memo, ScriptSummary_Label, Status_Label});
  });
  // Reading a memo of thousands of blocks again would double the generation's time.
  fSummaryTimer->stop();
}

void TLedraTVA_Form::RepaintNow(std::initializer_list<QWidget*> widgets) {
  if (!isVisible()) return;
  QRegion region;
  for (QWidget* w : widgets)
    if (w->isVisible()) region += QRect(w->mapTo(this, QPoint(0, 0)), w->size());
  repaint(region);
}

bool TLedraTVA_Form::MayAddExported(TScriptGeneration* generation) {
  const std::string question = ExportedInGenerationQuestion(*generation);
  if (question.empty()) return true;
  const int answer = AskQuestion(this, ToQString(question),
                                 {{QStringLiteral("Ignorer les documents déjà exportés"), QMessageBox::AcceptRole},
                                  {QStringLiteral("Tout ajouter"), QMessageBox::DestructiveRole},
                                  {QStringLiteral("Annuler"), QMessageBox::RejectRole}},
                                 0, QMessageBox::Warning,
                                 QStringLiteral("Les ajouter encore les ferait saisir deux fois en comptabilité\u00A0; "
                                                "«\u00A0Ignorer\u00A0» n'ajoute que les nouveaux."));
  if (answer == 2 || answer < 0) return false;
  if (answer == 1) return true;
  // Modified ones too: entered once already, they need a correcting entry, not a second one.
  std::vector<bool> drop(generation->Documents.size(), false);
  for (size_t i = 0; i < drop.size() && i < generation->Matches.size(); ++i)
    drop[i] = generation->Matches[i].State != TExportMatch::TState::New;
  *generation = TScriptDocument::Without(*generation, drop);
  return true;
}

void TLedraTVA_Form::Button3Click() { SaveScript(); }

bool TLedraTVA_Form::SaveScript() {
  const std::vector<std::string> memoLines = MemoLines(TransfertCompta_Memo);
  if (const std::optional<TTemplateChange> change = FindTemplateChange(fScript.TemplateLines(), memoLines);
      change && !GoOnDespiteTemplateChange(this, TemplateChangeQuestion(*change), TemplateChangeDetail(*change))) {
    SetStatus(QStringLiteral("Enregistrement annulé\u00A0: le modèle du script a été modifié"), TStatusTone::Warning);
    return false;
  }
  const TScriptSave save = TScriptDocument::PrepareSave(memoLines);
  if (!save.Repeated.empty() &&
      !GoOnDespiteDuplicates(this, RepeatedInScriptQuestion(save.Repeated), "Enregistrer quand m\xEAme",
                             "Le script les saisirait plusieurs fois en comptabilit\xE9.")) {
    return false;
  }
  if (fJournal && !fJournal->Available() &&
      !GoOnDespiteDuplicates(
          this, "Le journal est indisponible\xA0: ce script ne sera pas not\xE9. Enregistrer quand m\xEAme\xA0?",
          "Enregistrer quand m\xEAme",
          "Une prochaine g\xE9n\xE9ration ne saura pas que ses documents sont d\xE9j\xE0 export\xE9s.")) {
    return false;
  }

  const QDate picked = ScriptMonth();
  SaveDialog1->Filter = {QString::fromLatin1(CONST_SCRIPT_FILTER_AUTOIT), QString::fromLatin1(CONST_SCRIPT_FILTER_ALL)};
  SaveDialog1->FilterIndex = 0;
  SaveDialog1->Title = QStringLiteral("Enregistrer le script");
  SaveDialog1->InitialDir = RememberedScriptFolder();
  SaveDialog1->FileName = QString::fromStdString(TScriptDocument::ProposedName(save, picked.year(), picked.month()));
  if (!SaveDialog1->Execute()) return false;

  const QString path = QDir::toNativeSeparators(QFileInfo(SaveDialog1->FileName).absoluteFilePath());
  std::string reason;
  const TScriptDocument::TExportOutcome outcome = fScript.Export(
      FromQString(path), save,
      [this](std::string* why) {
        QString error;
        if (MemoSaveToFile(TransfertCompta_Memo, SaveDialog1->FileName, &error)) return true;
        *why = FromQString(error);
        return false;
      },
      &reason);
  switch (outcome) {
    case TScriptDocument::TExportOutcome::NotRecorded:
      M->Error("Le script n'a pas \xE9t\xE9 enregistr\xE9\xA0: le journal des exports n'a pas pu noter cet export (" +
               reason +
               "). Rien n'a \xE9t\xE9 \xE9"
               "crit dans " +
               FromQString(path) +
               ". Appuyez de nouveau sur SAVE quand le journal est disponible (voyez la ligne d'\xE9tat).");
      return false;
    case TScriptDocument::TExportOutcome::NotWritten:
      M->Error("Le script n'a pas \xE9t\xE9 enregistr\xE9 dans " + FromQString(path) + "\xA0: " + reason +
               ". Choisissez un autre dossier (ou lib\xE9rez de la place sur le disque), puis appuyez de nouveau sur "
               "SAVE.");
      return false;
    case TScriptDocument::TExportOutcome::SavedUnconfirmed:
      M->Error("Le script est enregistr\xE9 dans " + FromQString(path) +
               ", mais le journal des exports n'a pas pu le noter (" + reason +
               ")\xA0: ses documents ne seront pas reconnus comme d\xE9j\xE0 export\xE9s.");
      break;
    case TScriptDocument::TExportOutcome::Saved:
      break;
  }
  RememberScriptFolder(SaveDialog1->FileName);
  JournalChanged();
  fSummaryTimer->stop();
  TransfertCompta_Memo->document()->setModified(false);
  SetStatus(QStringLiteral("Script enregistré\u00A0: %1 %2").arg(path, ToQString(ScriptCountsText(save.Content))));
  ShowScriptSummary();
  return true;
}

bool TLedraTVA_Form::HasUnsavedBlocks() const {
  return TransfertCompta_Memo->document()->isModified() && !ReadScriptContent(MemoLines(TransfertCompta_Memo)).Empty();
}

bool TLedraTVA_Form::MaySetScriptAside() {
  if (!HasUnsavedBlocks()) return true;
  const TSaveAnswer answer =
      AskSaveScript(this, ToQString(ScriptCountsText(ReadScriptContent(MemoLines(TransfertCompta_Memo)))));
  if (answer == TSaveAnswer::Save) return SaveScript();
  return answer == TSaveAnswer::Discard;
}

void TLedraTVA_Form::NouveauScript_ButtonClick() {
  if (!MaySetScriptAside()) return;
  MemoSetLines(TransfertCompta_Memo, fScript.TemplateLines());
  TransfertCompta_Memo->document()->setModified(false);
  SetStatus(QStringLiteral("Nouveau script\u00A0: le modèle seul"));
  UpdateScriptSummary();
}

void TLedraTVA_Form::UpdateScriptSummary() { UpdateScriptSummary(MemoLines(TransfertCompta_Memo)); }

void TLedraTVA_Form::UpdateScriptSummary(const std::vector<std::string>& memoLines) {
  fSummaryTimer->stop();
  fScript.Read(memoLines);
  ShowScriptSummary();
}

void TLedraTVA_Form::ShowScriptSummary() {
  // A narrow memo wraps the line after a comma or the colon, or before a total, never inside an
  // amount or a count. Its longest piece is the label's least width: a longer one would make the
  // splitter narrow the grid as soon as a month's total grew.
  QString text = ToQString(fScript.SummaryText(!TransfertCompta_Memo->document()->isModified()));
  text.replace(u' ', QChar::Nbsp)
      .replace(QStringLiteral(",\u00A0"), QStringLiteral(", "))
      .replace(QStringLiteral(":\u00A0"), QStringLiteral(": "))
      .replace(QStringLiteral("\u00A0("), QStringLiteral(" ("));
  ScriptSummary_Label->setText(text);
}

// --- The order shown and the rows removed ----------------------------------------------------

void TLedraTVA_Form::SortedOn(int32_t col) {
  fSortCol = col;
  fSortAscending = myTransfert_Compta_StringGrid->SensTri();
  Transfert_Compta_StringGrid->viewport()->update();
}

std::string TLedraTVA_Form::SortOrderText() const {
  if (fSortCol < 0) return {};
  return OrderText(myTransfert_Compta_StringGrid->GetCell(fSortCol, 0), fSortAscending);
}

void TLedraTVA_Form::GridMouseUp(int32_t X, int32_t Y) {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  int32_t col = -1, row = -1;
  grid.MouseToCell(X, Y, col, row);
  // The cells whose click the wrapper has just sorted on.
  if (row < 0 || row >= grid.GetFixedRows() || col < grid.GetFixedCols()) return;
  SortedOn(col);
  if (fReport->HasAnswer()) fReport->OrderChanged(SortOrderText());
}

void TLedraTVA_Form::PaintSortArrow(int32_t ACol, int32_t ARow, const TRect& ARect) {
  if (ACol != fSortCol || fSortCol < 0 || !myTransfert_Compta_StringGrid ||
      ARow >= myTransfert_Compta_StringGrid->GetFixedRows())
    return;
  TCanvas* canvas = Transfert_Compta_StringGrid->Canvas();
  QPainter* painter = canvas->Painter();
  if (!painter) return;
  // A small triangle in the title's right margin, pointing up for ascending as in a header view;
  // the title, drawn again with the brush and font the wrapper left, moves aside for it.
  constexpr int kHalfWidth = kArrowHalfWidth;
  constexpr int kHeight = 4;
  constexpr int kRoom = kArrowRoom;
  const std::string title = myTransfert_Compta_StringGrid->GetCell(ACol, ARow);
  canvas->FillRect(ARect);
  const int32_t x = std::max(ARect.Left + 2, (ARect.Left + ARect.Right - kRoom - canvas->TextWidth(title)) / 2);
  canvas->TextRect(ARect, x, (ARect.Top + ARect.Bottom - canvas->TextHeight(title)) / 2, title);
  const int cx = ARect.Right - 4 - kHalfWidth;
  const int top = (ARect.Top + ARect.Bottom - kHeight) / 2;
  const int bottom = top + kHeight;
  const QPolygon arrow =
      fSortAscending ? QPolygon({QPoint(cx - kHalfWidth, bottom), QPoint(cx + kHalfWidth, bottom), QPoint(cx, top)})
                     : QPolygon({QPoint(cx - kHalfWidth, top), QPoint(cx + kHalfWidth, top), QPoint(cx, bottom)});
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(palette().color(QPalette::WindowText));
  painter->drawPolygon(arrow);
  painter->restore();
}

std::string TLedraTVA_Form::NumberOfRow(const std::vector<std::string>& dataCells) const {
  const std::vector<std::string>& titles = fReport->Answer().Titles;
  const auto at =
      std::find(titles.begin(), titles.end(), fReport->Answer().Kind == TDocKind::Facture ? "Facture" : "Avoir");
  const auto col = static_cast<size_t>(at - titles.begin());
  return col < dataCells.size() ? SM->MonTrim(dataCells[col], ' ') : std::string();
}

void TLedraTVA_Form::RemoveCurrentRow() {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  const int32_t row = grid.GetRow();
  const int32_t fixedRows = grid.GetFixedRows();
  if (row < fixedRows || row >= grid.GetRowCount()) return;
  if (!fReport->HasAnswer()) {
    // The empty rows before any answer: nothing to put back.
    grid.DeleteLine(row);
    return;
  }
  const std::span<const std::string> view = grid.GetRowView(row);
  const auto fixedCols = std::min(view.size(), static_cast<size_t>(std::max(0, grid.GetFixedCols())));
  std::vector<std::string> cells(view.begin() + static_cast<std::ptrdiff_t>(fixedCols), view.end());
  const std::string number = NumberOfRow(cells);
  fRemoved.Removed(std::move(cells), row - fixedRows);
  grid.DeleteLine(row);
  fReport->RowsChanged(GridRows(false), RemovedText(fReport->Answer().Kind, number));
}

std::string TLedraTVA_Form::PutBackInGrid(const TRemovedRows::TRow& removed) {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  const int32_t fixedRows = grid.GetFixedRows();
  const int32_t fixedCols = std::max(0, grid.GetFixedCols());
  const int32_t target = fixedRows + std::clamp(removed.Place, 0, grid.GetRowCount() - fixedRows);
  grid.SetRowCount(grid.GetRowCount() + 1);
  for (int32_t r = grid.GetRowCount() - 1; r > target; --r) grid.SetRows(r, grid.GetRows(r - 1));
  std::vector<std::string> cells(static_cast<size_t>(fixedCols));
  cells.insert(cells.end(), removed.Cells.begin(), removed.Cells.end());
  grid.SetRows(target, cells);
  grid.NumeroterLignes();
  grid.SetRow(target);
  return NumberOfRow(removed.Cells);
}

void TLedraTVA_Form::UndoRemoval() {
  const std::optional<TRemovedRows::TRow> row = fRemoved.TakeLast();
  if (!row || !fReport->HasAnswer()) return;
  const std::string number = PutBackInGrid(*row);
  fReport->RowsChanged(GridRows(false), PutBackText(fReport->Answer().Kind, {number}));
}

void TLedraTVA_Form::PutBackRows(const std::vector<std::vector<std::string>>& rows) {
  if (!fReport->HasAnswer()) return;
  std::vector<std::string> numbers;
  for (const auto& cells : rows)
    if (const std::optional<TRemovedRows::TRow> row = fRemoved.Take(cells)) numbers.push_back(PutBackInGrid(*row));
  if (!numbers.empty()) fReport->RowsChanged(GridRows(false), PutBackText(fReport->Answer().Kind, numbers));
}
