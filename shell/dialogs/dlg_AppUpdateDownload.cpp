/*
 * Runs the chosen upgrades from download to hand-off while showing progress. ExecuteDownload shows
 * the window and calls ProcessDownloads, which has GetDownloadData fetch one file after another
 * and then writes the INI file and the updater and starts it. All of this happens within that one
 * call, and the window stays alive through processEvents. FileCount, the index of the current
 * item, links the title, the staging name and the release ids. The dialog's result stays Rejected
 * until the updater has started.
 */
#include "dlg_AppUpdateDownload.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <algorithm>

#include "cls_EmbeddedUpdater.h"
#include "cls_HttpDataRequest.h"
#include "cls_JsonHelpers.h"
#include "cls_QtText.h"
#include "cls_SessionContext.h"
#include "cls_TembraAppInfo.h"
#include "cls_UpgradeOffer.h"
#include "cls_VersionBlock.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

// DataFolder is left empty, which makes the dialog fall back to the session's data path.
TUpgradeEnvironment TUpgradeEnvironment::Desktop() {
  TUpgradeEnvironment env;
  env.ExeFile = FromQ(QCoreApplication::applicationFilePath());
  env.UpdaterProgram = [] { return EmbeddedUpdaterProgram(); };
  env.StartProgram = [](const std::string& program, const std::vector<std::string>& arguments, std::string& error) {
    QStringList args;
    for (const auto& a : arguments) args << ToQ(a);
    QProcess process;
    process.setProgram(ToQ(program));
    process.setArguments(args);
    process.setWorkingDirectory(QFileInfo(ToQ(program)).absolutePath());
    // A detached process outlives this client. Arguments travel as a list, so a path with spaces
    // arrives as one argument.
    if (process.startDetached()) return true;
    error = FromQ(process.errorString());
    return false;
  };
  // Organisation, application and key must stay the same as in SaveInstalledReleases below, or the
  // saved text is not found again.
  env.LoadInstalledReleases = [] {
    return FromQ(QSettings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"))
                     .value(QStringLiteral("InstalledReleases"))
                     .toString());
  };
  env.SaveInstalledReleases = [](const std::string& text) {
    QSettings settings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
    settings.setValue(QStringLiteral("InstalledReleases"), ToQ(text));
    settings.sync();
  };
  return env;
}

