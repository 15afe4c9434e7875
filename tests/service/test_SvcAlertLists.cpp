// The stand-in's list screens: today's and the alerts' lists hold only the session's reports,
// the counts match the lists, settings and layouts are checked before anything is stored, and
// clearing needs the role and stays inside the caller's reports.
#include <gtest/gtest.h>

#include <set>

#include "SvcServiceTest.h"
#include "cls_JsonHelpers.h"

using namespace SvcTestData;

namespace {

const std::string kRemover = "priya.shah@caldervalley.example";  // both clearing roles, slack 7

class SvcAlertLists : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fNow = 1751284800;  // 2025-06-30 12:00 UTC, the seed's today
  }
  // Gives the body even when the status is not the expected one. The failure is recorded and the
  // test goes on, so later checks may fail in its wake.
  TJson Get(const std::string& target, const std::string& token, int expect = 200) {
    const auto r = Call("GET", target, {}, token);
    EXPECT_EQ(r.Status, expect) << target << " " << r.Body.dump();
    return r.Body;
  }
  int Patch(const std::string& target, const TJson& body, const std::string& token) {
    return Call("PATCH", target, body, token).Status;
  }
  // Reads the user's policies from the tables directly, so what the service lists is measured
  // against something the service did not compute.
  std::set<std::string> PoliciesOf(const std::string& email) {
    auto st = fService->Db().Prepare(
        "SELECT up.policy_no FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?");
    st.BindAll(email);
    std::set<std::string> out;
    while (st.Step()) out.insert(st.Text(0));
    return out;
  }
  // Keeps the order of the list and any repeats, so a report listed twice would be counted twice.
  static std::vector<int64_t> Ids(const TJson& rows) {
    std::vector<int64_t> ids;
    for (const auto& r : rows) ids.push_back(r["report"]["reportId"].get<int64_t>());
    return ids;
  }
  // A column name cannot be bound as a parameter, so it is joined into the text; pass literals
  // only.
  int64_t Flag(const char* column, int64_t reportId) {
    auto st = fService->Db().Prepare(std::string("SELECT ") + column + " FROM reports WHERE report_id = ?");
    st.BindAll(reportId);
    st.Step();
    return st.Int(0);
  }
  // A report id of a firm the user does not see.
  int64_t ForeignId(const std::string& email) {
    const auto own = PoliciesOf(email);
    auto st = fService->Db().Prepare("SELECT report_id, policy_no FROM reports ORDER BY report_id");
    while (st.Step())
      if (!own.count(st.Text(1))) return st.Int(0);
    // 0 stands for no such report; callers check for it before they use the id.
    return 0;
  }
  // Counts rows and does not look into them, so it shows that something was added but not that an
  // existing row was changed.
  int64_t Settings() { return Count("SELECT count(*) FROM screen_settings") + Count("SELECT count(*) FROM grid_layouts"); }
};

TEST_F(SvcAlertLists, ListsHoldOnlyTheSessionsReportsAndEveryFirmHasSome) {
  for (const std::string& email : {kClient, kRemover}) {
    const std::string token = TokenOf(email);
    const auto policies = PoliciesOf(email);
    const TJson alerts = Get("/api/v1/alerts/AlertData", token);
    const TJson today = Get("/api/v1/today/TodayData", token);
    for (const char* list : {"overdueReports", "alertReports", "notAvailableReports"}) {
      ASSERT_TRUE(alerts[list].is_array()) << list;
      // The minimum also keeps the loop below from passing on an empty list.
      EXPECT_GE(alerts[list].size(), 2u) << email << " " << list;
      for (const auto& row : alerts[list]) {
        EXPECT_TRUE(policies.count(row["policyNo"].get<std::string>())) << email << " " << list;
        EXPECT_TRUE(row["isCurrent"].get<bool>());
        EXPECT_EQ(row["report"]["reportId"], row["reportId"]);
      }
    }
    for (const auto& row : alerts["notAvailableReports"]) EXPECT_EQ(row["result"], "Not Available");
    // The counts are those of the lists.
    EXPECT_EQ(Json::Int(today, "overdueCount"), static_cast<int64_t>(alerts["overdueReports"].size()));
    EXPECT_EQ(Json::Int(today, "actionCount"), static_cast<int64_t>(alerts["alertReports"].size()));
    EXPECT_EQ(Json::Int(today, "notAvailableCount"), static_cast<int64_t>(alerts["notAvailableReports"].size()));
    for (const auto& row : today["reportsList"])
      EXPECT_TRUE(policies.count(row["policyNo"].get<std::string>())) << email;
  }
}

