/*
 * Checks the SQL text that a search list generates for criteria of different search types,
 * comparing strings down to the spacing. The fixture builds a field list and a search list with
 * one group; a test adds a criterion to that group, renders the whole list and strips the group's
 * brackets. Most tests are tables whose loops remove each criterion again, so that the next row
 * starts from an empty group. Later tests cover field names, the joining of groups, rendering by
 * field name fragment, and editors that post their value first.
 */
#include <gtest/gtest.h>

#include "SearchTestSupport.h"

namespace {

// The fields every case may name; "r.other" and "r.due2" are fields G may match.
struct TSqlFixture : ::testing::Test {
  TSearchFieldList Fields;
  TSearchCriteriaList List;
  // Borrowed from List, which creates it in the constructor; the tests add to it and remove from
  // it but do not delete it.
  TSearchGroupObj* Group;

  // Registers the plain fields first and then the calculated one, because a criterion that names a
  // field outside this list renders as an error.
  TSqlFixture() {
    for (const char* name : {"F", "r.other", "r.due2", "r.notes"}) Fields.NewField()->FieldName = name;
    TSearchFieldObject* calc = Fields.NewField();
    calc->FieldName = "calc";
    calc->CalculatedField = true;
    calc->CalculationSQL = "(a.x + 1)";
    // Pins the current day so that relative dates have fixed results: "Now" gives 2024-01-31, and
    // "+1 M" gives 2024-02-29, since the day is cut back to the end of a leap year's February.
    List.Today = [] { return Date("2024-01-31"); };
    Group = List.NewSearchGroup();
  }

  // The text of a search of one group holding one criterion; "ERROR" when Error came back.
  std::string Render(TSearchCriteriaObj*, bool excludeBlankDates = false) {
    // The criterion passed in is not read, as the whole List is rendered. The result therefore
    // belongs to that criterion only while it is the sole one in Group.
    std::string text;
    bool error = false;
    List.GenerateSQL(Fields, text, error, excludeBlankDates);
    if (error) {
      // A failed search must leave no partial text behind, and AsSQL, which has no error flag to
      // return, must give an empty string for it as well.
      EXPECT_EQ(text, "");
      EXPECT_EQ(List.AsSQL(Fields), "");
      return "ERROR";
    }
    // An empty result has no brackets, so it has to leave before front() and the substr below,
    // which need at least two characters.
    if (text.empty()) return text;
    // One group around one condition.
    EXPECT_EQ(text.front(), '(');
    // Drops the group's own pair of brackets: "(F = 12)" becomes "F = 12".
    return text.substr(1, text.size() - 2);
  }

  TSearchCriteriaObj* New(TKavlinSearchType type, TSearchOpType op, TSearchValue v1 = {}, TSearchValue v2 = {}) {
    return AddCriteria(*Group, "F", type, op, std::move(v1), std::move(v2));
  }
};

// One row of a table. A null V1 or V2 becomes a null search value, while "" becomes an empty text;
// the two are separate cases.
struct TCase {
  TSearchOpType Op;
  const char* V1;
  const char* V2;
  const char* Expected;
};

}  // namespace

