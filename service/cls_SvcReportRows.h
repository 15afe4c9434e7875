#pragma once
// Report rows as every report list receives them, and the column configurations and stored
// settings of the list screens. One row carries every member of report_fields (typed by the
// field's data type) and "report": {"reportId"}; only reports the session may see are listed
// (SvcScope).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

class TSvcService;

namespace SvcReportRows {

// The rows of the reports the session may see (its data filter applied) that also meet Condition: SQL text of the
// caller's own (over the aliases r, t, a, s, p, c, l), never outside text. Its parameters
// are numbered from 2 (?1 is the session) and bound by Bind. Newest report first.
TJson Select(TSvcDatabase& db, const TSvcIdentity& who, const std::string& condition,
             const std::function<void(TSqlStmt&)>& bind = {});
// How many reports the session may see meet Condition.
int64_t Count(TSvcDatabase& db, const TSvcIdentity& who, const std::string& condition,
              const std::function<void(TSqlStmt&)>& bind = {});
// How many reports the session may see meet Condition, per distinct value of GroupBy (a
// column expression of our own over the same aliases), as value -> count; values as text.
std::map<std::string, int64_t> CountBy(TSvcDatabase& db, const TSvcIdentity& who, const std::string& groupBy,
                                       const std::string& condition,
                                       const std::function<void(TSqlStmt&)>& bind = {});
// The report ids among Ids the session may not see (unknown ids included).
std::vector<int64_t> HiddenIds(TSvcDatabase& db, const TSvcIdentity& who, const std::vector<int64_t>& ids);

// The "availableFields" of every report grid.
TJson AvailableFields(TSvcDatabase& db);

// A list screen's stored configuration: the module's default settings under the user's own,
// and per grid key {"availableFields", "groupFields", "listFields"} (the user's saved layout,
// else the default one).
// Category: the search category (the Search screen keeps its settings per category), else 0.
TJson Configuration(TSvcDatabase& db, const TSvcIdentity& who, const std::string& module,
                    const std::vector<std::string>& gridKeys, int64_t category = 0);
// Checks the layouts given for the grid keys (each an object whose "groupFields" and
// "listFields" name known bindings; the whole body under a size cap) and stores them with
// Settings (already checked by the caller) in one transaction. Throws TSvcError(400) with
// nothing stored.
void SaveConfiguration(TSvcDatabase& db, const TSvcIdentity& who, const std::string& module,
                       const std::vector<std::string>& gridKeys, const TSvcCall& call, const TJson& settings,
                       int64_t category = 0);

// The service's date today, "yyyy-mm-dd".
std::string Today(const TSvcService& svc);

// The user's stored app settings member (an integer), or Fallback.
int64_t UserSetting(TSvcDatabase& db, const TSvcIdentity& who, const std::string& member, int64_t fallback);

}  // namespace SvcReportRows
