#pragma once
// Modules "today" and "alerts": the lists of reports that need action (overdue inspections,
// outstanding repairs, items not available), the reports received lately, and the clearing
// of alerts by users who hold the role for it.

#include <cstdint>
#include <functional>
#include <string>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

class TSvcService;

namespace SvcAlertLists {

enum class TAlertList { Overdue, Actions, NotAvailable };

// The session's rows of one list, as "AlertData" gives them.
TJson Rows(TSvcService& svc, const TSvcIdentity& who, TAlertList list);
int64_t Count(TSvcService& svc, const TSvcIdentity& who, TAlertList list);

// A list's condition over the report query, for callers that narrow or group it further:
// SQL text of our own whose parameters are numbered from 2 (at most ?3) and bound by Bind.
struct TListQuery {
  std::string Condition;
  std::function<void(TSqlStmt&)> Bind;
};
TListQuery Query(TSvcService& svc, const TSvcIdentity& who, TAlertList list);

}  // namespace SvcAlertLists
