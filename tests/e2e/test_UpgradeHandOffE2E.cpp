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
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <cerrno>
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

// Reaps a process once it has exited and become the test's child (the test is the subreaper of
// what its children start, so a process becomes its child when the one that started it ends).
// False when it is still there after the time.
bool Reap(pid_t pid, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno == ECHILD && !fs::exists("/proc/" + std::to_string(pid))) return true;
    QThread::msleep(100);
  }
  return false;
}

// The parent of a running process, from its stat line; 0 when it cannot be read.
pid_t ParentOf(int64_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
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

  // What the updater starts outlives it; the test adopts those orphans so it can reap them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  // The old client, running from the program folder.
  const std::string socket = LocalSocket::SocketPathIn(PrivateTempFolder::Path("Orvex Report/"));
  // A child of the test: once it has quit it may stay a zombie until the test reaps it
  // (waitForFinished below), and the updater counts that as ended.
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
  const pid_t updater = ParentOf(after->Pid);  // the updater started it and has not ended yet
  EXPECT_EQ(VersionBlock::GetReleaseId("/proc/" + std::to_string(after->Pid) + "/exe"), 200);
  EXPECT_EQ(VersionBlock::GetReleaseId(program), 200);
  EXPECT_TRUE(fs::status(program).permissions() != fs::perms::none &&
              (fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE(oldClient.waitForFinished(5000));
  EXPECT_EQ(oldClient.exitCode(), 3);
  const std::string log = ReadText(data + "/kavlin-upgrade.log");
  EXPECT_NE(log.find("Move success"), std::string::npos) << log;
  // The new client and the updater end up as children of the test (it is their subreaper): the
  // client is asked to quit and both are reaped, so nothing of the run is left behind.
  ASSERT_TRUE(LocalSocket::Quit(socket, 0));
  if (updater > 1 && updater != ::getpid()) {
    EXPECT_TRUE(Reap(updater, 30));
  }
  EXPECT_TRUE(Reap(static_cast<pid_t>(after->Pid), 30));
}

}  // namespace
