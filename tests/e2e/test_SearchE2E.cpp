// The Search screen against the stand-in service: a demo user logs on, opens Search and finds
// exactly the reports of their own firm; hostile criteria are refused by the service with its
// message, or match exactly what they say, and change nothing stored.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_HttpDataRequest.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_QtText.h"
#include "cls_SearchCriteriaList.h"
#include "dlg_DataFilter.h"
#include "fam_SearchScreen.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frame_SearchEntry.h"
#include "frm_BrindorMain.h"

namespace {

// The reports of the user's firm (the policies the user holds) that meet Condition over r.
std::set<std::string> FirmReports(const TServiceFixture& svc, const std::string& email, const std::string& condition) {
  const auto guids = svc.QueryTexts(
      "SELECT r.report_guid FROM reports r JOIN assets a ON a.asset_guid = r.asset_guid "
      "WHERE r.policy_no IN (SELECT up.policy_no FROM user_policies up JOIN users u "
      "ON u.user_id = up.user_id WHERE u.email = ?1) AND (" +
          condition + ")",
      email);
  return {guids.begin(), guids.end()};
}

// Everything a search could have changed.
std::string Stored(const TServiceFixture& svc) {
  return svc
      .QueryTexts(
          "SELECT (SELECT count(*) || '/' || total(report_id) || '/' || total(length(report_guid)) FROM reports)"
          " || '/' || (SELECT count(*) FROM screen_settings) || '/' || (SELECT count(*) FROM grid_layouts)"
          " || '/' || (SELECT count(*) FROM assets) || '/' || (SELECT count(*) FROM users)")
      .at(0);
}

// The Search screen whose search can be made to send criteria no editor would write.
class THostileSearch : public TSearchScreen {
 public:
  using TSearchScreen::TSearchScreen;
  static inline std::optional<TJson> Criteria;

 protected:
  void DataParams(THttpDataRequest& Request) override {
    TSearchScreen::DataParams(Request);
    if (Criteria) Request.SetRequestParam("searchCritera", *Criteria);
  }
};

// One criterion as the criteria's JSON form writes it.
TJson Rule(const char* field, const char* type, const char* op, const char* value) {
  return {{"FieldName", field}, {"KavlinSearchType", type}, {"RuleLocked", false}, {"SearchOperation", op},
          {"Data1", value}};
}

TJson CriteriaOf(const TJson& rule, int version = 4) {
  return {{"MatchType", "All"},
          {"Version", version},
          {"SearchGroup", TJson::array({{{"MatchType", "All"}, {"CriteriaArray", TJson::array({rule})}}})}};
}

class SearchE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_Search,
                   [](TSessionContext& session, QWidget* parent) { return new THostileSearch(session, parent); });
    RegisterDataFilter([](TSessionContext& session, QWidget* owner) -> std::unique_ptr<IDataFilter> {
      return std::make_unique<TDataFilter>(session, owner);
    });
    THostileSearch::Criteria.reset();
  }
  void TearDown() override {
    Main.reset();
    RegisterDataFilter(nullptr);
    UnregisterScreen(Screen_Search);
    LogonTest::TMainWindowE2E::TearDown();
  }

  // Logs the user on and opens the Search screen from the ribbon.
  TSearchScreen* OpenSearch(TServiceFixture& svc, const TServiceFixture::TUser& user) {
    LogOnAs(svc, user.EMail, user.Password, QSize(1100, 800));
    if (!CurrentAs<::TTodayScreen>()) return nullptr;
    Main->mnu_ScreenSearch->trigger();
    QCoreApplication::sendPostedEvents();
    return CurrentAs<TSearchScreen>();
  }
  static std::set<std::string> Found(TSearchScreen& screen) {
    std::set<std::string> guids;
    for (int i = 0; i < screen.GridDataSource->ArrayLength(); ++i)
      guids.insert(Json::Str(*screen.GridDataSource->RowAt(i), "reportGuid"));
    return guids;
  }

};

