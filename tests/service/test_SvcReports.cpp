// The stand-in's rendered reports and the session's policy filter: who may fetch which report,
// how a chosen filter narrows what a session sees, and what the rendered PDF holds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <algorithm>

#include "SvcServiceTest.h"
#include "cls_JsonHelpers.h"
#include "cls_TextCodec.h"
#include "cls_SvcScope.h"

using namespace SvcTestData;

namespace {

// Checks which reports a session may fetch and how its policy filter changes that. The fixture
// reads reports and rights straight from the database, and Fetch and Filter go through the API, so
// the tests can work out the expected status for each policy and compare. The filter is stored for
// the session behind the token, so a test must set it and fetch with the same token. A new logon
// starts without that restriction, though it offers the last choice ticked.
class SvcReports : public ServiceTest {
 protected:
  // One report of each policy, keyed by policy number.
  std::map<std::string, std::string> ReportOfPolicy() {
    // Taking the smallest GUID picks one report per policy, the same on every run. A policy
    // without reports has no entry, so callers test for the key before they use it.
    auto st = fService->Db().Prepare("SELECT policy_no, min(report_guid) FROM reports GROUP BY policy_no");
    std::map<std::string, std::string> out;
    while (st.Step()) out[st.Text(0)] = st.Text(1);
    return out;
  }
  // Gives what the user may see, whatever filter a session has set. The order is ascending, which
  // the tests use when they pick policies by position.
  std::set<std::string> PoliciesOf(const std::string& email) {
    auto st = fService->Db().Prepare(
        "SELECT up.policy_no FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?");
    st.BindAll(email);
    std::set<std::string> out;
    while (st.Step()) out.insert(st.Text(0));
    return out;
  }
  // The body is handed back for any status, so a failed fetch can still be printed. The GUID goes
  // into the URL as it is.
  int Fetch(const std::string& guid, const std::string& token, TJson* body = nullptr) {
    const auto r = Call("GET", "/api/v1/display/GetRenderedReport?reportGuid=" + guid, {}, token);
    if (body) *body = r.Body;
    return r.Status;
  }
  // Returns only the status; the effect of a filter shows in later calls of Fetch with the same
  // token.
  int Filter(const TJson& body, const std::string& token) {
    return Call("PUT", "/api/v1/search/UpdatePolicyFilter", body, token).Status;
  }
};

TEST_F(SvcReports, RenderedReportIsARealPdfWithTheMembersTheClientReads) {
  const std::string token = TokenOf(kOperator);
  // Prepared once and run for both orientations, which is why each pass resets it before binding
  // again. The data needs at least one report of each orientation.
  auto st = fService->Db().Prepare(
      "SELECT report_guid, report_id, orientation FROM reports WHERE orientation = ? ORDER BY report_id LIMIT 1");
  for (const char* orientation : {"Landscape", "Portrait"}) {
    st.Reset();
    st.BindAll(orientation);
    ASSERT_TRUE(st.Step()) << orientation;
    TJson body;
    // GUIDs are matched without regard to case, as the client compares them.
    ASSERT_EQ(Fetch(TextCodec::LowerAscii(st.Text(0)), token, &body), 200) << body.dump();
    EXPECT_EQ(Json::Str(body, "orientation"), orientation);
    EXPECT_EQ(Json::Int(body, "reportId"), st.Int(1));
    for (const char* member : {"ignoreOverdue", "actionsComplete", "assetStatus", "commentsList"})
      EXPECT_TRUE(body.contains(member)) << member;
    const auto pdf = Base64ToStream(Json::Str(body, "pdfData"));
    // Decoding can fail, and the lines below read through the result, so the test stops here if it
    // is empty.
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->substr(0, 5), "%PDF-");
    EXPECT_NE(pdf->find("%%EOF"), std::string::npos);
    // A4 turned for a landscape report.
    const bool landscape = std::string(orientation) == "Landscape";
    // A4 is 595.276 by 841.89 points, and landscape swaps the two. The search is for exact text,
    // so it depends on how the PDF writer spaces and rounds these numbers.
    EXPECT_NE(pdf->find(landscape ? "/MediaBox [ 0 0 841.89001 595.276 ]" : "/MediaBox [ 0 0 595.276 841.89001 ]"), std::string::npos)
        << orientation;
  }
}

