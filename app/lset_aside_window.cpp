/*
 * Shows rows set aside from an answer, with their reason, in a read-only table that can be sorted
 * and copied as tab-separated text. TSetAsideModel holds the titles and rows and adds a last
 * column for the reason. A typed sort proxy sits between the model and the view, so every row
 * number taken from the view is a proxy row and must be mapped back before the model's rows are
 * read. SetContent fills the model, and FitToContents then sizes the window from the column
 * widths. The put-back button follows the selection and sends removed rows' cells through
 * PutBackRequested.
 */
#include "lset_aside_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "ltextcodec.h"

namespace {

// Numbers first in numeric order, then dates in day order, then the other texts byte-wise:
// one order over mixed columns, with no conversion that could show an error box.
class TTypedSortProxy : public QSortFilterProxyModel {
public:
  TTypedSortProxy(TSetAsideModel* model, QObject* parent) : QSortFilterProxyModel(parent), fModel(model) {}

protected:
  // The proxy passes source indexes here, so Cell reads the model's bytes directly. Cells of
  // different kinds compare by kind alone: any number sorts before any date, and any date before
  // other text.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const std::string& a = fModel->Cell(left.row(), left.column());
    const std::string& b = fModel->Cell(right.row(), right.column());
    double x = 0.0, y = 0.0;
    const int kindA = Kind(a, x), kindB = Kind(b, y);
    if (kindA != kindB) return kindA < kindB;
    if (kindA == 0) return x < y;
    if (kindA == 1) return DateKey(a) < DateKey(b);
    return a < b;
  }

private:
  static int Kind(const std::string& text, double& value) {
    if (ReadAmount(text, value)) return 0;
    return IsCalendarDate(text) ? 1 : 2;
  }
  // Reads dd/mm/yyyy positions as year, month and day: "07/02/2024" gives "20240207", which
  // compares as text in day order.
  static std::string DateKey(const std::string& d) { return d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2); }

  TSetAsideModel* fModel;
};

// A cell put in a tab-separated line: its own tabs and line breaks would split it.
QString Flat(QString text) {
  for (QChar& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

void TSetAsideModel::SetRows(std::vector<std::string> titles, std::vector<TSetAsideRow> rows) {
  // The reset tells the proxy and the view that titles, column count and rows all changed at once.
  beginResetModel();
  fTitles = std::move(titles);
  fRows = std::move(rows);
  endResetModel();
}

int TSetAsideModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fRows.size());
}

int TSetAsideModel::columnCount(const QModelIndex& parent) const {
  // One column more than there are titles, because the last column holds the reason.
  return parent.isValid() ? 0 : static_cast<int>(fTitles.size()) + 1;
}

const std::string& TSetAsideModel::Cell(int row, int column) const {
  // The result is a reference, so the fallback must outlive the call. A static empty string serves
  // rows out of range and cells that a short row lacks.
  static const std::string kEmpty;
  if (row < 0 || static_cast<size_t>(row) >= fRows.size()) return kEmpty;
  const TSetAsideRow& r = fRows[static_cast<size_t>(row)];
  // The reason column is matched before Cells is consulted, so it is never looked up there.
  if (static_cast<size_t>(column) == fTitles.size()) return r.Reason;
  return column >= 0 && static_cast<size_t>(column) < r.Cells.size() ? r.Cells[static_cast<size_t>(column)] : kEmpty;
}

const TSetAsideRow* TSetAsideModel::Row(int row) const {
  return row >= 0 && static_cast<size_t>(row) < fRows.size() ? &fRows[static_cast<size_t>(row)] : nullptr;
}

QVariant TSetAsideModel::data(const QModelIndex& index, int role) const {
  // The tooltip carries the same full text, for cells narrower than their content.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return ToQString(Cell(index.row(), index.column()));
}

QVariant TSetAsideModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (static_cast<size_t>(section) == fTitles.size()) return QStringLiteral("Motif");
  return section >= 0 && static_cast<size_t>(section) < fTitles.size()
             ? ToQString(fTitles[static_cast<size_t>(section)])
             : QVariant();
}

