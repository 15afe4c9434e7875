#pragma once
// Navigation between the client's screens: a back stack and a forward stack of navigation
// entries, Back, Forward, Home, the two history drop-downs and the breadcrumb jumps.
//
// This is the bookkeeping only: it talks to screens through IBrindorScreenFrame and to the
// buttons and drop-downs through INavigationView, and includes no widget. The Qt side (the
// frames of fam_BrindorScreenBase, the buttons and menus of cls_NavigationControls) plugs
// into it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cls_Messages.h"
#include "cls_ScreenCodes.h"

// The report GUID handed to a screen that is not opened for one report.
inline constexpr const char* NilGuid = "00000000-0000-0000-0000-000000000000";

// Sets a re-entry flag for its lifetime and clears it on every way out, exceptions included.
// Entered() is false when the flag was already set: the caller must then return at once.
class TReentryGuard {
 public:
  explicit TReentryGuard(bool& flag) : fFlag(flag), fEntered(!flag) {
    if (fEntered) fFlag = true;
  }
  ~TReentryGuard() {
    if (fEntered) fFlag = false;
  }
  TReentryGuard(const TReentryGuard&) = delete;
  TReentryGuard& operator=(const TReentryGuard&) = delete;
  bool Entered() const { return fEntered; }

 private:
  bool& fFlag;
  bool fEntered;
};

// What navigation needs of a screen frame. TBrindorScreenBase implements it for the real
// screens; the first nine are the operations every screen may override.
class IBrindorScreenFrame {
 public:
  virtual ~IBrindorScreenFrame() = default;

  virtual void Hide() = 0;
  virtual void Show() = 0;
  virtual void ClearInEventFlag() = 0;
  virtual bool CloseQuery() = 0;
  virtual void MergeToolbars() = 0;
  virtual void OpenQueries() = 0;
  virtual void SetReportId(const std::string& Value) = 0;
  virtual void SetRefreshFlag() = 0;
  virtual void FieldChanged(const std::vector<std::string>& Names) = 0;

  virtual std::string Caption() const = 0;
  virtual bool ScreenReady() const = 0;
  virtual bool ScreenPrinting() const = 0;

  // Gives the frame the whole display area; called before every Show.
  virtual void PlaceInDisplay() = 0;

  // The breadcrumb bar: made visible and put above everything else at the frame's top.
  virtual void ShowBreadcrumbs() = 0;
  virtual bool BreadcrumbsVisible() const = 0;
  virtual std::vector<std::string> Crumbs() const = 0;
  virtual void AddCrumb(const std::string& Caption) = 0;
  virtual void SetOnCrumbClick(std::function<void(int Index)> Handler) = 0;

  // Window messages to the frame: posted (run later) or sent (run now, answering a result).
  virtual void PostScreenMessage(int Message, intptr_t WParam, intptr_t LParam) = 0;
  virtual intptr_t SendScreenMessage(int Message, intptr_t WParam, intptr_t LParam) = 0;
};

// Where a navigation entry's line is: in no drop-down, or in the Back or the Forward one.
enum class TMenuLink { None, Back, Forward };

// One navigation entry: a screen code, the frame it owns and its history button.
class TBrindorScreen {
 public:
  // Logon and Screen_None have no history button and no breadcrumb bar; every other screen
  // shows its breadcrumbs and gets a history button captioned with the frame's caption.
  TBrindorScreen(TBrindorScreenCode AScreenCode, std::unique_ptr<IBrindorScreenFrame> Frame);
  ~TBrindorScreen();
  TBrindorScreen(const TBrindorScreen&) = delete;
  TBrindorScreen& operator=(const TBrindorScreen&) = delete;

  TBrindorScreenCode ScreenCode() const { return fScreenCode; }
  IBrindorScreenFrame* DisplayForm() const { return fDisplayForm.get(); }

  bool HasHistoryButton() const { return fHasMenuItem; }
  // The history button's caption; empty when there is no button.
  const std::string& MenuCaption() const { return fMenuCaption; }
  void SetMenuCaption(const std::string& Value);

  TMenuLink MenuLink() const { return fMenuLink; }

  // Fired when the entry's history button (its line in a drop-down) is clicked.
  std::function<void(TBrindorScreen*)> OnJumpToScreen;
  void ClickHistoryButton();

  void HideScreen();

 private:
  friend class TBrindorWindowManager;

  TBrindorScreenCode fScreenCode;
  std::unique_ptr<IBrindorScreenFrame> fDisplayForm;
  TMenuLink fMenuLink = TMenuLink::None;
  bool fHasMenuItem = false;
  std::string fMenuCaption;
};

// A list of entries that does not own them; ClearStack frees them.
class TBrindorScreenStack {
 public:
  TBrindorScreenStack() = default;
  ~TBrindorScreenStack() = default;
  TBrindorScreenStack(const TBrindorScreenStack&) = delete;
  TBrindorScreenStack& operator=(const TBrindorScreenStack&) = delete;

  void Add(TBrindorScreen* ScreenObj) { fItems.push_back(ScreenObj); }
  void Push(TBrindorScreen* theScreen) { fItems.push_back(theScreen); }
  TBrindorScreen* Pop();
  TBrindorScreen* Peek() const { return fItems.empty() ? nullptr : fItems.back(); }
  void ClearStack();

