#pragma once
// The "Journal" window: the exports the journal holds, newest first, the documents of the one
// chosen (or those found by number), and the cancelling of a script saved but never run. It
// stays open beside the main window.

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "lexport_journal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TIniManager;

// Where the journal lives: `[Journal] Fichier=` of the settings when given, else
// DefaultJournalPath() (lapp_info.h).
QString JournalFilePath(const TIniManager* settings);

class TJournalExportsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetExports(std::vector<TJournalExport> exports);
  // Null outside the rows.
  const TJournalExport* ExportAt(int row) const;
  int RowOf(int64_t exportId) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<TJournalExport> fExports;
};

class TJournalDocumentsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetDocuments(std::vector<TJournalDocument> documents);
  const TJournalDocument* DocumentAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<TJournalDocument> fDocuments;
};

class TJournalWindow : public QWidget {
  Q_OBJECT
public:
  // The journal stays the caller's; null or unavailable, the window says why and offers nothing.
  explicit TJournalWindow(TExportJournal* journal, QWidget* parent = nullptr);

  // The question before a cancel, true to go on. Tests answer it here; the previous hook is
  // returned so that they can put it back. Without one, a message box asks.
  using TQuestion = std::function<bool(QWidget* parent, const QString& text, const QString& details)>;
  static TQuestion SetQuestionHook(TQuestion hook);

  // Reads the journal again (after a save, a cancel, another Ledra's change), keeping the
  // chosen export when it is still there.
  void Refresh();
  int64_t CurrentExportId() const;
  void SelectExport(int64_t exportId);
  // Asks, then cancels the chosen export; true when it was cancelled.
  bool CancelCurrentExport();

  QLabel* Status_Label = nullptr;
  QTableView* Exports_Table = nullptr;
  QLineEdit* Search_Edit = nullptr;
  QLabel* Documents_Label = nullptr;
  QTableView* Documents_Table = nullptr;
  QPushButton* Annuler_Button = nullptr;
  TJournalExportsModel* Exports = nullptr;
  TJournalDocumentsModel* Documents = nullptr;

signals:
  // The documents of that export are no longer exported: marks shown elsewhere are stale.
  void ExportCancelled(qint64 exportId);

private:
  void ShowDocuments();
  void UpdateButton();
  bool Usable() const;

  TExportJournal* fJournal;
};
