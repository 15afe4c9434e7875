#include "fam_UserLogon.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>

#include "cls_BrindorConfiguration.h"
#include "cls_GridDateTime.h"
#include "cls_GridHelper.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "cls_TemplateDictionary.h"
#include "cls_UserDetails.h"
#include "dlg_ChangePassword.h"
#include "dlg_PasswordReset.h"
#include "dlg_PolicyFilter.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"
#include "iface_DesktopOpener.h"
#include "iface_MessageService.h"

namespace {

// The company's terms of access, until the "Terms Address" setting names the real document.
constexpr const char* DefaultTermsAddress = "https://www.orvexreport.com/placeholder/orvex-portal-terms-of-access.pdf";

constexpr int PanelHeight = 160;
constexpr int EditWidth = 200;
constexpr int EditHeight = 21;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int MinTermsHeight = 18;

int RoundToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

QIcon ResourceIcon(const QString& name) {
  const QString path = QStringLiteral(":/icons/%1.png").arg(name);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

TLogonLayout LogonFrameLayout(const TLogonLayoutInput& In) {
  TLogonLayout out;
  const int w = std::max(In.PasswordLabelWidth, In.UserNameLabelWidth);
  out.EditLeft = w + 30;
  out.UserNameLabelLeft = out.EditLeft - In.UserNameLabelWidth - 5;
  out.PasswordLabelLeft = out.EditLeft - In.PasswordLabelWidth - 5;
  out.CancelLeft = out.EditLeft + In.EditWidth - In.CancelWidth;
  out.LogonLeft = out.CancelLeft - In.LogonWidth - 5;
  out.PanelWidth = In.EditWidth + w + 50;
  out.PanelLeft = RoundToEven(In.ClientWidth / 2.0 - out.PanelWidth / 2.0);
  out.PanelTop = RoundToEven(In.ClientHeight / 2.0 - In.PanelHeight / 2.0);
  out.TermsTop = out.PanelTop + In.PanelHeight + 20;
  return out;
}

std::string TermsAddress() {
  QSettings settings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  const QString address = settings.value(QStringLiteral("Terms Address")).toString().trimmed();
  return address.isEmpty() ? std::string(DefaultTermsAddress) : FromQ(address);
}

TUserLogon::TUserLogon(TSessionContext& ASession, QWidget* AOwner) : TBrindorScreenBase(ASession, AOwner) {
  fCaption = "Logon";
  BuildDesign();
  const TBrindorConfiguration& configuration = Session.Configuration;
  chkSaveUsername->setChecked(configuration.SaveUserName);
  if (configuration.SaveUserName) editUserName->setText(ToQ(configuration.DefaultUserName));
}

TUserLogon::~TUserLogon() = default;

void TUserLogon::BuildDesign() {
  setObjectName("UserLogon");
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  Image1 = new QLabel(QStringLiteral("Orvex Report"), this);
  Image1->setObjectName("Image1");
  QFont logoFont = Image1->font();
  logoFont.setPointSize(20);
  logoFont.setBold(true);
  Image1->setFont(logoFont);
  Image1->setStyleSheet(QStringLiteral("color: #1f4e79;"));
  Image1->adjustSize();
  Image1->move(8, 8);

  lblOrvexTerms = new QLabel(
      QStringLiteral("By proceeding to use this Orvex Portal you accept the Orvex Portal Terms of Access available on "
                     "our website."),
      this);
  lblOrvexTerms->setObjectName("lblOrvexTerms");
  lblOrvexTerms->setCursor(Qt::PointingHandCursor);
  lblOrvexTerms->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblOrvexTerms->setWordWrap(true);
  lblOrvexTerms->installEventFilter(this);

  LogonPanel = new QFrame(this);
  LogonPanel->setObjectName("LogonPanel");
  LogonPanel->setAutoFillBackground(true);
  QPalette silver = LogonPanel->palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  LogonPanel->setPalette(silver);
  LogonPanel->resize(EditWidth + 100, PanelHeight);

  WelcomeLabel = new QLabel(QStringLiteral("Welcome to Orvex Report"), LogonPanel);
  WelcomeLabel->setObjectName("WelcomeLabel");
  WelcomeLabel->setAlignment(Qt::AlignCenter);
  QFont welcomeFont = WelcomeLabel->font();
  welcomeFont.setBold(true);
  welcomeFont.setPointSize(welcomeFont.pointSize() + 2);
  WelcomeLabel->setFont(welcomeFont);
  WelcomeLabel->setGeometry(0, 0, LogonPanel->width(), 28);

  auto placeRow = [this](QLabel* label, QWidget* control, int top) {
    control->move(control->x(), top);
    label->adjustSize();
    label->move(label->x(), top + RoundToEven(control->height() / 2.0 - label->height() / 2.0));
  };

  lblUserName = new QLabel(QStringLiteral("User Name:"), LogonPanel);
  lblUserName->setObjectName("lblUserName");
  editUserName = new QLineEdit(LogonPanel);
  editUserName->setObjectName("editUserName");
  editUserName->resize(EditWidth, EditHeight);
  lblUserName->setBuddy(editUserName);
  placeRow(lblUserName, editUserName, 40);

  chkSaveUsername = new QCheckBox(QStringLiteral("Remember Username"), LogonPanel);
  chkSaveUsername->setObjectName("chkSaveUsername");
  chkSaveUsername->adjustSize();
  chkSaveUsername->move(0, 66);

  lblPassword = new QLabel(QStringLiteral("Password:"), LogonPanel);
  lblPassword->setObjectName("lblPassword");
  editPassword = new QLineEdit(LogonPanel);
  editPassword->setObjectName("editPassword");
  editPassword->setEchoMode(QLineEdit::Password);
  editPassword->resize(EditWidth, EditHeight);
  lblPassword->setBuddy(editPassword);
  placeRow(lblPassword, editPassword, 90);

  btnLogon = new QPushButton(QStringLiteral("Logon"), LogonPanel);
  btnLogon->setObjectName("btnLogon");
  btnLogon->setDefault(true);
  btnLogon->setGeometry(0, 124, ButtonWidth, ButtonHeight);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), LogonPanel);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(0, 124, ButtonWidth, ButtonHeight);

