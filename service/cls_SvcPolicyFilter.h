#pragma once
// The stand-in's "search"/"UpdatePolicyFilter": the policies a session works with, chosen at
// logon; stored with the session and applied by cls_SvcScope.h to every later list.

#include <string>
#include <vector>

namespace SvcPolicyFilter {

// The members the call takes, as the client spells them ("allPolices" is the wire's own).
std::vector<std::string> Members();

}  // namespace SvcPolicyFilter
