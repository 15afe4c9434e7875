#pragma once
// Row layout of a dialog page's labels and controls. Pure arithmetic on rectangles, so the
// dialogs copy their widgets' geometry in, place them, and copy it back.

#include <vector>

struct TControlRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TControlRect&) const = default;
};

// One direct child of a page, as MaxLabelWidth sees it.
struct TPageChild {
  TControlRect Rect;
  bool IsLabel = false;
  bool WhiteBackground = false;  // headings are labels on white
};

// The widest ordinary label (headings excluded); 0 when the page has none.
int MaxLabelWidth(const std::vector<TPageChild>& page);

// control goes 4 pixels below above, at its Left.
void PlaceBelow(TControlRect& control, const TControlRect& above);

// control goes 4 pixels below above. With a left column it starts there and the label goes
// before it; with left 0 the label starts at above's Left and the control follows it.
void PlaceLabelAndControl(const TControlRect& above, TControlRect& label, TControlRect& control, int left);

// label ends 4 pixels before control, vertically centred on it.
void PlaceLabelBefore(TControlRect& label, const TControlRect& control);

// The Top that centres an item of itemHeight on a control (halves to even).
int CentredTop(const TControlRect& control, int itemHeight);
