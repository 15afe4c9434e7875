/*
 * Checks how a search list is written to XML and read back, including the older layouts of
 * versions 1 to 3. The write tests compare exact text and, at the end, the direct text writer with
 * a document saved through pugixml. The read tests load short texts and look at the operators,
 * values and alternatives that come out, mostly through a helper that copies the single criterion.
 * Others cover the search for the root element, the load events, the limit on nesting, and failed
 * loads, which must leave the list as it was.
 */
#include <gtest/gtest.h>

#include "SearchTestSupport.h"

namespace {

// The cast is not checked, so the child at i must be a criterion and not a nested group. An index
// past the end throws, through at().
const TSearchCriteriaObj& Crit(const TSearchGroupObj& g, size_t i) {
  return static_cast<const TSearchCriteriaObj&>(*g.ChildList().at(i));
}

// Written without a line break after it, as the output has none between elements.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The one criterion of a version-1..3 text's one group.
TSearchCriteriaObj Only(const std::string& xml) {
  // The list is local and its criteria go with it, so the result has to be a separate copy.
  TSearchCriteriaList list;
  list.LoadFromXMLString(xml);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->ChildList().size(), 1u);
  const TSearchCriteriaObj& c = Crit(*list.Items(0), 0);
  // Copied member by member. A member that is not listed here keeps its default in the copy, so a
  // test that needs another one must add it.
  TSearchCriteriaObj copy;
  copy.PrimaryField = c.PrimaryField;
  copy.SecondaryField = c.SecondaryField;
  copy.SearchType = c.SearchType;
  copy.OperationType = c.OperationType;
  copy.Criteria1 = c.Criteria1;
  copy.Criteria2 = c.Criteria2;
  copy.RuleLocked = c.RuleLocked;
  // Gives the copy alternatives of its own and assigns the contents, so that nothing in it points
  // into the local list.
  for (const auto& alt : c.OrList()) *copy.NewOrItem() = *alt;
  return copy;
}

// Counts the load events of a list. The handlers capture this object's address, so it must stay in
// place for as long as the list may load.
struct TEvents {
  int Begin = 0, End = 0;
  void Attach(TSearchCriteriaList& list) {
    list.OnSearchLoadBegin = [this](TSearchCriteriaList*) { ++Begin; };
    list.OnSearchLoadEnd = [this](TSearchCriteriaList*) { ++End; };
  }
};

}  // namespace

TEST(CriteriaXmlWrite, EmptyList) {
  TSearchCriteriaList list;
  // A list without groups is a single closed element that still carries the match type and the
  // version.
  EXPECT_EQ(list.SaveToXMLString(), kDecl + R"(<SearchItems MatchType="All" Version="4"/>)");
}

