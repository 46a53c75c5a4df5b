#pragma once
// Memory figures of the running benchmark, read from /proc/self/status (Linux).

#include <fstream>
#include <string>

// The value of one "Key:" line of /proc/self/status, in KiB; -1 when absent.
inline long ProcStatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    long value = 0;
    if (word == key && status >> value) return value;
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

inline long ResidentKiB() { return ProcStatusKiB("VmRSS:"); }
inline long PeakResidentKb() { return ProcStatusKiB("VmHWM:"); }
