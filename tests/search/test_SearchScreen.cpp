// The Search screen in a small session built offscreen, its calls answered by a scripted
// loopback server: what creation and a change of report type send and build, the request of a
// search, its results and count, refresh, failure, a screen without search settings and a
// search started while one runs (read back from the server's request log).
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QTimer>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "fam_SearchScreen.h"
#include "frame_SearchEntry.h"
#include "iface_DataFilter.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// Holds the search settings the screen reads.
class TFakeDataFilter : public IDataFilter {
 public:
  // SearchSettings hands out a reference to this member, so a test can replace the settings
  // between two screens without building another filter.
  TJson Settings;
  void ReadModuleData() override {}
  void LoadDataFilter() override {}
  bool FilterActive() const override { return false; }
  const TJson& SearchSettings() const override { return Settings; }
  bool Execute() override { return false; }
};

TJson SearchField(const char* name, const char* title, const char* type) {
  return {{"fieldname", name}, {"fieldTitle", title}, {"searchType", type}};
}

// Three report types; in the chooser's alphabetical order "Cranes" (3) comes first, then the
// common module "General" (0), then "Lifts" (5).
TJson Settings() {
  // The common module's serialNo and the Cranes field SERIALNO differ in case alone, which lets
  // the field list test see that the two count as one field. The captions are listed out of
  // alphabetical order so that the chooser's own sorting shows.
  return TJson::array(
      {{{"caption", "General"},
        {"moduleCode", 0},
        {"fieldList",
         {SearchField("assetDescription", "Description", "KavlinSearchText"),
          SearchField("serialNo", "Serial No", "KavlinSearchText"),
          SearchField("reportDate", "Report Date", "KavlinSearchDate")}}},
       {{"caption", "Cranes"},
        {"moduleCode", 3},
        {"fieldList",
         {SearchField("SERIALNO", "Crane Serial", "KavlinSearchText"),
          SearchField("liftCapacity", "Capacity", "KavlinSearchNumeric")}}},
       {{"caption", "Lifts"}, {"moduleCode", 5}, {"fieldList", {SearchField("floors", "Floors", "KavlinSearchNumeric")}}}});
}

TJson Column(const char* title, const char* type, const char* binding) {
  return {{"fieldTitle", title}, {"sqlDataType", type}, {"jsonBinding", binding}, {"searchType", "KavlinSearchText"},
          {"alignment", "taLeftJustify"}, {"editorType", "KavlinEditText"}};
}

// availableFields describes the columns and listFields picks them by jsonBinding. The three
// bindings must stay the member names that Rows writes, since the tests look columns up and read
// cells through them.
TJson Grid() {
  return {{"availableFields",
           {Column("Report Guid", "Text", "reportGuid"), Column("Report No", "Integer", "reportId"),
            Column("Site", "Text", "site")}},
          {"listFields", {{{"jsonBinding", "reportGuid"}}, {{"jsonBinding", "reportId"}}, {{"jsonBinding", "site"}}}}};
}

TJson Rows(const std::vector<std::tuple<std::string, int, std::string>>& rows) {
  TJson out = TJson::array();
  for (const auto& [guid, id, site] : rows) out.push_back({{"reportGuid", guid}, {"reportId", id}, {"site", site}});
  return out;
}

const std::vector<std::tuple<std::string, int, std::string>> kRows = {
    {"g1", 101, "North"}, {"g2", 102, "North"}, {"g3", 103, "South"}};

class SearchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Context = S->ContextWith(Messages);
    Filter.Settings = Settings();
    Context->DataFilter = &Filter;
  }
  // The screen was built on Context and Context came from the session, so they are released in the
  // reverse order.
  void TearDown() override {
    Screen.reset();
    Context.reset();
    S.reset();
  }

  // Replies are scripted before the requests they answer and are used up in order, so a test
  // queues one for each request it expects, in the order they will be sent.
  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }
  void Config(bool current = true) { Ok({{"currentReportsOnly", current}, {"gridResults", Grid()}}); }
  void Results(const TJson& rows) { Ok({{"searchResults", rows}}); }

  // The screen for the first report type, its settings answered, shown as the window manager
  // shows it.
  void Build(bool current = true) {
    // The reply has to be waiting before the screen is made, because creating it sends the request
    // for the first report type's settings.
    Config(current);
    Screen = std::make_unique<TSearchScreen>(*Context);
    Screen->resize(900, 700);
    Screen->Show();
  }
  void Choose(const char* caption) {
    // findText gives -1 for a caption that is not listed. The ASSERT then leaves just this helper,
    // and the calling test goes on after reporting the failure.
    const int index = Screen->SearchFrame->comboCategory->findText(caption);
    ASSERT_GE(index, 0) << caption;
    Screen->SearchFrame->CategorySelectItem(index);
  }
  // Requests after the first Skip, as "VERB function?query".
  std::vector<std::string> Calls(size_t skip = 0) const {
    std::vector<std::string> out;
    const auto requests = Server.Requests();
    for (size_t i = skip; i < requests.size(); ++i) {
      const std::string& t = requests[i].Target;
      // The 8 is the length of "/api/v1/": a GET of "/api/v1/search/Configuration?categoryCode=3"
      // becomes "GET search/Configuration?categoryCode=3".
      out.push_back(requests[i].Method + " " + t.substr(t.find("/api/v1/") + 8));
    }
    return out;
  }
  // The index counts from the server's first request, the one Build causes included, which is why
  // tests note the log's size beforehand. at throws when that request was not sent, so the test
  // fails instead of reading past the end.
  TJson Body(size_t index) const { return TJson::parse(Server.Requests().at(index).Body); }
  std::vector<std::string> FieldNames() const {
    std::vector<std::string> names;
    TSearchFieldList& fields = Screen->SearchFrame->SearchFields();
    for (int i = 0; i < fields.Count(); ++i) names.push_back(fields.Items(i)->FieldName);
    return names;
  }
  std::string Count() const { return FromQ(Screen->PanelMatchCount->text()); }
  // Names the focused row by its guid rather than its position, so a test can follow one record
  // when a refresh moves it. Without a focused row the answer is an empty string; with one, the
  // grid must have the reportGuid column.
  std::string FocusedGuid() const {
    TcxKavlinGridTableView* v = Screen->DataView;
    const QModelIndex row = v->FocusedRow();
    return row.isValid() ? v->RowDisplayText(row, *v->GetColumnByBinding("reportGuid")) : std::string();
  }

  // Declared first so that it is destroyed last, after the session and the screen that talk to it.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  TRecordingMessageService Messages;
  TFakeDataFilter Filter;
  std::unique_ptr<TSessionContext> Context;
  std::unique_ptr<TSearchScreen> Screen;
};

TEST_F(SearchScreenTest, CreationAsksOnlyForTheFirstReportTypesSettings) {
  Build(false);
  // Cranes stands second in Settings() but first in the chooser's order, so its code 3 is asked
  // for, and the exact one-element list rules out a request per report type.
  EXPECT_EQ(Calls(), std::vector<std::string>{"GET search/Configuration?categoryCode=3"});
  EXPECT_EQ(Screen->CurrentModule, 3);
  EXPECT_EQ(Screen->SearchFrame->comboCategory->currentText(), "Cranes");
  EXPECT_EQ(Screen->SearchFrame->lblCategory->text(), "Report Type:");
  EXPECT_TRUE(Screen->SearchFrame->SearchNowVisible());
  EXPECT_FALSE(Screen->chkCurrentReports->isChecked());  // as the service keeps it for Cranes
  EXPECT_EQ(Screen->Caption(), "Search");
  EXPECT_EQ(Screen->GetListTitle(), "Search Results");
  EXPECT_NE(Screen->DataView->GetColumnByBinding("reportId"), nullptr);
  // Shown with no criteria: one group with one empty row.
  ASSERT_EQ(Screen->SearchFrame->SearchCriteria().Count(), 1);
  EXPECT_EQ(Screen->SearchFrame->GroupList().size(), 1u);
  // Shown again, the criteria stay as they are.
  Screen->SearchFrame->btnNewGroupClick();
  // A Show that reset the criteria would bring the count back to 1; the group added just before
  // makes that visible.
  Screen->Show();
  EXPECT_EQ(Screen->SearchFrame->SearchCriteria().Count(), 2);
}

