// The "search" calls of the Search screen and the data filter: the categories with their
// searchable fields, the screen's settings per category, the search itself and the session's
// data filter. The policy filter's call of the same module lives in cls_SvcPolicyFilter.

#include <string>
#include <vector>

#include "cls_JsonHelpers.h"
#include "cls_SvcCriteriaSql.h"
#include "cls_SvcReportRows.h"
#include "cls_SvcService.h"

namespace {

// The search's own parameters follow the session's (?1); the data filter's come later.
constexpr int kSearchParam = 2;

// A stored filter text larger than this is refused.
constexpr size_t kMaxFilterText = 256 * 1024;

// The key serves both as the parameter that carries the layout and as the member of the reply that
// returns it.
const std::vector<std::string> kSearchGrids = {"gridResults"};

struct TCategory {
  int64_t Code;
  std::vector<SvcCriteriaSql::TSearchField> Fields;
};

// Shared first step of the calls that work per category: it throws 400 for a missing, unreadable
// or unknown code, so the code it returns is one that CategoryFields knows.
TCategory Category(TSvcService& svc, const TSvcCall& call) {
  const auto code = call.Int("categoryCode");
  if (!code) throw TSvcError(400, "\"categoryCode\" must be an integer");
  auto fields = SvcCriteriaSql::CategoryFields(svc.Db(), *code);
  if (!fields) throw TSvcError(400, "Unknown report category " + std::to_string(*code));
  return {*code, std::move(*fields)};
}

TSvcReply GetSearchSettings(TSvcService& svc, const TSvcCall&) {
  // A bare array, as the client expects it (its request layer hands it on under "data").
  TJson modules = TJson::array();
  for (const auto& m : SvcCriteriaSql::Modules(svc.Db())) {
    TJson fields = TJson::array();
    for (const auto& f : m.Fields)
      fields.push_back({{"fieldname", f.Name}, {"fieldTitle", f.Title}, {"searchType", SearchTypeName(f.Type)}});
    modules.push_back({{"caption", m.Caption}, {"moduleCode", m.Code}, {"fieldList", std::move(fields)}});
  }
  TSvcReply reply = TSvcReply::Ok();
  reply.Body = std::move(modules);
  return reply;
}

TSvcReply SearchConfiguration(TSvcService& svc, const TSvcCall& call) {
  const int64_t category = Category(svc, call).Code;
  TJson reply = SvcReportRows::Configuration(svc.Db(), call.User(), "search", kSearchGrids, category);
  // A client can rely on this member being a Boolean: when neither the defaults nor the user's
  // settings hold a usable value, it is true.
  if (!reply.contains("currentReportsOnly") || !reply["currentReportsOnly"].is_boolean())
    reply["currentReportsOnly"] = true;
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply SearchUpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  const int64_t category = Category(svc, call).Code;
  TJson settings = TJson::object();
  // Bool gives the same empty result for a missing and for an unusable value, so presence is
  // tested first. A missing member leaves the settings empty and the stored value untouched; an
  // unusable one, null included, is refused.
  if (call.Param("currentReportsOnly")) {
    const auto current = call.Bool("currentReportsOnly");
    if (!current) return TSvcReply::Error(400, "\"currentReportsOnly\" must be true or false");
    settings["currentReportsOnly"] = *current;
  }
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "search", kSearchGrids, call, settings, category);
  return TSvcReply::Ok();
}

