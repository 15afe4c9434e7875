// The stand-in's search calls: the categories and their fields, the screen's settings per
// category, the search (every operator meaning what the criteria say, only the session's
// reports, hostile criteria refused with nothing stored) and the session's data filter, which
// narrows the search and every list.
#include <gtest/gtest.h>

#include <set>

#include "SvcServiceTest.h"
#include "cls_SearchCriteriaList.h"

using namespace SvcTestData;

// Rules are written as short brace lists; the members left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The two seeded users whose sessions begin with a stored data filter. This one's filter text
// starts with "<" and the next one's with "{", so both stored notations are exercised at logon.
const std::string kLegacyFilterUser = "dana.frost@harrowfield.example";
const std::string kJsonFilterUser = "eli.marsh@caldervalley.example";

// One criteria row in the order a test writes it: field, type, operator, first and second value,
// further value pairs, bit position. Brace lists fill the members by position, so moving or
// inserting a member changes what the existing lists mean. Or holds alternatives to the first
// pair, as in "between 1000 and 1200, or between 2000 and 2100".
struct TRule {
  const char* Field;
  TKavlinSearchType Type;
  TSearchOpType Op;
  TSearchValue V1 = {}, V2 = {};
  std::vector<std::pair<TSearchValue, TSearchValue>> Or = {};
  int Bit = -1;
};

TSearchValue T(const char* text) { return TSearchValue::FromText(text); }

// Fills one search group through TSearchCriteriaList and returns what its SaveAsJson writes, so
// the tests send the class's own notation and not JSON typed by hand. Without rules the result
// still has its one group, and the tests rely on that restricting nothing. What TRule has no
// member for, such as a secondary field or another version, is patched into the returned JSON by
// the test that needs it.
TJson Criteria(const std::vector<TRule>& rules, TSearchMatchType match = mtAllCriteria) {
  TSearchCriteriaList list;
  TSearchGroupObj* g = list.NewSearchGroup();
  g->MatchType = match;
  for (const auto& r : rules) {
    TSearchCriteriaObj* c = g->NewCriteria();
    c->PrimaryField = r.Field;
    c->SearchType = r.Type;
    c->OperationType = r.Op;
    c->Criteria1 = r.V1;
    c->Criteria2 = r.V2;
    c->CheckBitPos = r.Bit;
    // Each further pair becomes an alternative within the same row, so a report meets the row when
    // the main values or one of the pairs fit.
    for (const auto& [a, b] : r.Or) {
      TSearchCriteriaOrObj* alt = c->NewOrItem();
      alt->Criteria1 = a;
      alt->Criteria2 = b;
    }
  }
  return list.SaveAsJson();
}

