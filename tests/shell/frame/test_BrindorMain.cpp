// The main window, built offscreen: its ribbon before and after logon, its messages, the
// guarded ribbon commands, prompting on exit, and the helpers it offers the other parts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cls_BrindorConfiguration.h"
#include "cls_DesktopOpener.h"
#include "RecordingMessageService.h"
#include "cls_GridHelper.h"
#include "cls_LocalSocket.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "cls_TembraAppInfo.h"
#include "cls_UserDetails.h"
#include "fam_BrindorScreenBase.h"
#include "dlg_RequestProgress.h"
#include "dm_WebApiModule.h"
#include "frm_BrindorMain.h"

namespace fs = std::filesystem;

namespace {

// A screen that merges one toolbar into the main ribbon, as the real screens do.
class TPlainScreen : public TBrindorScreenBase {
 public:
  // The window builds its screens itself through the registered factories, so the caption is the
  // only thing a test passes in; it also becomes the caption of the ribbon tab.
  TPlainScreen(TSessionContext& session, QWidget* parent, const std::string& caption)
      : TBrindorScreenBase(session, parent) {
    fCaption = caption;
    fBars.AddToolbar("BarActions", "Actions")->AddItem(new QAction("Act", &fBars), true);
  }
  void MergeToolbars() override {
    MenuTracker->MergeBars(&fBars, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(), ToQ(fCaption),
                           "");
  }
  // Stands in for a screen whose data cannot be loaded, to test how the window deals with an
  // exception while a screen opens.
  void OpenQueries() override {
    if (ThrowInOpen) throw std::runtime_error("the service is not reachable");
  }
  // Static because a test has no hold on the screens the window creates. The values outlive each
  // window, so SetUp has to reset them.
  static inline bool ThrowInOpen = false;
  static inline std::vector<int> Messages;

 protected:
  // Records only the message codes, in order of arrival and over all screens together.
  void ScreenMessage(TMessageEvent& message) override { Messages.push_back(message.Message); }

 private:
  TBarManager fBars;
};

// Tests register the screens they need, then call Build. The order matters for the logon screen,
// which the window opens during its construction if one is registered.
class BrindorMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlainScreen::ThrowInOpen = false;
    TPlainScreen::Messages.clear();
  }
  // The window goes first, while its screens' factories are still registered. The exit setting and
  // the screen registry are global and would otherwise carry over into the next test.
  void TearDown() override {
    Main.reset();
    TBrindorMain::PromptOnExitSetting = nullptr;
    for (TBrindorScreenCode code : {Screen_Logon, Screen_Today, Screen_Alerts}) UnregisterScreen(code);
  }
  void Register(TBrindorScreenCode code, const std::string& caption) {
    // The factory runs later, when the window opens the screen, so it holds its own copy of the
    // caption.
    RegisterScreen(code, [caption](TSessionContext& session, QWidget* parent) {
      return new TPlainScreen(session, parent, caption);
    });
  }
  // The window's boxes are recorded and answered by Messages.
  void Build() {
    Main = std::make_unique<TBrindorMain>(&Messages);
    Main->show();
  }
  // Gives an empty text when no screen is open, so a test can compare without checking for null.
  std::string Current() const {
    TBrindorScreen* screen = Main->WindowManager->GetCurrentScreen();
    return screen ? screen->DisplayForm()->Caption() : std::string();
  }

  // Declared before Main, which holds a pointer to it, so the service outlives the window.
  TRecordingMessageService Messages;
  std::vector<TRecordingMessageService::TBox>& Boxes = Messages.Boxes;
  std::unique_ptr<TBrindorMain> Main;
};

