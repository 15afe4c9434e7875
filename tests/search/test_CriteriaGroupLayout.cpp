// The group and entry frames' arithmetic: members stacked under the panel, buttons from the
// right, the category line and match choice centred, halves rounded to even.

#include <gtest/gtest.h>

#include "cls_CriteriaGroupLayout.h"

// With no members the height is just the panel plus the bottom border, 41 + 2 = 43. The gap of 5
// belongs to a member, so an empty group must not get one.
TEST(CriteriaGroupLayout, EmptyGroupIsThePanelAndTheBottomBorder) {
  const TGroupArrangement a = ArrangeGroupChildren(41, 2, 721, 2, {}, {});
  EXPECT_TRUE(a.Rows.empty());
  EXPECT_TRUE(a.Groups.empty());
  EXPECT_EQ(a.ClientHeight, 43);
}

// Tops run 41, 41 + 30 + 5 = 76, 76 + 66 + 5 = 147 and 147 + 43 + 5 = 195. The last group is
// followed by one more gap before the border, so the height is 195 + 100 + 5 + 2 = 302.
TEST(CriteriaGroupLayout, RowsThenNestedGroupsFiveApartNestedTenIn) {
  const int panel = 41, border = 2, right = 721, bottom = 2;
  const TGroupArrangement a = ArrangeGroupChildren(panel, border, right, bottom, {30, 66}, {43, 100});
  ASSERT_EQ(a.Rows.size(), 2u);
  ASSERT_EQ(a.Groups.size(), 2u);
  // The rectangle reads left, top, width, height. A row starts at the border and is 721 - 2 = 719
  // wide, so it ends at 721.
  EXPECT_EQ(a.Rows[0], (TLayoutRect{border, panel, right - border, 30}));
  EXPECT_EQ(a.Rows[1].Top, a.Rows[0].Top + 30 + 5);
  EXPECT_EQ(a.Groups[0].Top, a.Rows[1].Top + 66 + 5);
  EXPECT_EQ(a.Groups[1].Top, a.Groups[0].Top + 43 + 5);
  for (const TLayoutRect& g : a.Groups) {
    EXPECT_EQ(g.Left, a.Rows[0].Left + 10);
    // 721 - 4 - 10 = 707 wide from left 12, so a nested group ends at 719, two short of the rows
    // above it.
    EXPECT_EQ(g.Width, right - 2 * border - 10);
  }
  EXPECT_EQ(a.ClientHeight, a.Groups[1].Top + 100 + 5 + bottom);
}

TEST(CriteriaGroupLayout, ButtonsFromTheRightFiveApartHiddenOnesTakeNoRoom) {
  struct TCase {
    bool del, row, grp;
    int wantDel, wantRow, wantGrp;
  };
  // Panel 700 wide, buttons 100, 90, 80; a hidden button keeps its place (1, 2, 3).
  const TCase cases[] = {
      {true, true, true, 595, 500, 415},
      {false, true, true, 1, 605, 520},
      {true, false, true, 595, 2, 510},
      {false, false, true, 1, 2, 615},
      {false, false, false, 1, 2, 3},
  };
  // Each shown button moves the right edge for the next one: 700 - 100 - 5 = 595, 595 - 90 - 5 =
  // 500, 500 - 80 - 5 = 415. With Delete hidden the row button starts from 700 again, at 605.
  for (const TCase& c : cases) {
    TGroupButtonInput in;
    in.PanelClientWidth = 700;
    in.DeleteVisible = c.del;
    in.AddRowVisible = c.row;
    in.AddGroupVisible = c.grp;
    in.DeleteWidth = 100;
    in.AddRowWidth = 90;
    in.AddGroupWidth = 80;
    in.DeleteLeft = 1;
    in.AddRowLeft = 2;
    in.AddGroupLeft = 3;
    in.MatchAllWidth = 113;
    const TGroupButtonPlaces p = PlaceGroupButtons(in);
    EXPECT_EQ(p.DeleteLeft, c.wantDel);
    EXPECT_EQ(p.AddRowLeft, c.wantRow);
    EXPECT_EQ(p.AddGroupLeft, c.wantGrp);
    // The match buttons stand at the left and must not move with the visibility of the others, so
    // the same places, 5 and 123, hold for every case.
    EXPECT_EQ(p.MatchAllLeft, 5);
    EXPECT_EQ(p.MatchAnyLeft, 5 + 113 + 5);
  }
}

namespace {

// RunVisible and CategoryVisible are not set here. The tests rely on both defaulting to shown and
// switch them off where needed.
TEntryLayoutInput EntryInput() {
  TEntryLayoutInput in;
  in.ClientWidth = 749;
  in.ClientHeight = 271;
  in.LabelWidth = 101;
  in.LabelHeight = 13;
  in.ComboWidth = 200;
  in.ComboHeight = 21;
  in.RunWidth = 90;
  in.RunHeight = 25;
  in.NewGroupWidth = 90;
  in.NewGroupHeight = 25;
  in.MatchAllWidth = 113;
  in.MatchAllHeight = 17;
  in.MatchAnyWidth = 113;
  return in;
}

}  // namespace

