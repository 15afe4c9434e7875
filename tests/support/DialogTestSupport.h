#pragma once
// What the dialog tests share: message boxes answered from a script, a web-API module pointed at
// a scripted loopback server, and a fake of the module's user interface.

#include <QGuiApplication>
#include <QMessageBox>
#include <deque>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"

namespace DialogTest {

struct TShownMessage {
  QMessageBox::Icon Icon;
  QString Caption;
  QString Text;
  QMessageBox::StandardButtons Buttons;
};

// Records every box; answers from Answers in turn, then with Ok.
class TMessageScript {
 public:
  std::vector<TShownMessage> Shown;
  std::deque<QMessageBox::StandardButton> Answers;

  auto Fn() {
    return [this](QMessageBox::Icon icon, const QString& caption, const QString& text,
                  QMessageBox::StandardButtons buttons) {
      Shown.push_back({icon, caption, text, buttons});
      if (Answers.empty()) return QMessageBox::Ok;
      const auto answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
  }
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const auto& m : Shown) texts.push_back(m.Text);
    return texts;
  }
};

class TFakeApiUi : public IWebApiUserInterface {
 public:
  std::vector<std::string> Messages;
  int ReLogonsAsked = 0;
  void ShowApiMessage(const std::string& text) override { Messages.push_back(text); }
  bool AskReLogon(TWebApiDataModule&) override {
    ++ReLogonsAsked;
    return false;
  }
};

inline TWebApiSettings LoopbackSettings(int port) {
  TWebApiSettings settings;
  settings.ApiHost = "127.0.0.1:" + std::to_string(port);
  return settings;
}

// A module talking plain HTTP to the scripted server, directly, whatever proxy the machine has.
struct TLoopbackApi {
  TScriptedHttpServer Server;
  TFakeApiUi Ui;
  TWebApiDataModule Module{LoopbackSettings(Server.Port()), true, false, &Ui};
  TTembraAppInfo AppInfo{nullptr, "app.tembra.orvexreport-desktop", "Orvex Report/"};
  TLoopbackApi() { Module.ApplyProxyText(""); }
  ~TLoopbackApi() {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
};

}  // namespace DialogTest