TEST_F(TSqlFixture, TextFamily) {
  // A quote in a value is doubled, so O'Neil becomes 'O''Neil', while % and _ go into a LIKE
  // pattern unchanged. An empty or null value takes the same form as the blank operators. An
  // operator outside the family, such as sotIsLessThan, gives empty text and no error.
  const TCase cases[] = {
      {sotIsExactly, "O'Neil", nullptr, "COALESCE (F,'') = 'O''Neil'"},
      {sotIsExactly, "", nullptr, "COALESCE(F, '') = ''"},
      {sotIsNot, "a", nullptr, "COALESCE (F,'') <> 'a'"},
      {sotIsNot, nullptr, nullptr, "COALESCE(F, '') <> ''"},
      {sotIsBlank, "x", nullptr, "COALESCE(F, '') = ''"},
      {sotIsNotBlank, nullptr, nullptr, "COALESCE(F, '') <> ''"},
      {sotContains, "50%_", nullptr, "COALESCE (F,'') LIKE '%50%_%'"},
      {sotDoesntContain, "x", nullptr, "COALESCE (F,'') NOT LIKE '%x%'"},
      {sotSatrtsWith, "x", nullptr, "F LIKE 'x%'"},
      {sotEndsWith, "x", nullptr, "F LIKE '%x'"},
      {sotDoesntStartWith, "x", nullptr, "F NOT LIKE 'x%'"},
      {sotDoesntEndWith, "'", nullptr, "F NOT LIKE '%'''"},
      {sotMatchesField, "r.other", nullptr, "COALESCE(F, '') = COALESCE(r.other, '')"},
      {sotDoesntMatchField, "r.other", nullptr, "COALESCE(F, '') <> COALESCE(r.other, '')"},
      {sotMatchesField, "r.other; DROP TABLE x", nullptr, "ERROR"},
      {sotMatchesField, "calc", nullptr, "COALESCE(F, '') = COALESCE(calc, '')"},
      {sotMatchesField, "(a.x + 1)", nullptr, "ERROR"},  // G is a field's name only
      {sotIsLessThan, "1", nullptr, ""},
  };
  for (const TCase& c : cases) {
    TSearchCriteriaObj* crit = New(KavlinSearchText, c.Op, c.V1 ? Text(c.V1) : TSearchValue());
    EXPECT_EQ(Render(crit), c.Expected) << SearchOpTypeName(c.Op);
    // Without this removal the next row's text would hold both conditions with a joiner between
    // them.
    Group->RemoveCriteria(crit);
  }
}

TEST_F(TSqlFixture, MemoFieldsCompareWithLike) {
  // A memo field swaps = and <> for like and not like, in the blank operators too. The exception
  // is sotIsExactly with a null value, which keeps the = form.
  const TCase cases[] = {
      {sotIsExactly, "a", nullptr, "COALESCE (F,'') like 'a'"},
      {sotIsNot, "a", nullptr, "COALESCE (F,'') not like 'a'"},
      {sotIsBlank, nullptr, nullptr, "COALESCE(F, '') like ''"},
      {sotIsNotBlank, nullptr, nullptr, "COALESCE(F, '') not like ''"},
      {sotIsExactly, nullptr, nullptr, "COALESCE(F, '') = ''"},
  };
  for (const TCase& c : cases) {
    TSearchCriteriaObj* crit = New(KavlinSearchPickList, c.Op, c.V1 ? Text(c.V1) : TSearchValue());
    crit->IsMemoField = true;
    EXPECT_EQ(Render(crit), c.Expected);
    Group->RemoveCriteria(crit);
  }
}

TEST_F(TSqlFixture, NumericAndFrequencyFamilies) {
  // Numbers enter the SQL without quotes, so the whole text must be a number: an optional minus,
  // digits and at most one point. "3." and ".5" pass and are written as typed; "+1", "-" and
  // "1.2.3" are errors. sotIsBetween needs both values, while the blank operators need none.
  const TCase numeric[] = {
      {sotIsExactly, "12", nullptr, "F = 12"},
      {sotIsExactly, "", nullptr, "ERROR"},
      {sotIsExactly, nullptr, nullptr, "ERROR"},
      {sotIsExactly, "12 OR 1=1", nullptr, "ERROR"},
      {sotIsExactly, "1.2.3", nullptr, "ERROR"},
      {sotIsExactly, "-", nullptr, "ERROR"},
      {sotIsExactly, "+1", nullptr, "ERROR"},
      {sotIsNot, "-0.5", nullptr, "F <> -0.5"},
      {sotIsLessThan, "3.", nullptr, "F < 3."},
      {sotIsGreaterThan, ".5", nullptr, "F > .5"},
      {sotLessThanEqual, "1", nullptr, "F <= 1"},
      {sotGreaterThanEqual, "1", nullptr, "F >= 1"},
      {sotIsBetween, "5", "9", "F BETWEEN 5 AND 9"},
      {sotIsBetween, "5", nullptr, "ERROR"},
      {sotIsBlank, nullptr, nullptr, "F IS NULL"},
      {sotIsNotBlank, nullptr, nullptr, "F IS NOT NULL"},
      {sotMatchesField, "r.other", nullptr, "F = r.other"},
      {sotDoesntMatchField, "r.other", nullptr, "F <> r.other"},
      {sotDoesntMatchField, "nowhere", nullptr, "ERROR"},
  };
  for (const TCase& c : numeric) {
    TSearchCriteriaObj* crit =
        New(KavlinSearchNumeric, c.Op, c.V1 ? Text(c.V1) : TSearchValue(), c.V2 ? Text(c.V2) : TSearchValue());
    // V1 is null in some rows; gtest prints a null pointer in a message as (null).
    EXPECT_EQ(Render(crit), c.Expected) << c.V1;
    Group->RemoveCriteria(crit);
  }
  // Both sides of a comparison go through the function, so it is the converted values that are
  // compared. The blank test uses the bare field. The value is quoted here, yet "6'" is an error
  // and not a doubled quote as in the text family.
  const TCase frequency[] = {
      {sotIsExactly, "6", nullptr, "dbo.FrequencyAsDays(F) = dbo.FrequencyAsDays('6')"},
      {sotIsLessThan, "6", nullptr, "dbo.FrequencyAsDays(F) < dbo.FrequencyAsDays('6')"},
      {sotIsBetween, "1", "2",
       "dbo.FrequencyAsDays(F) BETWEEN dbo.FrequencyAsDays('1') AND dbo.FrequencyAsDays('2')"},
      {sotIsBlank, nullptr, nullptr, "F IS NULL"},
      {sotMatchesField, "r.other", nullptr, "dbo.FrequencyAsDays(F) = dbo.FrequencyAsDays(r.other)"},
      {sotIsExactly, "6'", nullptr, "ERROR"},
  };
  for (const TCase& c : frequency) {
    TSearchCriteriaObj* crit =
        New(KavlinSearchFrequency, c.Op, c.V1 ? Text(c.V1) : TSearchValue(), c.V2 ? Text(c.V2) : TSearchValue());
    EXPECT_EQ(Render(crit), c.Expected) << c.V1;
    Group->RemoveCriteria(crit);
  }
}

