// The Location screen in a small session built offscreen, its calls answered by a scripted
// loopback server: the location views built in code, the sites that follow the focused policy,
// what a policy and a site send for their reports, the tab captions, the refresh that keeps the
// shown location, the settings of the three report views only, and where printing goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <utility>

#include "ModalTestSupport.h"
#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_BrindorConfiguration.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "dlg_PageSetup.h"
#include "dlg_PrintSelect.h"
#include "fam_LocationScreen.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;
using TRow = TLocationScreen::TLocationRow;
using TLevel = TLocationScreen::TLocationLevel;
using TParams = std::vector<std::pair<std::string, std::string>>;

// Shown by name when a comparison fails.
void PrintTo(const TRow& Row, std::ostream* Out) {
  *Out << "{" << static_cast<int>(Row.Level) << ", \"" << Row.Policy << "\", \"" << Row.PolicyOnly << "\", \""
       << Row.LocationId << "\"}";
}

namespace {

// One column definition as the service sends it. Search and editor type are the same for all
// columns, since these tests do not vary them.
TJson Field(const char* title, const char* type, const char* binding) {
  return {{"fieldTitle", title}, {"sqlDataType", type}, {"jsonBinding", binding}, {"searchType", "KavlinSearchText"},
          {"alignment", "taLeftJustify"}, {"editorType", "KavlinEditText"}};
}

// Three fields are available but only two are listed. The three report views all get this same
// layout.
TJson Grid() {
  return {{"availableFields", {Field("Report Guid", "Text", "reportGuid"), Field("Report No", "Integer", "reportId"),
                               Field("Result", "Text", "result")}},
          {"listFields", {{{"jsonBinding", "reportGuid"}}, {{"jsonBinding", "reportId"}}}}};
}

// Each row is named by prefix and index, so a test can tell which list and which load it came
// from: prefix "go" with count 2 gives go0 and go1, numbered 100 and 101.
TJson Reports(const std::string& prefix, int count) {
  TJson out = TJson::array();
  for (int i = 0; i < count; ++i)
    out.push_back({{"reportGuid", prefix + std::to_string(i)}, {"reportId", 100 + i}, {"result", "Satisfactory"}});
  return out;
}

// The letters o, a and n are added to the prefix for the three lists, so Details(2, 1, 0) holds
// go0, go1 and ga0. A count of 0 sends an empty list, not a missing one.
TJson Details(int overdue, int actions, int notAvailable, const std::string& prefix = "g") {
  return {{"overdueReports", Reports(prefix + "o", overdue)},
          {"actionReports", Reports(prefix + "a", actions)},
          {"notAvailableReports", Reports(prefix + "n", notAvailable)}};
}

// Two policies whose "policy" differs from the bare policy number their sites carry.
TJson Locations(bool withSecondSite = true) {
  // Both policies have a site S01, so a locationId alone does not identify a site. The "policy" of
  // a site ties it to its policy row; "policyOnly" is what it sends to the service.
  TJson sites = TJson::array();
  sites.push_back({{"policy", "P1/A"}, {"locationId", "S01"}, {"address", "1 High St"}, {"overdueCount", 1},
                   {"actionCount", 0}, {"notAvailableCount", 0}, {"policyOnly", "P1"}});
  // Leaving out S02 plays a site that has disappeared between two loads.
  if (withSecondSite)
    sites.push_back({{"policy", "P1/A"}, {"locationId", "S02"}, {"address", "2 Mill Lane"}, {"overdueCount", 1},
                     {"actionCount", 1}, {"notAvailableCount", 0}, {"policyOnly", "P1"}});
  sites.push_back({{"policy", "P2/B"}, {"locationId", "S01"}, {"address", "9 Dock Rd"}, {"overdueCount", 0},
                   {"actionCount", 0}, {"notAvailableCount", 3}, {"policyOnly", "P2"}});
  // The clients come in the order Zeta, Alpha, so a sorted view cannot be mistaken for the order
  // of the reply. The counts of P1/A are the sums over its two sites.
  return {{"locationCounts",
           {{{"policy", "P1/A"}, {"client", "Zeta Lifting"}, {"overdueCount", 2}, {"actionCount", 1},
             {"notAvailableCount", 0}},
            {{"policy", "P2/B"}, {"client", "Alpha Cranes"}, {"overdueCount", 0}, {"actionCount", 0},
             {"notAvailableCount", 3}}}},
          {"subLocationCounts", sites}};
}

// The screen runs against the scripted server, which answers requests in the order the replies
// were queued. Each test therefore queues a reply before the step that sends the request; one left
// over would answer a later, unrelated request.
class LocationScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    // The screen gets a context with the recording message service, while failed requests are
    // still reported through the session's ModuleMessages.
    Context = S->ContextWith(Messages);
  }
  // The screen uses the context and the context comes from the session, so they go in that order.
  void TearDown() override {
    Screen.reset();
    Context.reset();
    S.reset();
  }

  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }
  // Leaves exactly two requests behind: the grid configuration, fetched while the screen is
  // constructed, and the locations, fetched by OpenQueries. Tests that count requests start from
  // there.
  void Build(const TJson& locations = Locations()) {
    Ok({{"gridOverdue", Grid()}, {"gridActions", Grid()}, {"gridNotAvailable", Grid()}});
    Screen = std::make_unique<TLocationScreen>(*Context);
    Ok(locations);
    Screen->OpenQueries();
  }
  // The function and parameters of request Index.
  std::pair<std::string, std::map<std::string, std::string>> Request(size_t index) const {
    // The at() call throws for a request that was never sent, so the test fails instead of reading
    // past the list.
    const TRecordedRequest r = Server.Requests().at(index);
    // The recorded target has only path and query; the made-up host turns it into a whole URL that
    // QUrl can split.
    const QUrl url(QStringLiteral("http://h") + QString::fromStdString(r.Target));
    std::map<std::string, std::string> params;
    // Decoding turns an escaped "P1%2FA" back into "P1/A". The map ignores the order of the
    // parameters, and for a repeated name it keeps the last value.
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) params[FromQ(k)] = FromQ(v);
    return {r.Method + " " + FromQ(url.path().section('/', -1)), params};
  }
  size_t RequestCount() const { return Server.Requests().size(); }
  // The row of View whose column bound to Path shows Text.
  static QModelIndex RowWith(TcxKavlinGridTableView* View, const char* Path, const std::string& Text) {
    // An unknown binding gives no column, the loop does not run and the result is an invalid
    // index, the same as for a text that is not found.
    TcxKavlinGridColumn* column = View->GetColumnByBinding(Path);
    for (int i = 0; column && i < View->GridModel()->rowCount(); ++i) {
      const QModelIndex row = View->GridModel()->index(i, 0);
      // Compares the text as displayed, not the stored value.
      if (View->RowDisplayText(row, *column) == Text) return row;
    }
    return {};
  }
  // The reply is queued first because the focus change itself sends the request. Use this only
  // where a load is expected, or the reply stays in the queue.
  void FocusPolicy(const std::string& policy, const TJson& details) {
    Ok(details);
    Screen->DVLocations->SetFocusedRow(RowWith(Screen->DVLocations, "policy", policy));
  }
  // The site view holds only the sites of the focused policy, so a policy has to be focused before
  // this can find its row.
  void FocusSite(const std::string& site, const TJson& details) {
    Ok(details);
    Screen->DVSubLocations->SetFocusedRow(RowWith(Screen->DVSubLocations, "locationId", site));
  }
  static std::string FocusedText(TcxKavlinGridTableView* View, const char* Path) {
    TcxKavlinGridColumn* column = View->GetColumnByBinding(Path);
    const QModelIndex row = View->FocusedRow();
    // No focused row and an unknown column both give an empty text.
    return column && row.isValid() ? View->RowDisplayText(row, *column) : std::string();
  }
  std::vector<QString> Captions() const {
    return {Screen->cxGrid1Level1->Caption, Screen->cxGrid1Level2->Caption, Screen->cxGrid1Level3->Caption};
  }
  // Texts of one column in the order the rows are shown, so sorting and filtering can be checked
  // together.
  std::vector<std::string> Column(TcxKavlinGridTableView* View, const char* Path) const {
    std::vector<std::string> out;
    TcxKavlinGridColumn* column = View->GetColumnByBinding(Path);
    for (int i = 0; column && i < View->GridModel()->rowCount(); ++i)
      out.push_back(View->RowDisplayText(View->GridModel()->index(i, 0), *column));
    return out;
  }

  // The server comes first because the session needs its port, and it is destroyed last. Messages
  // stands before Context, which is built on it.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  TRecordingMessageService Messages;
  std::unique_ptr<TSessionContext> Context;
  std::unique_ptr<TLocationScreen> Screen;
};

