#pragma once
// The "Change Password" dialog: the signed-on user's old password, the new one twice, and the
// service's "auth"/"ChangePassword" call. In forced mode it cannot simply be dismissed.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
struct TSessionContext;

class TChangePassword : public QDialog {
  Q_OBJECT
 public:
  // The user is the session's signed-on one; his e-mail address goes with the request.
  explicit TChangePassword(TSessionContext& session, QWidget* parent = nullptr);

  QLabel* lblOldPassword;
  QLineEdit* editOldPassword;
  QLabel* lblNewPassword;
  QLineEdit* editNewPassword;
  QLabel* lblConfirmPassword;
  QLineEdit* editConfirmPassword;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  bool ForceChange = false;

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
  void Message(const std::string& text, const std::string& caption, unsigned flags);

  TSessionContext& fSession;
  bool fPasswordChanged = false;
};
