#include "ledra_unit.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QResizeEvent>
#include <QTimer>
#include <utility>

#include "lapp_info.h"
#include "lcommunicator_unit.h"
#include "ldatetimepicker.h"
#include "lini_manager_unit.h"
#include "lmemo.h"
#include "lmonth_report.h"
#include "lmystringgrid_unit.h"
#include "lscript_save.h"
#include "lserver_dialog.h"
#include "lstring_manager_unit.h"
#include "ltextcodec.h"
#include "ltrace_unit.h"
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

TLedraTVA_Form::TClock& Clock() {
  static TLedraTVA_Form::TClock clock;
  return clock;
}

TLedraTVA_Form::TStartOptions& StartOptions() {
  static TLedraTVA_Form::TStartOptions options;
  return options;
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
  TTypesSimples NumberCheck;
  const char* SortCol;
};
constexpr TListKind kFactures{"GRILLEFACTURES", CONST_FACTURE_STRINGGRID_TITLES, "Facture", tsFactureNumber, "Port"};
constexpr TListKind kAvoirs{"GRILLEAVOIRS", CONST_AVOIR_STRINGGRID_TITLES, "Avoir", tsAvoirNumber, "Avoir"};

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

}  // namespace

// --- The entry script ----------------------------------------------------------------------

std::string CompteFromClient(const std::string& clientCode) {
  static const char* const k707910[] = {"0520", "0430", "0598", "0707", "0715", "0833", "0296"};
  static const char* const k707920[] = {"0931", "0933", "0934"};
  for (const char* c : k707910)
    if (clientCode == c) return "707910";
  for (const char* c : k707920)
    if (clientCode == c) return "707920";
  return "707900";
}

std::string AutoItString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::vector<std::string> ScriptBlock(TScriptKind kind, const std::string& date, const std::string& number,
                                     const std::string& societe, const std::string& client,
                                     const std::string& total) {
  const std::string lib = AutoItString(societe);
  return {
      "EntreDate(" + AutoItString(date) + ")",
      "EntreNumFact(" + AutoItString(number) + ")",
      "EntreLib(" + lib + ")",
      "EntreCompte(" + AutoItString(client) + "," + lib + ")",
      (kind == TScriptKind::Facture ? "EntreSomme(" : "EntreSommeAvoir(") + AutoItString(total) + ")",
      "ContrepartCompteBrouillard(" + CompteFromClient(client) + ")",
      "",
  };
}

// --- The save dialog -----------------------------------------------------------------------

bool TSaveDialog::Execute() {
  const TFileNameProvider provider = FileNameProvider();
  FileName = provider ? provider(fParent)
                      : ExecuteSaveFileDialog(fParent, Title, Filter, &FilterIndex, InitialDir, FileName);
  return !FileName.isEmpty();
}

TSaveDialog::TFileNameProvider TSaveDialog::SetFileNameProvider(TFileNameProvider provider) {
  return std::exchange(FileNameProvider(), std::move(provider));
}

// --- The window ----------------------------------------------------------------------------

TLedraTVA_Form::TClock TLedraTVA_Form::SetClock(TClock clock) {
  return std::exchange(Clock(), std::move(clock));
}

TLedraTVA_Form::TStartOptions TLedraTVA_Form::SetStartOptions(TStartOptions options) {
  return std::exchange(StartOptions(), std::move(options));
}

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
  // Where the stored layout leaves room, inside the smallest window: the server beside the
  // request buttons, "A propos" at the right end of the bottom row.
  Serveur_Button = new QPushButton(QStringLiteral("Serveur..."), this);
  Serveur_Button->setObjectName(QStringLiteral("Serveur_Button"));
  Serveur_Button->setGeometry(272, 10, 99, 25);
  Serveur_Button->setToolTip(QStringLiteral("Adresse et port du serveur de gestion"));
  APropos_Button = new QPushButton(QStringLiteral("A propos"), this);
  APropos_Button->setObjectName(QStringLiteral("APropos_Button"));
  APropos_Button->setGeometry(717, 80, 75, 25);
  connect(Serveur_Button, &QPushButton::clicked, this, [this] { OpenServerDialog(); });
  connect(APropos_Button, &QPushButton::clicked, this, [this] { ShowAbout(); });
  // The stored layout's widths: the grid 728, the memo what is left beside the handle.
  GridMemo_Splitter->setStretchFactor(0, 1);
  GridMemo_Splitter->setStretchFactor(1, 0);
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
  // Set before the grid wrapper takes the grid's events over; it keeps this as its chained handler.
  Transfert_Compta_StringGrid->OnDblClick = [this](TObject*) { Transfert_Compta_StringGridDblClick(); };

  // OnReceiveGestion reaches the window through the global, from FormCreate on.
  LedraTVA_Form = this;
  FormCreate();
  UpdateScriptSummary();
}

