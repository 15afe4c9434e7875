/*
 * Drives one upgrade from the INI file to the restarted client, with files, processes, clock,
 * windows and user interface reached through fEnv. Prepare must come first: it opens the log and
 * fills either fIni or fIniProblem, which Run relies on. Run then has StartUpgrade check the plan,
 * close the client, back up and move the files and start the program, while Finish cleans up
 * whatever the outcome. fPlan carries the state between these steps: each entry's Backup and Moved
 * tell RollBack what to undo and DropBackups what to delete.
 */
#include "cls_UpgradeRunner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

using UpgradePaths::Printable;

namespace {

const std::string UpgradeErrorCaption = "Upgrade Error";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

// A missing key, an empty value and the writer's "Not Specified" all mean the key is not given.
bool Given(const std::optional<std::string>& value) { return value && !value->empty() && *value != "Not Specified"; }

}  // namespace

TUpgradeRunner::TUpgradeRunner(TUpgradeEnvironment Environment, std::string IniPath)
    : fEnv(Environment), fIniPath(std::move(IniPath)) {}

void TUpgradeRunner::Log(const std::string& Text) { fLog.Write(fEnv.Clock.LocalTime(), Text); }

std::string TUpgradeRunner::GetLastErrorText(const TOsError& Error) {
  char hex[32];
  // The code goes to the log in hexadecimal and into the returned text in decimal: 13 is logged as
  // 0xD and returned as 13. As the call itself logs, its line stands before that of a message
  // built around its result.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(Error.Code));
  Log(std::string("GetLastError returned code 0x") + hex);
  if (Error.Code == 0) return {};
  return "Errror Code: " + std::to_string(Error.Code) + " - " + Error.Text;
}

