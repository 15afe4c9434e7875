// A request under a running application: the transfer runs off the GUI thread while the window
// keeps painting and takes no input; the progress box's Cancel stops a stalled or trickling
// reply with a message; callbacks run on the GUI thread in their order; a status line with
// markup is shown as plain text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "cls_DesktopMessageService.h"
#include "cls_HttpClient.h"
#include "cls_Messages.h"
#include "dlg_RequestProgress.h"
#include "dm_WebApiModule.h"

namespace {

class TPaintCounter : public QWidget {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++Paints;
    QPainter(this).fillRect(rect(), Qt::white);
  }
};

class RequestWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(300, 200);
    Other = new QPushButton(QStringLiteral("Other"), &Window);
    QObject::connect(Other, &QPushButton::clicked, [this] { ++OtherClicks; });
    Window.show();
    Module.ApplyProxyText("");
    Module.SetRequestProgress(&Box);
    Module.SlowAfterMs = 0;  // the box shows as soon as the wait starts: no timing luck
  }
  static TWebApiSettings Settings(int port) {
    TWebApiSettings s;
    s.ApiHost = "127.0.0.1:" + std::to_string(port);
    return s;
  }
  // Runs Action once the progress box is up (the request is then waiting).
  void WhenTheBoxShows(std::function<void()> Action) {
    auto* poll = new QTimer(&Window);
    QObject::connect(poll, &QTimer::timeout, [this, poll, Action] {
      if (!Box.isVisible()) return;
      poll->stop();
      poll->deleteLater();
      Action();
    });
    poll->start(10);
  }

  TScriptedHttpServer Server;
  TPaintCounter Window;
  QPushButton* Other = nullptr;
  int OtherClicks = 0;
  TRecordingMessageService Messages;
  TWebApiDataModule Module{Settings(Server.Port()), true, false, Messages};
  TRequestProgressBox Box{&Window};
};

TEST_F(RequestWaitTest, AStalledOrTricklingReplyPaintsTakesNoInputAndCancels) {
  struct TCase {
    const char* Name;
    std::function<void(TScriptedHttpServer&)> Script;
  };
  const TCase cases[] = {
      {"no reply", [](TScriptedHttpServer& s) { s.ReplyAndStall(""); }},
      {"two bytes a second",
       [](TScriptedHttpServer& s) {
         s.ReplyTrickling("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"data\":\"", 'x', 500);
       }},
  };
  for (const TCase& c : cases) {
    Messages.Clear();
    OtherClicks = 0;
    c.Script(Server);
    int paintsWhileWaiting = -1;
    bool boxTookCancel = false;
    WhenTheBoxShows([&] {
      const int before = Window.Paints;
      Window.update();
      // The loop behind the request delivers the paint before the click below is made.
      QTimer::singleShot(50, [&, before] {
        paintsWhileWaiting = Window.Paints - before;
        QTest::mouseClick(Other, Qt::LeftButton);
        QTest::keyClick(Other, Qt::Key_Space);
        QTest::mouseClick(Box.btnCancel, Qt::LeftButton);
        boxTookCancel = !Box.btnCancel->isEnabled();
      });
    });
    int completes = 0;
    auto r = Module.CreateApiCall(1, "x", "Y", rtGet);
    r->OnComplete = [&](THttpDataRequest&) { ++completes; };
    const auto start = std::chrono::steady_clock::now();
    r->CallApi();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(paintsWhileWaiting, 0) << c.Name;
    EXPECT_EQ(OtherClicks, 0) << c.Name;  // input for the window was swallowed
    EXPECT_TRUE(boxTookCancel) << c.Name;
    EXPECT_EQ(completes, 1) << c.Name;
    EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"Server Error: The request was cancelled."}) << c.Name;
    EXPECT_LT(seconds, 10.0) << c.Name;
    EXPECT_FALSE(Box.isVisible()) << c.Name;
    // Input reaches the window again once the request is over.
    QTest::mouseClick(Other, Qt::LeftButton);
    EXPECT_EQ(OtherClicks, 1) << c.Name;
  }
}

