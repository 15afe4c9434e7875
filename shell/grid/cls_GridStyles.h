#pragma once
// The grid styles of the main window: one table of 37 named styles that the main window
// owns and hands to the grid helper. Printing in black and white picks the BW styles.

#include <QColor>
#include <QFont>
#include <string>
#include <string_view>
#include <vector>

struct TGridStyle {
  std::string Name;
  QColor Color;      // background; invalid when not set
  QColor TextColor;  // invalid when not set
  QFont Font;
};

class TGridStyles {
 public:
  TGridStyles();
  TGridStyles(const TGridStyles&) = delete;
  TGridStyles& operator=(const TGridStyles&) = delete;

  TGridStyle GroupNodeStyle, GroupNodeStyleBW, ScheduleCertified_Even, ScheduleCertified_Odd, ScheduleValidated_Even,
      ScheduleValidated_Odd, ScheduleDraft_Even, ScheduleDraft_Odd, ScheduleCertifiedBW_Even, ScheduleCertifiedBW_Odd,
      ScheduleDraftBW_Even, ScheduleDraftBW_Odd, DeletedRecord_Even, DeletedRecord_Odd, Item_Even, Item_Odd, SelectedItem,
      HeadingRow, HeadingRowBW, ItemBW_Even, ItemBW_Odd, FieldReadOnly, FieldEditable, ItemExcluded_Even, ItemExcluded_Odd,
      ItemExcludedBW_Even, ItemExcludedBW_Odd, ExcludedSelected, HeadingSelected, SchemeProperties_Category,
      SchemeProperties_Footer, SelectedItemEditing, ChildAsset, GridHeadingBW, DeletedRecordBW_Even, DeletedRecordBW_Odd,
      DeletedRecord_Selected;

  // In declared order.
  std::vector<const TGridStyle*> All() const;
  const TGridStyle* ByName(std::string_view name) const;

  // The system colours the styles were designed with.
  static QColor clInfoBk() { return QColor(0xFF, 0xFF, 0xE1); }
  static QColor clInfoText() { return QColor(0, 0, 0); }
  static QColor clBtnFace() { return QColor(0xF0, 0xF0, 0xF0); }
  static QColor cl3DLight() { return QColor(0xE3, 0xE3, 0xE3); }
  static QColor clCream() { return QColor(0xFF, 0xFB, 0xF0); }
  static QColor clHighlight() { return QColor(0x00, 0x78, 0xD7); }
  static QColor clHighlightText() { return QColor(0xFF, 0xFF, 0xFF); }
};