// The window flags ask for a title bar but no close button. The title and the FileName text set
// here are patterns, not final texts, and FormCreate has to run last because it saves them.
TAppUpdateDownloadDialog::TAppUpdateDownloadDialog(TSessionContext& Session, TUpgradeEnvironment Environment,
                                                   QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fSession(Session),
      fEnv(std::move(Environment)) {
  setObjectName(QStringLiteral("AppUpdateDownloadDialog"));
  setWindowTitle(QStringLiteral("Downloading Updates (%d / %d)"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  FileName = new QLabel(QStringLiteral("Downloading %s"), this);
  FileName->setObjectName(QStringLiteral("FileName"));
  FileName->setGeometry(8, 8, 361, 16);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setAccessibleName(QStringLiteral("Download progress"));
  ProgressBar1->setTextVisible(false);
  lblBytesRecieved = new QLabel(this);
  lblBytesRecieved->setObjectName(QStringLiteral("lblBytesRecieved"));
  lblSpeed = new QLabel(this);
  lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
  lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FormCreate();
}

TAppUpdateDownloadDialog::~TAppUpdateDownloadDialog() = default;

// Keeps the two patterns before GetDownloadData overwrites the visible texts with filled-in ones.
void TAppUpdateDownloadDialog::FormCreate() {
  lblBytesRecieved->clear();
  lblSpeed->clear();
  CaptionText = windowTitle();
  DownloadText = FileName->text();
  FileCount = -1;
}

// No close button and no Escape: a download is never left half-done by a key.
void TAppUpdateDownloadDialog::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(Event);
}

// The window goes away through hide() in ExecuteDownload, which sends no close event and so is not
// blocked here.
void TAppUpdateDownloadDialog::closeEvent(QCloseEvent* Event) { Event->ignore(); }

// The result ends with "/" unless it is empty, because callers append file names directly.
std::string TAppUpdateDownloadDialog::DataFolder() const {
  std::string folder = fEnv.DataFolder.empty() ? fSession.AppInfo.DataPath() : fEnv.DataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void TAppUpdateDownloadDialog::Error(const std::string& Text, unsigned Icon) {
  fSession.Messages.ShowMessage(Text, "Upgrade Error", MB_OK | Icon);
}

void TAppUpdateDownloadDialog::ExecuteDownload() {
  // Layout: the bar below the file's label, the two texts below the bar.
  ProgressBar1->setGeometry(8, FileName->geometry().bottom() + 5, 361, 17);
  // QRect's bottom() is top + height - 1, so adding 5 leaves a gap of 4: the file label covers 8
  // to 23, the bar 28 to 44, and this text starts at 49. The speed label ends at 209 + 160 = 369,
  // level with the bar's right edge.
  lblBytesRecieved->setGeometry(8, ProgressBar1->geometry().bottom() + 5, 200, 16);
  lblSpeed->setGeometry(209, lblBytesRecieved->y(), 160, 16);
  setFixedSize(377, lblBytesRecieved->geometry().bottom() + 10);

  DownloadError = false;
  // Cleared so that a second run does not hand over files from the first; the result is reset for
  // the same reason.
  fVerified.clear();
  setResult(QDialog::Rejected);
  fSession.AppInfo.CenterToMainForm(this);
  // show() returns at once, unlike exec(), so the downloads run right below and not from an event
  // loop.
  show();
  ProcessDownloads();
  hide();
}

void TAppUpdateDownloadDialog::ProcessDownloads() {
  // Only files fetched over verified TLS, or from this machine, are ever installed.
  if (!UpgradeDownload::DownloadAllowed(fSession.WebApi.BuildApiUrl(1, "appconfig-update", "GetUpdatePart"))) {
    Error("Upgrades are only downloaded over a secure connection. The upgrade has been aborted.", MB_ICONERROR);
    return;
  }
  std::string dataFolder;
  try {
    dataFolder = DataFolder();
  } catch (const std::exception& e) {
    Error(e.what(), MB_ICONERROR);
    return;
  }
  // The loop counter is the member that GetDownloadData reads, so it must not be changed during a
  // download.
  for (FileCount = 0; FileCount < fUpgradeList.Count(); ++FileCount)
    if (!GetDownloadData()) break;
  if (DownloadError) {
    // One failed file discards the whole set, including those already verified, so a partial
    // upgrade is never handed over.
    UpgradeDownload::DeleteTempFiles(dataFolder);
    return;
  }

  const std::string programFolder = FromQ(QFileInfo(ToQ(fEnv.ExeFile)).absolutePath()) + "/";
  const std::string updater = dataFolder + "TembraUpgrade.exe";
  const std::string iniPath = dataFolder + "TembraUpdate.ini";
  const std::string_view program = fEnv.UpdaterProgram ? fEnv.UpdaterProgram() : std::string_view();
  try {
    // Tested before the INI file and the updater are written, so an installation that cannot be
    // changed gets neither.
    if (!UpgradeDownload::CheckWriteAccess(programFolder))
      throw std::runtime_error("The program folder " + programFolder +
                               " cannot be written to, so the upgrade cannot be applied.");
    if (program.empty()) throw std::runtime_error("The updater program is not part of this build.");
    // The INI file is complete and on the disk before the updater can read it.
    UpgradeDownload::TUpgradeIniFile ini;
    ini.EXEFile = fEnv.ExeFile;
    ini.Files = fVerified;
    UpgradeDownload::WriteUpgradeIni(iniPath, ini);
    UpgradeDownload::WriteUpdaterProgram(updater, program);
  } catch (const std::exception& e) {
    Error(e.what(), MB_ICONERROR);
    return;
  }

  // Files without a version block are remembered at the release the service named.
  if (fEnv.LoadInstalledReleases && fEnv.SaveInstalledReleases) {
    UpgradeOffer::TInstalledReleases releases(fEnv.LoadInstalledReleases());
    bool changed = false;
    for (int i = 0; i < fUpgradeList.Count(); ++i) {
      const std::string staged = dataFolder + UpgradeDownload::StagingName(i);
      // The index i stands for the same upgrade in the list, the staging names and ReleaseIds; the
      // size test covers a ReleaseIds shorter than the list.
      if (static_cast<size_t>(i) < ReleaseIds.size() && !VersionBlock::Read(staged)) {
        // The item's checksum is the staged file's MD5, as DownloadFile has compared the two.
        // TInstalledReleases::Get can therefore recognise the file later.
        releases.Put(fUpgradeList.Items(i)->FileName, fUpgradeList.Items(i)->MD5CheckSum, ReleaseIds[static_cast<size_t>(i)]);
        changed = true;
      }
    }
    if (changed) fEnv.SaveInstalledReleases(releases.ToJsonText());
  }

  std::string error;
  // The path of the INI file is the updater's only argument.
  if (!fEnv.StartProgram || !fEnv.StartProgram(updater, {iniPath}, error)) {
    Error("The updater could not be started: " + error, MB_ICONINFORMATION);
    return;
  }
  // Reached only after a successful start; every earlier return leaves the result at Rejected.
  setResult(QDialog::Accepted);
}

bool TAppUpdateDownloadDialog::GetDownloadData() {
  const TUpgradeItem& item = *fUpgradeList.Items(FileCount);
  // FileCount starts at zero, so the first of three files fills the pattern with 1 and 3.
  setWindowTitle(ToQ(FormatText(FromQ(CaptionText), {int64_t{FileCount + 1}, int64_t{fUpgradeList.Count()}})));
  // Filled from the saved pattern, since the label itself holds the previous file's title by now.
  FileName->setText(ToQ(FormatText(FromQ(DownloadText), {item.Title})));
  QCoreApplication::processEvents();
  ProgressBar1->setRange(0, std::max(item.FileSize, 0));
  ProgressBar1->setValue(0);
  // Restarted for each file, so the speed is that file's average and not that of the whole run.
  TimeStart.start();

  // A staging name of our own: the service's file name never becomes a path here.
  const std::string staged = DataFolder() + UpgradeDownload::StagingName(FileCount);
  // An empty optional means the request failed; an empty string means it succeeded without usable
  // bytes. DownloadFile stops on both but adds a message only for the second.
  const auto fetch = [this](int32_t id, int64_t offset) -> std::optional<std::string> {
    std::optional<std::string> part;
    auto request = fSession.WebApi.CreateApiCall(1, "appconfig-update", "GetUpdatePart", rtGet);
    request->SetRequestParam("fileId", id);
    request->SetRequestParam("fileOffset", offset);
    request->OnSuccessInline = [&part](THttpDataRequest&, TJson* reply) {
      part = std::string();
      if (!reply) return;
      // Text that is no base64 counts as an empty part.
      if (auto bytes = Base64DecodeStrict(Json::Str(*reply, "partData"))) part = std::move(*bytes);
    };
    // The handler writes to the local variable part by reference, so this relies on the handler
    // having run by the time CallApi returns.
    request->CallApi();
    return part;
  };
  // The bar is set first because UpdateProgressLabels takes its numbers from it. Processing events
  // then lets the window repaint between parts.
  const auto progress = [this](int64_t position) {
    ProgressBar1->setValue(static_cast<int>(std::min<int64_t>(position, ProgressBar1->maximum())));
    UpdateProgressLabels();
    QCoreApplication::processEvents();
  };
  const auto result = UpgradeDownload::DownloadFile(item, staged, fetch, progress);
  if (!result.Ok) {
    DownloadError = true;
    if (!result.Message.empty()) Error(result.Message, MB_ICONERROR);
    return false;
  }
  // Only verified files get here. The target stays the relative name from the service, while the
  // source is the full staging path.
  fVerified.push_back({staged, item.FileName});
  return true;
}

void TAppUpdateDownloadDialog::UpdateProgressLabels() {
  const char separator = QLocale().decimalPoint().at(0).toLatin1();
  // Both texts read the bar's value, so they agree with what it shows; the timer started in
  // GetDownloadData supplies the time.
  lblSpeed->setText(ToQ(UpgradeDownload::SpeedText(ProgressBar1->value(), static_cast<uint32_t>(TimeStart.elapsed()))));
  // toLatin1 gives 0 for a decimal sign outside Latin-1, and '.' is used then.
  lblBytesRecieved->setText(
      ToQ(UpgradeDownload::BytesText(ProgressBar1->value(), ProgressBar1->maximum(), separator ? separator : '.')));
  // repaint draws at once instead of waiting for the event loop.
  lblSpeed->repaint();
  lblBytesRecieved->repaint();
}