TEST_F(SvcReports, ReportsOutsideTheUsersPoliciesAreRefused) {
  const auto reports = ReportOfPolicy();
  const auto mine = PoliciesOf(kClient);
  ASSERT_FALSE(mine.empty());
  const std::string token = TokenOf(kClient);
  int seen = 0, refused = 0;
  for (const auto& [policy, guid] : reports) {
    const int status = Fetch(guid, token);
    // A report outside the user's policies gives 404 and not 403, the same answer as for the
    // made-up GUID below.
    EXPECT_EQ(status, mine.count(policy) ? 200 : 404) << policy;
    (status == 200 ? seen : refused)++;
  }
  // Both counters must rise; otherwise the loop would have tested only one of the two outcomes.
  EXPECT_GT(seen, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(Fetch("no-such-report", token), 404);
  EXPECT_EQ(Fetch(reports.begin()->second, ""), 401);
  EXPECT_EQ(Call("GET", "/api/v1/display/GetRenderedReport", {}, token).Status, 400);
}

TEST_F(SvcReports, PolicyFilterNarrowsEveryLaterFetchOfTheSession) {
  const auto reports = ReportOfPolicy();
  const auto mine = PoliciesOf(kStaff);
  // The choice takes the policies at positions 0 and 2 and leaves out the one between, so three
  // are needed.
  ASSERT_GE(mine.size(), 3u);
  const std::vector<std::string> firmPolicies(mine.begin(), mine.end());
  const std::vector<std::string> chosen{firmPolicies[0], firmPolicies[2]};
  const std::string token = TokenOf(kStaff);

  ASSERT_EQ(Filter({{"allPolices", false}, {"policyList", chosen}}, token), 200);
  for (const auto& policy : firmPolicies) {
    // There is nothing to fetch for a policy without a report.
    if (!reports.count(policy)) continue;
    const bool inChoice = policy == chosen[0] || policy == chosen[1];
    EXPECT_EQ(Fetch(reports.at(policy), token), inChoice ? 200 : 404) << policy;
  }
  // The shared rule says the same for the session.
  auto session = fService->Db().Prepare(
      "SELECT t.session_id, t.user_id FROM api_tokens t JOIN users u ON u.user_id = t.user_id WHERE u.email = ? "
      "ORDER BY t.issued_at DESC, t.session_id DESC LIMIT 1");
  // The query takes the newest token, so it must run before the second logon further down, which
  // would add a newer one. The session id settles a tie between tokens issued at the same time.
  session.BindAll(kStaff);
  ASSERT_TRUE(session.Step());
  TSvcIdentity identity;
  identity.SessionId = session.Int(0);
  identity.UserId = session.Int(1);
  // SessionPolicies is compared element by element, so the expected list is put in ascending order
  // first.
  std::vector<std::string> sorted = chosen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(SvcScope::SessionPolicies(fService->Db(), identity), sorted);
  // The filter leaves the user's rights alone: the full list comes back while the session is
  // narrowed.
  EXPECT_EQ(SvcScope::UserPolicies(fService->Db(), identity), firmPolicies);

  // The choice is offered ticked at the next logon.
  const auto relogon = Login(kStaff, UserNamed(kStaff).Password);
  ASSERT_EQ(relogon.Status, 200);
  std::set<std::string> ticked;
  for (const auto& p : relogon.Body["policyList"])
    if (Json::Int(p, "selected") == 1) ticked.insert(Json::Str(p, "policyNo"));
  EXPECT_EQ(ticked, std::set<std::string>(chosen.begin(), chosen.end()));
  // A new logon is a new session, which sees everything until it chooses.
  const std::string fresh = Json::Str(relogon.Body, "apiToken");
  for (const auto& policy : firmPolicies)
    if (reports.count(policy)) {
      // Fetched with the new token, while the first session still has its filter.
      EXPECT_EQ(Fetch(reports.at(policy), fresh), 200) << policy;
    }

  // Everything again.
  ASSERT_EQ(Filter({{"allPolices", true}, {"policyList", TJson::array()}}, token), 200);
  for (const auto& policy : firmPolicies)
    if (reports.count(policy)) {
      EXPECT_EQ(Fetch(reports.at(policy), token), 200) << policy;
    }
}

TEST_F(SvcReports, PolicyFilterRefusesPoliciesTheUserCannotSeeAndKeepsTheOldChoice) {
  const auto reports = ReportOfPolicy();
  const auto mine = PoliciesOf(kStaff);
  std::string foreign;
  // Runs on to the end, so the last foreign policy that has a report is kept; any one would do.
  for (const auto& [policy, guid] : reports)
    if (!mine.count(policy)) foreign = policy;
  ASSERT_FALSE(foreign.empty());
  const std::string own = *mine.begin();
  const std::string token = TokenOf(kStaff);
  // Sets a known choice first, so that the checks at the end can tell whether a refused request
  // changed it.
  ASSERT_EQ(Filter({{"allPolices", false}, {"policyList", {own}}}, token), 200);

  struct TCase {
    TJson Body;
    int Status;
  };
  // The first list mixes a permitted policy with a foreign one and is refused as a whole with 403.
  // The others are malformed and get 400: an empty list without allPolices, either member missing,
  // a text in place of the list, and numbers in place of policy numbers.
  const TCase cases[] = {
      {{{"allPolices", false}, {"policyList", {own, foreign}}}, 403},
      {{{"allPolices", false}, {"policyList", TJson::array()}}, 400},
      {{{"allPolices", false}}, 400},
      {{{"policyList", {own}}}, 400},
      {{{"allPolices", false}, {"policyList", "not a list"}}, 400},
      {{{"allPolices", false}, {"policyList", {1, 2}}}, 400},
  };
  // All cases run against the same session, so a single one that was wrongly stored would show in
  // the fetches below.
  for (const auto& c : cases) EXPECT_EQ(Filter(c.Body, token), c.Status) << c.Body.dump();
  // The foreign policy stays out of reach, and the earlier choice stands.
  if (reports.count(own)) {
    EXPECT_EQ(Fetch(reports.at(own), token), 200);
  }
  // The user's other policies must still be hidden, since a refused request that cleared the
  // filter would make them visible again.
  for (const auto& policy : mine)
    if (policy != own && reports.count(policy)) {
      EXPECT_EQ(Fetch(reports.at(policy), token), 404) << policy;
    }
  EXPECT_EQ(Fetch(reports.at(foreign), token), 404);
  // The request asks for all policies and lacks only the token, so 401 is the answer to that.
  EXPECT_EQ(Filter({{"allPolices", true}}, ""), 401);
}

}  // namespace
