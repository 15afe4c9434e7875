// Logging on through the logon screen against the stand-in service over TLS: right and wrong
// passwords, a dead server and an untrusted certificate in a small session; what a logon leaves
// behind in a main window built in-process (caption, roles, token, remembered user name), the
// session-expired dialog with the user's address, and the user's settings round trip through
// the configuration dialog.
#include <gtest/gtest.h>

#include "ModalTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sqlite3.h>

#include "LogonTestSupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_VersionBlock.h"
#include "dlg_ApplicationUpgrades.h"
#include "cls_BrindorConfiguration.h"
#include "cls_QtText.h"
#include "cls_GridHelper.h"
#include "cls_TemplateDictionary.h"
#include "cls_UserDetails.h"
#include "dlg_BrindorConfig.h"
#include "dlg_ChangePassword.h"
#include "dlg_PasswordReset.h"
#include "dlg_SessionExpired.h"
#include "dm_WebApiModule.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

using namespace LogonTest;

// One text of the fixture's store.
std::string QueryText(const std::string& dbPath, const std::string& sql, const std::string& arg) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}


// Types into the logon screen, presses Logon and lets the posted completion run.
void LogOnWith(TUserLogon* logon, const std::string& email, const std::string& password, bool remember) {
  ASSERT_TRUE(logon);
  logon->editUserName->setText(ToQ(email));
  logon->editPassword->setText(ToQ(password));
  logon->chkSaveUsername->setChecked(remember);
  logon->btnLogon->click();
  QCoreApplication::sendPostedEvents();
}

// Loopback only, whatever proxy the machine has.
void UnsetProxies() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
}

// The logon screen in a small session.
class LogonE2E : public TLogonScreenTest {
 protected:
  void SetUp() override {
    UnsetProxies();
    TLogonScreenTest::SetUp();
  }
  // A fresh session whose web-API module talks to hostPort over TLS, trusting caFile.
  void Build(const std::string& hostPort, const std::string& caFile) {
    TWebApiSettings settings;
    settings.ApiHost = hostPort;
    settings.CaFile = caFile;
    BuildSession(settings, false);
    QCoreApplication::sendPostedEvents();
  }
  void Build(const TServiceFixture& svc) { Build(svc.HostPort(), svc.CaFile()); }
  void LogOn(const std::string& email, const std::string& password, bool remember) {
    LogOnWith(Logon(), email, password, remember);
  }
};

// The whole main window, its message boxes recorded.
class LogonWindowE2E : public TLogonTestBase {
 protected:
  void SetUp() override {
    UnsetProxies();
    TLogonTestBase::SetUp();
  }
  void TearDown() override {
    Main.reset();
    TLogonTestBase::TearDown();
    unsetenv("ORVEX_API_HOST");
    unsetenv("ORVEX_CA_FILE");
  }
  // A fresh main window whose web-API module talks to the service.
  void Build(const TServiceFixture& svc) {
    Main.reset();
    setenv("ORVEX_API_HOST", svc.HostPort().c_str(), 1);
    setenv("ORVEX_CA_FILE", svc.CaFile().c_str(), 1);
    Main = std::make_unique<TBrindorMain>(&fMessages);
    Main->show();
    QCoreApplication::sendPostedEvents();
  }
  void LogOn(const std::string& email, const std::string& password, bool remember) {
    LogOnWith(Logon(), email, password, remember);
  }

  TBrindorWindowManager& Manager() const override { return *Main->WindowManager; }
  TRecordingMessageService& Messages() const override { return fMessages; }
  TSessionContext& Session() const { return Main->Session(); }

  std::unique_ptr<TBrindorMain> Main;

 private:
  mutable TRecordingMessageService fMessages;
};