// Reaches a child widget by its object name where the dialog offers no member for it. A missing
// one is recorded as a failure and returned as null, so the caller must still check; ASSERT_NE is
// not possible in a function that returns a value.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace

TEST(LocationScreenRules, ParametersOfPolicyAndSiteRows) {
  // The rule is a static function of the row alone, so it needs neither a screen nor a server.
  struct TCase {
    TRow Row;
    TParams Expected;
  };
  const TCase cases[] = {
      {{TLevel::Policy, "P1/A", "", ""}, {{"policy", "P1/A"}}},
      // A policy row sends only its "policy", whatever else the values hold.
      {{TLevel::Policy, "P1/A", "P1", "S01"}, {{"policy", "P1/A"}}},
      {{TLevel::Site, "P1/A", "P1", "S01"}, {{"policy", "P1"}, {"locationId", "S01"}}},
      {{TLevel::Site, "P1/A", "", ""}, {{"policy", ""}, {"locationId", ""}}},
      {{TLevel::None, "P1/A", "P1", "S01"}, {}},
  };
  // The parameters are compared as a list, so their order counts as well: "policy" comes before
  // "locationId".
  for (const TCase& c : cases) EXPECT_EQ(TLocationScreen::LocationParams(c.Row), c.Expected) << c.Row.Policy;
}

