/*
 * Runs a screen of three report lists (overdue, actions and not available), each with its own
 * toolbar, popup entries and clear commands. A descriptor tells the base class which lists to
 * build, and the constructor then picks up the finished views and adds the commands. Changing tabs
 * swaps the toolbars and asks for a menu update, which enables the clear commands of the active
 * list according to the user's roles. A clear command sends a request and reloads the lists when
 * it succeeds. The repair threshold lives in the session's configuration, from which the captions
 * and saved settings are taken.
 */
#include "fam_AlertScreen.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <charconv>
#include <utility>

#include "cls_BrindorConfiguration.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "cls_TembraAppInfo.h"
#include "cls_TextCodec.h"
#include "cls_UserDetails.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

namespace {

// The order of the lists matters: the constructor reaches them by index, and the sub-menus,
// questions and function names are kept in arrays of the same order. The bar names must match
// those the constructor looks up.
TReportListScreenDescriptor AlertsDescriptor() {
  TReportListScreenDescriptor d;
  d.Caption = "Alerts";
  d.Module = "alerts";
  d.DataFunction = "AlertData";
  d.GuardedLoad = true;
  d.EmptyViews = true;
  d.QueryCursor = true;
  d.Lists = {
      {"levelOverdue", QStringLiteral("Overdues"), "cxGrid1Overdues", "gridOverdue", "overdueReports", "reportGuid",
       "OverduePopup"},
      {"levelActions", QStringLiteral("Actions"), "cxGrid1Alerts", "gridActions", "alertReports", "reportGuid",
       "ActionsPopup"},
      {"levelNotAvailable", QStringLiteral("Not Available"), "cxGrid1NotAvailable", "gridNotAvailable",
       "notAvailableReports", "reportGuid", "NotAvailablePopup"},
  };
  d.OwnBars = {{QStringLiteral("BMAlertsOverdueBar"), QStringLiteral("Overdue Actions")},
               {QStringLiteral("BMAlertsReapirBar"), QStringLiteral("Repair Actions")},
               {QStringLiteral("BMAlertsNABar"), QStringLiteral("N/A Actions")}};
  return d;
}

// The position of an item decides its level, 4 minus the index, so reordering these texts would
// change what a pick saves.
const QStringList kThresholds = {QStringLiteral("Immediate Repairs Only"),
                                 QStringLiteral("Immediate and Time Qualified Repairs"),
                                 QStringLiteral("All Repairs, Defects and Observations")};

// The format must take exactly one int. Longer results are cut to 159 characters, since snprintf
// keeps room for the closing null.
std::string FormatCount(const char* Format, int N) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, Format, N);
  return buffer;
}

std::string FormatCount2(const char* Format, int N, int M) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, Format, N, M);
  return buffer;
}

}  // namespace

// The reverse of the pick handler: level 4 is item 0, 3 is item 1 and 2 is item 2. Other levels
// give an empty string, which ShowThreshold takes as no item to show.
QString TAlertScreen::ThresholdItem(int32_t DefectLevel) {
  switch (DefectLevel) {
    case 4: return kThresholds[0];
    case 3: return kThresholds[1];
    case 2: return kThresholds[2];
    default: return {};
  }
}

// Each text is used as a format by FormatCount, so every branch, the default included, carries a
// single %d for the record count.
const char* TAlertScreen::ActionsCaption(int32_t DefectLevel) {
  switch (DefectLevel) {
    case 4: return "%d Outstanding Repairs - Immediate Repair Only";
    case 3: return "%d Outstanding Repairs - Time Qual.+Immediate Repair";
    case 2: return "%d Outstanding Repairs and Observations";
    default: return "%d Outstanding Repairs - Unknown Condition";
  }
}