TEST_F(LogonWindowE2E, RightPasswordLogsOnWithNameRolesTokenAndRememberedUser) {
  TServiceFixture svc;
  const auto& user = svc.UserWithRole("arUserAdmin");
  const std::string userName = QueryText(svc.DbPath(), "SELECT user_name FROM users WHERE email = ?", user.EMail);
  ASSERT_FALSE(userName.empty());
  Build(svc);
  const std::string caption = FromQ(Main->windowTitle());
  // Before logon the ribbon shows the logon screen's own tab only.
  EXPECT_EQ(Main->RibbonBar->VisibleTabCaptions(), (std::vector<QString>{"Logon"}));

  LogOn(user.EMail, user.Password, true);
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].Caption << ": " << Boxes()[0].Text;
  EXPECT_EQ(Current(), "Today");
  EXPECT_EQ(FromQ(Main->windowTitle()), caption + " Logon Id:  " + userName);
  const TBrindorUserDetails& details = *Session().UserDetails;
  EXPECT_EQ(details.UserName, userName);
  EXPECT_EQ(details.EMailAddress, user.EMail);
  EXPECT_EQ(details.FullName, user.FullName);
  EXPECT_GT(details.SessionId, 0);
  // The seeded roles, in the client's order.
  EXPECT_EQ(details.RolesAsString(), user.Roles);
  EXPECT_TRUE(details.AppRoles.Contains(arUserAdmin));
  EXPECT_FALSE(details.AppRoles.Contains(arOrvexUser));
  EXPECT_FALSE(Session().WebApi.WebApiKey.empty());
  EXPECT_FALSE(Session().GridHelper.TemplateDictionary().empty());
  EXPECT_EQ(Main->RibbonBar->VisibleTabCaptions().front(), "General");
  // Remembered at once, not only when the window closes.
  EXPECT_EQ(Registry().value("Save Username").toInt(), 1);
  EXPECT_EQ(Registry().value("Default Username").toString().toStdString(), user.EMail);

  // The next start offers the name and waits for the password.
  Build(svc);
  ASSERT_TRUE(Logon());
  EXPECT_EQ(FromQ(Logon()->editUserName->text()), user.EMail);
  EXPECT_TRUE(Logon()->chkSaveUsername->isChecked());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Main->focusWidget(), Logon()->editPassword);
}

TEST_F(LogonE2E, WrongPasswordIsLogonFailed) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  Build(svc);
  LogOn(user.EMail, user.Password + "x", true);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Invalid username / password combination");
  EXPECT_EQ(Boxes()[0].Caption, "Logon Failed");
  EXPECT_EQ(Current(), "Logon");
  EXPECT_TRUE(Session->WebApi.WebApiKey.empty());
  EXPECT_TRUE(Session->UserDetails->UserName.empty());
  EXPECT_FALSE(Registry().contains("Default Username"));
  // Then the right one, in the same screen.
  Boxes().clear();
  LogOn(user.EMail, user.Password, false);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Current(), "Today");
  EXPECT_TRUE(Session->UserDetails->AppRoles.Empty());
  EXPECT_EQ(Registry().value("Save Username").toInt(), 0);
  EXPECT_FALSE(Registry().contains("Default Username"));
}

TEST_F(LogonE2E, DeadServerGetsAClearMessage) {
  std::string hostPort, caFile;
  {
    TServiceFixture svc;
    hostPort = svc.HostPort();
    caFile = svc.CaFile();
  }
  Build(hostPort, caFile);
  LogOn("ann.baker@harrowfield.example", "whatever-it-is", false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Logon Failed");
  EXPECT_EQ(Boxes()[0].Text.rfind("Server Error: ", 0), 0u) << Boxes()[0].Text;
  EXPECT_GT(Boxes()[0].Text.size(), std::string("Server Error: ").size());
  EXPECT_EQ(Current(), "Logon");
  EXPECT_TRUE(Logon()->btnLogon->isEnabled());
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(LogonE2E, UntrustedCertificateIsRefused) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  Build(svc.HostPort(), "");
  LogOn(user.EMail, user.Password, false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Logon Failed");
  EXPECT_EQ(Boxes()[0].Text.rfind("Server Error: ", 0), 0u) << Boxes()[0].Text;
  EXPECT_EQ(Current(), "Logon");
}

TEST_F(LogonE2E, ResetPasswordIsRecordedByTheService) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  Build(svc);
  WhenModal<TPasswordReset>([&](TPasswordReset* dialog) {
    dialog->editEMail->setText(ToQ(user.EMail));
    dialog->editResetName->setText(ToQ(user.FullName));
    dialog->btnOK->click();
  });
  Logon()->mnu_ResetPassword->trigger();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Password Reset");
  EXPECT_EQ(QueryText(svc.DbPath(), "SELECT email FROM password_resets WHERE email = ?", user.EMail), user.EMail);
}

// The temporary password of a reset mail: the indented line after "Your temporary password
// is:"; empty when the mail has none.
std::string TemporaryPasswordIn(const std::string& mail) {
  const std::string lead = "Your temporary password is:\r\n\r\n    ";
  const size_t at = mail.find(lead);
  if (at == std::string::npos) return {};
  const size_t from = at + lead.size();
  const size_t to = mail.find("\r\n", from);
  return to == std::string::npos ? std::string() : mail.substr(from, to - from);
}

// Answers the forced change dialog that the next logon opens with a new password, noting
// whether it came up forced and which old password it was given. An answer still pending when
// this goes is dropped, never run in a later test.
struct TForcedChange {
  bool Shown = false, Forced = false;
  std::string OldShown;
  QObject Guard;
  // Answers the dialog once it is open: requests wait in an event loop, so a timer may fire
  // before the dialog exists.
  void AnswerNextWith(const std::string& newPassword) {
    auto* poll = new QTimer(&Guard);
    QObject::connect(poll, &QTimer::timeout, &Guard, [this, poll, newPassword] {
      auto* dialog = qobject_cast<TChangePassword*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll->stop();
      Shown = true;
      Forced = dialog->ForceChange;
      OldShown = FromQ(dialog->editOldPassword->text());
      dialog->editNewPassword->setText(ToQ(newPassword));
      dialog->editConfirmPassword->setText(ToQ(newPassword));
      dialog->btnOK->click();
    });
    poll->start(0);
  }
};

TEST_F(LogonE2E, ExpiredPasswordMustBeChangedAtLogonAndTheNewOneWorks) {
  TServiceFixture svc;
  const TServiceFixture::TUser* user = nullptr;
  ASSERT_NO_THROW(user = &svc.DueUser());
  const std::string newPassword = user->Password + "-Changed1";

  Build(svc);
  TForcedChange change;
  change.AnswerNextWith(newPassword);
  LogOn(user->EMail, user->Password, false);
  EXPECT_TRUE(change.Shown);
  EXPECT_TRUE(change.Forced);
  EXPECT_EQ(change.OldShown, user->Password);
  ASSERT_EQ(Boxes().size(), 2u) << (Boxes().empty() ? "" : Boxes().back().Text);
  EXPECT_EQ(Boxes()[0].Caption, "Password Expired");
  EXPECT_EQ(Boxes()[1].Text, "Password Changed");
  EXPECT_EQ(Current(), "Today");

  // The new password logs on with nothing more to change; the old one is refused.
  Build(svc);
  Boxes().clear();
  LogOn(user->EMail, newPassword, false);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].Text);
  EXPECT_EQ(Current(), "Today");
  Build(svc);
  LogOn(user->EMail, user->Password, false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Invalid username / password combination");
  EXPECT_EQ(Current(), "Logon");
}

