// The data filter dialog in a small session offscreen, its calls answered by a scripted loopback
// server: the field lists the categories give, what a stored filter sets, what OK sends, and
// that a save the service did not take keeps the dialog open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <tuple>

#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_SearchFieldList.h"
#include "cls_SearchSettings.h"
#include "dlg_DataFilter.h"
#include "frame_SearchEntry.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// The search type stays plain text here, so a test can vary its letter case and leave the matching
// to the code that reads the settings.
TJson FieldOf(const char* name, const char* title, const char* type) {
  return {{"fieldname", name}, {"fieldTitle", title}, {"searchType", type}};
}

// Common fields, a crane category repeating one of them in another case, and a category without
// fields of its own.
TJson Settings() {
  // The order matters to the tests. Code 0, the category whose fields are common to the others,
  // stands at index 1 rather than first, so a chooser that lists it first cannot merely be copying
  // the array. One test also removes it by that index.
  return TJson::array(
      {{{"caption", "Cranes"},
        {"moduleCode", 7},
        {"fieldList", {FieldOf("REPORTDATE", "Crane report date", "KavlinSearchDate"), FieldOf("swl", "SWL", "KavlinSearchNumeric")}}},
       {{"caption", "All Report Types"},
        {"moduleCode", 0},
        {"fieldList",
         {FieldOf("siteName", "Site", "KavlinSearchText"), FieldOf("reportDate", "Report Date", "KavlinSearchDate"),
          FieldOf("defect", "Defect", "kavlinsearchcheck")}}},
       {{"caption", "Hoists"}, {"moduleCode", 9}, {"fieldList", TJson::array()}}});
}

// Keeps list order and letter case, so comparing the result checks which fields are there, where
// they stand and which spelling won.
std::vector<std::string> Names(const TSearchFieldList& fields) {
  std::vector<std::string> names;
  for (int i = 0; i < fields.Count(); ++i) names.push_back(fields.Items(i)->FieldName);
  return names;
}

// A stored criteria object: one group with one text criterion on siteName.
TJson Criteria(int version = 4, const std::string& extra = "") {
  // The version goes in as a bare number. The extra text is spliced inside the criterion object
  // straight after Data1, so it has to start with a comma to keep the JSON valid.
  return TJson::parse(R"({"MatchType":"All","Version":)" + std::to_string(version) +
                      R"(,"SearchGroup":[{"MatchType":"All","CriteriaArray":[{"FieldName":"siteName",)"
                      R"("KavlinSearchType":"KavlinSearchText","SearchOperation":"sotContains","Data1":"Halifax")" +
                      extra + "}]}]}");
}

std::string JsonFilter(int category, const TJson& criteria) {
  // The criteria are nested as an object and the whole is then dumped to text, because filterInfo
  // travels as a string inside the JSON body.
  return TJson{{"ReportCategory", category}, {"SearchCriteria", criteria}}.dump();
}

// The same siteName criterion as in Criteria, in the XML form, where the operation is given as
// FilterType.
const std::string kXmlCriterion =
    R"(<SearchItem FieldName="siteName" KavlinSearchType="KavlinSearchText" FilterType="Contains" Data1="Halifax"/>)";

class DataFilterTest : public ::testing::Test {
 protected:
  // Each step needs the one before: the session takes the port of the running loopback server, the
  // context comes from the session, and the dialog is built on the context.
  void SetUp() override {
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Context = S->ContextWith(Messages);
    Filter = std::make_unique<TDataFilter>(*Context);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, so the dialog goes while its context and session
    // still exist.
    Filter.reset();
    Context.reset();
    S.reset();
  }
  // The reply has to be set before the call that makes the request, so each test scripts the
  // answer first and acts second.
  void Ok(const TJson& body) { Server.Reply(200, "OK", body.dump()); }
  // The settings as the stand-in sends them: a bare array.
  void ReadSettings() {
    Ok(Settings());
    Filter->ReadModuleData();
  }
  void LoadFilter(bool active, const std::string& info) {
    Ok({{"active", active}, {"filterInfo", info}});
    Filter->LoadDataFilter();
  }
  // This is the chooser's selection. CurrentModule is the category the field list was built for,
  // and the stored filter test compares both with the same expected code.
  int32_t Selected() const { return Filter->SearchFrame->CategoryGetSelectedObject().toInt(); }
  int Groups() const { return Filter->SearchFrame->SearchCriteria().Count(); }
  size_t RequestCount() const { return Server.Requests().size(); }
  TJson LastBody() const { return TJson::parse(Server.Requests().back().Body); }

  // Members are destroyed in reverse order, so the server and the message recorder, declared ahead
  // of the context and the dialog, outlive them.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  TRecordingMessageService Messages;
  std::unique_ptr<TSessionContext> Context;
  std::unique_ptr<TDataFilter> Filter;
};