TEST(LocationScreenRules, TabCaptionsBySlackAndDefectLevel) {
  struct TCase {
    std::string Actual, Expected;
  };
  // A slack of 0 drops the bracket, while a negative one is still shown. Defect levels 2, 3 and 4
  // have their own texts; anything outside them, tried here with 0, 1 and 5, gets the fallback
  // without a count.
  const TCase cases[] = {
      {TLocationScreen::OverdueCaption(12, 5), "12 Overdue Inspections [Slack (Days) = 5]"},
      {TLocationScreen::OverdueCaption(12, 0), "12 Overdue Inspections"},
      {TLocationScreen::OverdueCaption(0, -3), "0 Overdue Inspections [Slack (Days) = -3]"},
      {TLocationScreen::ActionsCaption(7, 2), "7 Outstanding Repairs and Observations"},
      {TLocationScreen::ActionsCaption(7, 3), "7 Outstanding Repairs - Time Qual.+Immediate Repair"},
      {TLocationScreen::ActionsCaption(7, 4), "7 Outstanding Repairs - Immediate Repair Only"},
      {TLocationScreen::ActionsCaption(7, 1), "Actions - Unknown Condition!!"},
      {TLocationScreen::ActionsCaption(7, 0), "Actions - Unknown Condition!!"},
      {TLocationScreen::ActionsCaption(7, 5), "Actions - Unknown Condition!!"},
      {TLocationScreen::NotAvailableCaption(3), "3 Not Avalables"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Actual, c.Expected);
}

// The location views are built in code: their columns, the sorted client, the hidden bare
// policy number, and the sites of the focused policy only.
TEST_F(LocationScreenTest, LocationViewsAreBuiltInCodeAndTheSitesFollowThePolicy) {
  Build();
  EXPECT_EQ(Screen->Caption(), "Locations");
  // One row per expected column. Centred covers both the cells and the header, and Visible also
  // says whether the user may bring the column back.
  struct TColumn {
    TcxKavlinGridTableView* View;
    const char *Path, *Caption;
    bool Centred, Visible;
  };
  const TColumn columns[] = {
      {Screen->DVLocations, "policy", "Policy No", false, true},
      {Screen->DVLocations, "client", "Client", false, true},
      {Screen->DVLocations, "overdueCount", "Overdue", true, true},
      {Screen->DVLocations, "actionCount", "Actions", true, true},
      {Screen->DVLocations, "notAvailableCount", "Not Available", true, true},
      {Screen->DVSubLocations, "locationId", "Site", false, true},
      {Screen->DVSubLocations, "address", "Location Address", false, true},
      {Screen->DVSubLocations, "overdueCount", "Overdue", true, true},
      {Screen->DVSubLocations, "actionCount", "Actions", true, true},
      {Screen->DVSubLocations, "notAvailableCount", "Not Available", true, true},
      {Screen->DVSubLocations, "policyOnly", "Policy No Only", false, false},
  };
  // The counts make sure there are no columns beyond those in the table.
  EXPECT_EQ(Screen->DVLocations->ColumnCount(), 5);
  EXPECT_EQ(Screen->DVSubLocations->ColumnCount(), 6);
  for (const TColumn& c : columns) {
    TcxKavlinGridColumn* column = c.View->GetColumnByBinding(c.Path);
    // Stops at a missing column, since the checks below go through the pointer.
    ASSERT_NE(column, nullptr) << c.Path;
    EXPECT_EQ(column->Caption, c.Caption);
    EXPECT_EQ(column->HorzAlign == THorzAlign::haCenter, c.Centred) << c.Path;
    EXPECT_EQ(column->HeaderCentred, c.Centred) << c.Path;
    EXPECT_EQ(column->Visible, c.Visible) << c.Path;
    // The hidden policy number is also kept out of the customisation list, so a user cannot switch
    // it on.
    EXPECT_EQ(column->VisibleForCustomization, c.Visible) << c.Path;
    EXPECT_EQ(column->SortOrder(), std::string(c.Path) == "client" && c.View == Screen->DVLocations
                                       ? TSortOrder::soAscending
                                       : TSortOrder::soNone)
        << c.Path;
  }
  // Sorted by client; no row focused, no reports asked for.
  EXPECT_EQ(Column(Screen->DVLocations, "client"), (std::vector<std::string>{"Alpha Cranes", "Zeta Lifting"}));
  // The counts moved along with their clients, so whole rows were sorted: Alpha Cranes has 0 and
  // Zeta Lifting 2.
  EXPECT_EQ(Column(Screen->DVLocations, "overdueCount"), (std::vector<std::string>{"0", "2"}));
  // With no policy focused the site view is empty, although the reply held three sites.
  EXPECT_EQ(Screen->DVSubLocations->GridModel()->rowCount(), 0);
  // Both requests come from Build; showing the locations asks for no reports.
  EXPECT_EQ(RequestCount(), 2u);
  EXPECT_LE(Screen->cxGrid2Sites->maximumHeight(), 250);

  FocusPolicy("P1/A", Details(2, 1, 0));
  EXPECT_EQ(Column(Screen->DVSubLocations, "locationId"), (std::vector<std::string>{"S01", "S02"}));
  // The address is checked here and not the id, because S01 exists under both policies.
  FocusPolicy("P2/B", Details(0, 0, 3));
  EXPECT_EQ(Column(Screen->DVSubLocations, "address"), (std::vector<std::string>{"9 Dock Rd"}));
}

// A policy sends its "policy"; a site its "policyOnly" as "policy" and its "locationId". The
// tabs then hold the row's reports under captions counted from them.
TEST_F(LocationScreenTest, APolicyThenASiteLoadTheirReportsWithTheirCaptions) {
  // Both values are changed again further down without rebuilding the screen, so the captions have
  // to read them at each load.
  S->Configuration.SlackPeriod = 5;
  S->Configuration.DefectLevel = 1;
  Build();
  const size_t before = RequestCount();
  FocusPolicy("P1/A", Details(2, 1, 0));
  // Stops here when no request was sent, since the next check reads it by index.
  ASSERT_EQ(RequestCount(), before + 1);
  EXPECT_EQ(Request(before), (std::pair<std::string, std::map<std::string, std::string>>{
                                 "GET GetLocationDetails", {{"policy", "P1/A"}}}));
  // For a policy row the two site values stay empty.
  EXPECT_EQ(Screen->SavedRecord, (TRow{TLevel::Policy, "P1/A", "", ""}));
  EXPECT_EQ(Captions(), (std::vector<QString>{"2 Overdue Inspections [Slack (Days) = 5]",
                                              "Actions - Unknown Condition!!", "0 Not Avalables"}));
  EXPECT_EQ(Screen->DVOverdues->RecordCount(), 2);
  EXPECT_EQ(Screen->DVActions->RecordCount(), 1);

  // With slack 0 the bracket goes, and level 3 replaces the fallback caption of level 1.
  S->Configuration.SlackPeriod = 0;
  S->Configuration.DefectLevel = 3;
  // The prefix "s" marks this load, so its rows can be told from the policy's, which begin with
  // "g".
  FocusSite("S02", Details(1, 1, 0, "s"));
  ASSERT_EQ(RequestCount(), before + 2);
  // The bare "P1" is sent here, where the policy row above sent "P1/A".
  EXPECT_EQ(Request(before + 1), (std::pair<std::string, std::map<std::string, std::string>>{
                                     "GET GetLocationDetails", {{"policy", "P1"}, {"locationId", "S02"}}}));
  // The saved row keeps both forms of the policy: "P1/A" to find the policy again after a refresh,
  // "P1" to ask for the reports.
  EXPECT_EQ(Screen->SavedRecord, (TRow{TLevel::Site, "P1/A", "P1", "S02"}));
  EXPECT_EQ(Captions(), (std::vector<QString>{"1 Overdue Inspections",
                                              "1 Outstanding Repairs - Time Qual.+Immediate Repair",
                                              "0 Not Avalables"}));
  // The new rows replace the old ones; go0 and go1 of the policy are gone.
  EXPECT_EQ(Column(Screen->DVOverdues, "reportGuid"), (std::vector<std::string>{"so0"}));
}

// While a guarded action runs, a focus change loads nothing; afterwards it does.
TEST_F(LocationScreenTest, AFocusChangeDuringAGuardedActionLoadsNothing) {
  Build();
  const size_t before = RequestCount();
  // Set by hand to stand for a guarded action that is still running.
  Screen->InClickEvent = true;
  // Focused directly and not with FocusPolicy, which would queue a reply that nobody fetches.
  Screen->DVLocations->SetFocusedRow(RowWith(Screen->DVLocations, "policy", "P1/A"));
  EXPECT_EQ(RequestCount(), before);
  EXPECT_EQ(Screen->SavedRecord.Level, TLevel::None);
  // The sites follow all the same.
  EXPECT_EQ(Screen->DVSubLocations->GridModel()->rowCount(), 2);
  // Clearing the flag does not make up for the skipped load; only the next focus change asks for
  // reports, which is why one request is expected below.
  Screen->InClickEvent = false;
  FocusSite("S01", Details(1, 0, 0));
  EXPECT_EQ(RequestCount(), before + 1);
  // The load must leave the flag cleared, or later focus changes would be ignored.
  EXPECT_FALSE(Screen->InClickEvent);
}

// A failed load keeps the rows shown and counts the captions from them.
TEST_F(LocationScreenTest, AFailedLoadKeepsThePreviousReportsAndCountsThem) {
  S->Configuration.DefectLevel = 2;
  Build();
  FocusPolicy("P1/A", Details(2, 1, 0));
  // The error reply takes the place of the details, so the row is focused directly and not through
  // FocusSite.
  Server.Reply(500, "Internal Server Error", R"({"message":"broken"})");
  Screen->DVSubLocations->SetFocusedRow(RowWith(Screen->DVSubLocations, "locationId", "S01"));
  // The failure is reported through the session's messages, not through the recording service
  // given to the screen.
  EXPECT_FALSE(S->ModuleMessages.Empty());
  // These are still the policy's two overdue reports, although a site now has the focus.
  EXPECT_EQ(Screen->DVOverdues->RecordCount(), 2);
  EXPECT_EQ(Captions(), (std::vector<QString>{"2 Overdue Inspections", "1 Outstanding Repairs and Observations",
                                              "0 Not Avalables"}));
  // The flag has to be cleared on the failing path too, or the screen would load nothing from then
  // on.
  EXPECT_FALSE(Screen->InClickEvent);
}

// A refresh reloads the locations, focuses the shown site again and loads its reports before
// the report row is found again; a site that is gone leaves the report lists empty.
TEST_F(LocationScreenTest, RefreshKeepsTheShownSiteAndItsFocusedReport) {
  Build();
  FocusPolicy("P1/A", Details(2, 1, 0));
  // Three overdue reports for the site, where the policy had two, tell the two loads apart in the
  // caption.
  FocusSite("S02", Details(3, 1, 0));
  Screen->cxGrid1->SetActiveLevel(Screen->cxGrid1Level1);
  // The second row is chosen on purpose: a refresh that merely focused the first row would fail
  // the check below.
  const QModelIndex second = RowWith(Screen->DVOverdues, "reportGuid", "go1");
  Screen->DVOverdues->ClearSelectedRows();
  Screen->DVOverdues->SetFocusedRow(second);
  Screen->DVOverdues->SelectRow(second, true);

  const size_t before = RequestCount();
  // The order matters: the refresh fetches the locations first and then the reports of the site it
  // found again.
  Ok(Locations());
  Ok(Details(3, 1, 0));
  SendMessageTo(Screen.get(), UM_REFRESHDATA, 2146);
  ASSERT_EQ(RequestCount(), before + 2);
  EXPECT_EQ(Request(before).first, "GET GetLocations");
  // The site's reports are asked for again, not those of its policy, even though the policy row
  // gets the focus back as well.
  EXPECT_EQ(Request(before + 1).second, (std::map<std::string, std::string>{{"policy", "P1"}, {"locationId", "S02"}}));
  EXPECT_EQ(FocusedText(Screen->DVLocations, "policy"), "P1/A");
  EXPECT_EQ(FocusedText(Screen->DVSubLocations, "locationId"), "S02");
  // The report can only be found once the new rows are in, so this also shows that the load came
  // before the search.
  EXPECT_EQ(FocusedText(Screen->DVOverdues, "reportGuid"), "go1");
  EXPECT_EQ(Captions()[0], "3 Overdue Inspections");

  // Once more: the sites shown are again the policy's.
  Ok(Locations());
  // A second round catches state that the first refresh left behind, such as a site filter no
  // longer matching the policy.
  Ok(Details(3, 1, 0));
  SendMessageTo(Screen.get(), UM_REFRESHDATA, 2146);
  EXPECT_EQ(FocusedText(Screen->DVSubLocations, "locationId"), "S02");
  EXPECT_EQ(Column(Screen->DVSubLocations, "locationId"), (std::vector<std::string>{"S01", "S02"}));

  // The site is gone: nothing more is asked, the lists empty.
  Ok(Locations(false));
  // One reply is enough here, as no reports are requested for a site that is not in the new
  // locations.
  SendMessageTo(Screen.get(), UM_REFRESHDATA, 2146);
  // Two requests for each of the first two refreshes and one for this last one.
  EXPECT_EQ(RequestCount(), before + 5);
  EXPECT_EQ(Screen->SavedRecord.Level, TLevel::None);
  EXPECT_EQ(Screen->DVOverdues->RecordCount(), 0);
  // With nothing shown the tabs fall back to plain names without counts, unlike a loaded empty
  // list, which reads "0 Overdue Inspections".
  EXPECT_EQ(Captions(), (std::vector<QString>{"Overdues", "Actions", "Not Available"}));
}

// Only the three report views are configured by the service and saved to it.
TEST_F(LocationScreenTest, OnlyTheThreeReportViewsAreConfiguredAndSaved) {
  Build();
  EXPECT_EQ(Request(0).first, "GET Configuration");
  for (TcxKavlinGridTableView* view : {Screen->DVOverdues, Screen->DVActions, Screen->DVNotAvailable})
    EXPECT_NE(view->GetColumnByBinding("reportId"), nullptr);
  // The location view has no such column, so the service's layout was not applied to it.
  EXPECT_EQ(Screen->DVLocations->GetColumnByBinding("reportId"), nullptr);
  const size_t before = RequestCount();
  // An empty object is enough of an answer for the save.
  Ok();
  SendMessageTo(Screen.get(), UM_SAVECONFIGURATION);
  ASSERT_EQ(RequestCount(), before + 1);
  const TRecordedRequest save = Server.Requests().back();
  EXPECT_EQ(save.Method, "PATCH");
  const TJson body = TJson::parse(save.Body);
  // The keys are gathered and compared as a whole, so an additional view in the body fails the
  // test as much as a missing one. Sorting makes their order irrelevant.
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"gridActions", "gridNotAvailable", "gridOverdue"}));
  // Saving does not reload.
  EXPECT_EQ(RequestCount(), before + 1);
}

