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

size_t CountByte(std::string_view Bytes, char Byte) {
  const uint64_t pattern = ByteSearch::Repeated(Byte);
  size_t count = 0;
  size_t i = 0;
  // Each found byte leaves one bit, moved down to its byte's lowest; the multiplication adds
  // the eight bytes into the top one (at most 8, no overflow), without a popcount instruction.
  for (; i + 8 <= Bytes.size(); i += 8)
    count +=
        static_cast<size_t>(((ByteSearch::EqualBytes(Bytes.data() + i, pattern) >> 7) * 0x0101010101010101ULL) >> 56);
  for (; i < Bytes.size(); ++i) count += Bytes[i] == Byte ? 1 : 0;
  return count;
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
