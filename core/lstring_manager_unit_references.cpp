// The string toolkit's reference-list checks (country and product tables) and the string
// distance.
#include "lstring_manager_unit.h"

#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ldatabase_unit.h"
#include "ltrace_unit.h"
#include "lutils_unit.h"

TMyDatabase* GlobDBPays = nullptr;
TMyDatabase* GlobDBPaysWithFCFA = nullptr;
TMyDatabase* GlobDBPsychotropes = nullptr;
TMyDatabase* GlobDBStupefiants = nullptr;

TStringManager::~TStringManager() {
  // The globals are cleared too, so that nothing is left pointing at a freed table.
  for (TMyDatabase** table : {&GlobDBPays, &GlobDBPaysWithFCFA, &GlobDBPsychotropes, &GlobDBStupefiants}) {
    delete *table;
    *table = nullptr;
  }
}

namespace {

// Is Text, its letters a to z raised, a value of Field in the table? The table is loaded from
// FileName at its first use and kept, empty if the file is missing. The text is looked up
// literally: its pattern characters are escaped before it goes between the anchors.
bool ReferenceTableHolds(TMyDatabase*& Table, const char* FileName, const char* Field, const std::string& Text) {
  if (Table == nullptr) Table = new TMyDatabase(FileName);
  std::string upper = Text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Built by appending: GCC 12 flags "literal" + temporary string with a false -Wrestrict.
  std::string pattern = "^";
  pattern += RE2::QuoteMeta(upper);
  pattern += '$';
  Table->Query(Field, pattern, qmRegExp);
  return Table->QueryGetResultCount() >= 1;
}

}  // namespace

bool TStringManager::CheckReferenceListType(TTypesSimples AType, const std::string& AStr) {
  const auto countryName = [&] { return ReferenceTableHolds(GlobDBPays, CONST_FICHIER_LISTE_PAYS, "Nom Pays", AStr); };
  const auto psychotrope = [&] {
    return ReferenceTableHolds(GlobDBPsychotropes, CONST_FICHIER_LISTE_PSYCHOTROPES, "Cip", AStr);
  };
  const auto stupefiant = [&] {
    return ReferenceTableHolds(GlobDBStupefiants, CONST_FICHIER_LISTE_STUPEFIANTS, "Cip", AStr);
  };
  const auto empty = [&] { return CheckType(AStr, tsEmpty); };
  const auto cip = [&] { return CheckType(AStr, tsCip); };

  switch (AType) {
    case tsCountryName:
      return countryName();
    case tsCountryNameOrEmpty:
      return countryName() || empty();
    case tsNotCountryNameNotEmpty:
      return !(countryName() || empty());
    case tsNotCountryName:
      return !countryName();
    case tsPaysWithFCFA:
      return ReferenceTableHolds(GlobDBPaysWithFCFA, CONST_FICHIER_LISTE_PAYS_WITHFCFA, "Nom Pays", AStr);
    case tsCipNotPsy:
      return cip() && !psychotrope();
    case tsNotCipOrPsy:
      return !cip() || psychotrope();
    case tsPsychotrope:
      return psychotrope();
    case tsStupefiant:
      return stupefiant();
    case tsStupefiantOrEmpty:
      return stupefiant() || empty();
    case tsNotCipNotEmptyOrPsy:
      return (cip() || empty()) ? psychotrope() : true;
    default:
      return false;
  }
}

namespace {

// Counts of candidate positions B, 1-based, for the conflict counts of Distance.
class TFenwick {
public:
  explicit TFenwick(std::size_t n) : fTree(n + 1, 0) {}
  void Clear() { std::fill(fTree.begin(), fTree.end(), 0); }
  void Add(int32_t pos) {
    for (auto i = static_cast<std::size_t>(pos); i < fTree.size(); i += i & (~i + 1)) ++fTree[i];
  }
  // How many added positions are at most pos.
  int32_t Prefix(int32_t pos) const {
    int32_t sum = 0;
    for (auto i = static_cast<std::size_t>(std::max(pos, 0)); i > 0; i -= i & (~i + 1)) sum += fTree[i];
    return sum;
  }

private:
  std::vector<int32_t> fTree;
};

}  // namespace

// Meant for field values, up to a few hundred characters: the candidates are every pair of
// equal characters (up to the product of the two lengths) and each round recounts every
// candidate's conflicts. The counts come from two sweeps over a Fenwick tree rather than
// from comparing every pair of candidates: same counts, so the same result, at a cost of
// (candidates x log length) per round instead of candidates squared.
double TStringManager::Distance(const std::string& StrA, const std::string& StrB) {
  const std::size_t total = StrA.size() + StrB.size();
  if (total == 0) return 100.0;

  // In (A, B) order, which removals keep.
  std::vector<TLink> candidates;
  for (std::size_t i = 0; i < StrA.size(); ++i)
    for (std::size_t j = 0; j < StrB.size(); ++j)
      if (StrA[i] == StrB[j]) {
        TLink link;
        link.A = static_cast<int32_t>(i + 1);
        link.B = static_cast<int32_t>(j + 1);
        candidates.push_back(link);
      }

  std::vector<TLink> finals;
  TFenwick counts(StrB.size());
  std::vector<int32_t> cross(candidates.size());
  while (!candidates.empty()) {
    const std::size_t n = candidates.size();
    // y conflicts with x when (Ay <= Ax and By >= Bx) or (Ay >= Ax and By <= Bx); only x
    // itself is in both sets. First sweep, A ascending: the candidates up to x's A whose B
    // is at least x's.
    counts.Clear();
    int32_t added = 0;
    for (std::size_t first = 0; first < n;) {
      std::size_t last = first;
      while (last < n && candidates[last].A == candidates[first].A) {
        counts.Add(candidates[last].B);
        ++added;
        ++last;
      }
      for (std::size_t k = first; k < last; ++k) cross[k] = added - counts.Prefix(candidates[k].B - 1);
      first = last;
    }
    // Second sweep, A descending: the candidates from x's A on whose B is at most x's.
    counts.Clear();
    for (std::size_t end = n; end > 0;) {
      std::size_t begin = end;
      while (begin > 0 && candidates[begin - 1].A == candidates[end - 1].A) {
        counts.Add(candidates[begin - 1].B);
        --begin;
      }
      for (std::size_t k = begin; k < end; ++k) cross[k] += counts.Prefix(candidates[k].B) - 1;
      end = begin;
    }

    std::size_t chosen = 0;
    for (std::size_t k = 0; k < n; ++k) {
      candidates[k].NbCross += cross[k];
      if (candidates[k].NbCross < candidates[chosen].NbCross) chosen = k;
    }
    TLink kept;
    kept.A = candidates[chosen].A;
    kept.B = candidates[chosen].B;
    finals.push_back(kept);
    std::erase_if(candidates, [&kept](const TLink& y) {
      return (y.A <= kept.A && y.B >= kept.B) || (y.A >= kept.A && y.B <= kept.B);
    });
  }
  return 200.0 * static_cast<double>(finals.size()) / static_cast<double>(total);
}

// ===== end of reference lists and string distance =======================================
