#pragma once
// The client's one main window. Its creation builds every application-wide object in a fixed
// order, hands them to the screens as one session context, and opens the logon screen; it owns
// the ribbon, the display panel in which the window manager shows one screen at a time, and the
// control socket through which the updater and a second start reach the client. Its
// destruction frees everything in reverse and empties the private temporary folder.
//
// A step of the creation that fails throws out of the constructor, and whatever it had built
// is freed again: the caller reports the error and ends the program; no half-built window is
// ever shown.

#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cls_GridStyles.h"
#include "cls_Messages.h"
#include "cls_Ribbon.h"
#include "cls_SessionContext.h"
#include "cls_WindowManager.h"
#include "iface_BrindorMainFrame.h"
#include "iface_DataFilter.h"
#include "iface_MessageService.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class TBrindorConfiguration;
class TBrindorUserDetails;
class TDesktopOpener;
class TDesktopShellOpen;
class TDesktopMail;
class TGridHelper;
class TLocalSocketServer;
class TSpellChecker;
class TSpellingAttacher;
class TTembraAppInfo;
class TWebApiDataModule;
class TWebApiDesktopUi;

// The cursor image of a bitmap whose top-left pixel marks transparency: centred on a canvas
// of CursorSize when narrower, with that colour made transparent.
QImage BuildCursorImage(const QImage& Bitmap, int CursorSize);

// Where a window whose rectangle meets none of the screens is moved: to the top-left of the
// first screen, shrunk to fit it. A rectangle that meets a screen is kept.
QRect MoveRectIntoView(const QRect& Window, const std::vector<QRect>& Screens);

// The display panel: every screen frame is its child and fills it.
class TDisplayPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TDisplayPanel(QWidget* Parent);

 protected:
  void resizeEvent(QResizeEvent* Event) override;
};

class TBrindorMain : public QMainWindow, public IBrindorMainFrame {
  Q_OBJECT

 public:
  // The styles of every grid; they outlive the grid helper that reads them.
  TGridStyles GridStyles;

 private:
  // The application-wide objects, created by FormCreate in this order and freed by Release in
  // reverse: at shutdown, and when the creation fails half-way. Declared before every other
  // member but the styles, so the window manager and its screens always go first.
  struct TSessionObjects {
    TSessionObjects();
    ~TSessionObjects();
    void Release();

    std::unique_ptr<TTembraAppInfo> AppInfo;
    std::unique_ptr<IMessageService> OwnMessages;
    IMessageService* Messages = nullptr;
    std::unique_ptr<TDesktopOpener> DesktopOpener;
    std::unique_ptr<TWebApiDesktopUi> WebApiUi;
    std::unique_ptr<TWebApiDataModule> WebApi;
    std::unique_ptr<TBrindorUserDetails> UserDetails;
    std::unique_ptr<TBrindorConfiguration> Configuration;
    std::unique_ptr<TSpellChecker> SpellChecker;
    std::unique_ptr<TSpellingAttacher> SpellingAttacher;
    std::unique_ptr<TGridHelper> GridHelper;
    std::unique_ptr<TDesktopMail> Mail;
    std::unique_ptr<TDesktopShellOpen> ShellOpen;
    std::unique_ptr<TSessionContext> Context;
    // Freed first at shutdown; the program registers its creator.
    std::unique_ptr<IDataFilter> DataFilter;
  } fObjects;

 public:
  // Messages is where the window's and the screens' message boxes go; none: the desktop boxes
  // over this window. A given service outlives the window.
  explicit TBrindorMain(IMessageService* Messages = nullptr, QWidget* Parent = nullptr);
  ~TBrindorMain() override;

  // What screens and dialogs are handed; complete once the window is built.
  TSessionContext& Session() const { return *fObjects.Context; }

  // The components other parts read.
  TBarManager* BrindorBarManager = nullptr;
  TRibbonBar* RibbonBar = nullptr;
  TRibbonTab* RibbonNavigation = nullptr;
  TBarToolbar* BarNavigation = nullptr;
  TBarToolbar* BarAdmin = nullptr;
  TDisplayPanel* DisplayPanel = nullptr;
  QMenu* PopupBackMenu = nullptr;
  QMenu* PopupForwardMenu = nullptr;
  QMenu* dxBarApplicationMenu1 = nullptr;
  QLabel* DataStatusMessage = nullptr;
  QProgressBar* DataProgress = nullptr;
  QLabel* StatusBar_Space = nullptr;

