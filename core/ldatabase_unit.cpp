/*
 * Loads a ";"-separated text, whose first line names the fields and each later line is a record,
 * into column-wise storage with a deleted flag per record. Each field has an index of (text,
 * record number) pairs sorted by the typed comparison, and fIndexIsUpdated records which indexes
 * still match the texts; SetData clears that mark. Query first runs QueryInit, which rebuilds
 * every stale index and clears the results. It then runs _Query, which fills fCurrentQueryResult
 * according to the mode, and copies that into fQueryResults. DichotomicFind narrows an index by
 * halves to the run of entries that CompareStrWithBeginsBy reports equal.
 */
#include "ldatabase_unit.h"

#include <re2/re2.h>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "lstring_manager_unit.h"
#include "ltrace_unit.h"
#include "lutils_unit.h"

namespace {

// A pattern the engine rejected (null) matches nothing.
bool Matches(const RE2* Re, const std::string& Subject) { return Re != nullptr && RE2::PartialMatch(Subject, *Re); }

}  // namespace

// Only the texts are compared; record numbers never break a tie, so equal texts compare as 0.
int32_t ComparePairsStringInt(const TPairOfStringInt& Item1, const TPairOfStringInt& Item2) {
  return SM->CompareStringsWithTypeDetection(Item1.Val1, Item2.Val1);
}

// fFileName is set only when the file exists; otherwise the table stays empty, with no field, and
// every query finds nothing.
TMyDatabase::TMyDatabase(const std::string& AFileName) {
  if (FileExists(AFileName)) {
    fFileName = AFileName;
    LoadFromFile(AFileName);
  } else {
    M->Error("LDatabase_Unit:TMyDatabase.Create : bad filename", AFileName);
  }
}

TMyDatabase::~TMyDatabase() { ReleaseAll(); }

// fFileName survives; every table structure, index and query result is emptied.
void TMyDatabase::ReleaseAll() {
  fDatas.clear();
  fFieldNames.clear();
  fDeletedFlag.clear();
  IndexEmptyAll();
  fIndexIsUpdated.clear();
  fQueryResults.clear();
  fCurrentQueryResult.clear();
}

// A missing file returns silently here, and fFileName is then left unchanged; only the constructor
// reports it.
void TMyDatabase::LoadFromFile(const std::string& AFileName) {
  if (!FileExists(AFileName)) return;
  fFileName = AFileName;
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) {
    // The table stays as it was: empty when called from the constructor.
    M->Error("TMyDatabase.LoadFromFile : lecture impossible du fichier", AFileName);
    return;
  }
  // The whole file is read as raw bytes and handed to SplitLines, whose first line becomes the
  // header.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LoadFromStringList(SplitLines(text));
}

void TMyDatabase::LoadFromStringList(const std::vector<std::string>& TheStringList) {
  // A reload replaces the table: names, texts, flags and indexes all follow the new lines.
  ReleaseAll();
  if (TheStringList.empty()) {
    // Not even a header: a table without field, on which every query finds nothing.
    return;
  }
  const std::string& header = TheStringList[0];
  // The header alone fixes the field count N: a record with more fields has the extras ignored.
  const int32_t N = SM->FieldCount(header, ';');
  const std::size_t records = TheStringList.size() - 1;
  // Sized before FillFieldsNames, which refuses to write past this size.
  fFieldNames.assign(static_cast<std::size_t>(N), std::string());
  FillFieldsNames(header);
  fDeletedFlag.assign(records, false);
  // Every column gets one slot per record, so DataCountWithDeleted equals the line count minus
  // one: a header "a;b" with three lines gives two columns of three texts.
  fDatas.assign(static_cast<std::size_t>(N), std::vector<std::string>(records));
  fIndexIsUpdated.assign(static_cast<std::size_t>(N), false);
  for (std::size_t r = 1; r < TheStringList.size(); ++r) {
    const std::string& line = TheStringList[r];
    for (int32_t i = 1; i <= N; ++i) {
      // GetField counts fields from 1 while columns count from 0; SetData also marks the field's
      // index stale, which IndexesCreate below then rebuilds.
      SetData(i - 1, static_cast<int32_t>(r - 1), SM->SlashNToCR(SM->GetField(line, i, ';')));
    }
  }
  IndexesCreate();
}

// Extra names beyond the sized list are reported, and the names already written are kept.
void TMyDatabase::FillFieldsNames(const std::string& TheNamesChain) {
  const int32_t n = SM->FieldCount(TheNamesChain, ';');
  for (int32_t i = 1; i <= n; ++i) {
    if (static_cast<std::size_t>(i - 1) >= fFieldNames.size()) {
      M->Error("TMyDatabase.FillFieldsNames: champ hors limites", i - 1);
      return;
    }
    fFieldNames[static_cast<std::size_t>(i - 1)] = SM->GetField(TheNamesChain, i, ';');
  }
}

