#pragma once
// One asset, opened from a report: a header with its registration number, description and
// place, the grid of every inspection report of it, and the documents kept with it. Users open
// a report, open or delete a document, or attach files by dropping them onto the screen. A
// report list screen of module "history".

#include <QListWidgetItem>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cls_DocumentLimits.h"
#include "cls_Json.h"
#include "fam_ReportListScreen.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;

// One document of the list.
struct TFileInfo {
  std::string DocGuid = "00000000-0000-0000-0000-000000000000";
  bool IsLink = false;
  // A link's full path; a stored document's file name.
  std::string FileUnc;
  int64_t FileSize = 0;

  TJson ToJson() const;
};

// A document-list item; it owns its document's data.
class TDocumentItem : public QListWidgetItem {
 public:
  TDocumentItem(const QIcon& Icon, const QString& Caption, TFileInfo Info);
  TFileInfo Info;
};

class TAssetHistory : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TAssetHistory(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TAssetHistory() override;

  void Hide() override;
  void Show() override;
  void MergeToolbars() override;
  void OpenQueries() override;
  void SetReportId(const std::string& Value) override;
  // Changes of a report's fields leave the history as it is.
  void FieldChanged(const std::vector<std::string>& Names) override;

  std::string ReportGuid;
  std::string KavlinGuid;
  TKavlinJsonDataSource* GridDataSource = nullptr;
  TcxKavlinGridTableView* DataView = nullptr;

  QSplitter* Splitter1 = nullptr;
  QWidget* Panel1 = nullptr;
  QFrame* Bevel1 = nullptr;
  QLabel* RegNo = nullptr;
  QLabel* Description = nullptr;
  QLabel* Company = nullptr;
  QLabel* Works = nullptr;
  QLabel* PlantBlock = nullptr;
  QLabel* UnitBlock = nullptr;
  QLabel* Location = nullptr;
  QSplitter* Panel2 = nullptr;
  QListWidget* DocumentList = nullptr;
  QMenu* DisplayStyle = nullptr;
  QAction* LargeIcons1 = nullptr;
  QAction* SmallIcons1 = nullptr;
  QAction* DeleteDocument1 = nullptr;

  // The largest file the service stores; a bigger one is refused before it is read.
  static constexpr int64_t kMaxStoredDocumentBytes = DocumentLimits::MaxStoredDocumentSize;

  // The header's description: at most 70 characters, else its first 70 and "...".
  static std::string ShortDescription(const std::string& Text);
  // The extension of a file name or path, from the last point of its last part on (".pdf");
  // empty when that part has no point.
  static std::string ExtractFileExt(const std::string& FileName);

  void FillDocumentList(const TJson* Documents);
  void ClearDocumentList();
  // The index of the extension's icon among the list's icons.
  int32_t GetFileIconIndex(const std::string& Extension);
  const std::vector<QIcon>& FileIcons() const { return fIcons; }
  // The selected document; nullptr when none is.
  TDocumentItem* SelectedDocument() const;

  void Panel1Resize();
  void LargeIcons1Click();
  void SmallIcons1Click();
  void DeleteDocument1Click();
  void DocumentListDblClick();
  std::string GetListTitle() const override { return "Asset History"; }

  // Offers each dropped file for upload, one after the other.
  void WMDropFiles(const QStringList& Files);
  bool AcceptingDrops() const { return fAcceptingDrops; }

 protected:
  void DataParams(THttpDataRequest& Request) override;
  void DataRead(const TJson& Reply) override;
  std::string PrintTitle() const override { return {}; }

  // Opening a document: a link through the shell-open layer, a stored one downloaded first.
  void OpenLinkDocument(const TFileInfo& Info);
  void OpenStoredDocument(const TFileInfo& Info, const QString& Caption);

  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Adds one document object of a reply; false when it is not one.
  bool AddDocument(const TJson& Document);
  // Uploads one dropped file; reports what keeps it from being sent.
  void UploadDocument(const QString& Path, const QString& DocDesc, bool Stored);
  void RefuseWithoutAsset(const char* What);
  static QStringList DroppedFiles(const QDropEvent& Event);

  bool fAcceptingDrops = false;
  std::vector<QIcon> fIcons;
  std::map<std::string, int32_t> fIconIndex;  // by lower-case extension
};
