/*
 * Turns users' search criteria into SQL conditions over the report query, with the values they
 * compare against bound as parameters. The fields come from the database, grouped by report
 * category; a renderer walks the tree of groups, checks each criterion against its field, and
 * collects SQL text and values side by side. Stored filters are read from JSON or XML, and are
 * rendered once just to find errors and again when a session's filter is applied. Parameter
 * numbers in the text and the order of the values must agree, because binding goes by position.
 */
#include "cls_SvcCriteriaSql.h"

#include <cmath>
#include <ctime>
#include <pugixml.hpp>

#include "cls_JsonHelpers.h"
#include "cls_SvcDates.h"
#include "cls_TextCodec.h"

namespace SvcCriteriaSql {

namespace {

// The due dates belong to a report type; every other searchable field is common.
constexpr const char* kThoroughDue = "nextThoroughDate";
constexpr const char* kWorkingDue = "nextWorkingDate";

// Search types the criteria editors fill by themselves (pick lists, lookups and defect levels
// need lists that a host fills, which this service does not offer).
bool Editable(TKavlinSearchType type) {
  switch (type) {
    case KavlinSearchText:
    case KavlinSearchNumeric:
    case KavlinSearchDate:
    case KavlinSearchCheck: return true;
    default: return false;
  }
}

// Fields of a type that Editable rejects are left out here, so a criterion on one is refused later
// as not searchable.
std::vector<TSearchField> SearchableFields(TSvcDatabase& db) {
  auto st = db.Prepare(
      "SELECT json_binding, field_title, search_type, column_sql FROM report_fields WHERE searchable <> 0 "
      "ORDER BY seq");
  std::vector<TSearchField> out;
  while (st.Step()) {
    TSearchField f{st.Text(0), st.Text(1), SearchTypeFromName(st.Text(2)), st.Text(3)};
    if (Editable(f.Type)) out.push_back(std::move(f));
  }
  return out;
}

// The operators each search type offers (the criteria editor's operator list).
bool Offers(TKavlinSearchType type, TSearchOpType op) {
  // Criterion asks this before any SQL is made and answers 400 for a pair not listed. An operator
  // added here also needs its case in Alternative or Text.
  switch (type) {
    case KavlinSearchText:
      switch (op) {
        case sotContains: case sotDoesntContain: case sotSatrtsWith: case sotEndsWith:
        case sotDoesntStartWith: case sotDoesntEndWith: case sotIsExactly: case sotIsNot:
        case sotIsBlank: case sotIsNotBlank: case sotMatchesField: case sotDoesntMatchField: return true;
        default: return false;
      }
    case KavlinSearchNumeric:
    case KavlinSearchFrequency:
      switch (op) {
        case sotIsLessThan: case sotLessThanEqual: case sotIsGreaterThan: case sotGreaterThanEqual:
        case sotIsBetween: case sotIsExactly: case sotIsNot: case sotIsBlank: case sotIsNotBlank:
        case sotMatchesField: case sotDoesntMatchField: return true;
        default: return false;
      }
    case KavlinSearchDefectSeverity:
      switch (op) {
        case sotIsLessThan: case sotLessThanEqual: case sotIsGreaterThan: case sotGreaterThanEqual:
        case sotIsBetween: case sotIsExactly: case sotIsNot: case sotIsBlank: case sotIsNotBlank: return true;
        default: return false;
      }
    case KavlinSearchInternalId: return op == sotIsBetween || op == sotIsExactly;
    case KavlinSearchDate:
      switch (op) {
        case sotIsBefore: case sotIsAfter: case sotIsOnOrBefore: case sorIsOnOrAfter: case sotIsBetween:
        case sotIsExactly: case sotIsNot: case sotIsBlank: case sotIsNotBlank: case sotMatchesField:
        case sotDoesntMatchField: return true;
        default: return false;
      }
    case KavlinSearchCheck:
    case KavlinSearchGuid: return op == sotIsExactly;
    case KavlinSearchPickList:
    case KavlinSearchLookup:
      switch (op) {
        case sotIsExactly: case sotIsNot: case sotIsBlank: case sotIsNotBlank: case sotMatchesField:
        case sotDoesntMatchField: return true;
        default: return false;
      }
    default: return false;
  }
}

// Renders one criteria list in a single pass. It keeps a reference to the fields, which must
// outlive it, and numbers its parameters upwards from firstParam.
class TRenderer {
 public:
  TRenderer(const std::vector<TSearchField>& fields, double today, int firstParam)
      : fFields(fields), fToday(today), fNext(firstParam) {}