  QAction* mnu_Print = nullptr;
  QAction* mnu_PrintPreview = nullptr;
  QAction* mnu_PrintSetup = nullptr;
  QAction* mnu_Exit = nullptr;
  QAction* mnu_ScreenHome = nullptr;
  QAction* mnu_ScreenBack = nullptr;
  QAction* mnu_ScreenForward = nullptr;
  QAction* mnu_ScreenRefresh = nullptr;
  QAction* mnu_ScreenToday = nullptr;
  QAction* mnu_ScreenAlert = nullptr;
  QAction* mnu_ScreenDates = nullptr;
  QAction* mnu_ScreenGraph = nullptr;
  QAction* mnu_ScreenSearch = nullptr;
  QAction* mnu_ScreenLocation = nullptr;
  QAction* mnu_Configure = nullptr;
  QAction* mnu_UserChangePassword = nullptr;
  QAction* mnu_DataFilter = nullptr;
  QAction* mnu_CheckForUpdates = nullptr;
  QAction* mnu_SpellCheckingOptions = nullptr;
  QAction* mnu_SpellingAutoCorrect = nullptr;

  std::string BaseCaption;
  bool ApplyingProgramUpdates = false;
  bool LastEditState = false;
  bool InClickEvent = false;
  // The memory font's handle; 0 when adding it failed.
  int BarcodeFontHandle = 0;
  bool ApplicationExiting = false;
  std::unique_ptr<TBrindorWindowManager> WindowManager;

  // The spell checker and what brings it to the text widgets; null until start-up loads the
  // dictionaries.

  void ClearInEventFlag() { InClickEvent = false; }
  // Centres Dialog by this window's outer position and client size.
  void CenterDialogToMainWindow(QWidget* Dialog) const;
  // A message box through the session's message service, with the text, caption (the
  // application's title when empty) and MB_ flags; answers the ID of the button pressed.
  int ShowMessage(const std::string& MessageString, const std::string& CaptionString, unsigned Flags);
  int ShowFormattedMessage(const std::string& Format, const std::vector<TFormatArg>& Args,
                           const std::string& CaptionString, unsigned Flags);
  // An error the user must see, in a plain error box under the application's title.
  void ShowErrorMessage(const std::string& Text);
  // Deletes the files of the private temporary folder; failures are ignored.
  void ClearTempFiles();
  // Moves the window into view when its rectangle meets no screen.
  void EnsureOnScreen();
  // Writes this workstation's values: the window placement and the remembered user name.
  // Failures are not reported.
  void SaveStoredPlacement() override;

  // What the screens reach of the window (IBrindorMainFrame).
  TBarManager* MainBarManager() override { return BrindorBarManager; }
  TRibbonBar* MainRibbon() override { return RibbonBar; }
  QWidget* MainWindow() override { return this; }
  void CenterDialog(QWidget* Dialog) override { CenterDialogToMainWindow(Dialog); }

  // Where the control socket of this user's client is.
  static std::string ControlSocketPath();
  // Asks a client already running for this user to come to the front. True when one did:
  // this start then ends without a window.
  static bool AskRunningClientToRestore();

  // Replaces the "Prompt on exit" setting of the configuration (tests).
  static std::function<bool()> PromptOnExitSetting;

  // The ribbon commands.
  void mnu_ScreenTodayClick();
  void mnu_ScreenAlertClick();
  void mnu_ScreenDatesClick();
  void mnu_ScreenGraphClick();
  void mnu_ScreenSearchClick();
  void mnu_ScreenLocationClick();
  void mnu_ScreenRefreshClick();
  void mnu_PrintClick();
  void mnu_PrintPreviewClick();
  void mnu_PrintSetupClick();
  void mnu_DataFilterClick();
  void mnu_ConfigureClick();
  void mnu_UserChangePasswordClick();
  void mnu_CheckForUpdatesClick();
  void mnu_SpellCheckingOptionsClick();
  void mnu_SpellingAutoCorrectClick();
  void mnu_ExitClick();

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildDesign();
  void FormCreate(IMessageService* Messages);
  void FormDestroy();
  void CreateCursorFromResource(int CursorIndex, const QString& ResourceName);
  void AddBarcodeFont();
  void LoadSpellingDictionaries();
  void StartControlSocket();
  void SetBeforeLogonRibbon(bool LoggedOn);
  void ApplyStoredPlacement();
  void UpdateCaptionFilterMarker();

  void UMLogonComplete();
  void UMApplyingUpdates();
  void UMShowAlerts();
  void UMRestoreApplication();
  intptr_t UMIdentify();
  void DeleteOldUpgrader();

  // Runs a ribbon command inside the InClickEvent guard; its failure is reported.
  void Guarded(const std::function<void()>& Work);
  void Reported(const std::function<void()>& Work);
  QAction* NewAction(const char* Name, const QString& Caption, const QString& Icon, void (TBrindorMain::*Handler)());

  std::unique_ptr<TLocalSocketServer> fControlSocket;
  // The caption as start-up made it, with the version: every logon builds its caption from
  // this, never from the caption as it stands.
  std::string fVersionCaption;
};
