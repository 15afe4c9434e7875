#pragma once
// The whole client against the stand-in service: a main window whose web-API module talks to a
// service fixture, logged on through its logon screen, with the real Today screen as the first
// screen. A fixture registers the screens it opens besides Today, and unregisters them after
// freeing the window.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <cstdlib>
#include <memory>
#include <string>

#include "LogonTestSupport.h"
#include "ServiceFixture.h"
#include "cls_QtText.h"
#include "fam_TodayScreen.h"
#include "frm_BrindorMain.h"

namespace LogonTest {

class TMainWindowE2E : public TLogonTestBase {
 protected:
  void SetUp() override {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    TLogonTestBase::SetUp();
    RegisterScreen(Screen_Today,
                   [](TSessionContext& session, QWidget* parent) { return new ::TTodayScreen(session, parent); });
  }
  void TearDown() override {
    Main.reset();
    TLogonTestBase::TearDown();
    unsetenv("ORVEX_API_HOST");
    unsetenv("ORVEX_CA_FILE");
  }
  TBrindorWindowManager& Manager() const override { return *Main->WindowManager; }
  TRecordingMessageService& Messages() const override { return fMessages; }

  template <class T>
  T* CurrentAs() const {
    TBrindorScreen* screen = Manager().GetCurrentScreen();
    return screen ? dynamic_cast<T*>(screen->DisplayForm()) : nullptr;
  }

  // A new main window on the service (of Size when given), logged on with the given user
  // through its logon screen.
  void LogOnAs(const TServiceFixture& svc, const std::string& email, const std::string& password,
               const QSize& size = QSize()) {
    setenv("ORVEX_API_HOST", svc.HostPort().c_str(), 1);
    setenv("ORVEX_CA_FILE", svc.CaFile().c_str(), 1);
    Main = std::make_unique<TBrindorMain>(&fMessages);
    if (size.isValid()) Main->resize(size);
    Main->show();
    QCoreApplication::sendPostedEvents();
    TUserLogon* logon = Logon();
    ASSERT_TRUE(logon);
    logon->editUserName->setText(ToQ(email));
    logon->editPassword->setText(ToQ(password));
    logon->btnLogon->click();
    QCoreApplication::sendPostedEvents();
  }

  std::unique_ptr<TBrindorMain> Main;
  mutable TRecordingMessageService fMessages;
};

}  // namespace LogonTest
