#pragma once
// The "Change Password" dialog: the signed-on user's old password, the new one twice, and the
// service's "auth"/"ChangePassword" call. In forced mode it cannot simply be dismissed.

#include <QDialog>
#include <QMessageBox>

#include "cls_DialogParts.h"
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TBrindorUserDetails;
class TTembraAppInfo;
class TWebApiDataModule;

class TChangePassword : public QDialog {
  Q_OBJECT
 public:
  // Shows one message box and returns the button pressed; tests put an answering function here.

  // The user is the signed-on one; his e-mail address goes with the request.
  TChangePassword(TWebApiDataModule& module, const TBrindorUserDetails& user, TTembraAppInfo& appInfo,
                  QWidget* parent = nullptr);

  QLabel* lblOldPassword;
  QLineEdit* editOldPassword;
  QLabel* lblNewPassword;
  QLineEdit* editNewPassword;
  QLabel* lblConfirmPassword;
  QLineEdit* editConfirmPassword;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  bool ForceChange = false;
  TMessageBoxFn MessageBox;

  // No Cancel, no close button, no system menu; call before showing.
  void ForcePasswordChange();
  void btnOKClick();
  // Whether the dialog may close now.
  bool FormCloseQuery() const;
  // True once the service has accepted a new password.
  bool PasswordChanged() const { return fPasswordChanged; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
  QMessageBox::StandardButton Message(QMessageBox::Icon icon, const QString& caption, const QString& text);

  TWebApiDataModule& fModule;
  const TBrindorUserDetails& fUser;
  TTembraAppInfo& fAppInfo;
  bool fPasswordChanged = false;
};
