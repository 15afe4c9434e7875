/*
 * Shows the progress of an upgrade while a worker thread does the work. StartUpgrade launches that
 * thread, and the status, error and countdown calls it makes pass through OnOwnThread, which hands
 * them to the window's thread as events. Widgets, Position and fRunning are therefore touched on
 * the window's thread alone and need no lock. When the work returns, a last queued event clears
 * fRunning and accepts the dialog, and the thread still has to be joined through WaitForUpgrade.
 */
#include "frm_Main.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include "cls_DesktopMessageService.h"

namespace {

// Serves as both the bar's range and the number of one-second ticks, so one tick takes one step
// off the bar.
constexpr int CountDownSeconds = 60;

QPixmap Picture() {
  // The picture at the left: the program's mark, drawn rather than shipped.
  QPixmap pixmap(121, 97);
  // A new pixmap has undefined content, so it is cleared before the painter opens on it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0, 90, 160));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(20, 8, 81, 81), 12, 12);
  painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
  // The shaft and two strokes meet at (60, 26), forming an arrow that points up.
  painter.drawLine(QPointF(60, 26), QPointF(60, 66));
  painter.drawLine(QPointF(42, 46), QPointF(60, 26));
  painter.drawLine(QPointF(78, 46), QPointF(60, 26));
  return pixmap;
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("MainForm");
  setWindowTitle("Tembra Program Updater (v2.3)");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont font("Arial");
  font.setPixelSize(13);
  setFont(font);

  // The order must match the index computed in SetStatus.
  ImageList1[0] = style()->standardIcon(QStyle::SP_BrowserReload);
  ImageList1[1] = style()->standardIcon(QStyle::SP_DialogApplyButton);
  ImageList1[2] = style()->standardIcon(QStyle::SP_MessageBoxCritical);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(121, 97);
  Image1->setPixmap(Picture());
  Image1->setScaledContents(true);
  Image1->setAccessibleName("Tembra Program Updater");

  // The image and label pointers are passed by reference so that each call fills the members; the
  // grid below needs them set.
  const auto row = [this](const char* imageName, const char* labelName, const QString& text, QLabel*& image, QLabel*& label) {
    image = new QLabel(this);
    image->setObjectName(imageName);
    image->setFixedSize(16, 16);
    label = new QLabel(text, this);
    label->setObjectName(labelName);
    label->setBuddy(image);
  };
  row("ClosingImage", "ClosingLabel", "Closing", ClosingImage, ClosingLabel);
  row("ApplyUpdatesImage", "ApplyUpdateLabel", "Applying program updates", ApplyUpdatesImage, ApplyUpdateLabel);
  row("RestartingImage", "RestartingLabel", "Restarting", RestartingImage, RestartingLabel);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setAccessibleName("Time left");
  ProgressBar1->setRange(0, CountDownSeconds);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setStyleSheet("QProgressBar::chunk { background-color: rgb(255, 0, 0); }");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->addWidget(Image1, 0, 0, 4, 1, Qt::AlignTop);
  grid->addWidget(ClosingImage, 0, 1);
  grid->addWidget(ClosingLabel, 0, 2);
  grid->addWidget(ApplyUpdatesImage, 1, 1);
  grid->addWidget(ApplyUpdateLabel, 1, 2);
  grid->addWidget(RestartingImage, 2, 1);
  grid->addWidget(RestartingLabel, 2, 2);
  grid->setColumnStretch(2, 1);
  // The empty row 3 takes the spare height, which keeps the status rows together at the top.
  grid->setRowStretch(3, 1);
  grid->addWidget(ProgressBar1, 4, 0, 1, 3);
  setFixedSize(371, 139);

  fCountDown = new QTimer(this);
  fCountDown->setInterval(1000);
  connect(fCountDown, &QTimer::timeout, this, [this] {
    // Starting from 60, the 60th tick brings Position to 0 and stops the timer. Reaching zero only
    // empties the bar; it does not end or cancel the work.
    --Position;
    UpdateCountDown();
    if (Position <= 0) fCountDown->stop();
  });
}

// Destroying a std::thread that is still joinable terminates the program, so the join comes first.
TMainForm::~TMainForm() { WaitForUpgrade(); }

void TMainForm::SetApplicationName(const QString& Name) {
  ClosingLabel->setText("Closing " + Name);
  RestartingLabel->setText("Restarting " + Name);
}

// Call this on the window's thread, and not again before WaitForUpgrade has joined the previous
// thread: assigning over a joinable std::thread terminates the program.
void TMainForm::StartUpgrade(std::function<void()> Work) {
  fRunning = true;
  fWorker = std::thread([this, Work = std::move(Work)] {
    Work();
    // Queued behind the worker's earlier status calls, so those are applied before the dialog
    // closes.
    QMetaObject::invokeMethod(
        this,
        [this] {
          fRunning = false;
          accept();
        },
        Qt::QueuedConnection);
  });
}

void TMainForm::reject() {
  // Escape and the close button both arrive here and are ignored during a run; accept() does not
  // pass through this check.
  if (!fRunning) QDialog::reject();
}

void TMainForm::WaitForUpgrade() {
  // Blocks the caller. On the window's thread, call it once the work no longer needs the window,
  // since a ShowError waiting for that thread could never return. A second call, or one with no
  // thread started, does nothing.
  if (fWorker.joinable()) fWorker.join();
}

void TMainForm::OnOwnThread(std::function<void()> Call, bool Wait) {
  // A blocking queued call to the caller's own thread would deadlock, so such calls run directly.
  if (QThread::currentThread() == thread()) {
    Call();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(Call), Wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

QLabel* TMainForm::ImageOf(TStatusRow Row) const {
  switch (Row) {
    case TStatusRow::Closing: return ClosingImage;
    case TStatusRow::ApplyUpdates: return ApplyUpdatesImage;
    case TStatusRow::Restarting: return RestartingImage;
  }
  return ClosingImage;
}

void TMainForm::SetStatus(TStatusRow Row, TStatusState State) {
  OnOwnThread(
      [this, Row, State] {
        QLabel* image = ImageOf(Row);
        // None also yields 2 here, but both uses below test for None first, so it never shows as
        // failed.
        const int index = State == TStatusState::Busy ? 0 : State == TStatusState::Done ? 1 : 2;
        const char* texts[] = {"busy", "done", "failed"};
        if (State == TStatusState::None) {
          image->clear();
          image->setAccessibleDescription({});
        } else {
          image->setPixmap(ImageList1[index].pixmap(16, 16));
          image->setAccessibleDescription(texts[index]);
        }
        image->setProperty("status", State == TStatusState::None ? QString() : QString(texts[index]));
      },
      false);
}

void TMainForm::ShowError(const std::string& Text, const std::string& Caption) {
  // Waiting holds the worker until the box is closed, while the window's thread keeps handling
  // events.
  OnOwnThread(
      [this, Text, Caption] {
        TDesktopMessageService(this).ShowMessage(Text, Caption, MB_OK | MB_ICONERROR);
      },
      true);
}

void TMainForm::StartCountdown() {
  OnOwnThread(
      [this] {
        // Starting again during a countdown refills the bar and restarts the timer's current
        // second.
        Position = CountDownSeconds;
        UpdateCountDown();
        fCountDown->start();
      },
      false);
}

void TMainForm::StopCountdown() {
  OnOwnThread(
      [this] {
        fCountDown->stop();
        Position = 0;
        UpdateCountDown();
      },
      false);
}

void TMainForm::UpdateCountDown() { ProgressBar1->setValue(Position); }
