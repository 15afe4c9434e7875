#pragma once
// "Downloading Updates (%d / %d)": fetches the chosen upgrades part by part, checks each
// against its MD5, writes "TembraUpdate.ini", writes the updater into the data folder and
// starts it. The work itself is cls_UpgradeDownload; this dialog shows it.

#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_UpgradeDownload.h"

class QLabel;
class QProgressBar;
struct TSessionContext;

// Where an upgrade goes and how the updater is started; the desktop values by default, tests
// put their own folders and starter in.
struct TUpgradeEnvironment {
  std::string ExeFile;       // the running client
  std::string DataFolder;    // ends with "/"; empty: AppInfo.DataPath()
  bool IncludeBetas = false;
  std::function<std::string_view()> UpdaterProgram;
  // Starts Program with Arguments (no shell); false with a reason when it could not.
  std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error)>
      StartProgram;
  // The installed release of files without a version block (TInstalledReleases text).
  std::function<std::string()> LoadInstalledReleases;
  std::function<void(const std::string&)> SaveInstalledReleases;

  static TUpgradeEnvironment Desktop();
};

class TAppUpdateDownloadDialog : public QDialog {
  Q_OBJECT
 public:
  TAppUpdateDownloadDialog(TSessionContext& Session, TUpgradeEnvironment Environment, QWidget* Parent = nullptr);
  ~TAppUpdateDownloadDialog() override;

  QLabel* FileName = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* lblBytesRecieved = nullptr;
  QLabel* lblSpeed = nullptr;

  TUpgradeList& UpgradeList() { return fUpgradeList; }
  // The releases of the chosen entries, by index of UpgradeList, for files without a version
  // block (remembered once the updater has been started).
  std::vector<int64_t> ReleaseIds;

  // Shows the dialog, downloads, hands off; result() is Accepted when the updater was started.
  void ExecuteDownload();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FormCreate();
  bool GetDownloadData();
  void ProcessDownloads();
  void UpdateProgressLabels();
  std::string DataFolder() const;
  void Error(const std::string& Text, unsigned Icon);

  TSessionContext& fSession;
  TUpgradeEnvironment fEnv;
  TUpgradeList fUpgradeList;
  QString CaptionText;
  QString DownloadText;
  int FileCount = -1;
  bool DownloadError = false;
  QElapsedTimer TimeStart;
  std::vector<UpgradeDownload::TUpgradeIniFile::TEntry> fVerified;
};