// Collects the ids of the selected rows in selection order, each once. A view without a reportId
// column gives an empty list, and rows whose value is neither an integer nor text holding one are
// skipped.
std::vector<int64_t> TAlertScreen::SelectedReportIds(const TcxKavlinGridTableView& View) {
  std::vector<int64_t> ids;
  TcxKavlinGridColumn* column = View.GetColumnByBinding("reportId");
  if (!column) return ids;
  const std::vector<int> records = View.SelectedRecords();  // data rows only
  ids.reserve(records.size());
  for (const int record : records) {
    const TGridValue value = View.ViewData().Value(record, *column);
    int64_t id = 0;
    if (value.Kind() == TGridValue::TKind::Integer) {
      id = value.AsInteger();
    } else if (value.Kind() == TGridValue::TKind::String) {
      const std::string text = value.AsText();
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
      // The whole text has to be a number that fits 64 bits: "12a" stops before the end and is
      // skipped, as are an empty text and one too large.
      if (ec != std::errc() || end != text.data() + text.size() || text.empty()) continue;
    } else {
      continue;
    }
    ids.push_back(id);
  }
  // Each id once, where it was first selected; told apart by value ("09" is 9). Sorting
  // copies costs no allocation per row, as a set would.
  std::vector<std::pair<int64_t, size_t>> byId(ids.size());
  // Pairing each id with its position lets the sort bring equal ids together with the earliest
  // first. For 9, 5, 9 the pairs sort to (5,1), (9,0), (9,2), so positions 1 and 0 are marked and
  // position 2 is not.
  for (size_t i = 0; i < ids.size(); ++i) byId[i] = {ids[i], i};
  std::sort(byId.begin(), byId.end());
  std::vector<bool> first(ids.size(), false);
  for (size_t i = 0; i < byId.size(); ++i)
    if (i == 0 || byId[i].first != byId[i - 1].first) first[byId[i].second] = true;
  // Moves the marked ids forward in place. The write position is at most the read position, so no
  // id is overwritten before it is read; 9, 5, 9 becomes 9, 5.
  size_t kept = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (first[i]) ids[kept++] = ids[i];
  ids.resize(kept);
  return ids;
}

