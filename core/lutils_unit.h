#pragma once
#include <cstdint>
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
size_t FindByte(std::string_view Bytes, char Byte, size_t From);

// A whole file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& FileName, std::string& Bytes);

// Blanks and control characters (code 32 or less) off both ends.
std::string TrimControls(const std::string& St);
