#pragma once
// The rows the user took out of the list, free of any widget: the last one out comes back
// first, each at the place it had, and any one of them can come back on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lrow_classification.h"

class TRemovedRows {
public:
  struct TRow {
    std::vector<std::string> Cells;
    // Among the list's rows as they were when it went: 0 for the first.
    int32_t Place = 0;
  };

  void Removed(std::vector<std::string> cells, int32_t place);
  bool Empty() const { return fRows.empty(); }
  size_t Size() const { return fRows.size(); }
  void Clear() { fRows.clear(); }

  // The last row out, and its place in the list as it is now; none when nothing was removed.
  std::optional<TRow> TakeLast();
  // The last row out with these cells, and its place in the list as it is now: the rows
  // removed after it keep theirs right, so that each still comes back where it was.
  std::optional<TRow> Take(const std::vector<std::string>& cells);

private:
  std::optional<TRow> TakeAt(size_t index);

  std::vector<TRow> fRows;  // in the order they went
};

// "FA10230 retirée de la liste (Ctrl+Z pour la remettre)", "AV012 retiré de la liste (Ctrl+Z
// pour le remettre)".
std::string RemovedText(TDocKind kind, const std::string& number);
// "FA10230 remise dans la liste"; several: "3 factures remises dans la liste".
std::string PutBackText(TDocKind kind, const std::vector<std::string>& numbers);