// Checks the wiring by address: the session handed to the screens must refer to this window and to
// its own objects, not to copies.
TEST_F(BrindorMainTest, BuildsTheWindowAndTheApplicationObjects) {
  Build();
  TSessionContext& session = Main->Session();
  // The session the screens get reaches this window and its objects.
  EXPECT_EQ(&session.MainFrame, static_cast<IBrindorMainFrame*>(Main.get()));
  EXPECT_EQ(session.MainFrame.MainWindow(), Main.get());
  EXPECT_EQ(&session.WindowManager, Main->WindowManager.get());
  EXPECT_EQ(&session.GridStyles, &Main->GridStyles);
  EXPECT_EQ(&session.Messages, &Messages);
  // The re-logon names the application from its information, the one source of the id.
  ASSERT_TRUE(session.WebApi.ApplicationId);
  EXPECT_EQ(session.WebApi.ApplicationId(), session.AppInfo.AppId());
  EXPECT_EQ(session.AppInfo.AppId(), "app.tembra.orvexreport-desktop");
  // A slow request shows its box with Cancel over this window.
  auto* progress = dynamic_cast<TRequestProgressBox*>(session.WebApi.RequestProgress());
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->parentWidget(), Main.get());
  EXPECT_FALSE(progress->isVisible());
  // Web addresses go to the desktop's own programs.
  EXPECT_TRUE(dynamic_cast<TDesktopOpener*>(&session.DesktopOpener));
  EXPECT_STREQ(Main->metaObject()->className(), "TBrindorMain");
  EXPECT_EQ(Main->objectName(), "TBrindorMain");
  EXPECT_TRUE(Main->windowTitle().startsWith("Orvex Report (Version: ")) << FromQ(Main->windowTitle());
  EXPECT_TRUE(session.AppInfo.MainForm() == Main.get() && session.UserDetails);
  // The grid helper reads the configuration's look settings.
  EXPECT_EQ(&session.GridHelper.LookSettings(), &session.Configuration.GridConfig);
  // The spelling dictionaries are written to the data folder and loaded at start-up.
  TSpellChecker& spelling = session.SpellChecker;
  ASSERT_TRUE(spelling.Loaded());
  EXPECT_EQ(spelling.DictionaryPath(), session.AppInfo.DataPath() + "en_GB.dic");
  EXPECT_TRUE(spelling.IsCorrect("colour"));
  EXPECT_FALSE(spelling.IsCorrect("color"));
  EXPECT_EQ(Main->minimumSize(), QSize(450, 500));
  // Before logon only the status bar is reachable.
  EXPECT_TRUE(Main->RibbonBar->VisibleTabCaptions().empty());
  // isVisibleTo asks whether the bar would show if its ancestor did, so the result does not depend
  // on the offscreen window's own state.
  EXPECT_FALSE(Main->RibbonBar->QuickAccessToolbar()->isVisibleTo(Main->RibbonBar));
  EXPECT_FALSE(Main->RibbonBar->ApplicationButtonVisible());
  EXPECT_FALSE(Main->DataProgress->isVisibleTo(Main.get()));
  // The General tab holds the navigation and admin groups.
  ASSERT_EQ(Main->RibbonNavigation->Groups().size(), 2u);
  EXPECT_EQ(Main->RibbonNavigation->Groups()[0]->CaptionText(), "Navigation");
  EXPECT_EQ(Main->RibbonNavigation->Groups()[1]->CaptionText(), "Admin");
  EXPECT_TRUE(Main->RibbonNavigation->Groups()[1]->ButtonFor(Main->mnu_SpellingAutoCorrect));
  EXPECT_EQ(Main->RibbonBar->QuickAccessToolbar()->actions(),
            (QList<QAction*>{Main->mnu_ScreenBack, Main->mnu_ScreenRefresh, Main->mnu_Print}));
  // UM_IDENTIFY is sent, not posted, because the answer is the return value of the handler.
  EXPECT_EQ(SendMessageTo(Main.get(), UM_IDENTIFY), static_cast<intptr_t>(OrvexClientId));
  // The query and sending-mail cursors are registered.
  session.AppInfo.ShowQueryCursor();
  ASSERT_TRUE(QApplication::overrideCursor());
  // BitmapCursor is the shape Qt reports for a cursor made from a picture, so this tells the
  // registered cursor from a standard wait cursor.
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  session.AppInfo.ShowDefaultCursor();
  EXPECT_TRUE(Boxes.empty());

  // Freed with the window.
  const QPointer<TSpellChecker> spellingAfter(&spelling);
  Main.reset();
  EXPECT_TRUE(spellingAfter.isNull());
}

