/*
 * Serves the today and alerts pages: their settings, the three alert lists with their counts, and
 * the calls that clear alerts. QueryOf is the one place that says what belongs to a list; Rows,
 * Count and Query all build on it, so counts and lists follow the same condition. Clearing sets a
 * column on the report that the same condition tests for 0, so the report leaves the list for all
 * users, not just for the caller.
 */
#include "cls_SvcAlertLists.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "cls_SvcReportRows.h"
#include "cls_SvcService.h"

namespace SvcAlertLists {

namespace {

// Ids in one clear call are capped, as any list from a client is.
constexpr size_t kMaxIds = 100000;

// Conditions number their parameters from ?2, and the binder has to fill exactly those; ?1 is not
// bound here. The lambdas hold copies because the query is used after this function has returned.
TListQuery QueryOf(TSvcService& svc, const TSvcIdentity& who, TAlertList list) {
  switch (list) {
    case TAlertList::Overdue: {
      // The slack is added to the due date and the sum compared with today: due on the 1st with a
      // slack of 5 gives the 6th, so the report is overdue from the 7th. The %+d writes the sign,
      // giving '+5 days'.
      const int64_t slack = SvcReportRows::UserSetting(svc.Db(), who, "slackPeriod", 0);
      const std::string today = SvcReportRows::Today(svc);
      return {"r.is_current <> 0 AND r.ignore_overdue = 0 AND r.next_thorough_date IS NOT NULL "
              "AND date(r.next_thorough_date, printf('%+d days', ?2)) < ?3",
              [slack, today](TSqlStmt& st) { st.Bind(2, slack).Bind(3, today); }};
    }
    case TAlertList::Actions: {
      // EXISTS lists a report once however many open defects reach the level; with level 3, a
      // report whose open defects are all of severity 2 stays out.
      const int64_t level = SvcReportRows::UserSetting(svc.Db(), who, "defectLevel", 2);
      return {"r.is_current <> 0 AND r.actions_complete = 0 AND EXISTS (SELECT 1 FROM report_defects d "
              "WHERE d.report_guid = r.report_guid AND d.completed = 0 AND d.severity >= ?2)",
              [level](TSqlStmt& st) { st.Bind(2, level); }};
    }
    case TAlertList::NotAvailable:
      return {"r.is_current <> 0 AND r.not_available <> 0 AND r.not_available_cleared = 0", {}};
  }
  return {};
}

// Each column must be the one that QueryOf requires to be 0 for the same list, or clearing would
// leave the report on it.
const char* FlagOf(TAlertList list) {
  switch (list) {
    case TAlertList::Overdue: return "ignore_overdue";
    case TAlertList::Actions: return "actions_complete";
    case TAlertList::NotAvailable: return "not_available_cleared";
  }
  return "";
}

// Overdue and not-available alerts are cleared with one role, repairs with another.
void CheckRole(const TSvcCall& call, TAlertList list) {
  const char* role = list == TAlertList::Actions ? "arRemoveAction" : "arRemoveOverdue";
  if (!call.User().HasRole(role)) throw TSvcError(403, std::string("This needs the role ") + role);
}

void SetFlag(TSvcDatabase& db, TAlertList list, const std::vector<int64_t>& ids) {
  // The column name is one of our three constants.
  auto st = db.Prepare(std::string("UPDATE reports SET ") + FlagOf(list) + " = 1 WHERE report_id = ?");
  // One transaction spans all ids and is committed only after the last update ran; an id given
  // twice just sets the same 1 again.
  TSvcDatabase::TTransaction tx(db);
  for (int64_t id : ids) {
    st.Reset();
    st.BindAll(id).Run();
  }
  tx.Commit();
}

TSvcReply ClearAll(TSvcService& svc, const TSvcCall& call, TAlertList list) {
  CheckRole(call, list);
  std::vector<int64_t> ids;
  // The ids come from the list as it stands now for the caller, with the caller's own slack or
  // defect level, so a report below that level is left alone.
  for (const auto& row : Rows(svc, call.User(), list)) ids.push_back(row["report"]["reportId"].get<int64_t>());
  SetFlag(svc.Db(), list, ids);
  return TSvcReply::Ok();
}

TSvcReply ClearSelected(TSvcService& svc, const TSvcCall& call, TAlertList list) {
  // The role is tested before the list is looked at, and every check comes before SetFlag, the
  // only write. An empty array passes and changes nothing.
  CheckRole(call, list);
  const TJson* given = call.Param("IdList");
  if (!given || !given->is_array()) return TSvcReply::Error(400, "\"IdList\" must be an array of integers");
  if (given->size() > kMaxIds) return TSvcReply::Error(413, "Too many ids");
  std::vector<int64_t> ids;
  for (const auto& v : *given) {
    if (!v.is_number_integer()) return TSvcReply::Error(400, "\"IdList\" must be an array of integers");
    ids.push_back(v.get<int64_t>());
  }
  // One report out of the session's reach refuses the whole call, so nothing is half done.
  if (!SvcReportRows::HiddenIds(svc.Db(), call.User(), ids).empty())
    return TSvcReply::Error(403, "A report of the list is not available to this session");
  SetFlag(svc.Db(), list, ids);
  return TSvcReply::Ok();
}

// ---- today ----

TSvcReply TodayConfiguration(TSvcService& svc, const TSvcCall& call) {
  return TSvcReply::Ok(SvcReportRows::Configuration(svc.Db(), call.User(), "today", {"gridToday"}));
}

TSvcReply TodayUpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  TJson settings = TJson::object();
  // Presence is tested apart from the value: without "days" nothing is put into settings, while a
  // value that Int cannot read is an error.
  if (call.Param("days")) {
    const auto days = call.Int("days");
    if (!days || *days < 0 || *days > 27) return TSvcReply::Error(400, "\"days\" must be a whole number from 0 to 27");
    settings["days"] = *days;
  }
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "today", {"gridToday"}, call, settings);
  return TSvcReply::Ok();
}

