// Typed comparison and typed value checks of the string toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldatabase_unit.h"
#include "ledra_test_support.h"
#include "lstring_manager_unit.h"
#include "test_lstring_manager_separator.h"

namespace {

// Reduces a comparison result to -1, 0 or 1. The text branch of CompareStringsWithTypeDetection
// returns a byte or length difference rather than a unit value, so the separator-wide tests
// compare signs only.
int Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Runs every TEST_P of BothSeparators in this file twice: once with ',' and once with '.' as the
// system decimal separator.
LEDRA_INSTANTIATE_BOTH_SEPARATORS();

// --- Typed comparison ---------------------------------------------------------------------

struct CompareCase {
  // The two texts compared. The reversed pair must give the opposite sign.
  std::string a, b;
  int sign;
};

// Numbers compare by value across both marks, so "1,5" equals "1.50" under either separator. The
// 18-digit pair differs only past a double's precision, where both round to the same double, so
// the expected 1 needs more than a double comparison. AV and DE numbers order by their digits,
// with AV0999 equal to AV999. Plain text compares bytes unsigned, so "\xE9" sorts after "z".
TEST_P(BothSeparators, CompareOrdersByWhatTextsDenote) {
  ErrorBoxRecorder boxes;
  const CompareCase cases[] = {
      {"9", "10", -1},
      {"10", "9,5", 1},
      {"-2", "1", -1},
      {"1,5", "1.50", 0},
      {"0,5", "0,50", 0},
      {"02/01/2021", "31/12/2020", 1},
      {"AV999", "AV1000", -1},
      {"FA99999", "FA123456", 1},
      {"FA123456", "FA0123457", -1},
      {"DE9999", "DE10000", -1},
      {"FA012345", "FA012344", 1},
      {"", "", 0},
      {"", "abc", -1},
      {"abc", "ABC", 1},
      {"abc", "abcd", -1},
      {"b", "abc", 1},
      {"123456789012345678", "123456789012345677", 1},
      {"-123456789012345", "-123456789012346", 1},
      {"AV0999", "AV999", 0},
      {"\xE9", "z", 1},  // bytes compare unsigned
  };
  // Each pair is checked in both orders, so the comparison must be antisymmetric on every case.
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(SM->CompareStringsWithTypeDetection(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(SM->CompareStringsWithTypeDetection(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
  // No case here, dates included, may raise an error box.
  EXPECT_TRUE(boxes.Texts().empty());
}

// Typed branches return exactly -1, 0 or 1. The text branch returns the difference at the first
// differing byte, so "abc" against "ABC" gives 'a' - 'A' = 32. When one text is a prefix of the
// other it returns the length difference: "" against "abc" gives 0 - 3 = -3.
TEST(Compare, TypedBranchesGiveUnitValuesTextBranchTheDifference) {
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("9", "10"), -1);
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("10", "9,5"), 1);
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("AV999", "AV1000"), -1);
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("abc", "abcd"), -1);
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("abc", "ABC"), 'a' - 'A');
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("", "abc"), -3);
}

// The three results form a cycle. "9" < "10" compares as numbers, "10" < "1a" as text ('0' < 'a'),
// and "1a" < "9" as text ('1' < '9'). A column mixing kinds therefore has no consistent sort
// order.
TEST(Compare, NotTransitiveAcrossKinds) {
  EXPECT_LT(SM->CompareStringsWithTypeDetection("9", "10"), 0);
  EXPECT_LT(SM->CompareStringsWithTypeDetection("10", "1a"), 0);
  EXPECT_LT(SM->CompareStringsWithTypeDetection("1a", "9"), 0);
}

// "31/19/1999" has the date layout but no month 19. Its conversion reports a box and gives 0,
// which is day 30/12/1899. It sorts before 01/01/1900, which is day 2.
TEST(Compare, DateLayoutWithoutCalendarDayReportsAndSortsAsDayZero) {
  ErrorBoxRecorder boxes;
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("31/19/1999", "01/01/1900"), -1);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "erreur encodage date :  31/19/1999");

  // Both texts without a calendar day: the first text is converted, and reported, first.
  boxes.Clear();
  // Both sides convert to day zero, so they compare equal, and the boxes appear in argument order.
  EXPECT_EQ(SM->CompareStringsWithTypeDetection("31/19/1999", "32/18/1999"), 0);
  ASSERT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(boxes.Texts()[0], "erreur encodage date :  31/19/1999");
  EXPECT_EQ(boxes.Texts()[1], "erreur encodage date :  32/18/1999");
}

