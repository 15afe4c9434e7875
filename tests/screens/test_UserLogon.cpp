// The logon screen in a small session built offscreen, its web calls answered by a scripted
// loopback server: the focus rule, empty fields, the layout, the reply handled step by step,
// its failures, password reset, the terms document and leaving.
#include <gtest/gtest.h>

#include "ModalTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <map>
#include <optional>

#include "LogonTestSupport.h"
#include "ScriptedHttpServer.h"
#include "TestFolders.h"
#include "cls_VersionBlock.h"
#include "dlg_ApplicationUpgrades.h"
#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_JsonHelpers.h"
#include "cls_QtText.h"
#include "cls_TemplateDictionary.h"
#include "cls_UserDetails.h"
#include "dlg_ChangePassword.h"
#include "dlg_PasswordReset.h"
#include "fam_UserLogon.h"

using namespace LogonTest;
using SessionTest::LoopbackSettings;

namespace {

std::string LogonReply(const std::string& roles, const std::string& templates = "[]",
                       const std::string& more = "") {
  // The pieces are joined as raw JSON. roles is one comma-separated text, templates a whole array,
  // and more goes in just before the closing brace, so it must begin with a comma. One test relies
  // on the token's place at the start of the reply.
  return R"({"apiToken":"tok-1","SessionId":42,"userInfo":{"userId":7,"userName":"abaker","fullName":"Ann Baker",)"
         R"("eMailAddress":"ann@example.com","tembraUser":false,"applicationRoles":")" +
         roles + R"(","sharedAccount":false,"extraInfo":""},"templateList":)" + templates + more + "}";
}

// Fixture for the logon screen against the scripted server. Settings a test wants found at start
// must be stored before Build, and replies queued before LogOn.
class UserLogonTest : public TLogonScreenTest {
 protected:
  // The module talks plain HTTP to the scripted server.
  void Build() { BuildSession(LoopbackSettings(Server.Port()), true); }
  // The session's frame stands in for the main window, so focus, closing and dialog parents are
  // checked on it.
  QWidget* MainWindow() const { return &Session->Frame; }
  // Goes through the button, so the request, any dialogs and the handling of the reply are over
  // when it returns. Only the posted completion is left, and it runs with the next
  // sendPostedEvents.
  void LogOn(const QString& user, const QString& password) {
    Logon()->editUserName->setText(user);
    Logon()->editPassword->setText(password);
    Logon()->btnLogon->click();
  }

  TScriptedHttpServer Server;
};