int32_t TMyDatabase::DataFieldCount() const { return static_cast<int32_t>(fFieldNames.size()); }

// Counts from the first column and includes deleted records; with no field it is 0.
int32_t TMyDatabase::DataCountWithDeleted() const {
  if (fDatas.empty()) return 0;
  return static_cast<int32_t>(fDatas[0].size());
}

// Writing to a record revives it by clearing its deleted flag, and marks that field's index stale
// so the next query rebuilds it.
void TMyDatabase::SetData(int32_t Field, int32_t Pos, const std::string& Val) {
  // The column checks guard against names and texts ever disagreeing in size.
  if (Field >= 0 && Field < DataFieldCount() && static_cast<std::size_t>(Field) < fDatas.size() && Pos >= 0 &&
      Pos < DataCountWithDeleted() && static_cast<std::size_t>(Pos) < fDatas[static_cast<std::size_t>(Field)].size() &&
      static_cast<std::size_t>(Pos) < fDeletedFlag.size()) {
    fDeletedFlag[static_cast<std::size_t>(Pos)] = false;
    fDatas[static_cast<std::size_t>(Field)][static_cast<std::size_t>(Pos)] = Val;
    if (static_cast<std::size_t>(Field) < fIndexIsUpdated.size())
      fIndexIsUpdated[static_cast<std::size_t>(Field)] = false;
  } else {
    M->Error("TMyDatabase.SetData: Bad Field / pos : ", Field, Pos);
  }
}

// Every failure is reported and returns an empty text, which a caller cannot tell from an empty
// stored value.
std::string TMyDatabase::DBGetString(int32_t Fld, int32_t Idx) const {
  if (Idx >= 0 && static_cast<std::size_t>(Idx) < fDeletedFlag.size() && fDeletedFlag[static_cast<std::size_t>(Idx)]) {
    M->Error("TMyDatabase.DBGetString:Trying to Get deleted Data at pos " + std::to_string(Idx));
    return {};
  }
  if (fDatas.empty()) {
    M->Error("TMyDatabase.DBGetString: fDatas not assigned");
    return {};
  }
  if (Fld < 0 || static_cast<std::size_t>(Fld) >= fDatas.size()) {
    M->Error("TMyDatabase.DBGetString: champ hors limites", Fld);
    return {};
  }
  const std::vector<std::string>& column = fDatas[static_cast<std::size_t>(Fld)];
  if (column.empty()) {
    M->Error("TMyDatabase.DBGetString: fDatas[" + std::to_string(Fld) + "] not assigned");
    return {};
  }
  if (Idx < 0 || static_cast<std::size_t>(Idx) >= column.size()) {
    M->Error("TMyDatabase.DBGetString: index hors limites ", Idx);
    return {};
  }
  return column[static_cast<std::size_t>(Idx)];
}

// Any bad index is reported and answers false, as for a live record.
bool TMyDatabase::IsDeleted(int32_t Idx) const {
  if (fDeletedFlag.empty()) {
    M->Error("TMyDatabase.IsDeleted:trying to acces a non assigned dynamic array");
    return false;
  }
  if (Idx < 0 || static_cast<std::size_t>(Idx) >= fDeletedFlag.size()) {
    M->Error("TMyDatabase.IsDeleted:Index " + std::to_string(Idx) + " en dehors des limites du dynamic array");
    return false;
  }
  return fDeletedFlag[static_cast<std::size_t>(Idx)];
}

// Exact, case-sensitive match; with duplicate names the first one wins, and an unknown name gives
// -1.
int32_t TMyDatabase::GetFieldPos(const std::string& TheField) const {
  const auto it = std::find(fFieldNames.begin(), fFieldNames.end(), TheField);
  if (it == fFieldNames.end()) {
    M->Error("TMyDatabase.GetFieldPos:impossible de trouver le champ " + TheField);
    return -1;
  }
  return static_cast<int32_t>(it - fFieldNames.begin());
}

// Null both for a field out of range and for one whose slot was never built.
const TDBIndex* TMyDatabase::Index(int32_t TheField) const {
  if (TheField < 0 || static_cast<std::size_t>(TheField) >= fIndexes.size()) return nullptr;
  return fIndexes[static_cast<std::size_t>(TheField)].get();
}