TLedraTVA_Form::~TLedraTVA_Form() {
  if (LedraTVA_Form == this) LedraTVA_Form = nullptr;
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
  PresetMonth();
  LoadTemplate();
  if (demo) {
    setWindowTitle(windowTitle() + QStringLiteral(" (demonstration)"));
    SetStatus(QStringLiteral("Demonstration : simulateur du serveur de gestion sur %1:%2, documents generes ; "
                             "Data/Parametres.ini n'est pas lu.")
                  .arg(QString::fromStdString(fServer.Address))
                  .arg(fServer.Port));
  }
  fAskServerOnShow = !HasServer() && options.AskServerAtStart;
  repaint();
  settings.reset();
}

void TLedraTVA_Form::WireUp(const TIniManager* settings) {
  fTransfertGrid = std::make_unique<TMyStringGrid>(Transfert_Compta_StringGrid, nullptr);
  myTransfert_Compta_StringGrid = fTransfertGrid.get();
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
  Filtrer_Button->setEnabled(server.Usable());
  Button1->setEnabled(server.Usable());
  if (!server.Usable()) {
    SetStatus(QStringLiteral("Aucun serveur de gestion utilisable : %1. Corrigez avec le bouton \"Serveur...\".")
                  .arg(QString::fromStdString(server.Problem)),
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
    SetStatus(QStringLiteral("Serveur de gestion : %1:%2, enregistre dans %3")
                  .arg(dialog->Address())
                  .arg(dialog->Port())
                  .arg(QString::fromLatin1(CONST_PARAMETRES_FILENAME)));
  });
  // Window-modal without a nested loop: the link and the window's timers keep running.
  dialog->open();
}

TServerSettingsDialog* TLedraTVA_Form::ServerDialog() const { return fServerDialog.data(); }

void TLedraTVA_Form::ShowAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("A propos de Ledra"),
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

void TLedraTVA_Form::PresetMonth() {
  const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
  DateTimePicker1->setDate(now.date().addDays(-30));
}

void TLedraTVA_Form::LoadTemplate() {
  QString reason;
  if (!MemoLoadFromFile(TransfertCompta_Memo, QString::fromLatin1(CONST_MODELESCRIPTCOMPTA), &reason)) {
    M->Error("TLedraTVA_Form.FormCreate : impossible de lire le modele de script", CONST_MODELESCRIPTCOMPTA,
             ":", FromQString(reason));
  }
  fTemplateLines = MemoLines(TransfertCompta_Memo);
  TransfertCompta_Memo->document()->setModified(false);
}

void TLedraTVA_Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The controls above the grid keep their places; the grid and the memo take the rest,
  // the status line runs along the bottom.
  const int w = std::max(width(), kMinimumWidth);
  const int h = std::max(height(), kMinimumHeight);
  GridMemo_Splitter->setGeometry(8, 112, w - (kDesignWidth - 944), h - 112 - kStatusStrip);
  const int statusTop = h - kStatusStrip + 3;
  // The whole width: the bar, shown only while a request runs, lies over its right end then.
  Status_Label->setGeometry(8, statusTop, w - (kDesignWidth - 944), kStatusStrip - 6);
  Fetch_ProgressBar->setGeometry(w - (kDesignWidth - 800), statusTop, 150, kStatusStrip - 6);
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

// --- The lists -----------------------------------------------------------------------------

void TLedraTVA_Form::Filtrer_ButtonClick() {
  GestionComm->SendWithLengthManagement("", kFactures.Id);
  fReport->Requested(kFactures.Id);
}

void TLedraTVA_Form::Button1Click() {
  GestionComm->SendWithLengthManagement("", kAvoirs.Id);
  fReport->Requested(kAvoirs.Id);
}

