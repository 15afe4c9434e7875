/*
 * Builds the SQL that lists and counts reports, and reads and writes the stored settings and grid
 * layouts of the list screens. The queries of Select, Count and CountBy share one FROM clause and
 * one WHERE builder, so a list and its count cover the same reports when given the same condition.
 * Their parameters share one numbering: the session at ?1, the caller's from ?2, the data filter's
 * from kFilterParam. The table report_fields drives the columns of a row, the fields offered to a
 * grid and the bindings a saved layout may name.
 */
#include "cls_SvcReportRows.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "cls_SvcCriteriaSql.h"
#include "cls_SvcDates.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcReportRows {

namespace {

// A layout or settings body larger than this is refused.
constexpr size_t kMaxLayoutText = 64 * 1024;

// The inner joins drop a report whose type, asset, site, policy or client row is missing, from the
// rows and the counts alike. Only the location may be missing. The aliases are part of the
// contract with callers, whose conditions and grouping expressions use them.
const char* const kFrom =
    " FROM reports r JOIN report_types t ON t.report_type = r.report_type "
    "JOIN assets a ON a.asset_guid = r.asset_guid JOIN sites s ON s.site_id = r.site_id "
    "JOIN policies p ON p.policy_no = r.policy_no JOIN clients c ON c.client_id = p.client_id "
    "LEFT JOIN locations l ON l.location_id = a.location_id ";

// One output column of Select: Sql goes into the select list, Type picks the JSON conversion and
// Binding becomes the member name.
struct TField {
  std::string Binding;
  std::string Type;
  std::string Sql;  // our own expression, from the store's report_fields
};

std::vector<TField> Fields(TSvcDatabase& db) {
  auto st = db.Prepare("SELECT json_binding, sql_data_type, column_sql FROM report_fields ORDER BY seq");
  std::vector<TField> out;
  while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
  return out;
}

// The data filter's parameters are numbered from here, past any caller's own.
constexpr int kFilterParam = 3000;

// Each optional part gets its own parentheses, because AND binds tighter than OR: without them a
// condition "x OR y" would let rows meeting y past the policy condition. An empty part is left
// out, since "AND ()" is no valid SQL.
std::string Where(const std::string& condition, const SvcCriteriaSql::TCondition& filter) {
  std::string where = " WHERE " + SvcScope::PolicyCondition("r.policy_no", 1);
  if (!condition.empty()) where += " AND (" + condition + ")";
  if (!filter.Sql.empty()) where += " AND (" + filter.Sql + ")";
  return where;
}

std::set<std::string> KnownBindings(TSvcDatabase& db) {
  std::set<std::string> out;
  for (const auto& f : Fields(db)) out.insert(f.Binding);
  return out;
}

// A stored JSON text as an object; anything else as an empty object.
TJson ObjectOf(const std::string& text) {
  // With exceptions switched off, broken text parses to a discarded value, which is no object and
  // so ends as the empty object too.
  TJson v = TJson::parse(text, nullptr, false);
  return v.is_object() ? v : TJson::object();
}

// Throws 400 at the first bad entry, with Where as the path in the message, for example
// "gridResults.listFields". Members other than the three looked at here pass unchecked and are
// stored as sent.
void CheckFieldList(const TJson& list, const std::set<std::string>& known, const std::string& where) {
  if (!list.is_array()) throw TSvcError(400, where + " must be an array");
  for (const auto& e : list) {
    if (!e.is_object()) throw TSvcError(400, where + " holds a member that is no object");
    const auto b = e.find("jsonBinding");
    // The order of the tests matters: the iterator must be valid before it is read, and
    // get<std::string> throws on a value that is not text.
    if (b == e.end() || !b->is_string() || !known.count(b->get<std::string>()))
      throw TSvcError(400, where + " names an unknown binding");
    const auto s = e.find("sortOrder");
    // A missing sortOrder is accepted, but a null one is refused, since null is not text. The same
    // goes for displayOrder and integers.
    if (s != e.end() && !s->is_string()) throw TSvcError(400, where + ": sortOrder must be text");
    const auto d = e.find("displayOrder");
    if (d != e.end() && !d->is_number_integer()) throw TSvcError(400, where + ": displayOrder must be an integer");
  }
}

}  // namespace

