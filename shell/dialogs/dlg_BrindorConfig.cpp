/*
 * Shows the application's settings on three tab pages and writes them back. FormCreate copies
 * fConfig into the controls, and SaveSettings copies the visible tabs back and has
 * PostConfigChanges send them to the service. OK saves first and then closes; the other ways out
 * reach done() too, which asks about unsaved edits. The controls are placed by code: a resize, a
 * show or a tab change runs FormResize, which stacks each page from top to bottom, so a control
 * must be placed after the one it hangs under.
 */
#include "dlg_BrindorConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <charconv>
#include <climits>

#include "cls_BrindorConfiguration.h"
#include "cls_DialogControlPositions.h"
#include "cls_DialogParts.h"
#include "cls_QtText.h"
#include "cls_SessionContext.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

namespace {

constexpr int kPanelHeight = 41;
constexpr int kRowHeight = 21;
constexpr int kHeadingHeight = 19;

QLabel* Heading(const QString& text, QWidget* page) { return NewHeadingLabel(text, page, kHeadingHeight); }

QLabel* Label(const QString& text, QWidget* page) {
  auto* label = new QLabel(text, page);
  label->adjustSize();  // sized to its text
  return label;
}

QCheckBox* CheckBox(const QString& text, QWidget* page) {
  auto* box = new QCheckBox(text, page);
  box->adjustSize();
  return box;
}

QComboBox* DropDownList(const QStringList& items, int width, QWidget* page) {
  auto* combo = new QComboBox(page);
  combo->addItems(items);
  // The row height is a minimum: a style whose drop-down needs 26 pixels gets 26, not 21.
  combo->resize(width, std::max(kRowHeight, combo->sizeHint().height()));
  return combo;
}

QLineEdit* Edit(int width, QWidget* page) {
  auto* edit = new QLineEdit(page);
  edit->resize(width, std::max(kRowHeight, edit->sizeHint().height()));
  return edit;
}

TControlRect RectOf(const QWidget* widget) {
  const QRect g = widget->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void SetRect(QWidget* widget, const TControlRect& rect) { widget->setGeometry(rect.Left, rect.Top, rect.Width, rect.Height); }

// A white palette alone is not enough: a label that does not fill its background does not paint
// that colour and is not counted.
bool IsWhite(const QLabel* label) {
  return label->autoFillBackground() && label->palette().color(QPalette::Window) == QColor(Qt::white);
}

// Reduces the page to plain values for MaxLabelWidth: each child's rectangle, whether it is a
// label, and whether that label is white. Only direct children are taken, so the inner widgets of
// a drop-down list do not appear.
std::vector<TPageChild> PageChildren(const QWidget* page) {
  std::vector<TPageChild> children;
  for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const auto* label = qobject_cast<const QLabel*>(child);
    children.push_back({RectOf(child), label != nullptr, label && IsWhite(label)});
  }
  return children;
}

// Places a control below another, at a given Left.
void Below(QWidget* control, const QWidget* above, int left) {
  // Leaves a gap of 4 pixels: under a control at y 30 with height 21 the next one starts at 55.
  control->move(left, above->y() + above->height() + 4);
}

// A heading across the page with the first heading's Left and Width.
void HeadingBelow(QLabel* heading, const QWidget* above, const QLabel* first) {
  // The first heading must already have its place, since left and width are taken from it; the
  // heading keeps its own height.
  heading->setGeometry(first->x(), above->y() + above->height() + 4, first->width(), heading->height());
}

// Carries widgets through the overload that works on TControlRect: that one changes the two local
// rectangles, and the widgets move only when these are written back. The control above is only
// read.
void PlaceLabelAndControl(QWidget* above, QLabel* label, QWidget* control, int left) {
  TControlRect labelRect = RectOf(label), controlRect = RectOf(control);
  PlaceLabelAndControl(RectOf(above), labelRect, controlRect, left);
  SetRect(label, labelRect);
  SetRect(control, controlRect);
}

}  // namespace

