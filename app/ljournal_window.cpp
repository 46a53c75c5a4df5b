/*
 * Shows the export journal in two linked tables and lets the user cancel a confirmed export. Each
 * model holds a copy of what the journal returned and is reset wholesale when the window reloads
 * it. The window drives them: choosing an export row fills the lower table with that export's
 * documents, unless the search box holds text, which lists matching documents across all exports
 * instead. A cancel asks through a question hook or a message box, calls the journal, reloads
 * everything, then emits ExportCancelled.
 */
#include "ljournal_window.h"

#include "lapp_info.h"

#include <QColor>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "lfrench_format.h"
#include "lini_manager_unit.h"
#include "ltextcodec.h"

namespace {

TJournalWindow::TQuestion& QuestionHook() {
  // One hook for the whole process, shared by every window; while it is empty the message box
  // asks.
  static TJournalWindow::TQuestion hook;
  return hook;
}

// The question as a box whose default, and Escape, keep the export.
bool AskInABox(QWidget* parent, const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Journal"), text, QMessageBox::NoButton, parent);
  box.setInformativeText(details);
  QPushButton* cancel = box.addButton(QStringLiteral("Annuler l'export"), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(QStringLiteral("Garder l'export"), QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  // Only the cancel button answers yes; Escape, closing the box or the default button keep the
  // export.
  return box.clickedButton() == cancel;
}

QString FileNameOf(const std::string& path) {
  // Separators are made native first so the split on QDir::separator() works with either kind;
  // section -1 is the last part, and a path without separator comes back whole.
  return QDir::toNativeSeparators(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))
      .section(QDir::separator(), -1);
}

QString Kind(TExportDocument::TKind kind) {
  // Any kind other than Facture shows as "AV".
  return kind == TExportDocument::TKind::Facture ? QStringLiteral("FA") : QStringLiteral("AV");
}

QVariant Greyed(TExportStatus status) {
  // An empty QVariant leaves every other row in the view's own colour.
  if (status == TExportStatus::Cancelled) return QColor(Qt::gray);
  return {};
}

}  // namespace

QString JournalFilePath(const TIniManager* settings) {
  const std::string chosen = settings != nullptr ? JournalFileSetting(*settings) : std::string();
  // A null settings object or an empty setting both fall back to the default path.
  return chosen.empty() ? DefaultJournalPath() : ToQString(chosen);
}

// --- Exports ------------------------------------------------------------------------------

namespace {
// The order must match kTitles and the switch in data(); kExportColumns is the count.
enum TExportColumn { kSavedAt, kFile, kMonths, kKinds, kFactures, kTotalF, kAvoirs, kTotalA, kStatus, kExportColumns };
}

void TJournalExportsModel::SetExports(std::vector<TJournalExport> exports) {
  // The reset drops the view's current index, which is why Refresh reselects by id.
  beginResetModel();
  fExports = std::move(exports);
  endResetModel();
}

const TJournalExport* TJournalExportsModel::ExportAt(int row) const {
  // An invalid index has row -1 and so gives null.
  return row >= 0 && static_cast<size_t>(row) < fExports.size() ? &fExports[static_cast<size_t>(row)] : nullptr;
}

int TJournalExportsModel::RowOf(int64_t exportId) const {
  // Linear search; -1 when absent, as for the id 0 that CurrentExportId gives with no row chosen.
  for (size_t i = 0; i < fExports.size(); ++i)
    if (fExports[i].Id == exportId) return static_cast<int>(i);
  return -1;
}

int TJournalExportsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no row has children.
  return parent.isValid() ? 0 : static_cast<int>(fExports.size());
}

int TJournalExportsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kExportColumns; }

