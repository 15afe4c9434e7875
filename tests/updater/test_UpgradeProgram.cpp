// The real updater against a real process standing in for the client.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestFolders.h"
#include "cls_UpgradeIni.h"
#include "cls_UpgradeSystem.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist gives an empty string, which lets a caller poll for one that is still
// to be written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text after the last line feed is dropped, so a line still being written is not counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// Checks every 50 ms and once more after the last sleep. Only the sleeps count towards ms, so a
// slow condition makes the whole wait longer.
bool WaitFor(const std::function<bool()>& ready, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

}  // namespace

// Runs the whole chain with real processes: the client answers on its socket, the updater asks it
// to quit, swaps the file, cleans up and starts the new copy.
TEST(UpgradeProgram, ClosesTheClientReplacesItKeepingItsModeAndStartsTheNewOne) {
  const std::string root = TestSupport::NewTempDir("upgrade-program");
  const std::string program = root + "/program";
  const std::string data = root + "/data";
  fs::create_directories(program);
  fs::create_directories(data);
  const std::string exe = program + "/OrvexReport";
  // The client gets a folder of its own because it writes starts.log beside its executable.
  fs::copy_file(ORVEX_FAKE_CLIENT, exe);
  ::chmod(exe.c_str(), 0750);
  // The "new" build: the same program with bytes after it, so the two differ.
  fs::copy_file(ORVEX_FAKE_CLIENT, data + "/File0.uTMP");
  { std::ofstream(data + "/File0.uTMP", std::ios::app | std::ios::binary) << "NEW BUILD"; }
  ::chmod((data + "/File0.uTMP").c_str(), 0600);

  UpgradeIni::TUpgradeIni ini;
  ini.ApplicationName = "Orvex Report";
  ini.MainFormClass = "TBrindorMain";
  ini.EXEFile = exe;
  // The target is relative to the folder of EXEFile, while the download is given by its full path.
  ini.Files = {{data + "/File0.uTMP", "OrvexReport", std::nullopt}};
  const std::string iniPath = data + "/TembraUpdate.ini";
  { std::ofstream(iniPath, std::ios::binary) << UpgradeIni::Write(ini); }

  QProcess client;
  client.start(QString::fromStdString(exe), {});
  ASSERT_TRUE(client.waitForStarted());
  const qint64 clientPid = client.processId();
  TSocketClientLocator locator;
  // The updater must not start before the client answers, or it would find no window to send the
  // quit request to.
  ASSERT_TRUE(WaitFor([&] { return !locator.Windows().empty(); }, 10000)) << "the stand-in client answers";

  QProcess updater;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Qt's offscreen platform lets the updater run where there is no display.
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  updater.setProcessEnvironment(environment);
  updater.start(ORVEX_UPDATER, {QString::fromStdString(iniPath)});
  ASSERT_TRUE(updater.waitForFinished(60000));
  EXPECT_EQ(updater.exitCode(), 0);

  ASSERT_TRUE(client.waitForFinished(5000));
  EXPECT_EQ(client.exitCode(), 3) << "asked to quit with code 3";
  const std::string installed = ReadFile(exe);
  // The added text is nine bytes long, so the tail tells the new build from the old one.
  EXPECT_EQ(installed.substr(installed.size() - 9), "NEW BUILD");
  struct stat st {};
  ::stat(exe.c_str(), &st);
  // 0750 is the mode of the replaced file; the download's 0600 would not even let the program
  // start.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_FALSE(fs::exists(iniPath));
  EXPECT_FALSE(fs::exists(data + "/File0.uTMP"));
  EXPECT_FALSE(fs::exists(exe + ".uBAK"));

  // The new client was started in its folder.
  std::vector<std::string> starts;
  // One line comes from the first client and one from the restarted one. The lambda stores its
  // last reading in starts for the checks below.
  EXPECT_TRUE(WaitFor([&] { return (starts = Lines(ReadFile(program + "/starts.log"))).size() == 2; }, 10000));
  ASSERT_EQ(starts.size(), 2u);
  const std::string second = starts[1];
  // Splitting at the first space keeps a folder whole even when its name holds blanks.
  EXPECT_EQ(second.substr(second.find(' ') + 1), program);
  const pid_t restarted = static_cast<pid_t>(std::stol(second.substr(0, second.find(' '))));
  // The restarted client is no child of this test and would run on, so it is killed once it has
  // answered under its own pid.
  EXPECT_TRUE(WaitFor([&] { return !locator.Windows().empty() && locator.Windows()[0].Pid == restarted; }, 10000));
  ::kill(restarted, SIGKILL);

  const std::string log = ReadFile(data + "/kavlin-upgrade.log");
  EXPECT_NE(log.find("Process ID: " + std::to_string(clientPid) + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("Application exit code: 3\r\n"), std::string::npos);
  EXPECT_NE(log.find("Move success\r\n"), std::string::npos);
  EXPECT_NE(log.find("Starting the application again\r\n"), std::string::npos);
}

// The client the updater waits for may be a child of whoever started it, left unreaped for a
// while: a process that has exited counts as ended, reaped or not.
TEST(UpgradeProgram, AProcessThatHasExitedCountsAsEndedBeforeItIsReaped) {
  TLinuxProcessControl processes;
  int ready[2];
  // The pipe controls the child's life: its read blocks while this process holds the write end and
  // returns 0 once that end is closed.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must close its own copy of the write end, or its read would never see the end. _exit
  // skips the atexit handlers, which would otherwise delete the test root still in use by the
  // parent.
  if (child == 0) {
    char go = 0;
    ::close(ready[1]);
    // Runs until the test closes its end of the pipe.
    while (::read(ready[0], &go, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[0]);
  EXPECT_TRUE(processes.IsRunning(child));
  ::close(ready[1]);
  // Wait for the exit without reaping it: the child stays a zombie.
  siginfo_t info{};
  // WNOWAIT reports the exit but leaves the child waitable, so it is still in the process table
  // for the next checks.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  // The state letter follows the program name in parentheses, and Z marks a zombie.
  const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
  ASSERT_NE(stat.rfind(") Z "), std::string::npos) << "still a zombie: " << stat;
  EXPECT_FALSE(processes.IsRunning(child));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // After the reap the pid has no process at all, the other way in which it counts as ended.
  EXPECT_FALSE(processes.IsRunning(child));
}
