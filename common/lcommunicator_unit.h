#pragma once
// Client end of the management-server link: a queue of outgoing datagrams sent one at a
// time, a reconnection check, the reassembly of chunked answers, and a receive callback
// that gets every complete answer as an identifier and a body.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

class TLUDPComponent;
class TLSocket;
class TTimer;

// Largest body sent as one message, and the body slice carried by every chunk but the last.
inline constexpr int32_t CONST_MESSAGE_MAX_SIZE = 20000;
// Chunk count beyond which a chunk is taken for garbage (a 200 MB answer).
inline constexpr int32_t CONST_MAX_CHUNK_COUNT = 10000;
// Answers being reassembled at once; beyond it the one idle the longest is dropped.
inline constexpr size_t CONST_MAX_REASSEMBLIES = 16;
// A reassembly that has received no chunk for this long is dropped (its answer lost a chunk).
inline constexpr int32_t CONST_REASSEMBLY_TIMEOUT_MS = 5000;

inline constexpr const char* CONST_CHUNK_MARKER = "partiel";

using TClientReceiveCallback = std::function<void(const std::string& TheId, const std::string& TheMsg)>;

class TClientCommunicator {
public:
  // Reports a chunked answer's progress: the distinct parts held and the part count.
  using TProgressCallback = std::function<void(const std::string& TheId, int32_t Received, int32_t Expected)>;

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
  // Answers whose chunks are still being collected.
  size_t ReassembliesInProgress() const { return FIncoming.size(); }
  void SetReassemblyTimeoutMs(int32_t AMs) { FReassemblyTimeoutMs = AMs; }
  // Called for each accepted chunk of a chunked answer, the completing one included.
  void SetOnProgress(TProgressCallback AOnProgress) { FOnProgress = std::move(AOnProgress); }

private:
  struct TReassembly {
    int32_t Count = 0;
    int32_t Filled = 0;
    std::vector<std::string> Slots;
    std::vector<bool> Have;  // apart from the content: a slot may legitimately hold anything
    int64_t LastChunkMs = 0;
  };

  // True when the chunk completes its answer; `text` then holds its identifier and `body`
  // its body.
  bool AddChunk(std::string& text, std::string& body);
  void RecordRequestTime(const std::string& TheId);
  void LoadRequestTimes();
  void SaveRequestTimes();

  std::string FIP;
  uint16_t FPort = 0;
  TClientReceiveCallback FOnReceiveCallback;
  TProgressCallback FOnProgress;
  // The last accepted chunk's progress, reported once the reassembly is settled.
  std::string FProgressId;
  int32_t FProgressReceived = 0;
  int32_t FProgressExpected = 0;
  std::string FCurReqId;
  std::string* FCurAffectTo = nullptr;
  std::deque<std::string> FSendBuffer;
  std::map<std::string, TReassembly> FIncoming;  // one reassembly per identifier
  TLUDPComponent* FComponent = nullptr;
  TTimer* FConnexionTimer = nullptr;
  TTimer* FSendTimer = nullptr;
  uint8_t FSuiviChannel = 0;
  std::vector<std::string> FRequestTimes;
  std::string FRequestTimesFileName;
  uint32_t FCurRequestStartTime = 0;

  std::mt19937 FRandom;
  int32_t FReassemblyTimeoutMs = CONST_REASSEMBLY_TIMEOUT_MS;
  // Set once a send failure has been shown, until the next request: a lasting failure
  // gives one box per request, never one per send tick.
  bool FSendFailureShown = false;
};
