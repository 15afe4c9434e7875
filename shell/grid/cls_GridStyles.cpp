/*
 * Builds a table of named display styles once, in the constructor, and hands out pointers to its
 * entries. Each style's stored name repeats its member's identifier, and ByName finds a style by
 * comparing those names along the list that All returns. The pointers lead into the TGridStyles
 * object itself, so they hold only as long as that object lives. A new style needs three changes
 * that agree: the member in the header, its Set line in the constructor and its address in All.
 */
#include "cls_GridStyles.h"

namespace {

// The flags are positional: StyleFont(false, false, true) is struck out but neither bold nor
// italic.
QFont StyleFont(bool bold = false, bool italic = false, bool strikeOut = false) {
  QFont f("Arial");
  f.setPointSize(8);
  f.setBold(bold);
  f.setItalic(italic);
  f.setStrikeOut(strikeOut);
  return f;
}

// Fills the member in place, so pointers to it handed out by All stay good.
void Set(TGridStyle& s, const char* name, QColor color, QColor text, QFont font) {
  s.Name = name;
  s.Color = color;
  s.TextColor = text;
  s.Font = std::move(font);
}

}  // namespace

TGridStyles::TGridStyles() {
  // A default QColor is invalid, which means "not set": the cell delegate then takes the palette's
  // colour. Even and odd rows differ only in background, which gives the striping.
  const QColor none;
  const QColor even = cl3DLight(), odd = clCream();
  const QColor green(0, 0x80, 0), blue(0, 0, 0xFF), red(0xFF, 0, 0), silver(0xC0, 0xC0, 0xC0), black(0, 0, 0);
  Set(GroupNodeStyle, "GroupNodeStyle", clInfoBk(), clInfoText(), StyleFont());
  Set(GroupNodeStyleBW, "GroupNodeStyleBW", clBtnFace(), none, StyleFont(true));
  Set(ScheduleCertified_Even, "ScheduleCertified_Even", even, green, StyleFont());
  Set(ScheduleCertified_Odd, "ScheduleCertified_Odd", odd, green, StyleFont());
  Set(ScheduleValidated_Even, "ScheduleValidated_Even", even, blue, StyleFont());
  Set(ScheduleValidated_Odd, "ScheduleValidated_Odd", odd, blue, StyleFont());
  Set(ScheduleDraft_Even, "ScheduleDraft_Even", even, red, StyleFont());
  Set(ScheduleDraft_Odd, "ScheduleDraft_Odd", odd, red, StyleFont());
  Set(ScheduleCertifiedBW_Even, "ScheduleCertifiedBW_Even", even, green, StyleFont());
  // The BW odd rows leave the background unset instead of cream, while the even ones keep the
  // light grey. The text colours of the schedule states stay green and red here.
  Set(ScheduleCertifiedBW_Odd, "ScheduleCertifiedBW_Odd", none, green, StyleFont());
  Set(ScheduleDraftBW_Even, "ScheduleDraftBW_Even", even, red, StyleFont());
  Set(ScheduleDraftBW_Odd, "ScheduleDraftBW_Odd", none, red, StyleFont());
  // Deleted records are marked twice, by silver text and by a struck-out font, so they stay
  // recognisable when the row's background changes.
  Set(DeletedRecord_Even, "DeletedRecord_Even", even, silver, StyleFont(false, false, true));
  Set(DeletedRecord_Odd, "DeletedRecord_Odd", odd, silver, StyleFont(false, false, true));
  Set(Item_Even, "Item_Even", even, none, StyleFont());
  Set(Item_Odd, "Item_Odd", odd, none, StyleFont());
  Set(SelectedItem, "SelectedItem", clHighlight(), clHighlightText(), StyleFont());
  Set(HeadingRow, "HeadingRow", clBtnFace(), none, StyleFont(true));
  Set(HeadingRowBW, "HeadingRowBW", even, black, StyleFont(true));
  Set(ItemBW_Even, "ItemBW_Even", even, none, StyleFont());
  Set(ItemBW_Odd, "ItemBW_Odd", none, none, StyleFont());
  Set(FieldReadOnly, "FieldReadOnly", clBtnFace(), none, StyleFont());
  Set(FieldEditable, "FieldEditable", QColor(0xFF, 0xFF, 0xFF), none, StyleFont());
  Set(ItemExcluded_Even, "ItemExcluded_Even", even, none, StyleFont(false, true));
  Set(ItemExcluded_Odd, "ItemExcluded_Odd", odd, none, StyleFont(false, true));
  Set(ItemExcludedBW_Even, "ItemExcludedBW_Even", even, none, StyleFont(false, true));
  Set(ItemExcludedBW_Odd, "ItemExcludedBW_Odd", none, none, StyleFont(false, true));
  Set(ExcludedSelected, "ExcludedSelected", clHighlight(), clHighlightText(), StyleFont(false, true));
  Set(HeadingSelected, "HeadingSelected", clHighlight(), clHighlightText(), StyleFont(true));
  Set(SchemeProperties_Category, "SchemeProperties_Category", clBtnFace(), none, StyleFont(true));
  Set(SchemeProperties_Footer, "SchemeProperties_Footer", clBtnFace(), none, StyleFont());
  Set(SelectedItemEditing, "SelectedItemEditing", clHighlight(), clHighlightText(), StyleFont());
  Set(ChildAsset, "ChildAsset", even, none, StyleFont(false, true));
  Set(GridHeadingBW, "GridHeadingBW", even, black, StyleFont(true));
  Set(DeletedRecordBW_Even, "DeletedRecordBW_Even", even, silver, StyleFont(false, false, true));
  Set(DeletedRecordBW_Odd, "DeletedRecordBW_Odd", none, silver, StyleFont(false, false, true));
  Set(DeletedRecord_Selected, "DeletedRecord_Selected", clHighlight(), silver, StyleFont(false, false, true));
}

std::vector<const TGridStyle*> TGridStyles::All() const {
  // A style left out here still works through its member, but ByName can't find it. The order must
  // follow the declaration in the header, which promises it.
  return {&GroupNodeStyle, &GroupNodeStyleBW, &ScheduleCertified_Even, &ScheduleCertified_Odd, &ScheduleValidated_Even,
          &ScheduleValidated_Odd, &ScheduleDraft_Even, &ScheduleDraft_Odd, &ScheduleCertifiedBW_Even,
          &ScheduleCertifiedBW_Odd, &ScheduleDraftBW_Even, &ScheduleDraftBW_Odd, &DeletedRecord_Even, &DeletedRecord_Odd,
          &Item_Even, &Item_Odd, &SelectedItem, &HeadingRow, &HeadingRowBW, &ItemBW_Even, &ItemBW_Odd, &FieldReadOnly,
          &FieldEditable, &ItemExcluded_Even, &ItemExcluded_Odd, &ItemExcludedBW_Even, &ItemExcludedBW_Odd,
          &ExcludedSelected, &HeadingSelected, &SchemeProperties_Category, &SchemeProperties_Footer,
          &SelectedItemEditing, &ChildAsset, &GridHeadingBW, &DeletedRecordBW_Even, &DeletedRecordBW_Odd,
          &DeletedRecord_Selected};
}

// The match is exact and case-sensitive, and an unknown name gives null, so callers must test the
// result. Each call builds the pointer list anew and walks it; keep the pointer rather than
// looking up a style per cell.
const TGridStyle* TGridStyles::ByName(std::string_view name) const {
  for (const TGridStyle* s : All())
    if (s->Name == name) return s;
  return nullptr;
}