TEST_F(UserLogonTest, DesignTextsAndTheMergedLogonTab) {
  Build();
  TUserLogon* logon = Logon();
  // The screen is used through this pointer from here on, so the test stops if there is none.
  ASSERT_TRUE(logon);
  EXPECT_EQ(logon->WelcomeLabel->text(), "Welcome to Orvex Report");
  EXPECT_EQ(logon->lblUserName->text(), "User Name:");
  EXPECT_EQ(logon->lblPassword->text(), "Password:");
  EXPECT_EQ(logon->chkSaveUsername->text(), "Remember Username");
  EXPECT_EQ(logon->btnLogon->text(), "Logon");
  EXPECT_EQ(logon->btnCancel->text(), "Cancel");
  EXPECT_EQ(logon->editPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(logon->lblOrvexTerms->text(),
            "By proceeding to use this Orvex Portal you accept the Orvex Portal Terms of Access available on our "
            "website.");
  // The label works as a link, and the hand cursor is what tells the user so.
  EXPECT_EQ(logon->lblOrvexTerms->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(logon->lblOrvexTerms->wordWrap());
  // Before logon the ribbon shows the screen's own tab only.
  EXPECT_EQ(Session->Frame.Ribbon->VisibleTabCaptions(), (std::vector<QString>{"Logon"}));
  TRibbonTab* tab = Session->Frame.Ribbon->FindTab("Logon");
  ASSERT_TRUE(tab);
  // Stops here if the group is missing, as the lines below index it.
  ASSERT_EQ(tab->Groups().size(), 1u);
  EXPECT_EQ(tab->Groups()[0]->CaptionText(), "Logon");
  EXPECT_TRUE(tab->Groups()[0]->ButtonFor(logon->mnu_ResetPassword));
  EXPECT_TRUE(tab->Groups()[0]->ButtonFor(logon->mnu_Exit));
  EXPECT_EQ(logon->mnu_ResetPassword->text(), "Reset Password");
  EXPECT_EQ(logon->mnu_Exit->text(), "Exit Brindor");
  EXPECT_EQ(logon->mnu_Exit->toolTip(), "Exit Brindor");
}

TEST_F(UserLogonTest, RememberedUserNamePutsTheFocusInThePassword) {
  {
    // The inner block ends this object before Build, which writes the values out for the screen to
    // read.
    QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
    registry.setValue("Save Username", 1);
    registry.setValue("Default Username", "ann@example.com");
  }
  Build();
  EXPECT_EQ(Logon()->editUserName->text(), "ann@example.com");
  EXPECT_TRUE(Logon()->chkSaveUsername->isChecked());
  // The focus is looked at after the posted events have run, since the screen may still move it
  // until then.
  QCoreApplication::sendPostedEvents();
  // Asks the window for its focus child, which works even when the window is not the active one,
  // as can happen offscreen.
  EXPECT_EQ(MainWindow()->focusWidget(), Logon()->editPassword);
}

TEST_F(UserLogonTest, WithoutARememberedNameTheUserNameHasTheFocus) {
  {
    // A name stored while remembering is off is not used.
    QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
    registry.setValue("Save Username", 0);
    registry.setValue("Default Username", "ann@example.com");
  }
  Build();
  // Both values must agree: the stored name is used only while "Save Username" is on, and the
  // check box shows the same state.
  EXPECT_TRUE(Logon()->editUserName->text().isEmpty());
  EXPECT_FALSE(Logon()->chkSaveUsername->isChecked());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(MainWindow()->focusWidget(), Logon()->editUserName);
}

TEST_F(UserLogonTest, EmptyFieldsSayWhatIsMissingAndSendNothing) {
  struct TCase {
    const char* User;
    const char* Password;
    const char* Text;
    bool FocusUser;
  };
  // The user name is checked first, so with both fields empty there is one box, about the name,
  // and the focus goes to that field.
  const TCase cases[] = {
      {"", "", "You must enter a username.", true},
      {"", "secret", "You must enter a username.", true},
      {"ann@example.com", "", "You must enter a password.", false},
  };
  Build();
  for (const TCase& c : cases) {
    Boxes().clear();
    // A mark from an earlier user. It must be gone after the press, even though the press fails on
    // an empty field.
    Session->UserDetails->UserName = "left over";
    LogOn(c.User, c.Password);
    ASSERT_EQ(Boxes().size(), 1u) << c.Text;
    EXPECT_EQ(Boxes()[0].Text, c.Text);
    EXPECT_EQ(Boxes()[0].Caption, "Missing Information");
    EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(MainWindow()->focusWidget(), c.FocusUser ? static_cast<QWidget*>(Logon()->editUserName)
                                                       : static_cast<QWidget*>(Logon()->editPassword));
    EXPECT_TRUE(Session->UserDetails->UserName.empty());  // replaced even so
    // The buttons must come back after a refused press, or the user could not try again.
    EXPECT_TRUE(Logon()->btnLogon->isEnabled());
    EXPECT_TRUE(Logon()->btnCancel->isEnabled());
  }
  // Blanks are not trimmed: they are sent.
  Server.Reply(401, "Unauthorized", R"({"message":"no"})");
  Boxes().clear();
  LogOn(" ", " ");
  // A total of one also shows that the three cases above sent nothing.
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST(LogonFrameLayout, Arithmetic) {
  struct TCase {
    TLogonLayoutInput In;
    TLogonLayout Out;
  };
  // The first case, traced: the wider label is 60, so the edits start at 60 + 30 = 90. The labels
  // end 5 before that, at 90 - 5 - 60 = 25 and 90 - 5 - 50 = 35. Cancel starts at 90 + 200 - 75 =
  // 215, Logon at 215 - 5 - 75 = 135. The panel is 200 + 60 + 50 = 310 wide, at 400 - 155 = 245
  // and 300 - 80 = 220, and the terms begin at 220 + 160 + 20 = 400.
  const TCase cases[] = {
      // W = 60: edits at 90; Cancel ends where the edits end; Logon 5 left of it.
      {{60, 50, 200, 75, 75, 160, 800, 600}, {90, 25, 35, 215, 135, 245, 220, 310, 400}},
      // The password label is the wider; halves round to even: 402 / 2 - 311 / 2 = 45.5 -> 46,
      // 301 / 2 - 160 / 2 = 70.5 -> 70.
      {{40, 61, 200, 70, 80, 160, 402, 301}, {91, 46, 25, 211, 136, 46, 70, 311, 250}},
      // 400 / 2 - 311 / 2 = 44.5 -> 44; 300 / 2 - 161 / 2 = 69.5 -> 70.
      {{40, 61, 200, 70, 80, 161, 400, 300}, {91, 46, 25, 211, 136, 44, 70, 311, 251}},
      // A frame narrower than the panel puts it partly off the left edge.
      {{60, 50, 200, 75, 75, 160, 100, 100}, {90, 25, 35, 215, 135, -105, -30, 310, 150}},
  };
  for (const TCase& c : cases) {
    const TLogonLayout out = LogonFrameLayout(c.In);
    EXPECT_EQ(out.EditLeft, c.Out.EditLeft);
    EXPECT_EQ(out.UserNameLabelLeft, c.Out.UserNameLabelLeft);
    EXPECT_EQ(out.PasswordLabelLeft, c.Out.PasswordLabelLeft);
    EXPECT_EQ(out.CancelLeft, c.Out.CancelLeft);
    EXPECT_EQ(out.LogonLeft, c.Out.LogonLeft);
    // A negative position is a valid result: for a width of 100 it is 50 - 155 = -105, not limited
    // to zero.
    EXPECT_EQ(out.PanelLeft, c.Out.PanelLeft) << c.In.ClientWidth;
    EXPECT_EQ(out.PanelTop, c.Out.PanelTop) << c.In.ClientHeight;
    EXPECT_EQ(out.PanelWidth, c.Out.PanelWidth);
    EXPECT_EQ(out.TermsTop, c.Out.TermsTop);
  }
}

TEST_F(UserLogonTest, FrameResizePlacesTheControls) {
  Build();
  TUserLogon* logon = Logon();
  // The second size is odd both ways, so the centring has to deal with halves.
  for (const QSize size : {QSize(900, 560), QSize(451, 377)}) {
    logon->resize(size);
    // The label widths depend on the font in use, so the expected places are worked out from the
    // real widths and not written as numbers.
    const int w = std::max(logon->lblUserName->width(), logon->lblPassword->width());
    EXPECT_EQ(logon->editUserName->x(), w + 30);
    EXPECT_EQ(logon->editPassword->x(), w + 30);
    EXPECT_EQ(logon->chkSaveUsername->x(), w + 30);
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge that
    // the gap of 5 is measured from.
    EXPECT_EQ(logon->lblUserName->geometry().right() + 1, logon->editUserName->x() - 5);
    EXPECT_EQ(logon->lblPassword->geometry().right() + 1, logon->editPassword->x() - 5);
    EXPECT_EQ(logon->btnCancel->geometry().right(), logon->editUserName->geometry().right());
    EXPECT_EQ(logon->btnLogon->geometry().right() + 1, logon->btnCancel->x() - 5);
    const QRect panel = logon->LogonPanel->geometry();
    EXPECT_EQ(panel.width(), logon->editUserName->width() + w + 50);
    // nearbyint rounds halves to even in the default mode, as the layout cases above expect.
    // Another rounding would be off by one at odd sizes.
    EXPECT_EQ(panel.x(), static_cast<int>(std::nearbyint(size.width() / 2.0 - panel.width() / 2.0)));
    EXPECT_EQ(panel.y(), static_cast<int>(std::nearbyint(size.height() / 2.0 - panel.height() / 2.0)));
    EXPECT_EQ(logon->WelcomeLabel->width(), panel.width());
    const QRect terms = logon->lblOrvexTerms->geometry();
    // The terms start 20 below the panel; the extra 1 is again for bottom() being the last row
    // inside.
    EXPECT_EQ(terms.top(), panel.bottom() + 1 + 20);
    EXPECT_EQ(terms.left(), 0);
    EXPECT_EQ(terms.width(), size.width());
    EXPECT_GE(terms.height(), 18);
  }
  // A narrow frame wraps the terms onto more lines.
  logon->resize(900, 560);
  const int wide = logon->lblOrvexTerms->height();
  logon->resize(200, 560);
  // The height is taken anew from the wrapped text at each resize and is not fixed by the design.
  EXPECT_GT(logon->lblOrvexTerms->height(), wide);
}

TEST_F(UserLogonTest, ReplyIsHandledStepByStepAndBadEntriesAreSkipped) {
  Build();
  Logon()->chkSaveUsername->setChecked(true);
  // A repeated report type, an entry that is no object, a title that is no text, a type that
  // is text: the first title stays, the bad ones are skipped, the logon goes on.
  Server.Reply(200, "OK",
               LogonReply("arUserAdmin, arRemoveAction,nonsense",
                          R"([{"reportType":1,"reportTitle":"Lifting"},{"reportType":1,"reportTitle":"Again"},)"
                          R"(7,{"reportType":2,"reportTitle":5},{"reportType":"3","reportTitle":"Three"},)"
                          R"({"reportType":4,"reportTitle":"Pressure"}])",
                          R"(,"appConfig":{"autoUpgrade":"udDisabled","slackPeriod":9,)"
                          R"("gridConfig":{"maxResults":250,"lookAndFeel":"lfFlat"}})"));
  // By the time this returns the whole reply has been handled, apart from the message posted to
  // the main window.
  LogOn("ann@example.com", "secret");
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].Text);

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/api/v1/auth/UserLogin");
  // Compared as parsed JSON, so the order of the members does not matter but an extra member would
  // fail.
  EXPECT_EQ(TJson::parse(requests[0].Body),
            (TJson{{"appId", "app.tembra.orvexreport-desktop"}, {"eMailAddress", "ann@example.com"}, {"password", "secret"}}));

  EXPECT_EQ(Session->UserDetails->UserName, "abaker");
  EXPECT_EQ(Session->UserDetails->SessionId, 42);
  // The blank after the comma is tolerated, and the unknown name "nonsense" is dropped without
  // failing the logon.
  EXPECT_EQ(Session->UserDetails->AppRoles, (TBrindorAppRoles{arUserAdmin, arRemoveAction}));
  EXPECT_EQ(Session->WebApi.WebApiKey, "tok-1");
  // Of six entries two are left: type 1 with its first title, and type 4. The number 7, the
  // numeric title and the type given as "3" are left out.
  EXPECT_EQ(Session->GridHelper.TemplateDictionary(), (TTemplateDictionary{{1, "Lifting"}, {4, "Pressure"}}));
  // From here on the values come from appConfig, each given as text or number in the reply and
  // stored in its own setting.
  EXPECT_EQ(Session->Configuration.AutoUpgrade, udDisabled);
  EXPECT_EQ(Session->Configuration.SlackPeriod, 9);
  EXPECT_EQ(Session->Configuration.GridConfig.MaxResults, 250);
  EXPECT_EQ(Session->Configuration.GridConfig.LookAndFeel, lfFlat);
  // The remembered user name is written at once.
  QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  EXPECT_EQ(registry.value("Save Username").toInt(), 1);
  EXPECT_EQ(registry.value("Default Username").toString(), "ann@example.com");
  EXPECT_EQ(registry.value("Screen State").toInt(), 0);

  // The logon is complete once the message posted to the main window has run (what the main
  // window then makes of the caption is tested with the whole window, end to end).
  EXPECT_EQ(Current(), "Logon");
  // Read before the posted events run: the screen only posts the message, so nothing has reached
  // the frame and the logon screen is still current.
  EXPECT_TRUE(Session->Frame.Messages.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Session->Frame.Messages, std::vector<int>{UM_LOGONCOMPLETE});
  EXPECT_EQ(Current(), "Today");
}

TEST_F(UserLogonTest, PolicyUsersAndMissingSettingsStillLogOn) {
  Build();
  // A value unlike the ones in the replies, so that keeping it can be told from loading one.
  Session->Configuration.GridConfig.MaxResults = 777;
  // appConfig is a text here and not an object. The settings are then left alone and the logon
  // goes on.
  Server.Reply(200, "OK", LogonReply("arOrvexUser", "[]", R"(,"appConfig":"not an object")"));
  LogOn("owen@example.com", "secret");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Session->UserDetails->AppRoles.Contains(arOrvexUser));
  EXPECT_EQ(Session->Configuration.GridConfig.MaxResults, 777);  // kept
  // Remembering is off: no name is stored.
  QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  EXPECT_EQ(registry.value("Save Username").toInt(), 0);
  // Checks for the key itself, as reading a missing value would look the same as an empty name.
  EXPECT_FALSE(registry.contains("Default Username"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Current(), "Today");
}

TEST_F(UserLogonTest, FailuresAreShownAndTheScreenStays) {
  struct TCase {
    std::string Raw;  // empty: a reply made with Reply(Status, ...)
    int Status;
    std::string Body;
    std::string ContentType;
    std::string Text;
    std::string Caption;
    unsigned Flags;
  };
  const std::string json = "application/json; charset=utf-8";
  // 401 and 404 are both worded as wrong credentials with a warning icon; other error statuses
  // give the status line without an icon; a 200 that is no logon gives an error icon. In the last
  // case "tok-1", five characters from offset 13 of the reply, becomes a token whose JSON escapes
  // decode to a line break.
  const TCase cases[] = {
      {"", 401, R"({"message":"no"})", json, "Invalid username / password combination", "Logon Failed",
       MB_OK | MB_ICONWARNING},
      {"", 404, "", json, "Invalid username / password combination", "Logon Failed", MB_OK | MB_ICONWARNING},
      {"", 500, R"({"message":"x"})", json, "The server responded 500, HTTP/1.1 500 Internal Server Error.",
       "Orvex Report", MB_OK},
      {"", 503, "", json, "The server responded 503, HTTP/1.1 503 Service Unavailable.", "Orvex Report", MB_OK},
      // Replies that are no logon.
      {"", 200, "", json, "Server Error: The logon reply holds no user details.", "Logon Failed",
       MB_OK | MB_ICONERROR},
      {"", 200, R"({"apiToken":"tok-2","SessionId":1})", json, "Server Error: The logon reply holds no user details.",
       "Logon Failed", MB_OK | MB_ICONERROR},
      {"", 200, R"({"userInfo":{"userName":)", json, "Server Error: Unable to decode JSON data.", "Logon Failed",
       MB_OK | MB_ICONERROR},
      {"", 200, "<html><body>Proxy error</body></html>", "text/html",
       "Server Error: The server sent a web page in place of the logon reply.", "Logon Failed",
       MB_OK | MB_ICONERROR},
      // A token that would add a header line to every later request is no logon either.
      {"", 200, LogonReply("").replace(13, 5, "tok\\r\\nX-Injected: 1"), json,
       "Server Error: The service sent an access token that holds characters a token may not have.", "Logon Failed",
       MB_OK | MB_ICONERROR},
  };
  // The message quotes the status line, so the server has to send the usual reason with each
  // status for the texts to match.
  const std::map<int, std::string> reasons = {
      {200, "OK"}, {401, "Unauthorized"}, {404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}};
  Build();
  // All the cases run in one session, so each also shows that the failure before it left the
  // screen fit for another try.
  for (const TCase& c : cases) {
    Boxes().clear();
    Server.Reply(c.Status, reasons.at(c.Status), c.Body, c.ContentType);
    LogOn("ann@example.com", "secret");
    ASSERT_EQ(Boxes().size(), 1u) << c.Text;
    EXPECT_EQ(Boxes()[0].Text, c.Text);
    EXPECT_EQ(Boxes()[0].Caption, c.Caption) << c.Text;
    EXPECT_EQ(Boxes()[0].Flags, c.Flags) << c.Text;
    // No token may stay after a failure, not even "tok-2", which came in a reply without user
    // details.
    EXPECT_TRUE(Session->WebApi.WebApiKey.empty()) << c.Text;
    EXPECT_TRUE(Logon()->btnLogon->isEnabled());
    // The wait cursor has to be taken off on each failing path.
    EXPECT_FALSE(QApplication::overrideCursor()) << c.Text;
    // Gives a wrongly posted completion the chance to run, which would change the current screen.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Current(), "Logon") << c.Text;
  }
  // The module's own messages and the session-expired dialog were never used.
  EXPECT_TRUE(Session->ModuleMessages.Empty());
  EXPECT_EQ(Session->Ui.ReLogonsAsked, 0);
}

TEST_F(UserLogonTest, EveryPressStartsFromNewUserDetails) {
  Build();
  // Both replies are queued at once; each press takes the next one.
  Server.Reply(200, "OK", LogonReply("arUserAdmin,arUserComments"));
  Server.Reply(200, "OK", LogonReply("arRemoveOverdue"));
  LogOn("ann@example.com", "secret");
  EXPECT_EQ(Session->UserDetails->AppRoles, (TBrindorAppRoles{arUserAdmin, arUserComments}));
  // The posted completion has not run yet; a second press replaces the user.
  LogOn("ann@example.com", "secret");
  // Replaced and not merged: the two roles of the first reply are gone.
  EXPECT_EQ(Session->UserDetails->AppRoles, (TBrindorAppRoles{arRemoveOverdue}));
}

// A logon reply whose user's password is due for a change at Date (none: no such member).
std::string ReplyWithChangeDate(const std::optional<TJson>& Date) {
  // Parsed and written again, because the date belongs inside userInfo, where LogonReply has no
  // place for additions. No date leaves the member out, which is a different case from an empty
  // text.
  TJson reply = TJson::parse(LogonReply("", R"([{"reportType":1,"reportTitle":"Lifting"}])"));
  if (Date) reply["userInfo"]["nextChangeDate"] = *Date;
  return reply.dump();
}

const std::string kExpiredText =
    "Your password has expired and must be changed before continuing. Click OK to change your password now.";

// What the forced change dialog was like when it opened.
struct TForcedDialogSeen {
  bool Seen = false;
  bool Forced = false;
  // Starts as the opposite of what a forced dialog must show, so a value that was never noted
  // cannot pass the check.
  bool CancelShown = true;
  QString OldPassword;
  QWidget* Parent = nullptr;
};

// Once the change dialog is open: notes what it is like, then types NewPassword twice and
// presses OK, or, with Abandon, closes it unchanged.
void OnForcedDialog(TForcedDialogSeen& Seen, const QString& NewPassword, bool Abandon) {
  // Seen is taken by reference and filled in later, so it must live until the dialog has opened;
  // the password is copied. Register this before pressing Logon, as the dialog opens during the
  // press.
  WhenModal<TChangePassword>([&Seen, NewPassword, Abandon](TChangePassword* dialog) {
    // Noted before the fields are filled, so it is the state the dialog opened in.
    Seen = {true, dialog->ForceChange, dialog->btnCancel->isVisible(), dialog->editOldPassword->text(),
            dialog->parentWidget()};
    dialog->editNewPassword->setText(NewPassword);
    dialog->editConfirmPassword->setText(NewPassword);
    if (Abandon)
      dialog->close();
    else
      dialog->btnOK->click();
  });
}

TEST_F(UserLogonTest, ExpiredPasswordIsChangedBeforeTheLogonCompletes) {
  // A fixed time makes the cases independent of the day they run on. "2024-06-15" is already due
  // at 10:30 on that day, and "2024-06-16" is not due yet.
  const double now = StrToDateTimeISO("2024-06-15T10:30:00");
  struct TCase {
    const char* Name;
    std::optional<TJson> Date;
    bool Due;
  };
  const TCase cases[] = {
      {"due today", TJson("2024-06-15"), true},
      {"past, with a time", TJson("2024-06-01T08:00:00"), true},
      {"future", TJson("2024-06-16"), false},
      {"none", std::nullopt, false},
      {"empty", TJson(""), false},
  };
  for (const TCase& c : cases) {
    // Each case gets a new session and no boxes, but the server and its request log go on, so
    // requests are counted from before.
    Build();
    // Set after Build, which makes the screen, and before the logon that compares the date.
    Logon()->Clock = [now] { return now; };
    const size_t before = Server.Requests().size();
    Server.Reply(200, "OK", ReplyWithChangeDate(c.Date));
    TForcedDialogSeen seen;
    if (c.Due) {
      // Queued only when a change is due; left over, it would answer the logon of the next case.
      Server.Reply(200, "OK", "{}");  // the change
      OnForcedDialog(seen, "N3w-Secret", false);
    }
    LogOn("ann@example.com", "secret");
    // The logon's completion is posted, so it has to run before the current screen is checked.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(seen.Seen, c.Due) << c.Name;
    const auto requests = Server.Requests();
    // One request for the logon, and one more when the password is changed.
    ASSERT_EQ(requests.size(), before + (c.Due ? 2 : 1)) << c.Name;
    if (c.Due) {
      EXPECT_TRUE(seen.Forced) << c.Name;
      EXPECT_FALSE(seen.CancelShown) << c.Name;
      // The user does not have to type it again: the dialog is opened with the password from the
      // logon.
      EXPECT_EQ(seen.OldPassword, "secret") << c.Name;  // as typed at logon
      EXPECT_EQ(seen.Parent, MainWindow());
      ASSERT_EQ(Boxes().size(), 2u) << c.Name;
      EXPECT_EQ(Boxes()[0].Text, kExpiredText);
      EXPECT_EQ(Boxes()[0].Caption, "Password Expired");
      EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONINFORMATION);
      EXPECT_EQ(Boxes()[1].Text, "Password Changed");
      const TRecordedRequest& change = requests[before + 1];
      EXPECT_EQ(change.Method, "PATCH");
      EXPECT_EQ(change.Target, "/api/v1/auth/ChangePassword");
      // The change is sent before the logon is complete, so the token must already be in use at
      // this point.
      EXPECT_EQ(change.Headers.at("authorization"), "Bearer tok-1");  // the logon's own token
      EXPECT_EQ(TJson::parse(change.Body),
                (TJson{{"eMailAddress", "ann@example.com"}, {"oldPassword", "secret"}, {"newPassword", "N3w-Secret"}}));
    } else {
      EXPECT_TRUE(Boxes().empty()) << c.Name << ": " << (Boxes().empty() ? "" : Boxes()[0].Text);
    }
    // Either way the logon goes on to its end.
    EXPECT_EQ(Session->WebApi.WebApiKey, "tok-1") << c.Name;
    EXPECT_EQ(Session->GridHelper.TemplateDictionary(), (TTemplateDictionary{{1, "Lifting"}})) << c.Name;
    EXPECT_EQ(Current(), "Today") << c.Name;
    EXPECT_FALSE(QApplication::overrideCursor()) << c.Name;
  }
}