TEST_F(SvcAlertLists, RecentReportsFollowTheDaysSetting) {
  const std::string token = TokenOf(kClient);
  // 0 and 27 are the ends of the accepted range. The span includes both its days: 0 gives 30 June
  // alone, 6 gives the seven days from 24 June, and 27 goes back to 3 June.
  for (int days : {0, 6, 27}) {
    ASSERT_EQ(Patch("/api/v1/today/UpdateConfiguration", {{"days", days}}, token), 200);
    const TJson today = Get("/api/v1/today/TodayData", token);
    EXPECT_EQ(Json::Int(today, "days"), days);
    auto st = fService->Db().Prepare(
        "SELECT count(*) FROM reports r JOIN user_policies up ON up.policy_no = r.policy_no JOIN users u "
        "ON u.user_id = up.user_id WHERE u.email = ? AND r.report_date BETWEEN date('2025-06-30', ?) AND '2025-06-30'");
    st.BindAll(kClient, "-" + std::to_string(days) + " days");
    st.Step();
    EXPECT_EQ(static_cast<int64_t>(today["reportsList"].size()), st.Int(0)) << days;
    EXPECT_EQ(Json::Int(Get("/api/v1/today/Configuration", token), "days"), days);
  }
}

TEST_F(SvcAlertLists, SlackPeriodMovesTheOverdueLine) {
  const std::string token = TokenOf(kRemover);
  // A current report of the user's that fell due five days ago.
  const TJson before = Get("/api/v1/alerts/AlertData", token);
  const int64_t id = Ids(before["notAvailableReports"]).front();
  // ignore_overdue is set to 0 as well, because a report already cleared would stay off the list
  // whatever its date.
  fService->Db().Prepare("UPDATE reports SET next_thorough_date = '2025-06-25', ignore_overdue = 0 WHERE report_id = ?")
      .BindAll(id)
      .Run();
  // Due on 25 June and seen on 30 June, the report is five days late: overdue with a slack of 0,
  // but not with 7, which carries it to 2 July.
  for (int slack : {0, 7}) {
    fService->Db().Prepare("UPDATE users SET app_config = json_set(app_config, '$.slackPeriod', ?) WHERE email = ?")
        .BindAll(slack, kRemover)
        .Run();
    const auto ids = Ids(Get("/api/v1/alerts/AlertData", token)["overdueReports"]);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), slack == 0 ? 1 : 0) << slack;
  }
}

TEST_F(SvcAlertLists, ConfigurationGivesEveryGridAndKeepsTheUsersLayoutAndThreshold) {
  const std::string token = TokenOf(kClient);
  TJson config = Get("/api/v1/alerts/Configuration", token);
  EXPECT_EQ(Json::Int(config, "defectLevel"), 2);
  for (const char* grid : {"gridActions", "gridOverdue", "gridNotAvailable"}) {
    ASSERT_TRUE(config[grid]["availableFields"].is_array()) << grid;
    EXPECT_TRUE(config[grid]["listFields"].is_array()) << grid;
  }
  // The outer braces of the value make an array and the next pair the one object in it. With one
  // pair fewer, listFields would be an object and not a list.
  const TJson layout = {{"listFields", {{{"jsonBinding", "reportId"}, {"displayOrder", 0}}}}};
  ASSERT_EQ(Patch("/api/v1/alerts/UpdateConfiguration",
                  {{"defectLevel", 4}, {"gridActions", layout}, {"gridOverdue", layout}, {"gridNotAvailable", layout}},
                  token),
            200);
  config = Get("/api/v1/alerts/Configuration", token);
  EXPECT_EQ(Json::Int(config, "defectLevel"), 4);
  EXPECT_EQ(config["gridOverdue"]["listFields"], layout["listFields"]);
  // One threshold per user: the stored app settings have it too.
  auto st = fService->Db().Prepare("SELECT json_extract(app_config, '$.defectLevel') FROM users WHERE email = ?");
  st.BindAll(kClient);
  st.Step();
  EXPECT_EQ(st.Int(0), 4);
  // The actions list follows it: only defects of level 4 remain.
  const TJson alerts = Get("/api/v1/alerts/AlertData", token);
  for (const auto& row : alerts["alertReports"]) EXPECT_EQ(row["defectLevel"], 4);
}

TEST_F(SvcAlertLists, BadValuesAreRefusedAndNothingIsStored) {
  const std::string token = TokenOf(kRemover);
  const int64_t before = Settings();
  // A layout may name only fields the list offers; this binding is none of them.
  const TJson badLayout = {{"listFields", {{{"jsonBinding", "passwordHash"}}}}};
  struct TCase {
    const char* Target;
    TJson Body;
  };
  // 28 and -1 lie just outside the days allowed, 1 and 5 just outside the defect levels. Where a
  // good value comes with a bad grid, the good one may not be stored either. Ids must be whole
  // numbers in a list: text, a bare number, a fraction and a missing list are all refused.
  const std::vector<TCase> cases = {
      {"/api/v1/today/UpdateConfiguration", {{"days", 28}}},
      {"/api/v1/today/UpdateConfiguration", {{"days", -1}}},
      {"/api/v1/today/UpdateConfiguration", {{"days", "x"}}},
      {"/api/v1/today/UpdateConfiguration", {{"days", 3}, {"gridToday", badLayout}}},
      {"/api/v1/today/UpdateConfiguration", {{"days", 3}, {"gridToday", "text"}}},
      {"/api/v1/today/UpdateConfiguration", {{"days", 3}, {"gridToday", {{"listFields", std::string(70000, 'a')}}}}},
      {"/api/v1/alerts/UpdateConfiguration", {{"defectLevel", 1}}},
      {"/api/v1/alerts/UpdateConfiguration", {{"defectLevel", 5}}},
      {"/api/v1/alerts/UpdateConfiguration", {{"defectLevel", 3}, {"gridOverdue", badLayout}}},
      {"/api/v1/alerts/ClearSelectedOverdues", {{"IdList", {"100001"}}}},
      {"/api/v1/alerts/ClearSelectedActions", {{"IdList", 100001}}},
      {"/api/v1/alerts/ClearSelectedNotAvailables", {{"IdList", {1.5}}}},
      {"/api/v1/alerts/ClearSelectedNotAvailables", TJson::object()},
  };
  for (const auto& c : cases) EXPECT_EQ(Patch(c.Target, c.Body, token), 400) << c.Target << " " << c.Body.dump();
  EXPECT_EQ(Settings(), before);
  // The threshold is also kept in the user's app settings, which Settings() does not count, so it
  // is read back on its own.
  EXPECT_EQ(Json::Int(Get("/api/v1/alerts/Configuration", token), "defectLevel"), 2);
}

