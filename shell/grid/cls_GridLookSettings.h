#pragma once
// The user's grid settings the grid layer reads. The user's configuration is one of these.

#include <cstdint>

enum TcxLookAndFeelKind : int { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

struct TGridLookSettings {
  TcxLookAndFeelKind LookAndFeel = lfOffice11;
  bool PrintInColour = true;
  bool PrintGridLines = false;
  int32_t MaxResults = 5000;
};