QVariant TJournalExportsModel::data(const QModelIndex& index, int role) const {
  const TJournalExport* e = ExportAt(index.row());
  if (e == nullptr) return {};
  if (role == Qt::ForegroundRole) return Greyed(e->Status);
  // Only the counts and totals, kFactures through kTotalA, are right-aligned.
  if (role == Qt::TextAlignmentRole)
    return index.column() >= kFactures && index.column() <= kTotalA ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                    : QVariant();
  if (role == Qt::ToolTipRole && index.column() == kFile)
    return QString::fromUtf8(e->Path.data(), static_cast<qsizetype>(e->Path.size()));
  // The cancellation date is offered only on a cancelled row's status cell.
  if (role == Qt::ToolTipRole && index.column() == kStatus && e->Status == TExportStatus::Cancelled)
    return QStringLiteral("Annulé le ") + ToQString(e->CancelledAt);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kSavedAt:
      return ToQString(e->SavedAt);
    case kFile:
      return FileNameOf(e->Path);
    case kMonths:
      return ToQString(e->Months);
    case kKinds:
      return ToQString(e->Kinds);
    case kFactures:
      return QString::number(e->Factures);
    case kTotalF:
      return ToQString(FrenchAmount(e->TotalFactures));
    case kAvoirs:
      return QString::number(e->Avoirs);
    case kTotalA:
      return ToQString(FrenchAmount(e->TotalAvoirs));
    case kStatus:
      return ToQString(std::string(ExportStatusText(e->Status)));
    default:
      return {};
  }
}

QVariant TJournalExportsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const char* const kTitles[kExportColumns] = {
      "Enregistr\xE9 le", "Fichier", "Mois", "Types", "Factures", "Total factures", "Avoirs", "Total avoirs", "Statut"};
  // Sections outside the columns give an empty variant.
  return section >= 0 && section < kExportColumns ? ToQString(std::string(kTitles[section])) : QVariant();
}

// --- Documents ----------------------------------------------------------------------------

namespace {
// The order must match kTitles in headerData and the switch in data().
enum TDocumentColumn {
  kKind,
  kNumber,
  kDate,
  kClient,
  kSociete,
  kTotal,
  kCompte,
  kExport,
  kExportFile,
  kExportStatus,
  kDocumentColumns
};
}

void TJournalDocumentsModel::SetDocuments(std::vector<TJournalDocument> documents) {
  beginResetModel();
  fDocuments = std::move(documents);
  endResetModel();
}

const TJournalDocument* TJournalDocumentsModel::DocumentAt(int row) const {
  return row >= 0 && static_cast<size_t>(row) < fDocuments.size() ? &fDocuments[static_cast<size_t>(row)] : nullptr;
}

int TJournalDocumentsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fDocuments.size());
}

int TJournalDocumentsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDocumentColumns;
}

QVariant TJournalDocumentsModel::data(const QModelIndex& index, int role) const {
  const TJournalDocument* d = DocumentAt(index.row());
  if (d == nullptr) return {};
  if (role == Qt::ForegroundRole) return Greyed(d->Status);
  // Only the amount column is right-aligned; the number cell's tip shows the document's
  // fingerprint.
  if (role == Qt::TextAlignmentRole)
    return index.column() == kTotal ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  if (role == Qt::ToolTipRole && index.column() == kNumber)
    return QStringLiteral("Empreinte ") + QString::fromStdString(d->Fingerprint);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kKind:
      return Kind(d->Document.Kind);
    case kNumber:
      return ToQString(d->Document.Number);
    case kDate:
      return ToQString(d->Document.Date);
    case kClient:
      return ToQString(d->Document.Client);
    case kSociete:
      return ToQString(d->Document.Societe);
    case kTotal:
      return ToQString(d->Document.Total);
    case kCompte:
      return ToQString(d->Document.Compte);
    // The last three columns come from the document record's own SavedAt, Path and Status, so a
    // search across exports still shows which export holds each row.
    case kExport:
      return ToQString(d->SavedAt);
    case kExportFile:
      return FileNameOf(d->Path);
    case kExportStatus:
      return ToQString(std::string(ExportStatusText(d->Status)));
    default:
      return {};
  }
}

QVariant TJournalDocumentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const char* const kTitles[kDocumentColumns] = {"Type",    "Num\xE9ro", "Date",   "Client",  "Soci\xE9t\xE9",
                                                        "Montant", "Compte",    "Export", "Fichier", "Statut"};
  return section >= 0 && section < kDocumentColumns ? ToQString(std::string(kTitles[section])) : QVariant();
}

