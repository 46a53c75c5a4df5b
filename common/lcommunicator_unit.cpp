#include "lcommunicator_unit.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "lfile_write.h"
#include "lstring_manager_unit.h"
#include "ltrace_unit.h"
#include "lutils_unit.h"
#include "tclock.h"
#include "tludpcomponent.h"
#include "ttimer.h"

namespace {

uint8_t CurSuiviChannel = 1;

// Field 4 of a chunk, the identifier of its answer, without copying the slice.
std::string ChunkAnswerId(std::string_view Text) {
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    from = Text.find(';', from);
    if (from == std::string_view::npos) return {};
    ++from;
  }
  const size_t to = Text.find(';', from);
  return std::string(Text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

}  // namespace

TClientCommunicator::TClientCommunicator(TLUDPComponent* AComponent, const std::string& AnIP, uint16_t APort,
                                         TClientReceiveCallback OnReceiveCallback,
                                         const std::string& RequestTimesFileName)
    : FIP(AnIP),
      FPort(APort),
      FOnReceiveCallback(std::move(OnReceiveCallback)),
      FComponent(AComponent),
      FClock(&TClock::Current()),
      FRequestTimesFileName(RequestTimesFileName) {
  FSuiviChannel = CurSuiviChannel++;
  FRandom.seed(
      static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  if (FComponent == nullptr) {
    M->Error("TClientCommunicator.Create : composant UDP non assigne");
  } else {
    FComponent->OnReceive = [this](TLSocket* s) { OnRe(s); };
    FComponent->OnCanSend = [this](TLSocket* s) { OnCanS(s); };
    FComponent->OnRefused = [this](const std::string& ip, uint16_t port) { Refused(ip, port); };
    FComponent->SetEndsMessage([](std::string_view datagram) { return !TChunkReassembly::MoreToCome(datagram); });
    // A host name is looked up in the background: when the lookup begun here fails, that is
    // the link failing at creation, and it gets the same single box; later checks stay silent.
    FComponent->OnLookupFailed = [this](const std::string&) {
      if (!FFirstLookupPending) return;
      FFirstLookupPending = false;
      M->Error("error on connection");
    };
    if (!FComponent->Connect(FIP, FPort)) {
      FFirstLookupPending = false;
      M->Error("error on connection");
    } else if (!FComponent->LookupPending()) {
      FFirstLookupPending = false;
    }
  }
  FConnexionTimer = new TTimer();
  FConnexionTimer->SetInterval(1000);
  FConnexionTimer->OnTimer = [this](TTimer* t) { CheckConnexion(t); };
  FConnexionTimer->SetEnabled(true);
  FSendTimer = new TTimer();
  FSendTimer->SetEnabled(true);
  FSendTimer->SetInterval(100);
  FSendTimer->OnTimer = [this](TTimer* t) { ClientOnTimer(t); };
  FQuietTimer = new TTimer();
  FQuietTimer->SetEnabled(false);
  FQuietTimer->OnTimer = [this](TTimer* t) { DeliverHeldBack(t); };
  LoadRequestTimes();
}

TClientCommunicator::~TClientCommunicator() {
  if (!FRequestTimesFileName.empty()) SaveRequestTimes();
  FConnexionTimer->SetEnabled(false);
  FSendTimer->SetEnabled(false);
  FQuietTimer->SetEnabled(false);
  delete FQuietTimer;
  FQuietTimer = nullptr;
  delete FConnexionTimer;
  FConnexionTimer = nullptr;
  delete FSendTimer;
  FSendTimer = nullptr;
  if (FComponent != nullptr) {
    FComponent->OnReceive = nullptr;
    FComponent->OnCanSend = nullptr;
    FComponent->OnRefused = nullptr;
    FComponent->OnLookupFailed = nullptr;
    FComponent->SetEndsMessage(nullptr);
  }
}

void TClientCommunicator::SendWithLengthManagement(const std::string& AMsg, const std::string& AnId) {
  M->Mess("Envoi Requete ID", AnId, "Message", AMsg);
  M->Refresh();
  M->Suivi(2, AnId);
  FSendFailureShown = false;
  std::string id = AnId;
  if (SM->FieldCount(id, ';') > 1) {
    M->Error("TClientCommunicator.SendWithLengthManagement : Id ne doit pas contenir de point virgule");
  }
  if (id.empty()) id = NewReqId();
  const int64_t length = static_cast<int64_t>(AMsg.size());
  if (length <= CONST_MESSAGE_MAX_SIZE) {
    Awaited(id);
    FSendBuffer.push_back(id + ";" + AMsg);
    // Alone in the queue and nothing sent since the last tick: it leaves now rather than at
    // the next tick. Otherwise the tick keeps the queue's order and its pace of one datagram.
    if (FSendBuffer.size() == 1 && !FSentThisTick && IsConnected()) OnCanS(nullptr);
    return;
  }
  const int64_t count = length / CONST_MESSAGE_MAX_SIZE + 1;
  if (count >= CONST_MAX_CHUNK_COUNT) {
    // Kept below the count a receiver takes for garbage.
    M->Error("TClientCommunicator.SendWithLengthManagement : message trop long", static_cast<int64_t>(length));
    return;
  }
  Awaited(id);
  // Built by appending: GCC 12 flags "literal" + temporary string with a false -Wrestrict.
  std::string tail = ";";
  tail += std::to_string(count);
  tail += ';';
  tail += id;
  tail += ';';
  for (int64_t k = 1; k <= count; ++k) {
    const int64_t from = (k - 1) * CONST_MESSAGE_MAX_SIZE + 1;
    const int64_t to = k * CONST_MESSAGE_MAX_SIZE;
    FSendBuffer.push_back(std::string(CONST_CHUNK_MARKER) + ";" + std::to_string(k) + tail +
                          SM->MyStrCopy(AMsg, static_cast<int32_t>(from), static_cast<int32_t>(to)));
    OnCanS(nullptr);
  }
}

std::string TClientCommunicator::NewReqId() {
  std::uniform_int_distribution<int> letter(0, 24);
  std::string id;
  for (int i = 0; i < 10; ++i) id += static_cast<char>(65 + letter(FRandom));
  return id;
}

bool TClientCommunicator::IsConnected() { return FComponent != nullptr && FComponent->Connected(); }

void TClientCommunicator::CheckConnexion(TTimer* /*Sender*/) {
  if (IsConnected()) {
    FFirstLookupPending = false;
  } else if (FComponent != nullptr) {
    FComponent->Connect(FIP, FPort);
  }
  // A server that stopped half-way must not keep its parts' memory until the next chunk.
  FReassembly.Expire(FClock->NowMs());
}

void TClientCommunicator::ClientOnTimer(TTimer* /*Sender*/) {
  M->Suivi(1, "taille buffer :", static_cast<int32_t>(FSendBuffer.size()));
  FSentThisTick = false;
  if (!FSendBuffer.empty()) OnCanS(nullptr);
}

void TClientCommunicator::OnCanS(TLSocket* ASocket) {
  if (FSendBuffer.empty() || FSendBuffer.front().empty()) {
    if (!FSendBuffer.empty()) FSendBuffer.pop_front();
    return;
  }
  const std::string head = FSendBuffer.front();
  const int32_t sent = FComponent != nullptr ? FComponent->SendMessage(head, ASocket) : 0;
  FSentThisTick = FSentThisTick || sent != 0;
  FCurRequestStartTime = static_cast<uint32_t>(FClock->NowMs());
  const bool failed = sent < 0;
  FCurReqId = SM->GetField(head, 1, ';');
  // The queue is settled before any report: the report's box runs a nested event loop
  // in which the send tick calls this again.
  if (failed) {
    // Dropped: a datagram that fails with an error (too large, no route) would fail at
    // every tick and hold up everything queued behind it.
    FSendBuffer.front().clear();
  } else if (static_cast<size_t>(sent) < head.size()) {
    FSendBuffer.front() = SM->MyStrCopy(head, sent + 1, static_cast<int32_t>(head.size()));
  } else {
    FSendBuffer.front().clear();
    // Made while the server prepares the answer, not while its parts come.
    FReassembly.PrepareForAnswer(head);
    if (FOnRequestSent) {
      const std::function<void(const std::string&)> callback = FOnRequestSent;
      callback(FCurReqId);
    }
  }
  if (!FSendBuffer.empty() && FSendBuffer.front().empty()) FSendBuffer.pop_front();
  if (failed && !FSendFailureShown) {
    FSendFailureShown = true;
    M->Error("echec a envoi de ", head);
  }
}

void TClientCommunicator::OnRe(TLSocket* ASocket) {
  // A view into the reception buffer: each byte of an answer is copied once, to its place in
  // the answer, whatever its size.
  const std::string_view text = FComponent != nullptr ? FComponent->GetMessageView(ASocket) : std::string_view();
  if (text.substr(0, text.find(';')) == CONST_CHUNK_MARKER) {
    // Checked before the reassembly: parts nobody asked for take no memory and show no progress.
    const std::string id = ChunkAnswerId(text);
    if (!Requested(id)) {
      OnCanS(nullptr);
      return;
    }
    // With one request awaiting it, an answer that comes whole and in order is given at once.
    const auto awaited = FAwaited.find(id);
    const bool sole = awaited != FAwaited.end() && awaited->second.Unanswered == 1;
    std::vector<TChunkReassembly::TAnswer> complete;
    TChunkReassembly::TProgress progress;
    FReassembly.Add(text, FClock->NowMs(), complete, progress, sole);
    ArmQuietTimer();
    if (progress.Bytes > 0 && FOnAnswerComing) {
      TAnswerComingCallback callback = FOnAnswerComing;
      callback(progress.Id, progress.Bytes, progress.Sample);
    }
    if (progress.Expected > 0 && FOnProgress) {
      // Copy: the callback may run a nested event loop in which this object is used again.
      TProgressCallback callback = FOnProgress;
      callback(progress.Id, progress.Received, progress.Expected);
    }
    for (TChunkReassembly::TAnswer& answer : complete) Deliver(answer.Id, std::move(answer.Body));
  } else if (const size_t sep = text.find(';'); sep != std::string_view::npos) {
    const std::string id(text.substr(0, sep));
    if (Requested(id)) Deliver(id, std::string(text.substr(sep + 1)));
  }
  OnCanS(nullptr);
}

void TClientCommunicator::Deliver(const std::string& TheId, std::string TheBody) {
  if (TheId == CONST_CHUNK_MARKER) return;
  if (TheId == FCurReqId) RecordRequestTime(TheId);
  if (const auto it = FAwaited.find(TheId); it != FAwaited.end()) {
    it->second.AnsweredMs = FClock->NowMs();
    if (it->second.Unanswered > 0) --it->second.Unanswered;
  }
  const auto body = std::make_shared<const std::string>(std::move(TheBody));
  // Copy: the callback may run a nested event loop in which this object is used again.
  TClientReceiveCallback callback = FOnReceiveCallback;
  if (callback) {
    std::shared_ptr<const std::string> outer = std::exchange(FDelivering, body);
    callback(TheId, *body);
    FDelivering = std::move(outer);
  }
  if (FCurAffectTo != nullptr) *FCurAffectTo = *body;
}

void TClientCommunicator::Refused(const std::string& AnIP, uint16_t APort) {
  // Not an answer: nothing is delivered, timed or marked answered. The requests stay awaited:
  // a refusal is told after the fact, maybe after a new request the server, started since,
  // will answer.
  // Copy: the callback may run a nested event loop in which this object is used again.
  TRefusedCallback callback = FOnRefused;
  if (callback) callback(AnIP, APort);
}

void TClientCommunicator::DeliverHeldBack(TTimer* /*Sender*/) {
  FQuietTimer->SetEnabled(false);
  std::vector<TChunkReassembly::TAnswer> complete;
  FReassembly.Poll(FClock->NowMs(), complete);
  ArmQuietTimer();
  for (TChunkReassembly::TAnswer& answer : complete) Deliver(answer.Id, std::move(answer.Body));
}

void TClientCommunicator::ArmQuietTimer() {
  const int64_t due = FReassembly.NextDueMs();
  if (due < 0) {
    FQuietTimer->SetEnabled(false);
    return;
  }
  FQuietTimer->SetInterval(static_cast<uint32_t>(std::max<int64_t>(1, due - FClock->NowMs())));
  FQuietTimer->SetEnabled(true);
}

void TClientCommunicator::RecordRequestTime(const std::string& TheId) {
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(FClock->NowMs()) - FCurRequestStartTime);
  // Searched with the ";": a bare identifier would also match the entry of a longer
  // identifier that begins with it ("GRILLE" against "GRILLEAVOIRS;12").
  const std::string key = TheId + ";";
  auto pos = std::lower_bound(FRequestTimes.begin(), FRequestTimes.end(), key);
  if (pos != FRequestTimes.end() && pos->compare(0, key.size(), key) == 0) pos = FRequestTimes.erase(pos);
  const std::string entry = key + std::to_string(elapsed);
  FRequestTimes.insert(std::lower_bound(FRequestTimes.begin(), FRequestTimes.end(), entry), entry);
}

void TClientCommunicator::Awaited(const std::string& TheId) {
  const int64_t now = FClock->NowMs();
  // Requests long past are forgotten, so that generated identifiers do not pile up.
  std::erase_if(FAwaited, [now](const auto& entry) {
    return now - entry.second.AskedMs > CONST_ANSWER_WAIT_MS && now - entry.second.AnsweredMs > CONST_ANSWER_GRACE_MS;
  });
  // The answer carries what comes before the first ";" of the identifier.
  TAwaited& awaited = FAwaited[TheId.substr(0, TheId.find(';'))];
  awaited.AskedMs = now;
  ++awaited.Unanswered;
}

bool TClientCommunicator::Requested(const std::string& TheId) {
  const int64_t now = FClock->NowMs();
  if (const auto it = FAwaited.find(TheId); it != FAwaited.end()) {
    const TAwaited& awaited = it->second;
    if (awaited.Unanswered > 0 && now - awaited.AskedMs <= CONST_ANSWER_WAIT_MS) return true;
    if (awaited.AnsweredMs >= 0 && now - awaited.AnsweredMs <= CONST_ANSWER_GRACE_MS) return true;
  }
  ++FUnrequestedCount;
  M->Warning("TClientCommunicator.OnRe : reponse non demandee", TheId);
  return false;
}

void TClientCommunicator::LoadRequestTimes() {
  if (FRequestTimesFileName.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(FRequestTimesFileName, ec)) return;
  std::string bytes;
  if (!ReadWholeFile(FRequestTimesFileName, bytes)) {
    M->Error("TClientCommunicator.Create : lecture impossible de", FRequestTimesFileName);
    return;
  }
  for (std::string& line : SplitLines(bytes)) {
    if (!line.empty()) FRequestTimes.push_back(std::move(line));
  }
  std::sort(FRequestTimes.begin(), FRequestTimes.end());
}

void TClientCommunicator::SaveRequestTimes() {
  std::string bytes;
  for (const std::string& entry : FRequestTimes) {
    bytes += entry;
    bytes += '\n';
  }
  std::string reason;
  if (!WriteFileAtomically(FRequestTimesFileName, bytes, &reason)) {
    M->Error("TClientCommunicator.Destroy : ecriture impossible de", FRequestTimesFileName, ":", reason);
  }
}
