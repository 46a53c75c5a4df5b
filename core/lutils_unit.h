#pragma once
#include <algorithm>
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

// How many times `Byte` occurs in `Bytes`: an answer's values are counted before it is cut.
size_t CountByte(std::string_view Bytes, char Byte);

// Cuts a text at each `Separator` into its values, in order, one per Next. After the last
// value, Next gives empty values and Done is true. The separators are found 64 bytes a step
// (16 at once where the processor compares that many), a bit each, where a search per value
// restarted after each separator: an answer's million values cost a third of its load so.
class TFieldCutter {
public:
  TFieldCutter(std::string_view Text, char Separator) : fText(Text), fSeparator(Separator) {}

  std::string_view Next() {
    while (fFound == 0) {
      if (fBlock >= fText.size()) {
        const std::string_view rest = fText.substr(std::min(fStart, fText.size()));
        fStart = fText.size() + 1;
        return rest;
      }
      fFound = SeparatorBits(fText, fBlock, fSeparator);
      fAt = fBlock;
      fBlock += 64;
    }
    const size_t at = fAt + static_cast<size_t>(std::countr_zero(fFound));
    fFound &= fFound - 1;
    const std::string_view value = fText.substr(fStart, at - fStart);
    fStart = at + 1;
    return value;
  }
  bool Done() const { return fStart > fText.size(); }

  // Bit i set when Text[From + i] is Separator, for the 64 bytes from From (those within Text).
  static uint64_t SeparatorBits(std::string_view Text, size_t From, char Separator);
  // The same, a word of eight bytes at a time: what processors without 16-byte compares use.
  static uint64_t SeparatorBitsByWords(std::string_view Text, size_t From, char Separator);

private:
  std::string_view fText;
  char fSeparator;
  size_t fStart = 0;  // of the next value; past the end once the last was given
  size_t fBlock = 0;  // the next 64 bytes to look at
  size_t fAt = 0;     // where the bits of fFound start
  uint64_t fFound = 0;
};

// A whole file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& FileName, std::string& Bytes);

// Blanks and control characters (code 32 or less) off both ends.
std::string TrimControls(const std::string& St);
