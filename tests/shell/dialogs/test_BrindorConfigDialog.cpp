/*
 * Drives the configuration dialog against a loopback HTTP server and checks what its controls show
 * for a given configuration, what OK writes back into that configuration, and the JSON body sent.
 * A test sets configuration fields, queues a server reply, opens the dialog and then works its
 * controls. The reply has to be queued before the click that sends, because the outcome is read as
 * soon as click() returns. Configuration, message recorder and request log belong to one session
 * fixture, so they carry over between openings within a test, while every test starts with a new
 * set.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "cls_BrindorConfiguration.h"
#include "dlg_BrindorConfig.h"

using namespace DialogTest;

namespace {

// Config and Messages are references into Api, so Api has to be declared before them. Dialog comes
// last and is therefore destroyed first, while the session whose context it was given still
// exists.
class ConfigDialogTest : public ::testing::Test {
 protected:
  TLoopbackApi Api;
  TBrindorConfiguration& Config = Api.Session.Configuration;
  TRecordingMessageService& Messages = Api.Session.Messages;
  std::unique_ptr<TBrindorConfigDialog> Dialog;

  // Configuration values have to be set before this call, since the tests expect the controls to
  // show them afterwards. Calling it again replaces the dialog: the new one is built first, then
  // the assignment destroys the old one.
  void Open() {
    Dialog = std::make_unique<TBrindorConfigDialog>(Api.Session.Context());
    Dialog->show();
  }
  // The body of the only request, which must be the settings PATCH.
  TJson SentSettings() {
    const auto requests = Api.Server.Requests();
    // ASSERT_ macros return void and cannot be used in a function that returns a value. The count
    // is therefore only an EXPECT_, and the explicit empty check below protects the access to
    // requests[0].
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return {};
    EXPECT_EQ(requests[0].Method, "PATCH");
    EXPECT_EQ(requests[0].Target, "/api/v1/app-config/UpdateAppSettings");
    return TJson::parse(requests[0].Body);
  }
};

TEST_F(ConfigDialogTest, PagesAndTexts) {
  Open();
  EXPECT_EQ(Dialog->windowTitle(), "Brindor Configuration");
  ASSERT_EQ(Dialog->ConfigPages->count(), 3);
  EXPECT_EQ(Dialog->ConfigPages->tabText(0), "General");
  EXPECT_EQ(Dialog->ConfigPages->tabText(1), "List Options");
  EXPECT_EQ(Dialog->ConfigPages->tabText(2), "PDF Options");
  EXPECT_EQ(Dialog->ConfigPages->currentWidget(), Dialog->PageGeneral);
  EXPECT_EQ(Dialog->lblGeneralHeading->text(), "  General Options");
  EXPECT_EQ(Dialog->KavlinSoftwareUpdates->itemText(2), "Enabled (Including BETA Releases)");
  EXPECT_EQ(Dialog->KavlinEMailSupport->itemText(1), "MAPI (Outlook / Outlook Express)");
  EXPECT_EQ(Dialog->ListAttachementType->itemText(3), "PDF Attachments");
  EXPECT_EQ(Dialog->lblPDFOwnerPassword->text(), "Owner Password:");
}

// Four stored values share three list rows: udServerDisabled and udDisabled both show row 0, and
// only the enabled state tells them apart. The row alone is thus not enough to decide what to
// save; a disabled list has to leave the stored value as it was.
TEST_F(ConfigDialogTest, SoftwareUpdatesMapping) {
  struct TCase { TAutoUpgrade Value; int Shown; bool Enabled; TAutoUpgrade Saved; };
  const TCase cases[] = {
      {udServerDisabled, 0, false, udServerDisabled},  // the service's lock goes back as it came
      {udDisabled, 0, true, udDisabled},
      {udEnabled, 1, true, udEnabled},
      {udEnabledWithBeta, 2, true, udEnabledWithBeta},
  };
  for (const TCase& c : cases) {
    Config.AutoUpgrade = c.Value;
    // Each pass presses OK once and so uses up one reply.
    Api.Server.Reply(200, "OK", "{}");
    Open();
    EXPECT_EQ(Dialog->KavlinSoftwareUpdates->currentIndex(), c.Shown) << EnumName(c.Value);
    EXPECT_EQ(Dialog->KavlinSoftwareUpdates->isEnabled(), c.Enabled) << EnumName(c.Value);
    Dialog->btnOK->click();
    EXPECT_EQ(Config.AutoUpgrade, c.Saved) << EnumName(c.Value);
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  }
  // The request log keeps growing over the passes, so entry 0 is the body of the first case, the
  // one locked by the service.
  EXPECT_EQ(TJson::parse(Api.Server.Requests()[0].Body)["autoUpgrade"], "udServerDisabled");
}

// The settings as the service sent them, through the dialog and back: with upgrades switched
// off by the service, OK sends that value back whatever else the user changed.
TEST_F(ConfigDialogTest, ServerDisabledUpgradesRoundTripUnchanged) {
  const TJson fromService = {{"autoUpgrade", "udServerDisabled"}, {"eMailSystem", "emailMAPI"}, {"promptOnExit", false}};
  struct TCase {
    const char* Name;
    std::function<void(TBrindorConfigDialog&)> Edit;
    bool PromptOnExit;  // as sent
  };
  const TCase cases[] = {
      {"no change", [](TBrindorConfigDialog&) {}, false},
      {"another setting changed", [](TBrindorConfigDialog& d) { d.chk_PromptOnExit->setChecked(true); }, true},
      // Even a list moved in code while disabled does not speak for the user.
      {"list moved while disabled", [](TBrindorConfigDialog& d) { d.KavlinSoftwareUpdates->setCurrentIndex(1); }, false},
  };
  for (const TCase& c : cases) {
    // Loading again for every case undoes the previous one. Without it the promptOnExit set to
    // true by the second case would still be in Config when the third expects false.
    Config.LoadAppSettings(fromService);
    ASSERT_EQ(Config.AutoUpgrade, udServerDisabled);
    // Taken straight after loading, so the comparison also covers the members that fromService
    // does not mention, whatever values they hold. Only promptOnExit is then replaced by what the
    // case should send.
    TJson expected = Config.SaveAppSettings();
    expected["promptOnExit"] = c.PromptOnExit;
    // The server is shared by all cases, so each one checks that the log grew by exactly one and
    // reads the newest entry with back().
    const size_t before = Api.Server.Requests().size();
    Api.Server.Reply(200, "OK", "{}");
    Open();
    EXPECT_FALSE(Dialog->KavlinSoftwareUpdates->isEnabled()) << c.Name;
    // The edit runs after the dialog has filled its controls, so it changes shown values as a user
    // would and is not overwritten by the filling.
    c.Edit(*Dialog);
    Dialog->btnOK->click();
    const auto requests = Api.Server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.Name;
    const TJson sent = TJson::parse(requests.back().Body);
    EXPECT_EQ(sent["autoUpgrade"], "udServerDisabled") << c.Name;
    EXPECT_EQ(sent, expected) << c.Name;  // nothing else moved
    EXPECT_EQ(Config.AutoUpgrade, udServerDisabled) << c.Name;
  }
}

// The list has rows for emailAsta and emailMAPI only. Any other value gives index -1, Qt's value
// for no selection, and OK must then leave the field alone: emailNOTES shows -1 and is still
// emailNOTES after the click.
TEST_F(ConfigDialogTest, MailSystemsTheListDoesNotOfferShowNothingAndAreKept) {
  struct TCase { TEMailSystem Value; int Shown; };
  // The elements name TCase because a range-based for cannot deduce the element type from bare
  // nested braces.
  for (const TCase& c : {TCase{emailAsta, 0}, TCase{emailMAPI, 1}, TCase{emailNOTES, -1}, TCase{emailPOP, -1}}) {
    Config.EMailSystem = c.Value;
    Api.Server.Reply(200, "OK", "{}");
    Open();
    EXPECT_EQ(Dialog->KavlinEMailSupport->currentIndex(), c.Shown) << EnumName(c.Value);
    Dialog->btnOK->click();
    EXPECT_EQ(Config.EMailSystem, c.Value);
  }
  EXPECT_EQ(TJson::parse(Api.Server.Requests().back().Body)["eMailSystem"], "emailPOP");
}

TEST_F(ConfigDialogTest, OKWithoutChangesSendsTheWholeObject) {
  Config.GridConfig.MaxResults = 1234;
  Config.PDFConfig.OwnerPassword = "owner-secret";
  Config.PDFConfig.UserPassword = "user-secret";
  Config.GridConfig.EMailAttachmentType = attachCSV;
  // Taken before the dialog exists, so a value altered merely by being shown and copied back would
  // appear as a difference. Comparing the dumped text instead of the parsed objects makes the
  // order of the members count too.
  const std::string expected = Config.SaveAppSettings().dump();
  Api.Server.Reply(200, "OK", "{}");
  Open();
  // Filling the controls must not count as an edit. The same setters do raise this flag once the
  // dialog is open, and Cancel would then ask about changes nobody made.
  EXPECT_FALSE(Dialog->SettingsChanged);
  Dialog->btnOK->click();
  EXPECT_EQ(SentSettings().dump(), expected);  // every member, in order
  EXPECT_TRUE(Messages.Empty());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  // Qt keeps override cursors on a stack, and nullptr means it is empty: any wait cursor set
  // during the save has been restored.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Mixes true with false and gives the two passwords different texts, so that many mix-ups between
// controls and members would show in the body. The limit is typed as text but has to arrive as the
// number 250.
TEST_F(ConfigDialogTest, EveryPageIsCopiedIntoTheSettings) {
  Api.Server.Reply(200, "OK", "{}");
  Open();
  Dialog->KavlinSoftwareUpdates->setCurrentIndex(2);
  Dialog->KavlinEMailSupport->setCurrentIndex(1);
  Dialog->chkAutoClearRepairs->setChecked(true);
  Dialog->chk_PromptOnExit->setChecked(true);
  Dialog->ListPrintInColour->setChecked(false);
  Dialog->ListsPrintGridLines->setChecked(true);
  Dialog->ListAttachementType->setCurrentIndex(3);
  Dialog->chkListEMailExpand->setChecked(true);
  Dialog->editResultLimit->setText("250");
  Dialog->PDFAllowPrinting->setChecked(false);
  Dialog->PDFAllowCopying->setChecked(false);
  Dialog->PDFAllowEditing->setChecked(true);
  Dialog->PDFEncryptDocument->setChecked(true);
  Dialog->PDFOwnerPassword->setText("own");
  Dialog->PDFUserPassword->setText("usr");
  Dialog->btnOK->click();
  const TJson sent = SentSettings();
  EXPECT_EQ(sent["autoUpgrade"], "udEnabledWithBeta");
  EXPECT_EQ(sent["eMailSystem"], "emailMAPI");
  EXPECT_EQ(sent["autoClense"], true);
  EXPECT_EQ(sent["promptOnExit"], true);
  EXPECT_EQ(sent["gridConfig"]["printInColour"], false);
  EXPECT_EQ(sent["gridConfig"]["printGridLines"], true);
  EXPECT_EQ(sent["gridConfig"]["attachmentType"], "attachPDF");
  EXPECT_EQ(sent["gridConfig"]["expandOnSend"], true);
  EXPECT_EQ(sent["gridConfig"]["maxResults"], 250);
  // Compares the whole object, so a missing or additional member fails as well as a wrong value.
  EXPECT_EQ(sent["pdfConfig"], TJson({{"allowPrinting", false}, {"allowCopying", false}, {"allowEditing", true},
                                      {"encryptDocument", true}, {"userPassword", "usr"}, {"ownerPassword", "own"}}));
}

TEST_F(ConfigDialogTest, PdfPasswordsAreMasked) {
  Config.PDFConfig.OwnerPassword = "owner-secret";
  Open();
  EXPECT_EQ(Dialog->PDFOwnerPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Dialog->PDFUserPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Dialog->PDFOwnerPassword->text(), "owner-secret");
  // text() returns the stored password, while displayText() returns what is painted, which for
  // this echo mode is the mask characters.
  EXPECT_NE(Dialog->PDFOwnerPassword->displayText(), "owner-secret");
}

// The trimmed text must be, as a whole, a signed decimal number that fits an int; anything else
// gives 5000. So " 250 " gives 250, but "12abc" gives 5000 and not 12, and 2147483648, one above
// the largest 32-bit int, falls back too. Zero and negative numbers pass through unchanged.
TEST(ConfigDialog, ResultLimitTable) {
  struct TCase { const char* Text; int Expected; };
  const TCase cases[] = {{"250", 250},   {" 250 ", 250},       {"+7", 7},      {"-3", -3},   {"0", 0},
                         {"", 5000},     {"abc", 5000},        {"12abc", 5000}, {"1.5", 5000}, {"$FF", 5000},
                         {"2147483647", 2147483647}, {"2147483648", 5000}, {"- 3", 5000}};
  for (const TCase& c : cases) EXPECT_EQ(TBrindorConfigDialog::ResultLimitFromText(c.Text), c.Expected) << c.Text;
}

// Follows the fallback through the dialog: the corrected number, not the typed text, must reach
// both the configuration and the request.
TEST_F(ConfigDialogTest, ResultLimitThatIsNoNumberIsSavedAs5000) {
  Api.Server.Reply(200, "OK", "{}");
  Open();
  Dialog->editResultLimit->setText("lots");
  Dialog->btnOK->click();
  EXPECT_EQ(Config.GridConfig.MaxResults, 5000);
  EXPECT_EQ(SentSettings()["gridConfig"]["maxResults"], 5000);
}

TEST_F(ConfigDialogTest, EveryEditingControlMarksTheSettingsChanged) {
  Open();
  // Each edit has to alter the current value, because Qt emits currentIndexChanged and textChanged
  // only on a real change. Choosing a row that is already current would leave the flag down and
  // fail the case.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"check box", [&] { Dialog->PDFEncryptDocument->click(); }},
      {"updates list", [&] { Dialog->KavlinSoftwareUpdates->setCurrentIndex(2); }},
      {"mail list", [&] { Dialog->KavlinEMailSupport->setCurrentIndex(1); }},
      {"attachment list", [&] { Dialog->ListAttachementType->setCurrentIndex(0); }},
      {"result limit", [&] { Dialog->editResultLimit->setText("10"); }},
      {"owner password", [&] { Dialog->PDFOwnerPassword->setText("x"); }},
      {"user password", [&] { Dialog->PDFUserPassword->setText("y"); }},
  };
  for (const auto& [name, edit] : edits) {
    // Lowered before each edit, as otherwise the first control would satisfy the check for all
    // those after it.
    Dialog->SettingsChanged = false;
    edit();
    EXPECT_TRUE(Dialog->SettingsChanged) << name;
  }
}

TEST_F(ConfigDialogTest, CancelAfterAChangeAsksWhatToDo) {
  struct TCase { int Answer; bool Closed; bool Sent; };
  for (const TCase& c : {TCase{IDYES, true, true}, TCase{IDNO, true, false}, TCase{IDCANCEL, false, false}}) {
    // Every answer gets its own server, session and dialog, separate from the fixture's, so the
    // counts of boxes and requests start at zero and PromptOnExit is back at its initial value.
    TLoopbackApi api;
    TBrindorConfiguration& config = api.Session.Configuration;
    TRecordingMessageService& messages = api.Session.Messages;
    // Used only when the answer is Yes; for the other two the reply stays unused.
    api.Server.Reply(200, "OK", "{}");
    TBrindorConfigDialog dialog(api.Session.Context());
    dialog.show();
    dialog.chk_PromptOnExit->click();
    // Has to be set before the click, since the question is asked and answered inside it.
    messages.Answers = {c.Answer};
    dialog.btnCancel->click();

    ASSERT_EQ(messages.Boxes.size(), 1u);
    // In message box flags the low four bits choose the buttons and the next four the icon, so
    // each part is masked out and compared on its own.
    EXPECT_EQ(messages.Boxes[0].Flags & 0xF0u, unsigned{MB_ICONINFORMATION});
    EXPECT_EQ(messages.Boxes[0].Caption, "Save Changes");
    EXPECT_EQ(messages.Boxes[0].Text, "Settings have been modified. Do you want to save the changes?");
    EXPECT_EQ(messages.Boxes[0].Flags & 0xFu, unsigned{MB_YESNOCANCEL});
    EXPECT_EQ(dialog.isVisible(), !c.Closed) << c.Answer;
    EXPECT_EQ(api.Server.Requests().size(), c.Sent ? 1u : 0u) << c.Answer;
    // The click ticks the box, but the configuration takes the new value only with Yes. After No
    // or Cancel it still holds false.
    EXPECT_EQ(config.PromptOnExit, c.Sent) << c.Answer;
    if (c.Closed) {
      // Rejected is expected even after Yes, although the settings were sent: leaving by the
      // Cancel button is never reported as Accepted.
      EXPECT_EQ(dialog.result(), QDialog::Rejected);  // the screens are not refreshed
    }
    EXPECT_EQ(dialog.SettingsChanged, !c.Sent) << c.Answer;  // only a save clears it
  }
}

// The controls are copied into the configuration independently of the server's verdict: after a
// 500 the ticked PromptOnExit remains true and the dialog closes all the same. The error appears
// among the data module's messages, while the dialog's own recorder stays empty.
TEST_F(ConfigDialogTest, FailedPatchShowsTheDefaultMessageAndKeepsTheValues) {
  Api.Server.Reply(500, "Internal Server Error", "");
  Open();
  Dialog->chk_PromptOnExit->click();
  Dialog->btnOK->click();
  EXPECT_EQ(Api.Session.ModuleMessages.Texts(), std::vector<std::string>{TWebApiDataModule::DefaultErrorText(
                                                    EHttpProtocolError(500, "HTTP/1.1 500 Internal Server Error"))});
  EXPECT_TRUE(Config.PromptOnExit);
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_TRUE(Messages.Empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ConfigDialogTest, PagesAreLaidOutInRows) {
  Open();
  Dialog->ConfigPages->setCurrentWidget(Dialog->PagePDFOptions);
  // Both helpers give the first pixel past the widget, x + width or y + height. QRect::right() and
  // bottom() would give one less, and the gaps below would be off by one.
  auto right = [](const QWidget* w) { return w->x() + w->width(); };
  auto bottom = [](const QWidget* w) { return w->y() + w->height(); };

  const QWidget* general = Dialog->PageGeneral;
  // Every page has the page control's area, not only the one on show.
  EXPECT_GT(general->width(), 450);
  EXPECT_EQ(general->size(), Dialog->PagePDFOptions->size());
  EXPECT_EQ(Dialog->PageListOptions->size(), Dialog->PagePDFOptions->size());
  EXPECT_EQ(Dialog->lblGeneralHeading->geometry(), QRect(5, 8, general->width() - 10, Dialog->lblGeneralHeading->height()));
  // The widest label starts at x = 21 and is followed by a gap of 4, together 25. With a widest
  // label of 90 the controls start at 115. Narrower labels are pushed right so that they too end 4
  // pixels before the column.
  const int generalColumn = std::max(Dialog->lblSoftwareUpdates->width(), Dialog->lblEMailSupport->width()) + 25;
  EXPECT_EQ(Dialog->KavlinSoftwareUpdates->pos(), QPoint(generalColumn, bottom(Dialog->lblGeneralHeading) + 4));
  EXPECT_EQ(right(Dialog->lblSoftwareUpdates) + 4, generalColumn);
  EXPECT_EQ(Dialog->KavlinEMailSupport->pos(), QPoint(generalColumn, bottom(Dialog->KavlinSoftwareUpdates) + 4));
  EXPECT_EQ(Dialog->chkAutoClearRepairs->pos(), QPoint(generalColumn, bottom(Dialog->KavlinEMailSupport) + 4));
  EXPECT_EQ(Dialog->chk_PromptOnExit->pos(), QPoint(generalColumn, bottom(Dialog->chkAutoClearRepairs) + 4));

  EXPECT_EQ(Dialog->lblListEMail->x(), 5);
  EXPECT_EQ(Dialog->lblListEMail->y(), bottom(Dialog->ListsPrintGridLines) + 4);
  EXPECT_EQ(Dialog->lblListAttachmentType->x(), 20);
  // This pair has no shared column: the label starts at 20 and the list simply follows its right
  // edge after the usual gap.
  EXPECT_EQ(Dialog->ListAttachementType->x(), right(Dialog->lblListAttachmentType) + 4);
  EXPECT_EQ(Dialog->editResultLimit->y(), bottom(Dialog->lblResultLimits) + 4);
  EXPECT_EQ(Dialog->lblMaxResults->y(), Dialog->editResultLimit->y() + 3);

  const QWidget* pdf = Dialog->PagePDFOptions;
  EXPECT_EQ(Dialog->lblPDFProtection->width(), pdf->width() - 10);
  // Same scheme as on the general page, but the widest label starts at 20, so 20 + 4 is added.
  const int pdfColumn = std::max(Dialog->lblPDFOwnerPassword->width(), Dialog->lblPDFUserPassword->width()) + 24;
  EXPECT_EQ(Dialog->PDFOwnerPassword->pos(), QPoint(pdfColumn, bottom(Dialog->PDFEncryptDocument) + 4));
  EXPECT_EQ(Dialog->PDFUserPassword->pos(), QPoint(pdfColumn, bottom(Dialog->PDFOwnerPassword) + 4));
  EXPECT_EQ(right(Dialog->lblPDFUserPassword) + 4, pdfColumn);

  // The buttons are placed from the right: Cancel ends 4 pixels before the panel's edge and OK 4
  // pixels before Cancel.
  EXPECT_EQ(right(Dialog->btnCancel), Dialog->PanelButtons->width() - 4);
  EXPECT_EQ(right(Dialog->btnOK), Dialog->btnCancel->x() - 4);
  EXPECT_EQ(Dialog->PanelButtons->height(), 41);
}

}  // namespace
