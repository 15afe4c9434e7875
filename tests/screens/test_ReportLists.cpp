// The report list screens in a small session built offscreen, their calls answered by a
// scripted loopback server: the menu update, the days menu, the captions, the clear items by
// role, and what each action sends (read back from the server's request log).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <tuple>
#include <utility>

#include "ModalTestSupport.h"
#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_BrindorConfiguration.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "cls_UserDetails.h"
#include "dlg_PageSetup.h"
#include "fam_AlertScreen.h"
#include "fam_TodayScreen.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// A message service that can act while its box is open.
class TActingMessages : public TRecordingMessageService {
 public:
  // Runs once, during the next box; empty means the box is only recorded and answered.
  std::function<void()> WhileOpen;
  int ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) override {
    // The exchange empties WhileOpen before the action runs, so a box opened by the action itself
    // does not run it again and recurse.
    if (auto act = std::exchange(WhileOpen, nullptr)) act();
    return TRecordingMessageService::ShowMessage(Text, Caption, Flags);
  }
};

// The search type, alignment and editor are the same for each field; the tests vary only title,
// type and binding.
TJson Field(const char* title, const char* type, const char* binding) {
  return {{"fieldTitle", title}, {"sqlDataType", type}, {"jsonBinding", binding}, {"searchType", "KavlinSearchText"},
          {"alignment", "taLeftJustify"}, {"editorType", "KavlinEditText"}};
}

// A grid configuration over reportGuid, reportId, site and result, grouped by site when asked.
TJson Grid(bool grouped) {
  // All four fields are available, but only reportId and result are listed. The guid is therefore
  // known to the grid without being one of its listed fields.
  TJson grid = {{"availableFields",
                 {Field("Report Guid", "Text", "reportGuid"), Field("Report No", "Integer", "reportId"),
                  Field("Site", "Text", "site"), Field("Result", "Text", "result")}},
                {"listFields", {{{"jsonBinding", "reportId"}}, {{"jsonBinding", "result"}}}}};
  // Without this member the rows stay at the top level. With it the rows sit under a group row for
  // each site, which the Top and Child helpers rely on.
  if (grouped) grid["groupFields"] = {{{"jsonBinding", "site"}}};
  return grid;
}

// Rows: {guid, id, site}.
TJson Rows(const std::vector<std::tuple<std::string, int, std::string>>& rows) {
  // Made an array from the start, so that no rows give [] in the reply and not null.
  TJson out = TJson::array();
  for (const auto& [guid, id, site] : rows)
    out.push_back({{"reportGuid", guid}, {"reportId", id}, {"site", site}, {"result", "Satisfactory"}});
  return out;
}

// Grouped by site this gives two groups of two: North with g1 and g2, South with g3 and g4. Tests
// name rows by these positions, so Child(v, 1, 1) is g4.
const std::vector<std::tuple<std::string, int, std::string>> kRows = {
    {"g1", 101, "North"}, {"g2", 102, "North"}, {"g3", 103, "South"}, {"g4", 104, "South"}};