TBrindorConfigDialog::TBrindorConfigDialog(TSessionContext& session, QWidget* parent)
    : QDialog(parent), fSession(session), fConfig(session.Configuration) {
  setWindowTitle(QStringLiteral("Brindor Configuration"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  resize(602, 347);

  ConfigPages = new QTabWidget(this);
  ConfigPages->setTabPosition(QTabWidget::West);
  ConfigPages->setDocumentMode(true);

  // Created without a parent; addTab() hands each page to the tab widget, which owns it from then
  // on.
  PageGeneral = new QWidget;
  lblGeneralHeading = Heading(QStringLiteral("  General Options"), PageGeneral);
  lblSoftwareUpdates = Label(QStringLiteral("Software Updates:"), PageGeneral);
  KavlinSoftwareUpdates = DropDownList(
      {QStringLiteral("Disabled"), QStringLiteral("Enabled"), QStringLiteral("Enabled (Including BETA Releases)")}, 250,
      PageGeneral);
  lblEMailSupport = Label(QStringLiteral("E-Mail Support:"), PageGeneral);
  KavlinEMailSupport = DropDownList(
      {QStringLiteral("Brindor Mail Server"), QStringLiteral("MAPI (Outlook / Outlook Express)")}, 250, PageGeneral);
  chkAutoClearRepairs = CheckBox(QStringLiteral("Clear Repairs Automatically"), PageGeneral);
  chk_PromptOnExit = CheckBox(QStringLiteral("Prompt on exit"), PageGeneral);
  ConfigPages->addTab(PageGeneral, QStringLiteral("General"));

  PageListOptions = new QWidget;
  lblListPrinting = Heading(QStringLiteral("  Printing Options"), PageListOptions);
  ListPrintInColour = CheckBox(QStringLiteral("Print list in colour"), PageListOptions);
  ListsPrintGridLines = CheckBox(QStringLiteral("Print list with grid lines"), PageListOptions);
  lblListEMail = Heading(QStringLiteral("  E-Mail Options"), PageListOptions);
  lblListAttachmentType = Label(QStringLiteral("Attachment Type:"), PageListOptions);
  ListAttachementType = DropDownList({QStringLiteral("HTML Attachments"), QStringLiteral("Excel Attachments"),
                                      QStringLiteral("CSV Attachments"), QStringLiteral("PDF Attachments")},
                                     200, PageListOptions);
  chkListEMailExpand = CheckBox(QStringLiteral("Expand grouped items before sending"), PageListOptions);
  lblResultLimits = Heading(QStringLiteral("  Result Restrictions"), PageListOptions);
  lblMaxResults = Label(QStringLiteral("Result Limit:"), PageListOptions);
  editResultLimit = Edit(80, PageListOptions);
  ConfigPages->addTab(PageListOptions, QStringLiteral("List Options"));

  PagePDFOptions = new QWidget;
  lblPDFDocActions = Heading(QStringLiteral("  Document Protection"), PagePDFOptions);
  PDFAllowPrinting = CheckBox(QStringLiteral("Allow document to be printed"), PagePDFOptions);
  PDFAllowCopying = CheckBox(QStringLiteral("Allow copying from document"), PagePDFOptions);
  PDFAllowEditing = CheckBox(QStringLiteral("Allow document to be edited"), PagePDFOptions);
  lblPDFProtection = Heading(QStringLiteral("  Document Encryption"), PagePDFOptions);
  PDFEncryptDocument = CheckBox(QStringLiteral("Encrypt document"), PagePDFOptions);
  lblPDFOwnerPassword = Label(QStringLiteral("Owner Password:"), PagePDFOptions);
  PDFOwnerPassword = Edit(200, PagePDFOptions);
  lblPDFUserPassword = Label(QStringLiteral("User Password:"), PagePDFOptions);
  PDFUserPassword = Edit(200, PagePDFOptions);
  // Document passwords are secrets: never shown in the clear.
  for (QLineEdit* edit : {PDFOwnerPassword, PDFUserPassword}) edit->setEchoMode(QLineEdit::Password);
  ConfigPages->addTab(PagePDFOptions, QStringLiteral("PDF Options"));

  PanelButtons = new QWidget(this);
  btnOK = new QPushButton(QStringLiteral("OK"), PanelButtons);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), PanelButtons);
  // The x of 0 is provisional, as PanelButtonsResize sets it later. The y stays: 8 above, 25 for
  // the button and 8 below fill the panel's 41.
  for (QPushButton* button : {btnOK, btnCancel}) button->setGeometry(0, 8, 75, 25);
  btnOK->setDefault(true);

  // Runs before the signals are connected, so filling the controls does not reach GeneralChange
  // and count as an edit by the user.
  FormCreate();

  connect(btnOK, &QPushButton::clicked, this, &TBrindorConfigDialog::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* box : {chkAutoClearRepairs, chk_PromptOnExit, ListPrintInColour, ListsPrintGridLines,
                         chkListEMailExpand, PDFAllowPrinting, PDFAllowCopying, PDFAllowEditing, PDFEncryptDocument})
    connect(box, &QCheckBox::toggled, this, &TBrindorConfigDialog::GeneralChange);
  for (QComboBox* combo : {KavlinSoftwareUpdates, KavlinEMailSupport, ListAttachementType})
    connect(combo, &QComboBox::currentIndexChanged, this, &TBrindorConfigDialog::GeneralChange);
  for (QLineEdit* edit : {editResultLimit, PDFOwnerPassword, PDFUserPassword})
    connect(edit, &QLineEdit::textChanged, this, &TBrindorConfigDialog::GeneralChange);
  // The page that becomes current gets its size from the tab widget, so the pages are laid out
  // again on each change of tab.
  connect(ConfigPages, &QTabWidget::currentChanged, this, &TBrindorConfigDialog::FormResize);
}

