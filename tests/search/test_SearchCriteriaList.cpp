/*
 * Checks the search criteria tree and the date helpers it relies on. A list owns groups, a group
 * owns criteria and further groups, and a criterion owns its alternatives; the model tests cover
 * defaults, counting, removal, cloning, locking and copying between lists. Editors hold input not
 * yet in the model, so a clone has to collect it before copying. The date tests use a fixed today,
 * which keeps their results independent of the clock.
 */
#include <gtest/gtest.h>

#include "SearchTestSupport.h"

TEST(SearchCriteriaModel, NewNodesHaveTheirDefaults) {
  TSearchCriteriaObj crit;
  EXPECT_EQ(crit.ObjectType(), sTypeCriteria);
  // -1 stands for "no bit position", since 0 would be a valid one.
  EXPECT_EQ(crit.CheckBitPos, -1);
  EXPECT_EQ(crit.SearchType, KavlinSearchNone);
  EXPECT_EQ(crit.OperationType, sotNone);
  EXPECT_TRUE(crit.Criteria1.IsNull());
  EXPECT_TRUE(crit.Criteria2.IsNull());
  EXPECT_TRUE(crit.OrList().empty());
  EXPECT_EQ(crit.Editor(), nullptr);
  TSearchGroupObj group;
  EXPECT_EQ(group.ObjectType(), sTypeGroup);
  EXPECT_EQ(group.MatchType, mtAllCriteria);
  TSearchCriteriaList list;
  EXPECT_EQ(list.MatchType, mtAllCriteria);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SearchCriteriaModel, FieldNamePrefersTheSecondaryField) {
  TSearchCriteriaObj crit;
  crit.PrimaryField = "A";
  crit.SecondaryField = "B";
  // The secondary field wins whenever it is set; the primary one is the fallback for an empty
  // secondary name.
  EXPECT_EQ(crit.FieldName(), "B");
  crit.SecondaryField.clear();
  EXPECT_EQ(crit.FieldName(), "A");
}

TEST(SearchCriteriaModel, ValueTextForms) {
  EXPECT_EQ(TSearchValue().AsText(), "");
  EXPECT_EQ(Text("O'Neil").AsText(), "O'Neil");
  EXPECT_EQ(When("2023-10-05").AsText(), "2023-10-05");
  // The time part appears just when there is one, so a plain day and a day with a time have
  // different text forms.
  EXPECT_EQ(When("2023-10-05T08:15:00").AsText(), "2023-10-05T08:15:00");
  EXPECT_EQ(Flag(true).AsText(), "True");
  EXPECT_EQ(TSearchValue::FromNumber(12).AsText(), "12");
  EXPECT_EQ(TSearchValue::FromNumber(-2.5).AsText(), "-2.5");
  EXPECT_EQ(Text("TRUE").AsBoolean(), true);
  EXPECT_EQ(Text("0").AsBoolean(), false);
  // A text that is no boolean gives no value instead of false, so callers can tell "unknown" from
  // "no". Null behaves the same way.
  EXPECT_EQ(Text("yes").AsBoolean(), std::nullopt);
  EXPECT_EQ(TSearchValue().AsBoolean(), std::nullopt);
}

TEST(SearchCriteriaModel, ActualCriteriaCountCountsFilledCriteriaAtEveryDepth) {
  TSearchCriteriaList list;
  TSearchGroupObj* group = list.NewSearchGroup();
  group->NewCriteria();  // empty: not counted
  AddCriteria(*group, "a", KavlinSearchText, sotIsExactly);
  TSearchGroupObj* nested = group->NewSearchGroup();
  AddCriteria(*nested, "b", KavlinSearchText, sotIsExactly);
  // A secondary field alone is enough to count as filled. With "a" and "b" that makes 3, and the
  // empty criterion is left out.
  nested->NewCriteria()->SecondaryField = "c";
  EXPECT_EQ(group->ActualCriteriaCount(), 3);
  EXPECT_EQ(list.ActualCriteriaCount(), 3);
}

