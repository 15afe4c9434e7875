#pragma once
// Acting on a modal dialog once it is open. A request's wait keeps the event loop turning, so a
// zero timer may fire before the dialog it means is there: the dialog is looked for until it is.
#include <QApplication>
#include <QTimer>
#include <functional>

template <typename TDialog>
void WhenModal(std::function<void(TDialog*)> Action) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, Action = std::move(Action)] {
    auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    poll->deleteLater();
    Action(dialog);
  });
  poll->start(0);
}
