/*
 * Builds the main window, owns the services of a session and turns ribbon commands into screen
 * loads or messages to the current screen. BuildDesign makes the widgets and actions; FormCreate
 * then creates the services in order of dependency and bundles them into the session context that
 * screens and dialogs work with. FormDestroy takes all this apart in a fixed order. Clicks mostly
 * pass through Guarded, which drops a command while another runs, and window messages enter
 * through event; both show exceptions in a message box. A local socket lets a second start find
 * this window and bring it forward.
 */
#include "frm_BrindorMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "cls_BrindorConfiguration.h"
#include "cls_DesktopMessageService.h"
#include "cls_DesktopMail.h"
#include "cls_OutlookMail.h"
#include "cls_DesktopOpener.h"
#include "cls_DesktopShellOpen.h"
#include "cls_LocalSocket.h"
#include "cls_NavigationControls.h"
#include "cls_PrivateTempFolder.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "cls_SpellingAttacher.h"
#include "cls_TembraAppInfo.h"
#include "cls_GridHelper.h"
#include "cls_KavlinGrid.h"
#include "cls_UserDetails.h"
#include "cls_SpellingAttacher.h"
#include "cls_WebApiDesktopUi.h"
#include "dlg_RequestProgress.h"
#include "dlg_ApplicationUpgrades.h"
#include "dlg_AutoCorrectOptions.h"
#include "dlg_BrindorConfig.h"
#include "dlg_ChangePassword.h"
#include "dlg_SpellingOptions.h"
#include "dm_WebApiModule.h"
#include "fam_BrindorScreenBase.h"

// Once set, this function decides alone in closeEvent whether to ask, and the configuration is not
// consulted. It is empty by default.
std::function<bool()> TBrindorMain::PromptOnExitSetting;

namespace {

constexpr const char* FilterMarker = "   *** FILTER ACTIVE ***";

// nearbyint follows the current rounding mode, which by default takes halves to the even
// neighbour: 6.5 gives 6 and 7.5 gives 8.
int RoundToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Deletes the files of the private temporary folder and the folders of single mails
// ("mail-" and six letters, each holding one attachment); other sub-folders stay, failures are
// ignored.
void ClearTempFolder(const TTembraAppInfo* Info) {
  if (!Info) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string folder;
  try {
    // The path lookup may throw. It is caught here because this function also runs from a
    // destructor, where an exception would end the program.
    folder = Info->TempPath();
  } catch (const std::exception&) {
    return;
  }
  // An error of the iteration itself ends the loop, while errors on single entries go to
  // entryError, so one file that cannot be deleted does not keep the rest.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    // is_directory follows links, hence the second test. A link to a folder therefore falls
    // through to remove, which deletes the link and leaves its target alone.
    if (it->is_directory(entryError) && !it->is_symlink(entryError)) {
      const std::string name = it->path().filename().string();
      // Five characters of prefix plus six make 11: "mail-Ab12Cd" is removed with its contents,
      // while "mail-archive" has 12 characters and stays. Just the length and the prefix are
      // tested, not what the last six characters are.
      if (name.size() == 11 && name.rfind("mail-", 0) == 0) fs::remove_all(it->path(), entryError);
      continue;
    }
    fs::remove(it->path(), entryError);
  }
}

QIcon ResourceIcon(const QString& name) {
  if (name.isEmpty()) return {};
  const QString path = QStringLiteral(":/icons/%1.png").arg(name);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

// ---- helpers ----

QImage BuildCursorImage(const QImage& Bitmap, int CursorSize) {
  if (Bitmap.isNull()) return {};
  const QImage source = Bitmap.convertToFormat(QImage::Format_RGB32);
  // The top left pixel names the transparent colour. Every pixel of that colour becomes
  // transparent, also inside the drawing, so the bitmap must not use it for visible parts.
  const QRgb transparent = source.pixel(0, 0);
  QImage canvas = source;
  // Only a bitmap narrower than CursorSize gets a new square canvas; others keep their size. The
  // offset comes from the width and is used on both axes, so a square bitmap is expected. A 20
  // pixel bitmap on a 32 pixel canvas is drawn at 6, 6.
  if (source.width() < CursorSize) {
    canvas = QImage(CursorSize, CursorSize, QImage::Format_RGB32);
    canvas.fill(transparent);
    const int d = RoundToEven((CursorSize - source.width()) / 2.0);
    QPainter painter(&canvas);
    painter.drawImage(d, d, source);
  }
  QImage cursor(canvas.size(), QImage::Format_ARGB32);
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb pixel = canvas.pixel(x, y);
      cursor.setPixel(x, y, pixel == transparent ? qRgba(0, 0, 0, 0) : (pixel | 0xFF000000u));
    }
  return cursor;
}

QRect MoveRectIntoView(const QRect& Window, const std::vector<QRect>& Screens) {
  // Without a known screen there is nothing to measure against, so the window stays as it is.
  if (Screens.empty()) return Window;
  // Touching any screen is enough, so a window that is partly outside stays where the user put it.
  for (const QRect& screen : Screens)
    if (screen.intersects(Window)) return Window;
  // The fallback is the first screen of the list. A 900x640 window at 3000, 100 with a single
  // 800x600 screen at 0, 0 ends up at 0, 0 and is cut to 800x600.
  const QRect& first = Screens.front();
  QRect moved(first.topLeft(), Window.size());
  if (moved.width() > first.width()) moved.setWidth(first.width());
  if (moved.height() > first.height()) moved.setHeight(first.height());
  return moved;
}