TEST(CriteriaXmlWrite, AttributesByRule) {
  TSearchCriteriaList list;
  list.MatchType = mtAnyCriteria;
  TSearchGroupObj* g = list.NewSearchGroup();
  // The time 08:15 is lost on writing, as a date is saved as its day alone, while the relative "+1
  // W" is saved as text. The element's DataType is Date even though Data2 holds text.
  TSearchCriteriaObj* date = AddCriteria(*g, "r.due", KavlinSearchDate, sotIsBetween,
                                         When("2023-10-05T08:15:00"), Text("+1 W"));
  // The first value stays null, so the alternative has no Data1, and its DataType is Text, unlike
  // that of its criterion.
  date->NewOrItem()->Criteria2 = Text("-2 D");
  AddCriteria(*g->NewSearchGroup(), "n", KavlinSearchNumeric, sotIsExactly, Text("5"));
  // A check criterion writes Data1 only, although a second value is set. This does not come from
  // sotIsExactly, since the Guid criterion below has the same operator and writes its Data2.
  TSearchCriteriaObj* check = AddCriteria(*g, "r.flag", KavlinSearchCheck, sotIsExactly, Flag(true), Flag(true));
  check->SecondaryField = "r.bits";
  check->RuleLocked = true;
  // With both values null the DataType attribute is left out along with Data1 and Data2.
  AddCriteria(*g, "r.flag", KavlinSearchCheck, sotIsExactly);
  // A criterion without a field name is not written, so "gone" must not turn up in the expected
  // text.
  AddCriteria(*g, "", KavlinSearchText, sotIsExactly, Text("gone"));
  // In an attribute &, < and the double quote are escaped, while the single quote and > stay as
  // they are.
  AddCriteria(*g, "t", KavlinSearchGuid, sotIsExactly, TSearchValue(), Text("A&B<\"'>"));
  EXPECT_EQ(list.SaveToXMLString(),
            kDecl + R"(<SearchItems MatchType="Any" Version="4"><SearchGroup MatchType="All">)"
                    R"(<SearchItem FieldName="r.due" KavlinSearchType="KavlinSearchDate" RuleLocked="False" )"
                    R"(SearchOperation="sotIsBetween" DataType="Date" Data1="2023-10-05" Data2="+1 W">)"
                    R"(<OrCriteria DataType="Text" Data2="-2 D"/></SearchItem>)"
                    R"(<SearchGroup MatchType="All"><SearchItem FieldName="n" KavlinSearchType="KavlinSearchNumeric" )"
                    R"(RuleLocked="False" SearchOperation="sotIsExactly" DataType="Number" Data1="5"/></SearchGroup>)"
                    R"(<SearchItem FieldName="r.flag" SecondaryField="r.bits" KavlinSearchType="KavlinSearchCheck" )"
                    R"(RuleLocked="True" SearchOperation="sotIsExactly" DataType="Number" Data1="1"/>)"
                    R"(<SearchItem FieldName="r.flag" KavlinSearchType="KavlinSearchCheck" RuleLocked="False" )"
                    R"(SearchOperation="sotIsExactly"/>)"
                    R"(<SearchItem FieldName="t" KavlinSearchType="KavlinSearchGuid" RuleLocked="False" )"
                    R"(SearchOperation="sotIsExactly" DataType="Text" Data2="A&amp;B&lt;&quot;'>"/>)"
                    R"(</SearchGroup></SearchItems>)");
}

TEST(CriteriaXmlWrite, IntoAGivenParent) {
  TSearchCriteriaList list;
  list.NewSearchGroup();
  pugi::xml_document doc;
  // A parent already named SearchItems, in whatever case, is filled directly and its old Version
  // overwritten. Another parent, such as Filter below, gets a new SearchItems child.
  pugi::xml_node items = doc.append_child("searchitems");
  items.append_attribute("Version") = "1";
  list.SaveToXML(doc, items);
  EXPECT_EQ(std::string(items.attribute("Version").value()), "4");
  EXPECT_TRUE(items.child("SearchGroup"));
  pugi::xml_node other = doc.append_child("Filter");
  list.SaveToXML(doc, other);
  EXPECT_TRUE(other.child("SearchItems").child("SearchGroup"));
}

TEST(CriteriaXmlRead, RoundTripKeepsInterleavingAndDropsNamelessCriteria) {
  TSearchCriteriaList list;
  TSearchGroupObj* g = list.NewSearchGroup();
  AddCriteria(*g, "first", KavlinSearchText, sotIsExactly, Text("1"));
  AddCriteria(*g->NewSearchGroup(), "inner", KavlinSearchText, sotIsExactly, Text("2"));
  // Lost on saving, which is why three of the four children come back and "last" is found at index
  // 2.
  AddCriteria(*g, "", KavlinSearchText, sotIsExactly, Text("x"));
  AddCriteria(*g, "last", KavlinSearchDate, sotIsBetween, When("2024-02-29"), Text("+1 W"));
  TSearchCriteriaList back;
  back.LoadFromXMLString(list.SaveToXMLString());
  ASSERT_EQ(back.Count(), 1);
  const TSearchGroupObj& r = *back.Items(0);
  ASSERT_EQ(r.ChildList().size(), 3u);
  EXPECT_EQ(Crit(r, 0).PrimaryField, "first");
  // The nested group must keep its place between the two criteria. Its type is checked directly,
  // as Crit may not be used on a group.
  EXPECT_EQ(r.ChildList()[1]->ObjectType(), sTypeGroup);
  // On a date criterion, text in date form comes back as a date, while "+1 W" stays text.
  EXPECT_EQ(Crit(r, 2).Criteria1, When("2024-02-29"));
  EXPECT_EQ(Crit(r, 2).Criteria2, Text("+1 W"));
}