// For code 7 the own fields REPORTDATE and swl come first, then siteName and defect. The common
// reportDate is dropped because REPORTDATE matches it without regard to case. Code 9 has an empty
// list and gets the three common fields. Code 4 is not in the settings, so the call returns false
// and the list still holds "kept".
TEST(SearchSettingsFields, OwnFieldsFirstThenTheCommonOnesTheCategoryLacks) {
  const struct {
    int32_t Code;
    bool Found;
    std::vector<std::string> Expected;
  } cases[] = {
      {0, true, {"siteName", "reportDate", "defect"}},
      {7, true, {"REPORTDATE", "swl", "siteName", "defect"}},
      {9, true, {"siteName", "reportDate", "defect"}},
      {4, false, {"kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TSearchFieldList fields;
    fields.NewField()->FieldName = "kept";
    int notified = 0;
    // A notification with a null item stands for a change of the list as a whole, and those are
    // the ones counted. The handler is set after "kept" is added, so that addition does not count.
    fields.OnNotify = [&](TSearchFieldList*, TSearchFieldObject* item, TCollectionNotification) {
      if (!item) ++notified;
    };
    EXPECT_EQ(LoadModuleFields(fields, Settings(), c.Code), c.Found);
    EXPECT_EQ(Names(fields), c.Expected);
    EXPECT_EQ(notified, c.Found ? 1 : 0) << "one notification for the whole change";
  }
  TSearchFieldList fields;
  ASSERT_TRUE(LoadModuleFields(fields, Settings(), 7));
  EXPECT_EQ(fields.Items(1)->SearchType(), KavlinSearchNumeric);
  EXPECT_EQ(fields.Items(3)->SearchType(), KavlinSearchCheck) << "type names are matched without case";
  // The category's own entry wins with its title too: the common field of that name is titled
  // "Report Date".
  EXPECT_EQ(fields.Items(0)->FieldTitle, "Crane report date");
}

TEST(SearchSettingsFields, WithoutACommonModuleOnlyTheCategorysOwnFields) {
  TJson settings = Settings();
  // Index 1 is the entry with code 0, so no common fields remain to be appended.
  settings.erase(1);
  TSearchFieldList fields;
  ASSERT_TRUE(LoadModuleFields(fields, settings, 7));
  EXPECT_EQ(Names(fields), (std::vector<std::string>{"REPORTDATE", "swl"}));
  EXPECT_EQ(FindModuleSettings(TJson("not an array"), 0), nullptr);
  // None of these entries matches 7: the code is a string, then a fraction, and the last entry is
  // a bare number instead of an object.
  EXPECT_EQ(FindModuleSettings(TJson::parse(R"([{"moduleCode":"7"},{"moduleCode":7.5},7])"), 7), nullptr);
}

TEST_F(DataFilterTest, SettingsFillTheChooserAndTheFirstCategorysFields) {
  ReadSettings();
  EXPECT_EQ(Server.Requests().back().Method, "GET");
  EXPECT_NE(Server.Requests().back().Target.find("/search/GetSearchSettings"), std::string::npos);
  ASSERT_EQ(Filter->SearchFrame->CategoryCount(), 3);
  EXPECT_EQ(Filter->SearchFrame->comboCategory->currentText().toStdString(), "All Report Types");
  EXPECT_EQ(Filter->CurrentModule(), 0);
  EXPECT_EQ(Names(Filter->SearchFrame->SearchFields()), (std::vector<std::string>{"siteName", "reportDate", "defect"}));
  EXPECT_TRUE(Filter->SearchSettings().is_array());

  // Choosing the current category again rebuilds nothing; another one rebuilds the list.
  Filter->SearchFrame->SearchFields().NewField()->FieldName = "marker";
  // The marker makes a rebuild visible. Three fields plus the marker give 4, and a rebuilt list
  // would be back at 3.
  Filter->SearchPanelCategoryChange();
  EXPECT_EQ(Filter->SearchFrame->SearchFields().Count(), 4);
  // The index counts rows of the chooser, not entries of the settings array, where index 1 would
  // be code 0.
  Filter->SearchFrame->CategorySelectItem(1);
  EXPECT_EQ(Filter->CurrentModule(), 7);
  EXPECT_EQ(Names(Filter->SearchFrame->SearchFields()),
            (std::vector<std::string>{"REPORTDATE", "swl", "siteName", "defect"}));
}

TEST_F(DataFilterTest, ANewLogonStartsFromTheDialogAsMade) {
  ReadSettings();
  // Moves status, category and criteria away from their starting values, so the second read has
  // something to reset.
  LoadFilter(true, JsonFilter(7, Criteria()));
  ASSERT_TRUE(Filter->FilterActive());
  ASSERT_EQ(Groups(), 1);

  ReadSettings();
  EXPECT_EQ(Filter->SearchFrame->CategoryCount(), 3) << "categories are not added twice";
  EXPECT_EQ(Groups(), 0);
  EXPECT_FALSE(Filter->FilterActive());
  EXPECT_EQ(Filter->CurrentModule(), 0);
}

TEST_F(DataFilterTest, NoSettingsLeaveTheChooserEmptyAndOnCannotBeSaved) {
  // The status is 200, so it is the body, not the status, that makes the read fail.
  Server.Reply(200, "OK", "<html>maintenance</html>", "text/html");
  Filter->ReadModuleData();
  EXPECT_EQ(Filter->SearchFrame->CategoryCount(), 0);
  EXPECT_TRUE(Filter->SearchSettings().is_null());
  const size_t before = RequestCount();
  Filter->btnOnClick();
  Filter->btnOKClick();
  EXPECT_EQ(RequestCount(), before) << "no filter is sent with a made-up category";
  EXPECT_NE(Filter->result(), QDialog::Accepted);
  ASSERT_EQ(Messages.Texts().size(), 1u);
  EXPECT_NE(Messages.Texts()[0].find("report types could not be read"), std::string::npos);

  // Switching it off needs no category.
  Ok(TJson::object());
  Filter->btnOffClick();
  Filter->btnOKClick();
  EXPECT_EQ(LastBody(), (TJson{{"active", false}, {"filterInfo", ""}}));
  EXPECT_EQ(Filter->result(), QDialog::Accepted);
}

TEST_F(DataFilterTest, StoredFilterSetsStatusCategoryAndCriteria) {
  // This text has no ModuleCode, so its category falls back to 0 while its criterion still loads.
  const std::string v2 = R"(<SearchItems MatchType="All" Version="2">)" + kXmlCriterion + "</SearchItems>";
  // Category and criteria are judged apart. Code 42 is not in the settings and "7x" is not taken
  // as 7, so both fall back to 0 but keep their group. Version 5 keeps category 7 and loses its
  // criteria with a message. Text starting with neither form, here with "x", is ignored without a
  // message. 30 February has the shape of a date but is refused, and no group is left behind.
  const struct {
    const char* Name;
    bool Active;
    std::string Info;
    int32_t Category;
    int Groups;
    bool Message;
  } cases[] = {
      {"empty", true, "", 0, 0, false},
      {"json", true, JsonFilter(7, Criteria()), 7, 1, false},
      {"json of no category", false, JsonFilter(42, Criteria()), 0, 1, false},
      {"json without criteria", true, R"({"ReportCategory":7})", 7, 0, false},
      {"xml with module", true, R"(<SearchItems ModuleCode="7" MatchType="All" Version="2">)" + kXmlCriterion +
                                    "</SearchItems>", 7, 1, false},
      {"xml without module", true, v2, 0, 1, false},
      {"xml with a bad module", true, R"(<SearchItems ModuleCode="7x" Version="2">)" + kXmlCriterion + "</SearchItems>",
       0, 1, false},
      {"neither", true, "x" + JsonFilter(7, Criteria()), 0, 0, false},
      {"bad json", true, "{bad", 0, 0, true},
      {"bad xml", false, "<SearchItems", 0, 0, true},
      {"version 5", true, JsonFilter(7, Criteria(5)), 7, 0, true},
      {"bad date", true,
       JsonFilter(0, TJson::parse(R"({"Version":4,"SearchGroup":[{"CriteriaArray":[{"FieldName":"reportDate",)"
                                  R"("KavlinSearchType":"KavlinSearchDate","Data1":"2023-02-30T00:00:00"}]}]})")),
       0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The dialog and the recorder are shared by all cases, so messages are cleared and the
    // settings read again to start each case from the same state.
    Messages.Boxes.clear();
    ReadSettings();
    LoadFilter(c.Active, c.Info);
    EXPECT_EQ(Filter->FilterActive(), c.Active);
    EXPECT_EQ(Selected(), c.Category);
    EXPECT_EQ(Filter->CurrentModule(), c.Category) << "the fields follow the category before the criteria load";
    EXPECT_EQ(Groups(), c.Groups);
    // The frame's group list has to agree with the criteria, also after a load that failed.
    EXPECT_EQ(static_cast<int>(Filter->SearchFrame->GroupList().size()), c.Groups);
    EXPECT_EQ(Messages.Texts().size(), c.Message ? 1u : 0u);
    if (c.Message) {
      EXPECT_NE(Messages.Texts()[0].find("could not be read"), std::string::npos);
    }
  }
}

TEST_F(DataFilterTest, AFailedLoadLeavesTheDialogAsItWas) {
  ReadSettings();
  LoadFilter(true, JsonFilter(7, Criteria()));
  // The values checked below, active, 7 and 1, differ from those of a fresh dialog, so a reset
  // before the failure would show.
  Server.Reply(500, "Internal Server Error", R"({"message":"down"})");
  Filter->LoadDataFilter();
  EXPECT_TRUE(Filter->FilterActive());
  EXPECT_EQ(Selected(), 7);
  EXPECT_EQ(Groups(), 1);
}

TEST_F(DataFilterTest, OkSendsTheStatusAndTheCriteriaAsCompactJson) {
  ReadSettings();
  Filter->SearchFrame->CategorySelectItem(1);
  Filter->FormShow();
  ASSERT_EQ(Groups(), 1) << "showing with no group starts one";

  Ok(TJson::object());
  Filter->btnOnClick();
  Filter->btnOKClick();
  EXPECT_EQ(Filter->result(), QDialog::Accepted);
  const auto request = Server.Requests().back();
  EXPECT_EQ(request.Method, "PATCH");
  EXPECT_NE(request.Target.find("/search/UpdateSessionFilterData"), std::string::npos);
  const TJson body = TJson::parse(request.Body);
  EXPECT_EQ(body["active"], true);
  const std::string info = body["filterInfo"].get<std::string>();
  EXPECT_EQ(info.find('\n'), std::string::npos);
  // A reverse search limited to position 0 tests whether the text starts with this prefix, which
  // also pins the order of the keys.
  EXPECT_EQ(info.rfind(R"({"ReportCategory":7,"SearchCriteria":{"MatchType":"All","Version":4,"SearchGroup":[)", 0), 0u)
      << info;
  // filterInfo is JSON held in a string, so it needs a second parse before it can be compared with
  // the criteria in the frame.
  EXPECT_EQ(TJson::parse(info)["SearchCriteria"], Filter->SearchFrame->SearchCriteria().SaveAsJson());

  // Off keeps the criteria in the dialog and sends none.
  Ok(TJson::object());
  Filter->btnOffClick();
  Filter->btnOKClick();
  EXPECT_EQ(LastBody(), (TJson{{"active", false}, {"filterInfo", ""}}));
  EXPECT_EQ(Groups(), 1);
}

TEST_F(DataFilterTest, CancelSendsNothingAndKeepsTheChoice) {
  ReadSettings();
  const size_t before = RequestCount();
  Filter->btnOnClick();
  // This goes through the button's own click signal, so it covers the connection as well as the
  // handler.
  Filter->btnCancel->click();
  EXPECT_EQ(RequestCount(), before);
  EXPECT_NE(Filter->result(), QDialog::Accepted);
  EXPECT_TRUE(Filter->FilterActive()) << "the status as last chosen";
  EXPECT_EQ(Filter->OnImageIndex(), 0);
  EXPECT_EQ(Filter->OffImageIndex(), -1);
  EXPECT_TRUE(Filter->btnOn->isChecked());
  EXPECT_FALSE(Filter->btnOff->isChecked());
}

TEST_F(DataFilterTest, ASaveTheServiceRefusedKeepsTheDialogOpen) {
  ReadSettings();
  Filter->FormShow();
  Filter->btnOnClick();
  Server.Reply(400, "Bad Request", R"({"message":"Unknown report category 3"})");
  Filter->btnOKClick();
  EXPECT_NE(Filter->result(), QDialog::Accepted);
  EXPECT_EQ(Groups(), 1) << "what the user set is still there to retry";

  Ok(TJson::object());
  // Neither the status nor the criteria are set again, so the second attempt works from what the
  // refused one left in place.
  Filter->btnOKClick();
  EXPECT_EQ(Filter->result(), QDialog::Accepted);
}

TEST_F(DataFilterTest, TheStatusButtonsStandCentredAsAPair) {
  Filter->resize(733, 355);
  // Called directly because Qt holds back resize events for a widget that has not been shown.
  Filter->FormResize();
  const int width = Filter->GroupFilterStatus->contentsRect().width();
  EXPECT_EQ(Filter->btnOn->x() - (Filter->btnOff->x() + Filter->btnOff->width()), 50);
  // The pair is two button widths plus the gap of 50. With buttons 75 wide in a box of 701, the
  // pair takes 200 and its left edge would be 250.5. Whole pixels give 250, so the centre is 350
  // against 350.5, which is why a difference of 1 is allowed.
  EXPECT_NEAR(Filter->btnOff->x() + (Filter->btnOff->width() * 2 + 50) / 2.0, width / 2.0, 1.0);
  // Cancel ends 5 pixels before the panel's right edge, and OK ends 5 pixels before Cancel.
  EXPECT_EQ(Filter->btnCancel->x() + Filter->btnCancel->width() + 5, Filter->Panel1->contentsRect().width());
  EXPECT_EQ(Filter->btnOK->x() + Filter->btnOK->width() + 5, Filter->btnCancel->x());
}

}  // namespace