// --- The window ---------------------------------------------------------------------------

TJournalWindow::TQuestion TJournalWindow::SetQuestionHook(TQuestion hook) {
  // Returns the hook it replaces so a test can put it back.
  return std::exchange(QuestionHook(), std::move(hook));
}

TJournalWindow::TJournalWindow(TExportJournal* journal, QWidget* parent)
    : QWidget(parent, Qt::Window), fJournal(journal) {
  setObjectName(QStringLiteral("Journal_Window"));
  setWindowTitle(QStringLiteral("Journal des exports"));
  resize(900, 560);
  Exports = new TJournalExportsModel(this);
  Documents = new TJournalDocumentsModel(this);

  Status_Label = new QLabel(this);
  Status_Label->setWordWrap(true);
  Status_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Both tables are read-only, select whole rows one at a time, and size rows to the font height
  // plus 6 pixels.
  auto table = [this](QAbstractItemModel* model) {
    auto* view = new QTableView(this);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    return view;
  };
  Exports_Table = table(Exports);
  Documents_Table = table(Documents);
  Search_Edit = new QLineEdit(this);
  Search_Edit->setPlaceholderText(QStringLiteral("Chercher un numéro de document dans tous les exports"));
  Search_Edit->setClearButtonEnabled(true);
  Documents_Label = new QLabel(this);
  Annuler_Button = new QPushButton(QStringLiteral("Annuler cet export"), this);
  Annuler_Button->setToolTip(
      QStringLiteral("Pour un script enregistré mais jamais lancé\u00A0: ses documents ne sont plus "
                     "comptés comme exportés\u00A0; l'export reste dans la liste, annulé"));

  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(Exports_Table, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Annuler_Button);
  topLayout->addLayout(buttons);
  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel(QStringLiteral("Numéro\u00A0:"), bottom));
  search->addWidget(Search_Edit, 1);
  bottomLayout->addLayout(search);
  bottomLayout->addWidget(Documents_Label);
  bottomLayout->addWidget(Documents_Table, 1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(top);
  split->addWidget(bottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Status_Label);
  layout->addWidget(split, 1);

  // Selection in the upper table drives both the lower table and the cancel button's state.
  connect(Exports_Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    ShowDocuments();
    UpdateButton();
  });
  connect(Search_Edit, &QLineEdit::textChanged, this, [this] { ShowDocuments(); });
  connect(Annuler_Button, &QPushButton::clicked, this, [this] { CancelCurrentExport(); });
  // The first fill runs here, so the window opens with an export chosen and its documents listed.
  Refresh();
}

bool TJournalWindow::Usable() const { return fJournal != nullptr && fJournal->Available(); }

void TJournalWindow::Refresh() {
  // The id is read before SetExports resets the model and loses the current row.
  const int64_t chosen = CurrentExportId();
  Exports->SetExports(Usable() ? fJournal->Exports() : std::vector<TJournalExport>());
  if (!Usable()) {
    Status_Label->setText(fJournal != nullptr
                              ? ToQString(fJournal->Problem())
                              : QStringLiteral("Journal indisponible\u00A0: aucun journal n'est ouvert"));
  } else {
    // "1 export", "2 exports"; an empty journal gives "0 export".
    Status_Label->setText(QString::number(Exports->rowCount()) +
                          (Exports->rowCount() > 1 ? QStringLiteral(" exports") : QStringLiteral(" export")) +
                          QStringLiteral(" dans ") + QString::fromUtf8(fJournal->Path().c_str()));
  }
  // -1 when the chosen export is gone or nothing was chosen; the first row is then taken, and an
  // empty table chooses nothing.
  const int row = Exports->RowOf(chosen);
  if (Exports->rowCount() > 0) Exports_Table->selectRow(row >= 0 ? row : 0);
  Exports_Table->resizeColumnsToContents();
  // Called directly as well, so the lower table, its label and the button are updated even when
  // the table is empty and no row gets selected.
  ShowDocuments();
  UpdateButton();
}

int64_t TJournalWindow::CurrentExportId() const {
  // Without a current row the id is 0.
  const TJournalExport* e = Exports->ExportAt(Exports_Table->currentIndex().row());
  return e != nullptr ? e->Id : 0;
}

