#pragma once
// The rows of an answer that the grid does not list, with the reason for each: a plain
// read-only list the user can sort and copy into a spreadsheet.

#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <vector>

#include "lreconciliation.h"

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The cells of each row, then its reason, under the list's titles and "Motif".
class TSetAsideModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetRows(std::vector<std::string> titles, std::vector<TSetAsideRow> rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The cell's own bytes, for sorting on the typed value.
  const std::string& Cell(int row, int column) const;
  const TSetAsideRow* Row(int row) const;

private:
  std::vector<std::string> fTitles;
  std::vector<TSetAsideRow> fRows;
};

class TSetAsideWindow : public QWidget {
  Q_OBJECT
public:
  explicit TSetAsideWindow(QWidget* parent = nullptr);

  // `summary` is shown above the table (how the listed numbers run).
  void SetContent(const QString& title, const QString& summary, std::vector<std::string> titles,
                  std::vector<TSetAsideRow> rows);

  // Wide enough for every column, the reason included, within the screen.
  void FitToContents();

  // The selected rows (every row when none is selected) in the order shown, titles first,
  // tab-separated: they paste into a spreadsheet as a block.
  QString RowsAsText() const;
  void CopyToClipboard() const;

  // The cells of the selected rows the user removed from the list, in the order shown.
  std::vector<std::vector<std::string>> SelectedRemovedRows() const;

  QLabel* Summary_Label = nullptr;
  QTableView* Table = nullptr;
  QPushButton* Copier_Button = nullptr;
  // Enabled while the selection holds a row removed from the list.
  QPushButton* Remettre_Button = nullptr;
  TSetAsideModel* Model = nullptr;
  QSortFilterProxyModel* Sorted = nullptr;

signals:
  // "Remettre dans la liste": these rows, removed from the list, go back into it.
  void PutBackRequested(const std::vector<std::vector<std::string>>& rows);

private:
  void UpdateButtons();
};
