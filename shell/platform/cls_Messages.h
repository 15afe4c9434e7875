#pragma once
// The window messages of the client as Qt events. The numbers are the client's interface
// (screens, the main window and outside programs rely on them), so they are kept as they are:
// a message n travels as a TMessageEvent of type QEvent::User + n.

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>

enum : int {
  UM_UPDATEMENUS = 0x402,
  UM_LOGONCOMPLETE = 0x403,
  UM_APPLYINGUPDATES = 0x406,
  UM_FOCUSPASSWORD = 0x407,
  UM_PRINT = 0x40C,
  UM_PRINTPREVIEW = 0x40D,
  UM_PAGESETUP = 0x40E,
  UM_REFRESHDATA = 0x412,
  UM_SHOWALERTS = 0x413,
  UM_SAVECONFIGURATION = 0x414,
  UM_RESTOREAPPLICATION = 0x7E6,
  UM_IDENTIFY = 0x7E7,
};

class TMessageEvent : public QEvent {
 public:
  TMessageEvent(int message, intptr_t wParam = 0, intptr_t lParam = 0)
      : QEvent(EventType(message)), Message(message), WParam(wParam), LParam(lParam) {}

  static QEvent::Type EventType(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }
  // The message number of an event, or 0 when it is not one of ours.
  static int MessageOf(const QEvent* event) {
    const int t = static_cast<int>(event->type());
    return t > QEvent::User && t <= QEvent::User + 0xFFFF ? t - QEvent::User : 0;
  }

  const int Message;
  const intptr_t WParam;
  const intptr_t LParam;
  intptr_t Result = 0;  // what a sent message answers
};

// "post": queued, handled after the sender returns.
inline void PostMessageTo(QObject* target, int message, intptr_t wParam = 0, intptr_t lParam = 0) {
  if (target) QCoreApplication::postEvent(target, new TMessageEvent(message, wParam, lParam));
}

// "send": handled before the call returns; answers the handler's result.
inline intptr_t SendMessageTo(QObject* target, int message, intptr_t wParam = 0, intptr_t lParam = 0) {
  if (!target) return 0;
  TMessageEvent event(message, wParam, lParam);
  QCoreApplication::sendEvent(target, &event);
  return event.Result;
}

// What the grid layer and screens use to reach the current screen without knowing the shell.
class IScreenMessageTarget {
 public:
  virtual ~IScreenMessageTarget() = default;
  virtual void PostMessageToForm(int message, intptr_t wParam, intptr_t lParam) = 0;
};