class SvcSearch : public ServiceTest {
 protected:
  // The clock is set after the base class has done its own set-up, so that this value is the one
  // that stands. Relative dates are worked out from it: on this day "+0 D" gives 2025-06-30 and
  // "-1 M" gives 2025-05-30, the dates the operator test writes into its SQL.
  void SetUp() override {
    ServiceTest::SetUp();
    fNow = 1751284800;  // 2025-06-30 12:00 UTC, the seed's today
  }
  // Posts a search and returns the raw reply, so that refusals can be examined too. The key
  // "searchCritera" must keep this spelling: a request without it is expected to get 400. Category
  // 0 sets no limit on the report type.
  TSvcReply Search(const std::string& token, const TJson& criteria, int64_t category = 0, bool current = false) {
    return Call("POST", "/api/v1/search/RunSearchQuery",
                {{"categoryCode", category}, {"currentReportsOnly", current}, {"searchCritera", criteria}}, token);
  }
  // Reduces a reply to its set of report ids, so the order of the rows plays no part in a
  // comparison. A status other than 200 is recorded as a failure together with the reply and the
  // criteria, and the empty set is returned because such a reply need not have results to read.
  std::set<int64_t> Found(const std::string& token, const TJson& criteria, int64_t category = 0, bool current = false) {
    const auto r = Search(token, criteria, category, current);
    EXPECT_EQ(r.Status, 200) << r.Body.dump() << " for " << criteria.dump();
    if (r.Status != 200) return {};
    std::set<int64_t> ids;
    for (const auto& row : r.Body["searchResults"]) ids.insert(row["report"]["reportId"].get<int64_t>());
    return ids;
  }
  // The reports of the user's firm that meet a condition of the test's own over r, a, s.
  std::set<int64_t> Expected(const std::string& email, const std::string& condition) {
    // Works out the right answer by a separate route, plain SQL on the service's own database, for
    // comparison with Found. The brackets around the condition matter: without them "A OR B" would
    // let B reach past the policy restriction to other firms' reports. The condition becomes part
    // of the statement, so it must be built from the tests' own literals; the user's address is
    // bound as ?1.
    auto st = fService->Db().Prepare(
        "SELECT r.report_id FROM reports r JOIN assets a ON a.asset_guid = r.asset_guid "
        "JOIN sites s ON s.site_id = r.site_id WHERE r.policy_no IN (SELECT up.policy_no FROM user_policies up "
        "JOIN users u ON u.user_id = up.user_id WHERE u.email = ?1) AND (" + condition + ")");
    st.BindAll(email);
    std::set<int64_t> ids;
    while (st.Step()) ids.insert(st.Int(0));
    return ids;
  }
  // Tests compare this sum before and after hostile calls; a setting or filter left behind, or a
  // deleted report, changes it. Log on before taking the first sum, since a session that starts
  // with a filter is counted as well.
  int64_t Stored() {
    return Count("SELECT count(*) FROM screen_settings") + Count("SELECT count(*) FROM grid_layouts") +
           Count("SELECT count(*) FROM sessions WHERE filter_info <> ''") + Count("SELECT count(*) FROM reports");
  }
};

// The modules are checked by index, so their order is part of what is tested: 0 is the common one
// and the report types follow.
TEST_F(SvcSearch, SettingsHoldTheCommonModuleThenOnePerReportTypeWithFieldsTheEditorsFill) {
  const auto r = Call("GET", "/api/v1/search/GetSearchSettings", {}, TokenOf(kClient));
  ASSERT_EQ(r.Status, 200);
  ASSERT_TRUE(r.Body.is_array());
  // The common module and six report types: 1 + 6 = 7.
  ASSERT_EQ(r.Body.size(), 7u);
  EXPECT_EQ(r.Body[0]["moduleCode"], 0);
  // The set of types is compared as a whole below, so each of the four kinds has to occur in the
  // common module, and a fifth kind, such as a GUID field, fails the test.
  std::set<std::string> types, common;
  for (const auto& f : r.Body[0]["fieldList"]) {
    types.insert(f["searchType"].get<std::string>());
    common.insert(f["fieldname"].get<std::string>());
  }
  EXPECT_EQ(types, (std::set<std::string>{"KavlinSearchText", "KavlinSearchNumeric", "KavlinSearchDate",
                                          "KavlinSearchCheck"}));
  // The due date belongs to single categories, which is why a search by it under category 0 is
  // refused in a later test. The GUID is not offered as a search field.
  EXPECT_TRUE(common.count("assetDescription") && !common.count("nextThoroughDate") && !common.count("reportGuid"));
  // Lifting equipment has an in-service exam, a lift does not.
  EXPECT_EQ(r.Body[1]["caption"], "Lifting Equipment Thorough Examination");
  EXPECT_EQ(r.Body[1]["fieldList"].size(), 2u);
  EXPECT_EQ(r.Body[5]["fieldList"].size(), 1u);
  EXPECT_EQ(Call("GET", "/api/v1/search/GetSearchSettings").Status, 401);
}

