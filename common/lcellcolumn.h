#pragma once
// One column of a per-cell attribute of the typed grid. Nearly every cell of a column holds
// the same value, so the column keeps that value once and the rows that differ apart: a
// cell with the shared value costs nothing. When many rows differ the column turns into a
// plain array, which is then no dearer than the list of differences.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "tcanvas.h"

// Equality for attribute values; doubles compare by their bits, so that 0.0 and -0.0 (or
// two NaNs) are told apart and kept as they were written.
template <class T>
bool SameCellValue(const T& a, const T& b) {
  return a == b;
}
inline bool SameCellValue(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

template <class T>
class TCellColumn {
  // vector<bool> hands out proxies, not references.
  using TSlot = std::conditional_t<std::is_same_v<T, bool>, unsigned char, T>;

public:
  // Small values are read by value, others by reference.
  using TRead = std::conditional_t<std::is_trivially_copyable_v<T> && sizeof(T) <= 16, T, const T&>;

  size_t size() const { return fRows; }
  bool empty() const { return fRows == 0; }

  TRead operator[](size_t row) const {
    if (fDense) return static_cast<TRead>(fValues[row]);
    if (fOwn.empty()) return static_cast<TRead>(fShared);
    const auto it = Find(row);
    return static_cast<TRead>(it != fOwn.end() && it->first == row ? it->second : fShared);
  }

  void Set(size_t row, const T& value) {
    if (fDense) {
      fValues[row] = static_cast<TSlot>(value);
      return;
    }
    const auto it = Find(row);
    const bool found = it != fOwn.end() && it->first == row;
    if (SameCellValue(value, static_cast<T>(fShared))) {
      if (found) fOwn.erase(it);
    } else if (found) {
      it->second = static_cast<TSlot>(value);
    } else {
      fOwn.insert(it, {row, static_cast<TSlot>(value)});
      DensifyIfCrowded();
    }
  }

  // Whether rows from..to-1 surely all hold value (false may only mean "not known cheaply").
  bool AllAre(size_t from, size_t to, const T& value) const {
    to = std::min(to, fRows);
    if (from >= to) return true;
    if (fDense) {
      return std::all_of(fValues.begin() + static_cast<std::ptrdiff_t>(from),
                         fValues.begin() + static_cast<std::ptrdiff_t>(to),
                         [&](const TSlot& v) { return SameCellValue(static_cast<T>(v), value); });
    }
    if (!SameCellValue(static_cast<T>(fShared), value)) return false;
    return std::all_of(fOwn.begin(), fOwn.end(), [&](const auto& own) {
      return own.first < from || own.first >= to || SameCellValue(static_cast<T>(own.second), value);
    });
  }

  // Every row takes value.
  void Assign(size_t rows, const T& value) {
    fDense = false;
    std::vector<TSlot>().swap(fValues);
    std::vector<std::pair<size_t, TSlot>>().swap(fOwn);
    fShared = static_cast<TSlot>(value);
    fRows = rows;
  }

  // Rows from..to-1 take value.
  void AssignRange(size_t from, size_t to, const T& value) {
    to = std::min(to, fRows);
    if (from >= to) return;
    if (from == 0 && to == fRows) {
      Assign(fRows, value);
    } else if (!fDense && SameCellValue(value, static_cast<T>(fShared))) {
      const auto first = Find(from);
      fOwn.erase(first, Find(to));
    } else {
      for (size_t r = from; r < to; ++r) Set(r, value);
    }
  }

  // Cuts the column to `rows` rows, or lengthens it with rows holding fill.
  void Resize(size_t rows, const T& fill) {
    if (fDense) {
      fValues.resize(rows, static_cast<TSlot>(fill));
    } else if (rows < fRows) {
      fOwn.erase(Find(rows), fOwn.end());
    } else if (fRows == 0) {
      fShared = static_cast<TSlot>(fill);
    } else if (!SameCellValue(fill, static_cast<T>(fShared))) {
      if (fOwn.size() + (rows - fRows) > Crowd(rows)) {
        Densify();
        fValues.resize(rows, static_cast<TSlot>(fill));
      } else {
        for (size_t r = fRows; r < rows; ++r) fOwn.emplace_back(r, static_cast<TSlot>(fill));
      }
    }
    fRows = rows;
  }
  void Resize(size_t rows) { Resize(rows, static_cast<T>(fShared)); }

  // Removes one row; the rows below move up.
  void Erase(size_t row) {
    if (row >= fRows) return;
    if (fDense) {
      fValues.erase(fValues.begin() + static_cast<std::ptrdiff_t>(row));
    } else {
      auto it = Find(row);
      if (it != fOwn.end() && it->first == row) it = fOwn.erase(it);
      for (; it != fOwn.end(); ++it) --it->first;
    }
    --fRows;
  }

  // How many rows hold a value for which pred is true.
  template <class F>
  size_t CountIf(F pred) const {
    size_t n = 0;
    if (fDense) {
      for (const TSlot& v : fValues) n += pred(static_cast<TRead>(v)) ? 1 : 0;
      return n;
    }
    for (const auto& own : fOwn) n += pred(static_cast<TRead>(own.second)) ? 1 : 0;
    return pred(static_cast<TRead>(fShared)) ? fRows - fOwn.size() + n : n;
  }

private:
  // A sorted list of differences costs about twice a plain array per entry and inserts in
  // linear time: past an eighth of the rows the array is the better of the two.
  static size_t Crowd(size_t rows) { return 16 + rows / 8; }
  void DensifyIfCrowded() {
    if (fOwn.size() > Crowd(fRows)) Densify();
  }
  void Densify() {
    std::vector<TSlot> values(fRows, fShared);
    for (auto& own : fOwn) values[own.first] = std::move(own.second);
    fValues = std::move(values);
    std::vector<std::pair<size_t, TSlot>>().swap(fOwn);
    fDense = true;
  }
  auto Find(size_t row) {
    return std::lower_bound(fOwn.begin(), fOwn.end(), row, [](const auto& own, size_t r) { return own.first < r; });
  }
  auto Find(size_t row) const {
    return std::lower_bound(fOwn.begin(), fOwn.end(), row, [](const auto& own, size_t r) { return own.first < r; });
  }

  size_t fRows = 0;
  TSlot fShared{};
  std::vector<std::pair<size_t, TSlot>> fOwn;  // rows that differ from fShared, in row order
  bool fDense = false;
  std::vector<TSlot> fValues;  // every row, once the column is dense
};

// The cells' fonts. A cell's font object exists only once someone asked for it (and may
// then be changed through the pointer); the others share their look with the column.
class TFontColumn {
public:
  size_t size() const { return fLooks.size(); }
  bool empty() const { return fLooks.empty(); }

  const TFont& operator[](size_t row) const {
    if (!fObjects.empty()) {
      if (const auto it = fObjects.find(row); it != fObjects.end()) return *it->second;
    }
    return fLooks[row];
  }

  // The cell's own font object, made on first request; it stays at its row while the row exists.
  TFont* Object(size_t row) {
    std::unique_ptr<TFont>& object = fObjects[row];
    if (!object) object = std::make_unique<TFont>(fLooks[row]);
    return object.get();
  }

  void Resize(size_t rows, const TFont& fill) {
    fObjects.erase(fObjects.lower_bound(rows), fObjects.end());
    fLooks.Resize(rows, fill);
  }
  void PopBack() {
    if (!empty()) Resize(size() - 1, TFont());
  }

  // Removes row `row` the way a list of font objects does when each object from that row
  // on takes the look of the one below: objects stay at their rows with their names, looks
  // move up, the last row goes.
  void MoveLooksUp(size_t row) {
    const size_t rows = size();
    if (row >= rows) return;
    fLooks.Erase(row);  // rows without an object now hold the look of the row below
    for (auto it = fObjects.lower_bound(row); it != fObjects.end(); ++it) {
      const size_t r = it->first;
      if (r > row && !fObjects.contains(r - 1)) {
        // The row above has no object: its look comes from this object, not from fLooks.
        TFont look = fLooks[r - 1];
        look.AssignLook(*it->second);
        fLooks.Set(r - 1, look);
      }
      if (r + 1 >= rows) continue;
      const auto below = fObjects.find(r + 1);
      it->second->AssignLook(below != fObjects.end() ? *below->second : fLooks[r]);
    }
    fObjects.erase(rows - 1);
  }

private:
  TCellColumn<TFont> fLooks;
  std::map<size_t, std::unique_ptr<TFont>> fObjects;
};