TEST(CriteriaXmlRead, Version1FilterTypes) {
  // A text without a Version attribute is read as version 1, where FilterType names both the
  // operator and the source of the values. The names match in any case, as "text-contains" shows;
  // an unknown one such as "Text-Like" gives sotNone and no values.
  struct {
    const char* FilterType;
    TSearchOpType Op;
    const char* Values;  // which values the row reads
  } rows[] = {
      {"Text-Contains", sotContains, "content"},           {"Text-DoesntContain", sotDoesntContain, "content"},
      {"Text-IsExactly", sotIsExactly, "content"},         {"Text-IsNot", sotIsNot, "content"},
      {"Text-StartsWith", sotSatrtsWith, "content"},       {"Text-EndsWith", sotEndsWith, "content"},
      {"Number-LessThan", sotIsLessThan, "number"},        {"Number-LessThanEqual", sotLessThanEqual, "number"},
      {"Number-GreaterThan", sotIsGreaterThan, "number"},  {"Number-GreaterThanEqual", sotGreaterThanEqual, "number"},
      {"Number-IsExactly", sotIsExactly, "number"},        {"Number-IsNot", sotIsNot, "number"},
      {"Number-IsBetween", sotIsBetween, "numbers"},       {"Date-IsBefore", sotIsBefore, "date"},
      {"Date-IsAfter", sotIsAfter, "date"},                {"Date-IsOnOrBefore", sotIsOnOrBefore, "date"},
      {"Date-IsOnOrAfter", sorIsOnOrAfter, "date"},        {"Date-IsThe", sotIsExactly, "date"},
      {"Date-IsNotThe", sotIsNot, "date"},                 {"Date-IsBetween", sotIsBetween, "dates"},
      {"text-contains", sotContains, "content"},           {"Text-Like", sotNone, ""},
  };
  for (const auto& row : rows) {
    // Every element carries content, both numbers and both dates, so a row that reads from the
    // wrong source or reads one value too many is noticed.
    const std::string xml = std::string(R"(<SearchItems MatchType="any"><SearchItem FieldName="f" FilterType=")") +
                            row.FilterType +
                            R"(" FirstNumber="5" SecondNumber="9" FirstDate="2023-10-05" SecondDate="2024-02-29">)"
                            R"(word</SearchItem></SearchItems>)";
    const TSearchCriteriaObj c = Only(xml);
    const std::string values = row.Values;
    EXPECT_EQ(c.OperationType, row.Op) << row.FilterType;
    EXPECT_EQ(c.PrimaryField, "f");
    if (values == "content") {
      EXPECT_EQ(c.Criteria1, Text("word")) << row.FilterType;
      EXPECT_TRUE(c.Criteria2.IsNull());
    } else if (values == "number" || values == "numbers") {
      // Numbers stay text after loading: FirstNumber="5" gives the text "5". A second value is
      // read for the between operators only.
      EXPECT_EQ(c.Criteria1, Text("5")) << row.FilterType;
      EXPECT_EQ(c.Criteria2, values == "numbers" ? Text("9") : TSearchValue()) << row.FilterType;
    } else if (values == "date" || values == "dates") {
      EXPECT_EQ(c.Criteria1, When("2023-10-05")) << row.FilterType;
      EXPECT_EQ(c.Criteria2, values == "dates" ? When("2024-02-29") : TSearchValue()) << row.FilterType;
    } else {
      EXPECT_TRUE(c.Criteria1.IsNull());
      EXPECT_TRUE(c.Criteria2.IsNull());
    }
    EXPECT_TRUE(c.OrList().empty());
  }
  // Without content the text is empty; a missing number stays null.
  EXPECT_EQ(Only(R"(<SearchItems><SearchItem FilterType="Text-IsNot"/></SearchItems>)").Criteria1, Text(""));
  EXPECT_TRUE(Only(R"(<SearchItems><SearchItem FilterType="Number-IsNot"/></SearchItems>)").Criteria1.IsNull());
}

