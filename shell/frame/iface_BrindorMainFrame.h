#pragma once
// What screens and dialogs need of the main window, so that none of them includes it: the bar
// manager and ribbon their toolbars merge into, the window that receives their UM_ messages,
// the stored placement and the centring of dialogs.

class QWidget;
class TBarManager;
class TRibbonBar;

class IBrindorMainFrame {
 public:
  virtual ~IBrindorMainFrame() = default;

  // Where a screen merges its toolbars (TMenuTrackerItems::MergeBars).
  virtual TBarManager* MainBarManager() = 0;
  virtual TRibbonBar* MainRibbon() = 0;
  // The main window: it receives the screens' UM_ messages (PostMessageTo / SendMessageTo),
  // owns their dialogs and, closed, ends the program.
  virtual QWidget* MainWindow() = 0;
  // Writes this workstation's values now: the window placement and the remembered user name.
  virtual void SaveStoredPlacement() = 0;
  // Centres Dialog on the main window.
  virtual void CenterDialog(QWidget* Dialog) = 0;
};
