// The letterbox geometry of a frame and the row table.
#include <gtest/gtest.h>

#include "module/frame.h"
#include "module/module_state.h"

namespace {

struct GeometryCase {
  int32_t width;
  int32_t height;
  int32_t letterBoxPercent;
  int32_t visibleHeight;
  int32_t topRows;
  int32_t firstRowBelow;
};

TEST(FrameGeometry, LetterboxFollowsTheWidth) {
  const GeometryCase cases[] = {
      {640, 480, 100, 480, 0, 480},  // the frame is too low: the picture fills it
      {640, 480, 50, 320, 80, 400},
      {640, 481, 50, 320, 80, 400},  // odd remainder: the bottom bar
                                     // is one row taller
      {400, 300, 45, 180, 60, 240},
      {1, 1, 100, 1, 0, 1},
      {3, 3, 10, 0, 1, 1},
      {640, 480, 0, 0, 240, 240},  // before the settings are read
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.letterBoxPercent);
    RecordFrameGeometry(nullptr, c.width, c.height, c.width, nullptr, c.letterBoxPercent);
    EXPECT_EQ(frameGeometry.visibleHeight, c.visibleHeight);
    EXPECT_EQ(frameGeometry.topRows, c.topRows);
    EXPECT_EQ(frameGeometry.firstRowBelow, c.firstRowBelow);
  }
}

void Frame(int32_t width, int32_t height) {
  RecordFrameGeometry(nullptr, width, height, width, nullptr, 100);
  UpdateRowTable();
}

void ExpectRows(int32_t count, int32_t width) {
  for (int32_t i = 0; i < count; ++i) ASSERT_EQ(rowTable.rows[i], i * width) << "row " << i;
}

TEST(RowTable, GrowsButNeverShrinksAndRefillsOnlyOnAChange) {
  ResetModuleState();
  EXPECT_EQ(rowTable.capacity, 0);
  Frame(640, 480);
  ASSERT_NE(rowTable.rows, nullptr);
  EXPECT_EQ(rowTable.capacity, 480);
  ExpectRows(480, 640);
  int32_t* const first = rowTable.rows;

  rowTable.rows[5] = -1;  // a marker: a frame of the same size must not refill the table
  Frame(640, 480);
  EXPECT_EQ(rowTable.rows[5], -1);

  Frame(320, 480);  // width alone: refilled in place
  EXPECT_EQ(rowTable.rows, first);
  ExpectRows(480, 320);

  Frame(320, 200);  // lower: the larger table stays, only 200 entries are refilled
  EXPECT_EQ(rowTable.rows, first);
  EXPECT_EQ(rowTable.capacity, 480);
  ExpectRows(200, 320);
  rowTable.rows[300] = -7;
  Frame(100, 200);
  EXPECT_EQ(rowTable.rows[300], -7);
  ExpectRows(200, 100);

  Frame(100, 600);  // above the capacity: a new table
  EXPECT_EQ(rowTable.capacity, 600);
  ExpectRows(600, 100);
  EXPECT_EQ(rowTable.lastWidth, 100);
  EXPECT_EQ(rowTable.lastHeight, 600);
}

}  // namespace
