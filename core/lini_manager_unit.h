#pragma once
// Settings reader: an "ini" file read once, completely, into sorted sections of key/value
// pairs. Read-only; bytes are kept as they are (Windows-1252). Qt-free.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ltypes_unit.h"

class TIniSection : public TObject {
public:
  TIniSection();
  ~TIniSection() override;
  TIniSection(const TIniSection&) = delete;
  TIniSection& operator=(const TIniSection&) = delete;

  const std::string& Section() const { return FSection; }
  void SetSection(const std::string& Value) { FSection = Value; }
  TListOfPairOfStrings& KeyList() { return *FKeyList; }
  const TListOfPairOfStrings& KeyList() const { return *FKeyList; }

private:
  std::string FSection;
  std::unique_ptr<TListOfPairOfStrings> FKeyList;
};

class TIniManager : public TObject {
public:
  // Reads FileName at once; a missing, empty or unreadable file is reported and leaves the
  // reader empty.
  explicit TIniManager(const std::string& FileName);
  ~TIniManager() override;
  TIniManager(const TIniManager&) = delete;
  TIniManager& operator=(const TIniManager&) = delete;

  void LoadFromFile(const std::string& FileName);
  void AnalyseStrings(const std::vector<std::string>& TheLines);
  // Inserts at the section's sorted place and takes ownership.
  void AddSection(TIniSection* TheSection);
  // Index of the first section whose name is >= TheSection (bytes), or the count.
  int32_t FindSectionNormalIndex(const std::string& TheSection) const;
  // The value, or the empty text.
  std::string Get(const std::string& TheSection, const std::string& TheKey) const;
  // The value as a 32-bit integer; a missing, non-integer or too large value is reported
  // and gives 0.
  int32_t GetInt(const std::string& TheSection, const std::string& TheKey) const;

  int32_t SectionCount() const { return fSectionList->GetCount(); }
  TIniSection* SectionAt(int32_t Index) const;

private:
  std::unique_ptr<TMyList> fSectionList;
};
