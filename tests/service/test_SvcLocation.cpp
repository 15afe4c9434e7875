// The stand-in's location lists: the session's policies and sites with counts that equal the
// lengths of their report lists, those lists narrowed to the row, and a policy or site out of
// the session's reach answered like an unknown one.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "SvcServiceTest.h"
#include "cls_JsonHelpers.h"

using namespace SvcTestData;

namespace {

// Compares the location endpoints with the database behind them. The fixture reads a user's
// policies straight from the tables, while the tests ask the HTTP API with that user's token, so
// the two sides can disagree. Rows from GetLocations carry counts, and GetLocationDetails, asked
// for the same policy or site, gives the lists these counts must match. The later tests check
// which status a request out of reach gets, how a session's policy filter changes the answers, and
// how grid layouts are saved.
const char* const kCounts[] = {"overdueCount", "actionCount", "notAvailableCount"};
// Paired with kCounts by index: slot 1 sets actionCount against actionReports. Reordering one
// array without the other would compare unrelated numbers.
const char* const kLists[] = {"overdueReports", "actionReports", "notAvailableReports"};

class SvcLocation : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fNow = 1751284800;  // 2025-06-30 12:00 UTC, the seed's today
  }
  // A wrong status is recorded with EXPECT, so the test goes on and still gets the body. Callers
  // that only care about the status ignore the result.
  TJson Get(const std::string& target, const std::string& token, int expect = 200) {
    const auto r = Call("GET", target, {}, token);
    EXPECT_EQ(r.Status, expect) << target << " " << r.Body.dump();
    return r.Body;
  }
  // Nothing is percent-encoded here, so callers pass text that is ready for a URL. A null site
  // leaves locationId out and asks for the whole policy; a pointer to an empty string would send
  // the parameter with no value.
  static std::string Details(const std::string& policy, const std::string* site = nullptr) {
    std::string target = "/api/v1/location/GetLocationDetails?policy=" + policy;
    if (site) target += "&locationId=" + *site;
    return target;
  }
  // Reads the user's rights from the tables, so a session's policy filter does not change the
  // result. The set is sorted, which makes its first element the same on every run over the same
  // data.
  std::set<std::string> PoliciesOf(const std::string& email) {
    auto st = fService->Db().Prepare(
        "SELECT up.policy_no FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?");
    st.BindAll(email);
    std::set<std::string> out;
    while (st.Step()) out.insert(st.Text(0));
    return out;
  }
  // A policy and one of its sites that the user does not see.
  std::pair<std::string, std::string> ForeignSite(const std::string& email) {
    // Walks the sites in site_id order, so the same data gives the same pair. If the user sees
    // every policy that has a site, both strings come back empty and the caller has to check for
    // that.
    const auto own = PoliciesOf(email);
    auto st = fService->Db().Prepare("SELECT policy_no, site_code FROM sites ORDER BY site_id");
    while (st.Step())
      if (!own.count(st.Text(0))) return {st.Text(0), st.Text(1)};
    return {};
  }
};

// Every row's three counts are the lengths of the lists its details give, the lists hold only
// the row's reports, and a policy counts what its sites count.
TEST_F(SvcLocation, CountsEqualTheListLengthsOfEveryPolicyAndSite) {
  for (const std::string& email : {kClient, kStaff}) {
    const std::string token = TokenOf(email);
    const auto policies = PoliciesOf(email);
    const TJson locations = Get("/api/v1/location/GetLocations", token);
    // Stops here unless both members are lists, because the loops below could otherwise pass
    // without checking a row.
    ASSERT_TRUE(locations["locationCounts"].is_array());
    ASSERT_TRUE(locations["subLocationCounts"].is_array());
    std::set<std::string> listed;
    // Guards against an empty success: if every count were 0 and every list empty, all the
    // comparisons would still hold.
    int64_t anyCount = 0;
    for (const TJson& row : locations["locationCounts"]) {
      const std::string policy = row["policy"].get<std::string>();
      listed.insert(policy);
      EXPECT_FALSE(row["client"].get<std::string>().empty());
      const TJson details = Get(Details(policy), token);
      for (int i = 0; i < 3; ++i) {
        // The list length is unsigned, so it is cast to compare like with like.
        EXPECT_EQ(Json::Int(row, kCounts[i]), static_cast<int64_t>(details[kLists[i]].size())) << policy << kLists[i];
        anyCount += Json::Int(row, kCounts[i]);
        for (const TJson& report : details[kLists[i]]) EXPECT_EQ(report["policyNo"], policy);
      }
    }
    // Comparing whole sets catches a policy that is missing from the answer as well as one that
    // should not be there.
    EXPECT_EQ(listed, policies) << email;
    EXPECT_GT(anyCount, 0) << email;

    // Looking up a new policy creates three zeros, so the sums need no setup and a policy without
    // sites adds up to 0.
    std::map<std::string, std::array<int64_t, 3>> siteSums;
    for (const TJson& row : locations["subLocationCounts"]) {
      const std::string policy = row["policy"].get<std::string>();
      const std::string site = row["locationId"].get<std::string>();
      EXPECT_EQ(row["policyOnly"], row["policy"]);
      // Relies on the first loop having filled the set: a site may only appear under a policy that
      // has a row of its own.
      EXPECT_TRUE(listed.count(policy)) << policy;
      EXPECT_FALSE(row["address"].get<std::string>().empty());
      const TJson details = Get(Details(policy, &site), token);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Json::Int(row, kCounts[i]), static_cast<int64_t>(details[kLists[i]].size()))
            << policy << "/" << site << " " << kLists[i];
        // Two sites of one policy with overdueCount 2 and 1 leave 3 in slot 0, which the policy's
        // own row must show too.
        siteSums[policy][static_cast<size_t>(i)] += Json::Int(row, kCounts[i]);
        for (const TJson& report : details[kLists[i]]) {
          EXPECT_EQ(report["policyNo"], policy);
          EXPECT_EQ(report["locationId"], site);
        }
      }
    }
    // Needs a second pass over the policies, since the sums are complete only after the last site
    // row.
    for (const TJson& row : locations["locationCounts"])
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Json::Int(row, kCounts[i]), siteSums[row["policy"].get<std::string>()][static_cast<size_t>(i)]);
  }
}