// The logon message is posted and runs only when the queue is delivered. It opens Today, leaves
// the logon screen as the one step on the back stack, puts the user into the caption and makes the
// ribbon visible.
TEST_F(BrindorMainTest, LogonScreenThenLogonCompleteOpensToday) {
  Register(Screen_Logon, "Logon");
  Register(Screen_Today, "Today");
  Build();
  EXPECT_EQ(Main->WindowManager->GetCurrentScreen()->ScreenCode(), Screen_Logon);
  Main->Session().UserDetails->UserName = "ann@example.com";
  const std::string caption = FromQ(Main->windowTitle());
  PostMessageTo(Main.get(), UM_LOGONCOMPLETE);
  QCoreApplication::sendPostedEvents(Main.get());
  EXPECT_EQ(Current(), "Today");
  EXPECT_EQ(Main->WindowManager->BackStack().Count(), 1);
  EXPECT_EQ(FromQ(Main->windowTitle()), caption + " Logon Id:  ann@example.com");
  // BaseCaption has to hold the user as well, because it is the text the window title is built
  // from.
  EXPECT_EQ(Main->BaseCaption, caption + " Logon Id:  ann@example.com");
  EXPECT_EQ(Main->RibbonBar->VisibleTabCaptions(), (std::vector<QString>{"General", "Today"}));
  EXPECT_EQ(Main->RibbonBar->ActiveTab()->Caption(), "Today");
  EXPECT_TRUE(Main->RibbonBar->ApplicationButtonVisible());
}

// The user name must replace the previous one. Appending to the current title would pass for the
// first logon and name two users after the second, so the test logs on three times.
TEST_F(BrindorMainTest, EveryLogonBuildsTheCaptionFromItsPartsAndNamesOnlyItsUser) {
  Register(Screen_Logon, "Logon");
  Register(Screen_Today, "Today");
  Build();
  const std::string caption = FromQ(Main->windowTitle());
  ASSERT_EQ(caption.find("Logon Id"), std::string::npos);
  // Three logons, two users; each logon replaces the user details, as the logon screen does.
  for (const std::string user : {"abaker", "cdavies", "abaker"}) {
    auto details = std::make_unique<TBrindorUserDetails>();
    details->UserName = user;
    Main->Session().UserDetails = std::move(details);
    SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
    EXPECT_EQ(FromQ(Main->windowTitle()), caption + " Logon Id:  " + user);
    EXPECT_EQ(Main->BaseCaption, caption + " Logon Id:  " + user);
  }
  // Only the last user is named.
  EXPECT_EQ(FromQ(Main->windowTitle()).find("cdavies"), std::string::npos);
}

// Once updates are being applied the logon message has no effect, so no further screen opens while
// the program is about to be replaced.
TEST_F(BrindorMainTest, ApplyingUpdatesStopsTheAfterLogonWork) {
  Register(Screen_Logon, "Logon");
  Register(Screen_Today, "Today");
  Build();
  SendMessageTo(Main.get(), UM_APPLYINGUPDATES);
  SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
  EXPECT_EQ(Current(), "Logon");
  EXPECT_TRUE(Main->RibbonBar->VisibleTabCaptions().empty() ||
              Main->RibbonBar->VisibleTabCaptions() == std::vector<QString>{"Logon"});
}

