#include "lutils_unit.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The high bit of each byte of a word, gathered into the word's lowest byte, first byte lowest.
uint64_t GatheredHighBits(uint64_t HighBits) { return ((HighBits >> 7) * 0x0102040810204080ULL) >> 56; }

}  // namespace

uint64_t TFieldCutter::SeparatorBitsByWords(std::string_view Text, size_t From, char Separator) {
  char block[64] = {};
  const size_t size = std::min<size_t>(64, Text.size() - From);
  std::memcpy(block, Text.data() + From, size);
  uint64_t bits = 0;
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < size; ++i) bits |= uint64_t{block[i] == Separator} << i;
    return bits;
  }
  const uint64_t pattern = ByteSearch::Repeated(Separator);
  for (size_t w = 0; w < 8; ++w) bits |= GatheredHighBits(ByteSearch::EqualBytes(block + 8 * w, pattern)) << (8 * w);
  // The block's zeros past the text are no separators, even when the separator is a zero.
  return size == 64 ? bits : bits & ((uint64_t{1} << size) - 1);
}

uint64_t TFieldCutter::SeparatorBits(std::string_view Text, size_t From, char Separator) {
#if defined(__SSE2__)
  if (Text.size() - From >= 64) {
    const char* p = Text.data() + From;
    const __m128i pattern = _mm_set1_epi8(Separator);
    const auto bitsOf = [&](int k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern))));
    };
    return bitsOf(0) | bitsOf(1) << 16 | bitsOf(2) << 32 | bitsOf(3) << 48;
  }
#endif
  return SeparatorBitsByWords(Text, From, Separator);
}

size_t CountByte(std::string_view Bytes, char Byte) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Each compare of 16 bytes takes its matches (-1 a byte) from byte counters, which are
  // summed before they could overflow.
  const __m128i sought = _mm_set1_epi8(Byte);
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= Bytes.size()) {
    __m128i counters = zero;
    for (int step = 0; step < 255 && i + 16 <= Bytes.size(); ++step, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data() + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, sought));
    }
    const __m128i sums = _mm_sad_epu8(counters, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  const uint64_t pattern = ByteSearch::Repeated(Byte);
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
