#pragma once
// Message forms of the management-server link, as the server side produces and reads them.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace gs {

inline constexpr size_t kMessageMaxSize = 20000;
inline constexpr const char* kChunkMarker = "partiel";

// The datagram texts that carry identifier + body: one single message, or n numbered chunks.
std::vector<std::string> CutMessage(const std::string& id, const std::string& body);

// A request as the server reads it: the identifier and the body after the first ";".
struct Request {
  std::string Id;
  std::string Body;
};

// Puts chunked requests together again; single messages pass straight through.
class RequestAssembler {
public:
  // True when `datagram` completes a request (then `out` holds it).
  bool Add(const std::string& datagram, Request& out);

private:
  struct Pending {
    size_t Count = 0;
    size_t Filled = 0;
    std::vector<std::string> Slices;
    std::vector<bool> Have;
  };
  std::map<std::string, Pending> fPending;
};

}  // namespace gs
