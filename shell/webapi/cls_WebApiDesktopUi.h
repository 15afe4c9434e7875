#pragma once
// The desktop face of the web-API module: when the service no longer accepts the token, the
// "Session Expired" dialog over the main window asks for the password again.

#include <QPointer>
#include <functional>
#include <string>

#include "dm_WebApiModule.h"

class IMessageService;
class QWidget;

class TWebApiDesktopUi : public IWebApiUserInterface {
 public:
  // Owner is the main window; the dialog's own messages go to Messages.
  TWebApiDesktopUi(QWidget* Owner, IMessageService& Messages);

  // The signed-on user's e-mail address, shown in the dialog.
  std::function<std::string()> CurrentEMailAddress;
  // Places a dialog over the main window.
  std::function<void(QWidget*)> CenterDialog;

  bool AskReLogon(TWebApiDataModule& module) override;

 private:
  QPointer<QWidget> fOwner;
  IMessageService& fMessages;
};