// The print and refresh commands post their message to the current screen, so it arrives after the
// menu handler has returned and the guard is cleared.
TEST_F(BrindorMainTest, RibbonCommandsAreGuardedAndPostToTheCurrentScreen) {
  Register(Screen_Today, "Today");
  Register(Screen_Alerts, "Alerts");
  Build();
  Main->mnu_ScreenToday->trigger();
  EXPECT_EQ(Current(), "Today");
  TPlainScreen::Messages.clear();
  Main->mnu_Print->trigger();
  Main->mnu_PrintPreview->trigger();
  Main->mnu_PrintSetup->trigger();
  Main->mnu_ScreenRefresh->trigger();
  EXPECT_TRUE(TPlainScreen::Messages.empty());  // posted: they run after the handler
  QCoreApplication::sendPostedEvents();
  // Delivery keeps the order of the clicks, and each command has its own message code.
  EXPECT_EQ(TPlainScreen::Messages, (std::vector<int>{UM_PRINT, UM_PRINTPREVIEW, UM_PAGESETUP, UM_REFRESHDATA}));

  // While a guarded handler runs (a dialog is open), Alerts does nothing.
  Main->InClickEvent = true;
  SendMessageTo(Main.get(), UM_SHOWALERTS);
  EXPECT_EQ(Current(), "Today");
  Main->InClickEvent = false;
  SendMessageTo(Main.get(), UM_SHOWALERTS);
  EXPECT_EQ(Current(), "Alerts");
  EXPECT_FALSE(Main->InClickEvent);
}

// An exception in a guarded command ends in one message box, and the guard must be cleared on that
// path too; if it stayed set, every later guarded command would be ignored.
TEST_F(BrindorMainTest, FailuresAreReportedAndClearTheGuard) {
  Register(Screen_Today, "Today");
  Register(Screen_Alerts, "Alerts");
  Build();
  Main->mnu_ScreenToday->trigger();
  TPlainScreen::ThrowInOpen = true;
  Main->mnu_ScreenAlert->trigger();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("the service is not reachable"), std::string::npos);
  EXPECT_EQ(Boxes[0].Caption, "Orvex Report");
  EXPECT_EQ(Boxes[0].Flags, MB_OK | MB_ICONERROR);
  EXPECT_FALSE(Main->InClickEvent);
  // A screen that fails to open does not take the place of the current one.
  EXPECT_EQ(Current(), "Today");
  // A screen this build does not have.
  Main->mnu_ScreenGraph->trigger();
  EXPECT_EQ(Boxes.size(), 2u);
  EXPECT_FALSE(Main->InClickEvent);
  TPlainScreen::ThrowInOpen = false;
  // The same command works once the failure is over, so the failed attempt left nothing behind
  // that blocks the screen.
  Main->mnu_ScreenAlert->trigger();
  EXPECT_EQ(Current(), "Alerts");
}

TEST_F(BrindorMainTest, ConfigureChangePasswordAndSpellingAreModalAndGuarded) {
  Register(Screen_Today, "Today");
  Build();
  Main->mnu_ScreenToday->trigger();
  // Empties the queue before clearing the record, so messages left from opening Today are not
  // mistaken for a refresh caused by a dialog.
  QCoreApplication::sendPostedEvents();
  TPlainScreen::Messages.clear();
  for (QAction* command : {Main->mnu_Configure, Main->mnu_UserChangePassword, Main->mnu_SpellCheckingOptions,
                           Main->mnu_SpellingAutoCorrect}) {
    bool guardedWhileOpen = false;
    QString dialogClass;
    // Queued before the command, the timer fires inside the dialog's own event loop, notes the
    // guard and closes the dialog. Capturing locals by reference works because trigger returns
    // only after the dialog has closed.
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        guardedWhileOpen = Main->InClickEvent;
        dialogClass = dialog->metaObject()->className();
        dialog->reject();
      }
    });
    command->trigger();
    EXPECT_TRUE(guardedWhileOpen) << FromQ(command->text());
    EXPECT_FALSE(Main->InClickEvent);
    // Stays empty when no modal dialog was found, so a command that opens nothing fails here.
    EXPECT_FALSE(dialogClass.isEmpty()) << FromQ(command->text());
  }
  // Cancelled: no screen is asked to refresh.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(TPlainScreen::Messages.empty());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(BrindorMainTest, PromptOnExitIsHonoured) {
  Build();
  EXPECT_TRUE(Main->close());  // the setting is off: no question
  EXPECT_TRUE(Boxes.empty());
  Main->show();
  // The first close was accepted, so the exit flag is cleared and the window shown again to let
  // the same object be closed a second time.
  Main->ApplicationExiting = false;
  Main->Session().Configuration.PromptOnExit = true;
  Messages.Answers = {IDNO};
  // Answering No makes close return false and leaves the window open; only Yes lets it go.
  EXPECT_FALSE(Main->close());
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(Main->isVisible());
  Messages.Answers = {IDYES};
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Boxes.size(), 2u);
}

