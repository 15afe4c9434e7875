#include "dlg_ChangePassword.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "cls_UserDetails.h"
#include "dm_WebApiModule.h"

namespace {

constexpr int kPasswordLength = 50;
constexpr int kHeadingHeight = 17;
constexpr int kEditHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QLabel* Heading(const QString& text, QWidget* parent) { return NewHeadingLabel(text, parent, kHeadingHeight); }

QLineEdit* PasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(kPasswordLength);
  edit->resize(edit->width(), kEditHeight);
  return edit;
}

}  // namespace

TChangePassword::TChangePassword(TWebApiDataModule& module, const TBrindorUserDetails& user, TTembraAppInfo& appInfo,
                                 QWidget* parent)
    : QDialog(parent), fModule(module), fUser(user), fAppInfo(appInfo) {
  setWindowTitle(QStringLiteral("Change Password"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(340, 185);

  lblOldPassword = Heading(QStringLiteral(" Old Password"), this);
  editOldPassword = PasswordEdit(this);
  lblNewPassword = Heading(QStringLiteral(" New Password"), this);
  editNewPassword = PasswordEdit(this);
  lblConfirmPassword = Heading(QStringLiteral(" Confirm New Password"), this);
  editConfirmPassword = PasswordEdit(this);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  for (QPushButton* button : {btnOK, btnCancel}) button->resize(kButtonWidth, kButtonHeight);

  connect(btnOK, &QPushButton::clicked, this, &TChangePassword::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  MessageBox = DialogMessageBox(this);
  FormShow();
}

void TChangePassword::ForcePasswordChange() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ForceChange = true;
  FormShow();
}

void TChangePassword::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TChangePassword::FormShow() {
  const int clientWidth = width();
  QWidget* above = nullptr;
  for (auto [label, edit] : {std::pair<QLabel*, QLineEdit*>{lblOldPassword, editOldPassword},
                             {lblNewPassword, editNewPassword},
                             {lblConfirmPassword, editConfirmPassword}}) {
    const int labelTop = above ? above->y() + above->height() + 4 : 8;
    label->setGeometry(5, labelTop, clientWidth - 10, label->height());
    edit->setGeometry(20, labelTop + label->height() + 4, clientWidth - 40, edit->height());
    above = edit;
  }
  const int buttonTop = height() - btnOK->height() - 4;
  if (ForceChange) {
    btnCancel->hide();
    btnOK->move(clientWidth - btnOK->width() - 4, buttonTop);
  } else {
    btnCancel->move(clientWidth - btnCancel->width() - 4, buttonTop);
    btnOK->move(btnCancel->x() - btnOK->width() - 4, buttonTop);
  }
}

QMessageBox::StandardButton TChangePassword::Message(QMessageBox::Icon icon, const QString& caption,
                                                     const QString& text) {
  return MessageBox(icon, caption, text, QMessageBox::Ok);
}

void TChangePassword::btnOKClick() {
  const QString oldPassword = editOldPassword->text();
  const QString newPassword = editNewPassword->text();
  if (oldPassword.trimmed().isEmpty()) {
    Message(QMessageBox::Information, QStringLiteral("Missing Information"),
            QStringLiteral("The old password must be completed."));
    return;
  }
  if (newPassword.trimmed().isEmpty()) {
    Message(QMessageBox::Information, QStringLiteral("Missing Information"),
            QStringLiteral("The password must be completed."));
    return;
  }
  // Passwords are case-sensitive, so the confirmation must match exactly.
  if (newPassword != editConfirmPassword->text()) {
    Message(QMessageBox::Information, QStringLiteral("Invalid Password"),
            QStringLiteral("The confirm password and password boxes do not match."));
    return;
  }

  bool success = false;
  fAppInfo.ShowQueryCursor();
  auto request = fModule.CreateApiCall(1, "auth", "ChangePassword", rtPatch);
  request->SetRequestParam("eMailAddress", fUser.EMailAddress);
  request->SetRequestParam("oldPassword", FromQ(oldPassword));
  request->SetRequestParam("newPassword", FromQ(newPassword));
  request->OnSuccessInline = [&](THttpDataRequest&, const TJson*) {
    fAppInfo.ShowDefaultCursor();
    Message(QMessageBox::Information, QStringLiteral("Success"), QStringLiteral("Password Changed"));
    success = true;
  };
  request->OnComplete = [this](THttpDataRequest&) { fAppInfo.ShowDefaultCursor(); };
  // A wrong old password must not look like an expired session.
  request->OnError = nullptr;
  request->OnTokenExpired = nullptr;
  request->OnErrorInline = [this](THttpDataRequest&, const EApiError& e) {
    const auto* http = dynamic_cast<const EHttpProtocolError*>(&e);
    if (!http) return;  // no connection: the dialog simply stays
    fAppInfo.ShowDefaultCursor();
    if (http->ErrorCode == 412)
      Message(QMessageBox::Critical, QStringLiteral("Invalid Password"), QStringLiteral("Your old password is incorrect."));
    else
      Message(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
              QStringLiteral("The server responded %1, %2.").arg(http->ErrorCode).arg(ToQ(http->what())));
  };
  request->CallApi();

  if (success) {
    fPasswordChanged = true;
    done(QDialog::Accepted);
  }
}

bool TChangePassword::FormCloseQuery() const {
  if (!ForceChange || fPasswordChanged) return true;
  return editNewPassword->text() != editOldPassword->text();
}

void TChangePassword::done(int result) {
  if (!FormCloseQuery()) return;
  QDialog::done(result);
}

void TChangePassword::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the Cancel button, which forced mode does not have.
  if (ForceChange && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