  // Only the values are collected here while rendering; Render adds the SQL text that List
  // returns.
  TCondition Out;

  // The result has no outer parentheses, so a caller that joins it to another condition must add
  // them, as SessionFilter does.
  std::string List(const TSearchCriteriaList& list) {
    std::string text;
    for (const auto& group : list.Groups()) Join(text, Group(*group), list.MatchType);
    return text;
  }

 private:
  const std::vector<TSearchField>& fFields;
  double fToday;
  // The number the next parameter gets; it goes up together with the size of Out.Values.
  int fNext;
  // Counts over the whole tree, with each alternative of a criterion counted separately.
  int fConditions = 0;

  // An empty part leaves the text as it is, so groups and rows that say nothing never produce a
  // stray AND or OR.
  static void Join(std::string& text, const std::string& part, TSearchMatchType match) {
    if (part.empty()) return;
    if (!text.empty()) text += match == mtAnyCriteria ? " OR " : " AND ";
    text += part;
  }

  // The parentheses keep a group's own operator from mixing with the one around it, as in "(a OR
  // b) AND c". An empty group returns empty text instead of "()", which would not be valid SQL.
  std::string Group(const TSearchGroupObj& group) {
    std::string text;
    for (const auto& child : group.ChildList()) {
      // Any child that is not a group is taken to be a criterion.
      if (child->ObjectType() == sTypeGroup)
        Join(text, Group(static_cast<const TSearchGroupObj&>(*child)), group.MatchType);
      else
        Join(text, Criterion(static_cast<const TSearchCriteriaObj&>(*child)), group.MatchType);
    }
    return text.empty() ? text : "(" + text + ")";
  }

  // Stores the value and returns its placeholder: with firstParam 2, the first value becomes "?2"
  // and the next "?3". Each call uses up a number, so call it once for each value that appears in
  // the text.
  std::string Param(TBoundValue value) {
    Out.Values.push_back(std::move(value));
    return "?" + std::to_string(fNext++);
  }

  // A name from the criteria only selects an entry of the field list and the entry's own SQL goes
  // into the condition, so names sent by a client never become SQL text. The comparison is
  // case-sensitive.
  const TSearchField& Field(const std::string& name, const char* what) const {
    for (const auto& f : fFields)
      if (f.Name == name) return f;
    throw TSvcError(400, std::string(what) + " \"" + name + "\" is not a searchable field of this report type");
  }

  // A field as the user knows it: by its title, as the criteria editor lists it.
  static std::string Shown(const TSearchField& f) { return "\"" + (f.Title.empty() ? f.Name : f.Title) + "\""; }

  void Count() {
    if (++fConditions > MaxConditions)
      throw TSvcError(400, "A search may hold at most " + std::to_string(MaxConditions) + " conditions");
  }

  std::string Criterion(const TSearchCriteriaObj& c) {
    if (!c.SecondaryField.empty()) throw TSvcError(400, "\"SecondaryField\" is not accepted");
    if (c.PrimaryField.empty()) return {};  // a row without a field says nothing
    const TSearchField& f = Field(c.PrimaryField, "The field");
    // The SQL form is chosen by the field's type, so criteria made for another type are refused
    // instead of being reinterpreted.
    if (c.SearchType != f.Type)
      throw TSvcError(400, "The field " + Shown(f) + " is searched as " + std::string(SearchTypeName(f.Type)));
    if (!Offers(f.Type, c.OperationType))
      throw TSvcError(400, "The field " + Shown(f) + " cannot be searched with the operator \"" +
                               std::string(SearchOpTypeName(c.OperationType)) + "\"");
    if (f.Type == KavlinSearchCheck) {
      Count();
      return Check(f, c);  // one value: a check has no alternatives
    }
    // The criterion's own values are the first alternative, followed by those of its OrList, all
    // under the same operator. The pointers refer into c, which outlives the loop.
    std::vector<std::pair<const TSearchValue*, const TSearchValue*>> alternatives{{&c.Criteria1, &c.Criteria2}};
    for (const auto& alt : c.OrList()) alternatives.emplace_back(&alt->Criteria1, &alt->Criteria2);
    std::string text;
    for (const auto& [v1, v2] : alternatives) {
      Count();
      const std::string one = Alternative(f, c.OperationType, *v1, *v2);
      if (!text.empty()) text += " OR ";
      text += one;
    }
    // Two alternatives give "(F = ?1 OR F = ?2)"; without the parentheses an AND from the
    // enclosing group would bind to the last one only.
    return alternatives.size() > 1 ? "(" + text + ")" : text;
  }