TSvcReply TodayData(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  const TJson config = SvcReportRows::Configuration(svc.Db(), who, "today", {});
  // A missing or non-integer setting means 6, and a stored number outside 0 to 27 is pulled to the
  // nearest end.
  int64_t days = config.contains("days") && config["days"].is_number_integer() ? config["days"].get<int64_t>() : 6;
  days = std::clamp<int64_t>(days, 0, 27);
  const std::string today = SvcReportRows::Today(svc);
  TJson reply = TJson::object();
  reply["overdueCount"] = Count(svc, who, TAlertList::Overdue);
  reply["actionCount"] = Count(svc, who, TAlertList::Actions);
  reply["notAvailableCount"] = Count(svc, who, TAlertList::NotAvailable);
  reply["days"] = days;
  // Both ends count: 6 days back plus today makes 7 dates, and 0 shows today alone.
  reply["reportsList"] = SvcReportRows::Select(
      svc.Db(), who, "r.report_date >= date(?2, printf('-%d days', ?3)) AND r.report_date <= ?2",
      [&](TSqlStmt& st) { st.Bind(2, today).Bind(3, days); });
  return TSvcReply::Ok(std::move(reply));
}

// ---- alerts ----

const std::vector<std::string> kAlertGrids = {"gridActions", "gridOverdue", "gridNotAvailable"};