TEST_F(UserLogonTest, ExpiredPasswordLeftUnchangedEndsTheLogon) {
  Build();
  Logon()->Clock = [] { return StrToDateTimeISO("2024-06-15T10:30:00"); };
  Logon()->chkSaveUsername->setChecked(true);
  // No reply is queued for a change, since none should be asked for.
  Server.Reply(200, "OK", ReplyWithChangeDate(TJson("2024-06-15")));
  TForcedDialogSeen seen;
  // A new password that differs from the old one lets the forced dialog close unchanged.
  OnForcedDialog(seen, "Other-Secret", true);
  LogOn("ann@example.com", "secret");
  QCoreApplication::sendPostedEvents();

  EXPECT_TRUE(seen.Seen);
  EXPECT_EQ(Server.Requests().size(), 1u);  // nothing changed on the service
  // The first box announces the change, the second says why the logon stops.
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].Text, kExpiredText);
  EXPECT_EQ(Boxes().back().Text, "Your password has not been changed, so the logon cannot continue.");
  EXPECT_EQ(Boxes().back().Caption, "Password Expired");
  // The logon stops at this step: no completion, no token kept, nothing later in the reply.
  EXPECT_TRUE(Session->Frame.Messages.empty());
  EXPECT_EQ(Current(), "Logon");
  // The token was needed for the change and must be dropped again when the change is given up.
  EXPECT_TRUE(Session->WebApi.WebApiKey.empty());
  // The reply did hold a template list, so an empty dictionary shows that the handling stopped
  // before it.
  EXPECT_TRUE(Session->GridHelper.TemplateDictionary().empty());
  // Remembering is ticked, yet the name is not stored, because that too comes after the password
  // step.
  EXPECT_FALSE(Registry().contains("Default Username"));
  EXPECT_TRUE(Logon()->btnLogon->isEnabled());
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(UserLogonTest, ResetPasswordSendsTheAddressWithoutSessionExpiry) {
  Build();
  // Prepares for one coming dialog, so it is called again before each trigger that should be
  // confirmed. It fills both fields, though only the address is sent.
  auto fillAndConfirm = [](const QString& email) {
    WhenModal<TPasswordReset>([email](TPasswordReset* dialog) {
      dialog->editEMail->setText(email);
      dialog->editResetName->setText("Ann Baker");
      dialog->btnOK->click();
    });
  };
  // Accepted: the service has sent the new details.
  Server.Reply(200, "OK", "{}");
  fillAndConfirm("ann@example.com");
  Logon()->mnu_ResetPassword->trigger();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "The password has been reset and the new logon details have been e-mailed to you.");
  EXPECT_EQ(Boxes()[0].Caption, "Password Reset");
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Target, "/api/v1/auth/ResetPassword");
  // The typed name "Ann Baker" is not part of the request.
  EXPECT_EQ(TJson::parse(Server.Requests()[0].Body), (TJson{{"emailAddress", "ann@example.com"}}));

  // A 401 before logon is the service's refusal, not an expired session.
  Server.Reply(401, "Unauthorized", R"({"message":"no"})");
  fillAndConfirm("ann@example.com");
  Logon()->mnu_ResetPassword->trigger();
  EXPECT_EQ(Session->Ui.ReLogonsAsked, 0);
  // This failure is shown through the module's own message service, so the count of the screen's
  // boxes stays at 1 below.
  ASSERT_EQ(Session->ModuleMessages.Count(), 1u);
  EXPECT_EQ(Session->ModuleMessages.Boxes[0].Text, "The server responded 401, HTTP/1.1 401 Unauthorized.");
  EXPECT_EQ(Boxes().size(), 1u);
  // The actions and buttons have to be usable again after a failed reset.
  for (QAction* action : {Logon()->mnu_ResetPassword, Logon()->mnu_Exit}) EXPECT_TRUE(action->isEnabled());
  EXPECT_TRUE(Logon()->btnLogon->isEnabled());
  EXPECT_TRUE(Logon()->btnCancel->isEnabled());
  EXPECT_FALSE(QApplication::overrideCursor());

  // Cancelled: nothing is sent.
  QTimer::singleShot(0, [] {
    // The zero timer fires inside the dialog's own event loop, when the dialog is the active modal
    // widget. It is closed there, since the trigger below does not return before.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  Logon()->mnu_ResetPassword->trigger();
  // Still the two requests from before, so cancelling sent none.
  EXPECT_EQ(Server.Requests().size(), 2u);
}

TEST_F(UserLogonTest, TermsOpenTheConfiguredWebAddressOnly) {
  Build();
  // A reference to the opener's live list, so it grows with each click and the counts below are
  // totals.
  const std::vector<std::string>& opened = Session->DesktopOpener.Opened;
  QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  // No address is stored yet, so this click uses the built-in one.
  Logon()->lblOrvexTermsClick();
  ASSERT_EQ(opened.size(), 1u);
  const QUrl first(ToQ(opened[0]));
  EXPECT_EQ(first.scheme(), "https");
  EXPECT_EQ(first.host(), "www.orvexreport.com");
  EXPECT_TRUE(first.path().endsWith(".pdf"));

  registry.setValue("Terms Address", "https://terms.example.com/access.pdf");
  // Writes the value out at once, so that the screen sees it when it reads the setting at the
  // click.
  registry.sync();
  Logon()->lblOrvexTermsClick();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(QUrl(ToQ(opened[1])), QUrl("https://terms.example.com/access.pdf"));
  EXPECT_TRUE(Boxes().empty());

  // A file or a program is never opened from the setting.
  registry.setValue("Terms Address", "file:///usr/bin/xterm");
  registry.sync();
  Logon()->lblOrvexTermsClick();
  // The count has not moved: the address was refused before it reached the opener. Only the scheme
  // tells a web address from a local file here.
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_EQ(Boxes().size(), 1u);
  // The box names the refused address, so the user can see which setting is wrong.
  EXPECT_NE(Boxes()[0].Text.find("file:///usr/bin/xterm"), std::string::npos);
}

TEST_F(UserLogonTest, TermsTheDesktopCannotOpenAreSaidWithTheAddress) {
  Build();
  QSettings registry(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  registry.setValue("Terms Address", "https://terms.example.com/access.pdf");
  registry.sync();
  // The opener still records the address but reports a failure, so one entry below means one
  // attempt and not a document shown.
  Session->DesktopOpener.Fails = true;
  Logon()->lblOrvexTermsClick();
  // Tried once and not repeated after the failure.
  ASSERT_EQ(Session->DesktopOpener.Opened.size(), 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text,
            "The Orvex Portal Terms of Access could not be opened: https://terms.example.com/access.pdf");
  EXPECT_EQ(Boxes()[0].Caption, "Orvex Report");
  EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONWARNING);
}

TEST_F(UserLogonTest, CancelAndExitCloseTheMainWindow) {
  // Closing the only window would otherwise ask the application to quit, which would disturb the
  // tests that follow. It is set back at the end.
  QApplication::setQuitOnLastWindowClosed(false);
  // First pass the Cancel button, second pass the Exit action; both must take the same way out.
  // Each needs a session of its own, because the window is closed in the end.
  for (int exit = 0; exit < 2; ++exit) {
    Build();
    ASSERT_TRUE(MainWindow()->isVisible());
    if (exit)
      Logon()->mnu_Exit->trigger();
    else
      Logon()->btnCancel->click();
    EXPECT_TRUE(MainWindow()->isVisible());  // posted, as a close message
    QCoreApplication::sendPostedEvents();
    // The close may raise further events of its own, so the loop runs once more before the window
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(MainWindow()->isVisible());
    Session.reset();
  }
  QApplication::setQuitOnLastWindowClosed(true);
}

TEST(TemplateDictionary, KeepsTheFirstTitleAndSkipsWhatItCannotRead) {
  TTemplateDictionary dictionary;
  const TJson list = TJson::parse(
      R"([{"reportType":2,"reportTitle":"Two"},{"reportType":2,"reportTitle":"Twice"},null,[],)"
      R"({"reportType":3},{"reportTitle":"none"},{"reportType":4.5,"reportTitle":"half"},)"
      R"({"reportType":5.0,"reportTitle":"Five"},{"reportType":4294967297,"reportTitle":"big"},)"
      R"({"reportType":-1,"reportTitle":"Minus"}])");
  // Returns how many entries were left out, repeats included: "Twice", null, [], the one without a
  // title, the one without a type, 4.5 and 4294967297 make 7 of 10.
  EXPECT_EQ(AddTemplateList(dictionary, &list), 7);
  // 5.0 counts as the whole number 5, and negative types are kept. 4294967297 is 2^32 + 1, too
  // large for 32 bits, and is refused rather than wrapped round to 1.
  EXPECT_EQ(dictionary, (TTemplateDictionary{{-1, "Minus"}, {2, "Two"}, {5, "Five"}}));
  const TJson notAList = TJson::object();
  // Something that is no array, or no list at all, counts as nothing to skip and leaves the
  // dictionary as it was.
  EXPECT_EQ(AddTemplateList(dictionary, &notAList), 0);
  EXPECT_EQ(AddTemplateList(dictionary, nullptr), 0);
  EXPECT_EQ(dictionary.size(), 3u);
}

}  // namespace


