#pragma once
// The "Session Expired" dialog: the signed-on user's address, the password typed again, and a
// new logon through the web-API module; only the token changes.

#include <QDialog>
#include <string>

#include "dm_WebApiModule.h"

class IMessageService;
class QLabel;
class QLineEdit;
class QPushButton;

class TSessionExpiredDialog : public QDialog {
  Q_OBJECT
 public:
  TSessionExpiredDialog(TWebApiDataModule& module, const std::string& eMailAddress, IMessageService& messages,
                        QWidget* parent = nullptr);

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
  IMessageService& fMessages;
};
