/*
 * Offers newer releases of the program's files in a grid and passes the ticked ones to the
 * download dialog. CheckForUpdates calls FillOffer, which turns the version entries into fRows and
 * the grid, and runs the dialog modally only if there are rows. Grid row i stands for fRows[i], so
 * check boxes, notes buttons and Apply find their data by index, and the two must change together.
 * Apply needs a ticked row and a passing DownloadsAllowed. The release notes open in a second
 * dialog, whose browser follows no links.
 */
#include "dlg_ApplicationUpgrades.h"

#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "cls_QtText.h"
#include "cls_SessionContext.h"
#include "cls_TembraAppInfo.h"
#include "cls_UpgradeDownload.h"
#include "cls_VersionBlock.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"
#include "iface_MessageService.h"

TReleaseNotesBrowser::TReleaseNotesBrowser(QWidget* Parent) : QTextBrowser(Parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setSearchPaths({});
}

// An invalid variant is the answer for each type and name. The counter rises per request, so an
// image asked for twice counts twice. The notes themselves do not pass through here, because
// setHtml hands them over directly.
QVariant TReleaseNotesBrowser::loadResource(int, const QUrl&) {
  // Images, style sheets and the like stay where they are: the notes come from the service.
  ++ResourcesRefused;
  return QVariant();
}

TAppUpgradeReleaseNotes::TAppUpgradeReleaseNotes(TSessionContext& Session, QWidget* Parent)
    : QDialog(Parent), fSession(Session) {
  setObjectName(QStringLiteral("AppUpgradeReleaseNotes"));
  setWindowTitle(QStringLiteral("Release Notes:"));
  resize(550, 277);
  HTMLViewer1 = new TReleaseNotesBrowser(this);
  HTMLViewer1->setObjectName(QStringLiteral("HTMLViewer1"));
  HTMLViewer1->setAccessibleName(QStringLiteral("Release Notes"));
  HTMLViewer1->setGeometry(rect());
  HTMLViewer1->document()->setDefaultFont(QFont(QStringLiteral("Times New Roman")));
  HTMLViewer1->setStyleSheet(QStringLiteral("background: white"));
}

// One dialog serves all rows, and each call replaces the previous notes. No layout sizes the
// viewer, so it is fitted to the dialog again here. With NoModal the text is only loaded; this
// method does not show the dialog then.
void TAppUpgradeReleaseNotes::ShowNotes(const std::string& Data, bool NoModal) {
  fSession.MainFrame.CenterDialog(this);
  HTMLViewer1->setHtml(ToQ(Data));
  HTMLViewer1->setGeometry(rect());
  if (!NoModal) exec();
}

