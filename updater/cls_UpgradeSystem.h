#pragma once
// The updater's reach into the running system: the client's control socket, processes and
// the clock. The updater links nothing of the client, so it speaks the socket's few lines
// itself: "identify" answers {"id", "caption", "class", "pid"}, "quit <code>" answers "ok".

#include <string>

#include "cls_UpgradeRunner.h"

class TSocketClientLocator : public IClientLocator {
 public:
  // SocketPath empty: where the client of this user listens (ControlSocketPath()).
  explicit TSocketClientLocator(std::string SocketPath = {}, int TimeoutMs = 3000);
  std::vector<TClientWindow> Windows() override;
  bool AskToQuit(const TClientWindow& Window, int Code) override;

  // The client's socket: its private runtime folder ($XDG_RUNTIME_DIR/Orvex Report/, else
  // $XDG_CACHE_HOME or ~/.cache, then Orvex Report/tmp/) + "OrvexReport.socket".
  static std::string ControlSocketPath();

 private:
  std::string Exchange(const std::string& Line);
  std::string fPath;
  int fTimeoutMs;
};

class TLinuxProcessControl : public IProcessControl {
 public:
  int64_t OwnPid() override;
  bool IsRunning(int64_t Pid) override;
  bool RunsExecutable(int64_t Pid, const std::string& ExeFile) override;
  bool Kill(int64_t Pid) override;
  TOsError Start(const std::string& ExeFile, const std::string& Folder) override;
};

class TSteadyClock : public IUpgradeClock {
 public:
  int64_t NowMs() override;
  void SleepMs(int Ms) override;
  std::tm LocalTime() override;
};

namespace UpgradeSystem {
// The user's time separator, from the short time format of the system's locale (":" when it
// gives none).
std::string TimeSeparator();
}  // namespace UpgradeSystem
