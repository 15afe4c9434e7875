#pragma once
// Modules "today" and "alerts": the lists of reports that need action (overdue inspections,
// outstanding repairs, items not available), the reports received lately, and the clearing
// of alerts by users who hold the role for it.

#include <cstdint>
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

}  // namespace SvcAlertLists
