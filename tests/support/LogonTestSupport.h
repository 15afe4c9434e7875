#pragma once
// A main window built in-process with the logon screen and a stand-in first screen, its
// message boxes recorded instead of shown; shared by the logon screen's tests.

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>
#include <string>
#include <vector>

#include "cls_WindowManager.h"
#include "fam_BrindorScreenBase.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace LogonTest {

struct TBox {
  std::string Text, Caption;
  unsigned Flags;
};

class TTodayScreen : public TBrindorScreenBase {
 public:
  explicit TTodayScreen(QWidget* parent) : TBrindorScreenBase(parent) { fCaption = "Today"; }
};

inline QSettings Registry() { return QSettings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report")); }

class TLogonWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry().clear();
    TBrindorMain::MessageBoxHook = [this](const std::string& text, const std::string& caption, unsigned flags) {
      Boxes.push_back({text, caption, flags});
      return IDOK;
    };
    RegisterScreen(Screen_Logon, [](QWidget* parent) { return new TUserLogon(parent); });
    RegisterScreen(Screen_Today, [](QWidget* parent) { return new TTodayScreen(parent); });
  }
  void TearDown() override {
    Main.reset();
    TBrindorMain::MessageBoxHook = nullptr;
    UnregisterScreen(Screen_Logon);
    UnregisterScreen(Screen_Today);
    Registry().clear();
  }

  TUserLogon* Logon() const {
    TBrindorScreen* screen = Main->WindowManager->GetCurrentScreen();
    return screen ? dynamic_cast<TUserLogon*>(screen->DisplayForm()) : nullptr;
  }
  // The caption of the current screen.
  std::string Current() const {
    TBrindorScreen* screen = Main->WindowManager->GetCurrentScreen();
    return screen ? screen->DisplayForm()->Caption() : std::string();
  }

  std::unique_ptr<TBrindorMain> Main;
  std::vector<TBox> Boxes;
};

}  // namespace LogonTest
