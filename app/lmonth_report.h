#pragma once
// What there is to tell the bookkeeper about a list, free of any window: the request's
// progress, the month's reconciliation after every answer and every removed row, and the rows
// set aside. The window feeds it the answer and the rows it lists, and shows what it signals.

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lfetch_monitor.h"
#include "lreconciliation.h"

class TClientCommunicator;
class TTimer;

class TMonthReport : public QObject {
  Q_OBJECT
public:
  using TTone = TFetchMonitor::TTone;
  using TToday = std::function<QDate()>;
  // The bar is redrawn at most this often while parts arrive.
  static constexpr int CONST_PROGRESS_MS = 100;

  explicit TMonthReport(QObject* parent = nullptr);
  ~TMonthReport() override;

  // The link the requests go through, and the server named in the texts.
  void Wire(TClientCommunicator* comm, const std::string& AnIP, uint16_t APort);
  // Today's date, to tell a month that is not over yet; empty: the system's.
  void SetToday(TToday today) { fToday = std::move(today); }

  void Requested(const std::string& TheId);
  // An answer has been classified and its listed rows put in the grid; `listed` holds the
  // grid's data rows as they are now (cells in title order).
  void AnswerListed(const std::string& TheId, TMonthAnswer answer, const std::vector<std::vector<std::string>>& listed);
  // The user removed rows from the grid or put some back; it now lists `listed`. `what`, when
  // given, leads the line: "FA10230 retirée de la liste (Ctrl+Z pour la remettre)".
  void RowsChanged(const std::vector<std::vector<std::string>>& listed, const std::string& what = {});
  // The order the grid lists the rows in, and the script will follow: "Port croissant", told at
  // the end of the line from now on; the line is told again with it.
  void OrderChanged(std::string order);
  // The same, told with the next line only: the next answer's.
  void SetOrder(std::string order) { fOrder = std::move(order); }

  TFetchMonitor& Monitor() { return *fMonitor; }
  bool HasAnswer() const { return fHasAnswer; }
  const TMonthAnswer& Answer() const { return fAnswer; }
  const TReconciliation& Last() const { return fLast; }

  // For the window of the rows set aside: "Factures écartées - novembre 2026", and the
  // reconciliation with how the numbers run.
  QString SetAsideTitle() const;
  QString SetAsideSummary() const;

signals:
  // A line for the status line; the tooltip tells more about it (empty: none).
  void StatusChanged(const QString& Text, TFetchMonitor::TTone Tone, const QString& ToolTip);
  // At most one every CONST_PROGRESS_MS while parts arrive, the last count always; Expected 0
  // at once: nothing is being received, the bar goes away.
  void ProgressChanged(int Received, int Expected);
  // Last(), the set-aside rows and their texts are new.
  void Reconciled();

private:
  void Refresh(const std::vector<std::vector<std::string>>& listed, const std::string& what = {});
  void Tell(const std::string& what);

  std::unique_ptr<TFetchMonitor> fMonitor;
  // On the program's clock, so that tests on synthetic time see the bar as a user would.
  std::unique_ptr<TTimer> fProgressTimer;
  int fReceived = 0;
  int fExpected = 0;
  TToday fToday;
  bool fHasAnswer = false;
  TMonthAnswer fAnswer;
  TReconciliation fLast;
  std::string fOrder;
};
