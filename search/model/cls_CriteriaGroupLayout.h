#pragma once
// Where the group editor puts its members and buttons, and where the search entry frame puts
// its category line, match choice and scroll area: plain arithmetic on sizes, so the frames
// only measure their controls and apply the places given here.

#include <vector>

struct TLayoutRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TLayoutRect&) const = default;
};

// Rows first, then nested groups, one under the other 5 apart, starting under the button
// panel; nested groups stand 10 further in. ClientHeight ends at the bottom border.
struct TGroupArrangement {
  std::vector<TLayoutRect> Rows;
  std::vector<TLayoutRect> Groups;
  int ClientHeight = 0;
};
TGroupArrangement ArrangeGroupChildren(int PanelHeight, int LeftBorderWidth, int RightBorderLeft,
                                       int BottomBorderHeight, const std::vector<int>& RowHeights,
                                       const std::vector<int>& GroupHeights);

// The group's buttons from the panel's right end (Delete, Add Row, Add Group, 5 apart; a
// hidden button takes no room) and the two radio buttons from the left.
struct TGroupButtonInput {
  int PanelClientWidth = 0;
  bool DeleteVisible = true, AddRowVisible = true, AddGroupVisible = true;
  int DeleteWidth = 0, AddRowWidth = 0, AddGroupWidth = 0;
  // Current lefts, kept for a hidden button.
  int DeleteLeft = 0, AddRowLeft = 0, AddGroupLeft = 0;
  int MatchAllWidth = 0;
};
struct TGroupButtonPlaces {
  int DeleteLeft = 0, AddRowLeft = 0, AddGroupLeft = 0;
  int MatchAllLeft = 0, MatchAnyLeft = 0;
};
TGroupButtonPlaces PlaceGroupButtons(const TGroupButtonInput& In);

// The search entry frame: the category line centred on top (when the chooser or the Search
// Now button shows), New Group at the right under it, the match choice centred in the room left
// of New Group, and the scroll area filling the rest.
struct TEntryLayoutInput {
  int ClientWidth = 0, ClientHeight = 0;
  bool CategoryVisible = true, RunVisible = true;
  int LabelWidth = 0, LabelHeight = 0;
  int ComboWidth = 0, ComboHeight = 0;
  int RunWidth = 0, RunHeight = 0;
  // Current places, kept for the category line when neither of its controls shows.
  int LabelLeft = 0, LabelTop = 0, ComboLeft = 0, ComboTop = 0, RunLeft = 0, RunTop = 0;
  int NewGroupWidth = 0, NewGroupHeight = 0;
  int MatchAllWidth = 0, MatchAllHeight = 0, MatchAnyWidth = 0;
};
struct TEntryLayout {
  int LabelLeft = 0, LabelTop = 0, ComboLeft = 0, ComboTop = 0, RunLeft = 0, RunTop = 0;
  int NewGroupLeft = 0, NewGroupTop = 0;
  int MatchAllLeft = 0, MatchAllTop = 0, MatchAnyLeft = 0, MatchAnyTop = 0;
  TLayoutRect RowDisplay;
};
TEntryLayout LayoutSearchEntry(const TEntryLayoutInput& In);

// A category chooser must be at least this wide to show a text of TextWidth.
inline int CategoryWidthFor(int TextWidth, int ScrollBarWidth) { return TextWidth + ScrollBarWidth + 8; }
