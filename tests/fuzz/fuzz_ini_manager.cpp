// The settings reader on arbitrary file contents, then every lookup of what it read.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lini_manager_unit.h"
#include "ltypes_unit.h"

namespace {
// The file path of the reader, once per process: the reader is meant for real files.
const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/ledra-fuzz-ini-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchFile();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TIniManager ini(path);
  for (int32_t s = 0; s < ini.SectionCount(); ++s) {
    const TIniSection* section = ini.SectionAt(s);
    if (section == nullptr) continue;
    const std::string& name = section->Section();
    // A section is found by its name; of two with one name, lookups read the first.
    const int32_t found = ini.FindSectionNormalIndex(name);
    if (found > s || ini.SectionAt(found)->Section() != name) __builtin_trap();
    if (found != s) continue;
    const TListOfPairOfStrings& keys = section->KeyList();
    for (int32_t k = 0; k < keys.GetCount(); ++k) {
      const auto* pair = static_cast<const TPairOfStrings*>(keys.GetItem(k));
      if (ini.Get(name, pair->Key) != pair->Value) __builtin_trap();  // a key finds its value
      ini.GetInt(name, pair->Key);
    }
  }
  ini.Get("general", "GestionServerIP");
  ini.GetInt("general", "GestionServerPort");
  ini.GetInt("", "");
  return 0;
}