TApplicationUpgrades::TApplicationUpgrades(TSessionContext& Session, TUpgradeEnvironment Environment, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fSession(Session),
      fEnv(std::move(Environment)) {
  setObjectName(QStringLiteral("ApplicationUpgrades"));
  setWindowTitle(QStringLiteral("Application Upgrades"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(591, 227);

  lblUpgrades = new QLabel(QStringLiteral("  Upgrades:"), this);
  lblUpgrades->setObjectName(QStringLiteral("lblUpgrades"));
  QFont heading(QStringLiteral("Arial"));
  heading.setBold(true);
  lblUpgrades->setFont(heading);
  lblUpgrades->setFixedHeight(18);
  lblUpgrades->setAutoFillBackground(true);
  lblUpgrades->setFrameStyle(QFrame::Panel | QFrame::Raised);

  lblInsecure = new QLabel(this);
  lblInsecure->setObjectName(QStringLiteral("lblInsecure"));
  lblInsecure->setWordWrap(true);
  lblInsecure->hide();

  ViewUpgrade = new QTableWidget(0, ColumnCount, this);
  ViewUpgrade->setObjectName(QStringLiteral("ViewUpgrade"));
  ViewUpgrade->setAccessibleName(QStringLiteral("Upgrades"));
  ViewUpgrade->setHorizontalHeaderLabels({QStringLiteral("Install"), QStringLiteral("Application / Add-on"),
                                          QStringLiteral("Version No."), QStringLiteral("Release Date"),
                                          QStringLiteral("Release Notes"), QStringLiteral("File Size")});
  ViewUpgrade->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ViewUpgrade->horizontalHeader()->setSectionResizeMode(ViewUpgradeSelected, QHeaderView::Fixed);
  ViewUpgrade->setColumnWidth(ViewUpgradeSelected, 45);
  ViewUpgrade->horizontalHeader()->setSectionsClickable(false);
  // Sorting would move grid rows away from their fRows entries and from the row numbers held by
  // the notes buttons.
  ViewUpgrade->setSortingEnabled(false);
  ViewUpgrade->verticalHeader()->hide();
  ViewUpgrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ViewUpgrade->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The check box state is copied into fRows at once, since Apply reads fRows and not the grid.
  // Changes in other columns are ignored.
  connect(ViewUpgrade, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() != ViewUpgradeSelected) return;
    const size_t row = static_cast<size_t>(item->row());
    if (row < fRows.size()) fRows[row].Selected = item->checkState() == Qt::Checked;
    UpdateApplyButton();
  });

  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnApply, &QPushButton::clicked, this, &TApplicationUpgrades::btnApplyClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  NotesDialog = new TAppUpgradeReleaseNotes(Session, this);
  if (fEnv.LoadInstalledReleases) fInstalled = UpgradeOffer::TInstalledReleases(fEnv.LoadInstalledReleases());
  FormResize();
}

TApplicationUpgrades::~TApplicationUpgrades() = default;

// A version block inside the file decides. Only a file without one is looked up among the
// remembered releases, by its name together with the MD5 of its content. FillOffer hands this
// method to BuildOffer as the source of local releases.
int64_t TApplicationUpgrades::GetFileReleaseId(const std::filesystem::path& File) const {
  if (const auto block = VersionBlock::Read(File.string())) return VersionBlock::ReleaseIdOf(block->ReleaseId);
  return fInstalled.Get(File.filename().string(), UpgradeOffer::FileMd5(File));
}

// What is judged is the address of the update call itself, so the notice in FillOffer and the
// Apply button follow the same rule.
bool TApplicationUpgrades::DownloadsAllowed() const {
  return UpgradeDownload::DownloadAllowed(fSession.WebApi.BuildApiUrl(1, "appconfig-update", "GetUpdatePart"));
}

void TApplicationUpgrades::FillOffer(const TJson* VersionData) {
  UpgradeOffer::TOfferRules rules;
  rules.IncludeBetas = fEnv.IncludeBetas;
  rules.LocalReleaseId = [this](const std::filesystem::path& file) { return GetFileReleaseId(file); };
  const std::string programFolder = FromQ(QFileInfo(ToQ(fEnv.ExeFile)).absolutePath());
  fRows = UpgradeOffer::BuildOffer(VersionData, programFolder, rules);

  // Filling the check column would raise itemChanged for each row. With signals blocked the Apply
  // button is not updated here, so showEvent has to set its first state.
  const QSignalBlocker block(ViewUpgrade);
  ViewUpgrade->setRowCount(static_cast<int>(fRows.size()));
  const char separator = QLocale().decimalPoint().at(0).toLatin1();
  for (size_t i = 0; i < fRows.size(); ++i) {
    const TUpgradeOfferRow& row = fRows[i];
    const int r = static_cast<int>(i);
    auto* check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    check->setCheckState(row.Selected ? Qt::Checked : Qt::Unchecked);
    check->setData(Qt::AccessibleTextRole, QStringLiteral("Install %1").arg(ToQ(row.Title)));
    ViewUpgrade->setItem(r, ViewUpgradeSelected, check);
    ViewUpgrade->setItem(r, ViewUpgradeProgram, new QTableWidgetItem(ToQ(row.Title)));
    ViewUpgrade->setItem(r, ViewUpgradeVersion, new QTableWidgetItem(ToQ(row.VersionString)));
    QString date;
    // The release date counts days from 30 December 1899, with the time as a fraction: 2.75 floors
    // to 2 and gives 1 January 1900. A missing or non-finite value leaves the cell blank.
    if (row.ReleaseDate && std::isfinite(*row.ReleaseDate))
      date = QLocale().toString(QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(*row.ReleaseDate))),
                                QLocale::ShortFormat);
    ViewUpgrade->setItem(r, ViewUpgradeReleaseDate, new QTableWidgetItem(date));
    auto* notes = new QPushButton(QStringLiteral("..."));
    notes->setObjectName(QStringLiteral("btnNotes%1").arg(r));
    notes->setAccessibleName(QStringLiteral("Release Notes"));
    connect(notes, &QPushButton::clicked, this, [this, r] { ViewUpgradeNotesPropertiesButtonClick(r); });
    ViewUpgrade->setCellWidget(r, ViewUpgradeNotes, notes);
    ViewUpgrade->setItem(r, ViewUpgradeFileSize,
                         new QTableWidgetItem(ToQ(UpgradeDownload::SizeText(row.FileSize, false, separator))));
  }
  if (!DownloadsAllowed()) {
    lblInsecure->setText(QStringLiteral(
        "These upgrades cannot be installed: this session does not use a secure connection to the server."));
    lblInsecure->show();
  }
  FormResize();
}