// ---- TDisplayPanel ----

TDisplayPanel::TDisplayPanel(QWidget* Parent) : QWidget(Parent) { setObjectName("DisplayPanel"); }

void TDisplayPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Goes over the direct children whether they are visible or not, so a hidden screen already has
  // the right size when it is shown.
  for (QObject* child : children())
    if (auto* frame = qobject_cast<TBrindorScreenBase*>(child)) frame->setGeometry(rect());
}

// ---- TBrindorMain ----

TBrindorMain::TSessionObjects::TSessionObjects() = default;

// Needed besides FormDestroy: when FormCreate throws, the destructor of the window does not run,
// but this one does. After a normal FormDestroy it finds null pointers and does nothing.
TBrindorMain::TSessionObjects::~TSessionObjects() { Release(); }

void TBrindorMain::TSessionObjects::Release() {
  // After the window manager, so every screen and editor that used them is gone.
  Context.reset();
  ShellOpen.reset();
  Mail.reset();
  DesktopOpener.reset();
  // The grid helper holds a pointer to GridConfig and callbacks with raw pointers into the
  // configuration, so it has to go before Configuration. For the same kind of reason the attacher
  // goes before the spell checker and WebApi before WebApiUi.
  GridHelper.reset();
  SpellingAttacher.reset();
  SpellChecker.reset();
  Configuration.reset();
  UserDetails.reset();
  WebApi.reset();
  WebApiUi.reset();
  // This plain pointer may refer to OwnMessages, so it is cleared first. ShowMessage then sees
  // null and returns IDCANCEL.
  Messages = nullptr;
  OwnMessages.reset();
  // Last, as the temporary folder is emptied through it.
  ClearTempFolder(AppInfo.get());
  AppInfo.reset();
}

TBrindorMain::TBrindorMain(IMessageService* Messages, QWidget* Parent) : QMainWindow(Parent) {
  // The design has to come first, because FormCreate hands its panel, actions and menus to the
  // window manager and sets the state of the ribbon.
  BuildDesign();
  FormCreate(Messages);
}

TBrindorMain::~TBrindorMain() { FormDestroy(); }