std::string TUpgradeRunner::Prepare() {
  if (!fIniPath.empty() && fIniPath.front() != '/') {
    // A relative argument names a file in the folder the updater was started in.
    const std::string here = fEnv.Files.Canonical(".");
    if (!here.empty()) fIniPath = here + "/" + fIniPath;
  }
  // The folder is kept with links resolved because IsStagingFile compares it with another resolved
  // folder; it stays empty if the folder cannot be found, and then no file passes as a download.
  fIniFolder = fEnv.Files.Canonical(UpgradePaths::FolderOf(fIniPath));
  fLog.Open(UpgradePaths::FolderOf(fIniPath) + "/" + TUpgradeLog::FileName, fEnv.TimeSeparator);
  Log("Reading INI file: " + fIniPath);

  std::ifstream in(fIniPath, std::ios::binary);
  if (!in) {
    fIniProblem = "The upgrade INI file " + Quoted(fIniPath) + " cannot be read.";
  } else {
    std::string text;
    // One byte more than the limit is asked for, so a file that is too large arrives with 1048577
    // bytes and is refused by Read instead of being cut short and accepted.
    text.resize(UpgradeIni::MaxIniSize + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    try {
      fIni = UpgradeIni::Read(text);
    } catch (const EUpgradeIniError& error) {
      fIniProblem = error.what();
    }
  }
  if (!fIniProblem.empty()) Log(fIniProblem);
  return fIni && Given(fIni->ApplicationName) ? *fIni->ApplicationName : "Unknown";
}

void TUpgradeRunner::Run() {
  Log("Sleeping");
  fEnv.Clock.SleepMs(fEnv.Times.StartPauseMs);
  Log("Seding start upgrade message");
  StartUpgrade();
  Finish();
}

std::optional<TClientWindow> TUpgradeRunner::FindMainWindow(const std::vector<TClientWindow>& Windows,
                                                            const std::string& CaptionPrefix,
                                                            const std::string& MainFormClass, int64_t OwnPid) {
  if (CaptionPrefix.empty() || MainFormClass.empty()) return std::nullopt;
  for (const TClientWindow& window : Windows) {
    if (window.Caption.empty() || window.Pid <= 0 || window.Pid == OwnPid) continue;
    if (window.Caption.size() < CaptionPrefix.size()) continue;
    // The caption need only begin with the prefix, so a title with more text after the program's
    // name still matches, but the class must match in full. The first match wins.
    if (SameText(window.Caption.substr(0, CaptionPrefix.size()), CaptionPrefix) && SameText(window.Class, MainFormClass))
      return window;
  }
  return std::nullopt;
}

bool TUpgradeRunner::IsStagingFile(const std::string& Path) {
  if (Path.empty() || Path.front() != '/' || UpgradePaths::HasControl(Path)) return false;
  const std::string name = UpgradePaths::NameOf(Path);
  const std::string suffix = UpgradeIni::StagingSuffix;
  // A name that is the suffix alone is refused: ".uTMP" has no more than its 5 characters, while
  // "a.uTMP" has 6.
  if (name.size() <= suffix.size() || !EndsWith(name, suffix)) return false;
  // Canonical also gives an empty text for a missing folder, so without the first test two unknown
  // folders would count as equal. Whether the file itself exists is not looked at here.
  return !fIniFolder.empty() && fEnv.Files.Canonical(UpgradePaths::FolderOf(Path)) == fIniFolder;
}

bool TUpgradeRunner::CheckUpgrade(std::string& Problem) {
  if (!fIniProblem.empty()) {
    Problem = fIniProblem;
    return false;
  }
  const UpgradeIni::TUpgradeIni& ini = *fIni;
  if (!Given(ini.ApplicationName)) {
    Problem = "The upgrade INI file gives no ApplicationName.";
    return false;
  }
  if (!Given(ini.MainFormClass)) {
    Problem = "The upgrade INI file gives no MainFormClass.";
    return false;
  }
  if (!Given(ini.EXEFile)) {
    Problem = "The upgrade INI file gives no EXEFile.";
    return false;
  }
  fExeFile = *ini.EXEFile;
  if (fExeFile.front() != '/' || UpgradePaths::HasControl(fExeFile) || fEnv.Files.KindOf(fExeFile) == TUpgradeFiles::TKind::Missing) {
    Problem = "The program file " + Quoted(fExeFile) + " does not exist.";
    return false;
  }
  const std::string programFolder = fEnv.Files.Canonical(UpgradePaths::FolderOf(fExeFile));
  if (programFolder.empty()) {
    Problem = "The program folder of " + Quoted(fExeFile) + " cannot be found.";
    return false;
  }

  std::vector<TPlannedMove> plan;
  std::set<std::string> targets;
  for (size_t i = 0; i < ini.Files.size(); ++i) {
    const UpgradeIni::TUpgradeFile& file = ini.Files[i];
    const std::string section = UpgradeIni::FileSectionName(static_cast<int>(i));
    if (!file.TargetFile || !file.UpgradeFile) {
      Problem = "The section " + section + " of the upgrade INI file gives no " +
                (file.TargetFile ? "UpgradeFile." : "TargetFile.");
      return false;
    }
    const std::string& name = *file.TargetFile;
    std::string folder;
    // For "lib/x" the folder is that of "./lib" below the program folder. Canonical needs it to
    // exist, so an upgrade cannot add a folder, and it resolves links, so a subfolder that links
    // elsewhere fails the IsInside test.
    if (UpgradePaths::IsPlainRelativeName(name))
      folder = fEnv.Files.Canonical(programFolder + "/" + UpgradePaths::FolderOf("./" + name));
    if (folder.empty() || !UpgradePaths::IsInside(folder, programFolder)) {
      Problem = "The target file " + Quoted(name) + " of " + section + " is not a plain name inside the program folder.";
      return false;
    }
    const std::string target = folder + "/" + UpgradePaths::NameOf(name);
    const TUpgradeFiles::TKind kind = fEnv.Files.KindOf(target);
    if (kind != TUpgradeFiles::TKind::Missing && kind != TUpgradeFiles::TKind::File) {
      Problem = "The target file " + Quoted(target) + " of " + section + " is not a plain file.";
      return false;
    }
    // Two moves onto one target would share one backup name, and undoing one of them would use up
    // the backup the other needs.
    if (!targets.insert(target).second) {
      Problem = "The target file " + Quoted(target) + " is named more than once.";
      return false;
    }
    const std::string& source = *file.UpgradeFile;
    if (!IsStagingFile(source)) {
      Problem = "The upgrade file " + Quoted(source) + " of " + section +
                " is not a downloaded file in the folder of the upgrade INI file.";
      return false;
    }
    if (fEnv.Files.KindOf(source) != TUpgradeFiles::TKind::File) {
      Problem = "The upgrade file " + Quoted(source) + " of " + section + " does not exist.";
      return false;
    }
    // SourceFile is optional and may be missing from the disk; it is just deleted at the end, so
    // its name and folder are all that is checked.
    if (file.SourceFile && !IsStagingFile(*file.SourceFile)) {
      Problem = "The source file " + Quoted(*file.SourceFile) + " of " + section +
                " is not a downloaded file in the folder of the upgrade INI file.";
      return false;
    }
    plan.push_back(TPlannedMove{source, target, {}, false});
  }
  // The plan is handed over only when every entry has passed, so a refused INI file leaves no
  // partial plan.
  fPlan = std::move(plan);
  return true;
}

void TUpgradeRunner::StartUpgrade() {
  Log("Begin update message recieved");
  fEnv.Ui.SetStatus(TStatusRow::Closing, TStatusState::Busy);
  fEnv.Clock.SleepMs(fEnv.Times.BusyPauseMs);

  // Everything the INI file names is checked before the client is touched.
  Log("Checking the upgrade INI file");
  std::string problem;
  if (!CheckUpgrade(problem)) {
    Log("The upgrade INI file is refused - update stopped. " + problem);
    fEnv.Ui.SetStatus(TStatusRow::Closing, TStatusState::Failed);
    fEnv.Ui.ShowError("The upgrade cannot be applied. " + problem, UpgradeErrorCaption);
    return;
  }

  Log("Closing running application");
  // On failure no program file has been changed and the client may still be running, so there is
  // no restart here.
  if (!CloseRunningApplication()) {
    Log("Unable to closing running application");
    fEnv.Ui.SetStatus(TStatusRow::Closing, TStatusState::Failed);
    return;
  }
  fEnv.Ui.SetStatus(TStatusRow::Closing, TStatusState::Done);
  fEnv.Ui.SetStatus(TStatusRow::ApplyUpdates, TStatusState::Busy);

  Log("Checking file " + fExeFile + " for read only flag");
  if (fEnv.Files.IsReadOnly(fExeFile)) {
    Log("The file is read only - update stopped.");
    fEnv.Ui.SetStatus(TStatusRow::ApplyUpdates, TStatusState::Failed);
    fEnv.Ui.ShowError("The file \"" + Printable(fExeFile) + "\" is marked read only. The upgrade cannot be applied.",
                      UpgradeErrorCaption);
    RestartPreviousApplication();
    return;
  }
  Log("The file is read / write - update continues.");
  if (!ApplyUpdates()) {
    fEnv.Ui.SetStatus(TStatusRow::ApplyUpdates, TStatusState::Failed);
    RestartPreviousApplication();
    return;
  }
  fEnv.Ui.SetStatus(TStatusRow::ApplyUpdates, TStatusState::Done);
  fEnv.Ui.SetStatus(TStatusRow::Restarting, TStatusState::Busy);
  Log("Starting the application again");
  if (RestartApplication()) {
    fEnv.Ui.SetStatus(TStatusRow::Restarting, TStatusState::Done);
    DropBackups();
    return;
  }
  fEnv.Ui.SetStatus(TStatusRow::Restarting, TStatusState::Failed);
  // The new files do not start: the old ones go back, and the old client is started.
  RollBack();
  Log("Starting the previous version of the application");
  if (RestartApplication()) Log("The previous version was started");
}

bool TUpgradeRunner::CloseRunningApplication() {
  const std::string caption = *fIni->ApplicationName;
  const std::string windowClass = *fIni->MainFormClass;
  Log("Reading window caption parameter");
  Log("Value:" + caption);
  Log("Reading window class parameter");
  Log("Value:" + windowClass);
  Log("Looking for window handle");
  const int64_t ownPid = fEnv.Processes.OwnPid();
  const std::optional<TClientWindow> window = FindMainWindow(fEnv.Locator.Windows(), caption, windowClass, ownPid);
  if (window) {
    const int64_t pid = window->Pid;
    Log("Window found, getting process handle");
    Log("Process ID: " + std::to_string(pid));
    Log("Seding quit message to application.");
    // The answer affects just the exit code logged below; the wait follows even when the request
    // was not accepted, as the client may be closing anyway.
    const bool accepted = fEnv.Locator.AskToQuit(*window, QuitCode);
    fEnv.Ui.StartCountdown();
    Log("Waiting for application to exit.");
    bool ended = WaitForExit(pid, fEnv.Times.QuitWaitMs);
    bool killed = false;
    if (!ended) {
      Log("Wait timed out - forcing application to exit");
      // A process number can pass to another program once its owner ends, so the process is ended
      // by force only if it runs the program being upgraded.
      if (pid == ownPid || !fEnv.Processes.RunsExecutable(pid, fExeFile)) {
        Log("The process " + std::to_string(pid) + " does not run " + fExeFile + " - it is not ended.");
      } else {
        killed = fEnv.Processes.Kill(pid);
        // Kill can also fail because the process ended in the meantime, so IsRunning has the last
        // word.
        ended = killed || !fEnv.Processes.IsRunning(pid);
      }
    }
    // A process that is not the updater's child leaves no exit code to read: the code is the
    // one it agreed to quit with, or how it ended.
    const std::string code = !ended ? "259" : killed ? "killed" : accepted ? std::to_string(QuitCode) : "unknown";
    Log("Application exit code: " + code);
    fEnv.Ui.StopCountdown();
    return ended;
  }
  Log("Window not found. Checking for exclusive EXE access.");
  // With no window found, the client may still run without one; a refusal to open its file for
  // writing shows that. This is a single try without waiting.
  const TOsError error = fEnv.Files.OpenForWrite(fExeFile);
  if (!error.Failed()) {
    Log("Access allowed.");
    return true;
  }
  Log("Access denied. - " + GetLastErrorText(error));
  return false;
}

bool TUpgradeRunner::WaitForExit(int64_t Pid, int TimeoutMs) {
  const int64_t deadline = fEnv.Clock.NowMs() + TimeoutMs;
  // The process is tested before the time, so one that has already gone counts as ended even with
  // a timeout of 0. With TimeoutMs 1000 and PollMs 300 the tests fall at about 0, 300, 600, 900
  // and 1200 ms, and the last one gives up.
  while (fEnv.Processes.IsRunning(Pid)) {
    if (fEnv.Clock.NowMs() >= deadline) return false;
    fEnv.Clock.SleepMs(fEnv.Times.PollMs);
  }
  return true;
}

bool TUpgradeRunner::ApplyUpdates() {
  fEnv.Ui.StartCountdown();
  const int64_t deadline = fEnv.Clock.NowMs() + fEnv.Times.WriteAccessMs;
  Log("Checking access status for " + fExeFile);
  TOsError access = fEnv.Files.OpenForWrite(fExeFile);
  // A refusal may be temporary, so the attempt is repeated until WriteAccessMs is used up; the
  // attempt above the loop is made even if that time is 0.
  while (access.Failed() && fEnv.Clock.NowMs() < deadline) {
    fEnv.Clock.SleepMs(fEnv.Times.PollMs);
    access = fEnv.Files.OpenForWrite(fExeFile);
  }
  fEnv.Ui.StopCountdown();
  if (access.Failed()) {
    fEnv.Ui.ShowError("Unable to gain write access to " + Printable(fExeFile) +
                          ". If this is on a network drive please make sure you have write access and that nobody "
                          "else is using the program.",
                      "Update Error");
    return false;
  }
  Log("Reading EXE path from INI file");
  Log("EXE path is " + UpgradePaths::FolderOf(fExeFile) + "/");

  // Every file to be replaced is kept first, so a failure at any later point can put the old
  // install back whole.
  for (TPlannedMove& move : fPlan) {
    // A target that does not exist yet gets no backup, and its empty Backup later tells RollBack
    // to remove the new file instead of restoring an old one.
    if (fEnv.Files.KindOf(move.Target) != TUpgradeFiles::TKind::File) continue;
    const std::string backup = move.Target + BackupSuffix;
    Log("Backing up " + move.Target + " to " + backup);
    const TOsError error = fEnv.Files.Backup(move.Target, backup);
    if (error.Failed()) {
      const std::string text = GetLastErrorText(error);
      Log("Backup failed");
      // No file has been moved yet, so deleting the backups made so far is enough and RollBack is
      // not needed.
      DropBackups();
      fEnv.Ui.ShowError("Unable to back up the file \"" + Printable(move.Target) + "\". The upgrade will be aborted.\r\n" + text,
                        UpgradeErrorCaption);
      return false;
    }
    move.Backup = backup;
  }

  for (size_t i = 0; i < fPlan.size(); ++i) {
    TPlannedMove& move = fPlan[i];
    Log("Applying update number " + std::to_string(i));
    Log("Target File: " + move.Target);
    Log("Upgrade File: " + move.Source);
    Log("Moving update file " + move.Source + " to " + move.Target);
    const TOsError error = fEnv.Files.MoveFile(move.Source, move.Target);
    if (!error.Failed()) {
      Log("Move success");
      // Set only after a successful move, so RollBack does not try to undo the failed entry or
      // those after it.
      move.Moved = true;
      continue;
    }
    Log("Move failed");
    const std::string text = GetLastErrorText(error);
    RollBack();
    fEnv.Ui.ShowError("Unable to move the file \"" + Printable(move.Source) + " to " + Printable(move.Target) +
                          "\". The upgrade will be aborted.\r\n" + text,
                      UpgradeErrorCaption);
    return false;
  }
  return true;
}

void TUpgradeRunner::RollBack() {
  Log("Restoring the previous files");
  // Moves are undone in reverse order: if the third of three fails, the second is undone, then the
  // first, while the third is passed over because its Moved is false. Its backup goes with
  // DropBackups.
  for (auto move = fPlan.rbegin(); move != fPlan.rend(); ++move) {
    if (move->Moved && move->Backup.empty()) {
      Log("Removing " + move->Target);
      if (const TOsError error = fEnv.Files.Remove(move->Target); error.Failed())
        Log("Remove failed - " + GetLastErrorText(error));
    } else if (move->Moved) {
      Log("Restoring " + move->Target);
      if (const TOsError error = fEnv.Files.Rename(move->Backup, move->Target); error.Failed())
        Log("Restore failed - " + GetLastErrorText(error));
      else
        move->Backup.clear();
    }
    move->Moved = false;
  }
  DropBackups();
}

void TUpgradeRunner::DropBackups() {
  for (TPlannedMove& move : fPlan) {
    if (move.Backup.empty()) continue;
    fEnv.Files.Remove(move.Backup);
    move.Backup.clear();
  }
}

bool TUpgradeRunner::RestartApplication() {
  const TOsError error = fEnv.Processes.Start(fExeFile, UpgradePaths::FolderOf(fExeFile));
  if (!error.Failed()) return true;
  Log("The application did not start - " + GetLastErrorText(error));
  return false;
}

void TUpgradeRunner::RestartPreviousApplication() {
  fEnv.Ui.SetStatus(TStatusRow::Restarting, TStatusState::Busy);
  Log("Starting the application again");
  fEnv.Ui.SetStatus(TStatusRow::Restarting, RestartApplication() ? TStatusState::Done : TStatusState::Failed);
}

void TUpgradeRunner::DeleteSourceFiles() {
  // fIni is empty when the INI file could not be read, and then there are no names to delete.
  if (!fIni) return;
  // Only downloads in the INI file's own folder are ever deleted.
  for (const UpgradeIni::TUpgradeFile& file : fIni->Files) {
    for (const auto& path : {file.SourceFile, file.UpgradeFile}) {
      // The names are checked again because this also runs after CheckUpgrade has refused the INI
      // file. After a successful move the upgrade file is gone from its old place and KindOf makes
      // the loop skip it; after a failed upgrade the downloads still there are deleted.
      if (!path || !IsStagingFile(*path) || fEnv.Files.KindOf(*path) != TUpgradeFiles::TKind::File) continue;
      Log("Deleting " + *path);
      fEnv.Files.Remove(*path);
    }
  }
}

void TUpgradeRunner::Finish() {
  DeleteSourceFiles();
  fEnv.Clock.SleepMs(fEnv.Times.EndPauseMs);
  // The INI file is removed even after a failed upgrade; the log is closed last so that the
  // deletions made by DeleteSourceFiles are still recorded.
  if (fEnv.Files.KindOf(fIniPath) == TUpgradeFiles::TKind::File) fEnv.Files.Remove(fIniPath);
  fLog.Close();
}