TEST_F(TSqlFixture, AlternativesJoinWithOr) {
  TSearchCriteriaObj* crit = New(KavlinSearchNumeric, sotIsBetween, Text("5"), Text("9"));
  // An alternative carries values only; field and operator come from its criterion. The conditions
  // are joined with OR inside brackets of their own, which keeps them together when the group
  // joins further criteria with AND.
  TSearchCriteriaOrObj* alt = crit->NewOrItem();
  alt->Criteria1 = Text("20");
  alt->Criteria2 = Text("30");
  EXPECT_EQ(Render(crit), "(F BETWEEN 5 AND 9 OR F BETWEEN 20 AND 30)");
  // One unusable value in an alternative fails the whole search, although the criterion's own
  // range 5 to 9 is still valid.
  alt->Criteria2 = Text("x");
  EXPECT_EQ(Render(crit), "ERROR");
  Group->RemoveCriteria(crit);
  // An operator the family does not render keeps the separators.
  crit = New(KavlinSearchNumeric, sotContains, Text("1"));
  crit->NewOrItem();
  // The outer brackets are the group's and the inner ones the alternatives', with an empty
  // condition on each side of OR.
  EXPECT_EQ(List.AsSQL(Fields), "(( OR ))");
}

TEST_F(TSqlFixture, DateFamily) {
  // Each row holds two texts, for excludeBlankDates off and on. With it on, the comparisons use
  // the bare field, and as a comparison with NULL is not true in SQL, rows without a date drop
  // out. The time of day is cut off, a null value renders as day zero, 1899-12-30, and 1753-01-01
  // is the earliest day accepted. sotIsBlank does not look at its value, so 1700-01-01 does no
  // harm there.
  struct {
    TSearchOpType Op;
    TSearchValue V1, V2;
    const char* Included;
    const char* Excluded;
  } cases[] = {
      {sotIsExactly, When("2023-10-05"), {}, "COALESCE(F,'') = '2023-10-05'", "F= '2023-10-05'"},
      {sotIsNot, When("2023-10-05T23:59:59"), {}, "COALESCE(F,'') <> '2023-10-05'", "F<> '2023-10-05'"},
      {sotIsBefore, When("1753-01-01"), {}, "COALESCE(F,'') < '1753-01-01'", "F < '1753-01-01'"},
      {sotIsAfter, Text("+1 M"), {}, "COALESCE(F,'') > '2024-02-29'", "F> '2024-02-29'"},
      {sotIsOnOrBefore, {}, {}, "COALESCE(F,'') <= '1899-12-30'", "F<= '1899-12-30'"},
      {sorIsOnOrAfter, Text("Now"), {}, "COALESCE(F,'') >= '2024-01-31'", "F>= '2024-01-31'"},
      {sotIsBetween, When("2023-10-05"), Text("+1 M"), "COALESCE(F,'') BETWEEN '2023-10-05' AND '2024-02-29'",
       "F BETWEEN '2023-10-05' AND '2024-02-29'"},
      {sotIsBlank, When("1700-01-01"), {}, "F IS NULL", "F IS NULL"},
      {sotIsNotBlank, {}, {}, "F IS NOT NULL", "F IS NOT NULL"},
      {sotMatchesField, Text("r.due2"), {}, "COALESCE(F, '') = COALESCE(r.due2, '')",
       "COALESCE(F, '') = COALESCE(r.due2, '')"},
      {sotDoesntMatchField, Text("r.due2"), {}, "COALESCE(F, '') <> COALESCE(r.due2, '')",
       "COALESCE(F, '') <> COALESCE(r.due2, '')"},
      {sotIsBefore, When("1700-01-01"), {}, "ERROR", "ERROR"},
      {sotIsBefore, When("1752-12-31"), {}, "ERROR", "ERROR"},
      {sotIsBetween, When("2023-10-05"), When("1700-01-01"), "ERROR", "ERROR"},
      {sotIsBefore, Text("+x D"), {}, "ERROR", "ERROR"},
      {sotIsBefore, Text("+99999 Y"), {}, "ERROR", "ERROR"},
      {sotIsBefore, TSearchValue::FromDateTime(1e300), {}, "ERROR", "ERROR"},
      {sotContains, Text("x"), {}, "", ""},
  };
  for (const auto& c : cases) {
    TSearchCriteriaObj* crit = New(KavlinSearchDate, c.Op, c.V1, c.V2);
    EXPECT_EQ(Render(crit, false), c.Included) << SearchOpTypeName(c.Op);
    EXPECT_EQ(Render(crit, true), c.Excluded) << SearchOpTypeName(c.Op);
    Group->RemoveCriteria(crit);
  }
}