  setTabOrder(editUserName, chkSaveUsername);
  setTabOrder(chkSaveUsername, editPassword);
  setTabOrder(editPassword, btnLogon);
  setTabOrder(btnLogon, btnCancel);

  connect(btnLogon, &QPushButton::clicked, this, [this] { btnLogonClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // A frame has no default or cancel button of its own: Enter in either edit logs on, Escape
  // cancels.
  connect(editUserName, &QLineEdit::returnPressed, btnLogon, &QPushButton::click);
  connect(editPassword, &QLineEdit::returnPressed, btnLogon, &QPushButton::click);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, btnCancel, &QPushButton::click);

  BMLogon = new TBarManager(this);
  BMLogon->setObjectName("BMLogon");
  BMLogonLogon = BMLogon->AddToolbar(QStringLiteral("BMLogonLogon"), QStringLiteral("Logon"));
  mnu_ResetPassword = new QAction(ResourceIcon("password"), QStringLiteral("Reset Password"), this);
  mnu_ResetPassword->setObjectName("mnu_ResetPassword");
  mnu_ResetPassword->setToolTip(QStringLiteral("Reset Password"));
  connect(mnu_ResetPassword, &QAction::triggered, this, [this] { mnu_ResetPasswordClick(); });
  mnu_Exit = new QAction(ResourceIcon("exit"), QStringLiteral("Exit Brindor"), this);
  mnu_Exit->setObjectName("mnu_Exit");
  mnu_Exit->setToolTip(QStringLiteral("Exit Brindor"));
  connect(mnu_Exit, &QAction::triggered, this, [this] { mnu_ExitClick(); });
  BMLogonLogon->AddItem(mnu_ResetPassword, true);
  BMLogonLogon->AddItem(mnu_Exit, true);

  FrameResize();
}

void TUserLogon::MergeToolbars() {
  if (fBarsMerged) return;
  fBarsMerged = true;
  MenuTracker->MergeBars(BMLogon, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(),
                         QStringLiteral("Logon"), QString());
}

void TUserLogon::Show() {
  TBrindorScreenBase::Show();
  PostMessageTo(this, UM_FOCUSPASSWORD);
}

void TUserLogon::ScreenMessage(TMessageEvent& Message) {
  if (Message.Message == UM_FOCUSPASSWORD) UMFocusPassword();
}

void TUserLogon::UMFocusPassword() {
  if (!editUserName->text().isEmpty())
    editPassword->setFocus();
  else
    editUserName->setFocus();
}

void TUserLogon::resizeEvent(QResizeEvent* Event) {
  TBrindorScreenBase::resizeEvent(Event);
  FrameResize();
}

void TUserLogon::showEvent(QShowEvent* Event) {
  TBrindorScreenBase::showEvent(Event);
  FrameResize();
}

void TUserLogon::FrameResize() {
  TLogonLayoutInput in;
  in.UserNameLabelWidth = lblUserName->width();
  in.PasswordLabelWidth = lblPassword->width();
  in.EditWidth = editUserName->width();
  in.LogonWidth = btnLogon->width();
  in.CancelWidth = btnCancel->width();
  in.PanelHeight = LogonPanel->height();
  in.ClientWidth = width();
  in.ClientHeight = height();
  const TLogonLayout layout = LogonFrameLayout(in);

  editUserName->move(layout.EditLeft, editUserName->y());
  editPassword->move(layout.EditLeft, editPassword->y());
  chkSaveUsername->move(layout.EditLeft, chkSaveUsername->y());
  lblUserName->move(layout.UserNameLabelLeft, lblUserName->y());
  lblPassword->move(layout.PasswordLabelLeft, lblPassword->y());
  btnCancel->move(layout.CancelLeft, btnCancel->y());
  btnLogon->move(layout.LogonLeft, btnLogon->y());
  LogonPanel->setGeometry(layout.PanelLeft, layout.PanelTop, layout.PanelWidth, LogonPanel->height());
  WelcomeLabel->setGeometry(0, 0, layout.PanelWidth, WelcomeLabel->height());

  const int termsWidth = std::max(width(), 1);
  const QRect text = QFontMetrics(lblOrvexTerms->font())
                         .boundingRect(QRect(0, 0, termsWidth, INT_MAX / 2), Qt::AlignHCenter | Qt::TextWordWrap,
                                       lblOrvexTerms->text());
  lblOrvexTerms->setGeometry(0, layout.TermsTop, width(), std::max(text.height(), MinTermsHeight));
}

bool TUserLogon::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == lblOrvexTerms && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    lblOrvexTermsClick();
    return true;
  }
  return TBrindorScreenBase::eventFilter(Watched, Event);
}