TEST_F(SearchScreenTest, BarsItemsAndTab) {
  Build();
  EXPECT_EQ(Screen->BMScreen->objectName(), "BMSearch");
  std::vector<QString> bars;
  for (const TBarToolbar* bar : Screen->BMScreen->Toolbars()) bars.push_back(bar->Caption());
  EXPECT_EQ(bars, (std::vector<QString>{"Search Options", "Report Actions", "Grid Actions"}));
  ASSERT_EQ(Screen->BMSearchOptions->Items().size(), 1u);
  QAction* check = Screen->BMSearchOptions->Items()[0].Action;
  EXPECT_EQ(check, Screen->chkCurrentReports);
  EXPECT_EQ(check->text(), "Current Reports Only");
  EXPECT_EQ(check->toolTip(), "Current Reports Only");
  EXPECT_TRUE(check->isCheckable());
  EXPECT_EQ(Screen->ListPopup(0)->objectName(), "GridPopupMenu");
  EXPECT_EQ(Screen->ListPopup(0)->actions().value(0), Screen->mnu_GridActions);
  Screen->MergeToolbars();
  EXPECT_NE(S->Frame.Bars->FindToolbar("BMSearchOptions"), nullptr);
}

TEST_F(SearchScreenTest, ChangingTheReportTypeSavesTheOldThenLoadsTheNew) {
  Build();
  const size_t before = Server.Requests().size();
  // Two replies for two requests: the empty object answers the PATCH for Cranes, the settings
  // answer the GET for General.
  Ok();
  Config(false);
  Choose("General");
  ASSERT_EQ(Calls(before), (std::vector<std::string>{"PATCH search/UpdateConfiguration",
                                                     "GET search/Configuration?categoryCode=0"}));
  const TJson saved = Body(before);
  // The save must carry code 3 of the report type being left, not the 0 of the one just chosen, or
  // the Cranes settings would land under General.
  EXPECT_EQ(saved["categoryCode"], 3);
  EXPECT_EQ(saved["currentReportsOnly"], true);
  EXPECT_TRUE(saved["gridResults"].is_object());
  EXPECT_EQ(saved.size(), 3u);
  EXPECT_EQ(Screen->CurrentModule, 0);
  EXPECT_FALSE(Screen->chkCurrentReports->isChecked());
  // The same report type again sends nothing.
  const size_t after = Server.Requests().size();
  Choose("General");
  EXPECT_EQ(Server.Requests().size(), after);
}

TEST_F(SearchScreenTest, FieldListsOwnFieldsFirstThenTheCommonOnesTheyLack) {
  Build();
  const struct {
    const char* Caption;
    std::vector<std::string> Fields;
  } cases[] = {
      {"Cranes", {"SERIALNO", "liftCapacity", "assetDescription", "reportDate"}},  // "serialNo" once, its own
      {"General", {"assetDescription", "serialNo", "reportDate"}},                // module 0: its own only
      {"Lifts", {"floors", "assetDescription", "serialNo", "reportDate"}},
  };
  for (const auto& c : cases) {
    // Build has already chosen Cranes, and choosing it again sends nothing, so replies queued for
    // it would be left over and answer the requests of the next case.
    if (Screen->SearchFrame->comboCategory->currentText() != c.Caption) {
      Ok();
      Config();
      Choose(c.Caption);
    }
    // Cranes has 2 fields of its own and takes 2 of the common 3, as its SERIALNO stands for
    // serialNo; Lifts has 1 and takes all 3.
    EXPECT_EQ(FieldNames(), c.Fields) << c.Caption;
  }
}

TEST_F(SearchScreenTest, ASearchWithTheEmptyStartingRowSendsTheLiteralBody) {
  Build();
  const size_t before = Server.Requests().size();
  Results(Rows(kRows));
  Screen->SearchFrame->btnRunSearch->click();
  ASSERT_EQ(Calls(before), std::vector<std::string>{"POST search/RunSearchQuery"});
  // Compared as text and not as parsed JSON, so member order and spellings such as searchCritera
  // are held as well. The untouched row is sent as a criterion with an empty FieldName, not left
  // out.
  EXPECT_EQ(Server.Requests()[before].Body,
            R"({"categoryCode":3,"currentReportsOnly":true,"searchCritera":{"MatchType":"All","Version":4,)"
            R"("SearchGroup":[{"MatchType":"All","CriteriaArray":[{"FieldName":"",)"
            R"("KavlinSearchType":"KavlinSearchNone","RuleLocked":false,"SearchOperation":"sotNone"}]}]}})");
  EXPECT_EQ(Count(), "3 Matches");
  EXPECT_EQ(Screen->DataView->RecordCount(), 3);
  EXPECT_EQ(FocusedGuid(), "g1");
  EXPECT_FALSE(Screen->Searching());
}

