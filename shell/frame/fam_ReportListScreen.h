#pragma once
// The frame every screen that lists reports in grids derives from (Today, Alerts, the
// date, graph, location and history lists, Search). A screen describes its lists once
// (module, grid and item keys, key path, level, view) and adds its own settings, parameters
// and captions through the hooks below; the rest is the same on every list screen:
// configuration load and save, the data load, the menu update, refresh keeping the focused
// row, printing, the PDF callback, the report, batch and grid actions and the toolbars.

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cls_GridHelper.h"
#include "cls_HttpDataRequest.h"
#include "cls_Json.h"
#include "fam_BrindorScreenBase.h"

class QAction;
class QMenu;
class TBarManager;
class TBarToolbar;
class TKavlinJsonDataSource;
class TcxKavlinGrid;
class TcxKavlinGridLevel;
class TcxKavlinGridTableView;


// One list of a screen.
struct TReportListDescriptor {
  std::string Level;       // the grid level, "levelOverdue"
  QString Caption;         // the level's designed caption (its tab)
  std::string View;        // the designed view the grid view replaces, "cxGrid1Overdues"
  std::string GridKey;     // its column configuration in the module's settings, "gridOverdue"
  std::string ItemKey;     // its rows in the data reply, "overdueReports"
  std::string KeyPath = "reportGuid";
  std::string Popup = "GridPopupMenu";  // the view's popup menu
};

struct TReportListScreenDescriptor {
  std::string Caption;   // the screen's caption and its ribbon tab
  std::string Module;    // web-API module
  std::string DataFunction;
  THttpRequestType DataVerb = rtGet;
  // Optional items of the data load: the re-entry guard, emptying the views first, the
  // query cursor while it runs.
  bool GuardedLoad = false;
  bool EmptyViews = false;
  bool QueryCursor = false;
  // Clear Sort selects the focused row again, so the row the user was on stays the selected one.
  bool ClearSortReselectsFocusedRow = false;
  std::vector<TReportListDescriptor> Lists;
  // The screen's own bars (name, caption), made before "Report Actions" and "Grid Actions".
  std::vector<std::pair<QString, QString>> OwnBars;
};

// What the menu update enables from the selection of the active view.
struct TListMenuState {
  bool Reports = false;  // "Display Report" and "Asset History": exactly one data row
  bool Batch = false;    // the batch items: one data row, or two or more rows of any kind
  bool operator==(const TListMenuState&) const = default;
};
TListMenuState ListMenuState(int SelectedRows, bool FocusedIsGroup);

class TReportListScreen : public TBrindorScreenBase {
  Q_OBJECT
 public:
  ~TReportListScreen() override;

  void MergeToolbars() override;
  void FieldChanged(const std::vector<std::string>& Names) override;

  const TReportListScreenDescriptor& Descriptor() const { return fDesc; }
  TcxKavlinGrid* cxGrid1 = nullptr;
  // Per list, in the descriptor's order.
  int ListCount() const { return static_cast<int>(fViews.size()); }
  TcxKavlinGridTableView* ListView(int Index) const { return fViews.at(static_cast<size_t>(Index)); }
  TKavlinJsonDataSource* ListSource(int Index) const { return fSources.at(static_cast<size_t>(Index)); }
  TcxKavlinGridLevel* ListLevel(int Index) const { return fLevels.at(static_cast<size_t>(Index)); }
  QMenu* ListPopup(int Index) const { return fPopups.at(static_cast<size_t>(Index)); }
  TcxKavlinGridTableView* ActiveView() const;
  int ActiveList() const;

  // Steps G, S, L and R.
  void ConfigGetFromServer();
  void ConfigSaveToServer(bool TriggerRefresh);
  void LoadData();
  void RefreshData(intptr_t WParam = 0);
  // Step U.
  void UpdateMenus();
  // The print title, e-mail subject and proposed file name of the lists.
  virtual std::string GetListTitle() const;
  // Step F: the active list as a PDF file, made by "Orvex Report" for the signed-on user.
  // Layout: the export's snapshot when called for a list export; none prints the view as shown.
  bool SaveGridAsPDF(const std::string& FileName, const TGridExportLayout* Layout = nullptr);
  TOnStringDataEvent ListPdfCallBack();
  void RunExport(const std::function<void()>& Export);
  // The page setup the screen's printing keeps between prints.
  QPageLayout PageLayout() const { return fPageLayout; }

