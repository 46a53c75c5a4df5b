#pragma once
// Owning lists, the sorted key/value list and the small pair values.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* CONST_FICHIER_LISTE_PAYS = "./Data/Pays.db";
inline constexpr const char* CONST_FICHIER_LISTE_PAYS_WITHFCFA = "./Data/PaysFCFA.db";
inline constexpr const char* CONST_FICHIER_LISTE_PSYCHOTROPES = "./Data/Psychotropes.db";
inline constexpr const char* CONST_FICHIER_LISTE_STUPEFIANTS = "./Data/Stupefiants.db";

inline constexpr const char* CONST_LETTRES_MAJUSCULES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr const char* CONST_PONCTUATION_PHARMACIE_CONTACT_ARTICLE = " -.'";
inline constexpr const char* CONST_CHIFFRES = "0123456789";
inline constexpr const char* CONST_PONCTUATION_SPECIAL_ARTICLE = "%/-+*(),";

// Common root of everything a TMyList can own.
class TObject {
public:
  virtual ~TObject() = default;
};

// Owning list of objects: every index is checked and reported through M.
class TMyList {
public:
  explicit TMyList(std::string ID);
  virtual ~TMyList();
  TMyList(const TMyList&) = delete;
  TMyList& operator=(const TMyList&) = delete;

  int32_t GetCount() const;
  TObject* GetItem(int32_t Index) const;
  // On success the list owns Item; on failure the caller keeps it.
  void Insert(int32_t Index, TObject* Item);
  // Takes the object out without destroying it: the caller owns it again.
  void Delete(int32_t Index);
  void ClearAndFreeEachObject();

  const std::string& ID() const { return fID; }

protected:
  std::vector<TObject*> fList;
  std::string fID;
};

class TPairOfStrings : public TObject {
public:
  TPairOfStrings(std::string AKey, std::string AValue) : Key(std::move(AKey)), Value(std::move(AValue)) {}
  std::string Key;
  std::string Value;
};

// Key/value list kept sorted by key (byte order), without duplicate or empty keys.
class TListOfPairOfStrings : public TMyList {
public:
  explicit TListOfPairOfStrings(std::string ID) : TMyList(std::move(ID)) {}

  void AddKeyValue(const std::string& TheKey, const std::string& TheValue);
  int32_t GetIndex(const std::string& TheKey) const;
  int32_t GetIndex(const std::string& TheKey, int32_t Deb, int32_t Fin) const;
  std::string GetValue(const std::string& TheKey) const;

private:
  // Unchecked: only for indices the search has just bounded; callers outside use GetItem.
  TPairOfStrings* Pair(int32_t Index) const { return static_cast<TPairOfStrings*>(fList[Index]); }
};

class TPairSomethingInt : public TObject {
public:
  int32_t Val2 = 0;
};

class TPairOfStringInt : public TPairSomethingInt {
public:
  std::string Val1;
};

class TPairOfRealInt : public TPairSomethingInt {
public:
  double Val1 = 0.0;
};

struct TPairInteger {
  int32_t Val1 = 0;
  int32_t Val2 = 0;
};