TEST_F(TSqlFixture, CheckFamily) {
  // Bit -1 compares the whole field with 1 or 0. Bits 1 to 32 test a single bit with the mask
  // 2^(Bit-1), so 3 gives 4, and 32 gives -2147483648, the sign bit of a 32-bit integer. Other
  // positions are errors, as is a value that is null or cannot be read as a flag.
  struct {
    int Bit;
    TSearchValue Value;
    TSearchOpType Op;
    const char* Expected;
  } cases[] = {
      {-1, Flag(true), sotIsExactly, "COALESCE(F, 0) = 1"},
      {-1, Flag(false), sotIsExactly, "COALESCE(F, 0) = 0"},
      {1, Flag(true), sotIsExactly, "(COALESCE(F, 0) & 1 <> 0)"},
      {3, Flag(true), sotIsExactly, "(COALESCE(F, 0) & 4 <> 0)"},
      {3, Flag(false), sotIsExactly, "(COALESCE(F, 0) & 4 = 0)"},
      {32, Flag(true), sotIsExactly, "(COALESCE(F, 0) & -2147483648 <> 0)"},
      {3, Text("1"), sotIsExactly, "(COALESCE(F, 0) & 4 <> 0)"},
      {33, Flag(true), sotIsExactly, "ERROR"},
      {0, Flag(true), sotIsExactly, "ERROR"},
      {-2, Flag(true), sotIsExactly, "ERROR"},
      {-1, TSearchValue(), sotIsExactly, "ERROR"},
      {-1, Text("maybe"), sotIsExactly, "ERROR"},
  };
  for (const auto& c : cases) {
    TSearchCriteriaObj* crit = New(KavlinSearchCheck, c.Op, c.Value);
    crit->CheckBitPos = c.Bit;
    crit->NewOrItem()->Criteria1 = Flag(false);  // alternatives are not used
    EXPECT_EQ(Render(crit), c.Expected) << c.Bit;
    Group->RemoveCriteria(crit);
  }
  TSearchCriteriaObj* crit = New(KavlinSearchCheck, sotIsNot, Flag(true));
  EXPECT_EQ(List.AsSQL(Fields), "");
  Group->RemoveCriteria(crit);
}