  // The bars and items every list screen has.
  TBarManager* BMScreen = nullptr;
  TBarToolbar* BarReportActions = nullptr;
  TBarToolbar* BarGridActions = nullptr;
  QAction* mnu_ReportShow = nullptr;
  QAction* mnu_BatchPrint = nullptr;
  QAction* mnu_BatchEMail = nullptr;
  QAction* mnu_BatchExport = nullptr;
  QAction* mnu_AssetHistory = nullptr;
  QAction* mnu_GridActions = nullptr;  // the "Grid Actions" sub-menu
  QAction* mnu_GridClearSort = nullptr;
  QAction* mnu_GridCollapseAll = nullptr;
  QAction* mnu_GridExpandAll = nullptr;
  QAction* mnu_GridEditDisplayedData = nullptr;
  QAction* mnu_GridEMailTo = nullptr;
  QAction* mnu_GridSaveToFile = nullptr;

  // The menu-item handlers (steps A, B, D).
  void mnu_ReportShowClick();
  void mnu_AssetHistoryClick();
  void mnu_BatchPrintClick();
  void mnu_BatchEMailClick();
  void mnu_BatchExportClick();
  virtual void mnu_GridClearSortClick();
  void mnu_GridCollapseAllClick();
  void mnu_GridExpandAllClick();
  void mnu_GridEditDisplayedDataClick();
  void mnu_GridEMailToClick();
  void mnu_GridSaveToFileClick();
  void ViewDblClick(TcxKavlinGridTableView& View);

 protected:
  // Step C up to the configuration load: the grid, its levels and views with their data
  // sources, the bars, items and popups. The descendant adds its own controls and then calls
  // ConfigGetFromServer (and, when it loads itself, its data load).
  TReportListScreen(TSessionContext& ASession, TReportListScreenDescriptor ADescriptor, QWidget* AOwner);

  // A new item: named, captioned, its hint the caption.
  QAction* NewAction(const char* Name, const QString& Caption, const char* Icon);

  // Hooks of the steps.
  virtual void ConfigParams(THttpDataRequest&) {}
  virtual void ConfigRead(const TJson&) {}
  virtual void ConfigCompleted() {}
  virtual void SaveParams(THttpDataRequest&) {}
  virtual void SaveSucceeded() {}
  virtual void SaveCompleted() {}
  virtual void DataParams(THttpDataRequest&) {}
  virtual void DataRead(const TJson&) {}
  virtual void DataLoaded() {}
  // The screen's own selection-bound items, after the report and batch items.
  virtual void UpdateOwnMenus(const TListMenuState&) {}
  // Step L in its three parts around the request: the views opened for the load, the reply
  // read into them, and the completion.
  void BeginDataLoad();
  void DataReply(TJson* Reply);
  void EndDataLoad();
  // Step R's reload: the data load unless the screen says otherwise.
  virtual void ReloadForRefresh() { LoadData(); }
  // The title printed over the list; a screen may print its list untitled.
  virtual std::string PrintTitle() const { return GetListTitle(); }

  void ScreenMessage(TMessageEvent& Message) override;
  QMenu* GridActionsMenu() const { return fGridActionsMenu; }
  void SetPageLayout(const QPageLayout& Layout) { fPageLayout = Layout; }
  // A message box through the main window's message service.
  int ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags);

  // Step P on the active list, titled Title (none: the list title).
  enum class TPrintKind { Print, Preview, PageSetup };
  void PrintGrid(TPrintKind Kind, const std::optional<std::string>& Title = std::nullopt);

 private:
  void ReportAction(TBrindorScreenCode Screen);
  std::string FocusedGuid(TcxKavlinGridTableView& View) const;

  TReportListScreenDescriptor fDesc;
  std::vector<TcxKavlinGridTableView*> fViews;
  std::vector<TKavlinJsonDataSource*> fSources;
  std::vector<TcxKavlinGridLevel*> fLevels;
  std::vector<QMenu*> fPopups;
  QMenu* fGridActionsMenu = nullptr;
  QPageLayout fPageLayout;
};