TEST_F(SvcSearch, SettingsAreKeptPerCategory) {
  const std::string token = TokenOf(kClient);
  // The code goes into the query string as text, so that the loop below can also send something
  // that is not a number.
  const auto config = [&](const std::string& code) {
    return Call("GET", "/api/v1/search/Configuration?categoryCode=" + code, {}, token);
  };
  // Nothing has been saved yet, so these are the defaults: current reports only, and a grid that
  // names its available fields.
  EXPECT_EQ(config("1").Body["currentReportsOnly"], true);
  EXPECT_TRUE(config("1").Body["gridResults"].contains("availableFields"));
  EXPECT_EQ(Call("PATCH", "/api/v1/search/UpdateConfiguration",
                 {{"categoryCode", 1}, {"currentReportsOnly", false},
                  {"gridResults", {{"listFields", {{{"jsonBinding", "reportId"}}}}}}},
                 token)
                .Status,
            200);
  EXPECT_EQ(config("1").Body["currentReportsOnly"], false);
  EXPECT_EQ(config("1").Body["gridResults"]["listFields"].size(), 1u);
  // Category 2 still has its default, which shows that the change was stored under category 1 and
  // not for the whole screen.
  EXPECT_EQ(config("2").Body["currentReportsOnly"], true);
  // An unknown code, a text that is no number and a negative number. The PATCH that follows makes
  // sure an unknown category is refused when writing as well as when reading.
  for (const char* bad : {"99", "x", "-1"}) EXPECT_EQ(config(bad).Status, 400) << bad;
  EXPECT_EQ(Call("PATCH", "/api/v1/search/UpdateConfiguration", {{"categoryCode", 99}, {"currentReportsOnly", true}},
                 token)
                .Status,
            400);
}

// Each case pairs a criteria row with the SQL condition it should amount to, and both must pick
// the same reports. When adding an operator, write the condition from the operator's meaning;
// copied from the service's own SQL it would prove nothing.
TEST_F(SvcSearch, OperatorsMeanWhatTheCriteriaSay) {
  const std::string token = TokenOf(kClient);
  const auto K = KavlinSearchText;
  // Several values sit on an edge. "Crane" is compared with '%crane%', as LIKE ignores case for
  // plain letters. The limit 1100.5 must stay a fraction: report 1100 lies below it but would be
  // lost if the limit were cut to 1100. The day number 45658 is 2025-01-01, and "between" includes
  // both ends. The bit position 1 sent with isCurrent does not change the expected meaning. Blank
  // or matching text fields treat NULL as empty text.
  const struct {
    TRule Rule;
    const char* Condition;
  } cases[] = {
      {{"assetDescription", K, sotContains, T("crane")}, "a.description LIKE '%crane%'"},
      {{"assetDescription", K, sotDoesntContain, T("Crane")}, "a.description NOT LIKE '%crane%'"},
      {{"assetDescription", K, sotSatrtsWith, T("Chain")}, "a.description LIKE 'chain%'"},
      {{"assetDescription", K, sotEndsWith, T("Lift")}, "a.description LIKE '%lift'"},
      {{"assetDescription", K, sotIsExactly, T("Air Receiver")}, "a.description = 'Air Receiver'"},
      {{"assetDescription", K, sotIsNot, T("Air Receiver")}, "a.description <> 'Air Receiver'"},
      {{"inspector", K, sotIsBlank, {}}, "COALESCE(r.inspector, '') = ''"},
      {{"reportId", KavlinSearchNumeric, sotIsBetween, T("1000"), T("1200"), {{T("2000"), T("2100")}}},
       "r.report_id BETWEEN 1000 AND 1200 OR r.report_id BETWEEN 2000 AND 2100"},
      {{"reportId", KavlinSearchNumeric, sotIsLessThan, T("1100.5")}, "r.report_id < 1100.5"},
      {{"reportDate", KavlinSearchDate, sotIsBetween, TSearchValue::FromDateTime(45658), T("+0 D")},
       "r.report_date BETWEEN '2025-01-01' AND '2025-06-30'"},
      {{"reportDate", KavlinSearchDate, sorIsOnOrAfter, T("-1 M")}, "r.report_date >= '2025-05-30'"},
      {{"nextWorkingDate", KavlinSearchDate, sotIsBlank, {}}, "r.next_working_date IS NULL"},
      {{"actionsComplete", KavlinSearchCheck, sotIsExactly, TSearchValue::FromBoolean(true)}, "r.actions_complete = 1"},
      {{"isCurrent", KavlinSearchCheck, sotIsExactly, TSearchValue::FromBoolean(false), {}, {}, 1}, "r.is_current = 0"},
      {{"plantBlock", K, sotMatchesField, T("unitBlock")}, "COALESCE(a.plant_block, '') = COALESCE(a.unit_block, '')"},
      {{"reportDate", KavlinSearchDate, sotDoesntMatchField, T("inspectionDate")}, "r.report_date <> r.inspection_date"},
  };
  // All the cases run in category 1, so each condition is narrowed to report type 1 too. The
  // brackets keep a condition containing OR inside that limit.
  for (const auto& c : cases) {
    const auto found = Found(token, Criteria({c.Rule}), 1);
    EXPECT_EQ(found, Expected(kClient, std::string("r.report_type = 1 AND (") + c.Condition + ")")) << c.Condition;
  }
  // A group matching any, and a row without a field, which says nothing.
  EXPECT_EQ(Found(token, Criteria({{"assetDescription", K, sotContains, T("Chain")},
                                   {"assetDescription", K, sotContains, T("Beam")},
                                   {"", KavlinSearchNone, sotNone, {}}},
                                  mtAnyCriteria)),
            Expected(kClient, "a.description LIKE '%chain%' OR a.description LIKE '%beam%'"));
  // With no rows at all, the currentReportsOnly switch alone narrows the result.
  EXPECT_EQ(Found(token, Criteria({}), 0, true), Expected(kClient, "r.is_current <> 0"));
}