void TLedraTVA_Form::Transfert_Compta_StringGridDblClick() {
  myTransfert_Compta_StringGrid->DeleteLine(myTransfert_Compta_StringGrid->GetRow());
  fReport->RowsChanged();
}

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
  const std::string targetMonth = QStringLiteral("%1").arg(picked.month(), 2, 10, QLatin1Char('0')).toStdString();
  const std::string targetYear = std::to_string(picked.year());

  const TListKind* list = ListKindOf(TheId);
  if (list == nullptr) return;

  TMyStringGrid& buffer = BufferGrid();
  SetListColumns(buffer, list->Titles);
  buffer.LoadLinesFromString(TheMsg, ';', nullptr);

  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  SetListColumns(grid, list->Titles);
  const int32_t fixedRows = grid.GetFixedRows();
  grid.SetRowCount(fixedRows + 1);
  grid.SetRows(fixedRows, std::vector<std::string>(static_cast<size_t>(grid.GetColCount())));

  // The rows of the month whose number passes its check, in the buffer's order.
  const std::string suffix = "/" + targetMonth + "/" + targetYear;
  const int32_t dateCol = buffer.GetColIndex("Date");
  const int32_t numberCol = buffer.GetColIndex(list->NumberCol);
  std::vector<int32_t> kept;
  for (int32_t i = buffer.GetFixedRows(); i < buffer.GetRowCount(); ++i) {
    const std::string date = buffer.GetCell(dateCol, i);
    if (date.empty() || !SM->EndsBy(date, suffix)) continue;
    if (!SM->CheckType(buffer.GetCell(numberCol, i), list->NumberCheck)) continue;
    kept.push_back(i);
  }

  // The kept rows are written below the titles, then an empty row follows, whose refit sees
  // every text copied, so the column widths fit the list. Adding a row after each copied row
  // gives the same grid with a refit per row.
  if (!kept.empty()) {
    grid.SetRowCount(fixedRows + static_cast<int32_t>(kept.size()));
    for (size_t k = 0; k < kept.size(); ++k) grid.SetRows(fixedRows + static_cast<int32_t>(k), buffer.GetRowView(kept[k]));
    grid.SetRowCount(grid.GetRowCount() + 1);
  }
  const int32_t last = grid.GetRowCount() - 1;
  if (grid.GetCellFromColName(list->NumberCol, last).empty()) grid.DeleteLine(last);

  grid.TrierColonne(list->SortCol);
  grid.SetRow(1);
  fReport->AnswerListed(TheId, list->Titles, buffer, kept, picked.month(), picked.year());
  emit AnswerShown(QString::fromLatin1(list->Id));
}

// --- The script ----------------------------------------------------------------------------

void TLedraTVA_Form::GenererScript_ButtonClick() { GenerateScript(TScriptKind::Facture); }

void TLedraTVA_Form::Button2Click() { GenerateScript(TScriptKind::Avoir); }

void TLedraTVA_Form::GenerateScript(TScriptKind kind) {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  // A list without the number column is told once, and no block with an empty number is written.
  auto column = [&](const char* title) { return grid.FindColIndex(title); };
  const int32_t numberCol = column(ScriptNumberColumn(kind));
  if (numberCol < 0) {
    M->Error(MissingColumnMessage(kind));
    return;
  }
  const int32_t clientCol = column("Client");
  const int32_t societeCol = column("Societe");
  const int32_t totalCol = column("Total");
  const int32_t dateCol = column("Date");

  std::vector<std::string> lines{""};
  std::vector<std::string> numbers;
  int64_t withoutNumber = 0;
  const int32_t rowCount = grid.GetRowCount();
  lines.reserve(1 + 7 * static_cast<size_t>(std::max(0, rowCount - grid.GetFixedRows())));
  for (int32_t row = grid.GetFixedRows(); row < rowCount; ++row) {
    const std::span<const std::string> cells = grid.GetRowView(row);
    auto cell = [&](int32_t c) { return c >= 0 && c < static_cast<int32_t>(cells.size()) ? cells[static_cast<size_t>(c)] : std::string(); };
    const std::string number = cell(numberCol);
    if (IsEmptyNumber(number)) {
      ++withoutNumber;
      continue;
    }
    numbers.push_back(NumberKey(number));
    for (std::string& line : ScriptBlock(kind, cell(dateCol), number, cell(societeCol), cell(clientCol), cell(totalCol)))
      lines.push_back(std::move(line));
  }
  if (numbers.empty()) {
    SetStatus(QString::fromStdString(EmptyListMessage(kind)), TStatusTone::Warning);
    return;
  }

  // A hand edit the summary has not read yet is read now, on the memo before the new blocks:
  // afterwards the summary only adds what the generation appends, and the memo of thousands of
  // lines is not read again.
  if (fSummaryTimer->isActive()) UpdateScriptSummary();
  const std::vector<std::string> already = AlreadyInScript(fScriptNumbers, numbers);
  if (!already.empty() && !GoOnDespiteDuplicates(this, AlreadyInScriptQuestion(already), "Ajouter quand meme",
                                                  "Les ajouter encore les ferait saisir deux fois en comptabilite.")) {
    SetStatus(QStringLiteral("Generation annulee : rien n'a ete ajoute au script"));
    return;
  }

  MemoAppendLines(TransfertCompta_Memo, lines);
  // Show the new blocks rather than the template's first lines.
  TransfertCompta_Memo->moveCursor(QTextCursor::End);
  SetStatus(QString::fromStdString(GeneratedMessage(kind, static_cast<int64_t>(numbers.size()), withoutNumber)),
            withoutNumber > 0 ? TStatusTone::Warning : TStatusTone::Normal);
  // Reading a memo of thousands of blocks again would double the generation's time.
  fSummaryTimer->stop();
  fScriptContent += ReadScriptContent(lines);
  for (std::string& n : GeneratedNumbers(lines)) fScriptNumbers.push_back(std::move(n));
  ShowScriptSummary();
}