TEST_F(LogonE2E, ResetMailsATemporaryPasswordThatLogsOnOnceAndIsChangedAtOnce) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  const std::string newPassword = "chosen after a reset 1";
  Build(svc);
  ASSERT_TRUE(svc.OutboxMails().empty());

  // The user asks for a reset on the logon screen.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TPasswordReset*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    dialog->editEMail->setText(ToQ(user.EMail));
    dialog->editResetName->setText(ToQ(user.FullName));
    dialog->btnOK->click();
  });
  Logon()->mnu_ResetPassword->trigger();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Password Reset");
  EXPECT_EQ(Boxes()[0].Text, "The password has been reset and the new logon details have been e-mailed to you.");

  // The mail is there, to the user, with the temporary password.
  const auto mails = svc.OutboxMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("\r\nTo: " + user.FullName + " <" + user.EMail + ">\r\n"), std::string::npos) << mails[0];
  const std::string temp = TemporaryPasswordIn(mails[0]);
  ASSERT_FALSE(temp.empty()) << mails[0];
  EXPECT_NE(temp, user.Password);

  // Until it is used, the old password still logs on as before, with nothing to change.
  Boxes().clear();
  LogOn(user.EMail, user.Password, false);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].Text);
  EXPECT_EQ(Current(), "Today");

  // The temporary password logs on and the password must be changed at once, the temporary
  // one standing as the old.
  Build(svc);
  Boxes().clear();
  TForcedChange change;
  change.AnswerNextWith(newPassword);
  LogOn(user.EMail, temp, false);
  EXPECT_TRUE(change.Shown);
  EXPECT_TRUE(change.Forced);
  EXPECT_EQ(change.OldShown, temp);
  ASSERT_EQ(Boxes().size(), 2u) << (Boxes().empty() ? "" : Boxes().back().Text);
  EXPECT_EQ(Boxes()[0].Caption, "Password Expired");
  EXPECT_EQ(Boxes()[1].Text, "Password Changed");
  EXPECT_EQ(Current(), "Today");
  EXPECT_FALSE(Session->WebApi.WebApiKey.empty());

  // The new password logs on with nothing more to change.
  Build(svc);
  Boxes().clear();
  LogOn(user.EMail, newPassword, false);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].Text);
  EXPECT_EQ(Current(), "Today");

  // Neither the spent temporary password nor the one it replaced logs on any more.
  for (const std::string& refused : {temp, user.Password}) {
    SCOPED_TRACE(refused == temp ? "the temporary password" : "the old password");
    Build(svc);
    Boxes().clear();
    LogOn(user.EMail, refused, false);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "Invalid username / password combination");
    EXPECT_EQ(Current(), "Logon");
    EXPECT_TRUE(Session->WebApi.WebApiKey.empty());
  }
}

