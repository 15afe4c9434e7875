#pragma once
// The desktop opener of the tests: records every address it is asked to open and, while Fails
// is set, answers at once that the desktop could not open it. Header-only and Qt-free.

#include <functional>
#include <string>
#include <vector>

#include "iface_DesktopOpener.h"

class TRecordingDesktopOpener : public IDesktopOpener {
 public:
  std::vector<std::string> Opened;
  bool Fails = false;

  void OpenUrl(const std::string& Address, std::function<void()> Failed) override {
    Opened.push_back(Address);
    if (Fails && Failed) Failed();
  }
};