// Fixture for both list screens. Replies are queued on Server first and taken in order by the
// calls a screen makes, so a test must queue them in the order of the requests it expects.
class ReportListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings need the port, so the server already runs when the session is made.
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Context = S->ContextWith(Messages);
  }
  void TearDown() override {
    // Taken down in the reverse order of building: the screens are built on the context, and the
    // context comes from the session.
    Today.reset();
    Alerts.reset();
    Context.reset();
    S.reset();
  }

  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }

  // Both replies must be queued before the screen is made, because its constructor asks for the
  // configuration and then for the data. Days counts from zero: 6 stands for a list of 7 days.
  void BuildToday(int days, bool grouped, const TJson& rows = Rows(kRows)) {
    Ok({{"days", days}, {"gridToday", Grid(grouped)}});
    Ok({{"overdueCount", 3}, {"actionCount", 4}, {"notAvailableCount", 5}, {"days", days}, {"reportsList", rows}});
    Today = std::make_unique<TTodayScreen>(*Context);
  }
  // Unlike Today, the constructor loads only the configuration. The data reply is queued
  // afterwards and taken by OpenQueries. All three lists get the same four rows, so each caption
  // count is 4 after a plain build.
  void BuildAlerts(TBrindorAppRoles roles, bool grouped = false, int defectLevel = 3) {
    // Set before the screen is made, so that the roles are in place whenever it first works out
    // its menus.
    S->UserDetails->AppRoles = roles;
    Ok({{"defectLevel", defectLevel}, {"gridActions", Grid(grouped)}, {"gridOverdue", Grid(grouped)},
        {"gridNotAvailable", Grid(grouped)}});
    Alerts = std::make_unique<TAlertScreen>(*Context);
    Ok({{"overdueReports", Rows(kRows)}, {"alertReports", Rows(kRows)}, {"notAvailableReports", Rows(kRows)}});
    Alerts->OpenQueries();
  }
  // Requests after the first Skip, as "VERB /function".
  std::vector<std::string> Calls(size_t skip = 0) const {
    // For example "/api/v1/today/TodayData?x=1" becomes "GET today/TodayData". Pass the request
    // count taken before an action as skip to see only what that action sent.
    std::vector<std::string> out;
    const auto requests = Server.Requests();
    for (size_t i = skip; i < requests.size(); ++i) {
      const std::string& t = requests[i].Target;
      // Without a query find gives npos, and substr then keeps the whole target.
      std::string path = t.substr(0, t.find('?'));
      // 8 is the length of "/api/v1/", so the cut falls just after the prefix.
      path = path.substr(path.find("/api/v1/") + 8);
      out.push_back(requests[i].Method + " " + path);
    }
    return out;
  }
  TJson LastBody() const { return TJson::parse(Server.Requests().back().Body); }

  // A group row when the grid is grouped, a data row when it is not.
  static QModelIndex Top(TcxKavlinGridTableView* v, int i) { return v->GridModel()->index(i, 0); }
  // Both numbers are positions: the group among the top rows, then the row within that group.
  static QModelIndex Child(TcxKavlinGridTableView* v, int group, int i) {
    return v->GridModel()->index(i, 0, Top(v, group));
  }
  // Replaces the selection, adding the rows in the order given, and focuses the last one. An empty
  // list leaves the focus where it was, so tests that want no row at all also clear the current
  // index.
  static void Select(TcxKavlinGridTableView* v, const std::vector<QModelIndex>& rows) {
    v->ClearSelectedRows();
    for (const QModelIndex& r : rows) v->SelectRow(r, true);
    if (!rows.empty()) v->SetFocusedRow(rows.back());
  }

  // Declared first and so destroyed last, after the session and the screens that send requests to
  // it.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  TActingMessages Messages;
  std::unique_ptr<TSessionContext> Context;
  std::unique_ptr<TTodayScreen> Today;
  std::unique_ptr<TAlertScreen> Alerts;
};

TEST(ListMenuState, FromTheSelection) {
  struct TCase {
    int Selected;
    bool Group;
    // The first flag is for the actions on a single report, the second for the batch actions.
    TListMenuState Want;
  };
  // Whether a group row is involved matters only when one row is selected. One group row allows
  // nothing, one data row allows both kinds, and two or more rows allow just the batch actions,
  // group row or not.
  for (const TCase c : {TCase{0, false, {false, false}}, TCase{1, true, {false, false}}, TCase{1, false, {true, true}},
                        TCase{2, false, {false, true}}, TCase{2, true, {false, true}}, TCase{5, false, {false, true}}})
    EXPECT_EQ(ListMenuState(c.Selected, c.Group), c.Want) << c.Selected << " " << c.Group;
}