  // Here the value is the name of a second field. The result is that field's column SQL, so no
  // parameter is used.
  std::string Other(const TSearchField& f, const TSearchValue& v) {
    const TSearchField& g = Field(v.AsText(), "The field to match");
    if (g.Type != f.Type) throw TSvcError(400, Shown(f) + " can only be matched to a field of its own type");
    return g.Sql;
  }

  // Handles text, numbers and dates; a type or operator without a case falls through to the error
  // at the end.
  std::string Alternative(const TSearchField& f, TSearchOpType op, const TSearchValue& v1, const TSearchValue& v2) {
    const std::string& F = f.Sql;
    switch (f.Type) {
      case KavlinSearchText: return Text(f, op, v1);
      case KavlinSearchNumeric: {
        // "12" is bound as an integer and "12.5" as a floating-point number. A whole number too
        // large for 64 bits is bound as floating point too.
        const auto number = [&](const TSearchValue& v) {
          const std::string t = v.AsText();
          if (!IsSearchNumberText(t))
            throw TSvcError(
                400, "The field " + Shown(f) + " needs a number" + (t.empty() ? std::string() : ", not \"" + t + "\""));
          if (t.find('.') == std::string::npos) {
            // strtoll sets errno on overflow but does not clear it on success, so an earlier error
            // would otherwise be taken for one of this call.
            errno = 0;
            const long long n = std::strtoll(t.c_str(), nullptr, 10);
            if (errno == 0) return Param(static_cast<int64_t>(n));
          }
          return Param(std::strtod(t.c_str(), nullptr));
        };
        switch (op) {
          case sotIsExactly: return F + " = " + number(v1);
          case sotIsNot: return F + " <> " + number(v1);
          case sotIsLessThan: return F + " < " + number(v1);
          case sotIsGreaterThan: return F + " > " + number(v1);
          case sotLessThanEqual: return F + " <= " + number(v1);
          case sotGreaterThanEqual: return F + " >= " + number(v1);
          case sotIsBetween: {
            // Taken in a statement of its own because the operands of + may be evaluated in either
            // order; this way the lower bound gets the lower number and is checked first.
            const std::string a = number(v1);
            return F + " BETWEEN " + a + " AND " + number(v2);
          }
          case sotIsBlank: return F + " IS NULL";
          case sotIsNotBlank: return F + " IS NOT NULL";
          case sotMatchesField: return F + " = " + Other(f, v1);
          case sotDoesntMatchField: return F + " <> " + Other(f, v1);
          default: break;
        }
        break;
      }
      case KavlinSearchDate: {
        // Stored dates may carry a time; the day is compared. A blank date takes part as "".
        const std::string D = "COALESCE(date(" + F + "), '')";
        // Accepts a date value or text; text may be relative and is worked out from the renderer's
        // today, so the same filter can mean another day tomorrow.
        const auto day = [&](const TSearchValue& v) {
          double d = 0;  // a null value is day zero
          try {
            if (v.IsDateTime())
              d = v.DateTime();
            else if (!v.IsNull())
              d = RelativeDateToDate(v.AsText(), fToday);
          } catch (const EConvertError& e) {
            throw TSvcError(400, "The field " + Shown(f) + " needs a date: " + e.what());
          }
          // The floor drops the time, so 45000.75 becomes day 45000. The ten characters have the
          // form that SQL date() yields, so comparing the texts compares the days.
          const std::string text = DateTimeToStrISO(std::floor(d)).substr(0, 10);
          if (text < "1753-01-01") throw TSvcError(400, "The date " + text + " is before 1753-01-01");
          return Param(text);
        };
        switch (op) {
          case sotIsExactly: return D + " = " + day(v1);
          case sotIsNot: return D + " <> " + day(v1);
          // The empty text of a blank date sorts before every day, so blank dates meet this
          // condition and not the "after" one.
          case sotIsBefore: return D + " < " + day(v1);
          case sotIsAfter: return D + " > " + day(v1);
          case sotIsOnOrBefore: return D + " <= " + day(v1);
          case sorIsOnOrAfter: return D + " >= " + day(v1);
          case sotIsBetween: {
            const std::string a = day(v1);
            return D + " BETWEEN " + a + " AND " + day(v2);
          }
          // Tests the column itself and not D, because D is also empty for a stored text that
          // date() cannot read.
          case sotIsBlank: return F + " IS NULL";
          case sotIsNotBlank: return F + " IS NOT NULL";
          // The other field is treated in the same way, so two blank dates match each other.
          case sotMatchesField: return D + " = COALESCE(date(" + Other(f, v1) + "), '')";
          case sotDoesntMatchField: return D + " <> COALESCE(date(" + Other(f, v1) + "), '')";
          default: break;
        }
        break;
      }
      default: break;
    }
    throw TSvcError(400, "The field " + Shown(f) + " cannot be searched");
  }