TEST(SearchCriteriaModel, RemoveTouchesDirectChildrenOnly) {
  TSearchGroupObj group;
  TSearchCriteriaObj* top = AddCriteria(group, "a", KavlinSearchText, sotIsExactly);
  TSearchGroupObj* nested = group.NewSearchGroup();
  TSearchCriteriaObj* deep = AddCriteria(*nested, "b", KavlinSearchText, sotIsExactly);
  // The criterion belongs to the nested group, so the outer group finds no such child and does
  // nothing. Removal does not search downwards.
  group.RemoveCriteria(deep);
  EXPECT_EQ(group.ChildList().size(), 2u);
  EXPECT_EQ(nested->ChildList().size(), 1u);
  // Null matches no child and is ignored.
  group.RemoveGroup(nullptr);
  EXPECT_EQ(group.ChildList().size(), 2u);
  group.RemoveCriteria(top);
  ASSERT_EQ(group.ChildList().size(), 1u);
  // Removing the group also ends the life of the criterion inside it, so nested and deep must not
  // be used from here on.
  group.RemoveGroup(nested);
  EXPECT_TRUE(group.ChildList().empty());

  TSearchCriteriaObj crit;
  TSearchCriteriaOrObj* alt = crit.NewOrItem();
  TSearchCriteriaOrObj stranger;
  // An alternative that belongs to no list is compared by address and left alone, which matters
  // here because it lives on the stack.
  crit.RemoveOrItem(&stranger);
  EXPECT_EQ(crit.OrList().size(), 1u);
  crit.RemoveOrItem(alt);
  EXPECT_TRUE(crit.OrList().empty());
}

TEST(SearchCriteriaModel, ResetKeepsTheEditor) {
  TSearchCriteriaObj crit;
  TFakeEditor<TSearchCriteriaObj> editor(&crit);
  crit.SetEditor(&editor);
  crit.PrimaryField = "a";
  crit.RuleLocked = true;
  crit.CheckBitPos = 3;
  crit.Criteria1 = Text("x");
  crit.NewOrItem();
  // Reset returns the data to its defaults, including -1 for the bit position, but the link to the
  // editor is not data and stays.
  crit.Reset();
  EXPECT_EQ(crit.Editor(), &editor);
  EXPECT_TRUE(crit.PrimaryField.empty());
  EXPECT_FALSE(crit.RuleLocked);
  EXPECT_EQ(crit.CheckBitPos, -1);
  EXPECT_TRUE(crit.Criteria1.IsNull());
  EXPECT_TRUE(crit.OrList().empty());
}

TEST(SearchCriteriaModel, NodeWithoutEditorKeepsItsValues) {
  TSearchCriteriaObj crit;
  crit.Criteria1 = Text("kept");
  // Without an editor there is nothing to post, so the call must not blank the stored value.
  crit.UpdateValuesFromEditors();
  EXPECT_EQ(crit.Criteria1, Text("kept"));
}

TEST(SearchCriteriaModel, NewClonePostsEditorValuesFirstAndCopiesDeeply) {
  TSearchGroupObj group;
  group.MatchType = mtAnyCriteria;
  TSearchCriteriaObj* crit = AddCriteria(group, "r.site", KavlinSearchText, sotContains, Text("old"));
  crit->SecondaryField = "s";
  crit->IsMemoField = true;
  crit->CheckBitPos = 7;
  crit->RuleLocked = true;
  crit->NewOrItem()->Criteria1 = Text("alt");
  TSearchGroupObj* nested = group.NewSearchGroup();
  AddCriteria(*nested, "n", KavlinSearchDate, sotIsBefore, When("2024-02-29"));

  TFakeEditor<TSearchCriteriaObj> rowEditor(crit);
  rowEditor.Post = [](TSearchCriteriaObj& c) { c.Criteria1 = Text("typed"); };
  crit->SetEditor(&rowEditor);
  TFakeEditor<TSearchGroupObj> groupEditor(&group);
  // The model says Any while the editor holds All. The clone must show All, which proves that the
  // group posts its own editor as well as those of its children.
  groupEditor.Post = [](TSearchGroupObj& g) { g.MatchType = mtAllCriteria; };
  group.SetEditor(&groupEditor);

  auto clone = group.NewClone();
  // One post per editor: a second one would mean that the tree is walked more than once for a
  // single clone.
  EXPECT_EQ(groupEditor.Posts, 1);
  EXPECT_EQ(rowEditor.Posts, 1);
  EXPECT_EQ(clone->MatchType, mtAllCriteria);
  // The clone gets the posted values but not the editors, which remain tied to the source nodes.
  EXPECT_EQ(clone->Editor(), nullptr);
  ASSERT_EQ(clone->ChildList().size(), 2u);
  auto& copy = static_cast<TSearchCriteriaObj&>(*clone->ChildList()[0]);
  EXPECT_EQ(copy.Editor(), nullptr);
  EXPECT_EQ(copy.Criteria1, Text("typed"));
  EXPECT_EQ(copy.SecondaryField, "s");
  EXPECT_TRUE(copy.IsMemoField);
  EXPECT_EQ(copy.CheckBitPos, 7);
  EXPECT_TRUE(copy.RuleLocked);
  ASSERT_EQ(copy.OrList().size(), 1u);
  // Copies, not shared: changing the source leaves the clone alone.
  crit->SetEditor(nullptr);
  crit->Criteria1 = Text("changed");
  crit->OrList()[0]->Criteria1 = Text("changed");
  EXPECT_EQ(copy.Criteria1, Text("typed"));
  EXPECT_EQ(copy.OrList()[0]->Criteria1, Text("alt"));
  auto& nestedCopy = static_cast<TSearchGroupObj&>(*clone->ChildList()[1]);
  ASSERT_EQ(nestedCopy.ChildList().size(), 1u);
  EXPECT_EQ(static_cast<TSearchCriteriaObj&>(*nestedCopy.ChildList()[0]).Criteria1, When("2024-02-29"));
}

