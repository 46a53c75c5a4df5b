#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// True when Val lies between the two bounds, both included, given in either order.
bool ComprisEntre(int32_t Val, int32_t TheMin, int32_t TheMax);

int32_t Max(int32_t A, int32_t B);
int64_t Max(int64_t A, int64_t B);
int32_t Min(int32_t A, int32_t B);
int64_t Min(int64_t A, int64_t B);

// True for an existing path that is not a folder: a folder is no data file.
bool FileExists(const std::string& FileName);

// Lines of a file's bytes, ending with CR LF, LF or CR; empty lines count, but a break at the
// very end opens no further line. The one line splitter of the program.
std::vector<std::string> SplitLines(std::string_view Bytes);

// How many times `Byte` occurs in `Bytes`, and where it next occurs from `From` on (npos when
// it does not). Eight bytes a step: an answer is cut at each of its million separators.
size_t CountByte(std::string_view Bytes, char Byte);

namespace ByteSearch {
inline constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of the eight at `p` that equals the byte `pattern` repeats.
inline uint64_t EqualBytes(const char* p, uint64_t pattern) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  const uint64_t x = word ^ pattern;
  // Exact for every byte value: no carry crosses from one byte into the next.
  return ~(((x & kLowBits) + kLowBits) | x | kLowBits) & kHighBits;
}

inline uint64_t Repeated(char byte) { return 0x0101010101010101ULL * static_cast<unsigned char>(byte); }
}  // namespace ByteSearch

// Inline: a load calls it once per value.
inline size_t FindByte(std::string_view Bytes, char Byte, size_t From) {
  const uint64_t pattern = ByteSearch::Repeated(Byte);
  size_t i = From;
  for (; i + 8 <= Bytes.size(); i += 8) {
    const uint64_t found = ByteSearch::EqualBytes(Bytes.data() + i, pattern);
    if (found != 0) {
      // The first byte in memory is the lowest on a little-endian machine.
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

// A whole file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& FileName, std::string& Bytes);

// Blanks and control characters (code 32 or less) off both ends.
std::string TrimControls(const std::string& St);
