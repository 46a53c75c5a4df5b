#pragma once
// String toolkit: delimited fields, string primitives, number and date conversion, format
// validators, typed comparison and typed value checks, all through the single object SM.
//
// Texts are byte strings (Windows-1252); positions are 1-based; comparisons are byte
// comparisons. Faults are reported through M and give the neutral value.
// Qt-free: std + RE2 only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ltypes_unit.h"

namespace re2 {
class RE2;
}

// The simple value types of CheckType. The numbers are part of the contract: grids and
// colour rules store them.
enum TTypesSimples : int32_t {
  tsUndefined = 0,
  tsEmpty = 1,
  tsNotEmpty = 2,
  tsDefault = 3,
  tsInteger = 4,
  tsNotInteger = 5,
  tsReal = 6,
  tsNotReal = 7,
  tsBoolean = 8,
  tsString = 9,
  tsPositiveInteger = 10,
  tsStrictlyPositiveInteger = 11,
  tsNegativeInteger = 12,
  tsIntegerOrEmpty = 13,
  tsIntegerSerie = 14,
  tsNotIntegerSerie = 15,
  tsNotIntegerNotEmpty = 16,
  tsNegativeIntegerOrEmpty = 17,
  tsPositiveReal = 18,
  tsPositiveRealOrEmpty = 19,
  tsStrictlyPositiveReal = 20,
  tsPseudoReal = 21,
  tsPseudoRealOrEmpty = 22,
  tsRealBetterThanOne = 23,
  tsNegativeReal = 24,
  tsStrictlyNegativeReal = 25,
  tsZeroOrEmpty = 26,
  tsNotZero = 27,
  tsNegativeRealOrNotReal = 28,
  tsRealNotBetterThanOne = 29,
  tsPhoneNumberOrEmpty = 30,
  tsNotPhoneNumber = 31,
  tsNotPhoneNumberNotEmpty = 32,
  tsEmailOrEmpty = 33,
  tsNotEmailNotEmpty = 34,
  tsCountryName = 35,
  tsCountryNameOrEmpty = 36,
  tsNotCountryNameNotEmpty = 37,
  tsNotCountryName = 38,
  tsPaysWithFCFA = 39,
  tsClientCode = 40,
  tsNotClientCode = 41,
  tsNotClientCodeNotEmpty = 42,
  tsClientCodeOrEmpty = 43,
  tsDate = 44,
  tsNotDate = 45,
  tsCip = 46,
  tsNotCip = 47,
  tsCipNotPsy = 48,
  tsNotCipNotEmpty = 49,
  tsNotCipOrPsy = 50,
  tsPsychotrope = 51,
  tsStupefiant = 52,
  tsStupefiantOrEmpty = 53,
  tsNotCipNotEmptyOrPsy = 54,
  tsPara = 55,
  tsFactureNumber = 56,
  tsFactureAllTypesNumber = 57,
  tsFactureFANumber = 58,
  tsFactureScissionNumber = 59,
  tsFactureFANumberOrFactureScissionNumber = 60,
  tsNotFactureNumberAtAllOrEmpty = 61,
  tsNotFactureNumberNotEmpty = 62,
  tsDevisNumber = 63,
  tsNotDevisNumberNotEmpty = 64,
  tsDevisDENumber = 65,
  tsAvoirNumber = 66,
  tsNotAvoirNumberNotEmpty = 67,
  tsSocieteName = 68,
  tsNotSocieteName = 69,
  tsNotSocieteNameNotEmpty = 70,
  tsContactName = 71,
  tsNotContactName = 72,
  tsNotContactNameOrEmpty = 73,
  tsIdCee = 74,
  tsIdCeeOrEmpty = 75,
  tsNotIdCee = 76,
  tsNotIdCeeNotEmpty = 77,
  tsSpecificColorByExternalFunction = 78,
  tsEcheance = 79,
  tsBarCode = 80,
  tsDesignationCorrecte = 81,
  tsPrixCorrect = 82,
};