// The first two texts hold quotes and SQL. Taken as plain values they match no description, so the
// right answer is status 200 with no results, not a refusal.
TEST_F(SvcSearch, ValuesAreNeverSqlAndWildcardsActAsTheyAlwaysHave) {
  const std::string token = TokenOf(kClient);
  const int64_t before = Stored();
  EXPECT_TRUE(Found(token, Criteria({{"assetDescription", KavlinSearchText, sotIsExactly, T("x' OR '1'='1")}})).empty());
  EXPECT_TRUE(
      Found(token, Criteria({{"assetDescription", KavlinSearchText, sotContains, T("'); DROP TABLE reports; --")}}))
          .empty());
  // A "%" typed by the user still works as a LIKE wildcard: "contains %" amounts to '%%%', which
  // fits every description, so all the firm's reports are expected.
  EXPECT_EQ(Found(token, Criteria({{"assetDescription", KavlinSearchText, sotContains, T("%")}})),
            Expected(kClient, "1"));
  EXPECT_EQ(Stored(), before);
}

TEST_F(SvcSearch, HostileCriteriaAreRefusedWithNothingStored) {
  const std::string token = TokenOf(kClient);
  const int64_t before = Stored();
  // TRule has no secondary field, so a valid row is built first and the hostile text is then
  // written into its JSON.
  TJson secondary = Criteria({{"reportId", KavlinSearchNumeric, sotIsExactly, T("1")}});
  secondary["SearchGroup"][0]["CriteriaArray"][0]["SecondaryField"] = "1); DELETE FROM reports; --";
  TJson version5 = Criteria({});
  version5["Version"] = 5;
  // Forty groups nested one inside the other below the root. After each pass level points at the
  // group just added, and the next pass gives that group a child. The pointer stays valid because
  // the arrays already linked are not assigned again.
  TJson deep = {{"MatchType", "All"}, {"Version", 4}};
  TJson* level = &deep;
  for (int i = 0; i < 40; ++i) {
    (*level)["SearchGroup"] = TJson::array({{{"MatchType", "All"}}});
    level = &(*level)["SearchGroup"][0];
  }
  // One row more than the 500 the case below names as the limit.
  std::vector<TRule> many(501, TRule{"reportId", KavlinSearchNumeric, sotIsExactly, T("1")});
  // Category comes last and has a default, so a case that leaves it out is judged under category
  // 0. The due date case depends on this, because its field is not a common one.
  const struct {
    const char* What;
    TJson Body;
    int64_t Category = 0;
  } cases[] = {
      {"unknown field", Criteria({{"r.report_id) OR (1", KavlinSearchNumeric, sotIsExactly, T("1")}})},
      {"secondary field", secondary},
      {"match to an unsearchable column",
       Criteria({{"registrationNo", KavlinSearchText, sotMatchesField, T("reportGuid")}})},
      {"match to another type", Criteria({{"registrationNo", KavlinSearchText, sotMatchesField, T("reportId")}})},
      {"type not the field's", Criteria({{"reportId", KavlinSearchText, sotContains, T("1")}})},
      {"operator the type lacks", Criteria({{"reportId", KavlinSearchNumeric, sotContains, T("1")}})},
      {"not a number", Criteria({{"reportId", KavlinSearchNumeric, sotIsExactly, T("x")}})},
      {"no number", Criteria({{"reportId", KavlinSearchNumeric, sotIsGreaterThan, {}}})},
      {"bad relative date", Criteria({{"reportDate", KavlinSearchDate, sotIsBefore, T("+x D")}})},
      {"date before 1753", Criteria({{"reportDate", KavlinSearchDate, sotIsBefore, T("1700-01-01")}})},
      {"check without value", Criteria({{"actionsComplete", KavlinSearchCheck, sotIsExactly, {}}})},
      {"version 5", version5},
      {"nested past the cap", deep},
      {"over 500 conditions", Criteria(many)},
      {"due date outside its category", Criteria({{"nextThoroughDate", KavlinSearchDate, sotIsBlank, {}}})},
      {"unknown category", Criteria({}), 99},
  };
  for (const auto& c : cases) {
    const auto r = Search(token, c.Body, c.Category);
    EXPECT_EQ(r.Status, 400) << c.What << " " << r.Body.dump();
  }
  // First a JSON string where the criteria object belongs, then a request with no criteria.
  // Leaving them out of a search is an error and does not mean "find everything", whereas a stored
  // filter without criteria is accepted.
  EXPECT_EQ(Search(token, "criteria").Status, 400);
  EXPECT_EQ(Call("POST", "/api/v1/search/RunSearchQuery", {{"categoryCode", 0}, {"currentReportsOnly", true}}, token)
                .Status,
            400);
  // One comparison after the loop covers all the cases, as none of them may store or delete
  // anything.
  EXPECT_EQ(Stored(), before);
}

