#include "lcommunicator_unit.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "lstring_manager_unit.h"
#include "ltrace_unit.h"
#include "tludpcomponent.h"
#include "ttimer.h"

namespace {

uint8_t CurSuiviChannel = 1;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A chunk number or count: decimal digits only, within int32.
bool ParseChunkNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

TClientCommunicator::TClientCommunicator(TLUDPComponent* AComponent, const std::string& AnIP,
                                         uint16_t APort, TClientReceiveCallback OnReceiveCallback,
                                         const std::string& RequestTimesFileName)
    : FIP(AnIP),
      FPort(APort),
      FOnReceiveCallback(std::move(OnReceiveCallback)),
      FComponent(AComponent),
      FRequestTimesFileName(RequestTimesFileName) {
  FSuiviChannel = CurSuiviChannel++;
  FRandom.seed(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  if (FComponent == nullptr) {
    M->Error("TClientCommunicator.Create : composant UDP non assigne");
  } else {
    FComponent->OnReceive = [this](TLSocket* s) { OnRe(s); };
    FComponent->OnCanSend = [this](TLSocket* s) { OnCanS(s); };
    if (!FComponent->Connect(FIP, FPort)) M->Error("error on connection");
  }
  FConnexionTimer = new TTimer();
  FConnexionTimer->SetInterval(1000);
  FConnexionTimer->OnTimer = [this](TTimer* t) { CheckConnexion(t); };
  FConnexionTimer->SetEnabled(true);
  FSendTimer = new TTimer();
  FSendTimer->SetEnabled(true);
  FSendTimer->SetInterval(100);
  FSendTimer->OnTimer = [this](TTimer* t) { ClientOnTimer(t); };
  LoadRequestTimes();
}

TClientCommunicator::~TClientCommunicator() {
  if (!FRequestTimesFileName.empty()) SaveRequestTimes();
  FConnexionTimer->SetEnabled(false);
  FSendTimer->SetEnabled(false);
  delete FConnexionTimer;
  FConnexionTimer = nullptr;
  delete FSendTimer;
  FSendTimer = nullptr;
  if (FComponent != nullptr) {
    FComponent->OnReceive = nullptr;
    FComponent->OnCanSend = nullptr;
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
    FSendBuffer.push_back(id + ";" + AMsg);
    return;
  }
  const int64_t count = length / CONST_MESSAGE_MAX_SIZE + 1;
  if (count >= CONST_MAX_CHUNK_COUNT) {
    // Kept below the count a receiver takes for garbage.
    M->Error("TClientCommunicator.SendWithLengthManagement : message trop long", static_cast<int64_t>(length));
    return;
  }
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
  if (!IsConnected() && FComponent != nullptr) FComponent->Connect(FIP, FPort);
}

void TClientCommunicator::ClientOnTimer(TTimer* /*Sender*/) {
  M->Suivi(1, "taille buffer :", static_cast<int32_t>(FSendBuffer.size()));
  if (!FSendBuffer.empty()) OnCanS(nullptr);
}

void TClientCommunicator::OnCanS(TLSocket* ASocket) {
  if (FSendBuffer.empty() || FSendBuffer.front().empty()) {
    if (!FSendBuffer.empty()) FSendBuffer.pop_front();
    return;
  }
  const std::string head = FSendBuffer.front();
  const int32_t sent = FComponent != nullptr ? FComponent->SendMessage(head, ASocket) : 0;
  FCurRequestStartTime = static_cast<uint32_t>(NowMs());
  const bool failed = sent < 0;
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
  }
  FCurReqId = SM->GetField(head, 1, ';');
  if (!FSendBuffer.empty() && FSendBuffer.front().empty()) FSendBuffer.pop_front();
  if (failed && !FSendFailureShown) {
    FSendFailureShown = true;
    M->Error("echec a envoi de ", head);
  }
}

bool TClientCommunicator::AddChunk(std::string& text, std::string& body) {
  // partiel;k;n;identifier;slice (the slice may itself hold ";")
  size_t sep[4];
  sep[0] = text.find(';');
  for (int i = 1; i < 4; ++i) {
    sep[i] = sep[i - 1] == std::string::npos ? std::string::npos : text.find(';', sep[i - 1] + 1);
  }
  if (sep[3] == std::string::npos) return false;
  int32_t k = 0, n = 0;
  if (!ParseChunkNumber(text.substr(sep[0] + 1, sep[1] - sep[0] - 1), k) ||
      !ParseChunkNumber(text.substr(sep[1] + 1, sep[2] - sep[1] - 1), n) || n < 1 ||
      n > CONST_MAX_CHUNK_COUNT || k < 1 || k > n) {
    M->Warning("TClientCommunicator.OnRe : morceau invalide ignore", SM->MyStrCopy(text, 1, 80));
    return false;
  }
  const std::string id = text.substr(sep[2] + 1, sep[3] - sep[2] - 1);
  std::string slice = text.substr(sep[3] + 1);
  const int64_t now = NowMs();

  // An answer that lost a chunk must not hold its slots for the next one.
  std::erase_if(FIncoming, [&](const auto& entry) {
    return now - entry.second.LastChunkMs > FReassemblyTimeoutMs;
  });
  auto it = FIncoming.find(id);
  if (it != FIncoming.end() && it->second.Count != n) {
    FIncoming.erase(it);  // another count: another answer
    it = FIncoming.end();
  }
  if (it == FIncoming.end()) {
    if (FIncoming.size() >= CONST_MAX_REASSEMBLIES) {
      FIncoming.erase(std::min_element(FIncoming.begin(), FIncoming.end(), [](const auto& a, const auto& b) {
        return a.second.LastChunkMs < b.second.LastChunkMs;
      }));
    }
    it = FIncoming.emplace(id, TReassembly{}).first;
  }
  TReassembly& r = it->second;
  const size_t slot = static_cast<size_t>(k - 1);
  if (r.Count == n && r.Have[slot]) {
    r.LastChunkMs = now;
    if (r.Slots[slot] == slice) return false;  // the same chunk again
    // A different slice for a filled slot: a new answer under the same identifier has
    // begun. Mixing the two would deliver a corrupted list, so start over with this one.
    r.Count = 0;
  }
  if (r.Count != n) {
    r.Count = n;
    r.Filled = 0;
    r.Slots.assign(static_cast<size_t>(n), std::string());
    r.Have.assign(static_cast<size_t>(n), false);
  }
  r.Slots[slot] = std::move(slice);
  r.Have[slot] = true;
  ++r.Filled;
  r.LastChunkMs = now;
  FProgressId = id;
  FProgressReceived = r.Filled;
  FProgressExpected = r.Count;
  if (r.Filled < r.Count) return false;

  size_t total = 0;
  for (const std::string& s : r.Slots) total += s.size();
  body.clear();
  body.reserve(total);
  for (const std::string& s : r.Slots) body += s;
  FIncoming.erase(it);
  text = id;
  return true;
}

void TClientCommunicator::OnRe(TLSocket* ASocket) {
  std::string text;
  if (FComponent != nullptr) FComponent->GetMessage(text, ASocket);
  // The identifier and the body are taken apart without copying the body: an answer may
  // run to megabytes.
  std::string id, body;
  bool complete = false;
  if (SM->GetField(text, 1, ';') == CONST_CHUNK_MARKER) {
    FProgressExpected = 0;
    complete = AddChunk(text, body);
    if (complete) id = std::move(text);
    if (FProgressExpected > 0 && FOnProgress) {
      // Copy: the callback may run a nested event loop in which this object is used again.
      TProgressCallback progress = FOnProgress;
      progress(FProgressId, FProgressReceived, FProgressExpected);
    }
  } else if (const size_t sep = text.find(';'); sep != std::string::npos) {
    complete = true;
    id = text.substr(0, sep);
    text.erase(0, sep + 1);
    body = std::move(text);
  }
  if (complete && id != CONST_CHUNK_MARKER) {
    if (id == FCurReqId) RecordRequestTime(id);
    // Copy: the callback may run a nested event loop in which this object is used again.
    TClientReceiveCallback callback = FOnReceiveCallback;
    if (callback) callback(id, body);
    if (FCurAffectTo != nullptr) *FCurAffectTo = body;
  }
  OnCanS(nullptr);
}

void TClientCommunicator::RecordRequestTime(const std::string& TheId) {
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - FCurRequestStartTime);
  // Searched with the ";": a bare identifier would also match the entry of a longer
  // identifier that begins with it ("GRILLE" against "GRILLEAVOIRS;12").
  const std::string key = TheId + ";";
  auto pos = std::lower_bound(FRequestTimes.begin(), FRequestTimes.end(), key);
  if (pos != FRequestTimes.end() && pos->compare(0, key.size(), key) == 0) pos = FRequestTimes.erase(pos);
  const std::string entry = key + std::to_string(elapsed);
  FRequestTimes.insert(std::lower_bound(FRequestTimes.begin(), FRequestTimes.end(), entry), entry);
}

void TClientCommunicator::LoadRequestTimes() {
  if (FRequestTimesFileName.empty()) return;
  QFile file(QString::fromLocal8Bit(FRequestTimesFileName.c_str()));
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    M->Error("TClientCommunicator.Create : lecture impossible de", FRequestTimesFileName);
    return;
  }
  const QByteArray all = file.readAll();
  for (QByteArray line : all.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) FRequestTimes.emplace_back(line.constData(), static_cast<size_t>(line.size()));
  }
  std::sort(FRequestTimes.begin(), FRequestTimes.end());
}

void TClientCommunicator::SaveRequestTimes() {
  QSaveFile file(QString::fromLocal8Bit(FRequestTimesFileName.c_str()));
  bool ok = file.open(QIODevice::WriteOnly);
  for (const std::string& entry : FRequestTimes) {
    if (!ok) break;
    ok = file.write(entry.data(), static_cast<qint64>(entry.size())) == static_cast<qint64>(entry.size()) &&
         file.write("\n", 1) == 1;
  }
  if (!ok || !file.commit()) {
    M->Error("TClientCommunicator.Destroy : ecriture impossible de", FRequestTimesFileName);
  }
}
