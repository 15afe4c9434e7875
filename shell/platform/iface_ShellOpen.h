#pragma once
// Handing a local file or folder to the desktop's program for it. Callers never use this
// directly: they go through ShellOpenFile / ShellOpenLink (cls_ShellOpen.h), which refuse what
// must not be run. The running client uses the desktop implementation (cls_DesktopShellOpen);
// tests record what would have been opened.

#include <string>

class IShellOpen {
 public:
  virtual ~IShellOpen() = default;
  // Path is an absolute local path that has passed the checks. False when the desktop could
  // not start a program for it.
  virtual bool OpenLocalFile(const std::string& Path) = 0;
};
