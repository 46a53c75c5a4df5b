#pragma once
// Client end of the management-server link: a queue of outgoing datagrams sent one at a
// time, a reconnection check, the reassembly of chunked answers, and a receive callback
// that gets every complete answer as an identifier and a body.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lcommunicator_unit_reassembly.h"

class TClock;
class TLUDPComponent;
class TLSocket;
class TTimer;

// Largest body sent as one message, and the body slice carried by every chunk but the last.
inline constexpr int32_t CONST_MESSAGE_MAX_SIZE = 20000;
// An answer is taken only under the identifier of a request sent at most this long ago and
// not yet answered, or answered at most CONST_ANSWER_GRACE_MS ago (the answer to a second
// press, a part sent again).
inline constexpr int64_t CONST_ANSWER_WAIT_MS = 60000;
inline constexpr int64_t CONST_ANSWER_GRACE_MS = 5000;
using TClientReceiveCallback = std::function<void(const std::string& TheId, const std::string& TheMsg)>;

class TClientCommunicator {
public:
  // Reports a chunked answer's progress: the distinct parts held and the part count.
  using TProgressCallback = std::function<void(const std::string& TheId, int32_t Received, int32_t Expected)>;
  // Reports, once per chunked answer, its size as its parts tell it (an upper bound) and the
  // text of one of its parts, valid during the call only.
  using TAnswerComingCallback = std::function<void(const std::string& TheId, size_t Bytes, std::string_view Sample)>;
  // Reports that the server's host refused a request: nothing listens at its port.
  using TRefusedCallback = std::function<void(const std::string& AnIP, uint16_t APort)>;

  TClientCommunicator(TLUDPComponent* AComponent, const std::string& AnIP, uint16_t APort,
                      TClientReceiveCallback OnReceiveCallback, const std::string& RequestTimesFileName);
  virtual ~TClientCommunicator();
  TClientCommunicator(const TClientCommunicator&) = delete;
  TClientCommunicator& operator=(const TClientCommunicator&) = delete;

  // Queues AMsg under AnId (a new identifier when empty), cut into chunks when long.
  void SendWithLengthManagement(const std::string& AMsg, const std::string& AnId);
  // Ten letters drawn from "A" to "Y".
  std::string NewReqId();
  bool IsConnected();
  void CheckConnexion(TTimer* Sender);
  void ClientOnTimer(TTimer* Sender);
  // Sends the head of the queue, at most one datagram per call.
  void OnCanS(TLSocket* ASocket);
  // Takes one received datagram, reassembles, delivers complete answers.
  void OnRe(TLSocket* ASocket);

