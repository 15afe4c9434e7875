#pragma once
// The shell-open layer of the tests: records every path handed to the desktop and, while Fails
// is set, answers that no program could open it. Header-only and Qt-free.

#include <string>
#include <vector>

#include "iface_ShellOpen.h"

class TRecordingShellOpen : public IShellOpen {
 public:
  std::vector<std::string> Opened;
  bool Fails = false;

  bool OpenLocalFile(const std::string& Path) override {
    Opened.push_back(Path);
    return !Fails;
  }
};
