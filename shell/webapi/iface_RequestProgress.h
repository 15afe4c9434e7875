#pragma once
// What the user sees of a request that takes a while: a small box saying it is still running,
// with Cancel. The desktop face is a widget the main window installs (dlg_RequestProgress);
// tests install fakes that cancel when told to.

#include <functional>

class QObject;

class IRequestProgress {
 public:
  virtual ~IRequestProgress() = default;
  // The request has been running for a while. OnCancel stops it; it may be called from the
  // box's Cancel button only while the request is shown. Requests nest (a request started by
  // another's wait, which is rare): each Show has its Hide, and Cancel stops the newest.
  virtual void ShowRunning(std::function<void()> OnCancel) = 0;
  virtual void HideRunning() = 0;
  // Whether Target (an object receiving input) belongs to the box: the only input taken while
  // a request runs.
  virtual bool TakesInput(const QObject* Target) const = 0;
};
