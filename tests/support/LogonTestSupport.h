#pragma once
// The logon screen's tests. TLogonScreenTest builds the screen in a small session (real web-API
// module, configuration and user details, recorded message boxes, a stand-in main frame that
// opens a stand-in first screen when told the logon is complete); a fixture that builds the
// whole main window, for what the main window itself does around the logon, derives from
// TLogonTestBase too.

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>
#include <string>
#include <vector>

#include "RecordingMessageService.h"
#include "SessionTestSupport.h"
#include "cls_WindowManager.h"
#include "fam_BrindorScreenBase.h"
#include "fam_UserLogon.h"

namespace LogonTest {

using TBox = TRecordingMessageService::TBox;

class TTodayScreen : public TBrindorScreenBase {
 public:
  TTodayScreen(TSessionContext& session, QWidget* parent) : TBrindorScreenBase(session, parent) { fCaption = "Today"; }
};

inline QSettings Registry() { return QSettings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report")); }

// What both fixtures share: the registered screens, a clean registry, and the screen and boxes
// of whichever window manager and message service the fixture builds.
class TLogonTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry().clear();
    RegisterScreen(Screen_Logon,
                   [](TSessionContext& session, QWidget* parent) { return new TUserLogon(session, parent); });
    RegisterScreen(Screen_Today,
                   [](TSessionContext& session, QWidget* parent) { return new TTodayScreen(session, parent); });
  }
  void TearDown() override {
    UnregisterScreen(Screen_Logon);
    UnregisterScreen(Screen_Today);
    Registry().clear();
  }

  virtual TBrindorWindowManager& Manager() const = 0;
  virtual TRecordingMessageService& Messages() const = 0;

  TUserLogon* Logon() const {
    TBrindorScreen* screen = Manager().GetCurrentScreen();
    return screen ? dynamic_cast<TUserLogon*>(screen->DisplayForm()) : nullptr;
  }
  // The caption of the current screen.
  std::string Current() const {
    TBrindorScreen* screen = Manager().GetCurrentScreen();
    return screen ? screen->DisplayForm()->Caption() : std::string();
  }
  // The message boxes shown so far.
  std::vector<TBox>& Boxes() const { return Messages().Boxes; }
};

class TLogonScreenTest : public TLogonTestBase {
 protected:
  void TearDown() override {
    Session.reset();
    TLogonTestBase::TearDown();
  }
  // A new session whose module talks to Settings' host, showing the logon screen; the first
  // screen opens once the posted completion has run, as in the main window.
  void BuildSession(const TWebApiSettings& Settings, bool NoSSL) {
    Session.reset();
    Session = std::make_unique<SessionTest::TTestSession>(Settings, NoSSL);
    Session->Frame.OnMessage = [this](int message) {
      if (message == UM_LOGONCOMPLETE) Session->WindowManager->LoadScreen(Screen_Today, NilGuid);
    };
    Session->Frame.show();
    Session->WindowManager->LoadScreen(Screen_Logon, NilGuid);
  }

  TBrindorWindowManager& Manager() const override { return *Session->WindowManager; }
  TRecordingMessageService& Messages() const override { return Session->Messages; }

  std::unique_ptr<SessionTest::TTestSession> Session;
};

}  // namespace LogonTest
