/*
 * Checks the layout arithmetic on plain rectangles, given as left, top, width and height, so no
 * window is created and the expected pixels are exact.
 */
#include <gtest/gtest.h>

#include "cls_DialogControlPositions.h"

namespace {

TEST(DialogControlPositions, MaxLabelWidthCountsOrdinaryLabelsOnly) {
  // The first flag marks a label, the second a heading. Headings span the page, so counting this
  // one would make the column 400 wide.
  const TPageChild heading{{5, 8, 400, 19}, true, true};
  const TPageChild combo{{0, 0, 250, 21}, false, false};
  const TPageChild shortLabel{{0, 0, 60, 13}, true, false};
  const TPageChild longLabel{{0, 0, 95, 13}, true, false};
  struct TCase { const char* Name; std::vector<TPageChild> Page; int Expected; };
  const TCase cases[] = {
      {"empty page", {}, 0},
      {"headings and controls only", {heading, combo}, 0},
      {"one label", {heading, shortLabel, combo}, 60},
      {"the widest", {shortLabel, longLabel, heading}, 95},
  };
  for (const TCase& c : cases) EXPECT_EQ(MaxLabelWidth(c.Page), c.Expected) << c.Name;
}

TEST(DialogControlPositions, PlaceBelowKeepsLeftAndLeavesFourPixels) {
  TControlRect control{99, 99, 120, 17};
  PlaceBelow(control, {20, 30, 200, 21});
  // The left edge comes from the upper control, the top is 30 + 21 + 4 = 55, and the size is
  // untouched.
  EXPECT_EQ(control, (TControlRect{20, 55, 120, 17}));
}

// Vertical centring rounds halves to even: 3.5 -> 4, 2.5 -> 2, -1.5 -> -2.
TEST(DialogControlPositions, LabelCentringTable) {
  struct TCase { int ControlHeight, LabelHeight, Offset; };
  const TCase cases[] = {{21, 13, 4}, {21, 14, 4}, {21, 16, 2}, {19, 14, 2}, {20, 13, 4}, {13, 16, -2}, {21, 21, 0}};
  for (const TCase& c : cases) {
    TControlRect label{0, 0, 70, c.LabelHeight};
    PlaceLabelBefore(label, {100, 50, 150, c.ControlHeight});
    EXPECT_EQ(label.Top, 50 + c.Offset) << c.ControlHeight << "/" << c.LabelHeight;
    EXPECT_EQ(label.Left, 100 - 70 - 4);
  }
}

TEST(DialogControlPositions, PlaceLabelAndControlWithAColumn) {
  const TControlRect above{5, 8, 400, 19};
  TControlRect label{0, 0, 90, 13}, control{0, 0, 250, 21};
  // The control's top is 8 + 19 + 4 = 31. The label ends 4 before the column, 115 - 90 - 4 = 21,
  // and is centred at 31 + 4 = 35.
  PlaceLabelAndControl(above, label, control, 115);
  EXPECT_EQ(control, (TControlRect{115, 31, 250, 21}));
  EXPECT_EQ(label, (TControlRect{21, 35, 90, 13}));
}

TEST(DialogControlPositions, PlaceLabelAndControlWithoutAColumnFollowsTheLabel) {
  const TControlRect above{20, 40, 200, 21};
  TControlRect label{0, 0, 90, 16}, control{0, 0, 250, 21};
  // A column of 0 means none: the label takes the left edge of the control above, 20, and the
  // control follows at 20 + 90 + 4 = 114.
  PlaceLabelAndControl(above, label, control, 0);
  EXPECT_EQ(control, (TControlRect{114, 65, 250, 21}));
  EXPECT_EQ(label, (TControlRect{20, 67, 90, 16}));  // 10.5 - 8 = 2.5 -> 2
}

}  // namespace