QAction* TBrindorMain::NewAction(const char* Name, const QString& Caption, const QString& Icon,
                                 void (TBrindorMain::*Handler)()) {
  auto* action = new QAction(ResourceIcon(Icon), Caption, this);
  action->setObjectName(QString::fromLatin1(Name));
  action->setToolTip(Caption);
  // With a null handler the action stays unconnected, which is how Home, Back and Forward are
  // created.
  if (Handler) connect(action, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
  return action;
}

void TBrindorMain::BuildDesign() {
  setObjectName("TBrindorMain");
  setWindowTitle(ApplicationTitle);
  setMinimumSize(450, 500);
  resize(921, 640);
  QFont designFont(QStringLiteral("Tahoma"));
  designFont.setPointSize(8);
  setFont(designFont);

  BrindorBarManager = new TBarManager(this);
  BrindorBarManager->setObjectName("BrindorBarManager");

  mnu_Print = NewAction("mnu_Print", tr("Print"), "print", &TBrindorMain::mnu_PrintClick);
  mnu_PrintPreview = NewAction("mnu_PrintPreview", tr("Print Preview"), "printpreview", &TBrindorMain::mnu_PrintPreviewClick);
  mnu_Exit = NewAction("mnu_Exit", tr("Exit"), "exit", &TBrindorMain::mnu_ExitClick);
  // Home, Back and Forward belong to the window manager.
  mnu_ScreenHome = NewAction("mnu_ScreenHome", tr("Home"), "home", nullptr);
  mnu_ScreenBack = NewAction("mnu_ScreenBack", tr("Back"), "back", nullptr);
  mnu_ScreenForward = NewAction("mnu_ScreenForward", tr("Forward"), "forward", nullptr);
  mnu_ScreenToday = NewAction("mnu_ScreenToday", tr("Today"), "today", &TBrindorMain::mnu_ScreenTodayClick);
  mnu_ScreenAlert = NewAction("mnu_ScreenAlert", tr("Alert"), "alert", &TBrindorMain::mnu_ScreenAlertClick);
  mnu_ScreenDates = NewAction("mnu_ScreenDates", tr("Dates"), "dates", &TBrindorMain::mnu_ScreenDatesClick);
  mnu_ScreenGraph = NewAction("mnu_ScreenGraph", tr("Graph"), "graph", &TBrindorMain::mnu_ScreenGraphClick);
  mnu_ScreenSearch = NewAction("mnu_ScreenSearch", tr("Search"), "search", &TBrindorMain::mnu_ScreenSearchClick);
  mnu_ScreenLocation = NewAction("mnu_ScreenLocation", tr("Location"), "location", &TBrindorMain::mnu_ScreenLocationClick);
  mnu_Configure = NewAction("mnu_Configure", tr("Configure"), "configure", &TBrindorMain::mnu_ConfigureClick);
  mnu_UserChangePassword = NewAction("mnu_UserChangePassword", tr("Change Password"), "password",
                                     &TBrindorMain::mnu_UserChangePasswordClick);
  mnu_PrintSetup = NewAction("mnu_PrintSetup", tr("Page Setup"), "pagesetup", &TBrindorMain::mnu_PrintSetupClick);
  mnu_ScreenRefresh = NewAction("mnu_ScreenRefresh", tr("Refresh Data"), "refresh", &TBrindorMain::mnu_ScreenRefreshClick);
  mnu_DataFilter = NewAction("mnu_DataFilter", tr("Data Filter"), "datafilter", &TBrindorMain::mnu_DataFilterClick);
  mnu_CheckForUpdates = NewAction("mnu_CheckForUpdates", tr("Check For Updates"), "updates",
                                  &TBrindorMain::mnu_CheckForUpdatesClick);
  mnu_SpellCheckingOptions = NewAction("mnu_SpellCheckingOptions", tr("Spelling Options"), "spelling",
                                       &TBrindorMain::mnu_SpellCheckingOptionsClick);
  mnu_SpellingAutoCorrect = NewAction("mnu_SpellingAutoCorrect", tr("Auto Correct Options"), "autocorrect",
                                      &TBrindorMain::mnu_SpellingAutoCorrectClick);

  // Both menus are left empty here. FormCreate passes them to the window manager together with the
  // Back and Forward actions they belong to.
  PopupBackMenu = new QMenu(this);
  PopupBackMenu->setObjectName("PopupBackMenu");
  PopupForwardMenu = new QMenu(this);
  PopupForwardMenu->setObjectName("PopupForwardMenu");

  BarNavigation = BrindorBarManager->AddToolbar("BarNavigation", tr("Navigation"));
  BarNavigation->AddItem(mnu_ScreenHome);
  BarNavigation->AddItem(mnu_ScreenBack, false, false, PopupBackMenu);
  BarNavigation->AddItem(mnu_ScreenForward, false, false, PopupForwardMenu);
  BarNavigation->AddItem(mnu_ScreenToday, true, true);
  BarNavigation->AddItem(mnu_ScreenAlert, true);
  BarNavigation->AddItem(mnu_ScreenDates, true, true);
  BarNavigation->AddItem(mnu_ScreenGraph, true);
  BarNavigation->AddItem(mnu_ScreenSearch, true, true);
  BarNavigation->AddItem(mnu_ScreenLocation, true);

  BarAdmin = BrindorBarManager->AddToolbar("BarAdmin", tr("Admin"));
  BarAdmin->AddItem(mnu_DataFilter, true);
  BarAdmin->AddItem(mnu_Configure);
  BarAdmin->AddItem(mnu_UserChangePassword);
  BarAdmin->AddItem(mnu_CheckForUpdates);
  BarAdmin->AddItem(mnu_SpellCheckingOptions);
  BarAdmin->AddItem(mnu_SpellingAutoCorrect);

  RibbonBar = new TRibbonBar(this);
  RibbonNavigation = RibbonBar->AddTab(tr("General"));
  RibbonNavigation->setObjectName("RibbonNavigation");
  RibbonNavigation->AddGroup(BarNavigation);
  RibbonNavigation->AddGroup(BarAdmin);
  // The quick-access bar: Back, Refresh Data, Print.
  RibbonBar->QuickAccessToolbar()->setObjectName("BarCommon");
  // These are the same action objects as on the ribbon and in the application menu, so enabling or
  // disabling one shows in all places at once.
  RibbonBar->QuickAccessToolbar()->addAction(mnu_ScreenBack);
  RibbonBar->QuickAccessToolbar()->addAction(mnu_ScreenRefresh);
  RibbonBar->QuickAccessToolbar()->addAction(mnu_Print);

  dxBarApplicationMenu1 = new QMenu(this);
  dxBarApplicationMenu1->setObjectName("dxBarApplicationMenu1");
  dxBarApplicationMenu1->addAction(mnu_ScreenHome);
  dxBarApplicationMenu1->addSeparator();
  dxBarApplicationMenu1->addAction(mnu_Print);
  dxBarApplicationMenu1->addAction(mnu_PrintPreview);
  dxBarApplicationMenu1->addAction(mnu_PrintSetup);
  dxBarApplicationMenu1->addSeparator();
  dxBarApplicationMenu1->addAction(mnu_Configure);
  dxBarApplicationMenu1->addSeparator();
  dxBarApplicationMenu1->addAction(mnu_Exit);
  RibbonBar->SetApplicationMenu(dxBarApplicationMenu1);
  // Puts the ribbon where QMainWindow would otherwise show its menu bar.
  setMenuWidget(RibbonBar);

  DisplayPanel = new TDisplayPanel(this);
  setCentralWidget(DisplayPanel);

  auto* status = new QStatusBar(this);
  status->setObjectName("dxRibbonStatusBar1");
  DataStatusMessage = new QLabel(status);
  DataStatusMessage->setObjectName("DataStatusMessage");
  DataStatusMessage->setMinimumWidth(200);
  DataStatusMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DataProgress = new QProgressBar(status);
  DataProgress->setObjectName("DataProgress");
  // QProgressBar replaces %p with the percentage. It stands outside tr so that a translation
  // cannot lose it.
  DataProgress->setFormat(tr("Receiving Data:") + " %p%");
  DataProgress->setVisible(false);
  StatusBar_Space = new QLabel(status);
  StatusBar_Space->setObjectName("StatusBar_Space");
  status->addWidget(DataStatusMessage);
  status->addWidget(DataProgress);
  status->addWidget(StatusBar_Space, 1);
  // The keyboard states cannot be read on every platform: the panel shows their names.
  auto* keyboard = new QLabel(QStringLiteral("CAPS  NUM  SCRL  INS"), status);
  keyboard->setObjectName("KeyboardState");
  keyboard->setEnabled(false);
  status->addPermanentWidget(keyboard);
  setStatusBar(status);
}

// The order of the steps follows what each one needs: whatever the context refers to must exist
// before it is built, and the first screen can load only after that. An exception from here leaves
// the constructor.
void TBrindorMain::FormCreate(IMessageService* Messages) {
  TSessionObjects& o = fObjects;
  o.AppInfo = std::make_unique<TTembraAppInfo>(this, "app.tembra.orvexreport-desktop", "Orvex Report/");
  // A service passed by the caller is used but not owned. Otherwise the window makes its own, and
  // OwnMessages keeps it alive while Messages points to it.
  if (!Messages) {
    o.OwnMessages = std::make_unique<TDesktopMessageService>(this);
    Messages = o.OwnMessages.get();
  }
  o.Messages = Messages;
  o.DesktopOpener = std::make_unique<TDesktopOpener>();
  o.Mail = std::make_unique<TDesktopMail>();
  o.ShellOpen = std::make_unique<TDesktopShellOpen>();
  // The desktop's mail program says only when it ends that it could not open the message.
  o.Mail->Failed = [this] { ShowErrorMessage("No mail program could open the message."); };
  o.WebApiUi = std::make_unique<TWebApiDesktopUi>(this, *o.Messages);
  o.WebApiUi->CenterDialog = [this](QWidget* dialog) { CenterDialogToMainWindow(dialog); };
  // Looked up at each call and not captured once, because the address is not known until a user
  // has logged on.
  o.WebApiUi->CurrentEMailAddress = [this] {
    return fObjects.UserDetails ? fObjects.UserDetails->EMailAddress : std::string();
  };
  o.WebApi = std::make_unique<TWebApiDataModule>(TWebApiSettings::Load(), o.AppInfo->IsParamSet("noSSL"),
                                                 o.AppInfo->IsParamSet("debugGUI"), *o.Messages, o.WebApiUi.get());
  // Keeps a raw pointer to AppInfo, which holds because Release resets AppInfo after WebApi.
  o.WebApi->ApplicationId = [info = o.AppInfo.get()] { return info->AppId(); };
  // A request still running after a moment says so over the window, with Cancel; the window
  // owns the box.
  o.WebApi->SetRequestProgress(new TRequestProgressBox(this));
  o.UserDetails = std::make_unique<TBrindorUserDetails>();
  o.Configuration = std::make_unique<TBrindorConfiguration>();
  // Needs the configuration created just above, where the placement is stored.
  ApplyStoredPlacement();
  ApplyingProgramUpdates = false;
  ApplicationExiting = false;
  // The caption has to begin with ApplicationTitle, since AskRunningClientToRestore recognises a
  // running client by that prefix. It is kept apart from the title so that each logon can build
  // its caption from it afresh.
  fVersionCaption = std::string(ApplicationTitle) + " (Version: " +
                    TTembraAppInfo::GetVersionString(FromQ(QCoreApplication::applicationFilePath())) + ")";
  setWindowTitle(ToQ(fVersionCaption));
  CreateCursorFromResource(1, "QUERYACTIVE");
  CreateCursorFromResource(2, "EMAILSEND");
  AddBarcodeFont();
  LoadSpellingDictionaries();
  // The window manager and the context need each other. The manager gets a function that fetches
  // the context when it is wanted, as the context can be built only once the manager exists.
  WindowManager = CreateWindowManager([this] { return fObjects.Context.get(); }, DisplayPanel, mnu_ScreenBack,
                                      mnu_ScreenForward, mnu_ScreenHome, PopupBackMenu, PopupForwardMenu);
  WindowManager->OnError = [this](const std::string& text) { ShowErrorMessage(text); };
  WindowManager->OnClearMainInEventFlag = [this] { ClearInEventFlag(); };
  o.GridHelper = std::make_unique<TGridHelper>(&GridStyles);
  o.GridHelper->SetMessageTarget(WindowManager.get());
  o.GridHelper->SetLookSettings(&o.Configuration->GridConfig);
  o.GridHelper->SetScreenPrinting([this] {
    // Each link of this chain may be missing: no window manager, no current screen, or a screen
    // without a form. All of these count as not printing.
    const TBrindorScreen* current = WindowManager ? WindowManager->GetCurrentScreen() : nullptr;
    return current && current->DisplayForm() && current->DisplayForm()->ScreenPrinting();
  });
  {
    // List exports and e-mail attachments reach the user's settings, the temporary folder, the
    // message boxes and the mail layer through the helper's environment.
    TGridExportEnvironment& env = o.GridHelper->ExportEnvironment();
    env.ShowFileError = [this](const std::string& text) { ShowMessage(text, "File Error", MB_OK | MB_ICONINFORMATION); };
    env.TempPath = [info = o.AppInfo.get()] { return info->TempPath(); };
    env.AttachmentFormat = [config = o.Configuration.get()] {
      // Any setting other than HTML, CSV or PDF gives an XLSX attachment. The setting is read at
      // each export, so a change applies without a restart.
      switch (config->GridConfig.EMailAttachmentType) {
        case attachHTML: return gefHTML;
        case attachCSV: return gefCSV;
        case attachPDF: return gefPDF;
        default: return gefXLSX;
      }
    };
    env.ExpandOnSend = [config = o.Configuration.get()] { return config->GridConfig.ExpandOnSend; };
    env.MailFile = [mail = o.Mail.get()](const std::string& path, const std::string& subject) {
      EMailFileWithOutlook(*mail, path, subject);
    };
  }
  // The services dereferenced here must all exist by now, including the spell checker and attacher
  // made in LoadSpellingDictionaries, so a new service has to be created above this point.
  // UserDetails goes in as the pointer itself, and users of the context test it for null.
  o.Context = std::make_unique<TSessionContext>(TSessionContext{.WebApi = *o.WebApi,
                                                                .AppInfo = *o.AppInfo,
                                                                .UserDetails = o.UserDetails,
                                                                .Configuration = *o.Configuration,
                                                                .GridHelper = *o.GridHelper,
                                                                .GridStyles = GridStyles,
                                                                .SpellChecker = *o.SpellChecker,
                                                                .SpellingAttacher = *o.SpellingAttacher,
                                                                .WindowManager = *WindowManager,
                                                                .Messages = *o.Messages,
                                                                .DesktopOpener = *o.DesktopOpener,
                                                                .MainFrame = *this,
                                                                .Mail = *o.Mail,
                                                                .ShellOpen = *o.ShellOpen});
  // The data filter dialog, kept for the whole run; it makes its calls through the context.
  if (const TDataFilterCreator& createDataFilter = RegisteredDataFilterCreator()) {
    // The creator takes the context by reference, so this has to follow its construction. The
    // context gets a bare pointer, while o.DataFilter stays the owner.
    o.DataFilter = createDataFilter(*o.Context, this);
    o.Context->DataFilter = o.DataFilter.get();
  }
  // Hides the navigation tab, the quick-access bar and the application button until
  // UMLogonComplete shows them.
  SetBeforeLogonRibbon(false);
  LastEditState = false;
  InClickEvent = false;
  // Started only after the services and the window manager are in place, so a request from outside
  // meets a window that can answer it.
  StartControlSocket();
  if (IsScreenRegistered(Screen_Logon)) WindowManager->LoadScreen(Screen_Logon, NilGuid);
}

void TBrindorMain::FormDestroy() {
  // The socket goes first: nobody may reach a window that is being taken apart.
  fControlSocket.reset();
  // Has to run before Release, which deletes the configuration that does the saving.
  SaveStoredPlacement();
  // The data filter goes before the window manager; screens see that it is gone.
  if (fObjects.Context) fObjects.Context->DataFilter = nullptr;
  fObjects.DataFilter.reset();
  WindowManager.reset();
  // Then the grid helper and the application-wide objects in reverse order of creation, the
  // temporary files and the application information.
  fObjects.Release();
}

void TBrindorMain::ApplyStoredPlacement() {
  const TWindowPlacement placement = fObjects.Configuration->LoadStartupSetings();
  switch (placement.State) {
    case TWindowPlacement::psNormal: {
      setWindowState(Qt::WindowNoState);
      QRect frame = geometry();
      // Each value is optional, and a missing one keeps the designed position or size.
      if (placement.Top) frame.moveTop(*placement.Top);
      if (placement.Left) frame.moveLeft(*placement.Left);
      if (placement.Width) frame.setWidth(*placement.Width);
      if (placement.Height) frame.setHeight(*placement.Height);
      // Finds the right edge of the desktop. QRect::right is left + width - 1, hence the + 1: a
      // desktop 1920 wide gives 1920. A stored left of 1920 or more is moved to 2, while 1919
      // stays.
      int desktopWidth = 0;
      for (QScreen* screen : QGuiApplication::screens())
        desktopWidth = std::max(desktopWidth, screen->virtualGeometry().right() + 1);
      if (desktopWidth > 0 && frame.left() >= desktopWidth) frame.moveLeft(2);
      move(frame.topLeft());
      resize(frame.size());
      break;
    }
    // A window closed while minimised opens in the normal state. No coordinates are stored for
    // that case, so it takes the designed ones.
    case TWindowPlacement::psMinimised: setWindowState(Qt::WindowNoState); break;
    case TWindowPlacement::psMaximised: setWindowState(Qt::WindowMaximized); break;
    default: break;
  }
  // Runs for every state. It also covers what the check on the left edge misses, such as a window
  // below or above all screens.
  EnsureOnScreen();
}

void TBrindorMain::SaveStoredPlacement() {
  // There is no configuration if the start failed early, and then there is nothing to save to.
  if (!fObjects.Configuration) return;
  TWindowPlacement placement;
  // Qt can report both flags for a maximised window that was minimised. The order of the tests
  // stores such a window as minimised.
  if (windowState() & Qt::WindowMinimized) {
    placement.State = TWindowPlacement::psMinimised;
  } else if (windowState() & Qt::WindowMaximized) {
    placement.State = TWindowPlacement::psMaximised;
  } else {
    placement.State = TWindowPlacement::psNormal;
    // pos includes the window frame while width and height do not. That matches what move and
    // resize expect in ApplyStoredPlacement, so the window does not drift by the frame at each
    // start.
    placement.Top = pos().y();
    placement.Left = pos().x();
    placement.Width = width();
    placement.Height = height();
  }
  // This runs from the destructor, so an exception must not get out.
  try {
    fObjects.Configuration->SaveStartupSettings(placement);
  } catch (const std::exception&) {
    // Not reported: the next start keeps the designed placement.
  }
}

void TBrindorMain::LoadSpellingDictionaries() {
  TSessionObjects& o = fObjects;
  o.SpellChecker = std::make_unique<TSpellChecker>();
  // Set before the dictionaries are loaded, so the callback is already in place for that load. The
  // reference o names the member fObjects and not a local object, so the capture stays valid after
  // this method returns.
  o.SpellChecker->OnBusy = [&o](bool Busy) {
    if (!o.AppInfo) return;
    if (Busy)
      o.AppInfo->ShowHourGlassCursor();
    else
      o.AppInfo->ShowDefaultCursor();
  };
  o.SpellChecker->LoadSpellingDictionaries(o.AppInfo->DataPath());
  // A user dictionary that is skipped is said once; the client starts all the same.
  if (!o.SpellChecker->UserDictionaryProblem().empty())
    o.Messages->ShowMessage(o.SpellChecker->UserDictionaryProblem(), "", MB_OK | MB_ICONWARNING);
  o.SpellingAttacher = std::make_unique<TSpellingAttacher>(*o.SpellChecker, *o.Messages);
}

void TBrindorMain::CreateCursorFromResource(int CursorIndex, const QString& ResourceName) {
  const QImage bitmap(QStringLiteral(":/cursors/%1.bmp").arg(ResourceName));
  // A missing bitmap gives a null image and stops the start with an exception, unlike a missing
  // barcode font, which AddBarcodeFont lets pass.
  if (bitmap.isNull()) throw std::runtime_error("The cursor bitmap " + FromQ(ResourceName) + " is missing.");
  constexpr int CursorSize = 32;
  const QImage image = BuildCursorImage(bitmap, CursorSize);
  fObjects.AppInfo->RegisterCursor(CursorIndex, QCursor(QPixmap::fromImage(image)));
}

void TBrindorMain::AddBarcodeFont() {
  QFile font(QStringLiteral(":/fonts/BARCODEFONT.ttf"));
  BarcodeFontHandle = 0;
  if (!font.open(QIODevice::ReadOnly)) return;
  const int id = QFontDatabase::addApplicationFontFromData(font.readAll());
  // Qt numbers fonts from 0 and returns -1 on failure. Adding one frees 0 to mean that there is no
  // font: id 0 becomes 1, and -1 becomes 0.
  BarcodeFontHandle = id >= 0 ? id + 1 : 0;
}

void TBrindorMain::StartControlSocket() {
  TLocalSocketServer::THandlers handlers;
  handlers.Identify = [this] {
    TClientIdentity identity;
    // Sent and not posted, because the answer needs the result that event writes into the message.
    identity.Id = static_cast<uint32_t>(SendMessageTo(this, UM_IDENTIFY));
    identity.Caption = FromQ(windowTitle());
    identity.Class = metaObject()->className();
    identity.Pid = static_cast<int64_t>(::getpid());
    return identity;
  };
  // Posted, so the socket handler does not wait for the window to come forward.
  handlers.Restore = [this] { PostMessageTo(this, UM_RESTOREAPPLICATION); };
  handlers.Quit = [this](int code) {
    // The updater's quit: no question, no screen is asked.
    ApplicationExiting = true;
    QCoreApplication::exit(code);
  };
  fControlSocket = std::make_unique<TLocalSocketServer>(std::move(handlers));
  fControlSocket->Listen(ControlSocketPath());
}

// Works without fObjects and uses the same folder name as AppInfo, so a second start arrives at
// the path on which the running client listens.
std::string TBrindorMain::ControlSocketPath() {
  return LocalSocket::SocketPathIn(PrivateTempFolder::Path("Orvex Report/"));
}

bool TBrindorMain::AskRunningClientToRestore() {
  std::string path;
  try {
    path = ControlSocketPath();
  } catch (const std::exception&) {
    return false;  // the start-up reports the folder
  }
  const auto identity = LocalSocket::Identify(path, 2000);
  // Both the id and the title must fit before the other client is asked to come forward. Only the
  // start of the title is compared, ignoring case, because the version, the logon name and the
  // filter marker follow it.
  if (!identity || identity->Id != OrvexClientId ||
      QString::fromStdString(identity->Caption).startsWith(ApplicationTitle, Qt::CaseInsensitive) == false)
    return false;
  return LocalSocket::Restore(path, 2000);
}

// The argument tells whether a user is logged on: false hides the ribbon parts, true shows them
// and brings the navigation tab to the front.
void TBrindorMain::SetBeforeLogonRibbon(bool LoggedOn) {
  RibbonBar->SetTabVisible(RibbonNavigation, LoggedOn);
  RibbonBar->SetQuickAccessVisible(LoggedOn);
  RibbonBar->SetApplicationButtonVisible(LoggedOn);
  if (LoggedOn) RibbonBar->SetActiveTab(RibbonNavigation);
}

void TBrindorMain::EnsureOnScreen() {
  std::vector<QRect> screens;
  // The primary screen goes in first, because MoveRectIntoView falls back on the first entry. The
  // loop below then leaves it out.
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens.push_back(screen->availableGeometry());
  const QRect frame = frameGeometry();
  const QRect moved = MoveRectIntoView(frame, screens);
  if (moved != frame) {
    move(moved.topLeft());
    // resize takes the size without the frame, so the frame's share is subtracted. With an outer
    // size of 816x639 around 800x600, a new outer size of 800x600 gives resize(784, 561).
    if (moved.size() != frame.size()) resize(moved.size() - (frame.size() - size()));
  }
}

void TBrindorMain::CenterDialogToMainWindow(QWidget* Dialog) const {
  if (!Dialog) return;
  const QPoint outer = frameGeometry().topLeft();
  // With the window top at 100, a height of 640 and a dialog 300 high, the dialog is placed at 100
  // + 320 - 150 = 270.
  const int top = outer.y() + RoundToEven(height() / 2.0 - Dialog->height() / 2.0);
  const int left = outer.x() + RoundToEven(width() / 2.0 - Dialog->width() / 2.0);
  Dialog->move(left, top);
}

int TBrindorMain::ShowMessage(const std::string& MessageString, const std::string& CaptionString, unsigned Flags) {
  // Before the service exists (a failing start) the caller reports the error itself.
  return fObjects.Messages ? fObjects.Messages->ShowMessage(MessageString, CaptionString, Flags) : IDCANCEL;
}

int TBrindorMain::ShowFormattedMessage(const std::string& Format, const std::vector<TFormatArg>& Args,
                                       const std::string& CaptionString, unsigned Flags) {
  return ShowMessage(FormatText(Format, Args), CaptionString, Flags);
}

void TBrindorMain::ShowErrorMessage(const std::string& Text) { ShowMessage(Text, "", MB_OK | MB_ICONERROR); }

void TBrindorMain::ClearTempFiles() { ClearTempFolder(fObjects.AppInfo.get()); }

// ---- messages ----

bool TBrindorMain::event(QEvent* Event) {
  const int message = TMessageEvent::MessageOf(Event);
  // Zero means an ordinary Qt event. The cast below is valid only after this test.
  if (message == 0) return QMainWindow::event(Event);
  auto* m = static_cast<TMessageEvent*>(Event);
  // The handlers run inside Reported because an exception must not travel through Qt's event
  // delivery. A message without a case is ignored but still counts as handled.
  Reported([&] {
    switch (message) {
      case UM_LOGONCOMPLETE: UMLogonComplete(); break;
      case UM_APPLYINGUPDATES: UMApplyingUpdates(); break;
      case UM_SHOWALERTS: UMShowAlerts(); break;
      case UM_RESTOREAPPLICATION: UMRestoreApplication(); break;
      case UM_IDENTIFY: m->Result = UMIdentify(); break;
      default: break;
    }
  });
  return true;
}

void TBrindorMain::UMLogonComplete() {
  // Once an update is being applied, a logon that completes late opens no screen.
  if (ApplyingProgramUpdates) return;
  DeleteOldUpgrader();
  SetBeforeLogonRibbon(true);
  if (fObjects.DataFilter) {
    // The filter is read and loaded before the caption is set and the Today screen is opened, so
    // both start out with it in place.
    fObjects.DataFilter->ReadModuleData();
    fObjects.DataFilter->LoadDataFilter();
  }
  const TBrindorUserDetails* user = fObjects.UserDetails.get();
  // From its parts: a later logon names its own user only.
  BaseCaption = fVersionCaption + " Logon Id:  " + (user ? user->UserName : std::string());
  UpdateCaptionFilterMarker();
  WindowManager->LoadScreen(Screen_Today, NilGuid);
}

void TBrindorMain::UpdateCaptionFilterMarker() {
  const bool filterActive = fObjects.DataFilter && fObjects.DataFilter->FilterActive();
  // The title is rebuilt from BaseCaption each time, so the marker goes away with the filter and
  // is never added twice.
  setWindowTitle(ToQ(filterActive ? BaseCaption + FilterMarker : BaseCaption));
}

void TBrindorMain::DeleteOldUpgrader() {
  std::string folder = FromQ(QCoreApplication::applicationDirPath());
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::error_code ec;
  // This overload reports through ec and does not throw, so a file that is absent or cannot be
  // deleted does not disturb the logon.
  std::filesystem::remove(folder + "TembraUpgrade.exe", ec);
}

// Sent when the upgrade dialog reports success. From then on UMLogonComplete returns at once;
// nothing after the start clears the flag.
void TBrindorMain::UMApplyingUpdates() { ApplyingProgramUpdates = true; }

// Goes through the guarded click handler, so the message has no effect while another guarded
// command is running.
void TBrindorMain::UMShowAlerts() { mnu_ScreenAlertClick(); }

void TBrindorMain::UMRestoreApplication() {
  // showNormal would also undo a maximised window, so it is used only when the window is
  // minimised.
  if (isMinimized()) {
    showNormal();
  } else {
    show();
    raise();
  }
  activateWindow();
}

intptr_t TBrindorMain::UMIdentify() { return static_cast<intptr_t>(OrvexClientId); }

// ---- closing ----

void TBrindorMain::closeEvent(QCloseEvent* Event) {
  // The conditional operator binds last: without an override the configuration must exist and ask
  // for the prompt, so no configuration means no question.
  const bool prompt =
      PromptOnExitSetting ? PromptOnExitSetting() : fObjects.Configuration && fObjects.Configuration->PromptOnExit;
  if (!ApplicationExiting && prompt) {
    if (ShowMessage("Are you sure you want to exit Orvex Report?", "", MB_YESNO | MB_ICONQUESTION) != IDYES) {
      // ApplicationExiting stays false on this path, so the next attempt to close asks again.
      Event->ignore();
      return;
    }
  }
  ApplicationExiting = true;
  Event->accept();
}

// ---- ribbon commands ----

void TBrindorMain::Reported(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  } catch (...) {
    // Catches what does not derive from std::exception, which carries no text to show.
    ShowErrorMessage("unknown error");
  }
}

