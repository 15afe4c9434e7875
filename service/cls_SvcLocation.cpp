// The lists follow the alerts' rules, so a location row's counts are the lengths of its lists.
#include "cls_SvcLocation.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cls_SvcAlertLists.h"
#include "cls_SvcReportRows.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace {

using SvcAlertLists::TAlertList;

// Used three ways: to read the configuration, to save it, and as the members UpdateConfiguration
// accepts. A grid added here reaches all of them.
const std::vector<std::string> kLocationGrids = {"gridOverdue", "gridActions", "gridNotAvailable"};

struct TListName {
  TAlertList List;
  const char* Count;    // member of a location row
  const char* Reports;  // member of the details reply
};
// GetLocations pairs its count maps with these rows by index, and GetLocationDetails walks the
// same rows, so one entry gives both a count and the list behind it.
const TListName kLists[] = {{TAlertList::Overdue, "overdueCount", "overdueReports"},
                            {TAlertList::Actions, "actionCount", "actionReports"},
                            {TAlertList::NotAvailable, "notAvailableCount", "notAvailableReports"}};

// A policy and a site code never hold this character, so it keeps the two apart in one key.
const std::string kSeparator(1, '\x1f');

TSvcReply Configuration(TSvcService& svc, const TSvcCall& call) {
  return TSvcReply::Ok(SvcReportRows::Configuration(svc.Db(), call.User(), "location", kLocationGrids));
}

TSvcReply UpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "location", kLocationGrids, call, TJson::object());
  return TSvcReply::Ok();
}

// Counts first, rows after: two grouped queries per list run once, and each policy and site then
// only looks its numbers up, so the number of count queries does not grow with the policies.
TSvcReply GetLocations(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  TSvcDatabase& db = svc.Db();
  // Per list: counts by policy and by policy and site, over the same condition as the lists.
  std::vector<std::map<std::string, int64_t>> byPolicy, bySite;
  for (const TListName& l : kLists) {
    const SvcAlertLists::TListQuery q = SvcAlertLists::Query(svc, who, l.List);
    byPolicy.push_back(SvcReportRows::CountBy(db, who, "r.policy_no", q.Condition, q.Bind));
    // char(31) is the character of kSeparator. The key built here and the one looked up for a site
    // must stay the same, or every site would show 0.
    bySite.push_back(SvcReportRows::CountBy(db, who, "r.policy_no || char(31) || s.site_code", q.Condition, q.Bind));
  }
  const auto counts = [](TJson& row, const std::vector<std::map<std::string, int64_t>>& lists,
                         const std::string& key) {
    for (size_t i = 0; i < std::size(kLists); ++i) {
      const auto it = lists[i].find(key);
      // A key missing from the map means no report matched, so the row gets 0 and still carries
      // every count member.
      row[kLists[i].Count] = it == lists[i].end() ? int64_t{0} : it->second;
    }
  };

  TJson policies = TJson::array();
  TJson sites = TJson::array();
  auto policy = db.Prepare(
      "SELECT p.policy_no, c.name FROM policies p JOIN clients c ON c.client_id = p.client_id WHERE p.policy_no = ?");
  auto site = db.Prepare("SELECT site_code, address FROM sites WHERE policy_no = ? ORDER BY site_code");
  for (const std::string& policyNo : SvcScope::SessionPolicies(db, who)) {
    policy.Reset();
    policy.BindAll(policyNo);
    // A policy without a row, or without its client, is left out together with its sites.
    if (!policy.Step()) continue;
    TJson row = {{"policy", policyNo}, {"client", policy.Text(1)}};
    counts(row, byPolicy, policyNo);
    policies.push_back(std::move(row));
    // The statement is reused for each policy, so it is reset before the new number is bound.
    site.Reset();
    site.BindAll(policyNo);
    while (site.Step()) {
      const std::string code = site.Text(0);
      TJson s = {{"policy", policyNo}, {"locationId", code}, {"address", site.Text(1)}};
      // With the separator, policy "P1" with site "02" and policy "P10" with site "2" stay two
      // keys; joined directly both would be "P102".
      counts(s, bySite, policyNo + kSeparator + code);
      s["policyOnly"] = policyNo;
      sites.push_back(std::move(s));
    }
  }
  TJson reply = TJson::object();
  reply["locationCounts"] = std::move(policies);
  reply["subLocationCounts"] = std::move(sites);
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply GetLocationDetails(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  TSvcDatabase& db = svc.Db();
  const std::optional<std::string> policyNo = call.Text("policy");
  if (!policyNo || policyNo->empty()) return TSvcReply::Error(400, "\"policy\" must be a policy number");
  // Param tells whether the member was sent, Text whether it is usable. Left out, it means the
  // whole policy; sent but unusable or empty, it is answered 400 and does not widen the reply to
  // the whole policy.
  const std::optional<std::string> siteCode = call.Param("locationId") ? call.Text("locationId") : std::nullopt;
  if (call.Param("locationId") && (!siteCode || siteCode->empty()))
    return TSvcReply::Error(400, "\"locationId\" must be a site code");

  // Unknown and out of the session's reach answer alike.
  const auto visible = SvcScope::SessionPolicies(db, who);
  // The reach is checked before the site is looked up, so "No such site" is said only about a
  // policy the session may see.
  if (std::find(visible.begin(), visible.end(), *policyNo) == visible.end())
    return TSvcReply::Error(404, "No such policy");
  if (siteCode) {
    auto st = db.Prepare("SELECT 1 FROM sites WHERE policy_no = ? AND site_code = ?");
    st.BindAll(*policyNo, *siteCode);
    if (!st.Step()) return TSvcReply::Error(404, "No such site");
  }

  TJson reply = TJson::object();
  for (const TListName& l : kLists) {
    const SvcAlertLists::TListQuery q = SvcAlertLists::Query(svc, who, l.List);
    // The brackets keep an OR inside the list's condition from escaping the policy test. The
    // explicit numbers ?4 and ?5 must match the Bind calls below, and the site's is bound under
    // the same test that adds it.
    std::string condition = "(" + q.Condition + ") AND r.policy_no = ?4";
    if (siteCode) condition += " AND s.site_code = ?5";
    reply[l.Reports] = SvcReportRows::Select(db, who, condition, [&](TSqlStmt& st) {
      if (q.Bind) q.Bind(st);
      st.Bind(4, *policyNo);
      if (siteCode) st.Bind(5, *siteCode);
    });
  }
  return TSvcReply::Ok(std::move(reply));
}

// Built at program start from kLocationGrids, which therefore has to stay defined above it:
// objects in one source file are initialised from top to bottom.
const TSvcModule kLocation("location", {
    {"Configuration", {"GET"}, TSvcAccess::Token, Configuration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, UpdateConfiguration, {kLocationGrids}},
    {"GetLocations", {"GET"}, TSvcAccess::Token, GetLocations},
    {"GetLocationDetails", {"GET"}, TSvcAccess::Token, GetLocationDetails, {{"policy", "locationId"}}},
});

}  // namespace
