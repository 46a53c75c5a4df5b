#include "lutils_unit.h"

#include <filesystem>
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

std::vector<std::string> SplitLines(const std::string& Bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < Bytes.size(); ++i) {
    const char c = Bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      if (c == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::string TrimControls(const std::string& St) {
  size_t first = 0;
  size_t last = St.size();
  while (first < last && static_cast<unsigned char>(St[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(St[last - 1]) <= 32) --last;
  return St.substr(first, last - first);
}