void TBrindorMain::Guarded(const std::function<void()>& Work) {
  // The flag is held until Work and a possible error box are finished. Commands clicked meanwhile
  // are dropped, not queued.
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  Reported(Work);
}

void TBrindorMain::mnu_ScreenTodayClick() { Guarded([this] { WindowManager->LoadScreen(Screen_Today, NilGuid); }); }
void TBrindorMain::mnu_ScreenAlertClick() { Guarded([this] { WindowManager->LoadScreen(Screen_Alerts, NilGuid); }); }
void TBrindorMain::mnu_ScreenDatesClick() {
  Guarded([this] { WindowManager->LoadScreen(Screen_ReportByDate, NilGuid); });
}
void TBrindorMain::mnu_ScreenGraphClick() { Guarded([this] { WindowManager->LoadScreen(Screen_Graph, NilGuid); }); }
void TBrindorMain::mnu_ScreenSearchClick() { Guarded([this] { WindowManager->LoadScreen(Screen_Search, NilGuid); }); }
void TBrindorMain::mnu_ScreenLocationClick() {
  Guarded([this] { WindowManager->LoadScreen(Screen_Location, NilGuid); });
}
// Refresh and the print commands are left to the current screen; a list screen handles them in
// ScreenMessage. The zero passed here is not the value that skips CloseQuery, so the screen may
// still refuse a refresh.
void TBrindorMain::mnu_ScreenRefreshClick() { Guarded([this] { WindowManager->PostMessageToForm(UM_REFRESHDATA, 0, 0); }); }
void TBrindorMain::mnu_PrintClick() { Guarded([this] { WindowManager->PostMessageToForm(UM_PRINT, 0, 0); }); }
void TBrindorMain::mnu_PrintPreviewClick() { Guarded([this] { WindowManager->PostMessageToForm(UM_PRINTPREVIEW, 0, 0); }); }
void TBrindorMain::mnu_PrintSetupClick() { Guarded([this] { WindowManager->PostMessageToForm(UM_PAGESETUP, 0, 0); }); }