  std::deque<std::string>& SendBuffer() { return FSendBuffer; }
  // Sorted entries "identifier;milliseconds".
  const std::vector<std::string>& RequestTimes() const { return FRequestTimes; }
  const std::string& CurReqId() const { return FCurReqId; }
  uint8_t SuiviChannel() const { return FSuiviChannel; }
  // When set, each delivered body is also stored there.
  void SetCurAffectTo(std::string* ATarget) { FCurAffectTo = ATarget; }
  // Answers being collected, or whole and waiting for their quiet time.
  size_t ReassembliesInProgress() const { return FReassembly.InProgress(); }
  void SetReassemblyTimeoutMs(int32_t AMs) { FReassembly.SetIdleTimeoutMs(AMs); }
  void SetReassemblyQuietMs(int32_t AMs) { FReassembly.SetQuietMs(AMs); }
  void SetReassemblyByteLimits(size_t PerAnswer, size_t Total) { FReassembly.SetByteLimits(PerAnswer, Total); }
  size_t ReassemblyBytesHeld() const { return FReassembly.BytesHeld(); }
  // A complete answer waits for its quiet time (not one that came whole and in order).
  bool AnswerWaiting() const { return FReassembly.NextDueMs() >= 0; }
  // Called for each accepted chunk of a chunked answer, the completing one included. Received
  // reaching Expected comes just before the answer of several parts, or a quiet time before it
  // when the answer could be mixed from two sendings, and then may be
  // followed by a lower count (when a later answer disagrees with parts kept from an earlier
  // one) or by nothing (when two answers were mixed in one burst).
  void SetOnProgress(TProgressCallback AOnProgress) { FOnProgress = std::move(AOnProgress); }
  // Called as soon as a chunked answer's size is known, before its other parts come: a
  // receiver may get ready for it meanwhile.
  void SetOnAnswerComing(TAnswerComingCallback AOnAnswerComing) { FOnAnswerComing = std::move(AOnAnswerComing); }
  // Called with a request's identifier once the request has left whole: a receiver may get
  // ready for its answer while the server prepares it.
  void SetOnRequestSent(std::function<void(const std::string& Id)> AOnRequestSent) {
    FOnRequestSent = std::move(AOnRequestSent);
  }
  // Called when the server's host sends a request back refused (where the system tells):
  // nothing listens at the server's port.
  void SetOnRefused(TRefusedCallback AOnRefused) { FOnRefused = std::move(AOnRefused); }
  // Datagrams dropped because nobody asked for the answer they carry.
  uint64_t UnrequestedCount() const { return FUnrequestedCount; }
  // Within the receive callback: the body it was given, shared, so that a receiver keeping it
  // whole (a grid viewing it) need not copy it. Null elsewhere.
  const std::shared_ptr<const std::string>& DeliveredBody() const { return FDelivering; }

private:
  // Hands one complete answer to the callback and to FCurAffectTo.
  void Deliver(const std::string& TheId, std::string TheBody);
  void DeliverHeldBack(TTimer* Sender);
  // Arms FQuietTimer for the next answer the reassembly holds back.
  void ArmQuietTimer();
  void RecordRequestTime(const std::string& TheId);
  void Refused(const std::string& AnIP, uint16_t APort);
  // The answers to a request are awaited from now on.
  void Awaited(const std::string& TheId);
  // Whether an answer under TheId answers a request; counts and traces it when not.
  bool Requested(const std::string& TheId);
  void LoadRequestTimes();
  void SaveRequestTimes();

  std::string FIP;
  uint16_t FPort = 0;
  TClientReceiveCallback FOnReceiveCallback;
  std::shared_ptr<const std::string> FDelivering;
  TProgressCallback FOnProgress;
  TAnswerComingCallback FOnAnswerComing;
  std::function<void(const std::string& Id)> FOnRequestSent;
  TRefusedCallback FOnRefused;
  std::string FCurReqId;
  std::string* FCurAffectTo = nullptr;
  std::deque<std::string> FSendBuffer;
  TChunkReassembly FReassembly;
  TLUDPComponent* FComponent = nullptr;
  TClock* FClock = nullptr;
  TTimer* FConnexionTimer = nullptr;
  TTimer* FSendTimer = nullptr;
  TTimer* FQuietTimer = nullptr;
  uint8_t FSuiviChannel = 0;
  std::vector<std::string> FRequestTimes;
  std::string FRequestTimesFileName;
  uint32_t FCurRequestStartTime = 0;
  struct TAwaited {
    int64_t AskedMs = 0;
    int64_t AnsweredMs = -1;
    int32_t Unanswered = 0;  // requests sent under the identifier and not answered yet
  };
  std::map<std::string, TAwaited> FAwaited;
  uint64_t FUnrequestedCount = 0;
  // A datagram was handed to the socket (sent or failed) since the last send tick.
  bool FSentThisTick = false;

  std::mt19937 FRandom;
  // Set once a send failure has been shown, until the next request: a lasting failure
  // gives one box per request, never one per send tick.
  bool FSendFailureShown = false;
  // The first answer to the address lookup started at creation is still to come.
  bool FFirstLookupPending = true;
};
