// Format validators of the string toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledra_test_support.h"
#include "lstring_manager_unit.h"

namespace {

using TValidator = bool (TStringManager::*)(const std::string&);

// One validator's examples: name labels failures, check is the member function called through SM,
// yes holds texts it must accept and no holds texts it must reject.
struct ValidatorCases {
  const char* name;
  TValidator check;
  std::vector<std::string> yes;
  std::vector<std::string> no;
};

// Built once, on the first call, and shared by every test below. The lists pin each validator's
// edges: leading or trailing spaces and a trailing newline are rejected by the date, real,
// integer, boolean and invoice checks, while IsACip7 and IsACip13 accept surrounding blanks.
// IsAInteger allows at most 18 characters, sign included: "123456789012345678" passes,
// "1234567890123456789" fails, and a value past 32 bits such as "2147483648" passes. IsACip takes
// either a 7- or a 13-digit code.
const std::vector<ValidatorCases>& AllCases() {
  static const std::vector<ValidatorCases> cases = {
      {"IsADate",
       &TStringManager::IsADate,
       {"01/02/2021", "31/19/1999", "39/19/2999", "00/00/1000"},
       {"1/02/2021", "01-02-2021", "01/02/21", "41/02/2021", "01/22/2021", "01/02/3021", " 01/02/2021",
        "01/02/2021\n"}},
      {"IsAReal",
       &TStringManager::IsAReal,
       {"0", "0,5", "-0.5", "12", "12,50", "-3.0", "-12", "100"},
       {"0,", ",5", "+1", "01", "-0", "1,2,3", "1 000", "00,5", "1.", ".5", "1e3", "-", "1,5 ", "0\n"}},
      {"IsAInteger",
       &TStringManager::IsAInteger,
       {"0", "-7", "123456789012345678", "-12345678901234567", "2147483648"},
       {"1234567890123456789", "-123456789012345678", "-12345678901234567890", "+5", "-0", "007", "1,0", "5 "}},
      {"IsAIntegerSerie",
       &TStringManager::IsAIntegerSerie,
       {"007", "0", "12345678901234567890123"},
       {"-1", "1 2", "a1", "1\n"}},
      {"IsAnEmailAddress",
       &TStringManager::IsAnEmailAddress,
       {"a.b@cd.xy", "jean-paul_2@mail.fr", "x@ab.info"},
       {"A.b@cd.xy", "a.b@c.xy", "a.b@cd.xyzab", "a.b@cd.x1", "@cd.xy", "a.b@cd.x", "a b@cd.xy"}},
      {"IsATelephoneNumber",
       &TStringManager::IsATelephoneNumber,
       {"+33 1 23 45 67 89", "01.23.45.67.89", "      ", "012345"},
       {"12345", "01-23", "++33123456", "0123456789a", "33+123456"}},
      {"IsAFactureNumber",
       &TStringManager::IsAFactureNumber,
       {"FA12345", "FA10000", "FA99999"},
       {"FA01234", "FA123456", "FA1234", "fa12345", " FA12345", "FA12345 "}},
      {"IsAFactureFANumber",
       &TStringManager::IsAFactureFANumber,
       {"FA012345", "FA000000"},
       {"FA12345", "FA0123456", "FA112345"}},
      {"IsAFactureScissionNumber",
       &TStringManager::IsAFactureScissionNumber,
       {"FA123456", "FA0123456", "FA012345"},
       {"FA12345", "FA00123456", "FA1234567"}},
      {"IsAAvoirNumber",
       &TStringManager::IsAAvoirNumber,
       {"AV123", "AV1234", "AV000"},
       {"AV12", "AV12345", "av123", "AV12a"}},
      {"IsADevisNumber", &TStringManager::IsADevisNumber, {"DE1234", "DE12345", "DE0000"}, {"DE123", "DE123456"}},
      {"IsADevisDENumber", &TStringManager::IsADevisDENumber, {"DE012345"}, {"DE12345", "DE112345", "DE0123456"}},
      {"IsABoolean",
       &TStringManager::IsABoolean,
       {"true", "false"},
       {"True", "TRUE", "1", " true", "truefalse", "true\n"}},
      {"IsACorrectSocieteName",
       &TStringManager::IsACorrectSocieteName,
       {"ABC1", "1234", "L'OREAL S.A.", "A-B C"},
       {"Abc1", "AB", "ABC", "SOCI\xC9T\xC9", "AB&C", "ABC\t"}},
      {"IsACorrectContactName",
       &TStringManager::IsACorrectContactName,
       {"ABCDEF", "ABCD12", "D'AR-C.", "JEAN DUPONT"},
       {"12AB", "AB12", "Abcd", "ABC"}},
      {"IsACorrectIdCee",
       &TStringManager::IsACorrectIdCee,
       {"FR12345678901"},
       {"FR1234567890", "fr12345678901", "FR123456789012", "F112345678901"}},
      {"IsAEcheance",
       &TStringManager::IsAEcheance,
       {"comptant", "30jours"},
       {"Comptant", "30 jours", " comptant", "30JOURS"}},
      {"IsACip7",
       &TStringManager::IsACip7,
       {"1234562", " 1234562 ", "\t1234562\r\n", "5000000"},
       {"1234563", "123456", "12345620", "123456a"}},
      {"IsACip13",
       &TStringManager::IsACip13,
       {"1234567890125", " 1234567890125"},
       {"1234567890126", "123456789012", "1234562"}},
      {"IsACip",
       &TStringManager::IsACip,
       {"1234562", "1234567890125", "5000000"},
       {"1234563", "1234567890126", "12345678", "0123456789"}},
  };
  return cases;
}

// Every validator runs in this one test, so a new validator only needs a new entry in AllCases.
TEST(Validators, AcceptAndRejectTheirExamples) {
  ErrorBoxRecorder boxes;
  for (const auto& v : AllCases()) {
    // ->* calls the stored member function on the shared toolkit SM. The message names the
    // validator and the text that failed.
    for (const auto& text : v.yes) EXPECT_TRUE((SM->*v.check)(text)) << v.name << "(" << text << ")";
    for (const auto& text : v.no) EXPECT_FALSE((SM->*v.check)(text)) << v.name << "(" << text << ")";
  }
  // A rejected text is only a false answer, so none of the examples may raise an error box.
  EXPECT_TRUE(boxes.Texts().empty());
}

// Every validator rejects the empty text, including IsATelephoneNumber, which accepts a text made
// only of spaces.
TEST(Validators, EmptyTextIsNeverAccepted) {
  for (const auto& v : AllCases()) EXPECT_FALSE((SM->*v.check)("")) << v.name;
}

TEST(Validators, RepeatedCallsKeepTheirAnswers) {
  // The compiled pattern is kept after the first call; later calls must reuse it unchanged.
  for (int i = 0; i < 3; ++i) {
    // Each round checks one accepted and one rejected text, so a reused pattern that changed after
    // its first use would flip one of the answers.
    EXPECT_TRUE(SM->IsAFactureNumber("FA12345"));
    EXPECT_FALSE(SM->IsAFactureNumber("FA01234"));
  }
}

TEST(Validators, CipCheckDigitTenIsWrittenZero) {
  // Sum 10 for 5000000: remainder 10 is written 0. Every other last digit fails.
  for (char last = '1'; last <= '9'; ++last) EXPECT_FALSE(SM->IsACip7(std::string("500000") + last)) << last;
  // For each prefix exactly one check digit is valid.
  for (const char* prefix : {"123456", "340093", "999999", "000000"}) {
    int valid = 0;
    // The bool result adds 0 or 1, so valid counts how many of the ten last digits make a valid
    // code for this prefix.
    for (char last = '0'; last <= '9'; ++last) valid += SM->IsACip7(std::string(prefix) + last);
    EXPECT_EQ(valid, 1) << prefix;
  }
}

}  // namespace