void TMyDatabase::IndexCreateField(int32_t TheField) {
  if (TheField < 0 || TheField >= DataFieldCount()) {
    M->Error("TMyDatabase.IndexCreateField: champ hors limites", TheField);
    return;
  }
  auto index = std::make_unique<TDBIndex>();
  const int32_t count = DataCountWithDeleted();
  index->reserve(static_cast<std::size_t>(count));
  // Records are pushed in ascending order, so the stable sort leaves entries with equal texts in
  // record order.
  for (int32_t r = 0; r < count; ++r) {
    if (!IsDeleted(r)) {
      TPairOfStringInt pair;
      pair.Val1 = DBGetString(TheField, r);
      pair.Val2 = r;
      index->push_back(std::move(pair));
    }
  }
  // The typed order need not be transitive across kinds of text: a merge sort stays
  // within its data and keeps every entry once whatever the comparison answers.
  std::stable_sort(index->begin(), index->end(), [](const TPairOfStringInt& a, const TPairOfStringInt& b) {
    return ComparePairsStringInt(a, b) < 0;
  });
  // The slot and its flag are grown on demand, so a field can be indexed before IndexesCreate has
  // sized them.
  const auto f = static_cast<std::size_t>(TheField);
  if (fIndexes.size() <= f) fIndexes.resize(f + 1);
  fIndexes[f] = std::move(index);
  if (fIndexIsUpdated.size() <= f) fIndexIsUpdated.resize(f + 1, false);
  fIndexIsUpdated[f] = true;
}

// The slots are reset to nulls and the flags to false, and each field is then rebuilt in turn,
// which sets its flag back to true.
void TMyDatabase::IndexesCreate() {
  M->Refresh();
  IndexEmptyAll();
  fIndexes.resize(static_cast<std::size_t>(DataFieldCount()));
  fIndexIsUpdated.assign(static_cast<std::size_t>(DataFieldCount()), false);
  for (int32_t f = 0; f < DataFieldCount(); ++f) IndexCreateField(f);
}

void TMyDatabase::IndexEmptyAll() {
  fIndexes.clear();
  // An index that no longer exists does not reflect the texts: the next query rebuilds it.
  std::fill(fIndexIsUpdated.begin(), fIndexIsUpdated.end(), false);
}

// Returns {first, last} positions of the equal run, or {-1,-1}. A negative comparison means TheVal
// sorts before the entry.
TPairInteger TMyDatabase::DichotomicFind(const TDBIndex* TheList, const std::string& TheVal, int32_t Start,
                                         int32_t Finish) const {
  TPairInteger result{-1, -1};
  if (TheList == nullptr) {
    M->Error(
        "TMyDatabase.DichotomicFindFirst:liste index non assign\xE9"
        "e");
    return result;
  }
  const auto n = static_cast<int32_t>(TheList->size());
  // An empty index fails this check (Start 0 is not below n 0), so it is reported and returns
  // {-1,-1}.
  if (Start < 0 || Start >= n || Finish < 0 || Finish >= n || Start > Finish) {
    M->Error("TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : " + std::to_string(Start) + "," +
             std::to_string(Finish));
    return result;
  }
  const auto cmp = [&](int32_t p) {
    return SM->CompareStrWithBeginsBy(TheVal, (*TheList)[static_cast<std::size_t>(p)].Val1);
  };
  const int32_t cmpStart = cmp(Start);
  const int32_t cmpFinish = cmp(Finish);
  // TheVal sorts before the first entry or after the last one, so no entry in the range can match.
  if (cmpStart < 0 || cmpFinish > 0) return result;

  int32_t seed = -1;
  if (cmpStart == 0) seed = Start;
  if (cmpFinish == 0) seed = Finish;
  // Summed in 64 bits so that Start + Finish cannot overflow.
  const int32_t Middle = static_cast<int32_t>((static_cast<int64_t>(Start) + Finish) / 2);
  const int32_t cmpMiddle = cmp(Middle);
  if (cmpMiddle == 0) seed = Middle;

  // Middle belongs to both halves, so the range shrinks to two neighbouring entries, and if
  // neither matches the search stops there.
  if (seed == -1) {
    if (Finish - Start > 1) {
      if (cmpMiddle < 0) return DichotomicFind(TheList, TheVal, Start, Middle);
      return DichotomicFind(TheList, TheVal, Middle, Finish);
    }
    return result;
  }

  // Scans outward from the seed, assuming equal entries are contiguous: if entries 4 to 6 match
  // and the seed is 5, First stops at 3 and Last at 7, giving {4,6}.
  int32_t First = seed;
  while (First >= 0 && cmp(First) == 0) --First;
  int32_t Last = seed;
  while (Last < n && cmp(Last) == 0) ++Last;
  result.Val1 = First + 1;
  result.Val2 = Last - 1;
  return result;
}