TJson Select(TSvcDatabase& db, const TSvcIdentity& who, const std::string& condition,
             const std::function<void(TSqlStmt&)>& bind) {
  // Read once and used twice, for the select list and for decoding the rows, so that both follow
  // the same order.
  const auto fields = Fields(db);
  std::string sql = "SELECT r.report_id";
  for (const auto& f : fields) sql += ", " + f.Sql;
  const auto filter = SvcCriteriaSql::SessionFilter(db, who, kFilterParam);
  sql += kFrom + Where(condition, filter) + " ORDER BY r.report_date DESC, r.report_id DESC";
  auto st = db.Prepare(sql);
  // The numbers must not overlap: the session has 1, the caller may use 2 to 2999, and the filter
  // starts at 3000. A caller's condition that needs parameters must come with a Bind that sets
  // them.
  st.Bind(1, who.SessionId);
  if (bind) bind(st);
  filter.Bind(st, kFilterParam);
  TJson rows = TJson::array();
  while (st.Step()) {
    TJson row = TJson::object();
    for (size_t i = 0; i < fields.size(); ++i) {
      // Column 0 is r.report_id, so the field at index i sits in column i + 1; the first field is
      // read from column 1.
      const int col = static_cast<int>(i) + 1;
      const TField& f = fields[i];
      // Null is tested before the type, so a missing number or Boolean reaches the client as null
      // and not as a converted value.
      if (st.IsNull(col)) {
        row[f.Binding] = nullptr;
      } else if (f.Type == "Integer") {
        row[f.Binding] = st.Int(col);
      } else if (f.Type == "Boolean") {
        row[f.Binding] = st.Int(col) != 0;
      } else if (f.Type == "Decimal") {
        row[f.Binding] = st.Dbl(col);
      } else {
        // Any type other than the three above, dates included, goes out as the text the store
        // gives.
        row[f.Binding] = st.Text(col);
      }
    }
    // Set after the fields, so this member wins should a field ever be bound to "report".
    row["report"] = {{"reportId", st.Int(0)}};
    rows.push_back(std::move(row));
  }
  return rows;
}

int64_t Count(TSvcDatabase& db, const TSvcIdentity& who, const std::string& condition,
              const std::function<void(TSqlStmt&)>& bind) {
  const auto filter = SvcCriteriaSql::SessionFilter(db, who, kFilterParam);
  auto st = db.Prepare(std::string("SELECT count(*)") + kFrom + Where(condition, filter));
  st.Bind(1, who.SessionId);
  if (bind) bind(st);
  filter.Bind(st, kFilterParam);
  // An aggregate without GROUP BY gives exactly one row, even when no report matches; the count is
  // then 0.
  st.Step();
  return st.Int(0);
}

std::map<std::string, int64_t> CountBy(TSvcDatabase& db, const TSvcIdentity& who, const std::string& groupBy,
                                       const std::string& condition, const std::function<void(TSqlStmt&)>& bind) {
  const auto filter = SvcCriteriaSql::SessionFilter(db, who, kFilterParam);
  // GROUP BY 1 means the first result column, so the grouping expression is written only once. A
  // value that no matching report has gets no entry in the map, rather than a count of 0.
  auto st = db.Prepare("SELECT " + groupBy + ", count(*)" + kFrom + Where(condition, filter) + " GROUP BY 1");
  st.Bind(1, who.SessionId);
  if (bind) bind(st);
  filter.Bind(st, kFilterParam);
  std::map<std::string, int64_t> counts;
  while (st.Step()) counts[st.Text(0)] = st.Int(1);
  return counts;
}

// Asks only the policy rule: the data filter is not applied, so a report that the filter keeps out
// of the lists is not reported as hidden. The result keeps the order of Ids, and an id given twice
// can appear twice.
std::vector<int64_t> HiddenIds(TSvcDatabase& db, const TSvcIdentity& who, const std::vector<int64_t>& ids) {
  auto st = db.Prepare("SELECT " + SvcScope::PolicyCondition("r.policy_no", 1) +
                       " FROM reports r WHERE r.report_id = ?2");
  std::vector<int64_t> hidden;
  for (int64_t id : ids) {
    st.Reset();
    st.BindAll(who.SessionId, id);
    // No row means an unknown id, and 0 means a report outside the session's policies. Both count
    // as hidden, so a caller cannot tell them apart.
    if (!st.Step() || st.Int(0) == 0) hidden.push_back(id);
  }
  return hidden;
}

// The column_sql expressions are not read here, so they stay inside the service.
TJson AvailableFields(TSvcDatabase& db) {
  auto st = db.Prepare(
      "SELECT field_title, sql_data_type, json_binding, search_type, alignment, editor_type "
      "FROM report_fields ORDER BY seq");
  TJson out = TJson::array();
  while (st.Step())
    out.push_back({{"fieldTitle", st.Text(0)},
                   {"sqlDataType", st.Text(1)},
                   {"jsonBinding", st.Text(2)},
                   {"calculationSql", ""},
                   {"searchType", st.Text(3)},
                   {"alignment", st.Text(4)},
                   {"editorType", st.Text(5)}});
  return out;
}

