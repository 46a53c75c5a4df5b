/*
 * Implements the shared test helpers. Scoped guards swap a process-wide setting (the error-box
 * handler, the working folder, the C locale) in their constructors and restore the saved value in
 * their destructors, so nested guards unwind correctly when destroyed in reverse order. Free
 * functions read files, convert test texts to single bytes, find the source tree and probe page
 * faults on Linux.
 */
#include "ledra_test_support.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

ErrorBoxRecorder::ErrorBoxRecorder() {
  // The handler in force before is kept and put back by the destructor.
  fPrevious = TMessenger::SetErrorBoxHandler([this](const std::string& t) { fTexts.push_back(t); });
}

ErrorBoxRecorder::~ErrorBoxRecorder() { TMessenger::SetErrorBoxHandler(std::move(fPrevious)); }

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    // create_directory returns false when the folder already exists, so the loop draws two new
    // random numbers until the name is unused.
    fPath = base / ("ledra_test_" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(fPath)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are added back first so a read-only entry does not block remove_all; the
  // error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(fPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(fPath, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  const auto p = fPath / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

WorkingDir::WorkingDir(const std::filesystem::path& dir) : fPrevious(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

WorkingDir::~WorkingDir() {
  std::error_code ec;
  std::filesystem::current_path(fPrevious, ec);
}

// The old locale name is copied into a string because the next setlocale call may overwrite the
// buffer it points to.
FrenchLocale::FrenchLocale() : fPrevious(std::setlocale(LC_ALL, nullptr)) {
  for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) != nullptr) {
      fActive = true;
      break;
    }
}

FrenchLocale::~FrenchLocale() { std::setlocale(LC_ALL, fPrevious.c_str()); }

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Cp1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
    } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && i + 1 < utf8.size()) {
      out += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      // Other characters give one '?', their continuation bytes being skipped.
      out += '?';
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::filesystem::path SourceDir() {
  // The environment variable wins over the build-time definition, then the working folder.
  if (const char* env = std::getenv("LEDRA_SOURCE_DIR")) return env;
#ifdef LEDRA_SOURCE_DIR
  return LEDRA_SOURCE_DIR;
#else
  return std::filesystem::current_path();
#endif
}

bool KernelMakesPagesAhead() {
#if defined(__linux__)
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  // madvise fails where the kernel lacks this advice, so success is the answer; the probe page is
  // unmapped either way.
  const bool made = madvise(page, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(page, 4096);
  return made;
#else
  return false;
#endif
}

long PageFaultsSoFar() {
#if defined(__linux__)
  rusage use{};
  // RUSAGE_THREAD counts only this thread's faults, so other threads do not disturb a count.
  getrusage(RUSAGE_THREAD, &use);
  return use.ru_minflt;
#else
  return 0;
#endif
}