TEST_F(ReportListsTest, MenuUpdateOnTheViewGridItemsAlwaysOn) {
  BuildToday(6, true);
  TcxKavlinGridTableView* v = Today->DataView;
  // The cases below pick rows inside the groups, so the groups are opened first.
  Today->DataView->FullExpand();
  struct TCase {
    const char* Name;
    std::vector<QModelIndex> Rows;
    bool Reports, Batch;
  };
  // The last case selects a group row and one data row. That counts as two rows: no single report
  // to open, but something for the batch actions to work on.
  const std::vector<TCase> cases = {{"none", {}, false, false},
                                    {"one group row", {Top(v, 0)}, false, false},
                                    {"one data row", {Child(v, 0, 1)}, true, true},
                                    {"two data rows", {Child(v, 0, 0), Child(v, 1, 0)}, false, true},
                                    {"group and data", {Top(v, 1), Child(v, 0, 0)}, false, true}};
  for (const auto& c : cases) {
    Select(v, c.Rows);
    // Select does not move the focus for an empty list, and a row left focused could still count
    // for the menus.
    if (c.Rows.empty()) v->setCurrentIndex(QModelIndex());
    Today->UpdateMenus();
    EXPECT_EQ(Today->mnu_ReportShow->isEnabled(), c.Reports) << c.Name;
    EXPECT_EQ(Today->mnu_AssetHistory->isEnabled(), c.Reports) << c.Name;
    for (QAction* a : {Today->mnu_BatchPrint, Today->mnu_BatchEMail, Today->mnu_BatchExport})
      EXPECT_EQ(a->isEnabled(), c.Batch) << c.Name;
    // These act on the grid and not on its rows, so they stay enabled even with nothing selected.
    for (const TBarItem& item : Today->BarGridActions->Items()) EXPECT_TRUE(item.Action->isEnabled()) << c.Name;
  }
}