TJson Configuration(TSvcDatabase& db, const TSvcIdentity& who, const std::string& module,
                    const std::vector<std::string>& gridKeys, int64_t category) {
  TJson reply = TJson::object();
  auto defaults = db.Prepare("SELECT settings FROM screen_defaults WHERE module = ?");
  defaults.BindAll(module);
  if (defaults.Step()) reply = ObjectOf(defaults.Text(0));
  auto own = db.Prepare(
      "SELECT settings FROM screen_settings WHERE user_id = ? AND module = ? AND category_code = ?");
  own.BindAll(who.UserId, module, category);
  if (own.Step()) {
    const TJson mine = ObjectOf(own.Text(0));
    // Overrides member by member at the top level: defaults {"a":1,"b":2} under the user's {"b":3}
    // give {"a":1,"b":3}. A nested object is replaced whole, not merged.
    for (const auto& [k, v] : mine.items()) reply[k] = v;
  }

  const TJson available = AvailableFields(db);
  auto saved = db.Prepare(
      "SELECT layout FROM grid_layouts WHERE user_id = ? AND module = ? AND category_code = ? AND grid_key = ?");
  auto standard = db.Prepare("SELECT layout FROM grid_defaults WHERE module = ? AND grid_key = ?");
  for (const auto& key : gridKeys) {
    TJson layout = TJson::object();
    saved.Reset();
    saved.BindAll(who.UserId, module, category, key);
    // A saved layout replaces the default one entirely. If it holds only "listFields", the
    // default's "groupFields" are not filled in.
    if (saved.Step()) {
      layout = ObjectOf(saved.Text(0));
    } else {
      standard.Reset();
      standard.BindAll(module, key);
      if (standard.Step()) layout = ObjectOf(standard.Text(0));
    }
    TJson grid = {{"availableFields", available}};
    if (layout.contains("groupFields")) grid["groupFields"] = layout["groupFields"];
    if (layout.contains("listFields")) grid["listFields"] = layout["listFields"];
    // Written after the settings, so a stored setting named like a grid key is replaced by the
    // grid.
    reply[key] = std::move(grid);
  }
  return reply;
}

// Works in two phases: first everything is checked and turned into text, then everything is
// written. Settings are merged into the stored ones, while a layout that is sent replaces the
// stored one.
void SaveConfiguration(TSvcDatabase& db, const TSvcIdentity& who, const std::string& module,
                       const std::vector<std::string>& gridKeys, const TSvcCall& call, const TJson& settings,
                       int64_t category) {
  const auto known = KnownBindings(db);
  std::vector<std::pair<std::string, std::string>> layouts;
  for (const auto& key : gridKeys) {
    const TJson* layout = call.Param(key);
    if (!layout) continue;  // a grid not sent keeps its layout
    if (!layout->is_object()) throw TSvcError(400, key + " must be an object");
    // Only the two known members are copied, so anything else in the layout is dropped. Sending
    // only "groupFields" therefore removes a stored "listFields", and an empty object clears both.
    TJson kept = TJson::object();
    for (const char* member : {"groupFields", "listFields"})
      if (layout->contains(member)) {
        CheckFieldList((*layout)[member], known, key + "." + member);
        kept[member] = (*layout)[member];
      }
    std::string text = kept.dump();
    // The limit applies to the text that will be stored, after unknown members are dropped, and to
    // each grid separately.
    if (text.size() > kMaxLayoutText) throw TSvcError(400, key + " is too large");
    layouts.emplace_back(key, std::move(text));
  }
  const std::string settingsText = settings.dump();
  if (settingsText.size() > kMaxLayoutText) throw TSvcError(400, "The settings are too large");

  // The checks that answer 400 all lie above this line, so a refused call has written nothing. The
  // settings are read and merged inside the transaction, together with the write that depends on
  // them.
  TSvcDatabase::TTransaction tx(db);
  // With no settings sent, the stored row stays as it is and none is created.
  if (!settings.empty()) {
    TJson merged = TJson::object();
    auto own = db.Prepare(
        "SELECT settings FROM screen_settings WHERE user_id = ? AND module = ? AND category_code = ?");
    own.BindAll(who.UserId, module, category);
    if (own.Step()) merged = ObjectOf(own.Text(0));
    // Members sent win and the other stored ones stay: {"a":1,"b":2} updated with {"b":3} is
    // stored as {"a":1,"b":3}.
    for (const auto& [k, v] : settings.items()) merged[k] = v;
    db.Prepare(
          "INSERT INTO screen_settings (user_id, module, category_code, settings) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (user_id, module, category_code) DO UPDATE SET settings = excluded.settings")
        .BindAll(who.UserId, module, category, merged.dump())
        .Run();
  }
  auto put = db.Prepare(
      "INSERT INTO grid_layouts (user_id, module, category_code, grid_key, layout) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (user_id, module, category_code, grid_key) DO UPDATE SET layout = excluded.layout");
  for (const auto& [key, text] : layouts) {
    put.Reset();
    put.BindAll(who.UserId, module, category, key, text).Run();
  }
  tx.Commit();
}

// The date takes the first ten characters of the formatted local time.
std::string Today(const TSvcService& svc) { return SvcDates::FormatLocalDateTime(svc.Now()).substr(0, 10); }

// Fallback covers a missing user row, a config that is no JSON object, a missing member and a
// member of another kind; 5.0 or "5" does not count as an integer.
int64_t UserSetting(TSvcDatabase& db, const TSvcIdentity& who, const std::string& member, int64_t fallback) {
  auto st = db.Prepare("SELECT app_config FROM users WHERE user_id = ?");
  st.BindAll(who.UserId);
  if (!st.Step()) return fallback;
  const TJson config = ObjectOf(st.Text(0));
  const auto it = config.find(member);
  return it != config.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

}  // namespace SvcReportRows
