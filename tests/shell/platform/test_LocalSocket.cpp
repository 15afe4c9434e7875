// The control socket: the three commands, nothing else, and only for its owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QEventLoop>
#include <filesystem>
#include <fstream>
#include <thread>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFolders.h"
#include "cls_LocalSocket.h"

namespace {

// Runs a blocking client call on another thread while this one serves the socket.
template <class F>
auto WhileServing(F&& call) {
  // The launch policy matters: a deferred call would never report ready, and the loop below would
  // not end.
  auto future = std::async(std::launch::async, std::forward<F>(call));
  // The server gets its socket events only while processEvents runs, so this thread must keep
  // turning the loop instead of blocking in get().
  while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // One more pass for events still queued when the client finished, so that handler effects are in
  // place before the caller checks them.
  QCoreApplication::processEvents();
  return future.get();
}

// Gives each test its own server on a socket in a new folder. The handlers answer a fixed identity
// and otherwise just record into Restores and Quits, which is how the tests tell an accepted
// command from an ignored one.
class LocalSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = LocalSocket::SocketPathIn(TestSupport::NewTempDir("socket"));
    TLocalSocketServer::THandlers handlers;
    handlers.Identify = [] { return TClientIdentity{OrvexClientId, "Orvex Report (Version: 1.0.0.1)", 4242, "TBrindorMain"}; };
    handlers.Restore = [this] { ++Restores; };
    handlers.Quit = [this](int code) { Quits.push_back(code); };
    Server = std::make_unique<TLocalSocketServer>(std::move(handlers));
    Server->Listen(Path);
  }

  std::string Path;
  std::unique_ptr<TLocalSocketServer> Server;
  int Restores = 0;
  std::vector<int> Quits;
};

TEST_F(LocalSocketTest, IdentifyAnswersIdCaptionAndPid) {
  const auto identity = WhileServing([&] { return LocalSocket::Identify(Path); });
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->Id, OrvexClientId);
  EXPECT_EQ(identity->Caption, "Orvex Report (Version: 1.0.0.1)");
  EXPECT_EQ(identity->Pid, 4242);
  EXPECT_EQ(identity->Class, "TBrindorMain");
}

TEST_F(LocalSocketTest, RestoreAndQuitWithTheCode) {
  EXPECT_TRUE(WhileServing([&] { return LocalSocket::Restore(Path); }));
  EXPECT_EQ(Restores, 1);
  EXPECT_TRUE(WhileServing([&] { return LocalSocket::Quit(Path, 3); }));
  EXPECT_EQ(Quits, std::vector<int>{3});
}

TEST_F(LocalSocketTest, AnythingElseIsIgnored) {
  // Unknown lines get no answer; the identify after them on the same connection does.
  const std::string answer = WhileServing([&] {
    // Near misses of real commands: a quit with no code, a code with a letter behind it, the wrong
    // case, an extra word and an empty line. The handler records below show that none was acted
    // on.
    return LocalSocket::Exchange(Path, "bogus\nquit\nquit 3x\nQUIT 3\nrestore now\n\nidentify");
  });
  EXPECT_TRUE(LocalSocket::ParseIdentity(answer)) << answer;
  EXPECT_EQ(Restores, 0);
  EXPECT_TRUE(Quits.empty());
}

TEST_F(LocalSocketTest, OverlongLineEndsTheConnection) {
  // 5000 characters with no line break are more than the server takes as one line. The empty
  // answer shows that the valid identify behind them was dropped along with the connection.
  const std::string answer = WhileServing([&] { return LocalSocket::Exchange(Path, std::string(5000, 'x') + "\nidentify"); });
  EXPECT_EQ(answer, "");
  // The server goes on serving.
  EXPECT_TRUE(WhileServing([&] { return LocalSocket::Identify(Path).has_value(); }));
}

TEST_F(LocalSocketTest, SocketIsTheOwnersAlone) {
  struct stat info {};
  ASSERT_EQ(::stat(Path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // 077 masks the permission bits of group and others: 0600 & 077 is 0 and passes, while 0660 &
  // 077 is 060 and fails.
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(LocalSocketServer, SecondServerRefusedStaleSocketReplaced) {
  // A running client, served on a thread of its own.
  const std::string path = LocalSocket::SocketPathIn(TestSupport::NewTempDir("running"));
  std::promise<void> listening;
  QEventLoop* loop = nullptr;
  // Server and event loop are created inside the thread because Qt delivers an object's events in
  // the thread it belongs to. That lets the first server answer while the test thread is blocked
  // in Listen or Identify.
  std::thread running([&] {
    QEventLoop own;
    TLocalSocketServer server({[] { return TClientIdentity{OrvexClientId, "Orvex Report", 1, "TBrindorMain"}; }, {}, {}});
    server.Listen(path);
    // Written before set_value() and read by the test thread only after its wait, so the promise
    // also orders access to this pointer.
    loop = &own;
    listening.set_value();
    own.exec();
  });
  listening.get_future().wait();

  TLocalSocketServer second({});
  try {
    second.Listen(path);
    ADD_FAILURE() << "a second server took the running client's socket";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(second.Listening());
  EXPECT_TRUE(LocalSocket::Identify(path).has_value());
  // Queued so that quit runs in the loop's own thread. If exec() has not started yet, the call
  // waits in the queue, whereas a direct quit would be lost.
  QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
  // The thread must be joined before its std::thread object is destroyed, or the program
  // terminates.
  running.join();

  // A file at the path that nobody serves is replaced.
  const std::string stale = LocalSocket::SocketPathIn(TestSupport::NewTempDir("stale"));
  // A plain file, not a socket. The temporary stream closes at the end of this statement, before
  // Listen looks at the path.
  std::ofstream(stale) << "left over";
  TLocalSocketServer fresh({});
  EXPECT_NO_THROW(fresh.Listen(stale));
  EXPECT_TRUE(fresh.Listening());
}

TEST_F(LocalSocketTest, NoServerNoAnswer) {
  Server.reset();
  EXPECT_FALSE(LocalSocket::Identify(Path, 500));
  EXPECT_FALSE(LocalSocket::Restore(Path, 500));
  // Neither an object holding just the id "x" nor text that is not JSON counts as an identity.
  EXPECT_FALSE(LocalSocket::ParseIdentity("{\"id\":\"x\"}"));
  EXPECT_FALSE(LocalSocket::ParseIdentity("<html>"));
}

}  // namespace
