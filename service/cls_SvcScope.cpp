/*
 * Decides which policies, and so which reports, a session reaches. PolicyCondition expresses the
 * rule as SQL for use inside other queries, and SessionPolicies and ReportAccess are built on it.
 * SetPolicyFilter writes the session rows that the condition reads, so a new choice takes effect
 * with the next query. UserPolicies ignores the session's choice, which makes it the yardstick for
 * what may be chosen.
 */
#include "cls_SvcScope.h"

#include <algorithm>
#include <set>

namespace SvcScope {

// The column stands outside the subquery, so "p.policy_no" there means the caller's p, not the
// inner one. Reach and choice are both tested, so a policy taken from the user disappears even if
// the session chose it. An unknown session matches nothing.
std::string PolicyCondition(const std::string& policyColumn, int paramIndex) {
  const std::string p = "?" + std::to_string(paramIndex);
  // The session's user: the operator's own users reach every policy, the others those linked
  // to them; a session that chose policies sees only those of its choice.
  return "(" + policyColumn + " IN (SELECT p.policy_no FROM sessions s JOIN users u ON u.user_id = s.user_id "
         "JOIN policies p ON (u.tembra_user <> 0 OR EXISTS (SELECT 1 FROM user_policies up "
         "WHERE up.user_id = u.user_id AND up.policy_no = p.policy_no)) "
         "WHERE s.session_id = " + p + " AND (s.all_policies <> 0 OR EXISTS (SELECT 1 FROM session_policies sp "
         "WHERE sp.session_id = s.session_id AND sp.policy_no = p.policy_no))))";
}

std::vector<std::string> UserPolicies(TSvcDatabase& db, const TSvcIdentity& who) {
  auto st = db.Prepare(
      "SELECT p.policy_no FROM policies p JOIN users u ON u.user_id = ?1 "
      "WHERE u.tembra_user <> 0 OR EXISTS (SELECT 1 FROM user_policies up "
      "WHERE up.user_id = u.user_id AND up.policy_no = p.policy_no) ORDER BY p.policy_no");
  st.BindAll(who.UserId);
  std::vector<std::string> out;
  while (st.Step()) out.push_back(st.Text(0));
  return out;
}

std::vector<std::string> SessionPolicies(TSvcDatabase& db, const TSvcIdentity& who) {
  auto st = db.Prepare("SELECT p.policy_no FROM policies p WHERE " + PolicyCondition("p.policy_no", 1) +
                       " ORDER BY p.policy_no");
  st.BindAll(who.SessionId);
  std::vector<std::string> out;
  while (st.Step()) out.push_back(st.Text(0));
  return out;
}

TReportAccess ReportAccess(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid) {
  // The condition takes ?2 because the guid is ?1; BindAll follows the numbers, not the order in
  // the text. NOCASE accepts a guid in either letter case.
  auto st = db.Prepare("SELECT " + PolicyCondition("r.policy_no", 2) +
                       " FROM reports r WHERE r.report_guid = ?1 COLLATE NOCASE");
  st.BindAll(reportGuid, who.SessionId);
  if (!st.Step()) return TReportAccess::Unknown;
  return st.Int(0) != 0 ? TReportAccess::Visible : TReportAccess::Hidden;
}

void SetPolicyFilter(TSvcDatabase& db, const TSvcIdentity& who, bool allPolicies,
                     const std::vector<std::string>& policies) {
  // The set drops duplicates, so each policy is inserted once.
  const std::set<std::string> chosen(policies.begin(), policies.end());
  if (!allPolicies) {
    if (chosen.empty()) throw TSvcError(400, "At least one policy must be chosen");
    const auto reachable = UserPolicies(db, who);
    for (const auto& p : chosen)
      if (!std::binary_search(reachable.begin(), reachable.end(), p))
        throw TSvcError(403, "The policy " + p + " is not available to this user");
  }
  TSvcDatabase::TTransaction tx(db);
  // The old choice goes first, so it cannot mix with the new one. When all policies are chosen, no
  // rows remain for the session.
  db.Prepare("DELETE FROM session_policies WHERE session_id = ?").BindAll(who.SessionId).Run();
  db.Prepare("UPDATE sessions SET all_policies = ? WHERE session_id = ?")
      .BindAll(allPolicies, who.SessionId)
      .Run();
  auto add = db.Prepare("INSERT INTO session_policies (session_id, policy_no) VALUES (?, ?)");
  auto remember = db.Prepare("UPDATE user_policies SET last_selected = ? WHERE user_id = ? AND policy_no = ?");
  if (!allPolicies)
    for (const auto& p : chosen) {
      add.Reset();
      add.BindAll(who.SessionId, p).Run();
    }
  // The choice is offered ticked at the user's next logon.
  for (const auto& p : UserPolicies(db, who)) {
    remember.Reset();
    // Each reachable policy is written, so those not chosen lose their mark. The update touches
    // existing user_policies rows only and adds none.
    remember.BindAll(allPolicies || chosen.count(p) > 0, who.UserId, p).Run();
  }
  tx.Commit();
}

}  // namespace SvcScope
