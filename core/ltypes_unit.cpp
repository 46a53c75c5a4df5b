/*
 * Implements the owning object list and the key/value list kept sorted on top of it. TMyList
 * stores raw TObject pointers in fList. It reports every bad index or null through M->Error
 * instead of throwing, and it deletes whatever it still holds when destroyed. TListOfPairOfStrings
 * keeps its pairs ordered by key so that GetIndex can halve the range. AddKeyValue and GetValue
 * both start from the position GetIndex returns.
 */
#include "ltypes_unit.h"

#include "ltrace_unit.h"
#include "lutils_unit.h"

TMyList::TMyList(std::string ID) : fID(std::move(ID)) {}

TMyList::~TMyList() { ClearAndFreeEachObject(); }

int32_t TMyList::GetCount() const { return static_cast<int32_t>(fList.size()); }

// Each failing case reports its own message and then the general one below, and returns nullptr.
TObject* TMyList::GetItem(int32_t Index) const {
  TObject* result = nullptr;
  if (Index < 0 || Index >= GetCount()) {
    M->Error("TMyList.GetItem[", Index, "] : index hors limites liste id : ", fID);
  } else if (fList[Index] == nullptr) {
    M->Error("TMyList.GetItem : resultat nil");
  } else {
    result = fList[Index];
  }
  if (result == nullptr) M->Error("TMyList.GetItem : Result est nil");
  return result;
}

void TMyList::Insert(int32_t Index, TObject* Item) {
  if (Item == nullptr) {
    M->Error("llTypes_Unit:TMyList.Insert:Non Assigned Item");
  } else if (Index < 0) {
    M->Error("llTypes_Unit:TMyList.Insert: index negatif ", Index);
  } else if (Index > GetCount()) {
    M->Error("llTypes_Unit:TMyList.Insert: index trop grand ", Index);
  } else {
    fList.insert(fList.begin() + Index, Item);
  }
}

void TMyList::Delete(int32_t Index) {
  if (Index >= 0 && Index < GetCount()) {
    fList.erase(fList.begin() + Index);
  } else {
    M->Error("lTypes_Unit:TMyList.Delete : Bad index ", Index);
  }
}

// Deletes every object still listed, then empties the list; the destructor relies on this, so
// Delete is the only way to take an object out alive.
void TMyList::ClearAndFreeEachObject() {
  for (TObject*& item : fList) {
    delete item;
    item = nullptr;
  }
  fList.clear();
}

// std::string compares as unsigned bytes, a prefix first: the order the keys need.
int32_t TListOfPairOfStrings::GetIndex(const std::string& TheKey) const { return GetIndex(TheKey, 0, GetCount() - 1); }

// Example with keys b, d, f and TheKey c: c lies strictly between b and f, so Milieu is 1, and c
// is below d, so the range becomes [1,1]. Then c is below d again and 1 is returned, the slot
// where c belongs. An absent key gives its insertion point, anywhere from 0 up to GetCount().
int32_t TListOfPairOfStrings::GetIndex(const std::string& TheKey, int32_t Deb, int32_t Fin) const {
  // An empty range answers its start before anything is clipped; a range reaching past
  // the list is clipped rather than read out of bounds.
  if (Deb > Fin) return Deb;
  Deb = Max(Deb, 0);
  Fin = Min(Fin, GetCount() - 1);
  // The recursion of the halving search, unrolled: each round narrows [Deb, Fin].
  for (;;) {
    if (Deb > Fin) return Deb;
    const std::string& keyDeb = Pair(Deb)->Key;
    const std::string& keyFin = Pair(Fin)->Key;
    if (TheKey == keyDeb) return Deb;
    if (TheKey == keyFin) return Fin;
    if (TheKey < keyDeb) return Deb;
    if (TheKey > keyFin) return Fin + 1;
    // Summed in 64 bits so that Deb + Fin cannot overflow.
    const int32_t Milieu = static_cast<int32_t>((static_cast<int64_t>(Deb) + Fin) / 2);
    if (TheKey < Pair(Milieu)->Key) {
      // TheKey is already known to be above keyDeb, so Deb itself can be dropped, which makes
      // every round shrink the range.
      Deb = Deb + 1;
      Fin = Milieu;
    } else {
      // TheKey is already known to be below keyFin, so Fin can be dropped.
      Deb = Milieu;
      Fin = Fin - 1;
    }
  }
}

// An existing key keeps its slot and only its value changes. Otherwise the pair goes in at the
// search's insertion point, which keeps the keys sorted and without duplicates. An empty value
// draws a warning but is still stored.
void TListOfPairOfStrings::AddKeyValue(const std::string& TheKey, const std::string& TheValue) {
  if (TheKey.empty()) {
    M->Error("LTypes_Unit:TListOfPairOfStrings.add: cle vide");
    return;
  }
  if (TheValue.empty()) M->Warning("LTypes_Unit:TListOfPairOfStrings.add: data vide");
  const int32_t I = GetIndex(TheKey);
  if (I < GetCount() && Pair(I)->Key == TheKey) {
    Pair(I)->Value = TheValue;
    return;
  }
  Insert(I, new TPairOfStrings(TheKey, TheValue));
}

// A missing key warns and returns an empty string, the same result as a stored empty value.
std::string TListOfPairOfStrings::GetValue(const std::string& TheKey) const {
  const int32_t I = GetIndex(TheKey);
  if (I >= 0 && I < GetCount() && Pair(I)->Key == TheKey) return Pair(I)->Value;
  M->Warning("TListOfPairOfStrings.getValue: parametre n'existe pas : " + TheKey);
  return "";
}
