#pragma once
// "Batch Print": prints the selected reports one after another on the printer the user picks,
// with a Stop button and two progress bars. One pass over the list: every report is tried
// once, the ones that could not be printed are named, and the dialog then stays open.

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <string>
#include <vector>

#include "cls_BatchReportFiles.h"
#include "cls_SessionContext.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TBatchPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TBatchPrint(TSessionContext& ASession, QWidget* AOwner = nullptr);

  QLabel* lblBatchSize = nullptr;
  QFrame* lineBatchSize = nullptr;
  QSpinBox* editBatchSize = nullptr;
  QLabel* lblProgressInfo = nullptr;
  QFrame* lineProgressInfo = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnPrintStop = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* imgDownload = nullptr;
  QLabel* lblDownload = nullptr;
  QLabel* imgPrinting = nullptr;
  QLabel* lblPrinting = nullptr;
  QProgressBar* PrintingProgress = nullptr;
  QLabel* lblOverallPrgress = nullptr;
  QProgressBar* ProgressOverall = nullptr;

  const std::vector<std::string>* IdList = nullptr;  // not owned
  bool StopPressed = false;
  QPrinter Printer{QPrinter::HighResolution};
  // The printer selection (PrintDialog1): the platform's print dialog on Printer unless set.
  std::function<bool(QPrinter&)> ChoosePrinter;

  // Shows the dialog modally for the list.
  int ExecutePrint(const std::vector<std::string>& AIdList);
  // One pass over the list; true when every report was printed.
  bool PrintReports();
  // The reports of the last pass that were not printed.
  const std::vector<TBatchReport>& Failed() const { return fFailed; }

  void btnPrintClick();
  void btnPrintStopClick();
  void btnCloseClick();

  void reject() override;

 signals:
  // A report of the pass has been handled (Index counts from 1); pending events run next.
  void ReportDone(int Index);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void SetPrinting(bool Printing);
  TSessionContext& Session;
  std::vector<TBatchReport> fFailed;
  bool fPrinting = false;
};
