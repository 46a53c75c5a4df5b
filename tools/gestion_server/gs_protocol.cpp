/*
 * Builds and reads the datagram texts of the management-server link. CutMessage turns an
 * identifier and a body into a single "id;body" text or into numbered chunks
 * "partiel;k;n;id;slice". RequestAssembler::Add does the reverse: single messages pass straight
 * through, while chunks are kept per identifier in fPending until every slot is filled, then
 * joined in part order.
 */
#include "gs_protocol.h"

#include <algorithm>
#include <charconv>

namespace gs {

std::vector<std::string> CutMessage(const std::string& id, const std::string& body) {
  std::vector<std::string> out;
  if (body.size() <= kMessageMaxSize) {
    out.push_back(id + ";" + body);
    return out;
  }
  const size_t count = body.size() / kMessageMaxSize + 1;
  out.reserve(count);
  for (size_t k = 1; k <= count; ++k) {
    const size_t from = (k - 1) * kMessageMaxSize;
    const size_t len = from < body.size() ? std::min(kMessageMaxSize, body.size() - from) : 0;
    std::string d = std::string(kChunkMarker) + ";" + std::to_string(k) + ";" + std::to_string(count) + ";" + id + ";";
    d.append(body, from, len);
    out.push_back(std::move(d));
  }
  return out;
}

namespace {
bool ParseCount(const std::string& s, size_t& value) {
  if (s.empty() || s.size() > 9) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}
}  // namespace

bool RequestAssembler::Add(const std::string& datagram, Request& out) {
  const size_t first = datagram.find(';');
  if (first == std::string::npos) return false;
  if (datagram.compare(0, first, kChunkMarker) != 0) {
    out.Id = datagram.substr(0, first);
    out.Body = datagram.substr(first + 1);
    return true;
  }
  // partiel;k;n;id;slice
  size_t sep[4] = {first, 0, 0, 0};
  for (int i = 1; i < 4; ++i) {
    sep[i] = datagram.find(';', sep[i - 1] + 1);
    if (sep[i] == std::string::npos) return false;
  }
  size_t k = 0, n = 0;
  if (!ParseCount(datagram.substr(sep[0] + 1, sep[1] - sep[0] - 1), k) ||
      !ParseCount(datagram.substr(sep[1] + 1, sep[2] - sep[1] - 1), n) || n == 0 || k == 0 || k > n || n > 100000) {
    return false;
  }
  const std::string id = datagram.substr(sep[2] + 1, sep[3] - sep[2] - 1);
  Pending& p = fPending[id];
  // A new identifier (Count 0) or a different chunk total resets the entry, dropping any slices
  // already held.
  if (p.Count != n) p = Pending{n, 0, std::vector<std::string>(n), std::vector<bool>(n, false)};
  // A repeated chunk is counted once; its later copy overwrites the slice.
  if (!p.Have[k - 1]) ++p.Filled;
  p.Have[k - 1] = true;
  p.Slices[k - 1] = datagram.substr(sep[3] + 1);
  if (p.Filled < p.Count) return false;
  out.Id = id;
  out.Body.clear();
  for (const std::string& s : p.Slices) out.Body += s;
  fPending.erase(id);
  return true;
}

}  // namespace gs