// True comes back only when the dialog ended with Accepted. Null version data gives false without
// a message. An empty offer is reported only for a manual check, so an automatic one stays silent.
bool TApplicationUpgrades::CheckForUpdates(const TJson* VersionData, bool ManualCheck) {
  if (!VersionData) return false;
  try {
    FillOffer(VersionData);
    if (!fRows.empty()) return exec() == QDialog::Accepted;
    if (ManualCheck)
      fSession.Messages.ShowMessage("Your software is up-to-date.", "Software Update", MB_OK | MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    fSession.Messages.ShowMessage(e.what(), "Upgrade Error", MB_OK | MB_ICONERROR);
  }
  return false;
}

void TApplicationUpgrades::UpdateApplyButton() {
  bool any = false;
  for (const auto& row : fRows) any = any || row.Selected;
  btnApply->setEnabled(any && DownloadsAllowed());
}

void TApplicationUpgrades::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  UpdateApplyButton();
}

void TApplicationUpgrades::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  FormResize();
}

// The buttons go first, as the grid's height is measured from btnCancel. bottom() is the last
// pixel inside a rectangle: the heading at y 8 with height 18 ends at 25, so the grid starts at
// 30. A notice takes 30 to 61 and moves the grid to 66. isVisibleTo(this) is true for a shown
// notice even before the dialog itself is on screen, which FillOffer relies on.
void TApplicationUpgrades::FormResize() {
  const int w = width(), h = height();
  btnCancel->move(w - btnCancel->width() - 4, h - btnCancel->height() - 4);
  btnApply->move(btnCancel->x() - btnApply->width() - 4, btnCancel->y());
  lblUpgrades->setGeometry(5, 8, w - 10, 18);
  int top = lblUpgrades->geometry().bottom() + 5;
  if (lblInsecure->isVisibleTo(this)) {
    lblInsecure->setGeometry(20, top, w - 40, 32);
    top = lblInsecure->geometry().bottom() + 5;
  }
  ViewUpgrade->setGeometry(20, top, w - 40, std::max(20, btnCancel->y() - 5 - top));
}

void TApplicationUpgrades::ViewUpgradeNotesPropertiesButtonClick(int Row) {
  if (Row < 0 || static_cast<size_t>(Row) >= fRows.size()) return;
  NotesDialog->ShowNotes(fRows[static_cast<size_t>(Row)].Details);
}

void TApplicationUpgrades::btnApplyClick() {
  // Blocks a second click while the download is being run.
  btnApply->setEnabled(false);
  TAppUpdateDownloadDialog download(fSession, fEnv, this);
  for (const auto& row : fRows) {
    if (!row.Selected) continue;
    // The list takes a 32-bit size: 3,000,000,000 bytes are passed as 2,147,483,647 and a negative
    // size as 0.
    download.UpgradeList().Add(row.FileId, row.Title, static_cast<int32_t>(std::clamp<int64_t>(row.FileSize, 0, INT32_MAX)),
                               row.MD5CheckSum, row.VersionString, row.FileName);
    // Gains one entry per Add, in the same order, so the ids stay in step with the upgrade list.
    download.ReleaseIds.push_back(row.ReleaseId);
  }
  // Hiding ends the loop of exec(), but exec() can return only after this slot does, so
  // CheckForUpdates sees the result set by done() below.
  hide();
  download.ExecuteDownload();
  done(download.result() == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}