// A stored value that a list does not offer is shown as index -1, no selection. SaveSettings skips
// that index, so such a value survives opening the dialog and pressing OK. The disabled state of
// KavlinSoftwareUpdates matters in the same way: SaveSettings reads it to know that the value must
// not be written.
void TBrindorConfigDialog::FormCreate() {
  switch (fConfig.AutoUpgrade) {
    case udServerDisabled:
      KavlinSoftwareUpdates->setCurrentIndex(0);
      KavlinSoftwareUpdates->setEnabled(false);  // the service has switched upgrades off
      break;
    case udDisabled: KavlinSoftwareUpdates->setCurrentIndex(0); break;
    case udEnabled: KavlinSoftwareUpdates->setCurrentIndex(1); break;
    case udEnabledWithBeta: KavlinSoftwareUpdates->setCurrentIndex(2); break;
  }
  switch (fConfig.EMailSystem) {
    case emailAsta: KavlinEMailSupport->setCurrentIndex(0); break;
    case emailMAPI: KavlinEMailSupport->setCurrentIndex(1); break;
    default: KavlinEMailSupport->setCurrentIndex(-1); break;
  }
  chkAutoClearRepairs->setChecked(fConfig.AutoClense);
  chk_PromptOnExit->setChecked(fConfig.PromptOnExit);

  ListPrintInColour->setChecked(fConfig.GridConfig.PrintInColour);
  ListsPrintGridLines->setChecked(fConfig.GridConfig.PrintGridLines);
  const int attachment = fConfig.GridConfig.EMailAttachmentType;
  // The index equals the stored number, 0 to 3, so the order of the list's entries must match
  // TEMailAttachmentType.
  ListAttachementType->setCurrentIndex(attachment >= 0 && attachment <= 3 ? attachment : -1);
  chkListEMailExpand->setChecked(fConfig.GridConfig.ExpandOnSend);
  editResultLimit->setText(QString::number(fConfig.GridConfig.MaxResults));

  PDFAllowPrinting->setChecked(fConfig.PDFConfig.AllowPrinting);
  PDFAllowCopying->setChecked(fConfig.PDFConfig.AllowCopying);
  PDFAllowEditing->setChecked(fConfig.PDFConfig.AllowEditing);
  PDFEncryptDocument->setChecked(fConfig.PDFConfig.EncryptDoc);
  PDFOwnerPassword->setText(ToQ(fConfig.PDFConfig.OwnerPassword));
  PDFUserPassword->setText(ToQ(fConfig.PDFConfig.UserPassword));

  // What is on the controls now equals fConfig, so closing at this point asks nothing.
  SettingsChanged = false;
  ConfigPages->setCurrentWidget(PageGeneral);
}

// At 602 by 347 the pages get the upper 306 pixels and the button panel the 41 below them. The
// panel is sized before its buttons, which are placed from its width.
void TBrindorConfigDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ConfigPages->setGeometry(0, 0, width(), height() - kPanelHeight);
  PanelButtons->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  PanelButtonsResize();
  FormResize();
}

void TBrindorConfigDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormResize();  // the pages have their real size only now
}

// Cancel goes first because OK is placed from it: in a panel 602 wide, Cancel starts at 602 - 75 -
// 4 = 523 and OK at 523 - 75 - 4 = 444.
void TBrindorConfigDialog::PanelButtonsResize() {
  btnCancel->move(PanelButtons->width() - btnCancel->width() - 4, btnCancel->y());
  btnOK->move(btnCancel->x() - btnOK->width() - 4, btnOK->y());
}

void TBrindorConfigDialog::FormResize() {
  // Only the current page is sized by the page control; the others share its area.
  if (QWidget* current = ConfigPages->currentWidget())
    for (QWidget* page : {PageGeneral, PageListOptions, PagePDFOptions})
      if (page != current) page->setGeometry(current->geometry());
  // The page sizes have to be set by now, since the layout methods read the page widths for their
  // headings.
  LayoutGeneralPage();
  LayoutListPage();
  LayoutPDFPage();
}