TEST(CriteriaGroupLayout, EntryCentresTheCategoryLineAndTheMatchChoice) {
  const TEntryLayoutInput in = EntryInput();
  const TEntryLayout l = LayoutSearchEntry(in);
  const int w = 101 + 200 + 90 + 10;  // 401: 374.5 - 200.5 = 174
  EXPECT_EQ(l.ComboTop, 6);
  EXPECT_EQ(l.LabelTop, 6 + 4);      // 10.5 - 6.5
  EXPECT_EQ(l.RunTop, 6 - 2);        // 10.5 - 12.5
  // Both integer divisions drop a half, 374 - 200, and the halves cancel, so this equals the exact
  // 174. It would not hold if only one of the widths were odd.
  EXPECT_EQ(l.LabelLeft, 749 / 2 - w / 2);
  EXPECT_EQ(l.ComboLeft, l.LabelLeft + 101 + 5);
  EXPECT_EQ(l.RunLeft, l.ComboLeft + 200 + 5);
  EXPECT_EQ(l.NewGroupTop, l.RunTop + 25 + 5);
  EXPECT_EQ(l.NewGroupLeft, 749 - 90 - 5);
  EXPECT_EQ(l.MatchAllTop, l.NewGroupTop + 4);  // (25 - 17) / 2
  EXPECT_EQ(l.MatchAnyTop, l.MatchAllTop);
  // The choice is centred in the 654 left of the New Group button, and the halved width is the two
  // buttons without the gap between them: 327 - 113 = 214.
  EXPECT_EQ(l.MatchAllLeft, 327 - 113);        // 654 / 2 - 226 / 2
  EXPECT_EQ(l.MatchAnyLeft, l.MatchAllLeft + 113 + 5);
  EXPECT_EQ(l.RowDisplay, (TLayoutRect{0, l.NewGroupTop + 25 + 5, 749, 271 - (l.NewGroupTop + 25 + 5)}));
}

TEST(CriteriaGroupLayout, EntryHalvesRoundToEven) {
  struct TCase {
    int client, comboH, labelH, wantLabelLeft, wantLabelTopOffset;
  };
  // Without the Search Now button w = 101 + 200 + 10 = 311.
  const TCase cases[] = {
      {750, 21, 13, 220, 4},  // 375 - 155.5 = 219.5 -> 220; 10.5 - 6.5 = 4
      {752, 20, 13, 220, 4},  // 376 - 155.5 = 220.5 -> 220; 10 - 6.5 = 3.5 -> 4
      {754, 20, 15, 222, 2},  // 377 - 155.5 = 221.5 -> 222; 10 - 7.5 = 2.5 -> 2
      {100, 21, 13, 0, 4},    // centring never goes left of 0
  };
  // Ties landing on both odd and even neighbours are needed: 219.5 and 221.5 would also pass with
  // plain rounding up, while 220.5 -> 220 and 2.5 -> 2 would not.
  for (const TCase& c : cases) {
    TEntryLayoutInput in = EntryInput();
    in.RunVisible = false;
    in.ClientWidth = c.client;
    in.ComboHeight = c.comboH;
    in.LabelHeight = c.labelH;
    const TEntryLayout l = LayoutSearchEntry(in);
    EXPECT_EQ(l.LabelLeft, c.wantLabelLeft) << c.client;
    EXPECT_EQ(l.LabelTop - l.ComboTop, c.wantLabelTopOffset) << c.client;
  }
}

TEST(CriteriaGroupLayout, EntryWithoutCategoryLinePutsNewGroupAtTheTop) {
  TEntryLayoutInput in = EntryInput();
  in.CategoryVisible = false;
  in.RunVisible = false;
  const TEntryLayout l = LayoutSearchEntry(in);
  EXPECT_EQ(l.NewGroupTop, 0);
  EXPECT_EQ(l.RowDisplay.Top, 25 + 5);
  // Only the chooser hidden: the button still makes the line.
  in.RunVisible = true;
  // Compared with RunTop and not with a fixed number, because the point is that the button's line
  // alone still pushes New Group down by 25 + 5.
  EXPECT_EQ(LayoutSearchEntry(in).NewGroupTop, LayoutSearchEntry(in).RunTop + 25 + 5);
}

// 150 + 16 + 8 = 174.
TEST(CriteriaGroupLayout, CategoryWidthAddsScrollBarAndEight) { EXPECT_EQ(CategoryWidthFor(150, 16), 174); }