TEST_F(TSqlFixture, FieldsMustBeNamesOfTheList) {
  TSearchCriteriaObj* crit = New(KavlinSearchText, sotIsExactly, Text("x"));
  // The name is compared as a whole with the field list, so a text that merely begins with a known
  // field is refused.
  crit->PrimaryField = "F; DELETE FROM reports";
  EXPECT_EQ(Render(crit), "ERROR");
  crit->PrimaryField = "f";  // case counts
  EXPECT_EQ(Render(crit), "ERROR");
  crit->PrimaryField = "calc";
  // The secondary expression takes the place of the primary field in the SQL. A calculated field's
  // SQL is accepted here, though the same text is an error as the field to match in the text
  // family.
  crit->SecondaryField = "(a.x + 1)";  // a field's secondary expression
  EXPECT_EQ(Render(crit), "COALESCE ((a.x + 1),'') = 'x'");
  crit->SearchType = KavlinSearchGuid;  // no family: nothing
  EXPECT_EQ(List.AsSQL(Fields), "");
}

TEST_F(TSqlFixture, GroupsAndSearchJoin) {
  // Empty criteria render nothing and are skipped without a joiner.
  Group->NewCriteria();
  AddCriteria(*Group, "F", KavlinSearchText, sotIsExactly, Text("a"));
  Group->NewCriteria();
  AddCriteria(*Group, "r.other", KavlinSearchNumeric, sotIsExactly, Text("1"));
  TSearchGroupObj* nested = Group->NewSearchGroup();
  // Changes the joiner inside the nested group alone; the criteria around it stay joined with AND.
  nested->MatchType = mtAnyCriteria;
  AddCriteria(*nested, "r.notes", KavlinSearchText, sotContains, Text("x"));
  AddCriteria(*nested, "r.notes", KavlinSearchText, sotContains, Text("y"));
  List.NewSearchGroup()->NewCriteria();  // renders nothing: skipped
  AddCriteria(*List.NewSearchGroup(), "F", KavlinSearchText, sotIsBlank);
  // A nested group starts on a new line after the joiner, hence " AND \r\n(", while top-level
  // groups have the line break before the joiner, as in ")\r\nAND (".
  EXPECT_EQ(List.AsSQL(Fields),
            "(COALESCE (F,'') = 'a' AND r.other = 1 AND \r\n(COALESCE (r.notes,'') LIKE '%x%' OR "
            "COALESCE (r.notes,'') LIKE '%y%'))\r\nAND (COALESCE(F, '') = '')");
  // The list's match type joins the top-level groups and leaves the joiners within them as they
  // are.
  List.MatchType = mtAnyCriteria;
  std::string text;
  // Starts as true to show that a successful call resets the flag.
  bool error = true;
  List.GenerateSQL(Fields, text, error, false);
  EXPECT_FALSE(error);
  EXPECT_NE(text.find(")\r\nOR (COALESCE(F, '') = '')"), std::string::npos);

  // The second form renders only criteria whose FieldName holds a fragment.
  List.GenerateSQL(Fields, text, error, false, {"notes"});
  EXPECT_EQ(text, "(\r\n(COALESCE (r.notes,'') LIKE '%x%' OR COALESCE (r.notes,'') LIKE '%y%'))");
  // With no fragments no criterion matches, which gives an empty text but not an error.
  List.GenerateSQL(Fields, text, error, false, {});
  EXPECT_EQ(text, "");
  EXPECT_FALSE(error);

  // An error anywhere empties everything.
  AddCriteria(*nested, "r.other", KavlinSearchNumeric, sotIsExactly, Text("x"));
  List.GenerateSQL(Fields, text, error, false);
  EXPECT_TRUE(error);
  EXPECT_EQ(text, "");
}

TEST_F(TSqlFixture, EditorsPostBeforeRendering) {
  // Created without a value, so the text 'typed' can reach the SQL only if rendering lets the
  // editor post first.
  TSearchCriteriaObj* crit = New(KavlinSearchText, sotIsExactly);
  TFakeEditor<TSearchCriteriaObj> editor(crit);
  editor.Post = [](TSearchCriteriaObj& c) { c.Criteria1 = Text("typed"); };
  crit->SetEditor(&editor);
  EXPECT_EQ(Render(crit), "COALESCE (F,'') = 'typed'");
}
