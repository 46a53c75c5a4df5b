#pragma once
// Read-only reference tables: ";"-separated text files held column by column,
// one sorted index per field, and queries on any field by name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ltypes_unit.h"

enum TQueryMode : int32_t {
  qmExact = 0,
  qmBeginsBy = 1,
  qmRegExp = 2,
  qmSimilarity = 3,
  qmContains = 4,
  qmIsContained = 5
};

// One field's index: an entry per live record (Val1 its text, Val2 its record number),
// in ascending order of ComparePairsStringInt.
using TDBIndex = std::vector<TPairOfStringInt>;

// The order of index entries: the typed comparison of their texts.
int32_t ComparePairsStringInt(const TPairOfStringInt& Item1, const TPairOfStringInt& Item2);

class TMyDatabase : public TObject {
public:
  // Loads AFileName; a missing file is reported and gives an empty table.
  explicit TMyDatabase(const std::string& AFileName);
  ~TMyDatabase() override;
  TMyDatabase(const TMyDatabase&) = delete;
  TMyDatabase& operator=(const TMyDatabase&) = delete;

  void LoadFromFile(const std::string& AFileName);
  void LoadFromStringList(const std::vector<std::string>& TheStringList);
  void FillFieldsNames(const std::string& TheNamesChain);

  int32_t DataFieldCount() const;
  int32_t DataCountWithDeleted() const;

  void SetData(int32_t Field, int32_t Pos, const std::string& Val);
  std::string DBGetString(int32_t Fld, int32_t Idx) const;
  bool IsDeleted(int32_t Idx) const;
  int32_t GetFieldPos(const std::string& TheField) const;

  void IndexesCreate();
  void IndexCreateField(int32_t TheField);
  void IndexEmptyAll();

  void Query(const std::string& TheField, const std::string& TheVal, TQueryMode Mode);
  int32_t QueryGetResultCount() const;
  void QueryInit();
  void _Query(const std::string& TheField, const std::string& TheVal, TQueryMode Mode);
  TPairInteger DichotomicFind(const TDBIndex* TheList, const std::string& TheVal, int32_t Start, int32_t Finish) const;

  const std::string& FileName() const { return fFileName; }
  // The record numbers of the last query, in its order.
  const std::vector<int32_t>& QueryResults() const { return fQueryResults; }
  // The index of a field, or null when it has none.
  const TDBIndex* Index(int32_t TheField) const;

private:
  void ReleaseAll();

  std::vector<std::vector<std::string>> fDatas;
  std::vector<std::string> fFieldNames;
  std::vector<bool> fDeletedFlag;
  std::vector<std::unique_ptr<TDBIndex>> fIndexes;
  std::string fFileName;
  std::vector<int32_t> fQueryResults;
  std::vector<int32_t> fCurrentQueryResult;
  std::vector<bool> fIndexIsUpdated;
};
