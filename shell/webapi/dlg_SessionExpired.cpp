/*
 * Asks for the password again and closes as accepted only after the module's ReLogon has
 * succeeded. The constructor builds the form and wires the buttons; each press of Logon is one
 * synchronous attempt, and one that does not succeed leaves the dialog open for another. The
 * caller reads the outcome from exec().
 */
#include "dlg_SessionExpired.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cls_DialogParts.h"
#include "cls_QtText.h"
#include "iface_MessageService.h"

TSessionExpiredDialog::TSessionExpiredDialog(TWebApiDataModule& module, const std::string& eMailAddress,
                                             IMessageService& messages, QWidget* parent)
    : QDialog(parent), fModule(module), fMessages(messages) {
  setWindowTitle(QStringLiteral("Session Expired"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(392, 138);

  lblGeneralHeading = NewHeadingLabel(QStringLiteral("Please enter your Kavlin password to continue:"), this, 30);
  lblGeneralHeading->setContentsMargins(6, 6, 6, 6);

  lblUserName = new QLabel(QStringLiteral("User Name:"), this);
  // The user cannot edit this field, yet btnLogonClick reads the address back from it, so the
  // logon uses the address passed in.
  editUserName = new QLineEdit(this);
  editUserName->setReadOnly(true);
  editUserName->setEnabled(false);
  editUserName->setText(ToQ(eMailAddress));
  lblPassword = new QLabel(QStringLiteral("Password:"), this);
  editPassword = new QLineEdit(this);
  editPassword->setEchoMode(QLineEdit::Password);
  btnLogon = new QPushButton(QStringLiteral("Logon"), this);
  // Enter in the password field presses Logon.
  btnLogon->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* grid = new QGridLayout;
  grid->addWidget(lblUserName, 0, 0);
  grid->addWidget(editUserName, 0, 1);
  grid->addWidget(lblPassword, 1, 0);
  grid->addWidget(editPassword, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnLogon);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  // No side margins here, so the heading spans the full width; the body layout below indents the
  // fields by 10.
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(lblGeneralHeading);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 0, 10, 0);
  body->addLayout(grid);
  body->addLayout(buttons);
  layout->addLayout(body);

  connect(btnLogon, &QPushButton::clicked, this, &TSessionExpiredDialog::btnLogonClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  editPassword->setFocus();
}

// ReLogon waits in a local event loop that swallows input, so a second press cannot start another
// logon meanwhile.
void TSessionExpiredDialog::btnLogonClick() {
  switch (fModule.ReLogon(FromQ(editUserName->text()), FromQ(editPassword->text()))) {
    case TReLogonResult::Accepted:
      accept();
      break;
    case TReLogonResult::Rejected:
      fMessages.ShowMessage("Invalid user name / password", "Logon Failed", MB_OK | MB_ICONWARNING);
      // With the old text selected, the next typing replaces it.
      editPassword->selectAll();
      editPassword->setFocus();
      break;
    case TReLogonResult::Failed:
      break;  // the module has said what went wrong; the user may try again or cancel
  }
}