void TUserLogon::SetLogonControlsEnabled(bool Enabled) {
  btnLogon->setEnabled(Enabled);
  btnCancel->setEnabled(Enabled);
}

void TUserLogon::btnLogonClick() {
  // Every attempt starts from a new user, so roles and sign-off lists never accumulate.
  Session.UserDetails = std::make_unique<TBrindorUserDetails>();
  SetLogonControlsEnabled(false);

  const QString userName = editUserName->text();
  const QString password = editPassword->text();
  if (!userName.isEmpty() && !password.isEmpty()) {
    Session.AppInfo.ShowQueryCursor();
    auto request = Session.WebApi.CreateApiCall(1, "auth", "UserLogin", rtPost);
    request->SetRequestParam("appId", Session.AppInfo.AppId());
    request->SetRequestParam("eMailAddress", FromQ(userName));
    request->SetRequestParam("password", FromQ(password));
    // A logon reports its own failures: a 401 here is a wrong password, never an expired session.
    request->OnError = nullptr;
    request->OnTokenExpired = nullptr;
    request->OnSuccessInline = [this](THttpDataRequest&, const TJson* reply) { LogonReply(reply); };
    request->OnErrorInline = [this](THttpDataRequest&, const EApiError& e) { LogonFailed(e); };
    // A proxy's or server's error page is no logon either.
    request->OnHtmlPage = [this](THttpDataRequest&, const std::string&) {
      LogonFailed(EApiError("The server sent a web page in place of the logon reply."));
    };
    request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
    request->CallApi();
  } else if (userName.isEmpty()) {
    Session.AppInfo.ShowDefaultCursor();
    Session.Messages.ShowMessage("You must enter a username.", "Missing Information", MB_OK | MB_ICONINFORMATION);
    editUserName->setFocus();
  } else {
    Session.AppInfo.ShowDefaultCursor();
    Session.Messages.ShowMessage("You must enter a password.", "Missing Information", MB_OK | MB_ICONINFORMATION);
    editPassword->setFocus();
  }
  SetLogonControlsEnabled(true);
}

