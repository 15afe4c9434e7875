/*
 * Runs report searches on the service and shows the matches in the grid that the base report list
 * screen provides. Choosing a report type saves the settings of the old one, empties the results
 * and loads the new one's settings and fields. A search empties the results too, then calls
 * LoadData, with DataParams supplying the request's parameters and DataLoaded showing the count.
 * CurrentModule ties these steps together: the parameter methods send it as categoryCode, and
 * while it is -1 no search is sent.
 */
#include "fam_SearchScreen.h"

#include <QAction>
#include <QFont>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "cls_GridHelper.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "cls_SearchSettings.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"
#include "frame_SearchEntry.h"
#include "iface_DataFilter.h"
#include "iface_MessageService.h"

namespace {

// Describes the screen to the base class. The constructor fetches the view and the source by list
// index 0 and the toolbar by the name "BMSearchOptions", so the entries here and those lookups
// have to agree.
TReportListScreenDescriptor SearchDescriptor() {
  TReportListScreenDescriptor d;
  d.ClearSortReselectsFocusedRow = true;
  d.Caption = "Search";
  d.Module = "search";
  d.DataFunction = "RunSearchQuery";
  d.DataVerb = rtPost;
  d.Lists = {{"cxGrid1Level1", QString(), "cxGrid1TableView1", "gridResults", "searchResults", "reportGuid",
              "GridPopupMenu"}};
  d.OwnBars = {{QStringLiteral("BMSearchOptions"), QStringLiteral("Search Options")}};
  return d;
}

constexpr int kSearchFrameHeight = 185;
constexpr int kMatchPanelHeight = 21;

}  // namespace

TSearchScreen::TSearchScreen(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, SearchDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TSearchScreen"));
  DataView = ListView(0);
  GridDataSource = ListSource(0);
  CurrentModule = -1;

  BMSearchOptions = BMScreen->FindToolbar(QStringLiteral("BMSearchOptions"));
  chkCurrentReports = new TBarCheckAction(QStringLiteral("Current Reports Only"), this);
  chkCurrentReports->setObjectName(QStringLiteral("chkCurrentReports"));
  chkCurrentReports->setStatusTip(QStringLiteral("Current Reports Only"));
  // The starting choice, until ConfigRead finds a stored one.
  chkCurrentReports->setChecked(true);
  BMSearchOptions->AddItem(chkCurrentReports);

  SearchFrame = new TSearchCriteriaEntry(this);
  SearchFrame->setObjectName(QStringLiteral("SearchFrame"));
  SearchFrame->setFixedHeight(kSearchFrameHeight);
  SearchFrame->SetSearchNowVisible(true);
  SearchFrame->SetCategoryVisible(true);
  SearchFrame->SetMessageService(&Session.Messages);
  SearchFrame->SetAppInfo(&Session.AppInfo);
  SearchFrame->CaptionData().BeginUpdate();
  SearchFrame->CaptionData().SetCategory("Report Type");
  SearchFrame->CaptionData().EndUpdate();

  PanelMatchCount = new QLabel(QStringLiteral("Search Results"), this);
  PanelMatchCount->setObjectName(QStringLiteral("PanelMatchCount"));
  PanelMatchCount->setAlignment(Qt::AlignCenter);
  PanelMatchCount->setFont(QFont(QStringLiteral("Times New Roman"), 12, QFont::Bold));
  PanelMatchCount->setMinimumHeight(kMatchPanelHeight);
  PanelMatchCount->setFrameShape(QFrame::Panel);
  PanelMatchCount->setFrameShadow(QFrame::Raised);
  cxGrid1->setFont(QFont(QStringLiteral("Arial"), 9));

  // Both widgets go in at the grid's current index, so the second lands between the first and the
  // grid. With the grid at index 2, the frame takes 2, the panel takes 3 and the grid ends at 4.
  FrameLayout()->insertWidget(FrameLayout()->indexOf(cxGrid1), SearchFrame);
  FrameLayout()->insertWidget(FrameLayout()->indexOf(cxGrid1), PanelMatchCount);

  // Set before the report types are added, so that selecting the first one below already reaches
  // SearchFrameCategoryChange.
  SearchFrame->OnRunSearch = [this](TSearchCriteriaEntry*) { SearchFrameRunSearch(); };
  SearchFrame->OnCategoryChange = [this](TSearchCriteriaEntry*) { SearchFrameCategoryChange(); };

  // The report types; choosing the first loads its settings and fields. Without settings
  // there is no report type, and nothing is asked of the service.
  AddModuleCategories(*SearchFrame, SearchSettings());
  SearchFrame->CategorySelectItem(0);
}