// Users see the title "Report No" and not the name "reportId" that the criteria carry, so the
// message must use the title. An empty value gets the short wording, while a wrong one is quoted
// back. The texts are compared in full, so rewording a message in the service means changing it
// here.
TEST_F(SvcSearch, RefusalsNameTheFieldByItsTitle) {
  const std::string token = TokenOf(kClient);
  const struct {
    TJson Body;
    const char* Message;
  } cases[] = {
      {Criteria({{"reportId", KavlinSearchNumeric, sotIsGreaterThan, T("")}}), "The field \"Report No\" needs a number"},
      {Criteria({{"reportId", KavlinSearchNumeric, sotIsExactly, T("x")}}),
       "The field \"Report No\" needs a number, not \"x\""},
  };
  for (const auto& c : cases) {
    const auto r = Search(token, c.Body);
    EXPECT_EQ(r.Status, 400);
    EXPECT_EQ(Json::Str(r.Body, "message"), c.Message) << r.Body.dump();
  }
}

TEST_F(SvcSearch, OnlyTheSessionsReportsAreFound) {
  // Every report id is above 0, so these criteria exclude nothing and the session's own policies
  // decide the result.
  const auto all = Criteria({{"reportId", KavlinSearchNumeric, sotIsGreaterThan, T("0")}});
  EXPECT_EQ(Found(TokenOf(kClient), all), Expected(kClient, "1"));
  const std::string other = "priya.shah@caldervalley.example";
  const auto theirs = Found(TokenOf(other), all);
  EXPECT_EQ(theirs, Expected(other, "1"));
  const auto mine = Expected(kClient, "1");
  // The two users' firms have no report in common, so a single shared id would mean that one
  // client sees another's data.
  for (int64_t id : theirs) EXPECT_FALSE(mine.count(id));
  EXPECT_EQ(Call("POST", "/api/v1/search/RunSearchQuery",
                 {{"categoryCode", 0}, {"currentReportsOnly", false}, {"searchCritera", all}})
                .Status,
            401);
}

