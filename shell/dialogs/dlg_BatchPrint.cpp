/*
 * Prints a list of reports one by one on a chosen printer while its dialog stays responsive to
 * Stop. ExecutePrint stores the list and runs the dialog; Print asks for the printer and then runs
 * the PrintReports loop inside the click handler. The loop pumps events after each report, so a
 * Stop click can set StopPressed, which is tested before the next one. fPrinting, set around the
 * loop, keeps the dialog from being closed under it. A full pass without failures closes the
 * dialog; otherwise it stays open for another try.
 */
#include "dlg_BatchPrint.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "cls_PdfSilentPrint.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "iface_MessageService.h"

namespace {

QFrame* SilverLine(QWidget* parent, const char* name) {
  auto* line = new QFrame(parent);
  line->setObjectName(name);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color: silver");
  return line;
}

QLabel* Picture(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* accessible) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(parent->style()->standardIcon(icon).pixmap(24, 24));
  label->setAccessibleName(accessible);
  return label;
}

// Report Index's own file when the printer writes to a file: "<name>-<Index>.<ext>".
QString NumberedFile(const QString& File, int Index) {
  // completeBaseName() drops only the last suffix: "a.b.pdf" with Index 2 becomes "a.b-2.pdf", and
  // a name without a suffix just gains "-2".
  const QFileInfo info(File);
  const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  return info.dir().filePath(info.completeBaseName() + "-" + QString::number(Index) + suffix);
}

}  // namespace

