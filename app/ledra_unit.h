#pragma once
// The main window: fetches the month's invoices or credit notes from the management
// server, lists them, and turns them into an AutoIt entry script.

#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lelided_label.h"
#include "lreconciliation.h"
#include "lremoved_rows.h"
#include "lscript_checks.h"
#include "lscript_document.h"
#include "lserver_settings.h"
#include "tcanvas.h"

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class TClientCommunicator;
class TDateTimePicker;
class TExportJournal;
class TJournalWindow;
class TIniManager;
class TLUDPComponent;
class TMonthReport;
class TMyStringGrid;
class TSetAsideWindow;
class TServerSettingsDialog;
class TStringGrid;

namespace Ui {
class TLedraTVA_Form;
}

inline constexpr const char* CONST_PARAMETRES_FILENAME = "./Data/Parametres.ini";
// Heap that handling a list of 100,000 rows takes beyond the idle window's, made ahead at the
// session's first list.
inline constexpr size_t CONST_LIST_HEAP_BYTES = size_t{7} << 19;
inline constexpr const char* CONST_FACTURE_STRINGGRID_TITLES =
    "Facture;Date;Client;Societe;Sous-Total;Total;Port;Poids";
inline constexpr const char* CONST_AVOIR_STRINGGRID_TITLES = "Avoir;Date;Client;Societe;Total";
inline constexpr const char* CONST_MODELESCRIPTCOMPTA = "./Data/ModeleSaisieCompta.au3";

// --- The save dialog ---------------------------------------------------------------------

// Asks the user for the name of the file to write; the name is empty when the user cancels.
class TSaveDialog {
public:
  using TFileNameProvider = std::function<QString(QWidget* parent)>;

  explicit TSaveDialog(QWidget* parent) : fParent(parent) {}
  // True when the user confirmed a name, then in FileName.
  bool Execute();
  // In: the name proposed (a bare name opens in InitialDir); out: the name confirmed.
  QString FileName;
  // Name filters, "Scripts AutoIt (*.au3)"; a name typed without an extension gets the
  // chosen filter's. FilterIndex: in, the one offered first; out, the one chosen.
  QStringList Filter;
  int FilterIndex = 0;
  // The folder the dialog opens in; empty: the working folder.
  QString InitialDir;
  QString Title;

  // Replaces how the name is asked (tests answer the dialog this way); returns the previous
  // provider. An empty provider restores the platform's save-file dialog.
  static TFileNameProvider SetFileNameProvider(TFileNameProvider provider);

private:
  QWidget* fParent;
};

// --- The window --------------------------------------------------------------------------

class TLedraTVA_Form : public QWidget {
  Q_OBJECT
public:
  explicit TLedraTVA_Form(QWidget* parent = nullptr);
  ~TLedraTVA_Form() override;

  using TClock = std::function<QDateTime()>;
  // The clock FormCreate reads; tests fix it. Returns the previous one; empty = the system's.
  static TClock SetClock(TClock clock);

  // How the next window starts. A demonstration names its simulator and leaves the settings
  // file unread; otherwise a settings file without a usable server opens the server dialog
  // once the window shows, unless the program already asked.
  struct TStartOptions {
    std::string DemoAddress;
    uint16_t DemoPort = 0;
    bool AskServerAtStart = true;
  };
  // Returns the previous options.
  static TStartOptions SetStartOptions(TStartOptions options);
  // The journal file the next window opens; empty: the settings' [Journal] Fichier, else the
  // default in the user's data folder. Returns the previous one.
  static QString SetJournalPath(QString path);

  // Components, under their designer names; the window owns them.
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* GenererScript_Button = nullptr;
  QPushButton* Filtrer_Button = nullptr;
  TDateTimePicker* DateTimePicker1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  TLUDPComponent* GestionUDP = nullptr;
  std::unique_ptr<TSaveDialog> SaveDialog1;
  QPlainTextEdit* TransfertCompta_Memo = nullptr;
  TStringGrid* StringGrid1 = nullptr;
  TStringGrid* Transfert_Compta_StringGrid = nullptr;