// The order of steps matters: the unfiltered results are taken first, then the filter is set,
// checked and switched off, and the first results must come back.
TEST_F(SvcSearch, TheDataFilterNarrowsTheSearchAndEveryListUntilItIsOff) {
  const std::string token = TokenOf(kClient);
  const auto filterOf = [&] { return Call("GET", "/api/v1/search/GetSessionFilterData", {}, token).Body; };
  EXPECT_EQ(filterOf(), (TJson{{"active", false}, {"filterInfo", ""}}));
  const auto none = Criteria({});
  const auto everything = Found(token, none);
  const auto todays = [&] {
    return Call("GET", "/api/v1/today/TodayData", {}, token).Body["reportsList"].size();
  };
  const size_t todayAll = todays();

  // The filter is itself JSON but travels as text inside the body, hence the dump(). The service
  // must give the same text back unchanged.
  TJson info = {{"ReportCategory", 1}};
  info["SearchCriteria"] = Criteria({{"assetDescription", KavlinSearchText, sotContains, T("Crane")}});
  ASSERT_EQ(Call("PATCH", "/api/v1/search/UpdateSessionFilterData", {{"active", true}, {"filterInfo", info.dump()}},
                 token)
                .Status,
            200);
  EXPECT_EQ(filterOf()["filterInfo"], info.dump());
  const auto cranes = Expected(kClient, "r.report_type = 1 AND a.description LIKE '%crane%'");
  // This search names neither a category nor criteria, so both the report type and the description
  // limit must come from the filter.
  EXPECT_EQ(Found(token, none), cranes);
  // Equal is allowed, since the unfiltered list may already hold nothing but matching reports. The
  // loop below checks the stronger rule, that each listed report passes the filter.
  EXPECT_LE(todays(), todayAll);
  const TJson today = Call("GET", "/api/v1/today/TodayData", {}, token).Body;
  for (const auto& row : today["reportsList"]) EXPECT_TRUE(cranes.count(row["report"]["reportId"].get<int64_t>()));

  ASSERT_EQ(Call("PATCH", "/api/v1/search/UpdateSessionFilterData", {{"active", false}, {"filterInfo", ""}}, token)
                .Status,
            200);
  EXPECT_EQ(Found(token, none), everything);
  EXPECT_EQ(todays(), todayAll);
  // Another session of the same user never saw it.
  EXPECT_EQ(Call("GET", "/api/v1/search/GetSessionFilterData", {}, TokenOf(kClient)).Body["active"], false);
}

