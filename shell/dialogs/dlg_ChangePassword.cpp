/*
 * Collects the old password and the new one twice, checks them locally, asks the service to make
 * the change and closes once it is accepted. The OK button runs the checks and the request, while
 * closing by any result goes through done(), which first asks FormCloseQuery. ForceChange removes
 * the Cancel button and the Escape route, and fPasswordChanged lets a completed change past that
 * query. FormShow places the controls for the current mode, so it runs again whenever the mode
 * changes or the dialog is shown.
 */
#include "dlg_ChangePassword.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cls_DialogParts.h"
#include "cls_QtText.h"
#include "cls_SessionContext.h"
#include "cls_TembraAppInfo.h"
#include "cls_UserDetails.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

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
  // FormShow reads the height back from the edit when stacking the rows, so it has to be set here;
  // the width is replaced there.
  edit->resize(edit->width(), kEditHeight);
  return edit;
}

}  // namespace

TChangePassword::TChangePassword(TSessionContext& session, QWidget* parent) : QDialog(parent), fSession(session) {
  setWindowTitle(QStringLiteral("Change Password"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // The size must be fixed before FormShow runs, because the layout is computed from width() and
  // height().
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

  FormShow();
}

// Changing window flags hides a visible widget in Qt, which is why this belongs before the dialog
// is shown. The layout runs again because the flag decides where OK goes.
void TChangePassword::ForcePasswordChange() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ForceChange = true;
  FormShow();
}

void TChangePassword::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

// Stacks the three label and edit pairs, each placed from the bottom of the one above. With labels
// 17 high and edits 21 high, the first label is at 8 and its edit at 29, the second pair starts at
// 54 and the third at 100. It may be called repeatedly, since nothing accumulates between calls.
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
  // With a width of 340, Cancel sits at 261 and OK at 182; in forced mode OK takes the place at
  // 261 and Cancel is hidden.
  if (ForceChange) {
    btnCancel->hide();
    btnOK->move(clientWidth - btnOK->width() - 4, buttonTop);
  } else {
    btnCancel->move(clientWidth - btnCancel->width() - 4, buttonTop);
    btnOK->move(btnCancel->x() - btnOK->width() - 4, buttonTop);
  }
}

void TChangePassword::Message(const std::string& text, const std::string& caption, unsigned flags) {
  fSession.Messages.ShowMessage(text, caption, MB_OK | flags);
}

void TChangePassword::btnOKClick() {
  const QString oldPassword = editOldPassword->text();
  const QString newPassword = editNewPassword->text();
  // Trimming serves the emptiness test alone: a password of blanks is refused, but one with
  // leading or trailing spaces is sent exactly as typed.
  if (oldPassword.trimmed().isEmpty()) {
    Message("The old password must be completed.", "Missing Information", MB_ICONINFORMATION);
    return;
  }
  if (newPassword.trimmed().isEmpty()) {
    Message("The password must be completed.", "Missing Information", MB_ICONINFORMATION);
    return;
  }
  // Passwords are case-sensitive, so the confirmation must match exactly.
  if (newPassword != editConfirmPassword->text()) {
    Message("The confirm password and password boxes do not match.", "Invalid Password", MB_ICONINFORMATION);
    return;
  }

  // The callbacks below write to this local by reference and it is read straight after CallApi, so
  // they must have run by the time that call returns.
  bool success = false;
  fSession.AppInfo.ShowQueryCursor();
  auto request = fSession.WebApi.CreateApiCall(1, "auth", "ChangePassword", rtPatch);
  // Without user details the request still goes out, carrying an empty address.
  request->SetRequestParam("eMailAddress", fSession.UserDetails ? fSession.UserDetails->EMailAddress : std::string());
  request->SetRequestParam("oldPassword", FromQ(oldPassword));
  request->SetRequestParam("newPassword", FromQ(newPassword));
  request->OnSuccessInline = [&](THttpDataRequest&, const TJson*) {
    // The cursor is restored before the message box opens, so that the user does not face it with
    // the busy cursor.
    fSession.AppInfo.ShowDefaultCursor();
    Message("Password Changed", "Success", MB_ICONINFORMATION);
    success = true;
  };
  request->OnComplete = [this](THttpDataRequest&) { fSession.AppInfo.ShowDefaultCursor(); };
  // A wrong old password must not look like an expired session.
  request->OnError = nullptr;
  request->OnTokenExpired = nullptr;
  request->OnErrorInline = [this](THttpDataRequest&, const EApiError& e) {
    fSession.AppInfo.ShowDefaultCursor();
    // Casting the pointer gives null for an error that is not an HTTP one, which separates
    // failures without a status code from replies that have one.
    const auto* http = dynamic_cast<const EHttpProtocolError*>(&e);
    if (!http) {
      // No connection, a TLS failure, an unreadable reply: the module's words for it, as at
      // logon; the dialog stays for another try.
      fSession.Messages.ShowMessage(TWebApiDataModule::DefaultErrorText(e), "", MB_OK);
      return;
    }
    if (http->ErrorCode == 412)
      Message("Your old password is incorrect.", "Invalid Password", MB_ICONERROR);
    else
      fSession.Messages.ShowFormattedMessage("The server responded %d, %s.",
                                             {int64_t{http->ErrorCode}, std::string(http->what())}, "", MB_OK);
  };
  request->CallApi();

  if (success) {
    // Must be set before done(), whose close query would otherwise still compare the two passwords
    // in forced mode and could keep the dialog open.
    fPasswordChanged = true;
    done(QDialog::Accepted);
  }
}

bool TChangePassword::FormCloseQuery() const {
  if (!ForceChange || fPasswordChanged) return true;
  return editNewPassword->text() != editOldPassword->text();
}

void TChangePassword::done(int result) {
  // Returning without calling the base class leaves the dialog open with its fields intact.
  if (!FormCloseQuery()) return;
  QDialog::done(result);
}

void TChangePassword::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the Cancel button, which forced mode does not have.
  if (ForceChange && event->key() == Qt::Key_Escape) {
    // QDialog's own handler turns Escape into reject(), so the key is consumed here and never
    // reaches it.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
