#pragma once
// The one rule of which reports a session may see: those of the policies the user's firm holds
// (the operator's own users: every policy), narrowed by the session's policy filter when the
// user chose one. Every call that lists or hands out reports asks this unit.

#include <cstdint>
#include <string>
#include <vector>

#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcScope {

// An SQL condition that holds for the rows whose policy number (the column given, a fixed
// name of the caller's own query, never outside text) the session may see. It takes one
// parameter: bind the session id at ParamIndex. Numbered so it fits into any statement.
std::string PolicyCondition(const std::string& policyColumn, int paramIndex);

// The policies the user may see at all, whatever the session chose (the firm's rule).
std::vector<std::string> UserPolicies(TSvcDatabase& db, const TSvcIdentity& who);

// The policies this session sees now, in policy-number order.
std::vector<std::string> SessionPolicies(TSvcDatabase& db, const TSvcIdentity& who);

enum class TReportAccess { Visible, Hidden, Unknown };
// Whether the session may see the report: Unknown when there is no such report, Hidden when
// it belongs to a policy out of the session's reach.
TReportAccess ReportAccess(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid);

// The session's policy filter: every policy the user may see, or only the ones listed (each
// one the user may see; throws TSvcError 403 otherwise, 400 for an empty choice).
void SetPolicyFilter(TSvcDatabase& db, const TSvcIdentity& who, bool allPolicies,
                     const std::vector<std::string>& policies);

}  // namespace SvcScope
