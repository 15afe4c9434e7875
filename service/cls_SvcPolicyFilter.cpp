/*
 * Takes a session's choice of policies, checks its form and hands it to SvcScope to be stored.
 * Nothing is stored unless the whole request passes.
 */
#include "cls_SvcPolicyFilter.h"

#include "cls_SvcRouter.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcPolicyFilter {

std::vector<std::string> Members() { return {"allPolices", "policyList"}; }

namespace {

// Policy numbers are capped, as any list from a client is.
constexpr size_t MaxPolicies = 10000;

TSvcReply UpdatePolicyFilter(TSvcService& svc, const TSvcCall& call) {
  // Two different tests follow: !all means no usable value was sent, !*all means the value is
  // false.
  const auto all = call.Bool("allPolices");
  if (!all) return TSvcReply::Error(400, "missing member: allPolices");
  std::vector<std::string> policies;
  // A list that is sent is checked even when allPolices is true; it may be left out only then. An
  // empty array is accepted.
  if (const TJson* list = call.Param("policyList")) {
    if (!list->is_array()) return TSvcReply::Error(400, "\"policyList\" must be an array of policy numbers");
    if (list->size() > MaxPolicies) return TSvcReply::Error(413, "Too many policy numbers");
    for (const auto& p : *list) {
      if (!p.is_string()) return TSvcReply::Error(400, "\"policyList\" must be an array of policy numbers");
      policies.push_back(p.get<std::string>());
    }
  } else if (!*all) {
    return TSvcReply::Error(400, "missing member: policyList");
  }
  SvcScope::SetPolicyFilter(svc.Db(), call.User(), *all, policies);
  return TSvcReply::Ok();
}

const TSvcModule kModule("search", {
    {"UpdatePolicyFilter", {"PUT"}, TSvcAccess::Token, UpdatePolicyFilter, {Members()}},
});

}  // namespace

}  // namespace SvcPolicyFilter