// The socket file is tied to the window's lifetime: it exists once the window is built and is
// removed with it, so no stale path is left behind.
TEST_F(BrindorMainTest, ControlSocketAnswersWhileTheWindowLives) {
  Build();
  const std::string path = TBrindorMain::ControlSocketPath();
  EXPECT_TRUE(fs::exists(path));
  Main.reset();
  EXPECT_FALSE(fs::exists(path));
}

// Loose files are deleted and folders kept, with one exception: a folder made for a single mail
// goes together with its content. The temp folder itself stays, as later code writes into it.
TEST_F(BrindorMainTest, ClearTempFilesKeepsFoldersAndTheFolderItself) {
  Build();
  const std::string temp = Main->Session().AppInfo.TempPath();
  // The path ends with a separator, so names are simply appended. The temporary stream closes at
  // the end of the statement, before the clean-up runs.
  std::ofstream(temp + "attachment.pdf") << "x";
  fs::create_directories(temp + "sub");
  std::ofstream(temp + "sub/kept.txt") << "x";
  // A single mail's folder goes with its attachment.
  fs::create_directories(temp + "mail-a1B2c3");
  std::ofstream(temp + "mail-a1B2c3/Report.pdf") << "x";
  Main->ClearTempFiles();
  EXPECT_FALSE(fs::exists(temp + "attachment.pdf"));
  EXPECT_TRUE(fs::exists(temp + "sub/kept.txt"));
  EXPECT_FALSE(fs::exists(temp + "mail-a1B2c3"));
  EXPECT_TRUE(fs::exists(temp));
  // Destroying the window runs the same clean-up, so a file left at exit does not stay on disk.
  std::ofstream(temp + "left.doc") << "x";
  Main.reset();
  EXPECT_FALSE(fs::exists(temp + "left.doc"));
  // The clean-up leaves ordinary folders alone, so the test removes its own.
  fs::remove_all(temp + "sub");
}

TEST_F(BrindorMainTest, CenterDialogToMainWindowUsesTheClientSize) {
  Build();
  Main->move(100, 50);
  // The odd width and height put both results on a half: rounding half up would give 311 across,
  // and cutting off would give 219 down, so the pair fits only rounding to even.
  Main->resize(921, 640);
  QDialog dialog;
  dialog.resize(300, 201);
  Main->CenterDialogToMainWindow(&dialog);
  const QPoint outer = Main->frameGeometry().topLeft();
  // 640 / 2 - 201 / 2 = 219.5 rounds to 220 (even); 921 / 2 - 150 = 310.5 rounds to 310.
  EXPECT_EQ(dialog.pos(), QPoint(outer.x() + 310, outer.y() + 220));
}

TEST_F(BrindorMainTest, ShowFormattedMessageFormatsFirst) {
  Build();
  Messages.Answers = {IDYES};
  // The whole number is passed as int64_t and the text as std::string, matching %d and %s in
  // order. The chosen answer comes back as the result of the call.
  EXPECT_EQ(Main->ShowFormattedMessage("The server responded %d, %s.", {int64_t{500}, std::string("Internal Error")},
                                       "Caption", MB_YESNO),
            IDYES);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "The server responded 500, Internal Error.");
  EXPECT_EQ(Boxes[0].Caption, "Caption");
}

