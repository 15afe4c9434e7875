/*
 * Turns measured sizes into coordinates without touching a widget or keeping state. The functions
 * move a cursor along: down through rows and then nested groups, leftwards through a panel's
 * buttons, or down from the category line to the scroll area. Values halved for centring go
 * through Round.
 */
#include "cls_CriteriaGroupLayout.h"

#include <algorithm>

#include "cls_JsonHelpers.h"

namespace {

// Halves are computed exactly and rounded once, halves to even.
int Round(long double Value) { return static_cast<int>(RoundHalfEven(Value)); }

}  // namespace

TGroupArrangement ArrangeGroupChildren(int PanelHeight, int LeftBorderWidth, int RightBorderLeft,
                                       int BottomBorderHeight, const std::vector<int>& RowHeights,
                                       const std::vector<int>& GroupHeights) {
  TGroupArrangement out;
  out.Rows.reserve(RowHeights.size());
  out.Groups.reserve(GroupHeights.size());
  int y = PanelHeight;
  // Each member moves y by its height plus 5, the last one too. A panel of 30, two rows of 25 and
  // a bottom border of 4 give tops 30 and 60 and a ClientHeight of 94.
  for (const int h : RowHeights) {
    out.Rows.push_back({LeftBorderWidth, y, RightBorderLeft - LeftBorderWidth, h});
    y += h + 5;
  }
  for (const int h : GroupHeights) {
    // The right edge comes out at RightBorderLeft - LeftBorderWidth, one border width short of
    // where the rows end.
    out.Groups.push_back({LeftBorderWidth + 10, y, RightBorderLeft - 2 * LeftBorderWidth - 10, h});
    y += h + 5;
  }
  out.ClientHeight = y + BottomBorderHeight;
  return out;
}

TGroupButtonPlaces PlaceGroupButtons(const TGroupButtonInput& In) {
  TGroupButtonPlaces out{In.DeleteLeft, In.AddRowLeft, In.AddGroupLeft, 0, 0};
  int x = In.PanelClientWidth;
  if (In.DeleteVisible) {
    out.DeleteLeft = x - In.DeleteWidth - 5;
    x = out.DeleteLeft;
  }
  if (In.AddRowVisible) {
    out.AddRowLeft = x - In.AddRowWidth - 5;
    x = out.AddRowLeft;
  }
  if (In.AddGroupVisible) out.AddGroupLeft = x - In.AddGroupWidth - 5;
  out.MatchAllLeft = 5;
  out.MatchAnyLeft = out.MatchAllLeft + In.MatchAllWidth + 5;
  return out;
}

TEntryLayout LayoutSearchEntry(const TEntryLayoutInput& In) {
  TEntryLayout out;
  out.LabelLeft = In.LabelLeft;
  out.LabelTop = In.LabelTop;
  out.ComboLeft = In.ComboLeft;
  out.ComboTop = In.ComboTop;
  out.RunLeft = In.RunLeft;
  out.RunTop = In.RunTop;
  int y = 0;
  if (In.CategoryVisible || In.RunVisible) {
    const int w = In.RunVisible ? In.LabelWidth + In.ComboWidth + In.RunWidth + 10 : In.LabelWidth + In.ComboWidth + 10;
    out.ComboTop = 6;
    out.LabelTop = out.ComboTop + Round(In.ComboHeight / 2.0L - In.LabelHeight / 2.0L);
    out.RunTop = out.ComboTop + Round(In.ComboHeight / 2.0L - In.RunHeight / 2.0L);
    // With label 100, combo 200, button 90 and a client width of 749, w is 400 and 174.5 rounds to
    // 174; without the button w is 310 and 219.5 rounds to 220. A line too wide starts at 0.
    out.LabelLeft = std::max(0, Round(In.ClientWidth / 2.0L - w / 2.0L));
    out.ComboLeft = out.LabelLeft + In.LabelWidth + 5;
    out.RunLeft = out.ComboLeft + In.ComboWidth + 5;
    y = out.RunTop + In.RunHeight + 5;
  }
  out.NewGroupTop = y;
  out.NewGroupLeft = In.ClientWidth - In.NewGroupWidth - 5;
  out.MatchAllTop = out.NewGroupTop + Round((In.NewGroupHeight - In.MatchAllHeight) / 2.0L);
  out.MatchAnyTop = out.MatchAllTop;
  out.MatchAllLeft = std::max(0, Round(out.NewGroupLeft / 2.0L - (In.MatchAllWidth + In.MatchAnyWidth) / 2.0L));
  out.MatchAnyLeft = out.MatchAllLeft + In.MatchAllWidth + 5;
  const int top = y + In.NewGroupHeight + 5;
  // The height may be negative on a short frame; the caller has to clamp it.
  out.RowDisplay = {0, top, In.ClientWidth, In.ClientHeight - top};
  return out;
}
