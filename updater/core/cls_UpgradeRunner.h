#pragma once
// The updater's steps, without a window: read the upgrade INI file, close the running client,
// move each downloaded file over the one it replaces, start the client again. What the steps
// touch outside (the running client, processes, files, the clock, the window) comes in through
// small interfaces, so the whole flow runs in tests.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cls_UpgradeFiles.h"
#include "cls_UpgradeIni.h"
#include "cls_UpgradeLog.h"

// A running client's main window, as the control socket describes it.
struct TClientWindow {
  std::string Caption;
  std::string Class;
  int64_t Pid = 0;
};

class IClientLocator {
 public:
  virtual ~IClientLocator() = default;
  // The main windows of the clients running for this user.
  virtual std::vector<TClientWindow> Windows() = 0;
  // Asks the window's program to quit with Code; true when it said it will.
  virtual bool AskToQuit(const TClientWindow& Window, int Code) = 0;
};

class IProcessControl {
 public:
  virtual ~IProcessControl() = default;
  virtual int64_t OwnPid() = 0;
  virtual bool IsRunning(int64_t Pid) = 0;
  // Whether the process runs the program file ExeFile (the same file, not just the same name).
  virtual bool RunsExecutable(int64_t Pid, const std::string& ExeFile) = 0;
  // Ends the process at once; true when it has gone.
  virtual bool Kill(int64_t Pid) = 0;
  // Starts ExeFile with no arguments in Folder, detached.
  virtual TOsError Start(const std::string& ExeFile, const std::string& Folder) = 0;
};

class IUpgradeClock {
 public:
  virtual ~IUpgradeClock() = default;
  virtual int64_t NowMs() = 0;  // steady, for time-outs
  virtual void SleepMs(int Ms) = 0;
  virtual std::tm LocalTime() = 0;  // for the log
};

enum class TStatusRow { Closing, ApplyUpdates, Restarting };
enum class TStatusState { None, Busy, Done, Failed };

class IUpgradeUi {
 public:
  virtual ~IUpgradeUi() = default;
  virtual void SetStatus(TStatusRow Row, TStatusState State) = 0;
  // An error box; returns once the user has closed it.
  virtual void ShowError(const std::string& Text, const std::string& Caption) = 0;
  // The 60-second countdown bar: runs down from full; stopping empties it.
  virtual void StartCountdown() = 0;
  virtual void StopCountdown() = 0;
};

struct TUpgradeTimes {
  int StartPauseMs = 1000;    // after the window is shown
  int BusyPauseMs = 500;      // after row 1 turns busy
  int EndPauseMs = 2000;      // before the program ends
  int QuitWaitMs = 60000;     // for the client to end after the quit request
  int WriteAccessMs = 60000;  // for write access to the client's file
  int PollMs = 100;
};

struct TUpgradeEnvironment {
  IClientLocator& Locator;
  IProcessControl& Processes;
  TUpgradeFiles& Files;
  IUpgradeClock& Clock;
  IUpgradeUi& Ui;
  TUpgradeTimes Times = {};
  std::string TimeSeparator = ":";
};

class TUpgradeRunner {
 public:
  // The code the client is asked to quit with.
  static constexpr int QuitCode = 3;
  inline static const std::string BackupSuffix = ".uBAK";

  TUpgradeRunner(TUpgradeEnvironment Environment, std::string IniPath);

  // Opens the log beside the INI file and reads the INI file. Returns the name for the status
  // labels: ApplicationName, or "Unknown".
  std::string Prepare();
  // Every step after the window is up; returns when the run has ended, the INI file deleted.
  void Run();

  // The first window that is the client's: caption beginning with CaptionPrefix and class
  // MainFormClass, both without regard to case; never the updater's own process.
  static std::optional<TClientWindow> FindMainWindow(const std::vector<TClientWindow>& Windows,
                                                     const std::string& CaptionPrefix,
                                                     const std::string& MainFormClass, int64_t OwnPid);

 private:
  struct TPlannedMove {
    std::string Source;  // the download
    std::string Target;  // the file it replaces, in the program folder
    std::string Backup;  // empty while no backup was taken (or there was nothing to back up)
    bool Moved = false;
  };

  void Log(const std::string& Text);
  std::string GetLastErrorText(const TOsError& Error);
  // Whether the INI file can be applied; Problem says why not.
  bool CheckUpgrade(std::string& Problem);
  bool IsStagingFile(const std::string& Path);
  void StartUpgrade();
  bool CloseRunningApplication();
  bool WaitForExit(int64_t Pid, int TimeoutMs);
  bool ApplyUpdates();
  bool RestartApplication();
  void RestartPreviousApplication();
  void RollBack();
  void DropBackups();
  void DeleteSourceFiles();
  void Finish();

  TUpgradeEnvironment fEnv;
  std::string fIniPath;
  std::string fIniFolder;  // canonical
  TUpgradeLog fLog;
  std::optional<UpgradeIni::TUpgradeIni> fIni;
  std::string fIniProblem;
  std::string fExeFile;
  std::vector<TPlannedMove> fPlan;
};