// The prefix test comes first, either way round. An empty text is no prefix, matching BeginsBy's
// rule. Without a prefix the order is typed: "9" against "10" gives -1 by number, where text order
// would give a positive result.
TEST(CompareStrWithBeginsBy, PrefixesCompareEqual) {
  EXPECT_EQ(SM->CompareStrWithBeginsBy("ABC", "ABCDEF"), 0);
  EXPECT_EQ(SM->CompareStrWithBeginsBy("ABCDEF", "ABC"), 0);
  EXPECT_GT(SM->CompareStrWithBeginsBy("ABD", "ABCDEF"), 0);
  EXPECT_LT(SM->CompareStrWithBeginsBy("", "ABC"), 0);
  EXPECT_EQ(SM->CompareStrWithBeginsBy("", ""), 0);
  EXPECT_EQ(SM->CompareStrWithBeginsBy("1", "10"), 0);  // prefix before numbers
  EXPECT_EQ(SM->CompareStrWithBeginsBy("9", "10"), -1);
}

// --- Typed value checks -------------------------------------------------------------------

struct CheckCases {
  // The type passed to CheckType, with texts it must accept (yes) and texts it must reject (no).
  TTypesSimples type;
  std::vector<std::string> yes;
  std::vector<std::string> no;
};

// Cases that hold whatever the system decimal separator.
const std::vector<CheckCases>& Checks() {
  // Some rules visible in the rows: tsEmpty counts blanks but not a tab as empty. tsInteger allows
  // surrounding blanks but not a tab or '+'. The positive and negative integer types accept
  // 3000000000, beyond int32. tsZeroOrEmpty judges the text, so "0,0" and "00" fail. tsDate needs
  // two-digit parts but not a calendar day. tsDesignationCorrecte allows 53 characters, not 54.
  // tsPrixCorrect needs a comma and at most two meaningful decimals.
  static const std::vector<CheckCases> cases = {
      {tsUndefined, {}, {"", "x", "0"}},
      {tsEmpty, {"", "   "}, {"\t", "x"}},
      {tsNotEmpty, {"\t", "x"}, {"", "   "}},
      {tsDefault, {"", "x", "  "}, {}},
      {tsString, {"", "x", "\xE9"}, {}},
      {tsInteger, {"  12  ", "-7", "0"}, {"1,0", "", "+1", "\t12"}},
      {tsNotInteger, {"1,0", "", "abc"}, {" 12 "}},
      {tsReal, {"12", "1,5", " -0.5 "}, {"1,", ""}},
      {tsNotReal, {"", "1,", "abc"}, {"1,5"}},
      {tsBoolean, {" true ", "false"}, {"True", ""}},
      {tsPositiveInteger, {"0", "5", "3000000000"}, {"-1", "", "1,5"}},
      {tsStrictlyPositiveInteger, {"1", "3000000000"}, {"0", "-3", "-3000000000"}},
      {tsNegativeInteger, {"0", "-3", "-3000000000"}, {"1", "3000000000", ""}},
      {tsIntegerOrEmpty, {"", " ", "-4"}, {"1,5", "a"}},
      {tsIntegerSerie, {"007", "0"}, {"-1", ""}},
      {tsNotIntegerSerie, {"-1", ""}, {"007"}},
      {tsNotIntegerNotEmpty, {"1,5", "a"}, {"", "12"}},
      {tsNegativeIntegerOrEmpty, {"", "0", "-2"}, {"2", "a"}},
      {tsPositiveReal, {"0", "0,5", "3"}, {"-0,5", "", "a"}},
      {tsPositiveRealOrEmpty, {"", "0", "2.5"}, {"-1", "a"}},
      {tsStrictlyPositiveReal, {"0,5", "1"}, {"0", "-1", ""}},
      {tsRealBetterThanOne, {"1", "1,5", "100"}, {"0,99", "", "a"}},
      {tsNegativeReal, {"0", "-0,5"}, {"0,5", ""}},
      {tsStrictlyNegativeReal, {"-0,5", "-1"}, {"0", "1", ""}},
      {tsZeroOrEmpty, {"0", "", " 0 "}, {"0,0", "00", "1"}},
      {tsNotZero, {"0,0", "", "1"}, {"0", " 0"}},
      {tsNegativeRealOrNotReal, {"-1", "0", "abc", ""}, {"1", "0,1"}},
      {tsRealNotBetterThanOne, {"0,99", "abc", "", "-5"}, {"1", "2"}},
      {tsPhoneNumberOrEmpty, {"", "01.23.45.67.89"}, {"01-23"}},
      {tsNotPhoneNumber, {"01-23", ""}, {"+33 1 23 45 67 89"}},
      {tsNotPhoneNumberNotEmpty, {"01-23"}, {"", "0123456"}},
      {tsEmailOrEmpty, {"", "a.b@cd.xy"}, {"A@cd.xy"}},
      {tsNotEmailNotEmpty, {"A@cd.xy"}, {"", "a.b@cd.xy"}},
      {tsClientCode, {"0123", " 4567 "}, {"123", "12345", "12a4", ""}},
      {tsNotClientCode, {"123", ""}, {"0123"}},
      {tsNotClientCodeNotEmpty, {"123"}, {"", "0123"}},
      {tsClientCodeOrEmpty, {"", "0123"}, {"123"}},
      {tsDate, {"01/02/2021", "31/19/1999"}, {"1/2/2021", ""}},
      {tsNotDate, {"1/2/2021", ""}, {"01/02/2021"}},
      {tsCip, {"1234562", "1234567890125"}, {"1234563", ""}},
      {tsNotCip, {"1234563", ""}, {"1234562"}},
      {tsNotCipNotEmpty, {"1234563"}, {"", "1234562"}},
      {tsPara, {"1234562", "5000000"}, {"3400930", "1234563", ""}},
      {tsFactureNumber, {"FA12345", " FA12345 "}, {"FA012345", "AV123", ""}},
      {tsFactureAllTypesNumber, {"FA12345", "FA012345", "FA0123456", "FA123456"}, {"AV123", ""}},
      {tsFactureFANumber, {"FA012345"}, {"FA12345"}},
      {tsFactureScissionNumber, {"FA123456", "FA012345"}, {"FA12345"}},
      {tsFactureFANumberOrFactureScissionNumber, {"FA012345", "FA123456"}, {"FA12345"}},
      {tsNotFactureNumberAtAllOrEmpty, {"AV123", "", "FA1"}, {"FA12345", "FA012345", "FA123456"}},
      {tsNotFactureNumberNotEmpty, {"AV123", "FA012345"}, {"", "FA12345"}},
      {tsDevisNumber, {"DE1234"}, {"DE123"}},
      {tsNotDevisNumberNotEmpty, {"DE123"}, {"", "DE1234"}},
      {tsDevisDENumber, {"DE012345"}, {"DE12345"}},
      {tsAvoirNumber, {"AV123", " AV1234 "}, {"AV12", "FA12345", ""}},
      {tsNotAvoirNumberNotEmpty, {"AV12"}, {"", "AV123"}},
      {tsSocieteName, {"ABC1"}, {"Abc1"}},
      {tsNotSocieteName, {"Abc1", ""}, {"ABC1"}},
      {tsNotSocieteNameNotEmpty, {"Abc1"}, {"", "ABC1"}},
      {tsContactName, {"ABCDEF"}, {"AB12"}},
      {tsNotContactName, {"AB12", ""}, {"ABCDEF"}},
      {tsNotContactNameOrEmpty, {"AB12", ""}, {"ABCDEF"}},
      {tsIdCee, {"FR12345678901"}, {"FR1234567890"}},
      {tsIdCeeOrEmpty, {"", "FR12345678901"}, {"fr12345678901"}},
      {tsNotIdCee, {"", "fr12345678901"}, {"FR12345678901"}},
      {tsNotIdCeeNotEmpty, {"fr12345678901"}, {"", "FR12345678901"}},
      {tsSpecificColorByExternalFunction, {}, {"", "x"}},
      {tsEcheance, {"comptant", " 30jours "}, {"Comptant", "30 jours"}},
      {tsBarCode, {"1234567890123", "  abcdefghijklm  ", "a b c d e f g"}, {"123456789012", ""}},
      {tsDesignationCorrecte,
       {"PARACETAMOL 500MG (X16)", "A", "L'EAU 5% +/-", std::string(53, 'A')},
       {"Paracetamol", "A  B", std::string(54, 'A'), "", "CAF\xC9", "A;B"}},
      {tsPrixCorrect, {"12", "12,5", "12,50", "0,01"}, {"0", "-1", "12.5", "12,505", "", "12,500"}},
  };
  // Built once on the first call, then shared by reference by both parameterised runs.
  return cases;
}