void TUserLogon::LogonReply(const TJson* Reply) {
  // A reply without the user's details is no logon, whatever its status said.
  if (!Reply || !Json::Obj(*Reply, "userInfo")) throw EApiError("The logon reply holds no user details.");

  TBrindorUserDetails& user = *Session.UserDetails;
  user.LoadFromDataSet(Reply);
  const int64_t sessionId = Json::Int(*Reply, "SessionId");
  user.SessionId = sessionId >= INT32_MIN && sessionId <= INT32_MAX ? static_cast<int32_t>(sessionId) : 0;

  // A user who gave up choosing policies has no session to go on with.
  if (user.AppRoles.Contains(arOrvexUser) && !ShowPolicyFilter(*Reply)) {
    Session.WebApi.WebApiKey.clear();
    return;
  }

  // An expired password is changed before the session goes on; a logon whose password was not
  // changed does not complete, and its token is not kept.
  if (user.PasswordChangeDue(Clock ? Clock() : GridDate::Now()) && !ForcePasswordChange()) {
    Session.WebApi.WebApiKey.clear();
    return;
  }

  // A repeated report type keeps its first title; an unreadable entry is skipped.
  AddTemplateList(Session.GridHelper.TemplateDictionary(), Json::Arr(*Reply, "templateList"));

  TBrindorConfiguration& configuration = Session.Configuration;
  configuration.SaveUserName = chkSaveUsername->isChecked();
  configuration.DefaultUserName = FromQ(editUserName->text());
  // The remembered user name (and the window placement) are kept for the next start now, not
  // only when the window closes: a client that is killed still remembers them.
  Session.MainFrame.SaveStoredPlacement();

  // A settings object that is missing or no object leaves the settings as they are.
  if (const TJson* settings = Json::Obj(*Reply, "appConfig")) configuration.LoadAppSettings(*settings);

  QWidget* mainWindow = Session.MainFrame.MainWindow();
  if (CheckForUpdates(*Reply)) SendMessageTo(mainWindow, UM_APPLYINGUPDATES);

  PostMessageTo(mainWindow, UM_LOGONCOMPLETE);
}

bool TUserLogon::ForcePasswordChange() {
  // The logon's query cursor would stand over the dialog.
  Session.AppInfo.ShowDefaultCursor();
  Session.Messages.ShowMessage(
      "Your password has expired and must be changed before continuing. Click OK to change your password now.",
      "Password Expired", MB_OK | MB_ICONINFORMATION);
  bool changed = false;
  {
    TChangePassword dialog(Session, Session.MainFrame.MainWindow());
    dialog.ForcePasswordChange();
    dialog.editOldPassword->setText(editPassword->text());
    Session.MainFrame.CenterDialog(&dialog);
    dialog.exec();
    changed = dialog.PasswordChanged();
  }
  if (!changed)
    Session.Messages.ShowMessage("Your password has not been changed, so the logon cannot continue.",
                                 "Password Expired", MB_OK | MB_ICONWARNING);
  return changed;
}