TSvcReply AlertsConfiguration(TSvcService& svc, const TSvcCall& call) {
  TJson reply = SvcReportRows::Configuration(svc.Db(), call.User(), "alerts", kAlertGrids);
  // Order of preference: the user's setting, then the level kept with the alerts page, then 2.
  const int64_t fallback = reply.contains("defectLevel") && reply["defectLevel"].is_number_integer()
                               ? reply["defectLevel"].get<int64_t>()
                               : 2;
  // One threshold per user, the one the rest of the client reads from the settings too.
  reply["defectLevel"] = SvcReportRows::UserSetting(svc.Db(), call.User(), "defectLevel", fallback);
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply AlertsUpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  TJson settings = TJson::object();
  if (call.Param("defectLevel")) {
    const auto level = call.Int("defectLevel");
    if (!level || *level < 2 || *level > 4) return TSvcReply::Error(400, "\"defectLevel\" must be 2, 3 or 4");
    settings["defectLevel"] = *level;
  }
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "alerts", kAlertGrids, call, settings);
  // The level is also written to the user's row, and only when it was sent, so saving grids alone
  // leaves it. json_set replaces that one key and keeps the others; text that is no valid JSON, or
  // NULL, starts over as '{}'.
  if (settings.contains("defectLevel"))
    svc.Db()
        .Prepare("UPDATE users SET app_config = json_set(CASE WHEN json_valid(app_config) THEN app_config "
                 "ELSE '{}' END, '$.defectLevel', ?) WHERE user_id = ?")
        .BindAll(settings["defectLevel"].get<int64_t>(), call.User().UserId)
        .Run();
  return TSvcReply::Ok();
}

TSvcReply AlertData(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  TJson reply = TJson::object();
  reply["overdueReports"] = Rows(svc, who, TAlertList::Overdue);
  reply["alertReports"] = Rows(svc, who, TAlertList::Actions);
  reply["notAvailableReports"] = Rows(svc, who, TAlertList::NotAvailable);
  return TSvcReply::Ok(std::move(reply));
}

template <TAlertList L>
TSvcReply ClearAllOf(TSvcService& svc, const TSvcCall& call) {
  return ClearAll(svc, call, L);
}
template <TAlertList L>
TSvcReply ClearSelectedOf(TSvcService& svc, const TSvcCall& call) {
  return ClearSelected(svc, call, L);
}

const TSvcModule kToday("today", {
    {"Configuration", {"GET"}, TSvcAccess::Token, TodayConfiguration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, TodayUpdateConfiguration, {{"days", "gridToday"}}},
    {"TodayData", {"GET"}, TSvcAccess::Token, TodayData},
});

// Token access is the same for every route here; the role that clearing needs is tested by
// CheckRole inside the handlers.
const TSvcModule kAlerts("alerts", {
    {"Configuration", {"GET"}, TSvcAccess::Token, AlertsConfiguration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, AlertsUpdateConfiguration,
     {{"defectLevel", "gridActions", "gridOverdue", "gridNotAvailable"}}},
    {"AlertData", {"GET"}, TSvcAccess::Token, AlertData},
    {"ClearAllOverdues", {"PATCH"}, TSvcAccess::Token, ClearAllOf<TAlertList::Overdue>},
    {"ClearAllActions", {"PATCH"}, TSvcAccess::Token, ClearAllOf<TAlertList::Actions>},
    {"ClearAllNotAvailables", {"PATCH"}, TSvcAccess::Token, ClearAllOf<TAlertList::NotAvailable>},
    {"ClearSelectedOverdues", {"PATCH"}, TSvcAccess::Token, ClearSelectedOf<TAlertList::Overdue>, {{"IdList"}}},
    {"ClearSelectedActions", {"PATCH"}, TSvcAccess::Token, ClearSelectedOf<TAlertList::Actions>, {{"IdList"}}},
    {"ClearSelectedNotAvailables", {"PATCH"}, TSvcAccess::Token, ClearSelectedOf<TAlertList::NotAvailable>,
     {{"IdList"}}},
});

}  // namespace

TJson Rows(TSvcService& svc, const TSvcIdentity& who, TAlertList list) {
  const TListQuery q = QueryOf(svc, who, list);
  return SvcReportRows::Select(svc.Db(), who, q.Condition, q.Bind);
}

// Hands out the condition with its binder for use in another statement, which must leave ?2 and ?3
// to the binder.
TListQuery Query(TSvcService& svc, const TSvcIdentity& who, TAlertList list) { return QueryOf(svc, who, list); }

int64_t Count(TSvcService& svc, const TSvcIdentity& who, TAlertList list) {
  const TListQuery q = QueryOf(svc, who, list);
  return SvcReportRows::Count(svc.Db(), who, q.Condition, q.Bind);
}

}  // namespace SvcAlertLists