TEST(SearchCriteriaModel, LockAndUnlockReachEveryDepth) {
  TSearchCriteriaList list;
  TSearchGroupObj* g = list.NewSearchGroup();
  TSearchCriteriaObj* a = AddCriteria(*g, "a", KavlinSearchText, sotIsExactly);
  // The second criterion sits two groups below the first, so locking just the top level or one
  // level down would be caught.
  TSearchCriteriaObj* b = AddCriteria(*g->NewSearchGroup()->NewSearchGroup(), "b", KavlinSearchText, sotIsExactly);
  list.LockDownRules();
  EXPECT_TRUE(a->RuleLocked);
  EXPECT_TRUE(b->RuleLocked);
  EXPECT_EQ(list.ActualCriteriaCount(), 2);  // locked rules stay
  list.UnLockRules();
  EXPECT_FALSE(a->RuleLocked);
  EXPECT_FALSE(b->RuleLocked);
}

TEST(SearchCriteriaModel, LoadAndSaveBetweenLists) {
  TSearchCriteriaList source;
  source.MatchType = mtAnyCriteria;
  AddCriteria(*source.NewSearchGroup(), "a", KavlinSearchText, sotIsExactly, Text("1"));
  AddCriteria(*source.NewSearchGroup(), "b", KavlinSearchText, sotIsExactly, Text("2"));

  TSearchCriteriaList target;
  std::vector<std::string> events;
  // The handlers record the group count at the time of the call. "begin 1" shows that the old
  // group is still there when loading starts, and "end 2" that both new groups are in place before
  // the end event.
  target.OnSearchLoadBegin = [&](TSearchCriteriaList* s) {
    events.push_back("begin " + std::to_string(s->Count()));
  };
  target.OnSearchLoadEnd = [&](TSearchCriteriaList* s) { events.push_back("end " + std::to_string(s->Count())); };
  target.NewSearchGroup();
  target.LoadFromCriteriaList(source);
  EXPECT_EQ(events, (std::vector<std::string>{"begin 1", "end 2"}));
  EXPECT_EQ(target.MatchType, mtAnyCriteria);
  ASSERT_EQ(target.Count(), 2);
  // Groups are cloned, so the two lists never own the same object.
  EXPECT_NE(target.Items(0), source.Items(0));

  TSearchCriteriaList saved;
  saved.NewSearchGroup();
  saved.NewSearchGroup();
  saved.NewSearchGroup();
  bool raised = false;
  saved.OnSearchLoadBegin = [&](TSearchCriteriaList*) { raised = true; };
  // Saving is not the mirror image of loading: it replaces the three groups with the two from the
  // source, but leaves the target's MatchType alone and raises no load event.
  source.SaveToCriteriaList(saved);
  EXPECT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved.MatchType, mtAllCriteria);  // not copied
  EXPECT_FALSE(raised);
}

TEST(SearchCriteriaModel, LoadingAListIntoItselfChangesNothing) {
  TSearchCriteriaList list;
  AddCriteria(*list.NewSearchGroup(), "a", KavlinSearchText, sotIsExactly, Text("1"));
  TSearchGroupObj* before = list.Items(0);
  int events = 0;
  list.OnSearchLoadBegin = [&](TSearchCriteriaList*) { ++events; };
  // Clearing the target before copying would destroy the source when both are the same list. The
  // call must leave the group at its old address and raise no event.
  list.LoadFromCriteriaList(list);
  list.SaveToCriteriaList(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), before);
  EXPECT_EQ(events, 0);
}

TEST(RelativeDate, StepsFromAFixedToday) {
  const double today = Date("2024-01-31");  // 2024 is a leap year
  // A step is a sign, a count, a space and a unit, of which the first letter counts: "+7 Days"
  // works like "+7 D". "+13 M" goes from January 2024 to February 2025 and is clamped from 31 to
  // 28. A lower-case or unknown unit, a missing unit or a missing sign gives today unchanged
  // instead of an error.
  struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"+0 D", "2024-01-31"},      {"-3 D", "2024-01-28"},      {"+1 M", "2024-02-29"},
      {"+1 m", "2024-01-31"},      {"+5", "2024-01-31"},        {"Now", "2024-01-31"},
      {"+7 Days", "2024-02-07"},   {"-1 Month", "2023-12-31"},  {"+2 W", "2024-02-14"},
      {"+1 Y", "2025-01-31"},      {"-4 Y", "2020-01-31"},      {"+13 M", "2025-02-28"},
      {"+1 X", "2024-01-31"},      {"", "2024-01-31"},          {"5 D", "2024-01-31"},
      {"+1 ", "2024-01-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToStrISO(RelativeDateToDate(c.Text, today)), c.Expected) << c.Text;
  // Today's time of day is dropped.
  EXPECT_EQ(RelativeDateToDate("+1 D", today + 0.75), Date("2024-02-01"));
}

