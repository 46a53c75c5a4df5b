/*
 * Checks that a new grid starts five by five, with one fixed row and column, the cursor at 1,1,
 * and editing off.
 */
#include <gtest/gtest.h>

#include "tstringgrid.h"

TEST(TStringGrid, DefaultsAreThoseOfThePascalGrid) {
  TStringGrid grid;
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_FALSE(grid.Editing());
  EXPECT_FALSE(grid.EditorMode());
}