// An old file may hold number or content values on a date criterion: they are read as dates
// are, so whatever loads is saved in a form that loads again.
TEST(CriteriaXmlRead, Version1ValuesOnADateCriterionReadAsDates) {
  // The search type is stated in the element here, and it takes precedence over the kind of value
  // that FilterType suggests.
  const std::string head = R"(<SearchItems><SearchItem FieldName="f" KavlinSearchType="KavlinSearchDate" )";
  const TSearchCriteriaObj numbers =
      Only(head + R"(FilterType="Number-IsBetween" FirstNumber="2024-02-29" SecondNumber="+1 W"/></SearchItems>)");
  EXPECT_EQ(numbers.Criteria1, When("2024-02-29"));
  EXPECT_EQ(numbers.Criteria2, Text("+1 W"));
  // Missing content becomes null on a date criterion, not the empty text it gives elsewhere.
  EXPECT_TRUE(Only(head + R"(FilterType="Text-IsNot"/></SearchItems>)").Criteria1.IsNull());
  // Neither "c0" nor "5" is a date or a relative date, so the load throws and the list stays
  // empty. Each fragment closes its own SearchItem, which lets the loop append just the outer end
  // tag.
  for (const char* bad : {R"(FilterType="Number-IsNot" FirstNumber="c0"/>)", R"(FilterType="Text-IsNot">5</SearchItem>)"}) {
    TSearchCriteriaList list;
    EXPECT_THROW(list.LoadFromXMLString(head + bad + "</SearchItems>"), EConvertError) << bad;
    EXPECT_EQ(list.Count(), 0);
  }
  TSearchCriteriaList list, back;
  // "N" is accepted as a relative date. Saving, loading and saving again must give the same text,
  // which shows that the value read from the old layout is valid in the current one.
  list.LoadFromXMLString(head + R"(FilterType="Number-IsExactly" FirstNumber="N"/></SearchItems>)");
  back.LoadFromXMLString(list.SaveToXMLString());
  EXPECT_EQ(back.SaveToXMLString(), list.SaveToXMLString());
}