namespace {

// The logon's check of the reply's "appVersions", as the "Software Updates" setting the reply
// carries allows it: the offer that opens (if one does) is noted and cancelled.
TEST_F(UserLogonTest, TheSoftwareUpdatesSettingDecidesTheCheckAfterLogonAndWhetherBetasAreOffered) {
  const std::string folder = TestSupport::NewTempDir("program");
  // Both installed files carry 100, while the reply offers 200 and 300, so each is out of date and
  // only the setting decides what is offered.
  VersionBlock::WriteFile(folder + "/OrvexReport", {"1.0.0.1", "Orvex Report", "OrvexReport", "100"});
  VersionBlock::WriteFile(folder + "/OrvexHelp", {"1.0.0.1", "Orvex Help", "OrvexHelp", "100"});
  // Begins with a comma because it is added after another member. OrvexHelp is the one marked as a
  // beta.
  const std::string versions =
      R"(,"appVersions":[{"filename":"OrvexReport","releaseId":200,"isBeta":false,"title":"Orvex Report",)"
      R"("versionString":"2.0","releaseDate":"2027-01-02","details":"","fileId":1,"fileCheckSum":"AB","fileSize":10},)"
      R"({"filename":"OrvexHelp","releaseId":300,"isBeta":true,"title":"Orvex Help",)"
      R"("versionString":"3.0 beta","releaseDate":"2027-01-03","details":"","fileId":2,"fileCheckSum":"CD","fileSize":10}])";
  struct TCase {
    const char* Setting;
    std::vector<std::string> Offered;  // empty: no offer opens
  };
  // Both disabled settings open no offer at all, "udEnabled" leaves the beta out, and
  // "udEnabledWithBeta" offers both in the order of the reply.
  const TCase cases[] = {
      {"udDisabled", {}},
      {"udServerDisabled", {}},
      {"udEnabled", {"OrvexReport"}},
      {"udEnabledWithBeta", {"OrvexReport", "OrvexHelp"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Setting);
    Build();
    // Points the check at the temporary folder in place of the running program. It must be set
    // after Build, which makes the screen, and before the logon that runs the check.
    Logon()->UpgradeEnvironment = [folder] {
      TUpgradeEnvironment environment;
      environment.ExeFile = folder + "/OrvexReport";
      environment.DataFolder = folder + "/";
      return environment;
    };
    Server.Reply(200, "OK", LogonReply("", "[]", std::string(R"(,"appConfig":{"autoUpgrade":")") + c.Setting + "\"}" + versions));

    std::vector<std::string> offered;
    // Polled and not awaited, because two of the four settings open no dialog and the logon then
    // simply returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TApplicationUpgrades*>(QApplication::activeModalWidget());
      // Until the offer is open the timer just comes round again.
      if (!dialog) return;
      // Stopped before the names are read, so the dialog is handled once and its names are not
      // added twice.
      poll.stop();
      for (const auto& row : dialog->Rows()) offered.push_back(row.FileName);
      dialog->btnCancel->click();
    });
    // Started before the press, because the press does not return while the offer is open. An
    // interval of 0 fires on each pass of the event loop.
    poll.start(0);
    LogOn("ann@example.com", "secret");
    // Still running when no offer came, so it is stopped before the results are compared.
    poll.stop();

    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].Text);
    EXPECT_EQ(offered, c.Offered);
    // Cancelled or not offered, the logon completes and no upgrade is applied.
    QCoreApplication::sendPostedEvents();
    // The frame is new in each case, so exactly one completion is expected, offer or not.
    EXPECT_EQ(Session->Frame.Messages, std::vector<int>{UM_LOGONCOMPLETE});
  }
}

}  // namespace