TEST_F(ReportListsTest, WithoutAGuidColumnNoReportCanBeOpened) {
  TJson grid = Grid(false);
  // Takes reportGuid out of the available fields. The rows still carry the value, but the grid has
  // no column to read it from.
  grid["availableFields"].erase(0);
  Ok({{"days", 6}, {"gridToday", grid}});
  // This reply leaves out the three counts, and the screen must still be built from it.
  Ok({{"days", 6}, {"reportsList", Rows(kRows)}});
  Today = std::make_unique<TTodayScreen>(*Context);
  // One data row would normally enable both report actions, so the missing column alone is what
  // keeps them off.
  Select(Today->DataView, {Top(Today->DataView, 0)});
  Today->UpdateMenus();
  EXPECT_FALSE(Today->mnu_ReportShow->isEnabled());
  EXPECT_FALSE(Today->mnu_AssetHistory->isEnabled());
  // Called directly, since a disabled action would not run it. The handler and the double click
  // must each cope with the missing guid themselves and show no box.
  Today->mnu_ReportShowClick();
  Today->ViewDblClick(*Today->DataView);
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(ReportListsTest, TodayShowsCountsRowsAndTitle) {
  // The Today replies carry no defect level, so the ending of the repairs label comes from this
  // setting.
  S->Configuration.DefectLevel = 3;
  BuildToday(6, false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GET today/Configuration", "GET today/TodayData"}));
  EXPECT_EQ(Today->Caption(), "Today");
  EXPECT_EQ(Today->OverdueCount->text(), "3 Overdue Inspections");
  EXPECT_EQ(Today->RepairsCount->text(), "4 Outstanding Repairs - Time Qual.+Immediate Repair");
  EXPECT_EQ(Today->NACount->text(), "5 Not Availables");
  // One more than the 6 in the reply, as Days counts from zero.
  EXPECT_EQ(Today->Label4->text(), "7");
  // Counted from the rows received, not taken from a number in the reply.
  EXPECT_EQ(Today->RecentCount->text(), " days = 4");
  EXPECT_EQ(Today->GetListTitle(), "Reports received in the last 7 days");
  EXPECT_TRUE(Today->Label1->text().startsWith("Today ("));
  // The first row is focused after loading without any call from the test.
  EXPECT_EQ(Today->DataView->FocusedRecord(), 0);
  // A count label opens the Alerts screen through the main window.
  Today->NACount->clicked();
  // The label only posts its message, so the frame has it after its posted events are delivered.
  QApplication::sendPostedEvents(&S->Frame);
  EXPECT_EQ(S->Frame.Messages, std::vector<int>{UM_SHOWALERTS});
}

TEST_F(ReportListsTest, RepairsTextsByLevel) {
  // Levels 2 to 4 have their own wording; values on either side, here 1 and 5, fall back to the
  // unknown text.
  const std::vector<std::pair<int, const char*>> cases = {
      {1, "Unknown Condition"}, {2, "and Observations"}, {3, "Time Qual.+Immediate Repair"},
      {4, "Immediate Repair Only"}, {5, "Unknown Condition"}};
  for (const auto& [level, tail] : cases) {
    EXPECT_TRUE(std::string(TTodayScreen::RepairsText(level)).ends_with(tail)) << level;
    // The two screens describe the same level, so a change of wording in one must be made in the
    // other.
    EXPECT_STREQ(TTodayScreen::RepairsText(level), TAlertScreen::ActionsCaption(level)) << level;
  }
}

TEST_F(ReportListsTest, DaysMenuFollowsDays) {
  BuildToday(6, false);
  struct TCase {
    int Days;
    const char* Checked;  // nullptr: unchanged
  };
  // The menu item is Days plus one: 3 checks "4" and 27 checks "28". There is no item "10" for 9,
  // so the label and the check mark stay as they were.
  for (const TCase c : {TCase{0, "1"}, TCase{3, "4"}, TCase{9, nullptr}, TCase{27, "28"}}) {
    // Each case starts from "14", which none of them expects as a new value, so an unchanged menu
    // can be told from one that was set.
    Today->Days = 13;
    Today->UpdateDaysMenu();  // "14"
    Today->Days = c.Days;
    Today->UpdateDaysMenu();
    const QString want = c.Checked ? QString(c.Checked) : QStringLiteral("14");
    EXPECT_EQ(Today->Label4->text(), want) << c.Days;
    // Goes through all the items, so a second check mark left on the old item would show up here.
    for (QAction* item : Today->DaysItems) EXPECT_EQ(item->isChecked(), item->text() == want) << c.Days;
  }
  // Days 0 speaks of one day.
  Today->Days = 0;
  Today->UpdateDaysMenu();
  EXPECT_EQ(Today->GetListTitle(), "Reports received in the last 1 day");
}

TEST_F(ReportListsTest, TheCheckedDaysItemStillSavesAndReloads) {
  BuildToday(2, false);
  // The requests made while building are left out of the comparison below.
  const size_t before = Server.Requests().size();
  // The first reply is for the save, the second for the reload that follows it.
  Ok();
  Ok({{"days", 2}, {"reportsList", Rows(kRows)}});
  // Days is 2, so item "3" at index 2 is already the checked one. Picking it again must still run
  // the handler and not be dropped as no change.
  Today->DaysItems[2]->trigger();  // "3", already checked
  EXPECT_EQ(Calls(before), (std::vector<std::string>{"PATCH today/UpdateConfiguration", "GET today/TodayData"}));
  const TJson saved = TJson::parse(Server.Requests()[before].Body);
  // The saved value counts from zero as well: 2 for the item "3".
  EXPECT_EQ(saved["days"], 2);
  // The grid's layout travels with the days in the same save.
  EXPECT_TRUE(saved["gridToday"].is_object());
}

TEST_F(ReportListsTest, RefreshKeepsARowInsideAGroup) {
  BuildToday(6, true);
  TcxKavlinGridTableView* v = Today->DataView;
  v->FullExpand();
  Select(v, {Child(v, 1, 1)});  // g4 under South
  // g4 moves from last to first in the reply, so a focus kept by position in the list would land
  // on another report.
  Ok({{"days", 6}, {"reportsList", Rows({kRows[3], kRows[0], kRows[1], kRows[2]})}});
  Today->RefreshData();
  const QModelIndex focused = v->FocusedRow();
  ASSERT_TRUE(focused.isValid());
  // Falling back to the South group row would also leave a valid focus, so the row is checked to
  // be a data row and then to be g4.
  EXPECT_FALSE(v->IsGroupRow(focused));
  EXPECT_EQ(v->RowDisplayText(focused, *v->GetColumnByBinding("reportGuid")), "g4");
  EXPECT_EQ(v->SelectedRowCount(), 1);
}

TEST_F(ReportListsTest, AnEmptyListLeavesNoCurrentRow) {
  BuildToday(6, false, TJson::array());
  // No UpdateMenus call is made here: loading an empty list must itself leave the focus empty and
  // the actions off.
  EXPECT_FALSE(Today->DataView->FocusedRow().isValid());
  EXPECT_EQ(Today->RecentCount->text(), " days = 0");
  EXPECT_FALSE(Today->mnu_ReportShow->isEnabled());
  EXPECT_FALSE(Today->mnu_BatchPrint->isEnabled());
}

TEST_F(ReportListsTest, AlertsCaptionsBySlackAndLevel) {
  // Zero days of slack leave the bracket out of the overdue caption, 7 adds "[Slack (Days) = 7]".
  for (int slack : {0, 7}) {
    S->Configuration.SlackPeriod = slack;
    BuildAlerts({}, false, 4);
    EXPECT_EQ(Alerts->levelOverdue->Caption, slack ? "4 Overdue Inspections [Slack (Days) = 7]" : "4 Overdue Inspections");
    EXPECT_EQ(Alerts->levelActions->Caption, "4 Outstanding Repairs - Immediate Repair Only");
    EXPECT_EQ(Alerts->levelNotAvailable->Caption, "4 Not Availables");
    // Level 4 is worded differently in two places: "Immediate Repairs Only" in the combo and
    // "Immediate Repair Only" in the caption.
    EXPECT_EQ(Alerts->comboRepairThreshold->CurrentText(), "Immediate Repairs Only");
  }
}

TEST_F(ReportListsTest, ClearItemsByRoleTabAndSelection) {
  struct TRole {
    const char* Name;
    TBrindorAppRoles Roles;
  };
  const std::vector<TRole> roles = {{"none", {}},
                                    {"overdue", {arRemoveOverdue}},
                                    {"action", {arRemoveAction}},
                                    {"both", {arRemoveOverdue, arRemoveAction}}};
  // Runs through each role set, tab and selection: 4 x 3 x 4 combinations, each checked on all six
  // clear items.
  for (const auto& role : roles) {
    BuildAlerts(role.Roles, true);
    for (int tab = 0; tab < 3; ++tab) {
      Alerts->cxGrid1->SetActiveLevel(Alerts->ListLevel(tab));
      TcxKavlinGridTableView* v = Alerts->ListView(tab);
      v->FullExpand();
      // The overdue list and the not available list share one role; only the actions list, tab 1,
      // has its own.
      const bool hasRole = role.Roles.Contains(tab == 1 ? arRemoveAction : arRemoveOverdue);
      // At least one data row is needed. A group row alone enables nothing, and a group row next
      // to a data row does no harm.
      const std::vector<std::pair<std::vector<QModelIndex>, bool>> selections = {
          {{}, false}, {{Top(v, 0)}, false}, {{Child(v, 0, 0)}, true}, {{Child(v, 0, 0), Top(v, 1)}, true}};
      for (const auto& [rows, enables] : selections) {
        Select(v, rows);
        if (rows.empty()) v->setCurrentIndex(QModelIndex());
        Alerts->UpdateMenus();
        // Indexed by tab. Clear All stands beside Clear Selected because it follows the same rule
        // and is off too when no data row is selected.
        QAction* own[3][2] = {{Alerts->mnu_OverdueClearSelected, Alerts->mnu_OverdueClearAll},
                              {Alerts->mnu_ActionsClearSelected, Alerts->mnu_ActionsClearAll},
                              {Alerts->mnu_NotAvailableClearSelected, Alerts->mnu_NotAvailableClearAll}};
        // With the action role, tab 1 and one data row, just the two items of own[1] are on; the
        // items of the other two tabs stay off whatever the role.
        for (int t = 0; t < 3; ++t)
          for (QAction* a : own[t])
            EXPECT_EQ(a->isEnabled(), t == tab && enables && hasRole)
                << role.Name << " tab " << tab << " rows " << rows.size() << " " << FromQ(a->objectName());
      }
    }
  }
}

TEST_F(ReportListsTest, TabsShowExactlyOneListBar) {
  BuildAlerts({});
  // After merging, the frame holds the toolbars the user sees, so visibility is read from the
  // frame's toolbar of the same name.
  Alerts->MergeToolbars();
  Alerts->Show();
  TBarToolbar* bars[] = {Alerts->BMAlertsOverdueBar, Alerts->BMAlertsReapirBar, Alerts->BMAlertsNABar};
  // Ends on tab 0, so the first list's bar is checked after the others have been shown in its
  // place.
  for (int tab : {1, 2, 0}) {
    Alerts->cxGrid1->SetActiveLevel(Alerts->ListLevel(tab));
    int shown = 0;
    for (int b = 0; b < 3; ++b) {
      TBarToolbar* merged = S->Frame.Bars->FindToolbar(bars[b]->Name());
      ASSERT_NE(merged, nullptr);
      EXPECT_EQ(merged->Visible(), b == tab) << tab;
      shown += merged->Visible();
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(ReportListsTest, SecondGuardedClickDuringTheConfirmationIsIgnoredThenWorks) {
  BuildAlerts({arRemoveOverdue});
  // Clear All needs a selected data row, otherwise triggering the disabled action would do
  // nothing.
  Select(Alerts->GridOverdue, {Top(Alerts->GridOverdue, 0)});
  const size_t before = Server.Requests().size();
  Messages.Answers = {IDNO};
  // Clicks the same item again while the question is still open. If the guard let it through, a
  // second box would be recorded and the count below would be 2.
  Messages.WhileOpen = [this] { Alerts->mnu_OverdueClearAll->trigger(); };
  Alerts->mnu_OverdueClearAll->trigger();
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_EQ(Messages.Boxes[0].Caption, "Confirm Remove All");
  EXPECT_EQ(Messages.Boxes[0].Text, "Are you sure that you remove all items from the overdue list?");
  // The second button is the default, so pressing Enter without reading answers "No".
  EXPECT_EQ(Messages.Boxes[0].Flags, unsigned(MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2));
  // "No" sent nothing, and the guard is free again.
  EXPECT_EQ(Server.Requests().size(), before);
  EXPECT_FALSE(Alerts->InClickEvent);
  Ok();
  // One overdue row is sent back in place of four, which shows that the grid was filled from the
  // reload.
  Ok({{"overdueReports", Rows({kRows[1]})}, {"alertReports", Rows(kRows)}, {"notAvailableReports", Rows(kRows)}});
  Alerts->mnu_OverdueClearAll->trigger();
  EXPECT_EQ(Calls(before), (std::vector<std::string>{"PATCH alerts/ClearAllOverdues", "GET alerts/AlertData"}));
  EXPECT_EQ(Alerts->GridOverdue->RecordCount(), 1);
  EXPECT_FALSE(Alerts->InClickEvent);
}

TEST_F(ReportListsTest, ClearSelectedSendsDistinctIdsAndNothingForGroupRows) {
  BuildAlerts({arRemoveAction}, true);
  Alerts->cxGrid1->SetActiveLevel(Alerts->levelActions);
  TcxKavlinGridTableView* v = Alerts->GridActions;
  v->FullExpand();
  const size_t before = Server.Requests().size();
  // Only group rows: nothing is sent and the actions still work.
  Select(v, {Top(v, 0), Top(v, 1)});
  // The handler is called directly, because the action is disabled while only group rows are
  // selected.
  Alerts->mnu_ActionsClearSelectedClick();
  EXPECT_EQ(Server.Requests().size(), before);
  // The early return must also release the click guard and take the wait cursor off, or later
  // clicks would be ignored.
  EXPECT_FALSE(Alerts->InClickEvent);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Two rows of the same report id, and another: each id once, in selection order.
  TJson rows = Rows({{"a", 7, "North"}, {"b", 7, "North"}, {"c", 9, "South"}, {"d", 11, "South"}, {"e", 9, "South"}});
  rows[3]["reportId"] = "eleven";  // not a whole number: skipped
  rows[4]["reportId"] = "09";      // the same report as 9
  Ok({{"overdueReports", TJson::array()}, {"alertReports", rows}, {"notAvailableReports", TJson::array()}});
  Alerts->RefreshData();
  v->FullExpand();
  const size_t reload = Server.Requests().size();
  // In selection order: c gives 9, a gives 7, b repeats 7, the South group row has no id, d is
  // "eleven" and is skipped, and e is "09", which is 9 again. That leaves 9 and 7 from six
  // selected rows.
  Select(v, {Child(v, 1, 0), Child(v, 0, 0), Child(v, 0, 1), Top(v, 1), Child(v, 1, 1), Child(v, 1, 2)});
  ASSERT_EQ(v->SelectedRowCount(), 6);
  ASSERT_EQ(TAlertScreen::SelectedReportIds(*v), (std::vector<int64_t>{9, 7}));
  Alerts->UpdateMenus();  // as the selection change has it done
  Ok();
  Ok({{"overdueReports", TJson::array()}, {"alertReports", TJson::array()}, {"notAvailableReports", TJson::array()}});
  // Triggering a disabled action does nothing, so the menus have to be up to date first.
  Alerts->mnu_ActionsClearSelected->trigger();
  ASSERT_EQ(Calls(reload), (std::vector<std::string>{"PATCH alerts/ClearSelectedActions", "GET alerts/AlertData"}));
  EXPECT_EQ(TJson::parse(Server.Requests()[reload].Body), (TJson{{"IdList", {9, 7}}}));
  EXPECT_FALSE(Alerts->InClickEvent);
}

TEST_F(ReportListsTest, AThresholdPickSavesFourMembersThenReloads) {
  BuildAlerts({}, false, 2);
  EXPECT_EQ(Alerts->comboRepairThreshold->CurrentText(), "All Repairs, Defects and Observations");
  const size_t before = Server.Requests().size();
  Ok();
  Ok({{"overdueReports", TJson::array()}, {"alertReports", Rows({kRows[0]})}, {"notAvailableReports", TJson::array()}});
  // Picks as a user would and runs the handler, unlike SetCurrentText.
  Alerts->comboRepairThreshold->Pick("Immediate Repairs Only");
  ASSERT_EQ(Calls(before), (std::vector<std::string>{"PATCH alerts/UpdateConfiguration", "GET alerts/AlertData"}));
  const TJson saved = TJson::parse(Server.Requests()[before].Body);
  EXPECT_EQ(saved["defectLevel"], 4);
  for (const char* grid : {"gridActions", "gridOverdue", "gridNotAvailable"}) EXPECT_TRUE(saved[grid].is_object()) << grid;
  // Four members are the level and the three grid layouts, with nothing else sent along.
  EXPECT_EQ(saved.size(), 4u);
  // The shared setting follows the pick, so text built from it elsewhere uses the new level.
  EXPECT_EQ(S->Configuration.DefectLevel, 4);
  // The count comes from the one row of the reload, the wording from the new level 4.
  EXPECT_EQ(Alerts->levelActions->Caption, "1 Outstanding Repairs - Immediate Repair Only");
}

TEST_F(ReportListsTest, ThresholdShownWithoutRunningTheHandler) {
  BuildAlerts({}, false, 9);  // no item: the designed text stays
  EXPECT_EQ(Alerts->comboRepairThreshold->CurrentText(), "Action Required");
  const size_t before = Server.Requests().size();
  // Setting the text from code must not save and reload, or just showing the stored level would
  // send requests.
  Alerts->comboRepairThreshold->SetCurrentText("Immediate Repairs Only");
  EXPECT_EQ(Server.Requests().size(), before);
}

TEST_F(ReportListsTest, AlertsFieldChangeByName) {
  BuildAlerts({});
  Alerts->FieldChanged({"Result"});
  EXPECT_FALSE(Alerts->DataRefreshRequired);
  // One matching name anywhere in the list is enough to ask for a refresh; other names beside it
  // do not matter.
  Alerts->FieldChanged({"Result", "ignoreoverdue"});
  EXPECT_TRUE(Alerts->DataRefreshRequired);
}

}  // namespace

// ---- printing: the print dialog without a page list, the modal preview, the page setup the
// screen keeps for its later prints and files ----

namespace {

template <typename T>
T* Named(QWidget* parent, const char* name) {
  // Looks the widget up by its Qt object name. A miss is recorded as a failure but still returned
  // as null, so callers must test the result before using it.
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace

TEST_F(ReportListsTest, PrintDialogOffersNoPageListAndPrintsTheListTitled) {
  BuildToday(6, false);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("list.pdf");
  bool seen = false;
  // Registered before the message is sent, since the dialog blocks the sender until it is closed.
  WhenModal<QPrintDialog>([&](QPrintDialog* d) {
    seen = true;
    EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_EQ(d->printer()->docName(), ToQ(Today->GetListTitle()));
    // Printed into a file, whatever printers this machine has.
    auto* printers = Named<QComboBox>(d, "printers");
    auto* name = Named<QLineEdit>(d, "filename");
    // Closes the dialog when a widget is missing; otherwise the test would hang in the modal loop.
    if (!printers || !name) return d->reject();
    // The last entry of the box is the one that prints to a file.
    printers->setCurrentIndex(printers->count() - 1);
    name->setText(file);
    d->accept();
  });
  SendMessageTo(Today.get(), UM_PRINT);
  // Without this, a dialog that never opened would skip all the checks inside the handler
  // unnoticed.
  EXPECT_TRUE(seen);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
  EXPECT_GE(pdf.pageCount(), 1);
  EXPECT_TRUE(pdf.getAllText(0).text().contains(ToQ(Today->GetListTitle())));
  // Cancelled, nothing is printed.
  QFile::remove(file);
  WhenModal<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
  SendMessageTo(Today.get(), UM_PRINT);
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportListsTest, PageSetupIsKeptForLaterPreviewsAndFiles) {
  BuildToday(6, false);
  ASSERT_EQ(Today->PageLayout().orientation(), QPageLayout::Portrait);
  // Cancelled: nothing changes.
  WhenModal<TPageSetupDialog>([](TPageSetupDialog* d) {
    // A real change is made before cancelling, so that keeping it by mistake would show.
    d->rbLandscape->setChecked(true);
    d->reject();
  });
  SendMessageTo(Today.get(), UM_PAGESETUP);
  EXPECT_EQ(Today->PageLayout().orientation(), QPageLayout::Portrait);
  WhenModal<TPageSetupDialog>([](TPageSetupDialog* d) {
    d->rbLandscape->setChecked(true);
    // The paper is looked up by Qt's own name for it, which does not depend on the order of the
    // list.
    d->cmbPaper->setCurrentIndex(d->cmbPaper->findText(QPageSize::name(QPageSize::Letter)));
    d->edtLeft->setValue(25);
    d->accept();
  });
  SendMessageTo(Today.get(), UM_PAGESETUP);
  EXPECT_EQ(Today->PageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(Today->PageLayout().pageSize().id(), QPageSize::Letter);
  EXPECT_DOUBLE_EQ(Today->PageLayout().margins(QPageLayout::Millimeter).left(), 25);
  // The next page setup starts from it.
  WhenModal<TPageSetupDialog>([](TPageSetupDialog* d) {
    EXPECT_TRUE(d->rbLandscape->isChecked());
    EXPECT_EQ(d->cmbPaper->currentText(), QPageSize::name(QPageSize::Letter));
    EXPECT_DOUBLE_EQ(d->edtLeft->value(), 25);
    d->reject();
  });
  SendMessageTo(Today.get(), UM_PAGESETUP);

  // The preview is modal, shows the list's pages on the kept setup.
  int pages = 0;
  WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(d->printer()->pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(d->printer()->docName(), ToQ(Today->GetListTitle()));
    // Read while the dialog is open. If there is no preview widget, pages stays 0 and the check
    // after the dialog fails.
    if (auto* preview = d->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    d->reject();
  });
  SendMessageTo(Today.get(), UM_PRINTPREVIEW);
  EXPECT_GE(pages, 1);

  // So is the PDF file of the list.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("list.pdf");
  ASSERT_TRUE(Today->SaveGridAsPDF(FromQ(file)));
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
  ASSERT_GE(pdf.pageCount(), 1);
  const QSizeF size = pdf.pagePointSize(0);
  // Letter is 8.5 by 11 inches, at 72 points an inch 612 by 792; landscape swaps the sides. One
  // point of tolerance allows for rounding.
  EXPECT_NEAR(size.width(), 792, 1);  // Letter, landscape
  EXPECT_NEAR(size.height(), 612, 1);
}
