#pragma once
// The first screen of every run: the user's e-mail address and password, posted to the
// service; from the reply, everything the session needs (user details and roles, session id,
// report-type titles, the remembered user name, the user's settings), then the main window is
// told that the logon is complete. A password past its change date must be changed on the way.
// Offers "Reset Password" and "Exit Brindor" on its ribbon tab.

#include <QString>
#include <functional>
#include <string>

#include "cls_HttpDataRequest.h"
#include "cls_Json.h"
#include "fam_BrindorScreenBase.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The logon frame's layout, in pixels, from the sizes of its controls.
struct TLogonLayoutInput {
  int UserNameLabelWidth = 0;
  int PasswordLabelWidth = 0;
  int EditWidth = 0;
  int LogonWidth = 0;
  int CancelWidth = 0;
  int PanelHeight = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
};

struct TLogonLayout {
  int EditLeft = 0;  // both edits and the check box
  int UserNameLabelLeft = 0;
  int PasswordLabelLeft = 0;
  int CancelLeft = 0;
  int LogonLeft = 0;
  int PanelLeft = 0;
  int PanelTop = 0;
  int PanelWidth = 0;
  int TermsTop = 0;
};

// The panel centred in the frame (rounded to nearest, halves to even), the edits in a column
// right of the wider label, the buttons right-aligned under the edits, the terms below.
TLogonLayout LogonFrameLayout(const TLogonLayoutInput& In);

// Where the portal's terms of access are: the "Terms Address" setting, else the company's
// document.
std::string TermsAddress();

class TUserLogon : public TBrindorScreenBase {
  Q_OBJECT
 public:
  explicit TUserLogon(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TUserLogon() override;

  QLabel* Image1 = nullptr;
  QLabel* lblOrvexTerms = nullptr;
  QFrame* LogonPanel = nullptr;
  QLabel* WelcomeLabel = nullptr;
  QLabel* lblUserName = nullptr;
  QLineEdit* editUserName = nullptr;
  QCheckBox* chkSaveUsername = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* editPassword = nullptr;
  QPushButton* btnLogon = nullptr;
  QPushButton* btnCancel = nullptr;

  // Now, for the password-expiry step: the local clock unless a test sets another.
  std::function<double()> Clock;

  // The screen's toolbar, merged into the main ribbon as the tab "Logon".
  TBarManager* BMLogon = nullptr;
  TBarToolbar* BMLogonLogon = nullptr;
  QAction* mnu_ResetPassword = nullptr;
  QAction* mnu_Exit = nullptr;

  void Show() override;
  void MergeToolbars() override;

  void btnLogonClick();
  void btnCancelClick();
  void mnu_ExitClick();
  void mnu_ResetPasswordClick();
  void lblOrvexTermsClick();
  void FrameResize();
  void UMFocusPassword();

 protected:
  void ScreenMessage(TMessageEvent& Message) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildDesign();
  void SetLogonControlsEnabled(bool Enabled);
  // The reply of "auth"/"UserLogin", step by step; a step that throws ends the logon and is
  // reported by LogonFailed.
  void LogonReply(const TJson* Reply);
  void LogonFailed(const EApiError& E);
  // Users with the role arOrvexUser choose the policies they work with; false when they gave
  // up (the service could not take the choice and the user closed the dialog).
  bool ShowPolicyFilter(const TJson& Reply);
  // A password past its change date: the user changes it in the forced change dialog, with
  // the password just typed as the old one. False when it was not changed.
  bool ForcePasswordChange();
  // The offered upgrades; true when the updater has been started.
  bool CheckForUpdates(const TJson& Reply);

  bool fBarsMerged = false;
};