// The base constructor builds the lists, bars and popups from the descriptor, so the pointers
// fetched below exist by the time this body runs.
TAlertScreen::TAlertScreen(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, AlertsDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TAlertScreen"));
  GridOverdue = ListView(listOverdue);
  GridOverdueSource = ListSource(listOverdue);
  GridActions = ListView(listActions);
  GridActionsSource = ListSource(listActions);
  GridNotAvailable = ListView(listNotAvailable);
  GridNotAvailableSource = ListSource(listNotAvailable);
  levelOverdue = ListLevel(listOverdue);
  levelActions = ListLevel(listActions);
  levelNotAvailable = ListLevel(listNotAvailable);

  BMAlertsOverdueBar = BMScreen->FindToolbar(QStringLiteral("BMAlertsOverdueBar"));
  BMAlertsReapirBar = BMScreen->FindToolbar(QStringLiteral("BMAlertsReapirBar"));
  BMAlertsNABar = BMScreen->FindToolbar(QStringLiteral("BMAlertsNABar"));
  const QString clearSelected = QStringLiteral("Clear Selected Items");
  const QString clearAll = QStringLiteral("Clear All");
  mnu_OverdueClearSelected = NewAction("mnu_OverdueClearSelected", clearSelected, "");
  mnu_OverdueClearAll = NewAction("mnu_OverdueClearAll", clearAll, "");
  mnu_ActionsClearSelected = NewAction("mnu_ActionsClearSelected", clearSelected, "");
  mnu_ActionsClearAll = NewAction("mnu_ActionsClearAll", clearAll, "");
  mnu_NotAvailableClearSelected = NewAction("mnu_NotAvailableClearSelected", clearSelected, "");
  mnu_NotAvailableClearAll = NewAction("mnu_NotAvailableClearAll", clearAll, "");
  comboRepairThreshold = new TBarComboAction(QStringLiteral("Repair Threshold"), kThresholds, this);
  comboRepairThreshold->setObjectName(QStringLiteral("comboRepairThreshold"));
  // This text is not one of the thresholds; it stands in the box until a known level is shown. It
  // is set before the handler is connected, so it cannot cause a save.
  comboRepairThreshold->SetCurrentText(QStringLiteral("Action Required"));
  connect(comboRepairThreshold, &TBarComboAction::Picked, this,
          [this](const QString& text) { comboRepairThresholdPropertiesChange(text); });

  BMAlertsOverdueBar->AddItem(mnu_OverdueClearSelected);
  BMAlertsOverdueBar->AddItem(mnu_OverdueClearAll);
  BMAlertsReapirBar->AddItem(comboRepairThreshold);
  BMAlertsReapirBar->AddItem(mnu_ActionsClearSelected);
  BMAlertsReapirBar->AddItem(mnu_ActionsClearAll);
  BMAlertsNABar->AddItem(mnu_NotAvailableClearSelected);
  BMAlertsNABar->AddItem(mnu_NotAvailableClearAll);
  // Only the selected tab's bar is shown.
  for (TBarToolbar* bar : {BMAlertsOverdueBar, BMAlertsReapirBar, BMAlertsNABar}) bar->SetVisible(false);

  connect(mnu_OverdueClearAll, &QAction::triggered, this, [this] { mnu_OverdueClearAllClick(); });
  connect(mnu_OverdueClearSelected, &QAction::triggered, this, [this] { mnu_OverdueClearSelectedClick(); });
  connect(mnu_ActionsClearAll, &QAction::triggered, this, [this] { mnu_ActionsClearAllClick(); });
  connect(mnu_ActionsClearSelected, &QAction::triggered, this, [this] { mnu_ActionsClearSelectedClick(); });
  connect(mnu_NotAvailableClearAll, &QAction::triggered, this, [this] { mnu_NotAvailableClearAllClick(); });
  connect(mnu_NotAvailableClearSelected, &QAction::triggered, this, [this] { mnu_NotAvailableClearSelectedClick(); });

  // The sub-menus hold the same actions as the toolbars, so enabling or disabling an action
  // changes it in both places. The Clear All commands are put on the bars only.
  mnu_OverdueSubMenu = new QMenu(QStringLiteral("Overdue Actions"), this);
  mnu_OverdueSubMenu->setObjectName(QStringLiteral("mnu_OverdueSubMenu"));
  mnu_OverdueSubMenu->addAction(mnu_OverdueClearSelected);
  mnu_RepairActionsSubMenu = new QMenu(QStringLiteral("Repair Actions"), this);
  mnu_RepairActionsSubMenu->setObjectName(QStringLiteral("mnu_RepairActionsSubMenu"));
  mnu_RepairActionsSubMenu->addAction(comboRepairThreshold);
  mnu_RepairActionsSubMenu->addAction(mnu_ActionsClearSelected);
  mnuNotAvailableActions = new QMenu(QStringLiteral("N/A Actions"), this);
  mnuNotAvailableActions->setObjectName(QStringLiteral("mnuNotAvailableActions"));
  mnuNotAvailableActions->addAction(mnu_NotAvailableClearSelected);
  mnu_ReportSubMenu = new QMenu(QStringLiteral("Report Actions"), this);
  mnu_ReportSubMenu->setObjectName(QStringLiteral("mnu_ReportSubMenu"));
  mnu_ReportSubMenu->addAction(mnu_ReportShow);
  mnu_ReportSubMenu->addAction(mnu_AssetHistory);
  mnu_ReportSubMenu->addSeparator();
  mnu_ReportSubMenu->addAction(mnu_BatchPrint);
  mnu_ReportSubMenu->addAction(mnu_BatchEMail);
  // Each popup: its list's sub-menu, "Report Actions", then "Grid Actions".
  const QMenu* own[] = {mnu_OverdueSubMenu, mnu_RepairActionsSubMenu, mnuNotAvailableActions};
  // The array above has one sub-menu for each list, so it must grow with the descriptor's lists or
  // this loop reads past its end.
  for (int i = 0; i < ListCount(); ++i) {
    QMenu* popup = ListPopup(i);
    // Both insertions go before the popup's original first entry, which keeps them in the order
    // inserted and leaves that entry below them. The same report sub-menu is shared by all the
    // popups.
    QAction* grid = popup->actions().value(0);
    popup->insertMenu(grid, const_cast<QMenu*>(own[i]));
    popup->insertMenu(grid, mnu_ReportSubMenu);
  }

  connect(cxGrid1, &TcxKavlinGrid::ActiveTabChanged, this,
          [this](TcxKavlinGridLevel* level) { cxGrid1ActiveTabChanged(level); });
  // Comes last so that the combo box, the menus and the handlers are in place before the settings
  // are requested.
  ConfigGetFromServer();
}

TAlertScreen::~TAlertScreen() = default;

// The tab already active is handled by hand, so its toolbar and menus are right without waiting
// for the user to change tabs.
void TAlertScreen::Show() {
  TReportListScreen::Show();
  cxGrid1ActiveTabChanged(cxGrid1->ActiveLevel());
}

void TAlertScreen::OpenQueries() { LoadData(); }

// Only marks the data as stale and loads nothing itself. One matching name is enough, and letter
// case is ignored.
void TAlertScreen::FieldChanged(const std::vector<std::string>& Names) {
  for (const std::string& name : Names)
    for (const char* field : {"ActionsComplete", "IgnoreOverdue", "UserComments"})
      if (TextCodec::EqualsNoCase(name, field)) {
        DataRefreshRequired = true;
        return;
      }
}