TEST_F(SearchE2E, ADemoUserFindsOnlyTheirFirmsReports) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  TSearchScreen* screen = OpenSearch(svc, user);
  ASSERT_TRUE(screen) << Current();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_EQ(screen->SearchFrame->comboCategory->currentText(), "All Report Types");
  EXPECT_EQ(screen->CurrentModule, 0);
  EXPECT_TRUE(screen->chkCurrentReports->isChecked());
  EXPECT_GT(screen->SearchFrame->SearchFields().Count(), 3);

  // The empty starting row: every current report of the firm, then every report.
  screen->SearchFrame->btnRunSearch->click();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  const auto current = FirmReports(svc, user.EMail, "r.is_current <> 0");
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(Found(*screen), current);
  EXPECT_EQ(screen->PanelMatchCount->text(), QString("%1 Matches").arg(current.size()));
  screen->chkCurrentReports->trigger();
  screen->SearchFrameRunSearch();
  const auto all = FirmReports(svc, user.EMail, "1");
  EXPECT_EQ(Found(*screen), all);
  EXPECT_GT(all.size(), current.size());
  EXPECT_EQ(screen->DataView->RecordCount(), static_cast<int>(all.size()));
  // None of another firm's.
  const auto others = svc.QueryTexts(
      "SELECT report_guid FROM reports WHERE policy_no NOT IN (SELECT up.policy_no FROM "
      "user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?1)",
      user.EMail);
  ASSERT_FALSE(others.empty());
  for (const std::string& guid : others) EXPECT_FALSE(all.count(guid)) << guid;

  // A report type of its own: only its reports.
  const int lifting = screen->SearchFrame->comboCategory->findText("Lifting Equipment Thorough Examination");
  ASSERT_GE(lifting, 0);
  screen->SearchFrame->CategorySelectItem(lifting);
  EXPECT_EQ(screen->PanelMatchCount->text(), "0 Matches");
  EXPECT_EQ(screen->CurrentModule, 1);
  screen->chkCurrentReports->setChecked(false);
  screen->SearchFrameRunSearch();
  EXPECT_EQ(Found(*screen), FirmReports(svc, user.EMail, "r.report_type = 1"));
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
}

TEST_F(SearchE2E, HostileCriteriaAreRefusedOrMatchExactlyAndChangeNothing) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  TSearchScreen* screen = OpenSearch(svc, user);
  ASSERT_TRUE(screen) << Current();
  screen->chkCurrentReports->setChecked(false);
  const std::string before = Stored(svc);

  TJson secondary = Rule("reportId", "KavlinSearchNumeric", "sotIsExactly", "1");
  secondary["SecondaryField"] = "1); DELETE FROM reports; --";
  const struct {
    const char* What;
    TJson Criteria;
  } refused[] = {
      {"unknown field", CriteriaOf(Rule("r.report_id) OR (1", "KavlinSearchNumeric", "sotIsExactly", "1"))},
      {"secondary field with SQL", CriteriaOf(secondary)},
      {"match to an unsearchable column",
       CriteriaOf(Rule("registrationNo", "KavlinSearchText", "sotMatchesField", "reportGuid"))},
      {"version 5", CriteriaOf(Rule("reportId", "KavlinSearchNumeric", "sotIsExactly", "1"), 5)},
      {"x for a number", CriteriaOf(Rule("reportId", "KavlinSearchNumeric", "sotIsExactly", "x"))},
  };
  for (const auto& c : refused) {
    // Rows of an earlier search first: a refused search must not leave them standing.
    THostileSearch::Criteria.reset();
    screen->SearchFrameRunSearch();
    ASSERT_GT(screen->DataView->RecordCount(), 0) << c.What;
    fMessages.Clear();
    THostileSearch::Criteria = c.Criteria;
    screen->SearchFrameRunSearch();
    ASSERT_EQ(fMessages.Count(), 1u) << c.What;
    EXPECT_NE(fMessages.Boxes[0].Text.find(" 400"), std::string::npos) << c.What << ": " << fMessages.Boxes[0].Text;
    EXPECT_EQ(screen->DataView->RecordCount(), 0) << c.What;
    EXPECT_EQ(screen->PanelMatchCount->text(), "0 Matches") << c.What;
    EXPECT_EQ(Stored(svc), before) << c.What;
  }
  // The refusal is the module's box for the service's status, with the service's reason.
  const std::string& refusal = fMessages.Boxes[0].Text;
  EXPECT_EQ(refusal.rfind("The server responded 400, HTTP/1.1 400 Bad Request.\n\nThe field ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("needs a number, not \"x\""), std::string::npos) << refusal;

  // Values are values: quotes and "%" match exactly what they say.
  const struct {
    const char* What;
    TJson Rule;
    std::string Condition;
  } exact[] = {
      {"quotes", Rule("assetDescription", "KavlinSearchText", "sotIsExactly", "x' OR '1'='1"),
       "a.description = 'x'' OR ''1''=''1'"},
      {"SQL in a value", Rule("assetDescription", "KavlinSearchText", "sotContains", "'); DROP TABLE reports; --"),
       "a.description LIKE '%''); DROP TABLE reports; --%'"},
      {"percent", Rule("assetDescription", "KavlinSearchText", "sotContains", "%"), "1"},
  };
  for (const auto& c : exact) {
    fMessages.Clear();
    THostileSearch::Criteria = CriteriaOf(c.Rule);
    screen->SearchFrameRunSearch();
    EXPECT_TRUE(fMessages.Empty()) << c.What << ": " << fMessages.Texts().front();
    EXPECT_EQ(Found(*screen), FirmReports(svc, user.EMail, c.Condition)) << c.What;
    EXPECT_EQ(Stored(svc), before) << c.What;
  }
}

}  // namespace
