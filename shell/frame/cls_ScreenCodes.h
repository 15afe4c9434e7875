#pragma once
// The codes of the screens the window manager can show.

enum TBrindorScreenCode : int {
  Screen_None,
  Screen_Logon,
  Screen_Today,
  Screen_Alerts,
  Screen_ReportByDate,
  Screen_Graph,
  Screen_Search,
  Screen_Location,
  Screen_History,
  Screen_ReportDisplay
};