TEST_F(SearchScreenTest, CurrentReportsOnlyClearedIsSentFalse) {
  Build();
  Screen->chkCurrentReports->trigger();  // the user clears it
  ASSERT_FALSE(Screen->chkCurrentReports->isChecked());
  const size_t before = Server.Requests().size();
  Results(TJson::array());
  Screen->SearchFrameRunSearch();
  EXPECT_EQ(Body(before)["currentReportsOnly"], false);
  // And it is what the settings save sends.
  Ok();
  SendMessageTo(Screen.get(), UM_SAVECONFIGURATION);
  EXPECT_EQ(Calls(before + 1), std::vector<std::string>{"PATCH search/UpdateConfiguration"});
  EXPECT_EQ(Body(before + 1)["currentReportsOnly"], false);
  EXPECT_EQ(Body(before + 1)["categoryCode"], 3);
}

TEST_F(SearchScreenTest, NoMatchAndAFailedSearchLeaveAnEmptyGridAndZeroMatches) {
  Build();
  const struct {
    const char* What;
    int Status;
    std::string Body;
  } cases[] = {
      {"no match", 200, R"({"searchResults":[]})"},
      {"no member", 200, R"({})"},
      {"not an array", 200, R"({"searchResults":"none"})"},
      {"refused", 400, R"({"message":"Data version 5 not supported."})"},
      {"server error page", 500, "<html><body>Internal error</body></html>"},
  };
  for (const auto& c : cases) {
    // Every case first fills the grid with three rows; otherwise an empty grid and a zero count
    // could simply be left from the case before.
    Results(Rows(kRows));
    Screen->SearchFrameRunSearch();
    ASSERT_EQ(Count(), "3 Matches") << c.What;
    // Of these bodies the 500 page alone begins with "<" and goes out as HTML, so the failure path
    // also meets a reply that is not JSON.
    Server.Reply(c.Status, c.Status == 200 ? "OK" : "Error", c.Body,
                 c.Body.starts_with("<") ? "text/html" : "application/json; charset=utf-8");
    Screen->SearchFrameRunSearch();
    EXPECT_EQ(Count(), "0 Matches") << c.What;
    EXPECT_EQ(Screen->DataView->RecordCount(), 0) << c.What;
    EXPECT_EQ(Screen->DataView->GridModel()->rowCount(), 0) << c.What;
    EXPECT_FALSE(Screen->DataView->FocusedRow().isValid()) << c.What;
    EXPECT_FALSE(Screen->Searching()) << c.What;
    // No override cursor may remain, or one set for the search would stay on over the whole
    // application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.What;
  }
  // The failures were told by the module, not by the screen.
  EXPECT_TRUE(Messages.Empty());
  EXPECT_GE(S->ModuleMessages.Count(), 2u);
}

TEST_F(SearchScreenTest, ChangingTheReportTypeEmptiesTheResults) {
  Build();
  Results(Rows(kRows));
  Screen->SearchFrameRunSearch();
  ASSERT_EQ(Screen->DataView->RecordCount(), 3);
  Ok();
  Config();
  Choose("Lifts");
  EXPECT_EQ(Count(), "0 Matches");
  EXPECT_EQ(Screen->DataView->RecordCount(), 0);
  EXPECT_EQ(Screen->DataView->GridModel()->rowCount(), 0);
  // Even when the new report type's settings do not come.
  Results(Rows(kRows));
  Screen->SearchFrameRunSearch();
  Ok();
  // The Ok above answers the save for Lifts, so this refusal meets the request for the Cranes
  // settings.
  Server.Reply(400, "Bad Request", R"({"message":"Unknown report category 3"})");
  Choose("Cranes");
  // The change of report type stands although its settings were refused, and the old rows must not
  // stay under the new type.
  EXPECT_EQ(Screen->CurrentModule, 3);
  EXPECT_EQ(Screen->DataView->RecordCount(), 0);
  EXPECT_EQ(Count(), "0 Matches");
}

