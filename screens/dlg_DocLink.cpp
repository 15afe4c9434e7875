/*
 * Collects a description and a storage choice for one file at a time, and can be used again for
 * the next file. Reset clears the answers, the caller then fills DispName, CurrentFile and
 * MaxFiles, and showing the window copies those into the labels. The radio buttons keep DocAsLink
 * up to date as they change, while DocDesc is taken from the edit only when OK is clicked. Closing
 * passes through done, which asks FormCloseQuery and refuses an accepting result without a
 * description.
 */
#include "dlg_DocLink.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cls_DocumentLimits.h"
#include "cls_QtText.h"
#include "iface_MessageService.h"

TTDocLinkDlg::TTDocLinkDlg(IMessageService& AMessages, QWidget* AOwner) : QDialog(AOwner), Messages(AMessages) {
  setObjectName(QStringLiteral("TDocLinkDlg"));
  setWindowTitle(QStringLiteral("Document Details"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(369, 281);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::StyledPanel);

  GroupBox2 = new QGroupBox(QStringLiteral("Document Description"), Bevel1);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  Description = new QLineEdit(GroupBox2);
  Description->setObjectName(QStringLiteral("Description"));
  Description->setAccessibleName(QStringLiteral("Document Description"));
  // No longer than the service keeps.
  Description->setMaxLength(static_cast<int>(DocumentLimits::MaxDescriptionLength));
  (new QVBoxLayout(GroupBox2))->addWidget(Description);

  GroupBox1 = new QGroupBox(QStringLiteral("Storage Type"), Bevel1);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  DocStored = new QRadioButton(QStringLiteral("Document stored in database."), GroupBox1);
  DocStored->setObjectName(QStringLiteral("DocStored"));
  DocStored->setChecked(true);
  DocLink = new QRadioButton(QStringLiteral("Document stored as link."), GroupBox1);
  DocLink->setObjectName(QStringLiteral("DocLink"));
  auto* storage = new QVBoxLayout(GroupBox1);
  storage->addWidget(DocStored);
  storage->addWidget(DocLink);

  // A placeholder title until FormShow sets the real one: the caption for 0 and 0 is "File Details
  // [0 of 0]", and replacing each 0 gives "File Details [x of x]".
  FileDetails = new QGroupBox(FileDetailsCaption(0, 0).replace(QLatin1String("0"), QLatin1String("x")), Bevel1);
  FileDetails->setObjectName(QStringLiteral("FileDetails"));
  FileName = new QLabel(FileDetails);
  FileName->setObjectName(QStringLiteral("FileName"));
  // Plain text keeps a path with characters such as & or < from being read as markup.
  FileName->setTextFormat(Qt::PlainText);
  FileName->setWordWrap(true);
  // Room for two lines from the start, since a long path wraps.
  FileName->setMinimumHeight(2 * FileName->fontMetrics().lineSpacing());
  FileName->setAccessibleName(QStringLiteral("File"));
  (new QVBoxLayout(FileDetails))->addWidget(FileName);

  auto* groups = new QVBoxLayout(Bevel1);
  groups->addWidget(GroupBox2);
  groups->addWidget(GroupBox1);
  groups->addWidget(FileDetails);

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  HelpBtn->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Bevel1, 1);
  layout->addLayout(buttons);

  // The description is copied before accept, so DocDesc is filled by the time the caller sees the
  // dialog closed. If done then refuses, the window stays open and the next click on OK copies the
  // text again.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  // One connection is enough for both buttons: they exclude each other within the group, so
  // choosing either one toggles DocStored.
  connect(DocStored, &QRadioButton::toggled, this, [this] { DocStoredClick(); });

  // FormCreate.
  UNCResolved = false;
  DocAsLink = false;
  DocDesc.clear();
  Description->clear();
}

TTDocLinkDlg::~TTDocLinkDlg() = default;

QString TTDocLinkDlg::FileDetailsCaption(int32_t Current, int32_t Max) {
  return QStringLiteral("File Details [%1 of %2]").arg(Current).arg(Max);
}

// Must run before the caller sets the next file's path and numbers, because it clears those too.
// The FileName label keeps its old text until the next showing.
void TTDocLinkDlg::Reset() {
  UNCResolved = false;
  DocAsLink = false;
  DocDesc.clear();
  DispName.clear();
  CurrentFile = 0;
  MaxFiles = 0;
  DocStored->setChecked(true);
  Description->clear();
}

// The labels are copies, so a change to DispName, CurrentFile or MaxFiles while the window is open
// does not appear until it is shown again.
void TTDocLinkDlg::FormShow() {
  FileName->setText(DispName);
  FileDetails->setTitle(FileDetailsCaption(CurrentFile, MaxFiles));
  Description->setFocus();
}

// The fields are filled before the base class handles the event. This runs on every show event,
// and is harmless to typed text because FormShow leaves the description's content alone.
void TTDocLinkDlg::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TTDocLinkDlg::OKBtnClick() { DocDesc = Description->text(); }

void TTDocLinkDlg::HelpBtnClick() {
  Messages.ShowMessage(
      "Give the document a description that says what it is.\n\n"
      "\"Document stored in database.\" sends a copy of the file to the service, so every user of the "
      "asset can open it.\n"
      "\"Document stored as link.\" keeps only the file's full path; it opens only where that path can be "
      "reached.",
      "Document Details", MB_OK | MB_ICONINFORMATION);
}

void TTDocLinkDlg::DocStoredClick() { DocAsLink = !DocStored->isChecked(); }

// Cancelling is let through whatever the fields hold. For other results the test is on length
// alone, with no trimming.
bool TTDocLinkDlg::FormCloseQuery(int Result) {
  if (Result != QDialog::Rejected && Description->text().isEmpty()) {
    Messages.ShowMessage("You must supply a description.", "No Description", MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

// Both accept and reject end here, so this one override covers the buttons and the keyboard.
// Returning without calling the base keeps the dialog open and its result unset.
void TTDocLinkDlg::done(int Result) {
  if (!FormCloseQuery(Result)) return;
  QDialog::done(Result);
}
