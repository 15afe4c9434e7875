#pragma once
// The desktop opener of the running client: xdg-open with the address as its one argument (no
// shell), watched until it ends. xdg-open's exit status says whether the desktop could open
// the address; a program that cannot be started counts as a failure too.

#include <QObject>
#include <QString>

#include "iface_DesktopOpener.h"

class TDesktopOpener : public QObject, public IDesktopOpener {
  Q_OBJECT
 public:
  // Program opens an address given as its only argument.
  explicit TDesktopOpener(const QString& Program = QStringLiteral("xdg-open"), QObject* Parent = nullptr);

  // Failed runs only while this opener exists.
  void OpenUrl(const std::string& Address, std::function<void()> Failed) override;

 signals:
  // The desktop's answer for one address.
  void Answered(bool Opened);

 private:
  QString fProgram;
};
