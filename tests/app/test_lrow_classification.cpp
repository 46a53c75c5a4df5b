// Where a row of a list answer goes, from its number and date: listed, another month's, or
// set aside with its reason.

#include <gtest/gtest.h>

#include "ledra_test_support.h"
#include "lrow_classification.h"

namespace {

const char* ClassName(TRowClass c) {
  switch (c) {
    case TRowClass::Listed:
      return "Listed";
    case TRowClass::OtherMonth:
      return "OtherMonth";
    case TRowClass::BadNumber:
      return "BadNumber";
    case TRowClass::UnreadableDate:
      return "UnreadableDate";
  }
  return "?";
}

}  // namespace

TEST(RowClassification, DatesNumbersAndTheMonthPicked) {
  constexpr TDocKind FA = TDocKind::Facture;
  constexpr TDocKind AV = TDocKind::Avoir;
  const struct {
    const char* number;
    const char* date;
    TDocKind kind;
    TRowClass expected;
    std::string reason;
    const char* read;  // the number as the check reads it
  } cases[] = {
      // February 2024 is picked.
      {"FA12345", "15/02/2024", FA, TRowClass::Listed, "", "FA12345"},
      {" FA22222 ", "29/02/2024", FA, TRowClass::Listed, "", "FA22222"},
      {"FA01234", "10/02/2024", FA, TRowClass::BadNumber, Cp1252("numéro non conforme"), "FA01234"},
      {"fa12345", "10/02/2024", FA, TRowClass::BadNumber, Cp1252("numéro non conforme"), "fa12345"},
      {"AV12345", "10/02/2024", FA, TRowClass::BadNumber, Cp1252("numéro non conforme"), "AV12345"},
      {"", "10/02/2024", FA, TRowClass::BadNumber, Cp1252("numéro non conforme"), ""},
      {"AV012", "10/02/2024", AV, TRowClass::Listed, "", "AV012"},
      {"AV0012", "10/02/2024", AV, TRowClass::Listed, "", "AV0012"},
      {"AV1234", "10/02/2024", AV, TRowClass::Listed, "", "AV1234"},
      {"AV12", "10/02/2024", AV, TRowClass::BadNumber, Cp1252("numéro non conforme"), "AV12"},
      {"AV12345", "10/02/2024", AV, TRowClass::BadNumber, Cp1252("numéro non conforme"), "AV12345"},
      // Another month, whatever the number: neither listed nor set aside.
      {"FA12346", "03/03/2024", FA, TRowClass::OtherMonth, "", "FA12346"},
      {"FA12347", "28/02/2023", FA, TRowClass::OtherMonth, "", "FA12347"},
      {"FA01234", "01/01/2024", FA, TRowClass::OtherMonth, "", "FA01234"},
      // No real day in the list's layout: set aside, whatever month it may name.
      {"FA12345", "30/02/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "31/11/2026", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "1/02/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "5/2/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "ab/02/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "00/02/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "15/13/2024", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA12345", "", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {" FA12345", "fevrier", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      {"FA01234", "2024-02-30", FA, TRowClass::UnreadableDate, "date illisible", "FA01234"},
      {"FA12345", "29/02/23", FA, TRowClass::UnreadableDate, "date illisible", "FA12345"},
      // A real day written another way: readable, but not what a list holds.
      {"FA12345", "2024-02-15", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "2026-09-16", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "15/02/24", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "16/11/26", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "15-02-2024", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "15.02.2024", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", " 15/02/2024", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
      {"FA12345", "15/02/2024 ", FA, TRowClass::UnreadableDate, "format de date inattendu", "FA12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.number + "] [" + c.date + "]");
    const TRowVerdict v = ClassifyRow(c.number, c.date, c.kind, 2, 2024);
    EXPECT_STREQ(ClassName(v.Class), ClassName(c.expected));
    EXPECT_EQ(v.Reason, c.reason);
    EXPECT_EQ(v.Number, c.read);
  }
}

TEST(RowClassification, TheMonthComparesAsNumbersNotAsTheEndOfTheText) {
  // September: 05/09/2024 is of the month, 5/9/2024 is set aside, 05/09/2025 is another month.
  EXPECT_EQ(ClassifyRow("FA12345", "05/09/2024", TDocKind::Facture, 9, 2024).Class, TRowClass::Listed);
  EXPECT_EQ(ClassifyRow("FA12345", "5/9/2024", TDocKind::Facture, 9, 2024).Class, TRowClass::UnreadableDate);
  EXPECT_EQ(ClassifyRow("FA12345", "05/09/2025", TDocKind::Facture, 9, 2024).Class, TRowClass::OtherMonth);
  // The picked year is written without leading zeros and compared as a number.
  EXPECT_EQ(ClassifyRow("FA12345", "31/12/1999", TDocKind::Facture, 12, 1999).Class, TRowClass::Listed);
}