// Rebuilds only this field's index when it is stale; an unknown field leaves the result empty.
void TMyDatabase::_Query(const std::string& TheField, const std::string& TheVal, TQueryMode Mode) {
  fCurrentQueryResult.clear();
  const int32_t F = GetFieldPos(TheField);
  if (F == -1) return;
  const auto f = static_cast<std::size_t>(F);
  if (f >= fIndexIsUpdated.size() || !fIndexIsUpdated[f] || Index(F) == nullptr) IndexCreateField(F);
  const TDBIndex* X = Index(F);
  if (X == nullptr) return;
  const auto n = static_cast<int32_t>(X->size());
  const auto entry = [&](int32_t p) -> const TPairOfStringInt& { return (*X)[static_cast<std::size_t>(p)]; };

  switch (Mode) {
    case qmBeginsBy: {
      // n - 1 is -1 for an empty index, which DichotomicFind reports and answers with {-1,-1};
      // matches come out in index order.
      const TPairInteger R = DichotomicFind(X, TheVal, 0, n - 1);
      if (R.Val1 != -1 || R.Val2 != -1)
        for (int32_t p = R.Val1; p <= R.Val2; ++p) fCurrentQueryResult.push_back(entry(p).Val2);
      break;
    }
    case qmExact: {
      const TPairInteger R = DichotomicFind(X, TheVal, 0, n - 1);
      if (R.Val1 != -1 || R.Val2 != -1) {
        // Texts that only denote the same value (1,5 and 1.50) share the run with the exact
        // ones and may sit between them: only the byte-equal entries are kept.
        for (int32_t p = R.Val1; p <= R.Val2; ++p)
          if (entry(p).Val1 == TheVal) fCurrentQueryResult.push_back(entry(p).Val2);
      }
      break;
    }
    case qmRegExp:
    case qmContains: {
      // The pattern is compiled once; for qmContains the metacharacters of TheVal keep their
      // regular-expression meaning. Results follow index order.
      const std::unique_ptr<const RE2> re = CompileRegExp(Mode == qmRegExp ? TheVal : "^.*" + TheVal + ".*$");
      if (re == nullptr) break;
      for (const TPairOfStringInt& e : *X)
        if (Matches(re.get(), e.Val1)) fCurrentQueryResult.push_back(e.Val2);
      break;
    }
    case qmIsContained: {
      for (const TPairOfStringInt& e : *X) {
        // Each entry's own text becomes the pattern, compiled once per entry; an entry the engine
        // rejects matches nothing.
        const std::unique_ptr<const RE2> re = CompileRegExp("^.*" + e.Val1 + ".*$");
        if (Matches(re.get(), TheVal)) fCurrentQueryResult.push_back(e.Val2);
      }
      break;
    }
    case qmSimilarity: {
      // Most similar first; among equal values the later entry comes first.
      std::vector<TPairOfRealInt> ranked;
      ranked.reserve(X->size());
      for (const TPairOfStringInt& e : *X) {
        TPairOfRealInt pair;
        pair.Val1 = SM->Distance(TheVal, e.Val1);
        pair.Val2 = e.Val2;
        // Inserted before the first value that is not greater, giving descending order. For values
        // 0.5, 0.8 and 0.5 from e1, e2 and e3, the result is e2, e3, e1. The cost is quadratic in
        // the index size.
        std::size_t at = 0;
        while (at < ranked.size() && ranked[at].Val1 > pair.Val1) ++at;
        ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(at), pair);
      }
      for (const TPairOfRealInt& pair : ranked) fCurrentQueryResult.push_back(pair.Val2);
      break;
    }
  }
}

// Rebuilds the stale indexes of every field, not only the queried one, then clears both result
// lists.
void TMyDatabase::QueryInit() {
  for (int32_t f = 0; f < DataFieldCount(); ++f) {
    const auto i = static_cast<std::size_t>(f);
    if (i >= fIndexIsUpdated.size() || !fIndexIsUpdated[i] || Index(f) == nullptr) IndexCreateField(f);
  }
  fQueryResults.clear();
  fCurrentQueryResult.clear();
}

// _Query on its own leaves fQueryResults untouched; only this method publishes the result.
void TMyDatabase::Query(const std::string& TheField, const std::string& TheVal, TQueryMode Mode) {
  QueryInit();
  _Query(TheField, TheVal, Mode);
  fQueryResults = fCurrentQueryResult;
}

// Size of the last published result, which is 0 after QueryInit.
int32_t TMyDatabase::QueryGetResultCount() const { return static_cast<int32_t>(fQueryResults.size()); }
