/*
 * Exercises two password dialogs by filling their edits, clicking their buttons and reading the
 * recorded message boxes, the dialog result and, for the password change, the request sent. The
 * change dialog validates locally, sends only when the checks pass, and closes only after a good
 * reply unless it is cancelled or closed; its forced mode restricts the closing as well. The reset
 * dialog works with a message service alone and merely collects an address and a name. Message
 * recorders accumulate, so tests that loop over cases clear them first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "DialogTestSupport.h"
#include "cls_UserDetails.h"
#include "dlg_ChangePassword.h"
#include "dlg_PasswordReset.h"

using namespace DialogTest;

namespace {

// SetUp builds the dialog without showing it, which lets a test switch on forced mode first. The
// address set on the session's user details is the one expected in the request.
class ChangePasswordTest : public ::testing::Test {
 protected:
  TLoopbackApi Api;
  TRecordingMessageService& Messages = Api.Session.Messages;
  std::unique_ptr<TChangePassword> Dialog;

  void SetUp() override {
    Api.Session.UserDetails->EMailAddress = "ann@example.com";
    Dialog = std::make_unique<TChangePassword>(Api.Session.Context());
  }
  // Replaces the content of all three edits, so an empty argument clears what an earlier call left
  // there.
  void Type(const QString& oldPassword, const QString& newPassword, const QString& confirm) {
    Dialog->editOldPassword->setText(oldPassword);
    Dialog->editNewPassword->setText(newPassword);
    Dialog->editConfirmPassword->setText(confirm);
  }
};

TEST_F(ChangePasswordTest, EditsAreMaskedAndLaidOutInRows) {
  Dialog->show();
  EXPECT_EQ(Dialog->windowTitle(), "Change Password");
  EXPECT_EQ(Dialog->size(), QSize(340, 185));
  EXPECT_EQ(Dialog->lblOldPassword->text(), " Old Password");
  EXPECT_EQ(Dialog->lblNewPassword->text(), " New Password");
  EXPECT_EQ(Dialog->lblConfirmPassword->text(), " Confirm New Password");
  for (QLineEdit* edit : {Dialog->editOldPassword, Dialog->editNewPassword, Dialog->editConfirmPassword}) {
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->maxLength(), 50);
    EXPECT_EQ(edit->x(), 20);
    // 20 on the left plus 300 leaves the same 20 free on the right of the 340 wide dialog. The
    // labels start at 5 and are 330 wide, leaving 5 on each side.
    EXPECT_EQ(edit->width(), 300);
  }
  EXPECT_EQ(Dialog->lblOldPassword->geometry().topLeft(), QPoint(5, 8));
  EXPECT_EQ(Dialog->lblOldPassword->width(), 330);
  // QRect::bottom() is the last row inside the rectangle, so + 1 reaches the first row below it
  // and + 4 is the gap.
  EXPECT_EQ(Dialog->editOldPassword->y(), Dialog->lblOldPassword->geometry().bottom() + 1 + 4);
  EXPECT_EQ(Dialog->lblNewPassword->y(), Dialog->editOldPassword->geometry().bottom() + 1 + 4);
  EXPECT_EQ(Dialog->editConfirmPassword->y(), Dialog->lblConfirmPassword->geometry().bottom() + 1 + 4);
  // Cancel in the bottom right corner, OK to its left.
  EXPECT_EQ(Dialog->btnCancel->geometry().right() + 1, 340 - 4);
  EXPECT_EQ(Dialog->btnCancel->geometry().bottom() + 1, 185 - 4);
  EXPECT_EQ(Dialog->btnOK->geometry().right() + 1, Dialog->btnCancel->x() - 4);
  EXPECT_EQ(Dialog->btnOK->y(), Dialog->btnCancel->y());
}

// The checks run in order and stop at the first failure, hence exactly one box per case. Text made
// of blanks counts as missing, but the comparison with the confirmation does not trim: "Secret"
// and "Secret " differ.
TEST_F(ChangePasswordTest, FailedChecksSayWhatIsWrongAndSendNothing) {
  struct TCase {
    const char* Old;
    const char* New;
    const char* Confirm;
    const char* Caption;
    const char* Text;
  };
  const TCase cases[] = {
      {"   ", "new", "new", "Missing Information", "The old password must be completed."},
      {"", "new", "new", "Missing Information", "The old password must be completed."},
      {"old", " \t", " \t", "Missing Information", "The password must be completed."},
      {"old", "Secret", "Secrets", "Invalid Password", "The confirm password and password boxes do not match."},
      // Passwords are case-sensitive: a confirmation differing only in case is refused.
      {"old", "Secret", "secret", "Invalid Password", "The confirm password and password boxes do not match."},
      {"old", "Secret", "Secret ", "Invalid Password", "The confirm password and password boxes do not match."},
  };
  Dialog->show();
  for (const TCase& c : cases) {
    // One dialog and one recorder serve all cases; without clearing, the box count would grow and
    // Boxes[0] would remain the first case's message.
    Messages.Clear();
    Type(c.Old, c.New, c.Confirm);
    Dialog->btnOK->click();
    ASSERT_EQ(Messages.Boxes.size(), 1u) << c.Text;
    EXPECT_EQ(Messages.Boxes[0].Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Messages.Boxes[0].Caption, c.Caption);
    EXPECT_EQ(Messages.Boxes[0].Text, c.Text);
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(Dialog->editNewPassword->text(), c.New);  // the typed values stay
  }
  EXPECT_TRUE(Api.Server.Requests().empty());
}

TEST_F(ChangePasswordTest, SuccessSendsTheTextsAsTypedAndClosesWithOK) {
  Api.Server.Reply(200, "OK", "{}");
  Dialog->show();
  // The blanks at the ends are deliberate: trimming serves only the check for missing text, and
  // the passwords must arrive exactly as typed.
  Type(" old pass ", "N3w Pass ", "N3w Pass ");
  Dialog->btnOK->click();

  const auto requests = Api.Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "PATCH");
  EXPECT_EQ(requests[0].Target, "/api/v1/auth/ChangePassword");
  // Comparing the whole object also shows that the confirmation is not sent.
  EXPECT_EQ(TJson::parse(requests[0].Body),
            TJson({{"eMailAddress", "ann@example.com"}, {"oldPassword", " old pass "}, {"newPassword", "N3w Pass "}}));
  ASSERT_EQ(Messages.Boxes.size(), 1u);
  EXPECT_EQ(Messages.Boxes[0].Flags, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(Messages.Boxes[0].Caption, "Success");
  EXPECT_EQ(Messages.Boxes[0].Text, "Password Changed");
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Only 412 is translated into a statement about the old password, with an error icon. Other
// refusals share one sentence built from the status code and the exception text, so 400 reads "The
// server responded 400, HTTP/1.1 400 Bad Request."
TEST_F(ChangePasswordTest, RefusalsAreShownInTheDialogsOwnWordsAndItStaysOpen) {
  struct TCase {
    int Status;
    const char* Reason;
    unsigned Flags;
    std::string Caption;
    const char* Text;
  };
  // Without an icon, under the application's title.
  const TCase cases[] = {
      {412, "Precondition Failed", MB_OK | MB_ICONERROR, "Invalid Password", "Your old password is incorrect."},
      {400, "Bad Request", MB_OK, ApplicationTitle, "The server responded 400, HTTP/1.1 400 Bad Request."},
      {500, "Internal Server Error", MB_OK, ApplicationTitle,
       "The server responded 500, HTTP/1.1 500 Internal Server Error."},
      // An expired session is not renegotiated here.
      {401, "Unauthorized", MB_OK, ApplicationTitle, "The server responded 401, HTTP/1.1 401 Unauthorized."},
  };
  Dialog->show();
  for (const TCase& c : cases) {
    Messages.Clear();
    Api.Server.Reply(c.Status, c.Reason, "");
    // The same dialog is used for every status, so each pass also shows that it can send again
    // after a refusal.
    Type("old", "new", "new");
    Dialog->btnOK->click();
    ASSERT_EQ(Messages.Boxes.size(), 1u) << c.Status;
    EXPECT_EQ(Messages.Boxes[0].Flags, c.Flags) << c.Status;
    EXPECT_EQ(Messages.Boxes[0].Caption, c.Caption) << c.Status;
    EXPECT_EQ(Messages.Boxes[0].Text, c.Text);
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(Dialog->editOldPassword->text(), "old");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_TRUE(Api.Session.ModuleMessages.Empty());  // none of the module's default texts
  // No new logon is asked for after the 401, and the four requests for four cases show that none
  // was repeated.
  EXPECT_EQ(Api.Session.Ui.ReLogonsAsked, 0);
  EXPECT_EQ(Api.Server.Requests().size(), 4u);
}

TEST_F(ChangePasswordTest, UnreachableServerIsSaidInTheModulesWordsAndTheDialogStays) {
  // A server is started just to obtain a free port number and is destroyed at the end of the inner
  // block, so connecting to that port afterwards is expected to fail.
  int deadPort = 0;
  { TScriptedHttpServer gone; deadPort = gone.Port(); }
  // Needs a session of its own, because the fixture's session points at a server that does answer.
  TTestSession dead{LoopbackSettings(deadPort)};
  dead.UserDetails->EMailAddress = "ann@example.com";
  TChangePassword dialog(dead.Context());
  dialog.show();
  dialog.editOldPassword->setText("old");
  dialog.editNewPassword->setText("new");
  dialog.editConfirmPassword->setText("new");
  dialog.btnOK->click();
  ASSERT_EQ(dead.Messages.Count(), 1u);
  const std::string prefix = "Server Error: ";
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix. The rest of the text depends on the network error, so only its presence is
  // checked.
  EXPECT_EQ(dead.Messages.Boxes[0].Text.rfind(prefix, 0), 0u) << dead.Messages.Boxes[0].Text;
  EXPECT_GT(dead.Messages.Boxes[0].Text.size(), prefix.size());  // says what failed
  EXPECT_EQ(dead.Messages.Boxes[0].Caption, ApplicationTitle);
  EXPECT_EQ(dead.Messages.Boxes[0].Flags, MB_OK);
  EXPECT_TRUE(dead.ModuleMessages.Empty());  // once, not twice
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.PasswordChanged());
  EXPECT_EQ(dialog.editNewPassword->text(), "new");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ChangePasswordTest, NormalModeClosesAnyWay) {
  Dialog->show();
  Dialog->btnCancel->click();
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->result(), QDialog::Rejected);
  // The same dialog is shown again to try the second way out, the window's close button.
  Dialog->show();
  EXPECT_TRUE(Dialog->close());
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(ChangePasswordTest, ForcedModeHasNoCancelAndClosesOnlyOnceChanged) {
  // Called before show() because forced mode takes away window flags, and Qt hides a visible
  // window when setWindowFlags changes them.
  Dialog->ForcePasswordChange();
  Dialog->show();
  EXPECT_TRUE(Dialog->ForceChange);
  EXPECT_FALSE(Dialog->btnCancel->isVisible());
  EXPECT_FALSE(Dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(Dialog->windowFlags() & Qt::WindowSystemMenuHint);
  // With Cancel hidden, OK moves into the bottom right corner that Cancel has in normal mode.
  EXPECT_EQ(Dialog->btnOK->geometry().right() + 1, 340 - 4);
  EXPECT_EQ(Dialog->btnOK->geometry().bottom() + 1, 185 - 4);

  // Escape belongs to the hidden Cancel button: nothing happens.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key at once and does not take ownership, so the event can live on the
  // stack and the result can be checked on the next line.
  QApplication::sendEvent(Dialog.get(), &escape);
  EXPECT_TRUE(Dialog->isVisible());

  // In forced mode close() is refused while the old and new boxes hold the same text; two empty
  // boxes count as the same.
  Type("Secret1", "Secret1", "");
  EXPECT_FALSE(Dialog->close());
  EXPECT_TRUE(Dialog->isVisible());
  Type("", "", "");
  EXPECT_FALSE(Dialog->close());

  // A new password that differs only in case is a different password.
  Type("Secret1", "secret1", "");
  EXPECT_TRUE(Dialog->close());
  EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(ChangePasswordTest, ForcedModeClosesAfterAnAcceptedChangeEvenToTheSamePassword) {
  Api.Server.Reply(200, "OK", "{}");
  Dialog->ForcePasswordChange();
  Dialog->show();
  // With equal old and new texts the comparison alone would keep the dialog open. The accepted
  // reply makes PasswordChanged() true, and that is what allows it to close.
  Type("Secret1", "Secret1", "Secret1");
  Dialog->btnOK->click();
  EXPECT_TRUE(Dialog->PasswordChanged());
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
}

// The dialog is given the recorder when it is constructed, so Messages has to be declared first.
// No server is involved.
class PasswordResetTest : public ::testing::Test {
 protected:
  TRecordingMessageService Messages;
  TPasswordReset Dialog{Messages};
  void SetUp() override {
    Dialog.show();
    Dialog.activateWindow();
  }
};

TEST_F(PasswordResetTest, TextsAndSize) {
  EXPECT_EQ(Dialog.windowTitle(), "Password Reset");
  EXPECT_EQ(Dialog.size(), QSize(378, 130));
  EXPECT_EQ(Dialog.lblEMailAddress->text(), "Please enter your e-mail address:");
  EXPECT_EQ(Dialog.lblKavlinUserName->text(), "Please enter your Kavlin user name:");
  EXPECT_EQ(Dialog.btnOK->text(), "OK");
  EXPECT_EQ(Dialog.btnCancel->text(), "Cancel");
}

// Unlike the change dialog, both checks run even when the first fails. Each failure moves the
// focus to its own box, so after two failures the name, checked last, has it. Two blanks in the
// address count as empty.
TEST_F(PasswordResetTest, BothBoxesEmptyGiveBothMessagesInOrderAndFocusTheName) {
  Dialog.editEMail->setText("  ");
  Dialog.btnOK->click();
  ASSERT_EQ(Messages.Boxes.size(), 2u);
  for (const auto& m : Messages.Boxes) {
    EXPECT_EQ(m.Flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(m.Caption, "Missing Information");
  }
  EXPECT_EQ(Messages.Texts(), (std::vector<std::string>{"You must enter your e-mail address to reset your password.",
                                                        "You must enter your name to reset your password."}));
  EXPECT_TRUE(Dialog.isVisible());
  // Asking the dialog, not the application, gives the child last focused inside it, whether or not
  // the window is active.
  EXPECT_EQ(Dialog.focusWidget(), Dialog.editResetName);
}

TEST_F(PasswordResetTest, OnlyTheMissingBoxIsReportedAndFocused) {
  Dialog.editResetName->setText("Ann");
  Dialog.btnOK->click();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"You must enter your e-mail address to reset your password."});
  EXPECT_EQ(Dialog.focusWidget(), Dialog.editEMail);

  Messages.Clear();
  Dialog.editEMail->setText("ann@example.com");
  Dialog.editResetName->setText(" ");
  Dialog.btnOK->click();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"You must enter your name to reset your password."});
  EXPECT_EQ(Dialog.focusWidget(), Dialog.editResetName);
  EXPECT_TRUE(Dialog.isVisible());
}

TEST_F(PasswordResetTest, FilledBoxesCloseWithOKAndGiveTheAddress) {
  Dialog.editEMail->setText("ann@example.com");
  Dialog.editResetName->setText("Ann");
  Dialog.btnOK->click();
  EXPECT_TRUE(Messages.Empty());
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  // The address is still readable after the dialog has closed, which is when a caller needs it.
  EXPECT_EQ(Dialog.EMailAddress(), "ann@example.com");
}

// The checks belong to OK alone: both boxes are empty here, yet leaving by either other way raises
// no message.
TEST_F(PasswordResetTest, CancelAndTheCloseButtonSkipTheChecks) {
  Dialog.btnCancel->click();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Dialog.result(), QDialog::Rejected);
  Dialog.show();
  EXPECT_TRUE(Dialog.close());
  EXPECT_EQ(Dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(Messages.Empty());
}

TEST(PasswordReset, CentredOnItsOwnersWindow) {
  QWidget owner;
  owner.setGeometry(100, 100, 800, 600);
  // The dialog is given a small panel near the owner's top left corner as its parent. Centring on
  // the panel and centring on the window would land far apart, so the test shows that the
  // top-level window is used.
  auto* panel = new QWidget(&owner);
  panel->setGeometry(10, 10, 50, 50);
  owner.show();
  TRecordingMessageService messages;
  // Declared after owner and messages, so it is destroyed before them. That also takes it off its
  // parent's list of children before the parent deletes what is left there.
  TPasswordReset dialog(messages, panel);
  dialog.show();
  // One pixel of difference is allowed because centres are whole numbers and halves get rounded.
  EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - owner.frameGeometry().center().y()), 1);
}

}  // namespace
