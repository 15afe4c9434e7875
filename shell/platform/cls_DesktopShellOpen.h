#pragma once
// The desktop implementation of the shell-open layer: the file URL of the path to
// QDesktopServices, which starts the desktop's program for its type.

#include "iface_ShellOpen.h"

class TDesktopShellOpen : public IShellOpen {
 public:
  bool OpenLocalFile(const std::string& Path) override;
};