void TJournalWindow::SelectExport(int64_t exportId) {
  const int row = Exports->RowOf(exportId);
  // An id not in the table leaves the choice as it is.
  if (row >= 0) Exports_Table->selectRow(row);
}

void TJournalWindow::ShowDocuments() {
  // Trimmed, so text made only of blanks falls back to the chosen export's documents.
  const QString search = Search_Edit->text().trimmed();
  if (!Usable()) {
    Documents->SetDocuments({});
    Documents_Label->clear();
  } else if (!search.isEmpty()) {
    // A non-empty search ignores the chosen export and lists matches across the whole journal.
    Documents->SetDocuments(fJournal->FindDocuments(FromQString(search)));
    Documents_Label->setText(QStringLiteral("Documents dont le numéro contient «\u00A0") + search +
                             QStringLiteral("\u00A0»\u00A0: ") + QString::number(Documents->rowCount()));
  } else {
    const TJournalExport* e = Exports->ExportAt(Exports_Table->currentIndex().row());
    Documents->SetDocuments(e != nullptr ? fJournal->Documents(e->Id) : std::vector<TJournalDocument>());
    Documents_Label->setText(e != nullptr ? QStringLiteral("Documents de l'export du ") + ToQString(e->SavedAt) +
                                                QStringLiteral(" (") + FileNameOf(e->Path) +
                                                QStringLiteral(")\u00A0: ") + QString::number(Documents->rowCount())
                                          : QString());
  }
  Documents_Table->resizeColumnsToContents();
}

void TJournalWindow::UpdateButton() {
  const TJournalExport* e = Exports->ExportAt(Exports_Table->currentIndex().row());
  // Only a confirmed export can be cancelled; pending or cancelled ones leave the button off.
  Annuler_Button->setEnabled(Usable() && e != nullptr && e->Status == TExportStatus::Confirmed);
}

bool TJournalWindow::CancelCurrentExport() {
  const TJournalExport* chosen = Exports->ExportAt(Exports_Table->currentIndex().row());
  // The same conditions as the button, so a direct call on anything else returns false without
  // asking.
  if (!Usable() || chosen == nullptr || chosen->Status != TExportStatus::Confirmed) return false;
  // A copy, because Refresh below resets the model and the pointer would no longer be valid; the
  // id, date and counts are still needed after it.
  const TJournalExport e = *chosen;
  // Says "3 factures, 1 avoir" for an export with three invoices and one credit note.
  const QString counts = ToQString(FrenchCount(e.Factures, "facture") + ", " + FrenchCount(e.Avoirs, "avoir"));
  const QString text = QStringLiteral("Annuler l'export du ") + ToQString(e.SavedAt) + QStringLiteral(" (") +
                       FileNameOf(e.Path) + QStringLiteral("\u00A0: ") + counts + QStringLiteral(")\u00A0?");
  const QString details = QStringLiteral(
      "À faire seulement si ce script n'a jamais été lancé. Ses documents ne seront plus comptés comme exportés\u00A0; "
      "l'export restera dans la liste, marqué annulé.");
  // A test's hook answers in place of the box; both return true to go on with the cancel.
  const bool goOn = QuestionHook() ? QuestionHook()(this, text, details) : AskInABox(this, text, details);
  if (!goOn) return false;
  std::string reason;
  if (!fJournal->CancelExport(e.Id, &reason)) {
    // Refresh rewrites the status line, so the reason is set after it; the reload shows the
    // journal as it now is, even after a failure.
    Refresh();
    Status_Label->setText(ToQString(reason));
    return false;
  }
  // The confirmation text likewise comes after Refresh, which would overwrite it.
  Refresh();
  Status_Label->setText(QStringLiteral("Export du ") + ToQString(e.SavedAt) +
                        QStringLiteral(" annulé\u00A0: ses documents (") + counts +
                        QStringLiteral(") ne sont plus comptés comme exportés."));
  // Emitted last, when the journal and this window already show the export as cancelled.
  emit ExportCancelled(e.Id);
  return true;
}
