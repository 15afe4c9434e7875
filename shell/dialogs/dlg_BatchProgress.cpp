/*
 * Shows how far a batch has come, with a bar and a "Processing n of m" line that the caller
 * advances once per report. SetMax has to come before the first IncProgress, because the total in
 * the text is read back from the bar's maximum.
 */
#include "dlg_BatchProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

TBatchProgress::TBatchProgress(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("BatchProgress");
  setWindowTitle("Processing Batch Request");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(471, 83);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(64, 64));
  Image1->setAccessibleName("Batch request");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setAccessibleName("Batch progress");
  lblSpeed = new QLabel(this);
  lblSpeed->setObjectName("lblSpeed");
  lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* right = new QVBoxLayout;
  right->addWidget(ProgressBar1);
  right->addWidget(lblSpeed);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Image1);
  layout->addLayout(right, 1);
}

void TBatchProgress::SetMax(int Value) {
  ProgressBar1->setRange(0, std::max(0, Value - 1));
  ProgressBar1->setValue(0);
  DCount = 0;
}

// After SetMax(5) the maximum is 4: the fourth call fills the bar, and the fifth leaves it at 4
// and shows "Processing 5 of 5". repaint() draws both without waiting for the event loop.
void TBatchProgress::IncProgress() {
  ++DCount;
  ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
  lblSpeed->setText(QString::asprintf("Processing %d of %d", DCount, ProgressBar1->maximum() + 1));
  ProgressBar1->repaint();
  lblSpeed->repaint();
}
