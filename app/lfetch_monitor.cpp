#include "lfetch_monitor.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tclock.h"

namespace {
// %1: the server as address:port.
QString RefusedText() {
  return QStringLiteral(
      "Le serveur %1 refuse la demande\u00A0: aucun programme n'écoute sur ce port. Vérifiez que le serveur est "
      "démarré, ou corrigez l'adresse ou le port avec Serveur... (Data/Parametres.ini).");
}
}  // namespace

TFetchMonitor::TFetchMonitor(QObject* parent) : QObject(parent), fClock(&TClock::Current()) {
  fTick.SetEnabled(false);
  fTick.OnTimer = [this](TTimer*) { Check(); };
  SetTimeouts(CONST_NO_ANSWER_MS, CONST_STALL_MS);
}

void TFetchMonitor::SetServer(const std::string& AnIP, uint16_t APort) {
  fIP = AnIP;
  fPort = APort;
}

void TFetchMonitor::SetTimeouts(int NoAnswerMs, int StallMs) {
  fNoAnswerMs = std::max(1, NoAnswerMs);
  fStallMs = std::max(1, StallMs);
  // Fine enough that a time-out is seen within a tenth of its length.
  fTick.SetInterval(static_cast<uint32_t>(std::clamp(std::min(fNoAnswerMs, fStallMs) / 10, 5, 200)));
}

QString TFetchMonitor::ListName(const std::string& TheId) {
  if (TheId == "GRILLEFACTURES") return QStringLiteral("factures");
  if (TheId == "GRILLEAVOIRS") return QStringLiteral("avoirs");
  return QString::fromLatin1(TheId.data(), static_cast<qsizetype>(TheId.size()));
}

QString TFetchMonitor::Server() const {
  return QStringLiteral("%1:%2").arg(QString::fromLatin1(fIP.c_str())).arg(fPort);
}

QString TFetchMonitor::Seconds(int ms) const {
  if (ms % 1000 == 0) return QString::number(ms / 1000);
  return QString::number(ms / 1000.0, 'f', ms % 100 == 0 ? 1 : 2).replace('.', ',');
}

int TFetchMonitor::Resends(const std::string& TheId) const {
  const auto it = fPending.find(TheId);
  return it == fPending.end() ? 0 : it->second.Resends;
}

void TFetchMonitor::Requested(const std::string& TheId) {
  const int64_t now = fClock->NowMs();
  // A press while the request is pending sends it once more but keeps the count of automatic
  // re-sends: pressing again never starts a second series.
  fSilent.erase(TheId);
  TPending& p = fPending[TheId];
  p.SentMs = now;
  p.LastPartMs = now;
  emit StatusChanged(QStringLiteral("Demande des %1 envoyée au serveur %2...").arg(ListName(TheId), Server()),
                     TTone::Normal);
  if (!fTick.GetEnabled()) fTick.SetEnabled(true);
}

void TFetchMonitor::Progress(const std::string& TheId, int32_t Received, int32_t Expected) {
  auto it = fPending.find(TheId);
  if (it == fPending.end()) {
    // A server slower than the time-out is answering after all: watched again, so a part it
    // loses is still asked for. Parts after a give-up are left alone: the user was told.
    if (fSilent.erase(TheId) == 0) return;
    it = fPending.emplace(TheId, TPending{}).first;
    if (!fTick.GetEnabled()) fTick.SetEnabled(true);
  }
  it->second.Received = Received;
  it->second.Expected = Expected;
  it->second.LastPartMs = fClock->NowMs();
  emit ProgressChanged(Received, Expected);
}

void TFetchMonitor::Answered(const std::string& TheId) { Forget(TheId); }

void TFetchMonitor::Refused(const std::string& /*AnIP*/, uint16_t APort) {
  // Told once: the requests queued behind the first are refused as well. The address is
  // named as the settings write it (a name the link looked up, say).
  if (fPending.empty() || APort != fPort) return;
  std::vector<std::string> ids;
  for (const auto& entry : fPending) ids.push_back(entry.first);
  for (const std::string& id : ids) Forget(id);
  emit StatusChanged(RefusedText().arg(Server()), TTone::Error);
}

void TFetchMonitor::Forget(const std::string& TheId) {
  fPending.erase(TheId);
  if (fPending.empty()) {
    fTick.SetEnabled(false);
    emit ProgressChanged(0, 0);
  }
}

void TFetchMonitor::Check() {
  const int64_t now = fClock->NowMs();
  std::vector<std::string> ids;
  for (const auto& entry : fPending) ids.push_back(entry.first);
  for (const std::string& id : ids) {
    const auto it = fPending.find(id);
    if (it == fPending.end()) continue;
    TPending& p = it->second;
    if (p.Expected == 0) {
      if (now - p.SentMs < fNoAnswerMs) continue;
      // No modal box: the user may be away, and the line stays until the next request.
      Forget(id);
      fSilent.insert(id);
      emit StatusChanged(QStringLiteral("Pas de réponse du serveur %1 après %2\u00A0s. Vérifiez qu'il est démarré, "
                                        "puis appuyez de nouveau. Si l'adresse ou le port est faux, corrigez-les "
                                        "avec Serveur... (Data/Parametres.ini).")
                             .arg(Server(), Seconds(fNoAnswerMs)),
                         TTone::Error);
      continue;
    }
    if (now - p.LastPartMs < fStallMs) continue;
    if (p.Resends >= CONST_MAX_RESENDS) {
      Forget(id);
      emit StatusChanged(QStringLiteral("Réponse incomplète\u00A0: appuyez de nouveau"), TTone::Error);
      continue;
    }
    ++p.Resends;
    p.LastPartMs = now;
    emit StatusChanged(QStringLiteral("Réponse incomplète (%1/%2 parties)\u00A0: nouvelle demande (%3/%4)...")
                           .arg(p.Received)
                           .arg(p.Expected)
                           .arg(p.Resends)
                           .arg(CONST_MAX_RESENDS),
                       TTone::Warning);
    if (fSender) fSender(id);
  }
}
