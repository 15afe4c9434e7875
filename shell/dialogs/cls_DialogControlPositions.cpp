/*
 * Computes positions for labels and controls on a dialog page from rectangles whose widths and
 * heights are already set, keeping a gap of 4 between neighbours.
 */
#include "cls_DialogControlPositions.h"

#include <algorithm>

#include "cls_JsonHelpers.h"

int MaxLabelWidth(const std::vector<TPageChild>& page) {
  int widest = 0;
  for (const TPageChild& child : page)
    if (child.IsLabel && !child.WhiteBackground) widest = std::max(widest, child.Rect.Width);
  return widest;
}

void PlaceBelow(TControlRect& control, const TControlRect& above) {
  control.Left = above.Left;
  control.Top = above.Top + above.Height + 4;
}

int CentredTop(const TControlRect& control, int itemHeight) {
  // A control of height 25 and an item of 16 give 4.5, rounded to the even 4.
  return static_cast<int>(RoundHalfEven(control.Height / 2.0L - itemHeight / 2.0L)) + control.Top;
}

void PlaceLabelAndControl(const TControlRect& above, TControlRect& label, TControlRect& control, int left) {
  // Set first, because CentredTop reads control.Top in both branches. With left at 0 the label
  // starts at above's left edge and the control follows it.
  control.Top = above.Top + above.Height + 4;
  if (left != 0) {
    control.Left = left;
    PlaceLabelBefore(label, control);
  } else {
    label.Left = above.Left;
    label.Top = CentredTop(control, label.Height);
    control.Left = label.Left + label.Width + 4;
  }
}

void PlaceLabelBefore(TControlRect& label, const TControlRect& control) {
  label.Left = control.Left - label.Width - 4;
  label.Top = CentredTop(control, label.Height);
}
