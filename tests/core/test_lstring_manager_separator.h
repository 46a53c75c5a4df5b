#pragma once
// Runs string-toolkit tests under a chosen system decimal separator.

#include <gtest/gtest.h>

#include "lstring_manager_unit.h"

// Sets the separator for the life of the object, then puts the previous one back.
class DecimalSeparator {
public:
  explicit DecimalSeparator(char sep) : fPrevious(TStringManager::GetSystemDecimalSeparator()) {
    TStringManager::SetSystemDecimalSeparator(sep);
  }
  ~DecimalSeparator() { TStringManager::SetSystemDecimalSeparator(fPrevious); }
  DecimalSeparator(const DecimalSeparator&) = delete;
  DecimalSeparator& operator=(const DecimalSeparator&) = delete;

private:
  char fPrevious;
};

// A test run once with ',' and once with '.'.
class BothSeparators : public ::testing::TestWithParam<char> {
protected:
  DecimalSeparator fSep{GetParam()};
};

#define LEDRA_INSTANTIATE_BOTH_SEPARATORS()                                  \
  INSTANTIATE_TEST_SUITE_P(Sep, BothSeparators, ::testing::Values(',', '.'), \
                           [](const auto& info) { return info.param == ',' ? "comma" : "point"; })