TEST_F(SvcAlertLists, ClearingNeedsTheRole) {
  const std::string token = TokenOf(kClient);  // no clearing role
  const TJson before = Get("/api/v1/alerts/AlertData", token);
  const auto overdue = Ids(before["overdueReports"]);
  for (const char* f : {"ClearAllOverdues", "ClearAllActions", "ClearAllNotAvailables"})
    EXPECT_EQ(Patch(std::string("/api/v1/alerts/") + f, TJson::object(), token), 403) << f;
  // The id is one from the user's own list, so the refusal comes from the missing role and not
  // from a report out of reach.
  for (const char* f : {"ClearSelectedOverdues", "ClearSelectedActions", "ClearSelectedNotAvailables"})
    EXPECT_EQ(Patch(std::string("/api/v1/alerts/") + f, {{"IdList", {overdue.front()}}}, token), 403) << f;
  EXPECT_EQ(Get("/api/v1/alerts/AlertData", token), before);
}

TEST_F(SvcAlertLists, ClearSelectedTakesOnlyTheCallersReports) {
  const std::string token = TokenOf(kRemover);
  const auto overdue = Ids(Get("/api/v1/alerts/AlertData", token)["overdueReports"]);
  ASSERT_GE(overdue.size(), 2u);
  const int64_t foreign = ForeignId(kRemover);
  ASSERT_NE(foreign, 0);
  // The other firm's report may be flagged already, so it is compared with its earlier value and
  // not with 0.
  const int64_t foreignBefore = Flag("ignore_overdue", foreign);
  // One report out of reach refuses the whole call.
  EXPECT_EQ(Patch("/api/v1/alerts/ClearSelectedOverdues", {{"IdList", {overdue[0], foreign}}}, token), 403);
  // An id that does not exist gets the same answer as one of another firm. In both calls a report
  // that could be cleared comes first, and its flag must still be 0 afterwards: all ids are
  // checked before any is written.
  EXPECT_EQ(Patch("/api/v1/alerts/ClearSelectedOverdues", {{"IdList", {overdue[0], 99999999}}}, token), 403);
  EXPECT_EQ(Flag("ignore_overdue", overdue[0]), 0);
  EXPECT_EQ(Flag("ignore_overdue", foreign), foreignBefore);

  // The repeated id is accepted and counts once, so the list gets shorter by two and not by three.
  ASSERT_EQ(Patch("/api/v1/alerts/ClearSelectedOverdues", {{"IdList", {overdue[0], overdue[1], overdue[0]}}}, token), 200);
  EXPECT_EQ(Flag("ignore_overdue", overdue[0]), 1);
  EXPECT_EQ(Flag("ignore_overdue", overdue[1]), 1);
  const auto after = Ids(Get("/api/v1/alerts/AlertData", token)["overdueReports"]);
  EXPECT_EQ(after.size(), overdue.size() - 2);
  EXPECT_EQ(Json::Int(Get("/api/v1/today/TodayData", token), "overdueCount"), static_cast<int64_t>(after.size()));
}

TEST_F(SvcAlertLists, ClearAllEmptiesOnlyTheCallersList) {
  const std::string remover = TokenOf(kRemover);
  const std::string other = TokenOf(kClient);
  const TJson otherBefore = Get("/api/v1/alerts/AlertData", other);
  struct TCase {
    const char* Function;
    const char* List;
  };
  for (const TCase c : {TCase{"ClearAllOverdues", "overdueReports"}, TCase{"ClearAllActions", "alertReports"},
                        TCase{"ClearAllNotAvailables", "notAvailableReports"}}) {
    ASSERT_EQ(Patch(std::string("/api/v1/alerts/") + c.Function, TJson::object(), remover), 200) << c.Function;
    EXPECT_TRUE(Get("/api/v1/alerts/AlertData", remover)[c.List].empty()) << c.List;
  }
  // The overdue flag sits on the report and not on the user, so this comparison holds only while
  // the two seeded users share no listed report.
  EXPECT_EQ(Get("/api/v1/alerts/AlertData", other), otherBefore);
}

}  // namespace
