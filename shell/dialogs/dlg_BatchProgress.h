#pragma once
// "Processing Batch Request": the small window a batch e-mail or export shows while it fetches
// its reports, one step per report.

#include <QDialog>

class QLabel;
class QProgressBar;

class TBatchProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TBatchProgress(QWidget* AOwner = nullptr);

  QLabel* Image1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* lblSpeed = nullptr;
  int32_t DCount = 0;  // reports started

  // Bar maximum := Value - 1, position and count back to 0.
  void SetMax(int Value);
  // One more report started: "Processing %d of %d", shown at once.
  void IncProgress();
};
