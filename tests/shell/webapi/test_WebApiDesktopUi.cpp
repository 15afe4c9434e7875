// The desktop face of the web-API module: an expired session asks for the password again in
// the "Session Expired" dialog over its owner, with the signed-on user's address; a wrong
// password is said through the message service and the dialog stays; Cancel gives up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "cls_TembraAppInfo.h"
#include "cls_WebApiDesktopUi.h"
#include "dlg_SessionExpired.h"
#include "dm_WebApiModule.h"

namespace {

class WebApiDesktopUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner.show();
    Ui.CurrentEMailAddress = [] { return std::string("ann@example.com"); };
    Module.ApplyProxyText("");
    Module.WebApiKey = "expired";
    Module.ApplicationId = [this] { return AppInfo.AppId(); };
  }
  static TWebApiSettings Settings(int port) {
    TWebApiSettings settings;
    settings.ApiHost = "127.0.0.1:" + std::to_string(port);
    return settings;
  }
  // Runs Action on the session-expired dialog once it is open. The request's own wait runs
  // timers too, so the dialog is looked for until it is there.
  void OnDialog(std::function<void(TSessionExpiredDialog*)> Action) {
    auto* poll = new QTimer(&Owner);
    QObject::connect(poll, &QTimer::timeout, [poll, Action = std::move(Action)] {
      auto* dialog = qobject_cast<TSessionExpiredDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll->stop();
      poll->deleteLater();
      Action(dialog);
    });
    poll->start(0);
  }
  // A call that needs the token; true when it succeeded.
  bool Call() {
    bool ok = false;
    auto request = Module.CreateApiCall(1, "today", "TodayData", rtGet);
    request->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ok = true; };
    request->CallApi();
    return ok;
  }

  QWidget Owner;
  // The one place the application identifier comes from; not the logon screen's spelling.
  TTembraAppInfo AppInfo{&Owner, "app.example.relogon-test", "Orvex Report/"};
  TScriptedHttpServer Server;
  TRecordingMessageService Messages;
  TWebApiDesktopUi Ui{&Owner, Messages};
  TWebApiDataModule Module{Settings(Server.Port()), true, false, Messages, &Ui};
};

TEST_F(WebApiDesktopUiTest, WrongPasswordIsSaidAndTheDialogStaysThenTheRightOneRetriesTheCall) {
  Server.Reply(401, "Unauthorized", "");                   // the call
  Server.Reply(401, "Unauthorized", "");                   // the wrong password
  Server.Reply(200, "OK", R"({"apiToken":"fresh"})");      // the right one
  Server.Reply(200, "OK", R"({"rows":[]})");               // the call again
  std::string shownAddress;
  bool stayedOpen = false;
  OnDialog([&](TSessionExpiredDialog* dialog) {
    shownAddress = dialog->editUserName->text().toStdString();
    EXPECT_EQ(dialog->parentWidget(), &Owner);
    dialog->editPassword->setText("wrong");
    dialog->btnLogon->click();
    stayedOpen = dialog->isVisible();
    EXPECT_EQ(dialog->editPassword->selectedText(), "wrong");
    dialog->editPassword->setText("right");
    dialog->btnLogon->click();
  });
  EXPECT_TRUE(Call());
  EXPECT_EQ(shownAddress, "ann@example.com");
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_EQ(Messages.Boxes[0].Text, "Invalid user name / password");
  EXPECT_EQ(Messages.Boxes[0].Caption, "Logon Failed");
  EXPECT_EQ(Messages.Boxes[0].Flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(Module.WebApiKey, "fresh");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(TJson::parse(requests[2].Body)["EMailAddress"], "ann@example.com");
  // Both re-logons name the application as its information does.
  EXPECT_EQ(TJson::parse(requests[1].Body)["AppId"], "app.example.relogon-test");
  EXPECT_EQ(TJson::parse(requests[2].Body)["AppId"], "app.example.relogon-test");
  EXPECT_EQ(requests[3].Headers.at("authorization"), "Bearer fresh");
}

TEST_F(WebApiDesktopUiTest, CancelGivesUpAndTheStatusIsShownOnce) {
  Server.Reply(401, "Unauthorized", "");
  OnDialog([](TSessionExpiredDialog* dialog) { dialog->btnCancel->click(); });
  EXPECT_FALSE(Call());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The server responded 401, HTTP/1.1 401 Unauthorized."});
  EXPECT_EQ(Server.Requests().size(), 1u);
}

}  // namespace
