#pragma once
// The "Session Expired" dialog, and the desktop face of the web-API module: its message boxes
// and the re-logon it asks for when the service no longer accepts the token.

#include <QDialog>
#include <functional>
#include <string>

#include "dm_WebApiModule.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TSessionExpiredDialog : public QDialog {
  Q_OBJECT
 public:
  TSessionExpiredDialog(TWebApiDataModule& module, const std::string& eMailAddress, QWidget* parent = nullptr);

  QLabel* lblGeneralHeading;
  QLabel* lblUserName;
  QLineEdit* editUserName;
  QLabel* lblPassword;
  QLineEdit* editPassword;
  QPushButton* btnLogon;
  QPushButton* btnCancel;

  void btnLogonClick();

 private:
  TWebApiDataModule& fModule;
};

class TWebApiDesktopUi : public IWebApiUserInterface {
 public:
  // The signed-on user's e-mail address, shown in the dialog.
  std::function<std::string()> CurrentEMailAddress;
  // Places a dialog over the main window.
  std::function<void(QWidget*)> CenterDialog;
  QWidget* Owner = nullptr;

  void ShowApiMessage(const std::string& text) override;
  bool AskReLogon(TWebApiDataModule& module) override;
};