  // "%" and "_" in a value act as wildcards, as they always have.
  std::string Text(const TSearchField& f, TSearchOpType op, const TSearchValue& v1) {
    // NULL and empty text count as the same here, so a row without a value meets "is not x" and
    // "does not contain x" instead of dropping out.
    const std::string C = "COALESCE(" + f.Sql + ", '')";
    const std::string t = v1.AsText();
    switch (op) {
      // An empty value needs no parameter and finds the blank rows, just as sotIsBlank does.
      case sotIsExactly: return t.empty() ? C + " = ''" : C + " = " + Param(t);
      case sotIsNot: return t.empty() ? C + " <> ''" : C + " <> " + Param(t);
      case sotIsBlank: return C + " = ''";
      case sotIsNotBlank: return C + " <> ''";
      // In SQLite || binds more tightly than LIKE, so the pattern is joined first: a value of "ab"
      // is matched as "%ab%".
      case sotContains: return C + " LIKE '%' || " + Param(t) + " || '%'";
      case sotDoesntContain: return C + " NOT LIKE '%' || " + Param(t) + " || '%'";
      case sotSatrtsWith: return f.Sql + " LIKE " + Param(t) + " || '%'";
      case sotEndsWith: return f.Sql + " LIKE '%' || " + Param(t);
      case sotDoesntStartWith: return f.Sql + " NOT LIKE " + Param(t) + " || '%'";
      case sotDoesntEndWith: return f.Sql + " NOT LIKE '%' || " + Param(t);
      case sotMatchesField: return C + " = COALESCE(" + Other(f, v1) + ", '')";
      case sotDoesntMatchField: return C + " <> COALESCE(" + Other(f, v1) + ", '')";
      default: throw TSvcError(400, "The field " + Shown(f) + " cannot be searched");
    }
  }

