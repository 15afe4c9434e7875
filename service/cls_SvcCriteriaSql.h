#pragma once
// Search criteria sent by a client, read with the criteria model and turned into one SQL
// condition over the report query's aliases. The client's text never reaches the SQL: a field
// is one of our searchable fields (its name maps to our own column expression), an operator one
// the field's search type offers, and every value is bound as a parameter. The same condition
// serves the Search screen's query and the session's data filter, which narrows every list.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cls_SearchCriteriaList.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcCriteriaSql {

// Conditions (criteria and their or-values) one search may hold: far below SQLite's limits on
// expression depth and parameters.
constexpr int MaxConditions = 500;

struct TSearchField {
  std::string Name;   // the row member ("json_binding")
  std::string Title;
  TKavlinSearchType Type = KavlinSearchNone;
  std::string Sql;    // our own expression over the report query
};

struct TSearchModule {
  int64_t Code = 0;
  std::string Caption;
  std::vector<TSearchField> Fields;
};

// Module 0 holds the fields every report type has; each report type is a module whose own
// fields are its due dates. Only types the search editors fill without a host's lists.
std::vector<TSearchModule> Modules(TSvcDatabase& db);
// What a category searches: its own fields, then the common ones it lacks (names compared
// without case). No such category: nullopt.
std::optional<std::vector<TSearchField>> CategoryFields(TSvcDatabase& db, int64_t category);

using TBoundValue = std::variant<int64_t, double, std::string>;

struct TCondition {
  std::string Sql;  // empty: no condition
  std::vector<TBoundValue> Values;
  // Binds the values to ?First, ?First + 1, ... (the numbers the text was made with).
  void Bind(TSqlStmt& st, int first) const;
};

// The criteria as one condition whose parameters are numbered from FirstParam. Today: the
// service's date (days since 1899-12-30) for relative dates. Throws TSvcError(400) naming
// what cannot be searched; criteria without a field are skipped.
TCondition Render(const TSearchCriteriaList& criteria, const std::vector<TSearchField>& fields, double today,
                  int firstParam);

// The criteria object must be of a version this service reads (3 or 4); TSvcError(400) if not.
void CheckVersion(const TJson& criteria);

// A stored filter text: "" (none), the JSON form {"ReportCategory", "SearchCriteria"} or the
// older XML form (its root's "ModuleCode"). Throws TSvcError(400) saying why it cannot be read.
struct TStoredFilter {
  int64_t Category = 0;
  TSearchCriteriaList Criteria;
};
void ReadFilterInfo(const std::string& text, TStoredFilter& out);
// Checks that a filter text can be read and applied with the fields of its category; Today as
// for Render.
void CheckFilterInfo(TSvcDatabase& db, const std::string& text, double today);

// The session's data filter while it is on: its criteria and its category's report type, with
// parameters from FirstParam; an empty condition when it is off or cannot be applied.
TCondition SessionFilter(TSvcDatabase& db, const TSvcIdentity& who, int firstParam);

// Days since 1899-12-30 of the service's local date at the given time.
double ServiceDate(int64_t unixSeconds);

}  // namespace SvcCriteriaSql
