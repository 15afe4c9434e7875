#pragma once
// "Search": the user picks a report type, builds criteria for it in the criteria editor and
// runs the search on the service; the matching reports are listed in a grid that behaves like
// every report list. The report types and their searchable fields come from the data filter's
// search settings; the "Current Reports Only" choice and the grid's layout are kept by the
// service per report type. A report list screen of module "search".

#include <QLabel>
#include <cstdint>
#include <string>

#include "fam_ReportListScreen.h"

class QAction;
class TSearchCriteriaEntry;

class TSearchScreen : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TSearchScreen(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TSearchScreen() override;

  void Show() override;

  // The report type whose settings, fields and results the screen holds; -1 before the first.
  int32_t CurrentModule = -1;
  TSearchCriteriaEntry* SearchFrame = nullptr;
  QLabel* PanelMatchCount = nullptr;
  TcxKavlinGridTableView* DataView = nullptr;
  TKavlinJsonDataSource* GridDataSource = nullptr;
  TBarToolbar* BMSearchOptions = nullptr;
  QAction* chkCurrentReports = nullptr;

  // Search Now, and Enter in a criteria value.
  void SearchFrameRunSearch();
  void SearchFrameCategoryChange();
  std::string GetListTitle() const override { return "Search Results"; }
  // True while a search waits for its reply.
  bool Searching() const { return fSearching; }

  static constexpr const char* NoSettingsText =
      "The report types could not be loaded from the service, so there is nothing to search yet. "
      "Please log on again to load them.";

 protected:
  void ConfigParams(THttpDataRequest& Request) override;
  void ConfigRead(const TJson& Reply) override;
  void SaveParams(THttpDataRequest& Request) override;
  void DataParams(THttpDataRequest& Request) override;
  void DataLoaded() override;
  void ReloadForRefresh() override { RunSearch(false); }
  void ScreenMessage(TMessageEvent& Message) override;
  // The old results go, with their rows: nothing of another search or report type stays shown.
  void EmptyResults();

 private:
  // The search; without a report type it sends nothing and, when the user asked, says why.
  void RunSearch(bool UserStarted);
  void ShowMatchCount(int Count);
  const TJson& SearchSettings() const;

  bool fSearching = false;
};
