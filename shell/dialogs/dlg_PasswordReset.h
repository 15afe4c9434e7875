#pragma once
// The "Password Reset" dialog: asks for the e-mail address and the user's name before the logon
// screen asks the service to reset the password. Only the e-mail address is sent.

#include <QDialog>
#include <string>

class IMessageService;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordReset : public QDialog {
  Q_OBJECT
 public:
  // Centred on the owner's window when shown; what is missing is said through messages.
  explicit TPasswordReset(IMessageService& messages, QWidget* parent = nullptr);

  QLabel* imgQuestion;
  QLabel* lblEMailAddress;
  QLineEdit* editEMail;
  QLabel* lblKavlinUserName;
  QLineEdit* editResetName;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // The address to send, after the OK result.
  std::string EMailAddress() const;
  // Whether the dialog may close with this result; tells the user what is missing.
  bool FormCloseQuery(int result);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  IMessageService& fMessages;
};