  // Added around the stored layout without moving its controls: the grid and the memo share a
  // splitter, a summary of the script sits under the memo, a status line and a progress bar
  // run along the bottom, and the extra buttons stand where the layout leaves room.
  QSplitter* GridMemo_Splitter = nullptr;
  QLabel* ScriptSummary_Label = nullptr;
  TElidedLabel* Status_Label = nullptr;
  QProgressBar* Fetch_ProgressBar = nullptr;
  QPushButton* NouveauScript_Button = nullptr;
  QPushButton* ExporterCsv_Button = nullptr;
  QPushButton* Ecartees_Button = nullptr;
  // The month and kind of the list shown, and whether the month picked since is another.
  QLabel* ListMonth_Label = nullptr;
  QPushButton* Serveur_Button = nullptr;
  QPushButton* APropos_Button = nullptr;
  // The picked month in words, beside the picker: "novembre 2026".
  QLabel* MoisChoisi_Label = nullptr;
  QPushButton* Journal_Button = nullptr;
  // The journal's word on a listed row ("Exportée le 02/12/2026 dans saisie_factures_2026-11.au3"),
  // empty for a document never exported: the row's tooltip.
  QString RowMarkText(int32_t row) const;

  enum class TStatusTone { Normal, Warning, Error };
  // Shows a line in the status line; a warning or an error is coloured so it is not missed.
  void SetStatus(const QString& text, TStatusTone tone = TStatusTone::Normal);

  // "Nouveau script": the memo back to the template, once unsaved blocks are saved or given up.
  void NouveauScript_ButtonClick();
  // SAVE's work: true when the script was written.
  bool SaveScript();
  // Generated blocks in the memo that were changed since the last save or new script.
  bool HasUnsavedBlocks() const;
  // The script's rules and what it holds; its export store may be set (none: the null store).
  TScriptDocument& ScriptDocument() { return fScript; }

  // The server the requests go to; without a usable one the request buttons stay disabled and
  // the status line says what to fix.
  const TServerSettings& Server() const { return fServer; }
  bool HasServer() const { return fServer.Usable(); }
  // Points the link at another server (a new communicator over the same UDP component).
  void SetServer(const TServerSettings& server);
  // "Paramètres du serveur", over the window; saving it points the link at the new server.
  void OpenServerDialog();
  // Null unless the dialog is open.
  TServerSettingsDialog* ServerDialog() const;
  void ShowAbout();

  // The export journal opened at start-up (it may be unavailable; its Problem() says why).
  TExportJournal* Journal() const { return fJournal.get(); }
  // "Journal": the window of the exports, made on first use (null until then).
  void ShowJournal();
  TJournalWindow* JournalWindow() const;

  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Filtrer_ButtonClick();
  void FormCreate();
  void GenererScript_ButtonClick();
  void Transfert_Compta_StringGridDblClick();

  // The grid's current row out of the list (double-click, Delete), remembered so that
  // "Annuler" (Ctrl+Z) puts it back at its place; the last removed comes back first.
  void RemoveCurrentRow();
  void UndoRemoval();
  // Rows removed from the list, by their cells, back at their places ("Remettre dans la liste").
  void PutBackRows(const std::vector<std::vector<std::string>>& rows);
  const TRemovedRows& RemovedRows() const { return fRemoved; }
  // The column the rows are sorted on (-1 before any sort) and whether ascending.
  int32_t SortColumn() const { return fSortCol; }
  bool SortAscending() const { return fSortAscending; }

  // The request's progress, the month's reconciliation and the rows set aside.
  TMonthReport& MonthReport() { return *fReport; }
  // The list shown was fetched for the month picked now (true before any answer): a script
  // generated otherwise would enter another month's documents.
  bool ListMatchesPickedMonth() const;
  // "Écartées": the window of the rows set aside, made on first use (null until then).
  void ShowSetAside();
  TSetAsideWindow* SetAsideWindow() const;
  // "Exporter CSV": the grid as shown.
  void ExporterCsv_ButtonClick();

