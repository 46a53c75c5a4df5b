#include "lutils_unit.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

bool ComprisEntre(int32_t Val, int32_t TheMin, int32_t TheMax) {
  return Min(TheMin, TheMax) <= Val && Val <= Max(TheMin, TheMax);
}

int32_t Max(int32_t A, int32_t B) { return A >= B ? A : B; }
int64_t Max(int64_t A, int64_t B) { return A >= B ? A : B; }
int32_t Min(int32_t A, int32_t B) { return A < B ? A : B; }
int64_t Min(int64_t A, int64_t B) { return A < B ? A : B; }

bool FileExists(const std::string& FileName) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(FileName, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::vector<std::string> SplitLines(std::string_view Bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < Bytes.size()) {
    const char c = Bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(Bytes.substr(start, i - start));
      i += (c == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < Bytes.size()) lines.emplace_back(Bytes.substr(start));
  return lines;
}

namespace {
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of the eight at `p` that equals the byte `pattern` repeats.
uint64_t EqualBytes(const char* p, uint64_t pattern) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  const uint64_t x = word ^ pattern;
  // Exact for every byte value: no carry crosses from one byte into the next.
  return ~(((x & kLowBits) + kLowBits) | x | kLowBits) & kHighBits;
}

uint64_t Repeated(char byte) { return 0x0101010101010101ULL * static_cast<unsigned char>(byte); }
}  // namespace

size_t CountByte(std::string_view Bytes, char Byte) {
  const uint64_t pattern = Repeated(Byte);
  size_t count = 0;
  size_t i = 0;
  // Each found byte leaves one bit, moved down to its byte's lowest; the multiplication adds
  // the eight bytes into the top one (at most 8, no overflow), without a popcount instruction.
  for (; i + 8 <= Bytes.size(); i += 8)
    count += static_cast<size_t>(((EqualBytes(Bytes.data() + i, pattern) >> 7) * 0x0101010101010101ULL) >> 56);
  for (; i < Bytes.size(); ++i) count += Bytes[i] == Byte ? 1 : 0;
  return count;
}

size_t FindByte(std::string_view Bytes, char Byte, size_t From) {
  const uint64_t pattern = Repeated(Byte);
  size_t i = From;
  for (; i + 8 <= Bytes.size(); i += 8) {
    // The first byte in memory is the lowest on a little-endian machine.
    const uint64_t found = EqualBytes(Bytes.data() + i, pattern);
    if (found != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return i + static_cast<size_t>(std::countr_zero(found)) / 8;
      for (size_t k = i;; ++k)
        if (Bytes[k] == Byte) return k;
    }
  }
  for (; i < Bytes.size(); ++i)
    if (Bytes[i] == Byte) return i;
  return std::string_view::npos;
}

bool ReadWholeFile(const std::string& FileName, std::string& Bytes) {
  Bytes.clear();
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  char buffer[65536];
  // read() turns a failing read into badbit rather than an exception.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    Bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (in.eof()) break;
  }
  return !in.bad();
}

std::string TrimControls(const std::string& St) {
  size_t first = 0;
  size_t last = St.size();
  while (first < last && static_cast<unsigned char>(St[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(St[last - 1]) <= 32) --last;
  return St.substr(first, last - first);
}