// Turns the criteria into one SQL condition, narrows it by category and currency, and hands it to
// SvcReportRows::Select, which adds the policy rule and the session's data filter.
TSvcReply RunSearchQuery(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  const auto [category, fields] = Category(svc, call);
  const auto current = call.Bool("currentReportsOnly");
  if (!current) return TSvcReply::Error(400, "\"currentReportsOnly\" must be true or false");
  // Param matches names exactly, so this spelling must stay the same as in the route table below.
  const TJson* criteria = call.Param("searchCritera");
  if (!criteria || !criteria->is_object()) return TSvcReply::Error(400, "\"searchCritera\" must be an object");

  SvcCriteriaSql::CheckVersion(*criteria);
  TSearchCriteriaList list;
  // Only the reading of the criteria is covered; its two kinds of error become a 400 with their
  // own message, while other exceptions pass on to the caller.
  try {
    list.LoadFromJsonObject(criteria);
  } catch (const ESearchCriteriaError& e) {
    return TSvcReply::Error(400, e.what());
  } catch (const EConvertError& e) {
    return TSvcReply::Error(400, e.what());
  }
  const auto condition = SvcCriteriaSql::Render(list, fields, SvcCriteriaSql::ServiceDate(svc.Now()), kSearchParam);

  std::string sql = condition.Sql;
  // The first number after the criteria's values: with two values at ?2 and ?3, the category is
  // bound at ?4.
  const int next = kSearchParam + static_cast<int>(condition.Values.size());
  // Category 0 sets no limit on the report type. The parentheses keep an OR among the criteria
  // from escaping the added test: "x OR y" becomes "(x OR y) AND r.report_type = ?4".
  if (category != 0) sql = (sql.empty() ? "" : "(" + sql + ") AND ") + "r.report_type = ?" + std::to_string(next);
  if (*current) sql = (sql.empty() ? "" : "(" + sql + ") AND ") + "r.is_current <> 0";
  TJson reply = TJson::object();
  // The lambda refers to local variables, which is sound because Select calls it before returning.
  // It repeats the test on category, so that ?next is bound only when the SQL contains it.
  reply["searchResults"] = SvcReportRows::Select(svc.Db(), who, sql, [&](TSqlStmt& st) {
    condition.Bind(st, kSearchParam);
    if (category != 0) st.Bind(next, category);
  });
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply GetSessionFilterData(TSvcService& svc, const TSvcCall& call) {
  auto st = svc.Db().Prepare("SELECT filter_active, filter_info FROM sessions WHERE session_id = ?");
  st.BindAll(call.User().SessionId);
  // These values are the answer when the session has no row.
  TJson reply = {{"active", false}, {"filterInfo", ""}};
  if (st.Step()) {
    reply["active"] = st.Int(0) != 0;
    reply["filterInfo"] = st.Text(1);
  }
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply UpdateSessionFilterData(TSvcService& svc, const TSvcCall& call) {
  const auto active = call.Bool("active");
  if (!active) return TSvcReply::Error(400, "\"active\" must be true or false");
  const TJson* info = call.Param("filterInfo");
  if (!info || !info->is_string()) return TSvcReply::Error(400, "\"filterInfo\" must be text");
  const std::string& text = info->get_ref<const std::string&>();
  // Tested before the filter is parsed, so an oversized text costs no further work.
  if (text.size() > kMaxFilterText) return TSvcReply::Error(400, "\"filterInfo\" is too large");
  // Only a filter this service can apply is kept; a bad one changes nothing.
  SvcCriteriaSql::CheckFilterInfo(svc.Db(), text, SvcCriteriaSql::ServiceDate(svc.Now()));
  // The text is checked and stored even when active is false, so a filter can be kept while
  // switched off. Both columns change in one statement and cannot get out of step.
  svc.Db()
      .Prepare("UPDATE sessions SET filter_active = ?, filter_info = ? WHERE session_id = ?")
      .BindAll(*active, text, call.User().SessionId)
      .Run();
  return TSvcReply::Ok();
}

// Constructing this object announces the module. Every route needs a token, which is why the
// handlers may use call.User(). The inner lists name the members whose letter case is checked; a
// parameter that a handler starts to read belongs there too, or a misspelt one would simply count
// as missing.
const TSvcModule kSearch("search", {
    {"GetSearchSettings", {"GET"}, TSvcAccess::Token, GetSearchSettings},
    {"Configuration", {"GET"}, TSvcAccess::Token, SearchConfiguration, {{"categoryCode"}}},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, SearchUpdateConfiguration,
     {{"categoryCode", "currentReportsOnly", "gridResults"}}},
    {"RunSearchQuery", {"POST"}, TSvcAccess::Token, RunSearchQuery,
     {{"categoryCode", "currentReportsOnly", "searchCritera"}}},
    {"GetSessionFilterData", {"GET"}, TSvcAccess::Token, GetSessionFilterData},
    {"UpdateSessionFilterData", {"PATCH"}, TSvcAccess::Token, UpdateSessionFilterData, {{"active", "filterInfo"}}},
});

}  // namespace
