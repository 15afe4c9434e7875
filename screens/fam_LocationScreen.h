#pragma once
// The user's policies with their clients and, below, the focused policy's sites, each row with
// its number of overdue inspections, outstanding repairs and items not available; the reports
// behind those numbers for the focused policy or site on three tabs of the lower grid. A report
// list screen of module "location" whose report lists load when a location row gets the focus.

#include <QPageLayout>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fam_ReportListScreen.h"

class QPrinter;
class QSplitter;

class TLocationScreen : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TLocationScreen(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TLocationScreen() override;

  void OpenQueries() override;
  void FieldChanged(const std::vector<std::string>& Names) override;

  // The location row whose reports the lower grid shows, kept as its values so that it
  // survives a reload of the location lists.
  enum class TLocationLevel { None, Policy, Site };
  struct TLocationRow {
    TLocationLevel Level = TLocationLevel::None;
    std::string Policy;      // the row's "policy" (a site's: its policy row's)
    std::string PolicyOnly;  // a site's "policyOnly"
    std::string LocationId;  // a site's "locationId"
    bool operator==(const TLocationRow&) const = default;
  };
  TLocationRow SavedRecord;

  // What "GetLocationDetails" is sent for a row: a policy its "policy"; a site "policy" from
  // its "policyOnly", and its "locationId".
  static std::vector<std::pair<std::string, std::string>> LocationParams(const TLocationRow& Row);
  // The tab captions from the row counts and the user's settings.
  static std::string OverdueCaption(int Count, int SlackPeriod);
  static std::string ActionsCaption(int Count, int DefectLevel);
  static std::string NotAvailableCaption(int Count);

  void FillLocations();
  void FillOverdueData();
  // The focus rule of both location views.
  void cxGrid1DBTableView1FocusedRecordChanged(TcxKavlinGridTableView& View);

  QWidget* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  TcxKavlinGrid* cxGrid2 = nullptr;         // the policies
  TcxKavlinGrid* cxGrid2Sites = nullptr;    // the focused policy's sites
  TcxKavlinGridLevel* cxLevelLocations = nullptr;
  TcxKavlinGridLevel* cxLevelSubLocations = nullptr;
  TKavlinJsonDataSource* DVLocationsSource = nullptr;
  TcxKavlinGridTableView* DVLocations = nullptr;
  TKavlinJsonDataSource* DVSubLocationsSource = nullptr;
  TcxKavlinGridTableView* DVSubLocations = nullptr;
  TKavlinJsonDataSource* DVOverduesSource = nullptr;
  TcxKavlinGridTableView* DVOverdues = nullptr;
  TKavlinJsonDataSource* DVActionsSource = nullptr;
  TcxKavlinGridTableView* DVActions = nullptr;
  TKavlinJsonDataSource* DVNotAvailableSource = nullptr;
  TcxKavlinGridTableView* DVNotAvailable = nullptr;
  TcxKavlinGridLevel* cxGrid1Level1 = nullptr;
  TcxKavlinGridLevel* cxGrid1Level2 = nullptr;
  TcxKavlinGridLevel* cxGrid1Level3 = nullptr;

  // What the print commands offer.
  enum class TPrintTarget { None, LocationList, ReportList };
  // Asks which list to print, preview or set up (Question names the command); None when the
  // user cancels. The print selection dialog unless set otherwise.
  std::function<TPrintTarget(const QString& Question)> AskPrintTarget;
  // The printer "Report List" prints to at once: the system's default unless this sets it
  // up otherwise (tests print into files).
  std::function<void(QPrinter&)> DirectPrinterSetup;
  QPageLayout LocationPageLayout() const { return fLocationLayout; }

 protected:
  void ScreenMessage(TMessageEvent& Message) override;
  void ReloadForRefresh() override;

 private:
  void PrintCommand(TPrintKind Kind);
  void PrintView(TcxKavlinGridTableView& View, QPageLayout& Layout, TPrintKind Kind, bool WithDialog);
  void ResetTabCaptions();
  void SetTabCaptions();
  // Focuses the saved row again after the location lists reloaded; false when it is gone.
  bool RefocusSavedRecord();
  TLocationRow RowOf(TcxKavlinGridTableView& View) const;
  QPageLayout fLocationLayout;
};