// A refresh is needed as soon as one changed field is on the screen's list, wherever it stands
// among the names. Upper and lower case do not matter, but the whole name must match:
// "ActionsCompleted" is not "actionscomplete".
TEST_F(LocationScreenTest, FieldChangesByName) {
  Build();
  struct TCase {
    std::vector<std::string> Names;
    bool Refresh;
  };
  const TCase cases[] = {
      {{"actionscomplete"}, true}, {{"IgnoreOverdue"}, true}, {{"reportId", "USERCOMMENTS"}, true},
      {{"reportId"}, false},       {{}, false},               {{"ActionsCompleted"}, false},
  };
  for (const TCase& c : cases) {
    // Each case starts from false, so a true left by the one before cannot carry over.
    Screen->DataRefreshRequired = false;
    Screen->FieldChanged(c.Names);
    EXPECT_EQ(Screen->DataRefreshRequired, c.Refresh) << (c.Names.empty() ? "" : c.Names[0]);
  }
}

// The print selection: Cancel prints nothing; "Report List" prints the active tab at once, in
// landscape and untitled; "Location List" goes through the print dialog.
TEST_F(LocationScreenTest, PrintGoesWhereTheSelectionSays) {
  Build();
  // Loads go0 and go1 as overdue and ga0 as action report, which the printed text is searched for
  // later.
  FocusPolicy("P1/A", Details(2, 1, 0));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString reportFile = dir.filePath("reports.pdf");
  const QString locationFile = dir.filePath("locations.pdf");
  int direct = 0;
  // Called on the path that prints without a dialog. It counts the print jobs and sends them to a
  // PDF file, so no real printer is needed.
  Screen->DirectPrinterSetup = [&](QPrinter& printer) {
    ++direct;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(reportFile);
  };
  // Answers the next selection: the first or second choice, or Cancel; records its texts.
  std::vector<QString> seen;
  // Has to be called before the message is sent, because the selection window is modal and blocks
  // until it is answered. The follow-up is copied into the handler, which runs after this call has
  // returned.
  const auto answer = [&](int choice, std::function<void()> then = {}) {
    WhenModal<TPrintSelect>([&seen, choice, then](TPrintSelect* d) {
      seen = {d->windowTitle(), d->Question->text(), d->Grid1->text(), d->Grid2->text()};
      // The location list is the choice offered first, so pressing OK at once takes it.
      EXPECT_TRUE(d->Grid1->isChecked());
      if (choice == 0) return d->CancelBtn->click();
      (choice == 1 ? d->Grid1 : d->Grid2)->click();
      // Runs before OK is clicked, so a handler for the next dialog is in place when that dialog
      // opens.
      if (then) then();
      d->OKBtn->click();
    });
  };

  answer(0);
  SendMessageTo(Screen.get(), UM_PRINT);
  EXPECT_EQ(seen, (std::vector<QString>{"Print Selection", "Please select what you wish to print -", "Location List",
                                        "Report List"}));
  EXPECT_EQ(direct, 0);
  EXPECT_FALSE(QFile::exists(reportFile));
  // No modal window may stay open after Cancel, or the rest of the test would be blocked.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Level 2 is the Actions tab; the report list prints whichever tab is active.
  Screen->cxGrid1->SetActiveLevel(Screen->cxGrid1Level2);
  answer(2);
  SendMessageTo(Screen.get(), UM_PRINT);
  EXPECT_EQ(direct, 1);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(reportFile), QPdfDocument::Error::None);
  ASSERT_EQ(pdf.pageCount(), 1);
  // Wider than high means landscape.
  EXPECT_GT(pdf.pagePointSize(0).width(), pdf.pagePointSize(0).height());
  const QString text = pdf.getAllText(0).text();
  EXPECT_TRUE(text.contains(QStringLiteral("ga0")));   // the Actions tab's report
  EXPECT_FALSE(text.contains(QStringLiteral("go0")));  // not the Overdues tab's
  EXPECT_FALSE(text.contains(Screen->cxGrid1Level2->Caption));

  bool dialog = false;
  answer(1, [&] {
    // Registered from within the first handler, because the print dialog appears only after the
    // selection has been confirmed.
    WhenModal<QPrintDialog>([&](QPrintDialog* d) {
      dialog = true;
      auto* printers = Named<QComboBox>(d, "printers");
      auto* name = Named<QLineEdit>(d, "filename");
      // Rejecting ends the dialog when its widgets are not found, so the test fails instead of
      // hanging.
      if (!printers || !name) return d->reject();
      // The last entry of the list is the one that prints to a file, whose name is set next.
      printers->setCurrentIndex(printers->count() - 1);
      name->setText(locationFile);
      d->accept();
    });
  });
  SendMessageTo(Screen.get(), UM_PRINT);
  EXPECT_TRUE(dialog);
  // Still 1: the location list does not take the direct path.
  EXPECT_EQ(direct, 1);
  QPdfDocument locations;
  ASSERT_EQ(locations.load(locationFile), QPdfDocument::Error::None);
  EXPECT_GT(locations.pagePointSize(0).width(), locations.pagePointSize(0).height());
  EXPECT_TRUE(locations.getAllText(0).text().contains(QStringLiteral("Zeta Lifting")));

  answer(0);
  // Preview and page setup open the same selection window, and only the question differs. Both are
  // cancelled, so nothing more is printed.
  SendMessageTo(Screen.get(), UM_PRINTPREVIEW);
  EXPECT_EQ(seen.at(1), "Please select what you wish to preview -");
  answer(0);
  SendMessageTo(Screen.get(), UM_PAGESETUP);
  EXPECT_EQ(seen.at(1), "Please select what you wish to setup -");
  EXPECT_EQ(direct, 1);
}

