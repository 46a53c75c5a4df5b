#include "ledra_unit.h"

#include <QFileDialog>
#include <QResizeEvent>

#include "ldatetimepicker.h"
#include "lmemo.h"
#include "ltextcodec.h"
#include "ltrace_unit.h"
#include "tstringgrid.h"
#include "ui_ledra_unit.h"

TLedraTVA_Form* LedraTVA_Form = nullptr;

namespace {

// Design size of the client area; the grid and the memo take whatever the user adds to it.
constexpr int kDesignWidth = 954;
constexpr int kDesignHeight = 568;

TLedraTVA_Form::TClock& Clock() {
  static TLedraTVA_Form::TClock clock;
  return clock;
}

TSaveDialog::TFileNameProvider& FileNameProvider() {
  static TSaveDialog::TFileNameProvider provider;
  return provider;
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
  FileName = provider ? provider(fParent) : QFileDialog::getSaveFileName(fParent);
  return !FileName.isEmpty();
}

TSaveDialog::TFileNameProvider TSaveDialog::SetFileNameProvider(TFileNameProvider provider) {
  TFileNameProvider previous = std::move(FileNameProvider());
  FileNameProvider() = std::move(provider);
  return previous;
}

// --- The window ----------------------------------------------------------------------------

TLedraTVA_Form::TClock TLedraTVA_Form::SetClock(TClock clock) {
  TClock previous = std::move(Clock());
  Clock() = std::move(clock);
  return previous;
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
  SaveDialog1 = std::make_unique<TSaveDialog>(this);
  TransfertCompta_Memo = ui->TransfertCompta_Memo;
  StringGrid1 = ui->StringGrid1;
  Transfert_Compta_StringGrid = ui->Transfert_Compta_StringGrid;

  connect(Filtrer_Button, &QPushButton::clicked, this, [this] { Filtrer_ButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(GenererScript_Button, &QPushButton::clicked, this, [this] { GenererScript_ButtonClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  // OnReceiveGestion reaches the window through the global, from FormCreate on.
  LedraTVA_Form = this;
  FormCreate();
}

TLedraTVA_Form::~TLedraTVA_Form() {
  if (LedraTVA_Form == this) LedraTVA_Form = nullptr;
}

void TLedraTVA_Form::FormCreate() {
  PresetMonth();
  LoadTemplate();
  repaint();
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
}

void TLedraTVA_Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int extraWidth = std::max(0, width() - kDesignWidth);
  const int extraHeight = std::max(0, height() - kDesignHeight);
  const int gridExtra = extraWidth / 2;
  Transfert_Compta_StringGrid->setGeometry(8, 112, 728 + gridExtra, 456 + extraHeight);
  TransfertCompta_Memo->setGeometry(736 + gridExtra, 112, 216 + extraWidth - gridExtra, 456 + extraHeight);
}

void TLedraTVA_Form::Filtrer_ButtonClick() {}
void TLedraTVA_Form::Button1Click() {}
void TLedraTVA_Form::Transfert_Compta_StringGridDblClick() {}
void TLedraTVA_Form::GenererScript_ButtonClick() { GenerateScript(TScriptKind::Facture); }
void TLedraTVA_Form::Button2Click() { GenerateScript(TScriptKind::Avoir); }
void TLedraTVA_Form::GenerateScript(TScriptKind) {}

void TLedraTVA_Form::Button3Click() {
  if (!SaveDialog1->Execute()) return;
  QString reason;
  if (!MemoSaveToFile(TransfertCompta_Memo, SaveDialog1->FileName, &reason)) {
    M->Error("TLedraTVA_Form.Button3Click : echec de l'ecriture du fichier", FromQString(SaveDialog1->FileName),
             ":", FromQString(reason));
  }
}
