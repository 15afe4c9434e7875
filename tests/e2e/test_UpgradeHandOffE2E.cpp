// The whole upgrade against the stand-in: the real client runs from a temporary program folder,
// the service offers the same build with a higher release id, the offer downloads and checks it
// and starts the real updater, which closes the running client through its control socket,
// replaces the file and starts the new client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>

#include "ModalTestSupport.h"
#include "ServiceFixture.h"
#include "SessionTestSupport.h"
#include "TestFolders.h"
#include "cls_LocalSocket.h"
#include "cls_PrivateTempFolder.h"
#include "cls_VersionBlock.h"
#include "dlg_ApplicationUpgrades.h"
#include "dm_WebApiModule.h"

namespace fs = std::filesystem;

#ifndef ORVEX_CLIENT_BIN
#error ORVEX_CLIENT_BIN names the built client
#endif

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The built client with another release id in its version block (same length, so nothing moves).
void CopyWithRelease(const std::string& from, const std::string& to, const std::string& releaseId) {
  std::string bytes = ReadText(from);
  const auto values = VersionBlock::Find(bytes);
  ASSERT_TRUE(values);
  const std::string old = VersionBlock::Build(*values);
  auto changed = *values;
  changed.ReleaseId = releaseId;
  const size_t at = bytes.find(old);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, old.size(), VersionBlock::Build(changed));
  std::ofstream(to, std::ios::binary) << bytes;
  fs::permissions(to, fs::perms::owner_all);
}

std::optional<TClientIdentity> WaitForClient(const std::string& socket, int64_t notPid, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (auto who = LocalSocket::Identify(socket, 500); who && who->Pid != notPid) return who;
    QThread::msleep(100);
  }
  return std::nullopt;
}

TEST(UpgradeHandOffE2E, TheRunningClientIsReplacedByTheNewBuildAndStartedAgain) {
  const std::string program = TestSupport::NewTempDir("program") + "/OrvexReport";
  const std::string upgrades = TestSupport::NewTempDir("upgrades");
  const std::string data = TestSupport::NewTempDir("data");
  CopyWithRelease(ORVEX_CLIENT_BIN, program, "100");
  CopyWithRelease(ORVEX_CLIENT_BIN, upgrades + "/OrvexReport", "200");
  std::ofstream(upgrades + "/upgrades.json")
      << R"([{"file": "OrvexReport", "title": "Orvex Report", "versionString": "new", "releaseDate": "2027-01-02"}])";

  TServiceFixture service(TServiceOptions{}, upgrades);
  TWebApiSettings settings;
  settings.ApiHost = service.HostPort();
  settings.CaFile = service.CaFile();
  SessionTest::TTestSession session(settings, false);
  ASSERT_EQ(session.WebApi.ReLogon(service.PlainUser().EMail, service.PlainUser().Password), TReLogonResult::Accepted);

  // The old client, running from the program folder.
  const std::string socket = LocalSocket::SocketPathIn(PrivateTempFolder::Path("Orvex Report/"));
  // A child of the test, so its end is reaped at once (the updater waits for the process to go).
  QProcess oldClient;
  oldClient.setProgram(QString::fromStdString(program));
  oldClient.setWorkingDirectory(QString::fromStdString(fs::path(program).parent_path().string()));
  oldClient.start();
  ASSERT_TRUE(oldClient.waitForStarted());
  const qint64 oldPid = oldClient.processId();
  const auto before = WaitForClient(socket, 0, 30);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Pid, oldPid);

  TJson data_;
  auto r = session.WebApi.CreateApiCall(1, "appconfig-update", "CheckForUpdates", rtPost);
  r->SetRequestParam("fileList", TJson::array({"OrvexReport"}));
  r->OnSuccessInline = [&](THttpDataRequest&, TJson* reply) { data_ = *Json::Arr(*reply, "versionData"); };
  r->CallApi();

  TUpgradeEnvironment env = TUpgradeEnvironment::Desktop();
  env.ExeFile = program;
  env.DataFolder = data + "/";
  env.LoadInstalledReleases = nullptr;
  env.SaveInstalledReleases = nullptr;
  ASSERT_FALSE(env.UpdaterProgram().empty());
  WhenModal<TApplicationUpgrades>([](TApplicationUpgrades* d) { d->btnApply->click(); });
  TApplicationUpgrades dialog(session.Context(), env);
  ASSERT_TRUE(dialog.CheckForUpdates(&data_, true)) << (session.Messages.Empty() ? "" : session.Messages.Texts()[0]);

  // The updater closes the old client and starts the new one.
  const auto after = WaitForClient(socket, oldPid, 60);
  ASSERT_TRUE(after) << ReadText(data + "/kavlin-upgrade.log");
  EXPECT_EQ(VersionBlock::GetReleaseId("/proc/" + std::to_string(after->Pid) + "/exe"), 200);
  EXPECT_EQ(VersionBlock::GetReleaseId(program), 200);
  EXPECT_TRUE(fs::status(program).permissions() != fs::perms::none &&
              (fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE(oldClient.waitForFinished(5000));
  EXPECT_EQ(oldClient.exitCode(), 3);
  const std::string log = ReadText(data + "/kavlin-upgrade.log");
  EXPECT_NE(log.find("Move success"), std::string::npos) << log;
  LocalSocket::Quit(socket, 0);
}

}  // namespace
