/*
 * Drives TUpgradeRunner with fakes for the clock, the processes, the client's windows and the user
 * interface, but with real files in a fresh folder. The fakes share state: an obeyed quit request
 * or a kill takes the pid out of TFakeProcesses::Running, and a sleep only moves the fake clock,
 * so long waits pass at once and can be measured. SetUp lays out an upgrade that works; a test
 * usually changes one part of it, calls RunUpgrade and then checks the disk, the log and the
 * recorded calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolders.h"
#include "cls_UpgradeRunner.h"

namespace fs = std::filesystem;

namespace {

// Time moves only through SleepMs, so a wait that polls without sleeping would never reach its
// deadline.
class TFakeClock : public IUpgradeClock {
 public:
  int64_t NowMs() override { return Now; }
  void SleepMs(int Ms) override { Now += Ms; }
  // Months count from 0 and years from 1900, so 2 and 126 give the "07-03-2026 09:05" expected in
  // the log.
  std::tm LocalTime() override {
    std::tm at{};
    at.tm_mday = 7;
    at.tm_mon = 2;
    at.tm_year = 126;
    at.tm_hour = 9;
    at.tm_min = 5;
    return at;
  }
  int64_t Now = 0;
};

// Records the calls and starts or ends no real process. Running and Executables are separate, so a
// test can keep a pid alive while it belongs to another program.
class TFakeProcesses : public IProcessControl {
 public:
  int64_t OwnPid() override { return 1000; }
  bool IsRunning(int64_t Pid) override { return Running.count(Pid) > 0; }
  // A pid without an entry runs no known executable, so the answer is false.
  bool RunsExecutable(int64_t Pid, const std::string& ExeFile) override {
    auto it = Executables.find(Pid);
    return it != Executables.end() && it->second == ExeFile;
  }
  bool Kill(int64_t Pid) override {
    // The time is stored with the pid so that a test can prove the kill came after the full wait.
    Killed.push_back({Pid, Clock->Now});
    Running.erase(Pid);
    return true;
  }
  TOsError Start(const std::string& ExeFile, const std::string& Folder) override {
    Started.push_back({ExeFile, Folder});
    // The file is read at the moment of the start because a later rollback may change it. The
    // contents show whether the old or the new client was launched, also for a start that then
    // fails.
    std::ifstream in(ExeFile);
    StartedContents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Counts down, so a value of 1 fails the first start and lets the second succeed.
    if (StartFailures > 0) {
      --StartFailures;
      return TOsError::FromErrno(ENOEXEC);
    }
    return {};
  }
  // Not owned, and it must be set before Kill is called; SetUp links it again after replacing the
  // fakes.
  TFakeClock* Clock = nullptr;
  std::set<int64_t> Running;
  std::map<int64_t, std::string> Executables;
  std::vector<std::pair<int64_t, int64_t>> Killed;  // pid, when
  std::vector<std::pair<std::string, std::string>> Started;
  std::vector<std::string> StartedContents;
  int StartFailures = 0;
};

// The window list does not change when a client quits; its end shows only in the set of running
// processes.
class TFakeLocator : public IClientLocator {
 public:
  std::vector<TClientWindow> Windows() override { return Listed; }
  // Returns true even when Obeys is false: the request was delivered, but the client goes on
  // running, which forces the runner into its timeout.
  bool AskToQuit(const TClientWindow& Window, int Code) override {
    QuitRequests.push_back({Window.Pid, Code});
    if (Obeys) Processes->Running.erase(Window.Pid);
    return true;
  }
  TFakeProcesses* Processes = nullptr;
  std::vector<TClientWindow> Listed;
  bool Obeys = true;
  std::vector<std::pair<int64_t, int>> QuitRequests;
};

class TRecordingUi : public IUpgradeUi {
 public:
  // Keeps the last state of each row, so the tests see how a step ended and not the states before
  // that.
  void SetStatus(TStatusRow Row, TStatusState State) override { Rows[Row] = State; }
  // Stored as caption first and text second, the reverse of the parameter order.
  void ShowError(const std::string& Text, const std::string& Caption) override { Errors.push_back({Caption, Text}); }
  void StartCountdown() override { ++CountdownStarts; }
  void StopCountdown() override { ++CountdownStops; }
  TStatusState Row(TStatusRow Row) const {
    auto it = Rows.find(Row);
    // A row that was never set reads as None, which keeps it apart from one that failed.
    return it == Rows.end() ? TStatusState::None : it->second;
  }
  std::map<TStatusRow, TStatusState> Rows;
  std::vector<std::pair<std::string, std::string>> Errors;
  int CountdownStarts = 0;
  int CountdownStops = 0;
};

// Real file operations, with failures where a test asks for them.
class TTestFiles : public TUpgradeFiles {
 public:
  TOsError MoveFile(const std::string& Source, const std::string& Target) override {
    // Moves are counted from 1, so the default 0 never matches and 2 fails the second move. The
    // failing call returns before it touches a file.
    if (++Moves == FailMoveNumber) return TOsError::FromErrno(EACCES);
    return TUpgradeFiles::MoveFile(Source, Target);
  }
  TOsError Rename(const std::string& From, const std::string& To) override {
    // Only sources ending in ".uTMP" fail as if they lay on another file system, so renames of
    // other files, such as the ".uNEW" copy, still work. The length test keeps size() - 5 from
    // wrapping on short names.
    if (CrossDevice && From.size() > 5 && From.compare(From.size() - 5, 5, ".uTMP") == 0) return TOsError::FromErrno(EXDEV);
    return TUpgradeFiles::Rename(From, To);
  }
  TOsError OpenForWrite(const std::string& Path) override {
    // ETXTBSY is the error Linux gives when a program that is running is opened for writing.
    if (Busy) return TOsError::FromErrno(ETXTBSY);
    return TUpgradeFiles::OpenForWrite(Path);
  }
  int Moves = 0;
  int FailMoveNumber = 0;
  bool CrossDevice = false;
  bool Busy = false;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mode is set after the stream has closed and by chmod, so the umask has no part in it and the
// tests can compare exact modes.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

// Splits at CR LF only and marks a rest without one: "a\r\nb" gives "a" and "b<no CR LF>". The
// marker lets a test notice a line that was not ended properly.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Holds the fakes and the paths of one small install: the program folder with the old client, and
// the data folder with the downloads, the INI file and the log.
class UpgradeRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also called again inside a test that runs a table of cases.
    Clock = TFakeClock();
    // Whole objects are assigned to drop all recorded calls and switches of an earlier round. This
    // also clears the pointers between the fakes, so they have to be linked further down.
    Processes = TFakeProcesses();
    Locator = TFakeLocator();
    Ui = TRecordingUi();
    Files = TTestFiles();
    Root = TestSupport::NewTempDir("upgrade");
    Data = Root + "/data";
    Program = Root + "/program";
    fs::create_directories(Data);
    fs::create_directories(Program + "/help");
    Exe = Program + "/OrvexReport";
    // The three modes differ, so a test can tell from the result whether a file kept the mode of
    // its target or took that of its download.
    WriteFile(Exe, "old client", 0755);
    WriteFile(Data + "/File0.uTMP", "new client", 0600);
    WriteFile(Data + "/File1.uTMP", "new guide", 0640);
    Ini.ApplicationName = "Orvex Report";
    Ini.MainFormClass = "TBrindorMain";
    Ini.EXEFile = Exe;
    // The first entry replaces an existing file and the second adds a new one, since help starts
    // out empty. A rollback has to restore the one and remove the other.
    Ini.Files = {{Data + "/File0.uTMP", "OrvexReport", std::nullopt}, {Data + "/File1.uTMP", "help/guide.txt", std::nullopt}};
    Processes.Clock = &Clock;
    Locator.Processes = &Processes;
    // The pid must agree in the running set, the executable map and the window list, or the client
    // could not be found, watched and, when needed, killed.
    Processes.Running = {4242};
    Processes.Executables[4242] = Exe;
    Locator.Listed = {{"Orvex Report (Version: 1.0.0.1)", "TBrindorMain", 4242}};
    // These waits pass on the fake clock, so their length costs the test no real time.
    Times.QuitWaitMs = 5000;
    Times.WriteAccessMs = 3000;
  }

  std::string IniPath() const { return Data + "/TembraUpdate.ini"; }

  // Writes the INI file, then calls Prepare and Run in that order. The result is the application
  // name from Prepare; how the upgrade went shows in the fakes and on disk.
  std::string RunUpgrade() {
    // The writer refuses control characters; "<01>" puts one into the file all the same.
    std::string text = UpgradeIni::Write(Ini);
    for (size_t at = text.find("<01>"); at != std::string::npos; at = text.find("<01>")) text.replace(at, 4, "\x01");
    WriteFile(IniPath(), text, 0600);
    TUpgradeRunner runner(TUpgradeEnvironment{Locator, Processes, Files, Clock, Ui, Times, ":"}, IniPath());
    const std::string name = runner.Prepare();
    runner.Run();
    return name;
  }

  std::string Log() const { return ReadFile(Data + "/kavlin-upgrade.log"); }

  // Expects the state SetUp made, so it does not fit a test that puts a guide.txt in place itself.
  void ExpectNothingMoved() {
    EXPECT_EQ(ReadFile(Exe), "old client");
    EXPECT_EQ(ModeOf(Exe), 0755u);
    EXPECT_FALSE(fs::exists(Program + "/help/guide.txt"));
    EXPECT_FALSE(fs::exists(Exe + ".uBAK"));
  }

  std::string Root, Data, Program, Exe;
  UpgradeIni::TUpgradeIni Ini;
  TFakeClock Clock;
  TFakeProcesses Processes;
  TFakeLocator Locator;
  TRecordingUi Ui;
  TTestFiles Files;
  TUpgradeTimes Times;
};

}  // namespace

TEST_F(UpgradeRunnerTest, ReplacesTheFilesKeepingTheModeAndRestartsTheClient) {
  EXPECT_EQ(RunUpgrade(), "Orvex Report");

  // One request with code 3 and no kill shows that the client went by itself.
  EXPECT_EQ(Locator.QuitRequests, (std::vector<std::pair<int64_t, int>>{{4242, 3}}));
  EXPECT_TRUE(Processes.Killed.empty());
  EXPECT_EQ(ReadFile(Exe), "new client");
  EXPECT_EQ(ModeOf(Exe), 0755u) << "the program keeps its mode, not the download's";
  EXPECT_EQ(ReadFile(Program + "/help/guide.txt"), "new guide");
  // The guide had no earlier version to take a mode from, so it keeps the 0640 of its download.
  EXPECT_EQ(ModeOf(Program + "/help/guide.txt"), 0640u);
  ASSERT_EQ(Processes.Started.size(), 1u);
  EXPECT_EQ(Processes.Started[0], std::make_pair(Exe, Program));
  EXPECT_EQ(Processes.StartedContents[0], "new client");

  EXPECT_TRUE(Ui.Errors.empty());
  EXPECT_EQ(Ui.Row(TStatusRow::Closing), TStatusState::Done);
  EXPECT_EQ(Ui.Row(TStatusRow::ApplyUpdates), TStatusState::Done);
  EXPECT_EQ(Ui.Row(TStatusRow::Restarting), TStatusState::Done);
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_FALSE(fs::exists(Data + "/File0.uTMP"));
  EXPECT_FALSE(fs::exists(Data + "/File1.uTMP"));
  EXPECT_FALSE(fs::exists(Exe + ".uBAK"));
  EXPECT_GE(Clock.Now, 3500) << "the pauses of one second, half a second and two seconds";
}

TEST_F(UpgradeRunnerTest, LogsTheStepsWithTimeAndCrLf) {
  RunUpgrade();
  const std::string log = Log();
  ASSERT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "byte-order mark";
  // The byte-order mark is three bytes long and would otherwise be part of the first line.
  const std::vector<std::string> lines = LogLines(log.substr(3));
  const std::string at = "07-03-2026 09:05 - ";
  const std::vector<std::string> expected = {
      at + "Reading INI file: " + IniPath(),
      at + "Sleeping",
      at + "Seding start upgrade message",
      at + "Begin update message recieved",
      at + "Closing running application",
      at + "Reading window caption parameter",
      at + "Value:Orvex Report",
      at + "Reading window class parameter",
      at + "Value:TBrindorMain",
      at + "Looking for window handle",
      at + "Window found, getting process handle",
      at + "Process ID: 4242",
      at + "Seding quit message to application.",
      at + "Waiting for application to exit.",
      at + "Application exit code: 3",
      at + "Checking file " + Exe + " for read only flag",
      at + "The file is read / write - update continues.",
      at + "Checking access status for " + Exe,
      at + "Reading EXE path from INI file",
      at + "EXE path is " + Program + "/",
      at + "Applying update number 0",
      at + "Target File: " + Exe,
      at + "Upgrade File: " + Data + "/File0.uTMP",
      at + "Moving update file " + Data + "/File0.uTMP to " + Exe,
      at + "Move success",
      at + "Applying update number 1",
      at + "Starting the application again",
  };
  // The Part's lines, in order (a few of our own, such as the backups, stand between them).
  size_t next = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("<no CR LF>"), std::string::npos) << line;
    // The index moves on only when a line equals the next expected one, so extra lines are skipped
    // but the order is still checked. If one is missing, next stays on it and the message below
    // names it.
    if (next < expected.size() && line == expected[next]) ++next;
  }
  EXPECT_EQ(next, expected.size()) << "missing or out of order: " << (next < expected.size() ? expected[next] : "");
}

TEST(UpgradeLog, FormatsTheLineWithTheTimeSeparator) {
  std::tm at{};
  at.tm_mday = 1;
  at.tm_mon = 11;
  at.tm_year = 125;
  at.tm_hour = 23;
  at.tm_min = 59;
  EXPECT_EQ(TUpgradeLog::FormatLine(at, ":", "Sleeping"), "01-12-2025 23:59 - Sleeping");
  EXPECT_EQ(TUpgradeLog::FormatLine(at, ".", "Sleeping"), "01-12-2025 23.59 - Sleeping");
  // Each control character becomes one question mark, so CR LF gives two. A value can therefore
  // not start a line of its own in the log.
  EXPECT_EQ(TUpgradeLog::FormatLine(at, ":", "a\r\nb\x01"), "01-12-2025 23:59 - a??b?");
}

TEST_F(UpgradeRunnerTest, AMoveFailingMidwayPutsTheOldInstallBackAndRestartsIt) {
  Ini.Files = {{Data + "/File0.uTMP", "OrvexReport", std::nullopt}, {Data + "/File1.uTMP", "help/guide.txt", std::nullopt}};
  // With an old guide present both targets are replacements, so both need a backup that is put
  // back and leaves no ".uBAK" behind.
  WriteFile(Program + "/help/guide.txt", "old guide", 0644);
  // The first file is already in place when the second move fails, so the rollback has to undo a
  // move that had succeeded.
  Files.FailMoveNumber = 2;
  RunUpgrade();

  EXPECT_EQ(ReadFile(Exe), "old client");
  EXPECT_EQ(ModeOf(Exe), 0755u);
  EXPECT_EQ(ReadFile(Program + "/help/guide.txt"), "old guide");
  EXPECT_FALSE(fs::exists(Exe + ".uBAK"));
  EXPECT_FALSE(fs::exists(Program + "/help/guide.txt.uBAK"));
  ASSERT_EQ(Ui.Errors.size(), 1u);
  EXPECT_EQ(Ui.Errors[0].first, "Upgrade Error");
  EXPECT_EQ(Ui.Errors[0].second, "Unable to move the file \"" + Data + "/File1.uTMP to " + Program +
                                     "/help/guide.txt\". The upgrade will be aborted.\r\nErrror Code: 13 - Permission denied");
  EXPECT_EQ(Ui.Row(TStatusRow::ApplyUpdates), TStatusState::Failed);
  ASSERT_EQ(Processes.Started.size(), 1u) << "the old client is started again";
  EXPECT_EQ(Processes.StartedContents[0], "old client");
  EXPECT_EQ(Ui.Row(TStatusRow::Restarting), TStatusState::Done);
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_FALSE(fs::exists(Data + "/File1.uTMP")) << "downloads are not left behind";
  EXPECT_NE(Log().find("Move failed"), std::string::npos);
}

TEST_F(UpgradeRunnerTest, ANewClientThatDoesNotStartIsReplacedByTheOldOne) {
  // The new client fails to start once. The runner then puts the old files back and starts again,
  // which is why two contents are recorded, new before old.
  Processes.StartFailures = 1;
  RunUpgrade();
  ASSERT_EQ(Processes.StartedContents, (std::vector<std::string>{"new client", "old client"}));
  EXPECT_EQ(ReadFile(Exe), "old client");
  EXPECT_FALSE(fs::exists(Program + "/help/guide.txt")) << "a file the upgrade added goes again";
  // The row stays Failed although the old client did start, because the upgrade itself was not
  // kept.
  EXPECT_EQ(Ui.Row(TStatusRow::Restarting), TStatusState::Failed);
}

TEST_F(UpgradeRunnerTest, AClientThatDoesNotQuitIsKilledOnlyAfterTheWaitAndOnlyWhenItRunsEXEFile) {
  struct TCase {
    std::string Executable;  // in the program folder
    bool Killed;
  };
  for (const TCase& c : {TCase{"OrvexReport", true}, TCase{"SomethingElse", false}}) {
    SCOPED_TRACE(c.Executable);
    // Each round needs a fresh folder and fresh fakes, since the one before has replaced files and
    // recorded a kill.
    SetUp();
    // The window still belongs to pid 4242; only the program behind that pid changes between the
    // rounds.
    Processes.Executables[4242] = Program + "/" + c.Executable;
    Locator.Obeys = false;
    RunUpgrade();
    if (c.Killed) {
      ASSERT_EQ(Processes.Killed.size(), 1u);
      EXPECT_EQ(Processes.Killed[0].first, 4242);
      // The pauses of 1000 and 500 ms come before the quit request and the wait of 5000 ms after
      // it, so the kill may not be recorded before 6500.
      EXPECT_GE(Processes.Killed[0].second, 1500 + Times.QuitWaitMs) << "not before the wait is over";
      EXPECT_EQ(ReadFile(Exe), "new client");
      EXPECT_NE(Log().find("Wait timed out - forcing application to exit"), std::string::npos);
    } else {
      // A pid that runs another program must not be killed. The upgrade then stops without moving
      // files and starts no second client beside the one still running.
      EXPECT_TRUE(Processes.Killed.empty());
      EXPECT_EQ(Ui.Row(TStatusRow::Closing), TStatusState::Failed);
      EXPECT_TRUE(Processes.Started.empty());
      ExpectNothingMoved();
      EXPECT_NE(Log().find("Unable to closing running application"), std::string::npos);
    }
  }
}

TEST(UpgradeRunner, FindsTheFirstMatchingWindowButNeverItself) {
  const std::vector<TClientWindow> windows = {
      {"Orvex Report", "TBrindorMain", 1000},             // the updater's own pid
      {"Other Program", "TBrindorMain", 11},              // caption does not begin with the name
      {"orvex report - Today", "TMainForm", 12},          // another class
      {"", "TBrindorMain", 13},                           // no caption
      {"ORVEX REPORT (Version: 1.0.0.1)", "tbrindormain", 14},
      {"Orvex Report", "TBrindorMain", 15},
  };
  // The caption must begin with the name and the class must match as a whole, both in any case.
  // Pids 14 and 15 both fit, and the earlier in the list is taken.
  const auto found = TUpgradeRunner::FindMainWindow(windows, "Orvex Report", "TBrindorMain", 1000);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Pid, 14);
  EXPECT_FALSE(TUpgradeRunner::FindMainWindow({windows[0], windows[1], windows[2]}, "Orvex Report", "TBrindorMain", 1000));
  // An empty name is the beginning of every caption, so it has to match nothing at all.
  EXPECT_FALSE(TUpgradeRunner::FindMainWindow(windows, "", "TBrindorMain", 1000));
}

// With no window to close, the runner tests the executable by opening it for writing. A busy file
// means that something still runs it, so the upgrade stops.
TEST_F(UpgradeRunnerTest, WithNoClientRunningTheFileMustBeFree) {
  Locator.Listed.clear();
  Files.Busy = true;
  RunUpgrade();
  EXPECT_EQ(Ui.Row(TStatusRow::Closing), TStatusState::Failed);
  ExpectNothingMoved();
  EXPECT_NE(Log().find("Access denied. - Errror Code: 26 - Text file busy"), std::string::npos);
  // The same error 26 is logged a second time in hexadecimal, 0x1A.
  EXPECT_NE(Log().find("GetLastError returned code 0x1A"), std::string::npos);

  SetUp();
  // The second round differs only in that the file is free, which must let the upgrade run to its
  // end.
  Locator.Listed.clear();
  RunUpgrade();
  EXPECT_NE(Log().find("Access allowed."), std::string::npos);
  EXPECT_EQ(ReadFile(Exe), "new client");
}

TEST_F(UpgradeRunnerTest, HostileNamesStopTheUpgradeBeforeAnythingMoves) {
  fs::create_directories(Root + "/elsewhere");
  fs::create_symlink(Root + "/elsewhere", Program + "/out");
  // The file has the right ending but lies outside the data folder. The cases reach for it once
  // through ".." and once through the link made below.
  WriteFile(Root + "/elsewhere/File9.uTMP", "planted", 0600);
  WriteFile(Data + "/notstaging.bin", "x", 0600);
  fs::create_symlink(Root + "/elsewhere/File9.uTMP", Data + "/Linked.uTMP");
  struct TCase {
    std::string Target;
    std::string Upgrade;
  };
  const std::string good = "/File0.uTMP";
  // The cases with the good download vary the target, the others vary the download. "help/../../x"
  // resolves from the program folder to x in the root, which is why the loop checks that no such
  // file appears.
  const std::vector<TCase> cases = {
      {"../x", good},
      {"/etc/x", good},
      {"sub/../../x", good},
      {"help/../../x", good},
      {"a<01>b", good},
      {"..\\x", good},
      {"", good},
      {"./OrvexReport", good},
      {"out/x", good},  // a link that leads out of the program folder
      {"help", good},   // a folder
      {"OrvexReport", "/File0.bin"},
      {"OrvexReport", "/notstaging.bin"},
      {"OrvexReport", "/../elsewhere/File9.uTMP"},
      {"OrvexReport", "/Linked.uTMP"},
      {"OrvexReport", "/Missing.uTMP"},
      {"OrvexReport", "/.uTMP"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("target [" + c.Target + "] upgrade [" + c.Upgrade + "]");
    // Only the recorders and the first download are renewed. A full SetUp would move to a new
    // folder without the links and the planted file.
    Ui = TRecordingUi();
    Locator.QuitRequests.clear();
    WriteFile(Data + "/File0.uTMP", "new client", 0600);
    Ini.Files = {{Data + c.Upgrade, c.Target, std::nullopt}};
    RunUpgrade();
    EXPECT_TRUE(Locator.QuitRequests.empty()) << "the client is not even asked to quit";
    EXPECT_EQ(Ui.Row(TStatusRow::Closing), TStatusState::Failed);
    ASSERT_EQ(Ui.Errors.size(), 1u);
    EXPECT_EQ(Ui.Errors[0].first, "Upgrade Error");
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with these words.
    EXPECT_EQ(Ui.Errors[0].second.rfind("The upgrade cannot be applied. ", 0), 0u) << Ui.Errors[0].second;
    // The control character in the refused target must not reach the user in raw form.
    EXPECT_EQ(Ui.Errors[0].second.find('\x01'), std::string::npos);
    ExpectNothingMoved();
    EXPECT_FALSE(fs::exists(Root + "/x"));
    EXPECT_TRUE(Processes.Started.empty());
    EXPECT_FALSE(fs::exists(IniPath()));
  }
  EXPECT_EQ(ReadFile(Root + "/elsewhere/File9.uTMP"), "planted") << "nothing outside the INI's folder is deleted";
}

TEST_F(UpgradeRunnerTest, MissingKeysAreRefusedNotGuessed) {
  struct TCase {
    const char* Name;
    std::function<void(UpgradeIni::TUpgradeIni&)> Change;
    const char* Problem;
  };
  // The lambda that captures this reads Program when it is called, after SetUp, and so gets the
  // folder of its own round.
  const std::vector<TCase> cases = {
      {"no ApplicationName", [](auto& ini) { ini.ApplicationName.reset(); }, "gives no ApplicationName"},
      {"ApplicationName Not Specified", [](auto& ini) { ini.ApplicationName = "Not Specified"; }, "gives no ApplicationName"},
      {"no MainFormClass", [](auto& ini) { ini.MainFormClass.reset(); }, "gives no MainFormClass"},
      {"empty MainFormClass", [](auto& ini) { ini.MainFormClass = ""; }, "gives no MainFormClass"},
      {"no EXEFile", [](auto& ini) { ini.EXEFile.reset(); }, "gives no EXEFile"},
      {"missing EXEFile", [this](auto& ini) { ini.EXEFile = Program + "/Gone"; }, "does not exist"},
      {"relative EXEFile", [](auto& ini) { ini.EXEFile = "OrvexReport"; }, "does not exist"},
      {"no TargetFile", [](auto& ini) { ini.Files[0].TargetFile.reset(); }, "gives no TargetFile"},
      {"no UpgradeFile", [](auto& ini) { ini.Files[1].UpgradeFile.reset(); }, "gives no UpgradeFile"},
      {"a target twice", [](auto& ini) { ini.Files[1].TargetFile = "OrvexReport"; }, "named more than once"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Change(Ini);
    const std::string name = RunUpgrade();
    // Prepare gives "Unknown" when the name is missing or is the text "Not Specified"; the other
    // cases leave the name intact and get it back.
    EXPECT_EQ(name, Ini.ApplicationName && *Ini.ApplicationName != "Not Specified" ? *Ini.ApplicationName : "Unknown");
    ASSERT_EQ(Ui.Errors.size(), 1u);
    EXPECT_NE(Ui.Errors[0].second.find(c.Problem), std::string::npos) << Ui.Errors[0].second;
    EXPECT_TRUE(Locator.QuitRequests.empty());
    ExpectNothingMoved();
    EXPECT_FALSE(fs::exists(IniPath()));
  }
}

TEST_F(UpgradeRunnerTest, NoFilesStillRestartsTheClient) {
  // An empty list is written as FileCount=0, which is a valid order: the client is closed and
  // started again with nothing replaced.
  Ini.Files.clear();
  RunUpgrade();
  EXPECT_EQ(Ui.Row(TStatusRow::ApplyUpdates), TStatusState::Done);
  EXPECT_EQ(Ui.Row(TStatusRow::Restarting), TStatusState::Done);
  EXPECT_EQ(Processes.Started.size(), 1u);
}

TEST_F(UpgradeRunnerTest, AReadOnlyClientStopsTheUpgradeAndIsStartedAgain) {
  ::chmod(Exe.c_str(), 0555);
  // Mode 0555 has no write bit. The check comes after the client has closed, so the refusal must
  // be followed by a start of the old client.
  RunUpgrade();
  ASSERT_EQ(Ui.Errors.size(), 1u);
  EXPECT_EQ(Ui.Errors[0].second, "The file \"" + Exe + "\" is marked read only. The upgrade cannot be applied.");
  EXPECT_EQ(ReadFile(Exe), "old client");
  EXPECT_EQ(Processes.Started.size(), 1u);
}

TEST_F(UpgradeRunnerTest, NoWriteAccessWithinTheDeadlineStops) {
  Locator.Obeys = true;
  Files.Busy = false;
  // Free when the client has gone, then busy for longer than the deadline.
  struct TBusyAfterClose : TTestFiles {
    TOsError OpenForWrite(const std::string& Path) override { return TOsError::FromErrno(ETXTBSY); }
  } busy;
  // RunUpgrade always hands over Files, so this test writes the INI file and builds its runner by
  // hand to pass in busy.
  WriteFile(IniPath(), UpgradeIni::Write(Ini), 0600);
  TUpgradeRunner runner(TUpgradeEnvironment{Locator, Processes, busy, Clock, Ui, Times, ":"}, IniPath());
  runner.Prepare();
  const int64_t before = Clock.Now;
  runner.Run();
  // Each attempt to open the file fails, so the runner must go on trying for at least the 3000 ms
  // set in SetUp before it gives up.
  EXPECT_GE(Clock.Now - before, Times.WriteAccessMs);
  ASSERT_EQ(Ui.Errors.size(), 1u);
  EXPECT_EQ(Ui.Errors[0].first, "Update Error");
  EXPECT_EQ(Ui.Errors[0].second.rfind("Unable to gain write access to " + Exe + ". If this is on a network drive", 0), 0u);
  // The check for a left backup matters here: the upgrade stops before the first file is touched.
  ExpectNothingMoved();
}

TEST_F(UpgradeRunnerTest, AcrossFileSystemsTheFileIsCopiedThenRenamed) {
  // The direct rename of a download now fails with EXDEV, so the data has to be copied to a
  // ".uNEW" file beside the target and renamed from there. The result must match the direct way,
  // including the mode and the removal of both temporary files.
  Files.CrossDevice = true;
  RunUpgrade();
  EXPECT_EQ(ReadFile(Exe), "new client");
  EXPECT_EQ(ModeOf(Exe), 0755u);
  EXPECT_FALSE(fs::exists(Exe + ".uNEW"));
  EXPECT_FALSE(fs::exists(Data + "/File0.uTMP"));
  EXPECT_TRUE(Ui.Errors.empty());
}