inline constexpr int32_t CONST_TTYPESSIMPLES_COUNT = 83;

// One pairing of a character of a first text with an equal character of a second text
// (1-based positions), used by the string distance.
class TLink : public TObject {
public:
  int32_t A = 0;
  int32_t B = 0;
  int32_t NbCross = 0;
};

// A text with what the typed comparison needs of it (see MakeTypedKey).
struct TTypedKey {
  std::string Text;
  bool IsInteger = false;
  bool IsReal = false;
  bool IsDate = false;
  uint8_t DocumentKinds = 0;  // bit per kind: credit note, quote, invoice, FA, split
  int64_t Integer = 0;
  double Real = 0.0;
  int32_t DocumentNumber = 0;
  bool DateDone = false;  // the date is converted at its first date comparison
  double Date = 0.0;
};

class TStringManager {
public:
  TStringManager();
  virtual ~TStringManager();
  TStringManager(const TStringManager&) = delete;
  TStringManager& operator=(const TStringManager&) = delete;

  // --- Delimited fields and string primitives -------------------------------------------

  // 0 for the empty line, otherwise one more than the number of Sep characters.
  int32_t FieldCount(const std::string& Line, char Sep);
  // Field number Pos (from 1); empty when Pos is out of range.
  std::string GetField(const std::string& Line, int32_t Pos, char Sep);
  // Regroups a flat delimited text into lines of NbFieldsParLigne fields, in TheResult
  // (emptied first). A null TheResult is reported.
  void FieldsToStringList(const std::string& AStr, char ASep, std::vector<std::string>* TheResult,
                          int32_t NbFieldsParLigne);
  // Every backslash-n pair becomes CR LF.
  std::string SlashNToCR(const std::string& AString);
  // Every occurrence, left to right, without overlap; an empty ReplaceWhat changes nothing.
  std::string MyReplace(const std::string& TheSource, const std::string& ReplaceWhat, const std::string& ReplaceWith);
  // Position (from 1) of the first SSch in Ch, 0 if none. Note the order: sought, then searched.
  int32_t MyStrPos(const std::string& SSch, const std::string& Ch);
  // Characters FromPos..ToPos, both included, clipped to the text.
  std::string MyStrCopy(const std::string& Source, int32_t FromPos, int32_t ToPos);
  // False when either text is empty.
  bool BeginsBy(const std::string& Line, const std::string& Pattern);
  bool EndsBy(const std::string& Line, const std::string& Pattern);
  std::string InvertString(const std::string& AStr);
  // Strips Sep (that one character only) from both ends.
  std::string MonTrim(const std::string& Line, char Sep);
  // Keeps the characters of AStr that occur in AcceptedChars.
  std::string FilterOutCharacters(const std::string& AStr, const std::string& AcceptedChars);
  // True when Regex matches somewhere in Subject. A pattern the engine rejects answers false.
  bool RegexMatch(const std::string& Regex, const std::string& Subject);

  // --- Number and date conversion -------------------------------------------------------

  // The decimal separator of the user's regional number format. Defaults to '.', the C
  // locale's; the window sets it from the system locale at start-up. Only ',' and '.'
  // change the behaviour of the conversions.
  static void SetSystemDecimalSeparator(char Sep);
  static char GetSystemDecimalSeparator();

  // Accepts "," and "." as decimal mark; a text that is not a real is reported and gives 0.
  double MyStrToFloat(const std::string& TheStr);
  // The same without the report: false, Value untouched, when the text is not a real.
  bool ReadReal(const std::string& TheStr, double& Value);
  std::string TransformePointEnVirgule(const std::string& St);
  std::string TransformeVirguleEnPoint(const std::string& St);
  // Rounds (half to even) a real text with more than NbDec decimals after Sep; a shorter or
  // non-real text only gets Sep as its mark.
  std::string FormatRealString(const std::string& TheString, char Sep, int32_t NbDec);
  // Days since 1899-12-30; the format marks the parts with "jj", "mm" and "aaaa".
  // A text that names no calendar day is reported and gives 0.
  double MyStrToDate(const std::string& TheDate, const std::string& TheFormat);