TEST_F(SearchScreenTest, RefreshRunsTheSearchAgainAndKeepsTheFocusedRow) {
  Build();
  Results(Rows(kRows));
  Screen->SearchFrameRunSearch();
  TcxKavlinGridTableView* v = Screen->DataView;
  const QModelIndex g2 = v->GridModel()->index(1, 0);
  v->ClearSelectedRows();
  v->SetFocusedRow(g2);
  v->SelectRow(g2, true);
  ASSERT_EQ(FocusedGuid(), "g2");
  const size_t before = Server.Requests().size();
  // In the new reply g2 moves from row 1 to row 2 and the unknown g9 takes its old place, so focus
  // kept by position would land on g9.
  Results(Rows({kRows[2], {"g9", 109, "West"}, kRows[1]}));
  SendMessageTo(Screen.get(), UM_REFRESHDATA);
  ASSERT_EQ(Calls(before), std::vector<std::string>{"POST search/RunSearchQuery"});
  EXPECT_EQ(Body(before), Body(before - 1));  // the same search
  EXPECT_EQ(FocusedGuid(), "g2");
  EXPECT_EQ(v->SelectedRowCount(), 1);
  EXPECT_EQ(Count(), "3 Matches");
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(SearchScreenTest, ASearchStartedWhileOneRunsIsIgnored) {
  Build();
  const size_t before = Server.Requests().size();
  Results(Rows(kRows));
  // Stays false if the timer does not fire during the search, so the test cannot pass without the
  // second start having been tried.
  bool ranInside = false;
  // Runs while the first search waits for its reply.
  QTimer::singleShot(0, Screen.get(), [&] {
    ranInside = Screen->Searching();
    Screen->SearchFrameRunSearch();
  });
  // The call handles events while it waits for the reply, which lets the zero timer fire inside
  // it.
  Screen->SearchFrameRunSearch();
  EXPECT_TRUE(ranInside);
  EXPECT_EQ(Calls(before), std::vector<std::string>{"POST search/RunSearchQuery"});
  EXPECT_EQ(Count(), "3 Matches");
  EXPECT_FALSE(Screen->Searching());
  // Afterwards a search runs as ever.
  Results(Rows({kRows[0]}));
  Screen->SearchFrameRunSearch();
  EXPECT_EQ(Calls(before).size(), 2u);
  EXPECT_EQ(Count(), "1 Matches");
}

TEST_F(SearchScreenTest, WithoutSearchSettingsNothingIsSentAndASearchSaysWhyOnce) {
  const struct {
    const char* What;
    bool HasFilter;
    TJson Settings;
  } cases[] = {
      {"no data filter", false, TJson()},
      {"settings not loaded", true, TJson()},
      {"no report types", true, TJson::array()},
      {"not an array", true, TJson{{"caption", "General"}, {"moduleCode", 0}}},
      {"no modules in it", true, TJson::array({"General", 0})},
  };
  for (const auto& c : cases) {
    Messages.Clear();
    Filter.Settings = c.Settings;
    // The pointer is null in the first case; the others give a filter whose settings are null,
    // empty or of the wrong shape.
    Context->DataFilter = c.HasFilter ? &Filter : nullptr;
    // No reply is scripted, since none of these screens may send a request. The new screen is
    // complete before the assignment destroys the previous one.
    Screen = std::make_unique<TSearchScreen>(*Context);
    Screen->Show();
    EXPECT_EQ(Screen->CurrentModule, -1) << c.What;
    EXPECT_EQ(Screen->SearchFrame->CategoryCount(), 0) << c.What;
    EXPECT_EQ(Screen->SearchFrame->SearchCriteria().Count(), 1) << c.What;
    Screen->SearchFrame->btnRunSearch->click();
    ASSERT_EQ(Messages.Count(), 1u) << c.What;
    EXPECT_EQ(Messages.Boxes[0].Text, TSearchScreen::NoSettingsText);
    EXPECT_EQ(Messages.Boxes[0].Flags, unsigned(MB_OK | MB_ICONWARNING));
    // Refresh and the settings save stay silent and send nothing either.
    SendMessageTo(Screen.get(), UM_REFRESHDATA);
    SendMessageTo(Screen.get(), UM_SAVECONFIGURATION);
    EXPECT_EQ(Messages.Count(), 1u) << c.What;
    // The log is shared by the cases, so it must still be empty after the last. The text after <<
    // is evaluated on failure alone, which is when Calls() has an element for front() to return.
    EXPECT_TRUE(Server.Requests().empty()) << c.What << ": " << Calls().front();
    EXPECT_EQ(Count(), "Search Results") << c.What;
  }
}

TEST_F(SearchScreenTest, FieldChangeMarksForRefreshOnlyForAShownColumn) {
  Build();
  Screen->FieldChanged({"reportId"});
  EXPECT_FALSE(Screen->DataRefreshRequired);  // nothing shown yet
  Results(Rows(kRows));
  Screen->SearchFrameRunSearch();
  Screen->FieldChanged({"notAColumn"});
  EXPECT_FALSE(Screen->DataRefreshRequired);
  // One shown column in the list is enough; the unknown name beside it does not hold the mark
  // back.
  Screen->FieldChanged({"notAColumn", "reportId"});
  EXPECT_TRUE(Screen->DataRefreshRequired);
}

}  // namespace