// Every listed text is checked under both separators and must raise no box.
TEST_P(BothSeparators, CheckTypeRules) {
  ErrorBoxRecorder boxes;
  for (const auto& c : Checks()) {
    for (const auto& text : c.yes) EXPECT_TRUE(SM->CheckType(text, c.type)) << "type " << c.type << " '" << text << "'";
    for (const auto& text : c.no) EXPECT_FALSE(SM->CheckType(text, c.type)) << "type " << c.type << " '" << text << "'";
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

// tsPseudoReal accepts the system mark at the end but not at the start, and rejects a leading zero
// or "-0,". Under '.', "12." passes and "12," fails, yet "12,5" still passes.
TEST(CheckType, PseudoRealFollowsTheSystemSeparator) {
  {
    DecimalSeparator sep(',');
    for (const char* yes : {"12", "12,5", "12,", "-3,", "0,"}) EXPECT_TRUE(SM->CheckType(yes, tsPseudoReal)) << yes;
    for (const char* no : {",5", "12,,", "12.", "", "01,", "-0,"}) EXPECT_FALSE(SM->CheckType(no, tsPseudoReal)) << no;
    EXPECT_TRUE(SM->CheckType("", tsPseudoRealOrEmpty));
    EXPECT_TRUE(SM->CheckType("12,", tsPseudoRealOrEmpty));
  }
  {
    DecimalSeparator sep('.');
    EXPECT_TRUE(SM->CheckType("12.", tsPseudoReal));
    EXPECT_FALSE(SM->CheckType("12,", tsPseudoReal));
    EXPECT_TRUE(SM->CheckType("12,5", tsPseudoReal));
  }
}

// The global tables are deleted and nulled first, so the reference-list types must load them
// themselves. The odd texts include bytes above 127 and "(", which is not a valid regular
// expression.
TEST(CheckType, EveryTypeAnswersWithoutErrorBox) {
  // The eleven reference-list types included, on the demo tables: whatever they answer,
  // nothing stops.
  const auto forgetTables = [] {
    // Deletes through the address of each global and nulls it, so a later load or delete never
    // meets a freed pointer.
    for (TMyDatabase** table : {&GlobDBPays, &GlobDBPaysWithFCFA, &GlobDBPsychotropes, &GlobDBStupefiants}) {
      delete *table;
      *table = nullptr;
    }
  };
  forgetTables();
  ErrorBoxRecorder boxes;
  {
    WorkingDir work(SourceDir());
    // Walks every enumerator from 0 to the count, which the last test pins at 83.
    for (int32_t t = 0; t < CONST_TTYPESSIMPLES_COUNT; ++t) {
      const auto type = static_cast<TTypesSimples>(t);
      for (const char* text :
           {"", "x", "  12,5  ", "FA12345", "\xFF\xFE", "(", "1234562", "(FRANCE", "BENIN", "3210011", "3310020"})
        (void)SM->CheckType(text, type);
    }
    // The reference-list types did read their tables.
    for (const TMyDatabase* table : {GlobDBPays, GlobDBPaysWithFCFA, GlobDBPsychotropes, GlobDBStupefiants}) {
      // Stops before the dereference below if a table was never loaded.
      ASSERT_NE(table, nullptr);
      EXPECT_GT(table->DataCountWithDeleted(), 0);
    }
  }
  // Drops the tables loaded here so later tests start without them.
  forgetTables();
  EXPECT_TRUE(boxes.Texts().empty());
}

// 83 is one past the last enumerator and -1 is below the first. Each gives false and exactly one
// box.
TEST(CheckType, ValueOutsideTheEnumerationIsReported) {
  ErrorBoxRecorder boxes;
  EXPECT_FALSE(SM->CheckType("x", static_cast<TTypesSimples>(83)));
  EXPECT_FALSE(SM->CheckType("x", static_cast<TTypesSimples>(-1)));
  EXPECT_EQ(boxes.Texts().size(), 2u);
}

// Pins sample enumerator values and the count, so inserting or reordering entries fails here. The
// out-of-range test relies on 83 being the count.
TEST(TTypesSimples, NumberedAsTheirTable) {
  EXPECT_EQ(tsUndefined, 0);
  EXPECT_EQ(tsCountryName, 35);
  EXPECT_EQ(tsPaysWithFCFA, 39);
  EXPECT_EQ(tsCipNotPsy, 48);
  EXPECT_EQ(tsNotCipNotEmptyOrPsy, 54);
  EXPECT_EQ(tsFactureNumber, 56);
  EXPECT_EQ(tsAvoirNumber, 66);
  EXPECT_EQ(tsSpecificColorByExternalFunction, 78);
  EXPECT_EQ(tsPrixCorrect, 82);
  EXPECT_EQ(CONST_TTYPESSIMPLES_COUNT, 83);
}

}  // namespace