TEST_F(SvcSearch, OnlyAFilterThatCanBeAppliedIsStored) {
  const std::string token = TokenOf(kClient);
  const auto store = [&](const std::string& text) {
    return Call("PATCH", "/api/v1/search/UpdateSessionFilterData", {{"active", true}, {"filterInfo", text}}, token)
        .Status;
  };
  TJson v5 = Criteria({});
  v5["Version"] = 5;
  const std::string good = TJson{{"ReportCategory", 0}, {"SearchCriteria", Criteria({})}}.dump();
  // Both notations, JSON and XML, are accepted, and so is an empty text even while active is true.
  // Refused are an unknown category, version 5, broken JSON or XML, and a search by the GUID,
  // which the settings do not offer as a field.
  const struct {
    std::string Text;
    int Status;
  } cases[] = {
      {"", 200},
      {good, 200},
      {R"({"ReportCategory":0})", 200},  // no criteria: everything
      {R"(<SearchItems ModuleCode="2" Version="2"><SearchItem FieldName="reportId" KavlinSearchType="KavlinSearchNumeric" FilterType="Is Exactly" Data1="5"/></SearchItems>)",
       200},
      {R"(<SearchItems Version="4" MatchType="All"/>)", 200},
      {R"({"ReportCategory":42,"SearchCriteria":{"MatchType":"All","Version":4}})", 400},
      {TJson{{"ReportCategory", 0}, {"SearchCriteria", v5}}.dump(), 400},
      {"{bad", 400},
      {"x<SearchItems/>", 400},
      {"<SearchItems", 400},
      {TJson{{"ReportCategory", 0},
             {"SearchCriteria", Criteria({{"reportGuid", KavlinSearchGuid, sotIsExactly, T("x")}})}}
           .dump(),
       400},
  };
  for (const auto& c : cases) {
    // Read anew for each case, because an accepted filter replaces the one before it.
    const std::string before = Call("GET", "/api/v1/search/GetSessionFilterData", {}, token).Body.dump();
    EXPECT_EQ(store(c.Text), c.Status) << c.Text;
    if (c.Status != 200) {
      // A refusal must leave both the flag and the text of the last accepted filter as they were,
      // so the whole reply is compared.
      EXPECT_EQ(Call("GET", "/api/v1/search/GetSessionFilterData", {}, token).Body.dump(), before) << c.Text;
    }
  }
  // The flag has to be a JSON boolean; the text "yes" is refused and not converted.
  EXPECT_EQ(Call("PATCH", "/api/v1/search/UpdateSessionFilterData", {{"active", "yes"}, {"filterInfo", ""}}, token)
                .Status,
            400);
}

TEST_F(SvcSearch, DemoUsersStartWithTheirStoredFilters) {
  const std::string legacy = TokenOf(kLegacyFilterUser);
  const TJson filter = Call("GET", "/api/v1/search/GetSessionFilterData", {}, legacy).Body;
  EXPECT_EQ(filter["active"], true);
  EXPECT_EQ(filter["filterInfo"].get<std::string>().substr(0, 1), "<");
  // The stored XML filter is expected to mean the same as this condition: report type 1 with
  // "crane" in the description.
  const auto cranes = Expected(kLegacyFilterUser, "r.report_type = 1 AND a.description LIKE '%crane%'");
  // Without this check two empty sets would compare equal and the test would pass without showing
  // that the filter works.
  ASSERT_FALSE(cranes.empty());
  EXPECT_EQ(Found(legacy, Criteria({})), cranes);

  const std::string json = TokenOf(kJsonFilterUser);
  EXPECT_EQ(Call("GET", "/api/v1/search/GetSessionFilterData", {}, json).Body["filterInfo"].get<std::string>().substr(0, 1),
            "{");
  const auto halifax = Expected(kJsonFilterUser, "s.name LIKE '%halifax%'");
  ASSERT_FALSE(halifax.empty());
  EXPECT_EQ(Found(json, Criteria({})), halifax);
  // Strictly fewer than all the firm's reports, so the filter is known to leave something out.
  EXPECT_LT(halifax.size(), Expected(kJsonFilterUser, "1").size());
}

}  // namespace
