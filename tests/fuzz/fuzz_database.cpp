// The table loader on arbitrary table text, then queries of every mode on its fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ldatabase_unit.h"
#include "lstring_manager_unit.h"
#include "lutils_unit.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TStringManager::SetSystemDecimalSeparator(in.ConsumeBool() ? ',' : '.');
  const std::string value = in.ConsumeRandomLengthString(64);
  const std::vector<std::string> lines = SplitLines(in.ConsumeRemainingBytesAsString());

  TMyDatabase db("");  // no file: an empty table, then the lines
  db.LoadFromStringList(lines);
  const int32_t fields = db.DataFieldCount();
  const int32_t records = db.DataCountWithDeleted();
  for (int32_t f = 0; f < fields && f < 4; ++f) {
    const TDBIndex* index = db.Index(f);
    if (index == nullptr || static_cast<int32_t>(index->size()) != records) Fail("an index misses records");
    const std::string name = lines.empty() ? std::string() : SM->GetField(lines[0], f + 1, ';');
    for (const TQueryMode mode : {qmExact, qmBeginsBy, qmRegExp, qmSimilarity, qmContains, qmIsContained}) {
      db.Query(name, value, mode);
      for (const int32_t r : db.QueryResults()) {
        if (r < 0 || r >= records) Fail("a query answers a record that does not exist");
        // Exact answers are byte-equal; the field searched is the first of that name.
        if (mode == qmExact && db.DBGetString(db.GetFieldPos(name), r) != value)
          Fail("an exact query answers another text");
      }
      if (mode == qmSimilarity && db.QueryGetResultCount() != records) Fail("a similarity query leaves records out");
    }
  }
  db.Query("", value, qmExact);
  return 0;
}
