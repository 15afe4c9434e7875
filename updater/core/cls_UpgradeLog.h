#pragma once
// "kavlin-upgrade.log" beside the INI file: created anew in UTF-8 with a byte-order mark, one
// line per step, "dd-mm-yyyy hh:nn - text" with CR LF, each line on disk before the next step.

#include <cstdio>
#include <ctime>
#include <string>

class TUpgradeLog {
 public:
  inline static const std::string FileName = "kavlin-upgrade.log";

  TUpgradeLog() = default;
  ~TUpgradeLog();
  TUpgradeLog(const TUpgradeLog&) = delete;
  TUpgradeLog& operator=(const TUpgradeLog&) = delete;

  // Replaces any older log at Path; false when it cannot be created (the steps run unlogged).
  bool Open(const std::string& Path, const std::string& TimeSeparator);
  void Close();
  bool IsOpen() const { return fFile != nullptr; }
  // One line stamped with At; does nothing while the log is not open.
  void Write(const std::tm& At, const std::string& Text);

  // The line without its CR LF; control characters in Text are shown as "?", so a line never
  // breaks or hides part of itself.
  static std::string FormatLine(const std::tm& At, const std::string& TimeSeparator, const std::string& Text);

 private:
  std::FILE* fFile = nullptr;
  std::string fSeparator = ":";
};