TSetAsideWindow::TSetAsideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Ecartees_Window"));
  resize(820, 420);
  Model = new TSetAsideModel(this);
  Sorted = new TTypedSortProxy(Model, this);
  Sorted->setSourceModel(Model);

  Summary_Label = new QLabel(this);
  Summary_Label->setWordWrap(true);
  Summary_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Table = new QTableView(this);
  Table->setModel(Sorted);
  Table->setSortingEnabled(true);
  Table->sortByColumn(-1, Qt::AscendingOrder);  // the answer's order until the user sorts
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->horizontalHeader()->setStretchLastSection(true);
  // Row height is the font height plus 6 pixels.
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
  Copier_Button = new QPushButton(QStringLiteral("Copier"), this);
  Copier_Button->setToolTip(
      QStringLiteral("Copie les lignes choisies (toutes sans choix), séparées par des "
                     "tabulations, pour les coller dans un tableur"));

  Remettre_Button = new QPushButton(QStringLiteral("&Remettre dans la liste"), this);
  Remettre_Button->setObjectName(QStringLiteral("Remettre_Button"));
  Remettre_Button->setToolTip(
      QStringLiteral("Remet à leur place dans la liste les lignes choisies qui en ont été retirées"));
  Remettre_Button->setEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Summary_Label);
  layout->addWidget(Table, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Remettre_Button);
  buttons->addWidget(Copier_Button);
  layout->addLayout(buttons);

  connect(Copier_Button, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
  auto* copy = new QShortcut(QKeySequence::Copy, Table);
  // Limited to the table and its children, so the copy key acts only while focus is in the table.
  copy->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QShortcut::activated, this, [this] { CopyToClipboard(); });
  connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
  // A reset replaces every row, so the button is checked again against the new content.
  connect(Sorted, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
  connect(Remettre_Button, &QPushButton::clicked, this, [this] {
    const std::vector<std::vector<std::string>> rows = SelectedRemovedRows();
    // Nothing is sent when the selection holds no removed row.
    if (!rows.empty()) emit PutBackRequested(rows);
  });
}

std::vector<std::vector<std::string>> TSetAsideWindow::SelectedRemovedRows() const {
  std::set<int> chosen;
  // A set yields ascending proxy rows, which is the order shown, with each row once.
  for (const QModelIndex& index : Table->selectionModel()->selectedRows()) chosen.insert(index.row());
  std::vector<std::vector<std::string>> rows;
  for (const int r : chosen) {
    // Maps the proxy row to its source row before reading the model. Only rows whose reason is
    // CONST_REASON_RETIREE are kept.
    const TSetAsideRow* row = Model->Row(Sorted->mapToSource(Sorted->index(r, 0)).row());
    if (row != nullptr && row->Reason == CONST_REASON_RETIREE) rows.push_back(row->Cells);
  }
  return rows;
}

void TSetAsideWindow::UpdateButtons() { Remettre_Button->setEnabled(!SelectedRemovedRows().empty()); }

void TSetAsideWindow::SetContent(const QString& title, const QString& summary, std::vector<std::string> titles,
                                 std::vector<TSetAsideRow> rows) {
  setWindowTitle(title);
  Summary_Label->setText(summary);
  Model->SetRows(std::move(titles), std::move(rows));
  Table->resizeColumnsToContents();
}

void TSetAsideWindow::FitToContents() {
  // The width adds the row-number header, both frames, the vertical scroll bar, every column's
  // current size and the layout margins.
  int width = Table->verticalHeader()->sizeHint().width() + 2 * Table->frameWidth() +
              Table->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < Sorted->columnCount(); ++c) width += Table->horizontalHeader()->sectionSize(c);
  const QMargins margins = layout()->contentsMargins();
  width += margins.left() + margins.right();
  const QScreen* screen = this->screen();
  // Clamped between 480 and 95% of the screen's free width: 300 pixels of columns gives 480, and a
  // 1920 pixel wide area caps it at 1824. A screen narrower than 480 wins over the minimum, and
  // with no screen the content width stands. The height is left as it is.
  const int available = screen != nullptr ? screen->availableGeometry().width() * 95 / 100 : width;
  resize(std::min(std::max(width, 480), available), height());
}

QString TSetAsideWindow::RowsAsText() const {
  std::set<int> chosen;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows()) chosen.insert(index.row());
  const int columns = Sorted->columnCount();
  QStringList lines;
  QStringList header;
  // Titles come first even when only some rows are chosen, so the pasted block keeps its headings.
  for (int c = 0; c < columns; ++c) header << Flat(Sorted->headerData(c, Qt::Horizontal).toString());
  lines << header.join('\t');
  for (int r = 0; r < Sorted->rowCount(); ++r) {
    // An empty selection copies every row, in the order shown.
    if (!chosen.empty() && chosen.count(r) == 0) continue;
    QStringList cells;
    for (int c = 0; c < columns; ++c) cells << Flat(Sorted->index(r, c).data().toString());
    lines << cells.join('\t');
  }
  // Every line, the last one included, ends with a newline.
  return lines.join('\n') + '\n';
}

void TSetAsideWindow::CopyToClipboard() const { QApplication::clipboard()->setText(RowsAsText()); }