// One column serves both drop-down lists, 25 pixels more than the width MaxLabelWidth finds, so
// their left edges line up whatever the label texts are.
void TBrindorConfigDialog::LayoutGeneralPage() {
  lblGeneralHeading->setGeometry(5, 8, PageGeneral->width() - 10, lblGeneralHeading->height());
  const int column = MaxLabelWidth(PageChildren(PageGeneral)) + 25;
  PlaceLabelAndControl(lblGeneralHeading, lblSoftwareUpdates, KavlinSoftwareUpdates, column);
  PlaceLabelAndControl(KavlinSoftwareUpdates, lblEMailSupport, KavlinEMailSupport, column);
  TControlRect clear = RectOf(chkAutoClearRepairs), prompt = RectOf(chk_PromptOnExit);
  // Both places are worked out on the rectangles first: prompt is set from the new value of clear,
  // while the widget itself still has its old position.
  PlaceBelow(clear, RectOf(KavlinEMailSupport));
  PlaceBelow(prompt, clear);
  SetRect(chkAutoClearRepairs, clear);
  SetRect(chk_PromptOnExit, prompt);
}

void TBrindorConfigDialog::LayoutListPage() {
  lblListPrinting->setGeometry(5, 8, PageListOptions->width() - 10, lblListPrinting->height());
  Below(ListPrintInColour, lblListPrinting, 20);
  Below(ListsPrintGridLines, ListPrintInColour, 20);
  HeadingBelow(lblListEMail, ListsPrintGridLines, lblListPrinting);

  // Only the height matters in this step, so the list is given its own x again. Its label is then
  // centred on it, and the list moves to the right of the label last, once the label's left edge
  // is settled.
  Below(ListAttachementType, lblListEMail, ListAttachementType->x());
  lblListAttachmentType->move(20, CentredTop(RectOf(ListAttachementType), lblListAttachmentType->height()));
  ListAttachementType->move(lblListAttachmentType->x() + lblListAttachmentType->width() + 4, ListAttachementType->y());
  Below(chkListEMailExpand, ListAttachementType, 20);

  HeadingBelow(lblResultLimits, chkListEMailExpand, lblListPrinting);
  // The label's left edge comes first, because the edit field starts 4 pixels after the label's
  // end. The label's y follows at the end, since it is taken from the field: 3 pixels below its
  // top.
  lblMaxResults->move(20, lblMaxResults->y());
  Below(editResultLimit, lblResultLimits, lblMaxResults->x() + lblMaxResults->width() + 4);
  lblMaxResults->move(lblMaxResults->x(), editResultLimit->y() + 3);
}

void TBrindorConfigDialog::LayoutPDFPage() {
  lblPDFDocActions->setGeometry(5, 8, PagePDFOptions->width() - 10, lblPDFDocActions->height());
  Below(PDFAllowPrinting, lblPDFDocActions, 20);
  Below(PDFAllowCopying, PDFAllowPrinting, 20);
  Below(PDFAllowEditing, PDFAllowCopying, 20);
  HeadingBelow(lblPDFProtection, PDFAllowEditing, lblPDFDocActions);
  Below(PDFEncryptDocument, lblPDFProtection, 20);
  // The column is shared by the two password fields. They hang under PDFEncryptDocument and under
  // each other, so the calls must keep this order.
  const int column = MaxLabelWidth(PageChildren(PagePDFOptions)) + 24;
  PlaceLabelAndControl(PDFEncryptDocument, lblPDFOwnerPassword, PDFOwnerPassword, column);
  PlaceLabelAndControl(PDFOwnerPassword, lblPDFUserPassword, PDFUserPassword, column);
}

// The whole trimmed text must be one integer that fits an int, or the result is 5000. " 250 " and
// "+250" give 250; an empty text, "12a", "3.5" and 99999999999 all give 5000. The end pointer
// catches "12a", where from_chars itself succeeds with 12 and stops at the letter.
int TBrindorConfigDialog::ResultLimitFromText(const std::string& text) {
  const std::string trimmed = FromQ(ToQ(text).trimmed());
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (first != last && *first == '+') ++first;  // a leading plus sign is still a decimal integer
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (trimmed.empty() || error != std::errc() || end != last) return 5000;
  return value;
}

