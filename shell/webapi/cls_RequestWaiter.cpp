#include "cls_RequestWaiter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "cls_Messages.h"
#include "iface_RequestProgress.h"

namespace {

bool IsUserInput(const QEvent& e) {
  switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
      return true;
    case QEvent::Close:
      // The user closing a window; the program's own closes are not spontaneous.
      return e.spontaneous();
    default:
      return false;
  }
}

// While a request runs: swallows user input for everything but the progress box, and holds
// back the window messages, which are posted again once the request is over. A message such
// as the logon's completion replaces screens; handled inside a later request's wait it would
// pull the screen from under the code that is waiting.
class TInputBlocker : public QObject {
 public:
  explicit TInputBlocker(IRequestProgress* progress) : fProgress(progress) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TInputBlocker() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (const auto& m : fHeld)
      if (m.Target) PostMessageTo(m.Target, m.Message, m.WParam, m.LParam);
  }

  bool eventFilter(QObject* target, QEvent* event) override {
    if (const auto* message = dynamic_cast<const TMessageEvent*>(event)) {
      fHeld.push_back({target, message->Message, message->WParam, message->LParam});
      return true;
    }
    if (!IsUserInput(*event)) return false;
    if (fProgress && fProgress->TakesInput(target)) return false;
    event->accept();
    if (event->type() == QEvent::Close) event->ignore();  // the window stays open
    return true;
  }

 private:
  IRequestProgress* fProgress;
  struct THeld {
    QPointer<QObject> Target;
    int Message;
    intptr_t WParam, LParam;
  };
  std::vector<THeld> fHeld;
};

}  // namespace

void RequestWaiter::Run(const std::function<void()>& Work, const std::function<void()>& Cancel,
                        IRequestProgress* Progress, int SlowAfterMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    Work();
    return;
  }

  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  bool shown = false;
  {
    TInputBlocker blocker(Progress);
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, [&] {
      if (!Progress || done) return;
      shown = true;
      Progress->ShowRunning([&] {
        if (!done) Cancel();
      });
    });
    slow.start(SlowAfterMs < 0 ? 0 : SlowAfterMs);
    // The loop also ends when the application quits; the transfer is then stopped rather than
    // waited for in full.
    loop.exec();
    if (!done) Cancel();
    worker.join();
    if (shown) Progress->HideRunning();
  }
  // The quit posted by the worker may still be queued when the loop ended otherwise.
  QCoreApplication::removePostedEvents(&loop);
  if (failure) std::rethrow_exception(failure);
}