  // OnReceiveGestion's work on this window.
  void ShowAnswer(const std::string& TheId, const std::string& TheMsg);

signals:
  // An answer of a known list has been shown in the grid.
  void AnswerShown(const QString& TheId);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;

private:
  static QEvent::Type LeavingBodyEvent();
  // Null settings: a demonstration, whose server comes from the start options.
  void WireUp(const TIniManager* settings);
  // Tab order, shortcuts, Enter on buttons, tooltips: the window is driven from the keyboard.
  void SetUpKeyboard();
  void ShowPickedMonth();
  // F5: the list shown asked for again (the invoices before any answer).
  void FetchShownListAgain();
  void PresetMonth();
  void LoadTemplate();
  void GenerateScript(TScriptKind kind);
  void OpenJournal(const TIniManager* settings);
  // The rows of the list shown, as a generation of that kind reads them (none without its
  // number column).
  // What the journal knows of the listed documents: the rows' marks, and the split after the
  // reconciliation's line. After every reconciliation, for a removed row changes the split.
  void RefreshJournalMarks(bool showSplit = true);
  // A save or a cancelled export: the marks and the absent documents follow, the status line
  // keeps what it says.
  void JournalChanged();
  bool JournalInUse() const;
  // The documents of the answer's month a confirmed export holds that the answer lacks.
  void FindExportedAbsent(const TMonthAnswer& answer, const std::string& numberTitle);
  // The rows set aside, then the exported documents the answer lacks.
  std::vector<TSetAsideRow> SetAsideRowsShown() const;
  // A marked row's tint over what the grid wrapper painted, and its tooltip.
  void PaintRowMark(int32_t ACol, int32_t ARow, const TRect& ARect);
  // The sort's arrow over the title of the column the rows are sorted on.
  void PaintSortArrow(int32_t ACol, int32_t ARow, const TRect& ARect);
  // A title click has sorted the grid: the arrow and the status line follow.
  void GridMouseUp(int32_t X, int32_t Y);
  void SortedOn(int32_t col);
  std::string SortOrderText() const;
  // The removed row back at the place the stack gives, the grid renumbered and on it; its number.
  std::string PutBackInGrid(const TRemovedRows::TRow& row);
  std::string NumberOfRow(const std::vector<std::string>& dataCells) const;
  void ShowRowMarkHint(int32_t X, int32_t Y);
  // Asks about the documents a saved script already entered; false when the user cancels,
  // else *generation holds what is to be added.
  bool MayAddExported(TScriptGeneration* generation);
  // Asks "Enregistrer le script ?" when blocks are unsaved; false when the user cancels
  // (or a save he asked for did not happen).
  bool MaySetScriptAside();
  // Reads the whole memo; ShowScriptSummary shows what was last read or added.
  void UpdateScriptSummary();
  void UpdateScriptSummary(const std::vector<std::string>& memoLines);
  void ShowScriptSummary();
  // Paints these widgets at once, in one picture, before the handler that changed them goes on.
  void RepaintNow(std::initializer_list<QWidget*> widgets);
  TMyStringGrid& BufferGrid();
  QDate Today() const;
  void WireMonthReport();
  // The list's month beside the grid; the grid greyed while another month is picked.
  void ShowListMonth();
  void PickedDateChanged(const QDate& date);
  // The month of the list shown; the picked one before any answer.
  QDate ListMonth() const;
  // The month of the documents the script holds, for the name SAVE proposes.
  QDate ScriptMonth() const;
  // Asks before a script is generated from the list of a month no longer picked.
  bool MayGenerateFromList();
  // The grid's data rows (titles first when asked), without the numbering column.
  std::vector<std::vector<std::string>> GridRows(bool withTitles) const;

  TScriptDocument fScript;
  // Hand edits update the summary once typing pauses, not at every key. While it does not
  // run, fScript knows the memo's script, so a generation checks it without reading the memo.
  QTimer* fSummaryTimer = nullptr;
  // The list's month when the script last received blocks.
  QDate fScriptMonth;
  QDate fPickedMonth;
  QPointer<TSetAsideWindow> fSetAside;
  std::unique_ptr<TExportJournal> fJournal;
  struct TRowMark {
    bool Modified = false;
    QString Text;
  };
  // By NumberKey, for the list shown; the number column they are read from.
  std::unordered_map<std::string, TRowMark> fRowMarks;
  int32_t fMarkNumberCol = -1;
  std::vector<TSetAsideRow> fExportedAbsent;
  QPointer<TJournalWindow> fJournalWindow;
  TRemovedRows fRemoved;
  int32_t fSortCol = -1;
  bool fSortAscending = true;

  std::unique_ptr<Ui::TLedraTVA_Form> ui;
  // Owned here so that they go before the controls and the UDP component they sit on.
  std::unique_ptr<TClientCommunicator> fGestionComm;
  std::unique_ptr<TMyStringGrid> fTransfertGrid;
  std::unique_ptr<TMyStringGrid> fBufferGrid;
  // The body of the answer on show, which the hidden grid's cells view, and the one it
  // replaced, which goes once the new list has been painted (see ShowAnswer).
  std::shared_ptr<const std::string> fShownBody;
  std::shared_ptr<const std::string> fLeavingBody;
  std::unique_ptr<TMonthReport> fReport;
  TServerSettings fServer;
  bool fAskServerOnShow = false;
  QPointer<TServerSettingsDialog> fServerDialog;
};

extern TLedraTVA_Form* LedraTVA_Form;
// Both made by the window's start-up wiring; they live as long as the window.
extern TClientCommunicator* GestionComm;
extern TMyStringGrid* myTransfert_Compta_StringGrid;

// The communicator's receive callback: identifier and body of each complete answer.
void OnReceiveGestion(const std::string& TheId, const std::string& TheMsg);
