#include "lmonth_report.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "lcommunicator_unit.h"
#include "lcsv_export.h"
#include "ldatetimepicker.h"
#include "ledra_unit.h"
#include "lfetch_monitor.h"
#include "lfrench_format.h"
#include "lmystringgrid_unit.h"
#include "lset_aside_window.h"
#include "lstring_manager_unit.h"
#include "ltextcodec.h"
#include "ltrace_unit.h"

namespace {

std::vector<std::string> SplitTitles(const char* titles) {
  std::vector<std::string> out;
  const std::string text = titles;
  size_t from = 0;
  for (size_t sep; (sep = text.find(';', from)) != std::string::npos; from = sep + 1)
    out.push_back(text.substr(from, sep - from));
  out.push_back(text.substr(from));
  return out;
}

// A grid row without its fixed numbering column.
std::vector<std::string> DataCells(std::span<const std::string> row, int32_t fixedCols) {
  if (static_cast<int32_t>(row.size()) <= fixedCols) return {};
  return std::vector<std::string>(row.begin() + fixedCols, row.end());
}

TLedraTVA_Form::TStatusTone ToneOf(TFetchMonitor::TTone tone) {
  switch (tone) {
    case TFetchMonitor::TTone::Warning: return TLedraTVA_Form::TStatusTone::Warning;
    case TFetchMonitor::TTone::Error: return TLedraTVA_Form::TStatusTone::Error;
    default: return TLedraTVA_Form::TStatusTone::Normal;
  }
}

}  // namespace

TMonthReport::TMonthReport(TLedraTVA_Form* form) : QObject(form), fForm(form), fMonitor(std::make_unique<TFetchMonitor>()) {
  connect(fMonitor.get(), &TFetchMonitor::StatusChanged, this, [this](const QString& text, TFetchMonitor::TTone tone) {
    fForm->Status_Label->setToolTip(QString());
    fForm->SetStatus(text, ToneOf(tone));
  });
  connect(fMonitor.get(), &TFetchMonitor::ProgressChanged, this, [this](int received, int expected) {
    QProgressBar* bar = fForm->Fetch_ProgressBar;
    if (expected <= 0) {
      bar->hide();
      return;
    }
    bar->setFormat(QStringLiteral("%v/%m parties"));
    bar->setRange(0, expected);
    bar->setValue(received);
    bar->show();
    bar->raise();  // over the right end of the status line
  });
  connect(fForm->Ecartees_Button, &QPushButton::clicked, this, [this] { ShowSetAside(); });
  connect(fForm->ExporterCsv_Button, &QPushButton::clicked, this, [this] { ExportCsv(); });
}

TMonthReport::~TMonthReport() = default;

TSetAsideWindow* TMonthReport::SetAsideWindow() const { return fSetAside.data(); }

void TMonthReport::Wire(TClientCommunicator* comm, const std::string& AnIP, uint16_t APort) {
  fMonitor->SetServer(AnIP, APort);
  if (comm == nullptr) return;
  fMonitor->SetSender([comm](const std::string& id) { comm->SendWithLengthManagement("", id); });
  comm->SetOnProgress([this](const std::string& id, int32_t received, int32_t expected) {
    fMonitor->Progress(id, received, expected);
  });
}

void TMonthReport::Requested(const std::string& TheId) { fMonitor->Requested(TheId); }

void TMonthReport::AnswerListed(const std::string& TheId, const char* titles, TMyStringGrid& buffer,
                                const std::vector<int32_t>& listed, int32_t month, int32_t year) {
  fMonitor->Answered(TheId);
  fAnswer = TMonthAnswer{};
  fAnswer.Kind = TheId == "GRILLEAVOIRS" ? TDocKind::Avoir : TDocKind::Facture;
  fAnswer.Month = month;
  fAnswer.Year = year;
  fAnswer.Titles = SplitTitles(titles);
  const int32_t fixedRows = buffer.GetFixedRows();
  const int32_t rowCount = buffer.GetRowCount();
  std::vector<bool> isListed(static_cast<size_t>(std::max(0, rowCount)), false);
  for (const int32_t i : listed)
    if (i >= fixedRows && i < rowCount) isListed[static_cast<size_t>(i)] = true;
  const auto fixedCols = static_cast<size_t>(std::max(0, buffer.GetFixedCols()));
  fAnswer.OtherNumbers.reserve(static_cast<size_t>(std::max(0, rowCount - fixedRows)));
  TAnswerRows rows(fAnswer);
  for (int32_t i = fixedRows; i < rowCount; ++i) rows.Add(buffer.GetRowView(i), fixedCols, isListed[static_cast<size_t>(i)]);
  fHasAnswer = true;
  Refresh();
}