TEST(CriteriaXmlRead, Version2FilterTypes) {
  // Version 2 names the operator alone, without a prefix for the kind of value, and several names
  // share an operator: "Is Exactly" and "Is The" both give sotIsExactly. The case of letters does
  // not count, but the whole name must match, so "Between" gives sotNone.
  struct {
    const char* FilterType;
    TSearchOpType Op;
  } rows[] = {
      {"Is Exactly", sotIsExactly},     {"Is Not", sotIsNot},
      {"Is Between", sotIsBetween},     {"Is Blank", sotIsBlank},
      {"Is Not Blank", sotIsNotBlank},  {"Contains", sotContains},
      {"Doesn't Contain", sotDoesntContain}, {"Starts With", sotSatrtsWith},
      {"Ends With", sotEndsWith},       {"Less Than", sotIsLessThan},
      {"Less Than Equal", sotLessThanEqual}, {"Greater Than", sotIsGreaterThan},
      {"Greater Than Equal", sotGreaterThanEqual}, {"Is Before The", sotIsBefore},
      {"Is After The", sotIsAfter},     {"Is On Or Before The", sotIsOnOrBefore},
      {"Is On Or After The", sorIsOnOrAfter}, {"Is The", sotIsExactly},
      {"Is Not The", sotIsNot},         {"is between", sotIsBetween},
      {"Between", sotNone},
  };
  for (const auto& row : rows) {
    const std::string xml = std::string(R"(<SearchItems Version="2"><SearchItem FieldName="f" )") +
                            R"(KavlinSearchType="KavlinSearchModule" FilterType=")" + row.FilterType +
                            R"(" Data1="7" Data2="8"><OrCriteria Data1="9"/></SearchItem></SearchItems>)";
    const TSearchCriteriaObj c = Only(xml);
    EXPECT_EQ(c.OperationType, row.Op) << row.FilterType;
    // The old type name KavlinSearchModule is read as the lookup type.
    EXPECT_EQ(c.SearchType, KavlinSearchLookup);
    // Data1 and Data2 are present in every row, yet they are ignored for an unknown operator and
    // for the two blank operators.
    const bool reads = row.Op != sotNone && row.Op != sotIsBlank && row.Op != sotIsNotBlank;
    EXPECT_EQ(c.Criteria1, reads ? Text("7") : TSearchValue()) << row.FilterType;
    EXPECT_EQ(c.Criteria2, reads ? Text("8") : TSearchValue()) << row.FilterType;
    // Alternatives are read whenever the element has a FilterType at all.
    ASSERT_EQ(c.OrList().size(), 1u) << row.FilterType;
    EXPECT_EQ(c.OrList()[0]->Criteria1, Text("9"));
  }
  // Without a FilterType: no operator, no alternatives; "KavlinSearchModule" is version 2's only.
  const TSearchCriteriaObj bare =
      Only(R"(<SearchItems Version="2"><SearchItem Data1="7"><OrCriteria Data1="9"/></SearchItem></SearchItems>)");
  EXPECT_EQ(bare.OperationType, sotNone);
  EXPECT_TRUE(bare.OrList().empty());
  EXPECT_EQ(Only(R"(<SearchItems Version="3"><SearchItem KavlinSearchType="KavlinSearchModule"/></SearchItems>)")
                .SearchType,
            KavlinSearchNone);
}

TEST(CriteriaXmlRead, Version3And4Values) {
  // With a blank operator version 3 drops the alternatives as well as the values, unlike version
  // 2, which still reads the alternatives.
  const TSearchCriteriaObj blank = Only(
      R"(<SearchItems Version="3"><SearchItem SearchOperation="sotIsBlank" Data1="x"><OrCriteria Data1="y"/>)"
      R"(</SearchItem></SearchItems>)");
  EXPECT_EQ(blank.OperationType, sotIsBlank);
  EXPECT_TRUE(blank.Criteria1.IsNull());
  EXPECT_TRUE(blank.OrList().empty());

  // Operator names, child element names and the value of RuleLocked are matched in any case. A
  // check criterion turns "1" and "0" into flags, also in its alternatives, and ignores Data2.
  const TSearchCriteriaObj check = Only(
      R"(<SearchItems Version="3"><SearchItem KavlinSearchType="KavlinSearchCheck" SearchOperation="SOTISEXACTLY" )"
      R"(Data1="1" Data2="1" RuleLocked="TRUE"><orcriteria Data1="0"/></SearchItem></SearchItems>)");
  EXPECT_EQ(check.OperationType, sotIsExactly);
  EXPECT_EQ(check.Criteria1, Flag(true));
  EXPECT_TRUE(check.Criteria2.IsNull());
  EXPECT_TRUE(check.RuleLocked);
  ASSERT_EQ(check.OrList().size(), 1u);
  EXPECT_EQ(check.OrList()[0]->Criteria1, Flag(false));

  // An empty Data1 on a date criterion becomes null, while "N" stays text. RuleLocked="Yes" does
  // not count as true.
  const TSearchCriteriaObj date = Only(
      R"(<SearchItems Version="3"><SearchItem KavlinSearchType="KavlinSearchDate" SearchOperation="sotIsBetween" )"
      R"(Data1="" Data2="N" RuleLocked="Yes" FieldName="d" SecondaryField="e"/></SearchItems>)");
  EXPECT_TRUE(date.Criteria1.IsNull());
  EXPECT_EQ(date.Criteria2, Text("N"));
  EXPECT_FALSE(date.RuleLocked);
  EXPECT_EQ(date.SecondaryField, "e");
}