TEST_F(BrindorMainTest, StoredPlacementOffEveryScreenIsMovedIntoView) {
  {
    // The placement is saved in its own scope before Build, because the window reads the stored
    // settings while it is constructed.
    TBrindorConfiguration configuration;
    configuration.SaveStartupSettings({TWindowPlacement::psNormal, 40000, 30000, 800, 600});
  }
  Build();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Only an overlap with the screen is required, since the final position depends on the screen
  // the test runs on.
  EXPECT_TRUE(screen.intersects(Main->frameGeometry())) << Main->x() << "," << Main->y();
}

TEST(BrindorMainDesktop, WithoutAGivenServiceTheBoxesAreDesktopBoxesOverTheWindow) {
  TBrindorMain main;
  main.show();
  QWidget* parent = nullptr;
  // The box blocks ShowMessage, so the timer has to be set before the call. The ASSERT inside
  // leaves only the lambda, not the test.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    parent = box->parentWidget();
    EXPECT_EQ(box->windowTitle(), "Orvex Report");
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(main.Session().Messages.ShowMessage("Are you sure?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Having the main window as parent is what keeps the box in front of it.
  EXPECT_EQ(parent, &main);
}

// ---- helpers ----

TEST(CursorImage, TopLeftColourIsTransparentAndNarrowBitmapsAreCentred) {
  // The bitmap is 24 wide and the cursor 32, so it is moved by (32 - 24) / 2 = 4 on both axes and
  // the black pixel lands on (5, 5). The colour at the top left, here magenta, becomes
  // transparent, as does the added border.
  QImage bitmap(24, 24, QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  bitmap.setPixel(1, 1, qRgb(0, 0, 0));
  const QImage cursor = BuildCursorImage(bitmap, 32);
  ASSERT_EQ(cursor.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(cursor.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(cursor.pixel(5, 5)), 255);  // (1, 1) moved by 4
  EXPECT_EQ(qAlpha(cursor.pixel(1, 1)), 0);
  // A requested size below the bitmap's own does not shrink it, and an empty image stays empty.
  const QImage same = BuildCursorImage(bitmap, 16);
  EXPECT_EQ(same.size(), QSize(24, 24));
  EXPECT_TRUE(BuildCursorImage(QImage(), 32).isNull());
}

TEST(MoveRectIntoView, OnlyWindowsOffEveryScreenMove) {
  // The second screen covers x from 1920 to 3199 and y from 0 to 1023. A window at (3000, 900)
  // still overlaps it by 200 by 124 pixels and so is left where it is.
  const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  EXPECT_EQ(MoveRectIntoView(QRect(100, 100, 800, 600), screens), QRect(100, 100, 800, 600));
  EXPECT_EQ(MoveRectIntoView(QRect(3000, 900, 800, 600), screens), QRect(3000, 900, 800, 600));  // partly on
  EXPECT_EQ(MoveRectIntoView(QRect(5000, 100, 800, 600), screens), QRect(0, 0, 800, 600));
  // A window that has to move goes to the first screen's corner and is cut to its size: 2500 by
  // 1500 becomes 1920 by 1080. With no screens known the rectangle comes back unchanged.
  EXPECT_EQ(MoveRectIntoView(QRect(-3000, -3000, 2500, 1500), screens), QRect(0, 0, 1920, 1080));
  EXPECT_EQ(MoveRectIntoView(QRect(5000, 100, 800, 600), {}), QRect(5000, 100, 800, 600));
}

}  // namespace

namespace {

// A data filter that answers from its fields and notes what the window asked of it.
class TFakeDataFilter : public IDataFilter {
 public:
  // Static because the window creates the filter through the registered factory and owns it; the
  // tests steer it and read its calls from outside.
  static inline std::vector<std::string> Calls;
  static inline bool Active = false;
  static inline bool Accept = false;
  static inline bool ChooseOnInExecute = false;
  void ReadModuleData() override { Calls.push_back("ReadModuleData"); }
  void LoadDataFilter() override { Calls.push_back("LoadDataFilter"); }
  bool FilterActive() const override { return Active; }
  const TJson& SearchSettings() const override { return fSettings; }
  bool Execute() override {
    Calls.push_back("Execute");
    // Flips the status before the answer is given, as a user does who changes the filter and then
    // presses Cancel.
    if (ChooseOnInExecute) Active = !Active;
    return Accept;
  }

 private:
  TJson fSettings;
};

class BrindorMainDataFilterTest : public BrindorMainTest {
 protected:
  void SetUp() override {
    BrindorMainTest::SetUp();
    TFakeDataFilter::Calls.clear();
    TFakeDataFilter::Active = false;
    TFakeDataFilter::Accept = false;
    TFakeDataFilter::ChooseOnInExecute = false;
    // Registered before Build, because the window asks for its filter while it is constructed.
    RegisterDataFilter([](TSessionContext&, QWidget*) -> std::unique_ptr<IDataFilter> {
      return std::make_unique<TFakeDataFilter>();
    });
    Register(Screen_Logon, "Logon");
    Register(Screen_Today, "Today");
    Build();
  }
  void TearDown() override {
    // The base class destroys the window, and with it the filter, before the factory is taken
    // away.
    BrindorMainTest::TearDown();
    RegisterDataFilter(nullptr);
  }
  bool Marked() const { return FromQ(Main->windowTitle()).ends_with("   *** FILTER ACTIVE ***"); }
  // Counts over all screens, which shows a refresh that was sent twice.
  int Refreshes() const {
    return static_cast<int>(std::count(TPlainScreen::Messages.begin(), TPlainScreen::Messages.end(), UM_REFRESHDATA));
  }
};

TEST_F(BrindorMainDataFilterTest, LogonLoadsTheFilterAndTheCaptionFollowsIt) {
  ASSERT_NE(Main->Session().DataFilter, nullptr);
  TFakeDataFilter::Active = true;
  SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
  // The module data has to be read before the saved filter is loaded, and both happen on logon,
  // not when the window is built.
  EXPECT_EQ(TFakeDataFilter::Calls, (std::vector<std::string>{"ReadModuleData", "LoadDataFilter"}));
  EXPECT_TRUE(Marked());
  TFakeDataFilter::Active = false;
  // The second logon finds the filter off and must drop the mark, so the caption is built anew and
  // not extended.
  SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
  EXPECT_FALSE(Marked());
}

TEST_F(BrindorMainDataFilterTest, OkMarksTheCaptionAndRefreshesCancelDoesNothing) {
  SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
  ASSERT_EQ(Current(), "Today");
  // Logon itself may leave messages in the queue; delivering and discarding them makes the counts
  // below start at 0.
  QCoreApplication::sendPostedEvents();
  TPlainScreen::Messages.clear();

  // Cancel: even a status chosen and then cancelled leaves the caption and the screens alone.
  TFakeDataFilter::ChooseOnInExecute = true;
  Main->mnu_DataFilter->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Refreshes(), 0);

  TFakeDataFilter::ChooseOnInExecute = false;
  TFakeDataFilter::Accept = true;
  // The status flipped by the cancelled run is still on, so OK now marks the caption, and the
  // current screen is asked to refresh exactly once.
  Main->mnu_DataFilter->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Refreshes(), 1);
}

TEST_F(BrindorMainDataFilterTest, WithoutARegisteredFilterTheWindowWorksAsBefore) {
  // The window built by SetUp still has a filter, so it is replaced by one built after the factory
  // was removed. Logon and the menu command must both cope with the null DataFilter, without a
  // message box.
  Main.reset();
  RegisterDataFilter(nullptr);
  Build();
  EXPECT_EQ(Main->Session().DataFilter, nullptr);
  SendMessageTo(Main.get(), UM_LOGONCOMPLETE);
  EXPECT_EQ(Current(), "Today");
  EXPECT_FALSE(Marked());
  Main->mnu_DataFilter->trigger();
  EXPECT_TRUE(Boxes.empty());
}

}  // namespace
