#include "lremoved_rows.h"

void TRemovedRows::Removed(std::vector<std::string> cells, int32_t place) {
  fRows.push_back({std::move(cells), place});
}

std::optional<TRemovedRows::TRow> TRemovedRows::TakeLast() {
  if (fRows.empty()) return std::nullopt;
  return TakeAt(fRows.size() - 1);
}

std::optional<TRemovedRows::TRow> TRemovedRows::Take(const std::vector<std::string>& cells) {
  for (size_t i = fRows.size(); i-- > 0;)
    if (fRows[i].Cells == cells) return TakeAt(i);
  return std::nullopt;
}

std::optional<TRemovedRows::TRow> TRemovedRows::TakeAt(size_t index) {
  TRow row = std::move(fRows[index]);
  fRows.erase(fRows.begin() + static_cast<std::ptrdiff_t>(index));
  // Each later removal's place was counted without this row; followed through them in turn,
  // `place` is where the row goes in the list as it is now, and a later row that stood at or
  // after it stands one further once it is back.
  int32_t place = row.Place;
  for (size_t i = index; i < fRows.size(); ++i) {
    TRow& later = fRows[i];
    if (later.Place < place) {
      --place;
    } else {
      ++later.Place;
    }
  }
  row.Place = place;
  return row;
}

std::string RemovedText(TDocKind kind, const std::string& number) {
  return kind == TDocKind::Facture ? number +
                                         " retir\xE9"
                                         "e de la liste (Ctrl+Z pour la remettre)"
                                   : number + " retir\xE9 de la liste (Ctrl+Z pour le remettre)";
}

std::string PutBackText(TDocKind kind, const std::vector<std::string>& numbers) {
  const bool factures = kind == TDocKind::Facture;
  if (numbers.size() == 1) return numbers.front() + (factures ? " remise dans la liste" : " remis dans la liste");
  return std::to_string(numbers.size()) +
         (factures ? " factures remises dans la liste" : " avoirs remis dans la liste");
}