TEST(CriteriaXmlRead, FindsTheSearchElementAndReadsTheHeader) {
  // Further down the document, in document order; child names without case.
  TSearchCriteriaList list;
  // The nested element wins because it comes first in document order; the later one beside Box
  // would have given no groups. Junk is skipped, while the empty SearchGroup counts, which makes
  // two groups.
  list.LoadFromXMLString(R"(<Filter><Other/><Box><SearchItems MatchType="ANY" Version="4">)"
                         R"(<searchgroup MatchType="any"><SEARCHITEM FieldName="a" SearchOperation="sotIsExactly"/>)"
                         R"(</searchgroup><Junk/><SearchGroup/></SearchItems></Box><SearchItems Version="4"/></Filter>)");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.MatchType, mtAnyCriteria);
  EXPECT_EQ(list.Items(0)->MatchType, mtAnyCriteria);
  EXPECT_EQ(Crit(*list.Items(0), 0).PrimaryField, "a");

  // Version 0 or lower clears and loads nothing.
  TEvents events;
  events.Attach(list);
  // The header is still read, so MatchType goes back from any to all even though the item is
  // ignored.
  list.LoadFromXMLString(R"(<SearchItems Version="0" MatchType="All"><SearchItem/></SearchItems>)");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.MatchType, mtAllCriteria);
  EXPECT_EQ(events.End, 1);

  // Nothing named exactly SearchItems: both events, nothing changed.
  list.NewSearchGroup();
  // The search element's own name must match in case, unlike its children's. The group added just
  // before is therefore still the only one, while two would show that the element had been read.
  list.LoadFromXMLString(R"(<searchitems Version="4"><SearchGroup/><SearchGroup/></searchitems>)");
  EXPECT_EQ(list.Count(), 1);
  // The Version 0 load raised the first pair of events and this load the second.
  EXPECT_EQ(events.Begin, 2);
  EXPECT_EQ(events.End, 2);

  // An empty text does nothing at all.
  list.LoadFromXMLString("");
  EXPECT_EQ(events.Begin, 2);
}

TEST(CriteriaXmlRead, FailedLoadsLeaveListAndEventsUntouched) {
  // Version must be a whole number that fits the integer type, so "four", "4.0" and 99999999999
  // all fail. The text with 2023-02-30 has a valid group in front of the bad one, which would show
  // up if groups were added to the list while reading.
  const char* texts[] = {
      R"(<SearchItems Version="four"><SearchGroup/></SearchItems>)",
      R"(<SearchItems Version="4.0"/>)",
      R"(<SearchItems Version="99999999999"/>)",
      R"(<SearchItems Version="4"><SearchGroup/><SearchGroup><SearchItem KavlinSearchType="KavlinSearchDate" )"
      R"(SearchOperation="sotIsBefore" Data1="2023-02-30"/></SearchGroup></SearchItems>)",
      R"(<SearchItems><SearchItem FilterType="Date-IsBefore" FirstDate="tomorrow"/></SearchItems>)",
      "<SearchItems",
      "not xml at all",
      "<!-- only a comment -->",
  };
  for (const char* text : texts) {
    TSearchCriteriaList list;
    AddCriteria(*list.NewSearchGroup(), "kept", KavlinSearchText, sotIsExactly, Text("1"));
    // Remembered so that the check below can tell the untouched group from an equal one built
    // again.
    TSearchGroupObj* before = list.Items(0);
    TEvents events;
    events.Attach(list);
    // The type of exception is left open, as the texts fail for different reasons: malformed XML,
    // a bad version or a bad date.
    EXPECT_ANY_THROW(list.LoadFromXMLString(text)) << text;
    ASSERT_EQ(list.Count(), 1) << text;
    EXPECT_EQ(list.Items(0), before);
    // Begin must not have been raised either, so the event may be sent only once the text has been
    // read without error.
    EXPECT_EQ(events.Begin, 0) << text;
    EXPECT_EQ(events.End, 0);
  }
}