// A reply without defectLevel, or with one that is not an integer, such as "3" in quotes, leaves
// the current level as it was.
void TAlertScreen::ConfigRead(const TJson& Reply) {
  const auto it = Reply.find("defectLevel");
  if (it != Reply.end() && it->is_number_integer()) Session.Configuration.DefectLevel = it->get<int32_t>();
}

void TAlertScreen::SaveParams(THttpDataRequest& Request) {
  Request.SetRequestParam("defectLevel", static_cast<int>(Session.Configuration.DefectLevel));
}

// For a level without an item the box keeps its present text.
void TAlertScreen::ShowThreshold() {
  const QString item = ThresholdItem(Session.Configuration.DefectLevel);
  if (!item.isEmpty()) comboRepairThreshold->SetCurrentText(item);
}

// Text outside the list gives index -1 and is ignored. Otherwise the index becomes the level: the
// first item gives 4, the second 3 and the third 2.
void TAlertScreen::comboRepairThresholdPropertiesChange(const QString& Text) {
  const int index = static_cast<int>(kThresholds.indexOf(Text));
  if (index < 0) return;
  // Stored before saving, because SaveParams reads the level from the configuration and not from
  // the box.
  Session.Configuration.DefectLevel = 4 - index;
  ConfigSaveToServer(true);
}

// Rewrites the three tab captions from the row counts, so it depends on the views being filled
// already. With 12 overdue rows and a slack of 5 the first reads "12 Overdue Inspections [Slack
// (Days) = 5]"; with no slack the bracket is left out.
void TAlertScreen::DataLoaded() {
  const int slack = Session.Configuration.SlackPeriod;
  const int overdue = GridOverdue->RecordCount();
  cxGrid1->SetLevelCaption(levelOverdue,
                           ToQ(slack != 0 ? FormatCount2("%d Overdue Inspections [Slack (Days) = %d]", overdue, slack)
                                          : FormatCount("%d Overdue Inspections", overdue)));
  cxGrid1->SetLevelCaption(levelActions,
                           ToQ(FormatCount(ActionsCaption(Session.Configuration.DefectLevel), GridActions->RecordCount())));
  cxGrid1->SetLevelCaption(levelNotAvailable, ToQ(FormatCount("%d Not Availables", GridNotAvailable->RecordCount())));
}

// A level that is none of the three, null included, changes nothing, so the bars stay as they
// were.
void TAlertScreen::cxGrid1ActiveTabChanged(TcxKavlinGridLevel* ALevel) {
  const char* shown = nullptr;
  if (ALevel == levelOverdue) shown = "BMAlertsOverdueBar";
  else if (ALevel == levelActions) shown = "BMAlertsReapirBar";
  else if (ALevel == levelNotAvailable) shown = "BMAlertsNABar";
  if (!shown) return;
  // Goes through all three names so that the two other bars are hidden in the same pass. The
  // comparison is by content, not by pointer.
  for (const char* bar : {"BMAlertsOverdueBar", "BMAlertsReapirBar", "BMAlertsNABar"}) {
    if (std::string_view(bar) == shown) MenuTracker->ShowToolBarByName(QLatin1String(bar));
    else MenuTracker->HideToolBarByName(QLatin1String(bar));
  }
  // Keeps the screen's own bars in step where nothing was merged (and in the popups' menus).
  BMAlertsOverdueBar->SetVisible(ALevel == levelOverdue);
  BMAlertsReapirBar->SetVisible(ALevel == levelActions);
  BMAlertsNABar->SetVisible(ALevel == levelNotAvailable);
  // The clear commands depend on the active list, so the menus have to be worked out again after
  // the switch.
  SendMessageTo(this, UM_UPDATEMENUS);
}