TEST_F(LogonWindowE2E, SettingsRoundTripThroughTheServiceAcrossAnExpiredSession) {
  TServiceFixture svc;
  const auto& user = svc.UserWithRole("arUserComments");
  Build(svc);
  LogOn(user.EMail, user.Password, true);
  ASSERT_TRUE(Boxes().empty()) << Boxes()[0].Text;
  ASSERT_EQ(Current(), "Today");
  const int32_t before = Session().Configuration.GridConfig.MaxResults;
  const bool colourBefore = Session().Configuration.GridConfig.PrintInColour;
  const std::string firstToken = Session().WebApi.WebApiKey;

  // The token expires while the dialog is open: saving asks for the password again, with the
  // signed-on user's address, and then goes through.
  svc.ExpireAllTokens();
  std::string sessionAddress;
  bool changed = false;
  WhenModal<TBrindorConfigDialog>([&](TBrindorConfigDialog* dialog) {
    dialog->ListPrintInColour->setChecked(!colourBefore);
    dialog->editResultLimit->setText(QString::number(before + 1234));
    changed = true;
    WhenModal<TSessionExpiredDialog>([&](TSessionExpiredDialog* expired) {
      sessionAddress = FromQ(expired->editUserName->text());
      expired->editPassword->setText(ToQ(user.Password));
      expired->btnLogon->click();
    });
    dialog->btnOK->click();
  });
  Main->mnu_Configure->trigger();
  ASSERT_TRUE(changed);
  EXPECT_EQ(sessionAddress, user.EMail);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(Session().WebApi.WebApiKey, firstToken);

  // A fresh main window, a fresh logon: the service sends the changed settings.
  Build(svc);
  ASSERT_NE(Session().Configuration.GridConfig.MaxResults, before + 1234);
  LogOn(user.EMail, user.Password, true);
  ASSERT_EQ(Current(), "Today");
  EXPECT_EQ(Session().Configuration.GridConfig.MaxResults, before + 1234);
  EXPECT_EQ(Session().Configuration.GridConfig.PrintInColour, !colourBefore);
}

}  // namespace

namespace {

// The ribbon's Check For Updates asks the service about the program's own file: a newer release
// of it is offered, an equal one says so.
TEST_F(LogonWindowE2E, CheckForUpdatesAsksAboutTheProgramsOwnFile) {
  const std::string self = FromQ(QCoreApplication::applicationFilePath());
  const std::string ownName = FromQ(QFileInfo(ToQ(self)).fileName());
  const int64_t ownRelease = VersionBlock::GetReleaseId(self);
  ASSERT_GT(ownRelease, 0);
  struct TCase {
    int64_t Release;  // of the service's entry for the program's file
    bool Offered;
  };
  for (const TCase& c : {TCase{ownRelease + 1, true}, TCase{ownRelease, false}}) {
    SCOPED_TRACE(c.Release);
    const std::string upgrades = TestSupport::NewTempDir("upgrades");
    std::ofstream(upgrades + "/probe.bin") << "not installed: the offer is cancelled";
    std::ofstream(upgrades + "/upgrades.json")
        << R"([{"file": "probe.bin", "filename": ")" << ownName << R"(", "releaseId": )" << c.Release
        << R"(, "title": "Orvex Report", "versionString": "next", "releaseDate": "2027-01-02"}])";
    TServiceFixture svc(TServiceOptions{}, upgrades);
    Build(svc);

    // Each offer that opens is noted and cancelled (the logon's own check may offer it too).
    std::vector<std::vector<std::string>> offers;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TApplicationUpgrades*>(QApplication::activeModalWidget());
      if (!dialog || dialog->property("noted").toBool()) return;
      dialog->setProperty("noted", true);
      std::vector<std::string> names;
      for (const auto& row : dialog->Rows()) names.push_back(row.FileName);
      offers.push_back(names);
      dialog->btnCancel->click();
    });
    poll.start(0);
    LogOn(svc.PlainUser().EMail, svc.PlainUser().Password, false);
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0].Caption << ": " << Boxes()[0].Text;
    ASSERT_EQ(Current(), "Today");
    offers.clear();

    Main->mnu_CheckForUpdates->trigger();
    QCoreApplication::sendPostedEvents();
    poll.stop();
    if (c.Offered) {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0].Text;
      EXPECT_EQ(offers, (std::vector<std::vector<std::string>>{{ownName}}));
    } else {
      EXPECT_TRUE(offers.empty());
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].Text, "Your software is up-to-date.");
      Boxes().clear();
    }
    Main.reset();
  }
}

}  // namespace