TEST(CriteriaXmlRead, NestingIsCappedAndEntitiesStayUnresolved) {
  // Builds a version 4 text with one criterion inside the given number of groups: nested(2) has
  // two SearchGroup start tags, the item, and two end tags.
  auto nested = [](int levels) {
    std::string xml = R"(<SearchItems Version="4">)";
    for (int i = 0; i < levels; ++i) xml += "<SearchGroup>";
    xml += R"(<SearchItem FieldName="deep"/>)";
    for (int i = 0; i < levels; ++i) xml += "</SearchGroup>";
    return xml + "</SearchItems>";
  };
  TSearchCriteriaList list;
  // The limit itself is still allowed; one level more is refused.
  list.LoadFromXMLString(nested(MaxSearchGroupDepth));
  EXPECT_EQ(list.ActualCriteriaCount(), 1);
  EXPECT_THROW(list.LoadFromXMLString(nested(MaxSearchGroupDepth + 1)), ESearchCriteriaError);
  // Far beyond the limit, the load must end in the same exception and not exhaust the stack
  // through recursion.
  EXPECT_THROW(list.LoadFromXMLString(nested(200000)), ESearchCriteriaError);
  // Still the criterion from the load at the limit, since the two refused loads changed nothing.
  EXPECT_EQ(list.ActualCriteriaCount(), 1);

  // The entity declared in the DOCTYPE is not expanded: the field name keeps the literal
  // characters &xxe; and no file content enters the list.
  list.LoadFromXMLString(R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>)"
                         R"(<SearchItems Version="4"><SearchGroup><SearchItem FieldName="&xxe;"/></SearchGroup>)"
                         R"(</SearchItems>)");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(Crit(*list.Items(0), 0).PrimaryField, "&xxe;");
}

// The text writer and the document writer must give the same bytes for any content, escapes
// included: every byte value in names and values, empty and nested groups, nameless criteria.
TEST(CriteriaXmlWrite, TextEqualsTheDocumentsOwnSave) {
  // Holds the bytes 1 to 255, thus the control characters, the characters that need escaping, and
  // high bytes that do not form valid UTF-8 in this order. Zero is left out and tested separately
  // below.
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  TSearchCriteriaList list;
  list.MatchType = mtAnyCriteria;
  // Stays empty, to compare how both writers close an element without children.
  list.NewSearchGroup();
  TSearchGroupObj* g = list.NewSearchGroup();
  g->MatchType = mtAnyCriteria;
  AddCriteria(*g, every, KavlinSearchText, sotContains, Text(every), Text("x" + every));
  AddCriteria(*g, "", KavlinSearchText, sotContains, Text("dropped"));
  // The first of the two nested groups holds nothing but the second. The .5 in 45000.5 is half a
  // day, so the date has a time part that both writers must treat alike.
  TSearchCriteriaObj* c = AddCriteria(*g->NewSearchGroup()->NewSearchGroup(), "d", KavlinSearchDate, sotIsBetween,
                                      TSearchValue::FromDateTime(45000.5), Text("+1 M"));
  // The length of 8 keeps the zero byte and the letters after it in the string; without it the
  // literal would end at "cut". Both writers have to treat the part from the zero byte on in the
  // same way.
  c->SecondaryField = std::string("cut\0here", 8);
  // An alternative with neither value set, so that an element without data is compared too.
  c->NewOrItem();
  c->NewOrItem()->Criteria2 = Text("a\"b'c<d>e&f");
  AddCriteria(*g, "k", KavlinSearchCheck, sotIsExactly, Flag(true))->CheckBitPos = 3;

  pugi::xml_document doc;
  // The declaration is built by hand with the attributes in the order of kDecl, because pugixml's
  // automatic one would lack the encoding.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  list.SaveToXML(doc);
  // Collects the output in a string. pugixml may call write several times with pieces of the text,
  // so each piece is appended.
  struct TWriter : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
  } writer;
  // format_raw leaves out indentation and line breaks. format_no_declaration only stops pugixml
  // from adding a declaration of its own; the node appended above is still written.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  EXPECT_EQ(list.SaveToXMLString(), writer.Text);
}
