/*
 * Asks for an e-mail address and a user name, and closes with OK only when both are filled in.
 * Both buttons and the window's close button end in done(), which lets FormCloseQuery veto the
 * result. The caller then reads the address through EMailAddress(); no request is made here.
 */
#include "dlg_PasswordReset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "cls_QtText.h"
#include "iface_MessageService.h"

TPasswordReset::TPasswordReset(IMessageService& messages, QWidget* parent) : QDialog(parent), fMessages(messages) {
  setWindowTitle(QStringLiteral("Password Reset"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(378, 130);

  imgQuestion = new QLabel(this);
  imgQuestion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  imgQuestion->setGeometry(12, 12, 32, 32);

  lblEMailAddress = new QLabel(QStringLiteral("Please enter your e-mail address:"), this);
  lblEMailAddress->setGeometry(60, 8, 306, 17);
  editEMail = new QLineEdit(this);
  editEMail->setGeometry(60, 26, 306, 21);
  lblKavlinUserName = new QLabel(QStringLiteral("Please enter your Kavlin user name:"), this);
  lblKavlinUserName->setGeometry(60, 52, 306, 17);
  editResetName = new QLineEdit(this);
  editResetName->setGeometry(60, 70, 306, 21);

  // Cancel is created first because OK is placed from its position: with a width of 378, Cancel
  // lands at 291 and OK at 210.
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setGeometry(width() - 75 - 12, 99, 75, 25);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setGeometry(btnCancel->x() - 75 - 6, 99, 75, 25);
  btnOK->setDefault(true);
  // Without an explicit order Tab would follow creation order and reach Cancel before OK.
  setTabOrder(editEMail, editResetName);
  setTabOrder(editResetName, btnOK);
  setTabOrder(btnOK, btnCancel);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  editEMail->setFocus();
}

std::string TPasswordReset::EMailAddress() const { return FromQ(editEMail->text()); }

bool TPasswordReset::FormCloseQuery(int result) {
  // Cancel and the close button skip the checks.
  if (result == QDialog::Rejected) return true;
  // Both fields are checked even when the first one fails, so two empty fields give two messages,
  // and the focus ends on the user name, the last one set. Text made up of blanks counts as empty.
  bool canClose = true;
  if (editEMail->text().trimmed().isEmpty()) {
    fMessages.ShowMessage("You must enter your e-mail address to reset your password.", "Missing Information",
                          MB_OK | MB_ICONWARNING);
    editEMail->setFocus();
    canClose = false;
  }
  if (editResetName->text().trimmed().isEmpty()) {
    fMessages.ShowMessage("You must enter your name to reset your password.", "Missing Information",
                          MB_OK | MB_ICONWARNING);
    editResetName->setFocus();
    canClose = false;
  }
  return canClose;
}

void TPasswordReset::done(int result) {
  // A refused result never reaches the base class, so the dialog stays open with what was typed.
  if (!FormCloseQuery(result)) return;
  QDialog::done(result);
}

void TPasswordReset::showEvent(QShowEvent* event) {
  // The move comes before the base handler because QDialog picks a position itself only for a
  // dialog that has not been moved. Without a parent that default placement applies.
  if (QWidget* owner = parentWidget()) {
    const QRect ownerForm = owner->window()->frameGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(ownerForm.center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}
