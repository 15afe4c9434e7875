#pragma once
// The reports that need action, on three tabs of one grid: overdue inspections, outstanding
// repairs (at a threshold the user picks) and items not available. Users with the matching
// role clear selected items or whole lists on the service. A report list screen of module
// "alerts".

#include <string>
#include <vector>

#include "fam_ReportListScreen.h"

class TBarComboAction;

class TAlertScreen : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TAlertScreen(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TAlertScreen() override;

  void Show() override;
  void OpenQueries() override;
  void FieldChanged(const std::vector<std::string>& Names) override;

  TcxKavlinGridTableView* GridOverdue = nullptr;
  TKavlinJsonDataSource* GridOverdueSource = nullptr;
  TcxKavlinGridTableView* GridActions = nullptr;
  TKavlinJsonDataSource* GridActionsSource = nullptr;
  TcxKavlinGridTableView* GridNotAvailable = nullptr;
  TKavlinJsonDataSource* GridNotAvailableSource = nullptr;
  TcxKavlinGridLevel* levelOverdue = nullptr;
  TcxKavlinGridLevel* levelActions = nullptr;
  TcxKavlinGridLevel* levelNotAvailable = nullptr;

  TBarToolbar* BMAlertsOverdueBar = nullptr;
  TBarToolbar* BMAlertsReapirBar = nullptr;
  TBarToolbar* BMAlertsNABar = nullptr;
  TBarComboAction* comboRepairThreshold = nullptr;
  QAction* mnu_OverdueClearSelected = nullptr;
  QAction* mnu_OverdueClearAll = nullptr;
  QAction* mnu_ActionsClearSelected = nullptr;
  QAction* mnu_ActionsClearAll = nullptr;
  QAction* mnu_NotAvailableClearSelected = nullptr;
  QAction* mnu_NotAvailableClearAll = nullptr;
  QMenu* mnu_OverdueSubMenu = nullptr;
  QMenu* mnu_RepairActionsSubMenu = nullptr;
  QMenu* mnuNotAvailableActions = nullptr;
  QMenu* mnu_ReportSubMenu = nullptr;

  void cxGrid1ActiveTabChanged(TcxKavlinGridLevel* ALevel);
  void comboRepairThresholdPropertiesChange(const QString& Text);
  void mnu_OverdueClearAllClick();
  void mnu_OverdueClearSelectedClick();
  void mnu_ActionsClearAllClick();
  void mnu_ActionsClearSelectedClick();
  void mnu_NotAvailableClearAllClick();
  void mnu_NotAvailableClearSelectedClick();

  // The repair threshold's combo item and the actions tab's caption for a defect level.
  static QString ThresholdItem(int32_t DefectLevel);
  static const char* ActionsCaption(int32_t DefectLevel);
  // The distinct report ids of the view's selected data rows, in selection order; rows
  // without a whole-number "reportId" are skipped.
  static std::vector<int64_t> SelectedReportIds(const TcxKavlinGridTableView& View);

 protected:
  void ConfigRead(const TJson& Reply) override;
  void ConfigCompleted() override { ShowThreshold(); }
  void SaveParams(THttpDataRequest& Request) override;
  void SaveCompleted() override { ShowThreshold(); }
  void DataLoaded() override;
  void UpdateOwnMenus(const TListMenuState& State) override;

 private:
  enum TList { listOverdue, listActions, listNotAvailable };
  void ShowThreshold();
  void ClearAll(TList List);
  void ClearSelected(TList List);
  // Sends one clear call; true when it succeeded.
  bool SendClear(const std::string& Function, const TJson* IdList);
};