  // --- Format validators (never report) -------------------------------------------------

  bool IsADate(const std::string& St);
  bool IsAReal(const std::string& St);
  bool IsAInteger(const std::string& St);
  bool IsAIntegerSerie(const std::string& St);
  bool IsAnEmailAddress(const std::string& St);
  bool IsATelephoneNumber(const std::string& St);
  bool IsAFactureNumber(const std::string& St);
  bool IsAFactureFANumber(const std::string& St);
  bool IsAFactureScissionNumber(const std::string& St);
  bool IsAAvoirNumber(const std::string& St);
  bool IsADevisNumber(const std::string& St);
  bool IsADevisDENumber(const std::string& St);
  bool IsABoolean(const std::string& St);
  bool IsACorrectSocieteName(const std::string& St);
  bool IsACorrectContactName(const std::string& St);
  bool IsACorrectIdCee(const std::string& St);
  bool IsAEcheance(const std::string& St);
  bool IsACip7(const std::string& St);
  bool IsACip13(const std::string& St);
  bool IsACip(const std::string& St);

  // --- Typed comparison -----------------------------------------------------------------

  // Negative, 0 or positive: numbers by value, dates by date, document numbers of one kind by
  // number, anything else by bytes. Callers test the sign only.
  int32_t CompareStringsWithTypeDetection(const std::string& St1, const std::string& St2);
  // As above, but 0 as soon as one (non-empty) text begins with the other.
  int32_t CompareStrWithBeginsBy(const std::string& St1, const std::string& St2);
  // What the typed comparison needs of a text, worked out once: for sorting many texts.
  TTypedKey MakeTypedKey(const std::string& St);
  // The sign CompareStringsWithTypeDetection gives for the keys' texts. Converts a key's date
  // at its first date comparison, so a text naming no real day is reported once per key, not
  // at every comparison.
  int32_t CompareTypedKeys(TTypedKey& A, TTypedKey& B);

  // --- Typed value checks ---------------------------------------------------------------

  // Does AStr, stripped of its end blanks, hold a value of type AType?
  bool CheckType(const std::string& AStr, TTypesSimples AType);

  // --- Settings-file lines --------------------------------------------------------------

  // "section", "comment", "keyvalue" or "error".
  std::string IniLineGetType(const std::string& Line);
  // Text between the first "[" and the first "]", untrimmed.
  std::string IniLineGetSection(const std::string& Line);
  // Text before the first "=", untrimmed.
  std::string IniLineGetKey(const std::string& Line);
  // Text between the first and the second "=" (or the end), untrimmed.
  std::string IniLineGetValue(const std::string& Line);

  // ===== Reference lists and string distance ============================================
  // The checks that read the reference tables. AStr is already trimmed by CheckType.
  bool CheckReferenceListType(TTypesSimples AType, const std::string& AStr);
  // How alike two texts are, in percent: 100 when identical, 0 without a common character.
  // Not symmetric: the order of the texts decides the ties.
  double Distance(const std::string& StrA, const std::string& StrB);
  // ===== end of reference lists and string distance =====================================
};

// The single instance, created when the program loads and freed at its end.
extern TStringManager* SM;

// Pattern compiled with the engine options of RegexMatch, for callers that match one pattern
// against many texts; null when the engine rejects it.
std::unique_ptr<const re2::RE2> CompileRegExp(const std::string& Pattern);

// ===== Reference tables of the checks ===================================================
// Loaded from ./Data/ by the first check that needs them; freed with SM.
class TMyDatabase;
extern TMyDatabase* GlobDBPays;
extern TMyDatabase* GlobDBPaysWithFCFA;
extern TMyDatabase* GlobDBPsychotropes;
extern TMyDatabase* GlobDBStupefiants;
// ===== end of reference tables of the checks ============================================
