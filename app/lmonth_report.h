#pragma once
// What the window tells the bookkeeper about a list: the request's progress in the status
// line, the month's reconciliation after every answer and every removed row, the rows set
// aside on demand, and the export of what is listed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lreconciliation.h"

class TClientCommunicator;
class TFetchMonitor;
class TLedraTVA_Form;
class TMyStringGrid;
class TSetAsideWindow;

class TMonthReport : public QObject {
  Q_OBJECT
public:
  explicit TMonthReport(TLedraTVA_Form* form);
  ~TMonthReport() override;

  // The link the requests go through, and the server named in the texts.
  void Wire(TClientCommunicator* comm, const std::string& AnIP, uint16_t APort);

  void Requested(const std::string& TheId);
  // An answer has just been filtered into the grid: `buffer` holds all its rows, `listed`
  // the buffer rows the month filter copied.
  void AnswerListed(const std::string& TheId, const char* titles, TMyStringGrid& buffer,
                    const std::vector<int32_t>& listed, int32_t month, int32_t year);
  // The user removed a row from the grid.
  void RowsChanged();

  void ShowSetAside();
  void ExportCsv();

  TFetchMonitor& Monitor() { return *fMonitor; }
  bool HasAnswer() const { return fHasAnswer; }
  const TMonthAnswer& Answer() const { return fAnswer; }
  const TReconciliation& Last() const { return fLast; }
  // Null until the user first opens it.
  TSetAsideWindow* SetAsideWindow() const;

private:
  void Refresh();
  void UpdateSetAside();
  std::vector<std::vector<std::string>> GridRows(bool withTitles) const;

  TLedraTVA_Form* fForm;
  std::unique_ptr<TFetchMonitor> fMonitor;
  QPointer<TSetAsideWindow> fSetAside;
  bool fHasAnswer = false;
  TMonthAnswer fAnswer;
  TReconciliation fLast;
};
