#pragma once
// The updater's one window: a picture, three status rows (Closing, Applying program updates,
// Restarting) each with its icon, and the 60-second countdown bar along the bottom. The steps
// run on a thread of their own; everything they ask of the window is carried to its thread,
// so it keeps painting while they wait.

#include <QDialog>
#include <QIcon>
#include <functional>
#include <thread>

#include "cls_UpgradeRunner.h"

class QLabel;
class QProgressBar;
class QTimer;

class TMainForm : public QDialog, public IUpgradeUi {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // "Closing " / "Restarting " + Name.
  void SetApplicationName(const QString& Name);
  // Runs Work off the window's thread, then closes the window (and so ends the program).
  void StartUpgrade(std::function<void()> Work);
  void WaitForUpgrade();

  // IUpgradeUi, from any thread.
  void SetStatus(TStatusRow Row, TStatusState State) override;
  void ShowError(const std::string& Text, const std::string& Caption) override;
  void StartCountdown() override;
  void StopCountdown() override;

  // The window stays until the steps have ended: they may be waiting on it.
  void reject() override;

  QLabel* ClosingLabel = nullptr;
  QLabel* ClosingImage = nullptr;
  QLabel* ApplyUpdatesImage = nullptr;
  QLabel* ApplyUpdateLabel = nullptr;
  QLabel* RestartingImage = nullptr;
  QLabel* RestartingLabel = nullptr;
  QLabel* Image1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  // Icon 0 busy, 1 done, 2 failed.
  QIcon ImageList1[3];

 private:
  void OnOwnThread(std::function<void()> Call, bool Wait);
  void UpdateCountDown();
  QLabel* ImageOf(TStatusRow Row) const;

  QTimer* fCountDown = nullptr;
  int Position = 0;
  std::thread fWorker;
  bool fRunning = false;
};