TEST_F(SvcLocation, APolicyOrSiteOutOfReachIsNotFoundLikeAnUnknownOne) {
  const std::string token = TokenOf(kClient);
  const auto [foreignPolicy, foreignSite] = ForeignSite(kClient);
  // With an empty policy the first case would ask for "?policy=", which is expected to give 400
  // and not 404.
  ASSERT_FALSE(foreignPolicy.empty());
  // Taking the first element needs a client with at least one policy.
  const std::string own = *PoliciesOf(kClient).begin();
  // S99 must not exist under the client's policy and S01 must. As S01 answers 200 there, the 404
  // for S99 can only come from the site.
  const std::string unknownSite = "S99";
  const std::string s01 = "S01";
  struct TCase {
    std::string Target;
    int Status;
  };
  // Separates two kinds of refusal. A well-formed request for something out of reach gets 404,
  // whether the thing exists or not, and a missing or empty parameter gets 400. An empty
  // locationId is therefore refused, while leaving it out is a valid request for the whole policy.
  const TCase cases[] = {
      {Details(foreignPolicy), 404},
      {Details(foreignPolicy, &foreignSite), 404},
      {Details("OR0000000"), 404},
      {Details(own, &unknownSite), 404},
      {Details(own, &s01), 200},
      {"/api/v1/location/GetLocationDetails", 400},
      {"/api/v1/location/GetLocationDetails?policy=", 400},
      {Details(own) + "&locationId=", 400},
      // Text that is SQL stays a value.
      {Details("x'%20OR%20'1'='1"), 404},
  };
  for (const TCase& c : cases) Get(c.Target, token, c.Status);
  // Without a token, nothing.
  EXPECT_EQ(Call("GET", "/api/v1/location/GetLocations").Status, 401);
}

// The policy filter of the session narrows the locations like every other list.
TEST_F(SvcLocation, ThePolicyFilterNarrowsTheLocations) {
  const auto mine = PoliciesOf(kStaff);
  // Two policies are needed, one to choose and one to leave out; with fewer, the std::next below
  // would step to the end and be read there.
  ASSERT_GE(mine.size(), 2u);
  const std::string chosen = *mine.begin();
  const std::string other = *std::next(mine.begin());
  const std::string token = TokenOf(kStaff);
  // The filter belongs to the session behind this token, so the requests below must use the same
  // one. The key is spelled allPolices in the request.
  ASSERT_EQ(Call("PUT", "/api/v1/search/UpdatePolicyFilter", {{"allPolices", false}, {"policyList", {chosen}}}, token)
                .Status,
            200);
  const TJson locations = Get("/api/v1/location/GetLocations", token);
  // Asserted before the first row is read by index.
  ASSERT_EQ(locations["locationCounts"].size(), 1u);
  EXPECT_EQ(locations["locationCounts"][0]["policy"], chosen);
  for (const TJson& row : locations["subLocationCounts"]) EXPECT_EQ(row["policy"], chosen);
  Get(Details(chosen), token, 200);
  // The user still holds this policy; only the session's choice hides it, and the answer is the
  // same 404 as for a foreign one.
  Get(Details(other), token, 404);
}

// The first read is the baseline for the whole test. One grid is then saved and read back, and a
// refused save must leave the other grid as the baseline had it.
TEST_F(SvcLocation, ConfigurationHoldsTheThreeReportGridsAndSavesOnlyKnownFields) {
  const std::string token = TokenOf(kClient);
  const TJson config = Get("/api/v1/location/Configuration", token);
  for (const char* key : {"gridOverdue", "gridActions", "gridNotAvailable"}) {
    ASSERT_TRUE(config.contains(key)) << key;
    EXPECT_FALSE(config[key]["availableFields"].empty()) << key;
    EXPECT_FALSE(config[key]["listFields"].empty()) << key;
  }
  // The nested braces build an object whose listFields is an array of two objects, each with one
  // jsonBinding.
  const TJson layout = {{"listFields", {{{"jsonBinding", "reportId"}}, {{"jsonBinding", "result"}}}}};
  EXPECT_EQ(Call("PATCH", "/api/v1/location/UpdateConfiguration", {{"gridActions", layout}}, token).Status, 200);
  const TJson again = Get("/api/v1/location/Configuration", token);
  EXPECT_EQ(again["gridActions"]["listFields"], layout["listFields"]);
  // Saving gridActions must not touch its neighbour, so this grid is compared with the first read.
  EXPECT_EQ(again["gridOverdue"]["listFields"], config["gridOverdue"]["listFields"]);
  const TJson bad = {{"listFields", {{{"jsonBinding", "password"}}}}};
  EXPECT_EQ(Call("PATCH", "/api/v1/location/UpdateConfiguration", {{"gridOverdue", bad}}, token).Status, 400);
  // No save of gridOverdue has succeeded, so the first read is still the expected value after the
  // 400.
  EXPECT_EQ(Get("/api/v1/location/Configuration", token)["gridOverdue"]["listFields"], config["gridOverdue"]["listFields"]);
}

}  // namespace
