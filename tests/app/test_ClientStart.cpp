// The client as a user starts it: offscreen, reached through its control socket, ended by the
// updater's quit; a second start brings the first to the front and opens no window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>

#include "cls_LocalSocket.h"
#include "cls_PrivateTempFolder.h"

namespace {

const QString ClientBin = QStringLiteral(ORVEX_CLIENT_BIN);

std::string SocketPath() { return LocalSocket::SocketPathIn(PrivateTempFolder::Path("Orvex Report/")); }

QProcessEnvironment ClientEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// Waits (bounded) until the client answers on its socket.
std::optional<TClientIdentity> WaitForClient(QProcess& client) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000 && client.state() != QProcess::NotRunning) {
    if (auto identity = LocalSocket::Identify(SocketPath(), 1000)) return identity;
    QThread::msleep(100);
  }
  return std::nullopt;
}

TEST(ClientStart, StartsIdentifiesRestoresInsteadOfASecondWindowAndQuitsWithTheCode) {
  QProcess first;
  first.setProcessEnvironment(ClientEnvironment());
  first.start(ClientBin, {});
  ASSERT_TRUE(first.waitForStarted(30000));

  const auto identity = WaitForClient(first);
  ASSERT_TRUE(identity) << first.readAllStandardError().toStdString();
  EXPECT_EQ(identity->Id, OrvexClientId);
  EXPECT_EQ(identity->Caption.rfind("Orvex Report (Version: ", 0), 0u) << identity->Caption;
  EXPECT_EQ(identity->Pid, first.processId());

  QProcess second;
  second.setProcessEnvironment(ClientEnvironment());
  second.start(ClientBin, {});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_NE(second.readAllStandardOutput().indexOf("already running"), -1);
  // Still the first client that answers.
  const auto again = LocalSocket::Identify(SocketPath());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Pid, first.processId());

  // An unknown command changes nothing.
  EXPECT_EQ(LocalSocket::Exchange(SocketPath(), "close", 500), "");
  EXPECT_EQ(first.state(), QProcess::Running);

  ASSERT_TRUE(LocalSocket::Quit(SocketPath(), 3));
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 3);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

TEST(ClientStart, StartFailureIsClearAndNonZero) {
  // A private runtime folder that belongs to nobody safe: a symbolic link.
  const std::filesystem::path runtime = std::filesystem::path(qgetenv("XDG_RUNTIME_DIR").toStdString());
  const std::filesystem::path folder = runtime / "Orvex Report";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink("/tmp", folder);

  QProcess client;
  client.setProcessEnvironment(ClientEnvironment());
  client.start(ClientBin, {});
  ASSERT_TRUE(client.waitForFinished(60000));
  std::filesystem::remove(folder);
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(client.exitCode(), 0);
  EXPECT_NE(client.readAllStandardError().indexOf("Orvex Report could not start."), -1);
}

TEST(ClientStart, UnwritableSpellingDictionaryIsAClearStartFailure) {
  // The dictionary's place in the data folder is taken by a folder, so it can be neither
  // read nor written there.
  const std::filesystem::path data = std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Orvex Report";
  std::filesystem::remove_all(data / "en_GB.dic");
  std::filesystem::create_directories(data / "en_GB.dic");

  QProcess client;
  client.setProcessEnvironment(ClientEnvironment());
  client.start(ClientBin, {});
  ASSERT_TRUE(client.waitForFinished(60000));
  std::filesystem::remove_all(data / "en_GB.dic");
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(client.exitCode(), 0);
  const QByteArray errors = client.readAllStandardError();
  EXPECT_NE(errors.indexOf("Orvex Report could not start."), -1) << errors.toStdString();
  EXPECT_NE(errors.indexOf("en_GB.dic"), -1) << errors.toStdString();
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

}  // namespace