// Page setup of either list changes only that list's pages.
TEST_F(LocationScreenTest, PageSetupKeepsEachListsOwnPages) {
  Build();
  // Both lists start in landscape, so a change to one of them is visible against the other.
  ASSERT_EQ(Screen->PageLayout().orientation(), QPageLayout::Landscape);
  ASSERT_EQ(Screen->LocationPageLayout().orientation(), QPageLayout::Landscape);
  // No choice is clicked, so OK takes the preselected location list. The handler for the page
  // setup is registered first because OK opens it.
  WhenModal<TPrintSelect>([](TPrintSelect* d) {
    WhenModal<TPageSetupDialog>([](TPageSetupDialog* p) {
      p->rbPortrait->setChecked(true);
      p->accept();
    });
    d->OKBtn->click();
  });
  SendMessageTo(Screen.get(), UM_PAGESETUP);
  // Only the chosen list turned to portrait.
  EXPECT_EQ(Screen->LocationPageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(Screen->PageLayout().orientation(), QPageLayout::Landscape);
  WhenModal<TPrintSelect>([](TPrintSelect* d) {
    WhenModal<TPageSetupDialog>([](TPageSetupDialog* p) {
      p->edtLeft->setValue(30);
      p->accept();
    });
    // This round picks the report list and changes a margin instead of the orientation.
    d->Grid2->click();
    d->OKBtn->click();
  });
  SendMessageTo(Screen.get(), UM_PAGESETUP);
  EXPECT_DOUBLE_EQ(Screen->PageLayout().margins(QPageLayout::Millimeter).left(), 30);
  // The location list keeps its 12.7 mm, half an inch, through both its own change to portrait and
  // the other list's new margin.
  EXPECT_DOUBLE_EQ(Screen->LocationPageLayout().margins(QPageLayout::Millimeter).left(), 12.7);
}
