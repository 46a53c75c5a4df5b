/*
 * Loads a settings file into sections kept in byte order of their names. The constructor reads the
 * file, and LoadFromFile strips a UTF-8 byte-order mark and splits the lines. AnalyseStrings then
 * uses SM's settings-line helpers to open a section at each header and store its non-empty pairs,
 * passing each named section to AddSection. Get looks up the sorted position, and GetInt reads
 * that value as a checked 32-bit integer.
 */
#include "lini_manager_unit.h"

#include <charconv>
#include <exception>
#include <limits>

#include "lstring_manager_unit.h"
#include "ltrace_unit.h"
#include "lutils_unit.h"

TIniSection::TIniSection() : FKeyList(std::make_unique<TListOfPairOfStrings>("")) {}

TIniSection::~TIniSection() = default;

TIniManager::TIniManager(const std::string& FileName) : fSectionList(std::make_unique<TMyList>("fSectionList")) {
  LoadFromFile(FileName);
}

// The list frees the sections, each freeing its key list and pairs.
TIniManager::~TIniManager() = default;

namespace {
// Capitals made small, characters of code 32 or below off both ends.
std::string SectionKey(const std::string& name) {
  std::string key = TrimControls(name);
  // Only ASCII capitals are lowered; Windows-1252 accented capitals keep their bytes, so they must
  // match exactly.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}
}  // namespace

// Sections already held are not cleared, so a second call adds this file's sections to them; each
// failure is reported through M and returns.
void TIniManager::LoadFromFile(const std::string& FileName) {
  if (!FileExists(FileName)) {
    M->Error("Ini_Manager_Unit:LoadFromFile:Bad filename : " + FileName);
    return;
  }
  try {
    std::string bytes;
    if (!ReadWholeFile(FileName, bytes)) {
      M->Error("Ini_Manager_Unit:LoadFromFile:Lecture impossible : " + FileName);
      return;
    }
    // An editor that saves "UTF-8 with BOM" puts three bytes in front of the first line,
    // which would otherwise hide the first section or key.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    const std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) {
      M->Error("Ini_Manager_Unit:LoadFromFile:Fichier ini vide");
      return;
    }
    AnalyseStrings(lines);
  } catch (const std::exception& e) {
    M->Error("Ini_Manager_Unit:LoadFromFile:Lecture impossible : " + FileName, e.what());
  }
}

void TIniManager::AnalyseStrings(const std::vector<std::string>& TheLines) {
  // current owns the section being built; storeCurrent passes it on only when its name is
  // non-empty, so a header like "[ ]" and the keys under it are freed and lost.
  std::unique_ptr<TIniSection> current;
  auto storeCurrent = [&] {
    if (current && !current->Section().empty()) AddSection(current.release());
    current.reset();
  };
  // Key/value lines before the first header are skipped because current is still null; comment and
  // error lines are ignored.
  for (const std::string& line : TheLines) {
    const std::string type = SM->IniLineGetType(line);
    if (type == "section") {
      storeCurrent();
      current = std::make_unique<TIniSection>();
      current->SetSection(SM->MonTrim(SM->IniLineGetSection(line), ' '));
    }
    if (type == "keyvalue" && current) {
      const std::string key = SM->MonTrim(SM->IniLineGetKey(line), ' ');
      const std::string value = SM->MonTrim(SM->IniLineGetValue(line), ' ');
      // A key with an empty value is not stored, so Get returns the empty text for it just as for
      // a missing key.
      if (!key.empty() && !value.empty()) current->KeyList().AddKeyValue(key, value);
    }
  }
  // The last section has no following header to store it.
  storeCurrent();
}

void TIniManager::AddSection(TIniSection* TheSection) {
  if (TheSection == nullptr) {
    M->Error("Ini_Manager_Unit:TIniManager:AddSection:section non assignee");
    return;
  }
  const int32_t count = fSectionList->GetCount();
  fSectionList->Insert(FindSectionNormalIndex(TheSection->Section()), TheSection);
  // Insert refuses only what it cannot place; the section must not leak then.
  if (fSectionList->GetCount() == count) delete TheSection;
}

// Linear scan: with sections "a" and "c", "b" gives 1 and "d" gives 2; a name equal to an existing
// one gets the index of the first equal name.
int32_t TIniManager::FindSectionNormalIndex(const std::string& TheSection) const {
  const int32_t count = fSectionList->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    // std::string orders by unsigned bytes, then length.
    if (static_cast<TIniSection*>(fSectionList->GetItem(i))->Section() >= TheSection) return i;
  }
  return count;
}

TIniSection* TIniManager::SectionAt(int32_t Index) const {
  return static_cast<TIniSection*>(fSectionList->GetItem(Index));
}

std::string TIniManager::Get(const std::string& TheSection, const std::string& TheKey) const {
  const int32_t pos = FindSectionNormalIndex(TheSection);
  if (pos < fSectionList->GetCount()) {
    const TIniSection* section = SectionAt(pos);
    // The byte-order position is accepted only when both names agree after SectionKey's trimming
    // and lowering.
    if (SectionKey(section->Section()) == SectionKey(TheSection)) return section->KeyList().GetValue(TheKey);
  }
  return {};
}

int32_t TIniManager::GetInt(const std::string& TheSection, const std::string& TheKey) const {
  const std::string buffer = Get(TheSection, TheKey);
  // IsAInteger allows at most 18 characters, so the 64-bit parse cannot overflow; "3000000000"
  // passes it but fails the 32-bit range check and gives the report and 0.
  if (SM->IsAInteger(buffer)) {
    int64_t value = 0;
    std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(value);
  }
  M->Error("Ini_Manager_Unit:TIniManager:GetInt:Can't Find " + TheSection + " " + TheKey);
  return 0;
}
