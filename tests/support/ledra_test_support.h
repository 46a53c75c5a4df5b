#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ltrace_unit.h"

// Whether the address sanitizer runs: its allocator stands in for the heap, and its shadow
// memory takes pages of its own as memory is written, so page counts say nothing of the program.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

// Whether the kernel makes a block's pages on request (MADV_POPULATE_WRITE, Linux 5.14 on).
bool KernelMakesPagesAhead();
// Minor page faults the calling thread has taken so far (0 where the system does not tell).
long PageFaultsSoFar();

// Records the texts Error would show in its box, for the life of the object.
class ErrorBoxRecorder {
public:
  ErrorBoxRecorder();
  ~ErrorBoxRecorder();
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  const std::vector<std::string>& Texts() const { return fTexts; }
  void Clear() { fTexts.clear(); }

private:
  std::vector<std::string> fTexts;
  TErrorBoxHandler fPrevious;
};

// A fresh temporary folder, removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return fPath; }
  std::filesystem::path File(const std::string& name) const { return fPath / name; }
  // Writes bytes exactly as given.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
  std::filesystem::path fPath;
};

// Makes a folder the working folder for the life of the object.
class WorkingDir {
public:
  explicit WorkingDir(const std::filesystem::path& dir);
  ~WorkingDir();

private:
  std::filesystem::path fPrevious;
};

// The C library's locale set to French (a comma for decimal mark, a blank between thousands)
// for the life of the object, as Qt sets it at start-up on a French desktop. Active() is false
// where the machine lacks fr_FR.UTF-8, which scripts/setup.sh generates: a test then fails.
class FrenchLocale {
public:
  FrenchLocale();
  ~FrenchLocale();
  FrenchLocale(const FrenchLocale&) = delete;
  FrenchLocale& operator=(const FrenchLocale&) = delete;

  bool Active() const { return fActive; }

private:
  std::string fPrevious;
  bool fActive = false;
};

std::string ReadFileBytes(const std::filesystem::path& path);

// The Windows-1252 bytes of a UTF-8 text written in a test ("\u00E9cart\u00E9e" or "écartée"), so
// expected texts read as the user reads them. Only U+0000..U+00FF are expected (where the code page
// and Latin-1 agree); any other character becomes "?".
std::string Cp1252(std::string_view utf8);

// The source tree (for Data/ and the demo files).
std::filesystem::path SourceDir();