TEST(RelativeDate, BadCountsAndOutOfRangeDatesAreConversionErrors) {
  const double today = Date("2024-01-31");
  // 2147483648 is one more than a signed 32-bit count can hold. 2147483647 still fits, but as
  // weeks it means seven times as many days, so the multiplication needs a check of its own. The
  // remaining large steps leave the years 1 to 9999: 2024 + 8000 is 10024.
  for (const char* text : {"+x D", "+ D", "+1.5 D", "+2147483648 D", "+99999999999999999999 D", "+2000000000 M",
                           "+2000000000 Y", "+2147483647 W", "-8000 Y", "+8000 Y", "-800000 D"})
    EXPECT_THROW(RelativeDateToDate(text, today), EConvertError) << text;
  // 2024 + 7975 is 9999, the last year allowed, so this step must still succeed.
  EXPECT_EQ(RelativeDateToDate("+7975 Y", today), Date("9999-01-31"));
}

TEST(ParseDateTextTest, TheStoredForms) {
  EXPECT_EQ(ParseDateText("2023-10-05"), Date("2023-10-05"));
  // The time is a fraction of a day: 14:30:15 is 52215 seconds, and 52215 / 86400 is about 0.604.
  EXPECT_DOUBLE_EQ(ParseDateText("2023-10-05T14:30:15"), Date("2023-10-05") + (14 * 3600 + 30 * 60 + 15) / 86400.0);
  // The all-zero year and an empty text both give 0.0 without an error, whereas an impossible
  // month or day throws.
  EXPECT_EQ(ParseDateText("0000-01-01"), 0.0);
  EXPECT_EQ(ParseDateText(""), 0.0);
  EXPECT_THROW(ParseDateText("2023-13-01"), EConvertError);
  EXPECT_THROW(ParseDateText("2023-02-30"), EConvertError);
  EXPECT_THROW(ParseDateText("20x3-01-01"), EConvertError);
}

TEST(IncDateMonthsTest, ClampsAtTheMonthsEnd) {
  // The day is cut to the length of the target month: January 31 plus one month is February 29 in
  // 2024 and February 28 in 2023.
  EXPECT_EQ(IncDateMonths(Date("2024-01-31"), 1), Date("2024-02-29"));
  EXPECT_EQ(IncDateMonths(Date("2023-01-31"), 1), Date("2023-02-28"));
  EXPECT_EQ(IncDateMonths(Date("2024-03-31"), -1), Date("2024-02-29"));
  // Seventeen months back from May 2024 crosses two year ends: 12 months lead to May 2023 and 5
  // more to December 2022.
  EXPECT_EQ(IncDateMonths(Date("2024-05-15"), -17), Date("2022-12-15"));
  // A step of zero is fine on the very first day, while one month back from there leaves the range
  // and throws.
  EXPECT_EQ(IncDateMonths(Date("0001-01-01"), 0), Date("0001-01-01"));
  EXPECT_THROW(IncDateMonths(Date("0001-01-01"), -1), EConvertError);
  EXPECT_THROW(IncDateMonths(Date("9999-12-01"), 1), EConvertError);
  // A value this large cannot be turned into a day number, so it has to be refused before any
  // conversion to an integer.
  EXPECT_THROW(IncDateMonths(1e300, 1), EConvertError);
}

TEST(SearchCriteriaModel, ListRemoveGroupFreesOnlyItsOwnGroups) {
  TSearchCriteriaList list;
  TSearchGroupObj* a = list.NewSearchGroup();
  TSearchGroupObj* b = list.NewSearchGroup();
  TSearchGroupObj* nested = b->NewSearchGroup();
  // This group lives on the stack, so freeing it through the list would be an error; the list has
  // to look for the pointer among its own groups first.
  TSearchGroupObj stranger;
  list.RemoveGroup(&stranger);
  list.RemoveGroup(nested);  // a nested group is not the list's
  list.RemoveGroup(nullptr);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(b->ChildList().size(), 1u);
  list.RemoveGroup(a);
  ASSERT_EQ(list.Count(), 1);
  // The remaining group moves up to index 0 but keeps its address, so pointers to it stay valid
  // after another group is removed.
  EXPECT_EQ(list.Items(0), b);
}