TSearchScreen::~TSearchScreen() {
  // Both callbacks capture this, and the frame, a child widget, is destroyed only after this
  // destructor has finished.
  SearchFrame->OnRunSearch = nullptr;
  SearchFrame->OnCategoryChange = nullptr;
}

const TJson& TSearchScreen::SearchSettings() const {
  // Static because the method returns a reference, which has to stay valid after the call.
  static const TJson none;
  return Session.DataFilter ? Session.DataFilter->SearchSettings() : none;
}

void TSearchScreen::Show() {
  TReportListScreen::Show();
  if (SearchFrame->SearchCriteria().Count() == 0) SearchFrame->NewSearch();
}

// ---- settings per report type ----

void TSearchScreen::ConfigParams(THttpDataRequest& Request) {
  Request.SetRequestParam("categoryCode", static_cast<int>(CurrentModule));
}

void TSearchScreen::ConfigRead(const TJson& Reply) {
  const auto it = Reply.find("currentReportsOnly");
  // A missing or non-boolean value leaves the box alone, so the choice made for the previous
  // report type carries over.
  if (it != Reply.end() && it->is_boolean()) chkCurrentReports->setChecked(it->get<bool>());
}

void TSearchScreen::SaveParams(THttpDataRequest& Request) {
  Request.SetRequestParam("categoryCode", static_cast<int>(CurrentModule));
  Request.SetRequestParam("currentReportsOnly", chkCurrentReports->isChecked());
}

void TSearchScreen::SearchFrameCategoryChange() {
  const QVariant selected = SearchFrame->CategoryGetSelectedObject();
  // No report type chosen: none is made up.
  if (!selected.isValid()) return;
  const int32_t code = selected.toInt();
  // Without this check, picking the current type again would throw its results away and reload
  // everything.
  if (code == CurrentModule) return;
  Session.AppInfo.ShowHourGlassCursor();
  // Has to run while CurrentModule still names the old type, because SaveParams sends that code.
  // On the first choice there is no old type to save for.
  if (CurrentModule != -1) ConfigSaveToServer(false);
  EmptyResults();
  CurrentModule = code;
  // ConfigParams sends CurrentModule, so the new code must be stored by now.
  ConfigGetFromServer();
  LoadModuleFields(SearchFrame->SearchFields(), SearchSettings(), code);
  Session.AppInfo.ShowDefaultCursor();
}

// ---- the search ----

void TSearchScreen::SearchFrameRunSearch() { RunSearch(true); }

void TSearchScreen::RunSearch(bool UserStarted) {
  // One search at a time: another started while the reply is awaited is dropped.
  if (fSearching) return;
  if (CurrentModule == -1) {
    // ReloadForRefresh passes false, so a refresh without a report type ends silently.
    if (UserStarted) ShowMessage(NoSettingsText, "Search", MB_OK | MB_ICONWARNING);
    return;
  }
  // Marks the search as running for the rest of this call, including the wait inside LoadData.
  TReentryGuard guard(fSearching);
  EmptyResults();
  Session.AppInfo.ShowHourGlassCursor();
  LoadData();
  Session.AppInfo.ShowDefaultCursor();
}

void TSearchScreen::DataParams(THttpDataRequest& Request) {
  Request.SetRequestParam("categoryCode", static_cast<int>(CurrentModule));
  Request.SetRequestParam("currentReportsOnly", chkCurrentReports->isChecked());
  Request.SetRequestParam("searchCritera", SearchFrame->SearchCriteria().SaveAsJson());
}

void TSearchScreen::DataLoaded() { ShowMatchCount(DataView->RecordCount()); }

void TSearchScreen::EmptyResults() {
  // The source is emptied, not only the view: a failed search must not bring the old rows back.
  std::shared_ptr<TJson> rows = GridDataSource->ReleaseData();
  ShowMatchCount(0);
  // Freeing 100,000 rows takes a good part of a second. The event loop does it next, which is
  // while the request that follows waits for its reply.
  if (rows) QTimer::singleShot(0, this, [rows = std::move(rows)]() mutable { rows.reset(); });
}

void TSearchScreen::ShowMatchCount(int Count) {
  // Large enough for any 32-bit count: at most 11 characters for the number, 8 for " Matches" and
  // the terminator make 20.
  char text[48];
  std::snprintf(text, sizeof text, "%d Matches", Count);
  PanelMatchCount->setText(QString::fromLatin1(text));
}

// ---- messages ----

void TSearchScreen::ScreenMessage(TMessageEvent& Message) {
  // Settings belong to a report type; without one there is nothing to save.
  if (Message.Message == UM_SAVECONFIGURATION && CurrentModule == -1) return;
  TReportListScreen::ScreenMessage(Message);
}
