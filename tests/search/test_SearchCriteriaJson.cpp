/*
 * Checks how search criteria are stored as JSON and read back. The write tests build lists or
 * groups through the model and compare the encoded result with literal JSON; the read tests feed
 * literals in and inspect the resulting tree, its match type and the load events. A load that
 * succeeds replaces the groups and raises one begin and one end event, while a load that fails
 * must leave the list as it was and raise neither. The last test sends the same list through JSON
 * and XML.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SearchTestSupport.h"
#include "cls_Json.h"

namespace {

TJson J(const char* text) { return TJson::parse(text); }

// The cast is unchecked, so the caller must know that child i is a criterion and not a nested
// group. An index past the end throws from at().
const TSearchCriteriaObj& Crit(const TSearchGroupObj& g, size_t i) {
  return static_cast<const TSearchCriteriaObj&>(*g.ChildList().at(i));
}

// Counts load events.
struct TEvents {
  int Begin = 0, End = 0;
  // The handlers keep a pointer to this object, so it must stay alive and in place for as long as
  // the list may still load.
  void Attach(TSearchCriteriaList& list) {
    list.OnSearchLoadBegin = [this](TSearchCriteriaList*) { ++Begin; };
    list.OnSearchLoadEnd = [this](TSearchCriteriaList*) { ++End; };
  }
};

}  // namespace

TEST(CriteriaJsonWrite, EmptyListAndEmptyGroup) {
  TSearchCriteriaList list;
  EXPECT_EQ(list.SaveAsJson(), J(R"({"MatchType":"All","Version":4,"SearchGroup":[]})"));
  // A group without children is written with its match type alone; the array members are left out.
  // The list itself does write its empty SearchGroup array.
  list.NewSearchGroup()->MatchType = mtAnyCriteria;
  EXPECT_EQ(list.SaveAsJson(), J(R"({"MatchType":"All","Version":4,"SearchGroup":[{"MatchType":"Any"}]})"));
}

TEST(CriteriaJsonWrite, CriterionMembersByRule) {
  TSearchGroupObj group;
  // A date value goes out as its day, so 08:15 is lost, while the relative text "-1 Month" is
  // stored as typed. Both alternatives appear under OrCriteria, the untouched one as an empty
  // object, so their number and order survive.
  TSearchCriteriaObj* date = AddCriteria(group, "r.due", KavlinSearchDate, sotIsBetween,
                                         When("2023-10-05T08:15:00"), Text("-1 Month"));
  date->NewOrItem();
  date->NewOrItem()->Criteria2 = When("2024-02-29");
  // A check value is stored as "0" or "1". The second value, Flag(true), does not show up in the
  // expected JSON for this exact match, and SecondaryField appears just for the row that has one.
  AddCriteria(group, "r.flag", KavlinSearchCheck, sotIsExactly, Flag(false), Flag(true))->SecondaryField = "r.bits";
  AddCriteria(group, "r.flag", KavlinSearchCheck, sotIsExactly)->RuleLocked = true;
  // An empty field name is still written as "", unlike an empty secondary field or a null value,
  // which are omitted.
  AddCriteria(group, "", KavlinSearchNumeric, sotIsLessThan, TSearchValue::FromNumber(12));
  group.NewSearchGroup();

  EXPECT_EQ(group.JSONEncode(), J(R"({"MatchType":"All","CriteriaArray":[
    {"FieldName":"r.due","KavlinSearchType":"KavlinSearchDate","RuleLocked":false,"SearchOperation":"sotIsBetween",
     "Data1":"2023-10-05","Data2":"-1 Month","OrCriteria":[{},{"Data2":"2024-02-29"}]},
    {"FieldName":"r.flag","SecondaryField":"r.bits","KavlinSearchType":"KavlinSearchCheck","RuleLocked":false,
     "SearchOperation":"sotIsExactly","Data1":"0"},
    {"FieldName":"r.flag","KavlinSearchType":"KavlinSearchCheck","RuleLocked":true,"SearchOperation":"sotIsExactly"},
    {"FieldName":"","KavlinSearchType":"KavlinSearchNumeric","RuleLocked":false,"SearchOperation":"sotIsLessThan",
     "Data1":"12"}],
    "SearchGroup":[{"MatchType":"All"}]})"));
}

// A date value is written as the day the date helpers write, over the whole range of years and
// on the calendar's edges; the time of day is dropped (before 1899-12-30 it counts backwards).
TEST(CriteriaJsonWrite, DatesAreTheDayTheDateHelpersWrite) {
  TSearchCriteriaList list;
  TSearchCriteriaObj* c = AddCriteria(*list.NewSearchGroup(), "r.due", KavlinSearchDate, sotIsExactly);
  // Stores the value in the one criterion, encodes the whole list and picks out Data1, so the date
  // passes through the real write path each time.
  auto written = [&](double value) {
    c->Criteria1 = TSearchValue::FromDateTime(value);
    return list.SaveAsJson()["SearchGroup"][0]["CriteriaArray"][0]["Data1"].get<std::string>();
  };
  // The picked days cover both ends of the range, leap days, the days around the zero date
  // 1899-12-30 and century years such as 1700, 1900 and 2100, which have no February 29.
  std::vector<double> days = {Date("0001-01-01"), Date("9999-12-31"), Date("1600-02-29"), Date("1700-03-01"),
                              Date("1752-12-31"), Date("1753-01-01"), Date("1899-12-29"), Date("1899-12-30"),
                              Date("1899-12-31"), Date("1900-02-28"), Date("1900-03-01"), Date("1969-12-31"),
                              Date("1970-01-01"), Date("2000-02-29"), Date("2024-12-31"), Date("2100-03-01")};
  // A step of 367 days is a year plus one or two days, so the samples drift through the months
  // instead of hitting the same date each year.
  for (double day = Date("0001-01-01"); day <= Date("9999-12-31"); day += 367) days.push_back(day);
  for (double day : days) {
    const std::string expected = DateTimeToStrISO(day);
    ASSERT_EQ(written(day), expected);
    if (day > Date("0001-01-01")) {
      // The time is added away from zero. 1899-12-29 is -1, so 18:00 on that day is -1.75; adding
      // 0.75 would give -0.25, which belongs to 1899-12-30.
      ASSERT_EQ(written(day < 0 ? day - 0.75 : day + 0.75), expected);
    }
  }
}

TEST(CriteriaJsonWrite, SaveToJsonObjectReplacesOnlyItsMember) {
  TSearchCriteriaList list;
  list.MatchType = mtAnyCriteria;
  TJson parent = J(R"({"ReportCategory":"Inspections","SearchCriteria":{"old":1}})");
  // The old SearchCriteria value is replaced as a whole, so "old" disappears instead of being
  // merged, and the sibling ReportCategory stays.
  list.SaveToJsonObject(parent);
  EXPECT_EQ(parent, J(R"({"ReportCategory":"Inspections",
                          "SearchCriteria":{"MatchType":"Any","Version":4,"SearchGroup":[]}})"));
  EXPECT_EQ(TJson::parse(list.SaveToJsonString()),
            J(R"({"SearchCriteria":{"MatchType":"Any","Version":4,"SearchGroup":[]}})"));
}

TEST(CriteriaJsonWrite, EditorsPostBeforeEncoding) {
  TSearchCriteriaList list;
  TSearchCriteriaObj* crit = AddCriteria(*list.NewSearchGroup(), "a", KavlinSearchText, sotIsExactly);
  TFakeEditor<TSearchCriteriaObj> editor(crit);
  // The criterion has no value of its own yet. "typed" can reach the JSON just by way of the
  // editor's Post, which shows that SaveAsJson collects pending editor input before it encodes.
  editor.Post = [](TSearchCriteriaObj& c) { c.Criteria1 = Text("typed"); };
  crit->SetEditor(&editor);
  EXPECT_EQ(list.SaveAsJson()["SearchGroup"][0]["CriteriaArray"][0]["Data1"], "typed");
}

TEST(CriteriaJsonRead, GroupsCriteriaFirstThenNestedGroups) {
  TSearchCriteriaList list;
  TSearchGroupObj* g = list.NewSearchGroup();
  AddCriteria(*g, "first", KavlinSearchText, sotIsExactly, Text("1"));
  AddCriteria(*g->NewSearchGroup(), "inner", KavlinSearchText, sotIsExactly, Text("2"));
  // This criterion is added after the nested group, but JSON keeps criteria and groups in separate
  // arrays. On reading, the criteria come first, so "last" moves from index 2 to index 1 and the
  // group ends up behind it.
  AddCriteria(*g, "last", KavlinSearchText, sotIsExactly, Text("3"));
  const TJson saved = list.SaveAsJson();
  TSearchCriteriaList back;
  back.LoadFromJsonObject(&saved);
  ASSERT_EQ(back.Count(), 1);
  const TSearchGroupObj& r = *back.Items(0);
  ASSERT_EQ(r.ChildList().size(), 3u);
  EXPECT_EQ(Crit(r, 0).PrimaryField, "first");
  EXPECT_EQ(Crit(r, 1).PrimaryField, "last");
  EXPECT_EQ(r.ChildList()[2]->ObjectType(), sTypeGroup);
}

TEST(CriteriaJsonRead, ValuesByType) {
  // The rows mix value types on purpose. In the second one Data2 and Data1 stand before a
  // lower-case type name, so neither member order nor letter case may matter when the values are
  // converted.
  const TJson search = J(R"({"Version":4,"SearchGroup":[{"CriteriaArray":[
    {"KavlinSearchType":"KavlinSearchDate","Data1":"","Data2":"2023-10-05T08:15:00"},
    {"Data2":"-1 Month","Data1":"Now","KavlinSearchType":"kavlinsearchdate"},
    {"KavlinSearchType":"KavlinSearchCheck","Data1":"true","Data2":"1"},
    {"KavlinSearchType":"KavlinSearchCheck","Data1":1},
    {"KavlinSearchType":"KavlinSearchNumeric","Data1":12.5,"Data2":true},
    {"KavlinSearchType":"KavlinSearchText","Data1":null,"Data2":{"x":1}},
    {"KavlinSearchType":"NoSuchType","SearchOperation":"NoSuchOp","RuleLocked":"true","FieldName":7}
  ]}]})");
  TSearchCriteriaList list;
  list.LoadFromJsonObject(&search);
  ASSERT_EQ(list.Count(), 1);
  const TSearchGroupObj& g = *list.Items(0);
  ASSERT_EQ(g.ChildList().size(), 7u);
  // An empty string on a date field reads as null, not as a zero date.
  EXPECT_TRUE(Crit(g, 0).Criteria1.IsNull());
  EXPECT_EQ(Crit(g, 0).Criteria2, When("2023-10-05T08:15:00"));
  // Relative texts stay text on a date field; they are not resolved to a day while loading.
  EXPECT_EQ(Crit(g, 1).Criteria1, Text("Now"));
  EXPECT_EQ(Crit(g, 1).Criteria2, Text("-1 Month"));
  // For a check field the text "true" reads as false, and "1" reads as true. The number 1 in the
  // next row counts as true as well.
  EXPECT_EQ(Crit(g, 2).Criteria1, Flag(false));
  EXPECT_EQ(Crit(g, 2).Criteria2, Flag(true));
  EXPECT_EQ(Crit(g, 3).Criteria1, Flag(true));
  // A numeric field keeps its value as text, so the number 12.5 becomes "12.5" and the boolean
  // true becomes "true".
  EXPECT_EQ(Crit(g, 4).Criteria1, Text("12.5"));
  EXPECT_EQ(Crit(g, 4).Criteria2, Text("true"));
  EXPECT_TRUE(Crit(g, 5).Criteria1.IsNull());
  EXPECT_TRUE(Crit(g, 5).Criteria2.IsNull());  // an object reads as missing
  // Unknown type and operation names fall back to the none values instead of failing the load.
  EXPECT_EQ(Crit(g, 6).SearchType, KavlinSearchNone);
  EXPECT_EQ(Crit(g, 6).OperationType, sotNone);
  EXPECT_FALSE(Crit(g, 6).RuleLocked);  // wrong type: missing
  EXPECT_EQ(Crit(g, 6).PrimaryField, "");
}

TEST(CriteriaJsonRead, MatchTypeAndVersionRules) {
  // Each case starts from a list with mtAnyCriteria and three groups. An expected mtAnyCriteria
  // can therefore mean "kept", and a group count other than 3 proves that the old groups were
  // dropped. In the third case the 5, "x" and null entries are skipped, which leaves one group.
  // Below version 3 the groups are ignored. Version 3 yields a single group if it has content, and
  // none for a bare {"Version":3}.
  struct {
    const char* Text;
    TSearchMatchType Expected;
    int Groups;
  } cases[] = {
      {R"({"MatchType":"any","Version":4,"SearchGroup":[{}]})", mtAnyCriteria, 1},
      {R"({"MatchType":"Some","Version":4,"SearchGroup":[{},{}]})", mtAnyCriteria, 2},  // kept from before
      {R"({"MatchType":"All","Version":4,"SearchGroup":[{}, 5, "x", null]})", mtAllCriteria, 1},
      {R"({"MatchType":"All"})", mtAllCriteria, 0},                                       // no version: 1
      {R"({"Version":2,"SearchGroup":[{}],"CriteriaArray":[{}]})", mtAnyCriteria, 0},
      {R"({"Version":3})", mtAnyCriteria, 0},
      {R"({"Version":3,"CriteriaArray":[{"FieldName":"a"}],"SearchGroup":[{}]})", mtAnyCriteria, 1},
      {R"({"Version":"4","SearchGroup":[{}]})", mtAnyCriteria, 0},  // not a number: version 1
      {R"({"Version":4,"SearchGroup":{}})", mtAnyCriteria, 0},
  };
  for (const auto& c : cases) {
    TSearchCriteriaList list;
    list.MatchType = mtAnyCriteria;
    list.NewSearchGroup();
    list.NewSearchGroup();
    list.NewSearchGroup();
    TEvents events;
    events.Attach(list);
    const TJson search = J(c.Text);
    list.LoadFromJsonObject(&search);
    EXPECT_EQ(list.MatchType, c.Expected) << c.Text;
    EXPECT_EQ(list.Count(), c.Groups) << c.Text;
    // Even a load that finds no groups counts as a load and raises each event once.
    EXPECT_EQ(events.Begin, 1);
    EXPECT_EQ(events.End, 1);
  }
  // Version 3: the one group holds the criteria and the nested groups.
  TSearchCriteriaList list;
  const TJson v3 = J(R"({"Version":3,"MatchType":"Any","CriteriaArray":[{"FieldName":"a"},{"FieldName":"b"}],
                         "SearchGroup":[{"MatchType":"Any"}]})");
  list.LoadFromJsonObject(&v3);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.MatchType, mtAnyCriteria);
  EXPECT_EQ(list.Items(0)->MatchType, mtAnyCriteria);
  // Two criteria plus one nested group make three children, with the criteria in front.
  ASSERT_EQ(list.Items(0)->ChildList().size(), 3u);
  EXPECT_EQ(Crit(*list.Items(0), 1).PrimaryField, "b");
}

TEST(CriteriaJsonRead, NoObjectEmptiesTheListAndRaisesBothEvents) {
  TSearchCriteriaList list;
  list.MatchType = mtAnyCriteria;
  list.NewSearchGroup();
  TEvents events;
  events.Attach(list);
  // A null object is a valid request to clear the list, not an error. MatchType is kept, because
  // there is nothing to read it from.
  list.LoadFromJsonObject(nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.MatchType, mtAnyCriteria);
  EXPECT_EQ(events.Begin, 1);
  EXPECT_EQ(events.End, 1);
  // A text object without "SearchCriteria" is the same.
  list.NewSearchGroup();
  list.LoadFromJsonString(R"({"ReportCategory":"x"})");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(events.End, 2);
}

TEST(CriteriaJsonRead, FailedLoadsLeaveListAndEventsUntouched) {
  // Several cases hold a good start followed by a bad part, such as the invalid alternative
  // "yesterday". They would leave a half-loaded list behind if groups were added before the whole
  // input had been read.
  struct {
    const char* Text;
    const char* Message;  // nullptr: any message
  } cases[] = {
      {R"({"SearchCriteria":{"Version":5,"SearchGroup":[{},{"CriteriaArray":[{"FieldName":"a"}]}]}})",
       "Data version 5 not supported."},
      {R"({"SearchCriteria":{"Version":4,"SearchGroup":[{"CriteriaArray":[
          {"KavlinSearchType":"KavlinSearchDate","Data1":"2023-13-01"}]}]}})", nullptr},
      {R"({"SearchCriteria":{"Version":4,"SearchGroup":[{"CriteriaArray":[
          {"KavlinSearchType":"KavlinSearchDate","OrCriteria":[{"Data2":"yesterday"}]}]}]}})", nullptr},
      {"[1,2]", nullptr},
      {"not json", nullptr},
      {"", nullptr},
      {R"({"SearchCriteria":)", nullptr},
  };
  for (const auto& c : cases) {
    TSearchCriteriaList list;
    AddCriteria(*list.NewSearchGroup(), "kept", KavlinSearchText, sotIsExactly, Text("1"));
    TSearchGroupObj* before = list.Items(0);
    TEvents events;
    events.Attach(list);
    try {
      list.LoadFromJsonString(c.Text);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const std::runtime_error& e) {
      if (c.Message) {
        EXPECT_STREQ(e.what(), c.Message);
      }
    }
    ASSERT_EQ(list.Count(), 1) << c.Text;
    // Comparing the pointer shows that the old group itself survived, not an equal copy put back
    // after the failure.
    EXPECT_EQ(list.Items(0), before);
    EXPECT_EQ(events.Begin, 0);
    EXPECT_EQ(events.End, 0);
  }
}

TEST(CriteriaJsonRead, NestingIsCappedAt32Levels) {
  // The innermost group counts as level 1 and the loop wraps it levels - 1 times, so nested(3)
  // gives a group in a group in a group. The outer search object is not counted.
  auto nested = [](int levels) {
    TJson group = J(R"({"CriteriaArray":[{"FieldName":"deep"}]})");
    for (int i = 1; i < levels; ++i) {
      TJson outer = TJson::object();
      outer["SearchGroup"] = TJson::array({std::move(group)});
      group = std::move(outer);
    }
    TJson search = J(R"({"Version":4})");
    search["SearchGroup"] = TJson::array({std::move(group)});
    return search;
  };
  TSearchCriteriaList list;
  const TJson atCap = nested(MaxSearchGroupDepth);
  list.LoadFromJsonObject(&atCap);
  EXPECT_EQ(list.ActualCriteriaCount(), 1);
  const TJson tooDeep = nested(MaxSearchGroupDepth + 1);
  EXPECT_THROW(list.LoadFromJsonObject(&tooDeep), ESearchCriteriaError);
  // The refused load must leave the tree from the previous, permitted load in place, so the count
  // is still 1.
  EXPECT_EQ(list.ActualCriteriaCount(), 1);
  // Far deeper text is refused without recursing through it.
  std::string text = R"({"SearchCriteria":{"Version":4,"SearchGroup":[)";
  // Each round opens one more group and nothing is ever closed, giving about 1.6 million
  // characters. The depth has to be checked while reading, as recursion this deep could exhaust
  // the stack.
  for (int i = 0; i < 100000; ++i) text += R"({"SearchGroup":[)";
  EXPECT_THROW(list.LoadFromJsonString(text), ESearchCriteriaError);
  EXPECT_EQ(list.ActualCriteriaCount(), 1);
}

// A field-match criterion names the other field in its value, also on a date field: the name
// must come back as it went out, in both stored forms.
TEST(CriteriaStoredForms, AFieldMatchOnADateKeepsTheOtherFieldsName) {
  // On a date criterion an ordinary text such as "yesterday" fails to load, so the reader has to
  // look at the operation before it converts the values. The same goes for the alternatives, which
  // take type and operation from their criterion.
  for (TSearchOpType op : {sotMatchesField, sotDoesntMatchField}) {
    TSearchCriteriaList list;
    TSearchCriteriaObj* c = list.NewSearchGroup()->NewCriteria();
    c->PrimaryField = "reportDate";
    c->SearchType = KavlinSearchDate;
    c->OperationType = op;
    c->Criteria1 = TSearchValue::FromText("inspectionDate");
    c->NewOrItem()->Criteria1 = TSearchValue::FromText("nextThoroughDate");
    TSearchCriteriaList fromJson, fromXml;
    fromJson.LoadFromJsonString(list.SaveToJsonString());
    fromXml.LoadFromXMLString(list.SaveToXMLString());
    for (TSearchCriteriaList* back : {&fromJson, &fromXml}) {
      const auto& read = static_cast<const TSearchCriteriaObj&>(*back->Items(0)->ChildList().at(0));
      EXPECT_EQ(read.Criteria1, TSearchValue::FromText("inspectionDate"));
      EXPECT_EQ(read.OrList().at(0)->Criteria1, TSearchValue::FromText("nextThoroughDate"));
    }
  }
}