// Only pages whose tab is visible are read back; the settings of a hidden tab keep the values they
// have in fConfig.
void TBrindorConfigDialog::SaveSettings() {
  bool posted = false;
  if (ConfigPages->isTabVisible(ConfigPages->indexOf(PageGeneral))) {
    // While the service has switched upgrades off the list is disabled, and the value goes
    // back as it came: the user's "Disabled" would lift the service's lock.
    if (KavlinSoftwareUpdates->isEnabled()) {
      switch (KavlinSoftwareUpdates->currentIndex()) {
        case 0: fConfig.AutoUpgrade = udDisabled; break;
        case 1: fConfig.AutoUpgrade = udEnabled; break;
        case 2: fConfig.AutoUpgrade = udEnabledWithBeta; break;
        default: break;
      }
    }
    switch (KavlinEMailSupport->currentIndex()) {
      case 0: fConfig.EMailSystem = emailAsta; break;
      case 1: fConfig.EMailSystem = emailMAPI; break;
      default: break;  // a system the list does not offer stays as it is
    }
    fConfig.AutoClense = chkAutoClearRepairs->isChecked();
    fConfig.PromptOnExit = chk_PromptOnExit->isChecked();
    posted = true;
  }
  if (ConfigPages->isTabVisible(ConfigPages->indexOf(PageListOptions))) {
    fConfig.GridConfig.PrintInColour = ListPrintInColour->isChecked();
    fConfig.GridConfig.PrintGridLines = ListsPrintGridLines->isChecked();
    const int attachment = ListAttachementType->currentIndex();
    // With no selection the index is -1, and the stored type is left as it was.
    if (attachment >= 0 && attachment <= 3)
      fConfig.GridConfig.EMailAttachmentType = static_cast<TEMailAttachmentType>(attachment);
    fConfig.GridConfig.ExpandOnSend = chkListEMailExpand->isChecked();
    fConfig.GridConfig.MaxResults = ResultLimitFromText(FromQ(editResultLimit->text()));
    posted = true;
  }
  if (ConfigPages->isTabVisible(ConfigPages->indexOf(PagePDFOptions))) {
    fConfig.PDFConfig.AllowPrinting = PDFAllowPrinting->isChecked();
    fConfig.PDFConfig.AllowCopying = PDFAllowCopying->isChecked();
    fConfig.PDFConfig.AllowEditing = PDFAllowEditing->isChecked();
    fConfig.PDFConfig.EncryptDoc = PDFEncryptDocument->isChecked();
    fConfig.PDFConfig.OwnerPassword = FromQ(PDFOwnerPassword->text());
    fConfig.PDFConfig.UserPassword = FromQ(PDFUserPassword->text());
    posted = true;
  }
  // One request covers all the pages that were saved, and none goes out when no tab was visible.
  if (posted) PostConfigChanges();
  // Cleared so that done(), which follows from btnOKClick, does not ask about changes that were
  // just saved.
  SettingsChanged = false;
}

// The query cursor set here is put back by OnComplete, so the two belong together. Nothing is done
// with the answer of a successful call, hence the empty handler.
void TBrindorConfigDialog::PostConfigChanges() {
  fSession.AppInfo.ShowQueryCursor();
  auto request = fSession.WebApi.CreateApiCall(1, "app-config", "UpdateAppSettings", rtPatch);
  request->OverrideRequestParam(fConfig.SaveAppSettings());
  request->OnSuccessInline = [](THttpDataRequest&, const TJson*) {};
  request->OnComplete = [this](THttpDataRequest&) { fSession.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
}

void TBrindorConfigDialog::btnOKClick() {
  SaveSettings();
  done(QDialog::Accepted);
}

// True means the dialog may close. "No" closes without copying the controls, so fConfig keeps its
// values. "Yes" saves, yet the result passed to done() is unchanged: a cancelled dialog that saved
// here still ends with Rejected, so a caller cannot tell from the result whether settings were
// saved.
bool TBrindorConfigDialog::FormCloseQuery() {
  if (!SettingsChanged) return true;
  switch (fSession.Messages.ShowMessage("Settings have been modified. Do you want to save the changes?", "Save Changes",
                                        MB_YESNOCANCEL | MB_ICONINFORMATION)) {
    case IDYES:
      SaveSettings();
      return true;
    case IDNO:
      return true;
    default:
      return false;  // Cancel, or the box closed without an answer
  }
}

// OK, Cancel, Escape and the window's close button all end here, because QDialog::reject() calls
// done(). Returning early leaves the dialog open with its edits.
void TBrindorConfigDialog::done(int result) {
  if (!FormCloseQuery()) return;
  QDialog::done(result);
}
