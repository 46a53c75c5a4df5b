/*
 * Turns a fetch's progress and each month answer into what the window shows. The monitor's status
 * texts pass straight through as StatusChanged with no tooltip. Its progress counts are stored and
 * released by a one-shot timer, so parts arriving between ticks are merged into one
 * ProgressChanged, while an expected count of zero is told at once. AnswerListed keeps the answer,
 * marks it ongoing when today falls in its month, and reconciles it with the listed rows.
 * RowsChanged and OrderChanged only tell again once an answer is held.
 */
#include "lmonth_report.h"

#include "lcommunicator_unit.h"
#include "lfrench_format.h"
#include "ltextcodec.h"
#include "ttimer.h"

TMonthReport::TMonthReport(QObject* parent) : QObject(parent), fMonitor(std::make_unique<TFetchMonitor>()) {
  connect(fMonitor.get(), &TFetchMonitor::StatusChanged, this,
          [this](const QString& text, TFetchMonitor::TTone tone) { emit StatusChanged(text, tone, QString()); });
  // A part can come every few hundred microseconds: drawing the bar for each cost more than
  // receiving it. The latest count waits for the next tick; the end is told at once.
  fProgressTimer = std::make_unique<TTimer>();
  fProgressTimer->SetEnabled(false);
  fProgressTimer->SetInterval(CONST_PROGRESS_MS);
  // The tick disarms the timer before it emits, so the next part to arrive arms it again and sends
  // the latest count.
  fProgressTimer->OnTimer = [this](TTimer* timer) {
    timer->SetEnabled(false);
    emit ProgressChanged(fReceived, fExpected);
  };
  connect(fMonitor.get(), &TFetchMonitor::ProgressChanged, this, [this](int received, int expected) {
    fReceived = received;
    fExpected = expected;
    // Zero or less also cancels a pending tick, so no stale count can follow the bar's removal.
    if (expected <= 0) {
      fProgressTimer->SetEnabled(false);
      emit ProgressChanged(0, 0);
    } else if (!fProgressTimer->GetEnabled()) {
      fProgressTimer->SetEnabled(true);
    }
  });
}

TMonthReport::~TMonthReport() = default;

void TMonthReport::Wire(TClientCommunicator* comm, const std::string& AnIP, uint16_t APort) {
  fMonitor->SetServer(AnIP, APort);
  // Without a communicator only the server named in the texts is set: no sender and no callbacks.
  if (comm == nullptr) return;
  fMonitor->SetSender([comm](const std::string& id) { comm->SendWithLengthManagement("", id); });
  comm->SetOnProgress([this](const std::string& id, int32_t received, int32_t expected) {
    fMonitor->Progress(id, received, expected);
  });
  comm->SetOnRefused([this](const std::string& ip, uint16_t port) { fMonitor->Refused(ip, port); });
}

void TMonthReport::Requested(const std::string& TheId) { fMonitor->Requested(TheId); }

void TMonthReport::AnswerListed(const std::string& TheId, TMonthAnswer answer,
                                const std::vector<std::vector<std::string>>& listed) {
  fMonitor->Answered(TheId);
  fAnswer = std::move(answer);
  // An answer for November 2026 read on 20 November 2026 is ongoing; read on 1 December it is not.
  const QDate today = fToday ? fToday() : QDate::currentDate();
  fAnswer.Ongoing = today.year() == fAnswer.Year && today.month() == fAnswer.Month;
  fHasAnswer = true;
  Refresh(listed);
}

void TMonthReport::RowsChanged(const std::vector<std::vector<std::string>>& listed, const std::string& what) {
  // Before any answer fAnswer holds nothing to reconcile, so a row change is ignored.
  if (fHasAnswer) Refresh(listed, what);
}

void TMonthReport::OrderChanged(std::string order) {
  fOrder = std::move(order);
  // The order changes only the text, so the last reconciliation is told again without being
  // redone.
  if (fHasAnswer) Tell({});
}

void TMonthReport::Refresh(const std::vector<std::vector<std::string>>& listed, const std::string& what) {
  fLast = Reconcile(fAnswer, listed);
  Tell(what);
}

void TMonthReport::Tell(const std::string& what) {
  std::string text = ReconciliationLine(fAnswer, fLast);
  if (!fOrder.empty()) text += " - ordre\xA0: " + fOrder;
  // The line then reads "FA10230 retirée de la liste (Ctrl+Z pour la remettre) - " followed by the
  // reconciliation.
  if (!what.empty()) text = what + " - " + text;
  const QString line = ToQString(text);
  // The warning tone marks duplicate numbers or amounts that could not be read.
  const bool warn = !fLast.Numbering.Duplicates.empty() || fLast.Unreadable > 0;
  // The tooltip holds the line, how the numbers run and, when any exist, the gaps with the
  // set-aside rows that may fill them.
  QString toolTip = line + '\n' + ToQString(NumberingReport(fLast.Numbering));
  const std::string leads = GapLeadsReport(fAnswer, fLast);
  if (!leads.empty()) toolTip += '\n' + ToQString(leads);
  emit StatusChanged(line, warn ? TTone::Warning : TTone::Normal, toolTip);
  emit Reconciled();
}

QString TMonthReport::SetAsideTitle() const {
  if (!fHasAnswer) return QStringLiteral("Écartées");
  const bool factures = fAnswer.Kind == TDocKind::Facture;
  // The ending agrees with the kind: "Factures écartées", "Avoirs écartés".
  return QStringLiteral("%1 écart%2 - %3")
      .arg(factures ? QStringLiteral("Factures") : QStringLiteral("Avoirs"),
           factures ? QStringLiteral("ées") : QStringLiteral("és"),
           ToQString(FrenchMonthYearInText(fAnswer.Month, fAnswer.Year)));
}

QString TMonthReport::SetAsideSummary() const {
  if (!fHasAnswer) return QStringLiteral("Aucune réponse du serveur pour l'instant");
  return ToQString(ReconciliationLine(fAnswer, fLast)) + '\n' + ToQString(NumberingReport(fLast.Numbering));
}