void TLedraTVA_Form::Button3Click() { SaveScript(); }

bool TLedraTVA_Form::SaveScript() {
  const std::vector<std::string> lines = MemoLines(TransfertCompta_Memo);
  std::vector<std::string> numbers = GeneratedNumbers(lines);
  const std::vector<std::string> repeated = RepeatedNumbers(numbers);
  if (!repeated.empty() && !GoOnDespiteDuplicates(this, RepeatedInScriptQuestion(repeated), "Enregistrer quand meme",
                                                   "Le script les saisirait plusieurs fois en comptabilite.")) {
    return false;
  }

  const TScriptContent content = ReadScriptContent(lines);
  const QDate picked = DateTimePicker1->date();
  SaveDialog1->Filter = {QString::fromLatin1(CONST_SCRIPT_FILTER_AUTOIT), QString::fromLatin1(CONST_SCRIPT_FILTER_ALL)};
  SaveDialog1->FilterIndex = 0;
  SaveDialog1->Title = QStringLiteral("Enregistrer le script");
  SaveDialog1->InitialDir = RememberedScriptFolder();
  SaveDialog1->FileName = QString::fromStdString(ProposedScriptName(content, picked.year(), picked.month()));
  if (!SaveDialog1->Execute()) return false;

  QString reason;
  if (!MemoSaveToFile(TransfertCompta_Memo, SaveDialog1->FileName, &reason)) {
    M->Error("TLedraTVA_Form.Button3Click : echec de l'ecriture du fichier", FromQString(SaveDialog1->FileName),
             ":", FromQString(reason));
    return false;
  }
  RememberScriptFolder(SaveDialog1->FileName);
  fSummaryTimer->stop();
  fScriptContent = content;
  fScriptNumbers = std::move(numbers);
  TransfertCompta_Memo->document()->setModified(false);
  SetStatus(QStringLiteral("Script enregistre : %1 %2")
                .arg(QDir::toNativeSeparators(QFileInfo(SaveDialog1->FileName).absoluteFilePath()),
                     QString::fromStdString(ScriptCountsText(content))));
  ShowScriptSummary();
  return true;
}

bool TLedraTVA_Form::HasUnsavedBlocks() const {
  return TransfertCompta_Memo->document()->isModified() && !ReadScriptContent(MemoLines(TransfertCompta_Memo)).Empty();
}

bool TLedraTVA_Form::MaySetScriptAside() {
  if (!HasUnsavedBlocks()) return true;
  const TSaveAnswer answer =
      AskSaveScript(this, QString::fromStdString(ScriptCountsText(ReadScriptContent(MemoLines(TransfertCompta_Memo)))));
  if (answer == TSaveAnswer::Save) return SaveScript();
  return answer == TSaveAnswer::Discard;
}

void TLedraTVA_Form::NouveauScript_ButtonClick() {
  if (!MaySetScriptAside()) return;
  MemoSetLines(TransfertCompta_Memo, fTemplateLines);
  TransfertCompta_Memo->document()->setModified(false);
  SetStatus(QStringLiteral("Nouveau script : le modele seul"));
  UpdateScriptSummary();
}

void TLedraTVA_Form::UpdateScriptSummary() { UpdateScriptSummary(MemoLines(TransfertCompta_Memo)); }

void TLedraTVA_Form::UpdateScriptSummary(const std::vector<std::string>& memoLines) {
  fSummaryTimer->stop();
  fScriptContent = ReadScriptContent(memoLines);
  fScriptNumbers = GeneratedNumbers(memoLines);
  ShowScriptSummary();
}

void TLedraTVA_Form::ShowScriptSummary() {
  // A narrow memo wraps the line after a comma or the colon, never inside an amount or a count.
  QString text =
      QString::fromStdString(ScriptSummaryText(fScriptContent, !TransfertCompta_Memo->document()->isModified()));
  text.replace(u' ', QChar::Nbsp)
      .replace(QStringLiteral(",\u00A0"), QStringLiteral(", "))
      .replace(QStringLiteral(":\u00A0"), QStringLiteral(": "));
  ScriptSummary_Label->setText(text);
}