  // A column that is NULL counts as 0, that is, as unticked.
  std::string Check(const TSearchField& f, const TSearchCriteriaObj& c) {
    const std::optional<bool> ticked = c.Criteria1.AsBoolean();
    if (!ticked) throw TSvcError(400, "The field " + Shown(f) + " needs a ticked or unticked value");
    const std::string C = "COALESCE(" + f.Sql + ", 0)";
    // Position -1 means the column is a plain flag and not a set of bits, so the whole value is
    // compared.
    if (c.CheckBitPos == -1) return C + (*ticked ? " = 1" : " = 0");
    if (c.CheckBitPos < 1 || c.CheckBitPos > 32)
      throw TSvcError(400, "The bit " + std::to_string(c.CheckBitPos) + " of " + Shown(f) + " is out of range");
    // Bit 32 as a 32-bit signed mask, as the stored values hold it.
    const int64_t mask = static_cast<int32_t>(static_cast<uint32_t>(1) << (c.CheckBitPos - 1));
    // Bit 3 has the mask 4: a stored 5 gives 5 & 4 = 4 and counts as ticked. The test is "<> 0"
    // and not "> 0" because bit 32 gives a negative result.
    return "(" + C + " & " + Param(mask) + (*ticked ? " <> 0)" : " = 0)");
  }
};

bool SameName(const std::string& a, const std::string& b) { return TextCodec::EqualsNoCase(a, b); }

}  // namespace

// The first entry, code 0, holds the common fields, and CategoryFields relies on it being first.
// The entries after it hold only the due dates of one report type.
std::vector<TSearchModule> Modules(TSvcDatabase& db) {
  const std::vector<TSearchField> all = SearchableFields(db);
  std::vector<TSearchModule> out;
  TSearchModule common{0, "All Report Types", {}};
  for (const auto& f : all)
    if (f.Name != kThoroughDue && f.Name != kWorkingDue) common.Fields.push_back(f);
  out.push_back(std::move(common));
  auto st = db.Prepare("SELECT report_type, title, working_months FROM report_types ORDER BY report_type");
  while (st.Step()) {
    TSearchModule m{st.Int(0), st.Text(1), {}};
    // A type with 0 working months has no working due date, so only the thorough one is offered
    // for it.
    const bool working = st.Int(2) > 0;
    for (const auto& f : all)
      if (f.Name == kThoroughDue || (f.Name == kWorkingDue && working)) m.Fields.push_back(f);
    out.push_back(std::move(m));
  }
  return out;
}

// Category 0 gives the common fields alone, so due dates can be searched only within a report
// type, where they come ahead of the common fields. An unknown category gives nothing, which
// differs from an empty list.
std::optional<std::vector<TSearchField>> CategoryFields(TSvcDatabase& db, int64_t category) {
  const auto modules = Modules(db);
  const TSearchModule* own = nullptr;
  for (const auto& m : modules)
    if (m.Code == category) {
      own = &m;
      break;
    }
  if (!own) return std::nullopt;
  // A copy, because own points into the local module list.
  std::vector<TSearchField> fields = own->Fields;
  if (category != 0)
    for (const auto& f : modules.front().Fields) {
      // A common field whose name the category already has, ignoring case, is skipped, so the
      // category's own one wins.
      bool have = false;
      for (const auto& g : fields) have = have || SameName(g.Name, f.Name);
      if (!have) fields.push_back(f);
    }
  return fields;
}

// first must be the firstParam that Render was given; with 2, the values go to parameters 2, 3 and
// so on.
void TCondition::Bind(TSqlStmt& st, int first) const {
  int i = first;
  for (const auto& v : Values) std::visit([&](const auto& x) { st.Bind(i++, x); }, v);
}

// Throws TSvcError at the first criterion that is not allowed. Criteria that say nothing give
// empty SQL, which a caller must test for before joining it to other text.
TCondition Render(const TSearchCriteriaList& criteria, const std::vector<TSearchField>& fields, double today,
                  int firstParam) {
  TRenderer r(fields, today, firstParam);
  r.Out.Sql = r.List(criteria);
  return std::move(r.Out);
}

// Only the integers 3 and 4 pass; a number written as 4.0 is not an integer to the JSON library
// and is refused like a missing version.
void CheckVersion(const TJson& criteria) {
  const auto it = criteria.find("Version");
  if (it == criteria.end() || !it->is_number_integer())
    throw TSvcError(400, "The search criteria carry no \"Version\"");
  const int64_t version = it->get<int64_t>();
  if (version != 3 && version != 4)
    throw TSvcError(400, "Data version " + std::to_string(version) + " not supported.");
}

// The first character decides the format, so leading blanks are refused. The result is reset at
// the start: empty text means category 0 without criteria, and after an exception it may be partly
// filled.
void ReadFilterInfo(const std::string& text, TStoredFilter& out) {
  out.Category = 0;
  out.Criteria.Clear();
  if (text.empty()) return;
  try {
    if (text[0] == '{') {
      // With exceptions switched off, bad JSON yields a discarded value, which the object test on
      // the next line catches.
      const TJson json = TJson::parse(text, nullptr, false);
      if (!json.is_object()) throw TSvcError(400, "The filter is not a JSON object");
      if (const auto it = json.find("ReportCategory"); it != json.end()) {
        if (!it->is_number_integer()) throw TSvcError(400, "\"ReportCategory\" must be an integer");
        out.Category = it->get<int64_t>();
      }
      // The criteria may be absent: the version check is then skipped and a null pointer is passed
      // on.
      const auto it = json.find("SearchCriteria");
      if (it != json.end() && !it->is_object()) throw TSvcError(400, "\"SearchCriteria\" must be an object");
      if (it != json.end()) CheckVersion(*it);
      out.Criteria.LoadFromJsonObject(it == json.end() ? nullptr : &*it);
    } else if (text[0] == '<') {
      pugi::xml_document doc;
      if (!doc.load_buffer(text.data(), text.size()) || !doc.document_element())
        throw TSvcError(400, "The filter is not valid XML");
      const pugi::xml_node root = doc.document_element();
      if (const auto a = root.attribute("ModuleCode")) {
        char* end = nullptr;
        const long long code = std::strtoll(a.value(), &end, 10);
        // The code counts only when the whole attribute is a number: "12" gives 12, while "12a"
        // and an empty value give 0, the common category.
        out.Category = end && *end == 0 && *a.value() ? code : 0;
      }
      out.Criteria.LoadFromXML(root);
    } else {
      throw TSvcError(400, "The filter is neither JSON nor XML");
    }
  } catch (const ESearchCriteriaError& e) {
    // The reader's own errors become TSvcError, the one kind that SessionFilter catches.
    throw TSvcError(400, e.what());
  } catch (const EConvertError& e) {
    throw TSvcError(400, e.what());
  }
}

// Renders the filter and drops the result, since only the exceptions matter; nothing is bound, so
// the parameter number is arbitrary. Empty text is accepted as no filter.
void CheckFilterInfo(TSvcDatabase& db, const std::string& text, double today) {
  TStoredFilter filter;
  ReadFilterInfo(text, filter);
  if (text.empty()) return;
  const auto fields = CategoryFields(db, filter.Category);
  if (!fields) throw TSvcError(400, "Unknown report category " + std::to_string(filter.Category));
  Render(filter.Criteria, *fields, today, 1);
}

// An empty condition means no narrowing; that is the result for a missing session, an inactive or
// empty filter, and an unknown category.
TCondition SessionFilter(TSvcDatabase& db, const TSvcIdentity& who, int firstParam) {
  auto st = db.Prepare("SELECT filter_active, filter_info FROM sessions WHERE session_id = ?");
  st.BindAll(who.SessionId);
  if (!st.Step() || st.Int(0) == 0) return {};
  const std::string text = st.Text(1);
  if (text.empty()) return {};
  try {
    TStoredFilter filter;
    ReadFilterInfo(text, filter);
    const auto fields = CategoryFields(db, filter.Category);
    if (!fields) return {};
    // Relative dates are worked out again at each use, from the caller's time when it is set and
    // from the clock otherwise.
    TCondition c = Render(filter.Criteria, *fields, ServiceDate(who.Now ? who.Now : std::time(nullptr)), firstParam);
    if (filter.Category != 0) {
      // The category takes the number after the rendered values: with firstParam 2 and two values
      // it is "?4". Its value must therefore be appended last.
      const std::string type = "r.report_type = ?" + std::to_string(firstParam + static_cast<int>(c.Values.size()));
      // The parentheses are needed because the rendered text may hold an OR at its top level,
      // which would let other report types through.
      c.Sql = c.Sql.empty() ? type : "(" + c.Sql + ") AND " + type;
      c.Values.emplace_back(filter.Category);
    }
    return c;
  } catch (const TSvcError&) {
    // Filters are checked when they are stored; one that no longer applies narrows nothing.
    return {};
  }
}

// Gives the local calendar day without a time, so relative dates count from the day on the
// service's own clock.
double ServiceDate(int64_t unixSeconds) {
  return StrToDateTimeISO(SvcDates::FormatLocalDateTime(unixSeconds).substr(0, 10));
}

}  // namespace SvcCriteriaSql
