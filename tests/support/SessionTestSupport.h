#pragma once
// A small session for screens and dialogs under test, without the main window: a stand-in main
// frame (a window with the bar manager and ribbon that screens merge into, a display panel,
// and a record of the UM_ messages sent to it), the real web-API module, configuration, user
// details, grid helper, spell checker and window manager, recording message services and a
// recording desktop opener.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingDesktopOpener.h"
#include "RecordingMailService.h"
#include "RecordingShellOpen.h"
#include "RecordingMessageService.h"
#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_GridStyles.h"
#include "cls_Messages.h"
#include "cls_NavigationControls.h"
#include "cls_Ribbon.h"
#include "cls_SessionContext.h"
#include "cls_SpellChecker.h"
#include "cls_SpellingAttacher.h"
#include "cls_TembraAppInfo.h"
#include "cls_UserDetails.h"
#include "cls_WindowManager.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"

namespace SessionTest {

// Stands in for the main window.
class TTestMainFrame : public QWidget, public IBrindorMainFrame {
 public:
  TTestMainFrame() {
    resize(921, 640);
    Bars = new TBarManager(this);
    Ribbon = new TRibbonBar(this);
    DisplayPanel = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Ribbon);
    layout->addWidget(DisplayPanel, 1);
  }

  TBarManager* Bars = nullptr;
  TRibbonBar* Ribbon = nullptr;
  QWidget* DisplayPanel = nullptr;
  // Written when a screen asks for the placement to be kept, as the main window writes it.
  TBrindorConfiguration* Configuration = nullptr;
  int PlacementsSaved = 0;
  // The UM_ messages received, in order; OnMessage reacts to each.
  std::vector<int> Messages;
  std::function<void(int Message)> OnMessage;

  TBarManager* MainBarManager() override { return Bars; }
  TRibbonBar* MainRibbon() override { return Ribbon; }
  QWidget* MainWindow() override { return this; }
  void SaveStoredPlacement() override {
    ++PlacementsSaved;
    if (Configuration)
      Configuration->SaveStartupSettings({TWindowPlacement::psNormal, y(), x(), width(), height()});
  }
  void CenterDialog(QWidget* Dialog) override {
    QRect frame = Dialog->frameGeometry();
    frame.moveCenter(frameGeometry().center());
    Dialog->move(frame.topLeft());
  }

 protected:
  bool event(QEvent* Event) override {
    const int message = TMessageEvent::MessageOf(Event);
    if (message == 0) return QWidget::event(Event);
    Messages.push_back(message);
    if (OnMessage) OnMessage(message);
    return true;
  }
};

// The module's re-logon: counted, and cancelled.
class TFakeApiUi : public IWebApiUserInterface {
 public:
  int ReLogonsAsked = 0;
  bool AskReLogon(TWebApiDataModule&) override {
    ++ReLogonsAsked;
    return false;
  }
};

class TTestSession {
 public:
  // The module talks to Settings' API host directly, whatever proxy the machine has.
  explicit TTestSession(const TWebApiSettings& Settings = {}, bool NoSSL = true)
      : WebApi(Settings, NoSSL, false, ModuleMessages, &Ui) {
    WebApi.ApplyProxyText("");
    WebApi.ApplicationId = [this] { return AppInfo.AppId(); };
    // The remembered user name, as the main window reads it at start.
    Configuration.LoadStartupSetings();
    Frame.Configuration = &Configuration;
    GridHelper.SetLookSettings(&Configuration.GridConfig);
    WindowManager = CreateWindowManager([this] { return fContext.get(); }, Frame.DisplayPanel, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    WindowManager->OnError = [this](const std::string& text) { Messages.ShowMessage(text, "", MB_OK | MB_ICONERROR); };
    GridHelper.SetMessageTarget(WindowManager.get());
    fContext = std::make_unique<TSessionContext>(TSessionContext{.WebApi = WebApi,
                                                                 .AppInfo = AppInfo,
                                                                 .UserDetails = UserDetails,
                                                                 .Configuration = Configuration,
                                                                 .GridHelper = GridHelper,
                                                                 .GridStyles = GridStyles,
                                                                 .SpellChecker = SpellChecker,
                                                                 .SpellingAttacher = SpellingAttacher,
                                                                 .WindowManager = *WindowManager,
                                                                 .Messages = Messages,
                                                                 .DesktopOpener = DesktopOpener,
                                                                 .MainFrame = Frame,
                                                                 .Mail = Mail,
                                                                 .ShellOpen = ShellOpen});
  }
  ~TTestSession() {
    WindowManager.reset();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  TTestSession(const TTestSession&) = delete;
  TTestSession& operator=(const TTestSession&) = delete;

  TSessionContext& Context() { return *fContext; }
  // The same session with the boxes going to another message service.
  std::unique_ptr<TSessionContext> ContextWith(IMessageService& messages) {
    const TSessionContext& context = *fContext;
    return std::make_unique<TSessionContext>(TSessionContext{.WebApi = context.WebApi,
                                                             .AppInfo = context.AppInfo,
                                                             .UserDetails = context.UserDetails,
                                                             .Configuration = context.Configuration,
                                                             .GridHelper = context.GridHelper,
                                                             .GridStyles = context.GridStyles,
                                                             .SpellChecker = context.SpellChecker,
                                                             .SpellingAttacher = context.SpellingAttacher,
                                                             .WindowManager = context.WindowManager,
                                                             .Messages = messages,
                                                             .DesktopOpener = context.DesktopOpener,
                                                             .MainFrame = context.MainFrame,
                                                             .Mail = context.Mail,
                                                             .ShellOpen = context.ShellOpen,
                                                             .DataFilter = context.DataFilter});
  }
  // The caption of the current screen; empty when there is none.
  std::string Current() const {
    TBrindorScreen* screen = WindowManager->GetCurrentScreen();
    return screen && screen->DisplayForm() ? screen->DisplayForm()->Caption() : std::string();
  }

  // The boxes of the screens and dialogs, and apart from them the module's default texts.
  TRecordingMessageService Messages;
  TRecordingMessageService ModuleMessages;
  // The addresses the desktop would have opened.
  TRecordingDesktopOpener DesktopOpener;
  // The messages the mail program would have opened.
  TRecordingMailService Mail;
  // The documents the desktop would have opened.
  TRecordingShellOpen ShellOpen;
  TFakeApiUi Ui;
  TTestMainFrame Frame;
  TTembraAppInfo AppInfo{&Frame, "app.tembra.orvexreport-desktop", "Orvex Report/"};
  TWebApiDataModule WebApi;
  std::unique_ptr<TBrindorUserDetails> UserDetails = std::make_unique<TBrindorUserDetails>();
  TBrindorConfiguration Configuration{false};
  TGridStyles GridStyles;
  TGridHelper GridHelper{&GridStyles};
  TSpellChecker SpellChecker;
  TSpellingAttacher SpellingAttacher{SpellChecker, Messages};
  std::unique_ptr<TBrindorWindowManager> WindowManager;

 private:
  std::unique_ptr<TSessionContext> fContext;
};

// Settings whose API host is a loopback port, over plain HTTP with NoSSL.
inline TWebApiSettings LoopbackSettings(int port) {
  TWebApiSettings settings;
  settings.ApiHost = "127.0.0.1:" + std::to_string(port);
  return settings;
}

}  // namespace SessionTest