// Starts with every clear command disabled and then enables at most the active list's pair. A
// command of a hidden list therefore cannot stay enabled after a tab change or a change of roles.
void TAlertScreen::UpdateOwnMenus(const TListMenuState& State) {
  for (QAction* a : {mnu_OverdueClearSelected, mnu_OverdueClearAll, mnu_ActionsClearSelected, mnu_ActionsClearAll,
                     mnu_NotAvailableClearSelected, mnu_NotAvailableClearAll})
    a->setEnabled(false);
  if (!State.Reports && !State.Batch) return;
  // Without user details a default-constructed role set is used, so the checks below need no null
  // test.
  const TBrindorAppRoles roles = Session.UserDetails ? Session.UserDetails->AppRoles : TBrindorAppRoles();
  switch (ActiveList()) {
    case listOverdue:
      if (roles.Contains(arRemoveOverdue)) {
        mnu_OverdueClearSelected->setEnabled(true);
        mnu_OverdueClearAll->setEnabled(true);
      }
      break;
    case listActions:
      if (roles.Contains(arRemoveAction)) {
        mnu_ActionsClearSelected->setEnabled(true);
        mnu_ActionsClearAll->setEnabled(true);
      }
      break;
    case listNotAvailable:
      // The not available list goes by the same role as the overdue list.
      if (roles.Contains(arRemoveOverdue)) {
        mnu_NotAvailableClearSelected->setEnabled(true);
        mnu_NotAvailableClearAll->setEnabled(true);
      }
      break;
    default: break;
  }
}

// Sends one clear request and tells whether it succeeded. Without an IdList the parameter is left
// out, as the functions that clear a whole list need none. The result starts as false and only the
// success handler changes it, so a failed request needs no handling here. That handler writes to a
// local, so it has to run before CallApi returns.
bool TAlertScreen::SendClear(const std::string& Function, const TJson* IdList) {
  bool succeeded = false;
  Session.AppInfo.ShowQueryCursor();
  auto request = Session.WebApi.CreateApiCall(1, "alerts", Function, rtPatch);
  if (IdList) request->SetRequestParam("IdList", *IdList);
  request->OnSuccessInline = [&succeeded](THttpDataRequest&, TJson*) { succeeded = true; };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  return succeeded;
}

// Asks first, then clears the whole list on the service. List picks the question and the function
// name from the two arrays, which must stay in the same order.
void TAlertScreen::ClearAll(TList List) {
  static const char* const kQuestions[] = {"Are you sure that you remove all items from the overdue list?",
                                           "Are you sure that you remove all items from the repairs list?",
                                           "Are you sure that you remove all items from the not available list?"};
  static const char* const kFunctions[] = {"ClearAllOverdues", "ClearAllActions", "ClearAllNotAvailables"};
  bool succeeded = false;
  {
    // Held while the question is open and the request runs, so a second click in that time returns
    // at once. The inner block ends before RefreshData, which therefore runs with the guard
    // released.
    TReentryGuard guard(InClickEvent);
    if (!guard.Entered()) return;
    // The second button is the default, so pressing Enter without thinking answers No.
    if (ShowMessage(kQuestions[List], "Confirm Remove All", MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) != IDYES)
      return;
    succeeded = SendClear(kFunctions[List], nullptr);
  }
  if (succeeded) RefreshData();
}

// Works like ClearAll but asks no question and sends the ids of the selected rows.
void TAlertScreen::ClearSelected(TList List) {
  static const char* const kFunctions[] = {"ClearSelectedOverdues", "ClearSelectedActions",
                                           "ClearSelectedNotAvailables"};
  bool succeeded = false;
  {
    TReentryGuard guard(InClickEvent);
    if (!guard.Entered()) return;
    Session.AppInfo.ShowHourGlassCursor();
    TJson ids = TJson::array();
    for (int64_t id : SelectedReportIds(*ListView(List))) ids.push_back(id);
    if (ids.empty()) {
      // SendClear restores the cursor when its request completes, but it is not called when
      // nothing usable is selected, so the cursor is put back here.
      Session.AppInfo.ShowDefaultCursor();
      return;
    }
    succeeded = SendClear(kFunctions[List], &ids);
  }
  // Reloads only after success; otherwise the rows and their selection are left as they are.
  if (succeeded) RefreshData();
}

void TAlertScreen::mnu_OverdueClearAllClick() { ClearAll(listOverdue); }
void TAlertScreen::mnu_OverdueClearSelectedClick() { ClearSelected(listOverdue); }
void TAlertScreen::mnu_ActionsClearAllClick() { ClearAll(listActions); }
void TAlertScreen::mnu_ActionsClearSelectedClick() { ClearSelected(listActions); }
void TAlertScreen::mnu_NotAvailableClearAllClick() { ClearAll(listNotAvailable); }
void TAlertScreen::mnu_NotAvailableClearSelectedClick() { ClearSelected(listNotAvailable); }