TBatchPrint::TBatchPrint(TSessionContext& ASession, QWidget* AOwner) : QDialog(AOwner), Session(ASession) {
  setObjectName("BatchPrint");
  setWindowTitle("Batch Print");
  lblBatchSize = new QLabel("Batch Request Size", this);
  lblBatchSize->setObjectName("lblBatchSize");
  lineBatchSize = SilverLine(this, "lineBatchSize");
  editBatchSize = new QSpinBox(this);
  editBatchSize->setObjectName("editBatchSize");
  editBatchSize->setRange(10, 100);
  editBatchSize->setValue(20);
  lblBatchSize->setBuddy(editBatchSize);
  lblProgressInfo = new QLabel("Progress Info", this);
  lblProgressInfo->setObjectName("lblProgressInfo");
  lineProgressInfo = SilverLine(this, "lineProgressInfo");
  btnPrint = new QPushButton("Print", this);
  btnPrint->setObjectName("btnPrint");
  btnPrintStop = new QPushButton("Stop Print", this);
  btnPrintStop->setObjectName("btnPrintStop");
  btnPrintStop->setEnabled(false);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  imgDownload = Picture(this, "imgDownload", QStyle::SP_ArrowDown, "Downloading");
  lblDownload = new QLabel("Downloading report batch", this);
  lblDownload->setObjectName("lblDownload");
  imgPrinting = Picture(this, "imgPrinting", QStyle::SP_FileIcon, "Printing");
  lblPrinting = new QLabel("Printing report batch", this);
  lblPrinting->setObjectName("lblPrinting");
  PrintingProgress = new QProgressBar(this);
  PrintingProgress->setObjectName("PrintingProgress");
  PrintingProgress->setRange(0, 100);
  PrintingProgress->setAccessibleName("Printing report batch");
  lblOverallPrgress = new QLabel("Overall Progress:", this);
  lblOverallPrgress->setObjectName("lblOverallPrgress");
  ProgressOverall = new QProgressBar(this);
  ProgressOverall->setObjectName("ProgressOverall");
  lblOverallPrgress->setBuddy(ProgressOverall);

  // Stacked from the top, 5 pixels apart.
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(5);
  // The line gets the stretch, so it fills the row to the right of its label.
  auto heading = [&](QLabel* label, QFrame* line) {
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(line, 1);
    layout->addLayout(row);
  };
  heading(lblBatchSize, lineBatchSize);
  layout->addWidget(editBatchSize, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnPrint);
  buttons->addWidget(btnPrintStop);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  heading(lblProgressInfo, lineProgressInfo);
  auto* download = new QHBoxLayout;
  download->addWidget(imgDownload);
  download->addWidget(lblDownload, 1);
  layout->addLayout(download);
  auto* printing = new QHBoxLayout;
  printing->addWidget(imgPrinting);
  printing->addWidget(lblPrinting);
  printing->addWidget(PrintingProgress, 1);
  layout->addLayout(printing);
  auto* overall = new QHBoxLayout;
  overall->addWidget(lblOverallPrgress);
  overall->addWidget(ProgressOverall, 1);
  layout->addLayout(overall);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);

  connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  connect(btnPrintStop, &QPushButton::clicked, this, [this] { btnPrintStopClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Only the address of AIdList is kept, so the caller's vector must outlive the modal run and any
// later PrintReports call.
int TBatchPrint::ExecutePrint(const std::vector<std::string>& AIdList) {
  IdList = &AIdList;
  ProgressOverall->setRange(0, static_cast<int>(AIdList.size()));
  return exec();
}

// Also puts back the Stop button's caption, which btnPrintStopClick changes to "Stopping".
void TBatchPrint::SetPrinting(bool Printing) {
  fPrinting = Printing;
  btnPrint->setEnabled(!Printing);
  btnClose->setEnabled(!Printing);
  editBatchSize->setEnabled(!Printing);
  btnPrintStop->setText("Stop Print");
  btnPrintStop->setEnabled(Printing);
}

void TBatchPrint::btnPrintClick() {
  // ChoosePrinter, when set, replaces the platform's dialog. A refusal returns before any state
  // has changed to printing.
  const bool chosen = ChoosePrinter ? ChoosePrinter(Printer) : QPrintDialog(&Printer, this).exec() == QDialog::Accepted;
  if (!chosen) return;
  // Cleared before each pass, or a stop left from the last one would end the new pass after its
  // first report.
  StopPressed = false;
  SetPrinting(true);
  const bool done = PrintReports();
  SetPrinting(false);
  Session.AppInfo.ShowDefaultCursor();
  if (done) accept();
}

// Only raises the flag: the report in hand is finished first, and the loop ends at its next test.
void TBatchPrint::btnPrintStopClick() {
  StopPressed = true;
  btnPrintStop->setText("Stopping");
  btnPrintStop->setEnabled(false);
}

void TBatchPrint::btnCloseClick() { accept(); }

void TBatchPrint::reject() {
  // The loop runs inside this dialog: it is stopped, never closed under it.
  if (fPrinting) return;
  QDialog::reject();
}

// Covers the window's close button as reject() covers Escape; btnClose itself is disabled during a
// pass.
void TBatchPrint::closeEvent(QCloseEvent* Event) {
  if (fPrinting) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// A null or empty list counts as success. Otherwise true needs a pass with no failed report and no
// stop; a stop that arrives with the last report also gives false.
bool TBatchPrint::PrintReports() {
  ProgressOverall->setValue(0);
  PrintingProgress->setValue(0);
  fFailed.clear();
  if (!IdList) return true;
  // Printing to a file gives each report a file of its own, so none overwrites another.
  const QString outputFile = Printer.outputFileName();
  // With three reports and "out.pdf" the files are out-1.pdf, out-2.pdf and out-3.pdf. The number
  // is the place in the list, so a report that cannot be fetched leaves a gap.
  const bool numbered = !outputFile.isEmpty() && IdList->size() > 1;
  Session.AppInfo.ShowQueryCursor();
  int index = 0;
  for (const std::string& guid : *IdList) {
    ++index;
    TBatchReport report = FetchRenderedReport(Session.WebApi, guid, false);
    if (report.Ok()) {
      if (numbered) Printer.setOutputFileName(NumberedFile(outputFile, index));
      QString error;
      // The print error goes into the same record as a fetch problem, so the check below collects
      // both kinds; it relies on Ok() turning false once Problem is filled.
      if (!PrintPdfSilently(report.Pdf, Printer, &error)) report.Problem = FromQ(error);
    }
    if (!report.Ok()) fFailed.push_back(report);
    PrintingProgress->setValue(std::min(PrintingProgress->value() + 1, PrintingProgress->maximum()));
    ProgressOverall->setValue(index);
    // The bars are drawn at once, as the next fetch may start before a normal paint event would be
    // handled.
    PrintingProgress->repaint();
    ProgressOverall->repaint();
    emit ReportDone(index);
    // Lets a waiting Stop click reach btnPrintStopClick before the flag is tested.
    QCoreApplication::processEvents();
    if (StopPressed) break;
  }
  // The chosen name is put back, or a second pass would number an already numbered name, such as
  // out-3-1.pdf.
  if (numbered) Printer.setOutputFileName(outputFile);
  Session.AppInfo.ShowDefaultCursor();
  if (!fFailed.empty())
    Session.Messages.ShowMessage(BatchProblemText(fFailed, static_cast<size_t>(index), "printed"), "Batch Print",
                                 MB_OK | MB_ICONWARNING);
  return !StopPressed && fFailed.empty();
}
