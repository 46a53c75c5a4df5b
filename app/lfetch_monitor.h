#pragma once
// Watches the list requests so the user is never left guessing: what was sent, how much of a
// chunked answer has come, a server that does not answer or whose port is closed, and an
// answer that stalled with parts missing, which is asked for again (the link keeps the parts
// already received).

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "ttimer.h"

class TClock;

// Reads the clock current at its creation.
class TFetchMonitor : public QObject {
  Q_OBJECT
public:
  static constexpr int CONST_NO_ANSWER_MS = 10000;
  static constexpr int CONST_STALL_MS = 3000;
  static constexpr int CONST_MAX_RESENDS = 3;

  enum class TTone { Normal, Warning, Error };
  // Sends the request for a list again (the automatic re-sends go through it).
  using TSender = std::function<void(const std::string& TheId)>;

  explicit TFetchMonitor(QObject* parent = nullptr);

  void SetServer(const std::string& AnIP, uint16_t APort);
  void SetSender(TSender ASender) { fSender = std::move(ASender); }
  // Tests shorten them; the defaults are the ones above.
  void SetTimeouts(int NoAnswerMs, int StallMs);
  int NoAnswerMs() const { return fNoAnswerMs; }
  int StallMs() const { return fStallMs; }

  // The user asked for a list (the request itself is sent by the caller).
  void Requested(const std::string& TheId);
  // A part of a chunked answer was accepted.
  void Progress(const std::string& TheId, int32_t Received, int32_t Expected);
  // A whole answer was delivered.
  void Answered(const std::string& TheId);
  // The server's host refused a request: nothing listens at that port. The requests pending
  // are over, said at once; none is sent again.
  void Refused(const std::string& AnIP, uint16_t APort);

  bool IsPending(const std::string& TheId) const { return fPending.count(TheId) > 0; }
  // Automatic re-sends made so far for a pending request.
  int Resends(const std::string& TheId) const;

  // "factures", "avoirs", or the identifier itself.
  static QString ListName(const std::string& TheId);

signals:
  void StatusChanged(const QString& Text, TFetchMonitor::TTone Tone);
  // Expected 0: nothing is being received, the bar goes away.
  void ProgressChanged(int Received, int Expected);

private:
  struct TPending {
    int64_t SentMs = 0;
    int64_t LastPartMs = 0;
    int32_t Received = 0;
    int32_t Expected = 0;  // 0 until the first part
    int Resends = 0;
  };

  void Check();
  void Forget(const std::string& TheId);
  QString Server() const;
  QString Seconds(int ms) const;

  std::map<std::string, TPending> fPending;
  std::set<std::string> fSilent;  // requests given up for want of any answer
  TSender fSender;
  std::string fIP;
  uint16_t fPort = 0;
  int fNoAnswerMs = CONST_NO_ANSWER_MS;
  int fStallMs = CONST_STALL_MS;
  TClock* fClock = nullptr;
  TTimer fTick;
};