void TBrindorMain::mnu_DataFilterClick() {
  Guarded([this] {
    // A dialog that is missing or was cancelled leaves both the caption and the screens as they
    // are.
    if (!fObjects.DataFilter || !fObjects.DataFilter->Execute()) return;
    UpdateCaptionFilterMarker();
    // Every screen is marked for refresh and the current one refreshes now.
    WindowManager->GlobalRefresh();
  });
}

void TBrindorMain::mnu_ConfigureClick() {
  Guarded([this] {
    TBrindorConfigDialog dialog(Session(), this);
    CenterDialogToMainWindow(&dialog);
    if (dialog.exec() == QDialog::Accepted) WindowManager->GlobalRefresh();
  });
}

void TBrindorMain::mnu_UserChangePasswordClick() {
  Guarded([this] {
    TChangePassword dialog(Session(), this);
    CenterDialogToMainWindow(&dialog);
    dialog.exec();
  });
}

void TBrindorMain::mnu_CheckForUpdatesClick() {
  // Not guarded. Asks the service about this program's own file, then offers what is newer.
  fObjects.AppInfo->ShowQueryCursor();
  auto request = fObjects.WebApi->CreateApiCall(1, "appconfig-update", "CheckForUpdates", rtPost);
  // The list holds one entry, the file name of the program without its folder.
  request->SetRequestParam("fileList", TJson::array({FromQ(QFileInfo(QCoreApplication::applicationFilePath()).fileName())}));
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    // The normal cursor has to be back before the dialog opens below. OnComplete sets it once
    // more, which does no harm.
    fObjects.AppInfo->ShowDefaultCursor();
    TUpgradeEnvironment environment = TUpgradeEnvironment::Desktop();
    environment.IncludeBetas = fObjects.Configuration->AutoUpgrade == udEnabledWithBeta;
    TApplicationUpgrades dialog(Session(), std::move(environment), this);
    fObjects.AppInfo->CenterToMainForm(&dialog);
    // Without a reply the dialog gets a null list. A true result sets ApplyingProgramUpdates by
    // way of the message.
    if (dialog.CheckForUpdates(reply ? Json::Arr(*reply, "versionData") : nullptr, true))
      SendMessageTo(this, UM_APPLYINGUPDATES);
  };
  request->OnComplete = [this](THttpDataRequest&) { fObjects.AppInfo->ShowDefaultCursor(); };
  request->CallApi();
}

void TBrindorMain::mnu_SpellCheckingOptionsClick() {
  Guarded([this] {
    TSpellingOptionsDialog dialog(*fObjects.SpellChecker, *fObjects.Messages, this);
    dialog.exec();
  });
}

void TBrindorMain::mnu_SpellingAutoCorrectClick() {
  Guarded([this] {
    TAutoCorrectOptionsDialog dialog(*fObjects.SpellChecker, this);
    dialog.exec();
  });
}

// close leads to closeEvent, so the exit question applies here too. The guard stays held while it
// is open, and other guarded commands do nothing.
void TBrindorMain::mnu_ExitClick() { Guarded([this] { close(); }); }