TEST_F(RequestWaitTest, AFastReplyShowsNoBoxAndCallbacksRunOnTheGuiThreadInOrder) {
  Module.SlowAfterMs = 2000;
  Server.Reply(200, "OK", R"({"apiToken":"T9","a":1})");
  std::vector<std::string> order;
  const auto gui = std::this_thread::get_id();
  bool allOnGui = true;
  auto r = Module.CreateApiCall(1, "x", "Y", rtPost);
  r->OnKeyUpdate = [&](THttpDataRequest&, const std::string&) {
    order.push_back("key");
    allOnGui &= std::this_thread::get_id() == gui;
  };
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) {
    order.push_back("success");
    allOnGui &= std::this_thread::get_id() == gui;
  };
  r->OnComplete = [&](THttpDataRequest&) {
    order.push_back("complete");
    allOnGui &= std::this_thread::get_id() == gui;
  };
  bool boxSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { boxSeen |= Box.isVisible(); });
  watch.start(0);
  r->CallApi();
  EXPECT_EQ(order, (std::vector<std::string>{"key", "success", "complete"}));
  EXPECT_TRUE(allOnGui);
  EXPECT_FALSE(boxSeen);
}

TEST_F(RequestWaitTest, AStallEndsByItselfWithAMessage) {
  Module.HttpClient().StallTimeoutMs = 300;
  Module.SlowAfterMs = 100000;
  Server.ReplyAndStall("");
  Module.CreateApiCall(1, "x", "Y", rtGet)->CallApi();
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_EQ(Messages.Texts()[0].rfind("Server Error: The server sent nothing for", 0), 0u) << Messages.Texts()[0];
}

// A window message posted while a request waits (a screen's own completion, say) is handled
// once the request is over, never from inside its wait.
class TMessageCounter : public QObject {
 public:
  std::vector<std::pair<int, intptr_t>> Seen;
  bool event(QEvent* e) override {
    if (const int m = TMessageEvent::MessageOf(e)) {
      Seen.push_back({m, static_cast<TMessageEvent*>(e)->WParam});
      return true;
    }
    return QObject::event(e);
  }
};

TEST_F(RequestWaitTest, WindowMessagesPostedDuringTheWaitAreHandledAfterIt) {
  TMessageCounter target;
  Server.ReplyAndStall("");
  bool seenInside = true;
  WhenTheBoxShows([&] {
    PostMessageTo(&target, UM_LOGONCOMPLETE, 7);
    PostMessageTo(&target, UM_REFRESHDATA, 8);
    QTimer::singleShot(50, [&] {
      seenInside = !target.Seen.empty();
      QTest::mouseClick(Box.btnCancel, Qt::LeftButton);
    });
  });
  Module.CreateApiCall(1, "x", "Y", rtGet)->CallApi();
  EXPECT_FALSE(seenInside);
  EXPECT_TRUE(target.Seen.empty());  // posted again, not yet handled
  QCoreApplication::sendPostedEvents(&target);
  EXPECT_EQ(target.Seen, (std::vector<std::pair<int, intptr_t>>{{UM_LOGONCOMPLETE, 7}, {UM_REFRESHDATA, 8}}));
}

// The service's status line goes into the box as text: markup and links are shown, never
// followed.
TEST(RequestStatusLine, MarkupInAStatusLineIsShownAsText) {
  TScriptedHttpServer server;
  server.Reply("HTTP/1.1 418 <a href=\"https://evil.example/\">Click <b>here</b></a>\r\nContent-Length: 0\r\n\r\n");
  QWidget window;
  window.show();
  TDesktopMessageService messages(&window);
  TWebApiSettings s;
  s.ApiHost = "127.0.0.1:" + std::to_string(server.Port());
  TWebApiDataModule module(s, true, false, messages);
  module.ApplyProxyText("");
  QString shown;
  Qt::TextFormat format = Qt::RichText;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    shown = box->text();
    format = box->textFormat();
    const auto labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels)
      if (label->text() == shown) format = label->textFormat() == Qt::PlainText ? Qt::PlainText : label->textFormat();
    box->accept();
  });
  poll.start(10);
  module.CreateApiCall(1, "x", "Y", rtGet)->CallApi();
  EXPECT_EQ(shown.toStdString(),
            "The server responded 418, HTTP/1.1 418 <a href=\"https://evil.example/\">Click <b>here</b></a>.");
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