void TMonthReport::RowsChanged() {
  if (fHasAnswer) Refresh();
}

std::vector<std::vector<std::string>> TMonthReport::GridRows(bool withTitles) const {
  TMyStringGrid& grid = *myTransfert_Compta_StringGrid;
  std::vector<std::vector<std::string>> rows;
  const int32_t fixedCols = grid.GetFixedCols();
  if (withTitles) rows.push_back(DataCells(grid.GetRowView(0), fixedCols));
  for (int32_t r = grid.GetFixedRows(); r < grid.GetRowCount(); ++r) {
    std::vector<std::string> cells = DataCells(grid.GetRowView(r), fixedCols);
    // The empty rows before the first answer are no documents.
    if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); }))
      continue;
    rows.push_back(std::move(cells));
  }
  return rows;
}

void TMonthReport::Refresh() {
  fLast = Reconcile(fAnswer, GridRows(false));
  const QString line = ToQString(ReconciliationLine(fAnswer, fLast));
  const bool warn = !fLast.Numbering.Duplicates.empty() || fLast.Unreadable > 0;
  fForm->SetStatus(line, warn ? TLedraTVA_Form::TStatusTone::Warning : TLedraTVA_Form::TStatusTone::Normal);
  fForm->Status_Label->setToolTip(line + '\n' + ToQString(NumberingReport(fLast.Numbering)));
  fForm->Ecartees_Button->setText(QStringLiteral("E&cartees (%1)").arg(fLast.SetAside));
  UpdateSetAside();
}

void TMonthReport::UpdateSetAside() {
  if (!fSetAside) return;
  const bool factures = fAnswer.Kind == TDocKind::Facture;
  const QString title = QStringLiteral("%1 ecart%2 - %3")
                            .arg(factures ? QStringLiteral("Factures") : QStringLiteral("Avoirs"),
                                 factures ? QStringLiteral("ees") : QStringLiteral("es"),
                                 ToQString(FrenchMonthYear(fAnswer.Month, fAnswer.Year)));
  const QString summary = ToQString(ReconciliationLine(fAnswer, fLast)) + '\n' +
                          ToQString(NumberingReport(fLast.Numbering));
  fSetAside->SetContent(title, summary, fAnswer.Titles, fLast.SetAsideRows);
}

void TMonthReport::ShowSetAside() {
  if (!fSetAside) fSetAside = new TSetAsideWindow(fForm);
  if (fHasAnswer) {
    UpdateSetAside();
  } else {
    fSetAside->SetContent(QStringLiteral("Ecartees"), QStringLiteral("Aucune reponse du serveur pour l'instant"),
                          {}, {});
  }
  // Sized once, on first showing: afterwards the user's own size stands.
  if (!fSetAside->isVisible()) fSetAside->FitToContents();
  fSetAside->show();
  fSetAside->raise();
  fSetAside->activateWindow();
}

void TMonthReport::ExportCsv() {
  const std::vector<std::vector<std::string>> rows = GridRows(true);
  const bool factures = rows.empty() || rows.front().empty() || rows.front().front() != "Avoir";
  const QDate picked = fForm->DateTimePicker1->date();
  const int32_t month = fHasAnswer ? fAnswer.Month : picked.month();
  const int32_t year = fHasAnswer ? fAnswer.Year : picked.year();
  const QString suggested = QString::fromLatin1(CsvDefaultName(factures, month, year).c_str());
  const QString path = AskCsvFileName(fForm, suggested);
  if (path.isEmpty()) return;
  QString reason;
  if (!WriteCsvFile(path, CsvText(rows), &reason)) {
    M->Error("TLedraTVA_Form.ExporterCsv : echec de l'ecriture du fichier", FromQString(path), ":",
             FromQString(reason));
    return;
  }
  RememberCsvFolder(path);
  const int64_t documents = static_cast<int64_t>(rows.size()) - 1;
  fForm->SetStatus(QStringLiteral("%1 exportee%2 dans %3")
                       .arg(QString::fromStdString(FrenchCount(documents, "ligne")), documents > 1 ? "s" : "",
                            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}
