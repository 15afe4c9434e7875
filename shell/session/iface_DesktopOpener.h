#pragma once
// Opening an address with the desktop's own program for it (a web page in the user's browser).
// The desktop answers later, not at once: Failed then runs on the GUI thread when it could not
// open the address, so the caller can say so. The running client uses the desktop opener
// (cls_DesktopOpener); tests record what would have been opened.

#include <functional>
#include <string>

class IDesktopOpener {
 public:
  virtual ~IDesktopOpener() = default;
  virtual void OpenUrl(const std::string& Address, std::function<void()> Failed) = 0;
};
