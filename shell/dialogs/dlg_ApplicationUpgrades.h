#pragma once
// "Application Upgrades": the service's newer releases of the client's files, a check box
// each, their release notes, and Apply, which hands the chosen ones to the download dialog.

#include <QDialog>
#include <QTextBrowser>
#include <cstdint>
#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_UpgradeOffer.h"
#include "dlg_AppUpdateDownload.h"

class QLabel;
class QPushButton;
class QTableWidget;
struct TSessionContext;

// Shows service-supplied HTML: follows no link and loads no resource.
class TReleaseNotesBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TReleaseNotesBrowser(QWidget* Parent = nullptr);
  QVariant loadResource(int Type, const QUrl& Name) override;
  // How many resources the notes asked for (none is ever loaded).
  int ResourcesRefused = 0;
};

class TAppUpgradeReleaseNotes : public QDialog {
  Q_OBJECT
 public:
  TAppUpgradeReleaseNotes(TSessionContext& Session, QWidget* Parent = nullptr);
  TReleaseNotesBrowser* HTMLViewer1 = nullptr;
  // Puts Data into the viewer as HTML, then shows the dialog modally (unless NoModal).
  void ShowNotes(const std::string& Data, bool NoModal = false);

 private:
  TSessionContext& fSession;
};

class TApplicationUpgrades : public QDialog {
  Q_OBJECT
 public:
  TApplicationUpgrades(TSessionContext& Session, TUpgradeEnvironment Environment, QWidget* Parent = nullptr);
  ~TApplicationUpgrades() override;

  QLabel* lblUpgrades = nullptr;
  QLabel* lblInsecure = nullptr;
  QTableWidget* ViewUpgrade = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* btnCancel = nullptr;
  TAppUpgradeReleaseNotes* NotesDialog = nullptr;

  // The grid's columns.
  enum { ViewUpgradeSelected, ViewUpgradeProgram, ViewUpgradeVersion, ViewUpgradeReleaseDate, ViewUpgradeNotes,
         ViewUpgradeFileSize, ColumnCount };

  // Fills the offer from the version entries and shows it modally when there is something to
  // offer; true when the updater has been started. Never throws.
  bool CheckForUpdates(const TJson* VersionData, bool ManualCheck);
  // Tests look at the offer without showing it.
  const std::vector<TUpgradeOfferRow>& Rows() const { return fRows; }
  // The offer without the modal showing (CheckForUpdates' first steps).
  void FillOffer(const TJson* VersionData);

  // The local release of a file: its version block's, else the one remembered for it.
  int64_t GetFileReleaseId(const std::filesystem::path& File) const;

  void btnApplyClick();
  void UpdateApplyButton();
  void ViewUpgradeNotesPropertiesButtonClick(int Row);

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FormResize();
  bool DownloadsAllowed() const;

  TSessionContext& fSession;
  TUpgradeEnvironment fEnv;
  std::vector<TUpgradeOfferRow> fRows;
  UpgradeOffer::TInstalledReleases fInstalled;
};
