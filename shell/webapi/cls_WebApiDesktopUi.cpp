/*
 * Runs the password dialog modally and returns true only when it was accepted; an unset
 * CurrentEMailAddress leaves the user name empty.
 */
#include "cls_WebApiDesktopUi.h"

#include "dlg_SessionExpired.h"

TWebApiDesktopUi::TWebApiDesktopUi(QWidget* Owner, IMessageService& Messages) : fOwner(Owner), fMessages(Messages) {}

bool TWebApiDesktopUi::AskReLogon(TWebApiDataModule& module) {
  TSessionExpiredDialog dialog(module, CurrentEMailAddress ? CurrentEMailAddress() : std::string(), fMessages, fOwner);
  if (CenterDialog) CenterDialog(&dialog);
  return dialog.exec() == QDialog::Accepted;
}