  int Count() const { return static_cast<int>(fItems.size()); }
  TBrindorScreen* GetObject(int Index) const;
  void SetObject(int Index, TBrindorScreen* Item);
  TBrindorScreen* Screens(int Index) const { return GetObject(Index); }
  bool Contains(const TBrindorScreen* Item) const;

 private:
  std::vector<TBrindorScreen*> fItems;
};

class TBrindorWindowManager;

// The Back, Forward and Home buttons and the two drop-downs, shown from the manager's state.
class INavigationView {
 public:
  virtual ~INavigationView() = default;
  virtual void NavigationChanged(TBrindorWindowManager& Manager) = 0;
};

// How the manager makes screen frames: whether a code can be made, and making one.
struct TScreenFactory {
  std::function<bool(TBrindorScreenCode)> Available;
  std::function<std::unique_ptr<IBrindorScreenFrame>(TBrindorScreenCode)> Create;
};

// The operations below never throw: a screen's exception is reported through OnError.
class TBrindorWindowManager : public IScreenMessageTarget {
 public:
  explicit TBrindorWindowManager(TScreenFactory Factory);
  ~TBrindorWindowManager() override;
  TBrindorWindowManager(const TBrindorWindowManager&) = delete;
  TBrindorWindowManager& operator=(const TBrindorWindowManager&) = delete;

  // Opens a screen for SelectedReportId (NilGuid when it is opened for no report). The same
  // code as the current screen refreshes it instead.
  void LoadScreen(TBrindorScreenCode ScreenCode, const std::string& SelectedReportId);

  void PostMessageToForm(int TheMessage, intptr_t WParam, intptr_t LParam) override;
  // Sends to the current frame; 0 when there is none.
  intptr_t PostMesageAndWait(int TheMessage, intptr_t WParam, intptr_t LParam);

  TBrindorScreen* GetCurrentScreen() const { return ScreenBackStack.Peek(); }
  void GlobalRefresh();
  void FieldChanged(const std::vector<std::string>& Names);
  void ClearInEventFlags();
  bool CloseQuery();
  void HideScreen();

  // The commands of the buttons, the drop-downs and the breadcrumb bar.
  void BackMenuClick();
  void ForwardMenuClick();
  void HomeMenuClick();
  void HistoryPopup(bool FromBackPopup);
  void CrumbClick(int Index);
  void JumpToScreen(TBrindorScreen* Target);

  bool BackEnabled() const { return ScreenBackStack.Count() > 1; }
  bool HomeEnabled() const { return ScreenBackStack.Count() > 1; }
  bool ForwardEnabled() const { return ScreenForwardStack.Count() > 0; }
  // The drop-down lines, most recently moved first.
  const std::vector<TBrindorScreen*>& BackPopupLines() const { return fBackLines; }
  const std::vector<TBrindorScreen*>& ForwardPopupLines() const { return fForwardLines; }

  const TBrindorScreenStack& BackStack() const { return ScreenBackStack; }
  const TBrindorScreenStack& ForwardStack() const { return ScreenForwardStack; }
  bool InNavigation() const { return InEvent; }

  void SetView(std::unique_ptr<INavigationView> View);
  INavigationView* View() const { return fView.get(); }

  // A screen could not be opened; the text tells the user why.
  std::function<void(const std::string&)> OnError;
  // The main window's own ClearInEventFlag, the last step of ClearInEventFlags.
  std::function<void()> OnClearMainInEventFlag;

 private:
  void DoLoadScreen(TBrindorScreenCode ScreenCode, const std::string& SelectedReportId);
  void DoBackMenuClick();
  void DoForwardMenuClick();
  void DoJumpToScreen(TBrindorScreen* Target);
  void Safely(const std::function<void()>& Work);
  void ShowEntry(TBrindorScreen* Entry);
  void InsertLink(TMenuLink Popup, TBrindorScreen* Entry);
  void DeleteLink(TBrindorScreen* Entry);
  void ClearForwardHistory();
  void Changed();
  void ReportError(const std::string& Text);

  TBrindorScreenStack ScreenBackStack;
  TBrindorScreenStack ScreenForwardStack;
  TScreenFactory fFactory;
  std::vector<TBrindorScreen*> fBackLines;
  std::vector<TBrindorScreen*> fForwardLines;
  std::unique_ptr<INavigationView> fView;
  bool JumpBackwards = false;
  bool InEvent = false;
};

// The registration table of screens: app/ registers a creator per screen code, so the shell
// never knows the screens themselves. A creator makes the frame in the session, with the
// display panel as parent.
class QWidget;
class TBrindorScreenBase;
struct TSessionContext;
using TBrindorScreenCreator = std::function<TBrindorScreenBase*(TSessionContext& Session, QWidget* DisplayPanel)>;

void RegisterScreen(TBrindorScreenCode Code, TBrindorScreenCreator Creator);
void UnregisterScreen(TBrindorScreenCode Code);
bool IsScreenRegistered(TBrindorScreenCode Code);
// The frame of Code in Session with DisplayPanel as parent; nullptr when no creator is
// registered.
TBrindorScreenBase* CreateRegisteredScreen(TBrindorScreenCode Code, TSessionContext& Session, QWidget* DisplayPanel);
