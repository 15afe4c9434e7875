#pragma once
// The small box over the main window that shows a request still running, with Cancel. It is
// shown without a modal loop of its own: the request's wait already keeps the windows painting
// and lets input reach this box only.

#include <QDialog>
#include <functional>
#include <vector>

#include "iface_RequestProgress.h"

class QLabel;
class QPushButton;

class TRequestProgressBox : public QDialog, public IRequestProgress {
 public:
  explicit TRequestProgressBox(QWidget* Owner);

  void ShowRunning(std::function<void()> OnCancel) override;
  void HideRunning() override;
  bool TakesInput(const QObject* Target) const override;

  QLabel* lblWaiting = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void reject() override;  // Escape and the title bar's close: Cancel

 private:
  void btnCancelClick();
  std::vector<std::function<void()>> fCancels;  // the newest request last
};