bool TUserLogon::ShowPolicyFilter(const TJson& Reply) {
  // With nothing offered there is nothing to choose, and a dialog that cannot be left without
  // a choice would hold the client for good.
  const TJson* policies = Json::Arr(Reply, "policyList");
  if (!policies || policies->empty()) return true;
  // The logon's query cursor would stand over the dialog.
  Session.AppInfo.ShowDefaultCursor();
  TPolicyFilter dialog(Session, this);
  dialog.ReadList(Reply);
  Session.MainFrame.CenterDialog(&dialog);
  return dialog.exec() == QDialog::Accepted;
}

bool TUserLogon::CheckForUpdates(const TJson&) {
  // The upgrade check goes here: a TApplicationUpgrades owned by the main window, centred on
  // it, CheckForUpdates (the reply's "appVersions", not a manual check), honouring the
  // AutoUpgrade setting; true when it has started the updater.
  return false;
}

void TUserLogon::LogonFailed(const EApiError& E) {
  // A token of a logon that did not complete is not kept.
  Session.WebApi.WebApiKey.clear();
  if (const auto* http = dynamic_cast<const EHttpProtocolError*>(&E)) {
    if (http->ErrorCode == 401 || http->ErrorCode == 404) {
      Session.Messages.ShowMessage("Invalid username / password combination", "Logon Failed", MB_OK | MB_ICONWARNING);
    } else {
      Session.Messages.ShowFormattedMessage("The server responded %d, %s.",
                                            {int64_t{http->ErrorCode}, std::string(http->what())}, "", MB_OK);
    }
    return;
  }
  // No connection, a TLS failure, an unreadable reply: the user is told what happened.
  Session.Messages.ShowMessage(TWebApiDataModule::DefaultErrorText(E), "Logon Failed", MB_OK | MB_ICONERROR);
}

void TUserLogon::mnu_ResetPasswordClick() {
  TPasswordReset dialog(Session.Messages, LogonPanel);
  if (dialog.exec() != QDialog::Accepted) return;

  Session.AppInfo.ShowQueryCursor();
  mnu_ResetPassword->setEnabled(false);
  mnu_Exit->setEnabled(false);
  SetLogonControlsEnabled(false);
  auto request = Session.WebApi.CreateApiCall(1, "auth", "ResetPassword", rtPost);
  request->SetRequestParam("emailAddress", dialog.EMailAddress());
  // Nobody is logged on yet: a 401 is the service's answer to this call, not an expired
  // session, so it goes to the default error messages like any other failure.
  request->OnTokenExpired = nullptr;
  request->OnSuccessInline = [this](THttpDataRequest&, const TJson*) {
    Session.Messages.ShowMessage("The password has been reset and the new logon details have been e-mailed to you.",
                                 "Password Reset", MB_OK | MB_ICONINFORMATION);
  };
  request->OnComplete = [this](THttpDataRequest&) {
    Session.AppInfo.ShowDefaultCursor();
    mnu_ResetPassword->setEnabled(true);
    mnu_Exit->setEnabled(true);
    SetLogonControlsEnabled(true);
  };
  request->CallApi();
}

void TUserLogon::btnCancelClick() {
  // Posted, as a close message: the click ends before the window goes.
  if (QPointer<QWidget> main = Session.MainFrame.MainWindow())
    QMetaObject::invokeMethod(main, [main] { if (main) main->close(); }, Qt::QueuedConnection);
}

void TUserLogon::mnu_ExitClick() { btnCancelClick(); }

void TUserLogon::lblOrvexTermsClick() {
  const std::string address = TermsAddress();
  const QUrl url(ToQ(address), QUrl::StrictMode);
  // A web address only: the setting never opens a file or starts a program.
  const bool web = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
                   !url.host().isEmpty();
  const std::string text = "The Orvex Portal Terms of Access could not be opened: " + address;
  if (!web) {
    Session.Messages.ShowMessage(text, "", MB_OK | MB_ICONWARNING);
    return;
  }
  // The desktop answers later; the box goes through the session's message service, which
  // outlives this screen.
  IMessageService& messages = Session.Messages;
  Session.DesktopOpener.OpenUrl(FromQ(url.toString(QUrl::FullyEncoded)),
                                [&messages, text] { messages.ShowMessage(text, "", MB_OK | MB_ICONWARNING); });
}
