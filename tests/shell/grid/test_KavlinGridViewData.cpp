/*
 * Drives the grid's view data over a small JSON source and compares the rows, groups and captions
 * it shows with fixed lists. Each test builds its own fixture, so no state carries over. The view
 * sorts, filters and groups record indexes into a tree of nodes, and the checks read texts back by
 * walking a node's row range. Node 0 is the root; while nothing is grouped its range covers all
 * shown rows. Node numbers are fetched again after a step that rebuilds the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_KavlinGridViewData.h"

namespace {

// The rows mix the cases the tests lean on: site names that differ in case, numbers inside item
// texts, an empty due date, one row with no due and one with no site. The source is declared
// before the view that points at it, so it is destroyed after the view.
struct Fixture {
  TKavlinJsonDataSource source;
  TcxKavlinGridViewData data;
  TcxKavlinGridColumn* site = nullptr;
  TcxKavlinGridColumn* item = nullptr;
  TcxKavlinGridColumn* count = nullptr;
  TcxKavlinGridColumn* due = nullptr;

  // Creation order fixes the column indexes the tests use: site 0, item 1, count 2, due 3.
  Fixture() {
    site = &Add("site", TFieldType::ftString, TValueType::vtString);
    item = &Add("item", TFieldType::ftString, TValueType::vtString);
    count = &Add("count", TFieldType::ftInteger, TValueType::vtInteger);
    due = &Add("due", TFieldType::ftDateTime, TValueType::vtDateTime);
    // The view is attached before the rows are loaded, so it has to follow a later load by itself.
    data.SetDataSource(&source);
    data.SetCompare(CompareKeysNatural);
    TJson reply = TJson::parse(R"({"rows":[
      {"site":"North","item":"Item 10","count":3,"due":"2024-05-16T09:00:00"},
      {"site":"south","item":"Item 9","count":1,"due":"2024-05-12"},
      {"site":"North","item":"item 2","count":2,"due":"2024-05-15"},
      {"site":"South","item":"Item 1","count":5,"due":""},
      {"site":"North","item":"Item 9a","count":4},
      {"item":"Lone","count":6,"due":"2024-05-14"}]})");
    source.TakeData(reply, "rows");
  }
  TcxKavlinGridColumn& Add(const char* path, TFieldType ft, TValueType vt) {
    TcxKavlinGridColumn& c = data.CreateColumn();
    c.SetBinding(std::make_unique<TKavlinJsonBinding>(path, ft));
    c.ValueType = vt;
    return c;
  }
  std::string Text(int record, const TcxKavlinGridColumn& c) const { return data.DisplayText(record, c); }
  // The rows under a node as texts of one column.
  std::vector<std::string> Rows(int node, const TcxKavlinGridColumn& c) const {
    // p is a position in the shown order, and ShownRecord turns it into the record index that
    // DisplayText takes. RowEnd is exclusive, so an empty node gives an empty list.
    std::vector<std::string> out;
    const TGridNode& n = data.Node(node);
    for (int p = n.RowBegin; p < n.RowEnd; ++p) out.push_back(Text(data.ShownRecord(p), c));
    return out;
  }
};

}  // namespace

TEST(KavlinGridViewData, SortsNaturallyAndStably) {
  Fixture f;
  EXPECT_EQ(f.data.RecordCount(), 6);
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 10", "Item 9", "item 2", "Item 1", "Item 9a", "Lone"}));
  f.data.SetSortOrder(*f.item, TSortOrder::soAscending);
  // Digits compare as numbers, so 9 comes before 10, and case is ignored, so "item 2" falls
  // between "Item 1" and "Item 9".
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 1", "item 2", "Item 9", "Item 9a", "Item 10", "Lone"}));
  f.data.SetSortOrder(*f.item, TSortOrder::soDescending);
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Lone", "Item 10", "Item 9a", "Item 9", "item 2", "Item 1"}));
  // Sorting by another column replaces the sort unless asked to keep it.
  f.data.SetSortOrder(*f.site, TSortOrder::soAscending, false);
  EXPECT_EQ(f.item->SortOrder(), TSortOrder::soNone);
  // Equal sites (North x3, south/South x2) keep the order of the source.
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Lone", "Item 10", "item 2", "Item 9a", "Item 9", "Item 1"}));
  // Clearing goes back to record order, not to the item sort that was replaced.
  f.data.ClearSorting();
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 10", "Item 9", "item 2", "Item 1", "Item 9a", "Lone"}));
}

TEST(KavlinGridViewData, GroupsWithCountsAndSortsWithinGroups) {
  Fixture f;
  // The bracket lets grouping and sorting take effect together at EndUpdate.
  f.data.BeginUpdate();
  f.data.SetGroupIndex(*f.site, 0);
  f.data.SetSortOrder(*f.count, TSortOrder::soDescending);
  f.data.EndUpdate();
  ASSERT_EQ(f.data.GroupCount(), 1);
  ASSERT_EQ(f.data.ChildCount(0), 3);  // null site, North, south (case folded)
  // Children of a node have consecutive indexes, and ascending order puts the null site first.
  const int nullGroup = f.data.Node(0).ChildBegin, north = nullGroup + 1, south = nullGroup + 2;
  EXPECT_TRUE(f.data.GroupValue(nullGroup).IsNull());
  EXPECT_EQ(f.data.GroupDisplayText(north), "North");
  EXPECT_EQ(f.data.GroupRowCount(north), 3);
  EXPECT_EQ(f.data.GroupRowCount(south), 2);
  EXPECT_TRUE(f.data.IsLeaf(north));
  // North holds records 0, 2 and 4 with counts 3, 2 and 4; the count sort orders them inside the
  // group without moving the groups.
  EXPECT_EQ(f.Rows(north, *f.count), (std::vector<std::string>{"4", "3", "2"}));
  EXPECT_EQ(f.Rows(south, *f.count), (std::vector<std::string>{"5", "1"}));

  // Descending grouping turns the groups round; a second level nests.
  f.data.SetSortOrder(*f.site, TSortOrder::soDescending);
  f.data.SetGroupIndex(*f.item, 1);
  ASSERT_EQ(f.data.GroupCount(), 2);
  // Adding the second level rebuilt the nodes, so the indexes taken above no longer apply.
  const int first = f.data.Node(0).ChildBegin;
  EXPECT_EQ(f.data.GroupDisplayText(first), "South");  // the group's first row after sorting
  EXPECT_FALSE(f.data.IsLeaf(first));
  EXPECT_EQ(f.data.ChildCount(first), 2);
  const int leaf = f.data.Node(first).ChildBegin;
  // The South group holds "Item 9" and "Item 1"; the item level is ascending, so "Item 1" leads.
  EXPECT_EQ(f.data.GroupDisplayText(leaf), "Item 1");
  EXPECT_EQ(f.data.Node(leaf).Parent, first);

  // Records are found again through the tree.
  int node = -1, row = -1;
  // Record 4 is the North row "Item 9a". LocateRecord returns its leaf node and a row offset
  // inside that leaf, hence the RowBegin added below.
  ASSERT_TRUE(f.data.LocateRecord(4, node, row));
  EXPECT_EQ(f.Text(f.data.ShownRecord(f.data.Node(node).RowBegin + row), *f.item), "Item 9a");
  // With two levels the leaf is at level 1, so its level 0 ancestor is its direct parent.
  EXPECT_EQ(f.data.AncestorAtLevel(node, 0), f.data.Node(node).Parent);
  // An index of -1 takes the column out of the grouping.
  f.data.SetGroupIndex(*f.site, -1);
  EXPECT_EQ(f.item->GroupIndex(), 0);  // the rest move up
}

TEST(KavlinGridViewData, FilterRow) {
  Fixture f;
  f.data.SetFilterRowValue(*f.item, "9");
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 9"}));  // ends with 9
  // A trailing % also lets text follow the 9, which brings in "Item 9a".
  f.data.SetFilterRowValue(*f.item, "9%");
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 9", "Item 9a"}));
  // The underscore stands for exactly one character, so "Item 10" and "Item 9a" drop out; case is
  // ignored.
  f.data.SetFilterRowValue(*f.item, "ITEM _");
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 9", "item 2", "Item 1"}));
  f.data.SetFilterRowValue(*f.count, "2");  // numbers by equality, combined with the text
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"item 2"}));
  // Text that is no number matches no row of a numeric column, rather than being ignored.
  f.data.SetFilterRowValue(*f.count, "x");
  EXPECT_TRUE(f.Rows(0, *f.item).empty());
  // An empty value removes that column's condition; the view counts as filtered until both are
  // gone.
  f.data.SetFilterRowValue(*f.count, "");
  f.data.SetFilterRowValue(*f.item, "");
  EXPECT_FALSE(f.data.Filtered());
  EXPECT_EQ(f.data.FilteredRecordCount(), 6);
  f.data.SetFilterRowValue(*f.due, "15/05/2024");
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"item 2"}));
  f.data.SetFilterRowValue(*f.due, "16/05/2024");  // a date matches its day whatever the time
  EXPECT_EQ(f.Rows(0, *f.item), (std::vector<std::string>{"Item 10"}));
  // Groups follow the filter.
  f.data.ClearFilter();
  f.data.SetGroupIndex(*f.site, 0);
  // Just "Item 10" ends in 0, so the null and south groups disappear instead of staying empty.
  f.data.SetFilterRowValue(*f.item, "%0");
  ASSERT_EQ(f.data.ChildCount(0), 1);
  EXPECT_EQ(f.data.GroupDisplayText(f.data.Node(0).ChildBegin), "North");
}

TEST(KavlinGridViewData, DateRangeGrouping) {
  Fixture f;
  // Today is pinned to Thursday 16 May 2024 to keep the captions stable. The provider hands out
  // the address of this local, so it must live as long as the view may ask for it.
  TcxGridOutlookRange range([] { return *GridDate::EncodeDate(2024, 5, 16); });
  f.data.SetDateRangeProvider([&](const TcxKavlinGridColumn&) { return &range; });
  f.data.SetGroupIndex(*f.due, 0);
  f.data.SetSortOrder(*f.due, TSortOrder::soDescending);
  std::vector<std::string> captions;
  std::vector<int> counts;
  for (int n = f.data.Node(0).ChildBegin; n < f.data.Node(0).ChildEnd; ++n) {
    captions.push_back(f.data.GroupDisplayText(n));
    counts.push_back(f.data.GroupRowCount(n));
  }
  // From the top: 16, 15 and 14 May, then Sunday 12 May, which counts as last week. The empty due
  // string reads as a very old date and lands in the oldest range, while the row without a due
  // member is null and gets a blank caption at the end.
  EXPECT_EQ(captions, (std::vector<std::string>{"Today", "Yesterday", "Tuesday", "Last Week", "Older Than 1 Year", ""}));
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 1, 1}));
  // The display text of a date cell is blank for an absent date.
  EXPECT_EQ(f.Text(3, *f.due), "");
  EXPECT_EQ(f.Text(0, *f.due), "16/05/2024 09:00:00");
  // DisplayText looks at ShowTime on each call, so no refresh is needed.
  f.due->ShowTime = false;
  EXPECT_EQ(f.Text(0, *f.due), "16/05/2024");
}

TEST(KavlinGridViewData, UpdateBracketShowsNothingUntilItEnds) {
  Fixture f;
  int about = 0, changed = 0;
  // The handlers are set after the fixture has loaded, so its own load is not counted.
  f.data.OnRowsAboutToChange = [&](bool) { ++about; };
  f.data.OnRowsChanged = [&](bool structure) {
    ++changed;
    EXPECT_TRUE(structure);
  };
  f.data.BeginUpdate();
  TJson reply = TJson::parse(R"({"rows":[{"item":"x"}]})");
  f.source.TakeData(reply, "rows");
  EXPECT_EQ(f.data.FilteredRecordCount(), 0);  // emptied at once
  f.data.SetSortOrder(*f.item, TSortOrder::soAscending);
  EXPECT_EQ(f.data.FilteredRecordCount(), 0);
  f.data.EndUpdate();
  EXPECT_EQ(f.data.FilteredRecordCount(), 1);
  // One pair of events belongs to the emptying on load and one to the rebuild at EndUpdate; the
  // sort inside the bracket adds none.
  EXPECT_EQ(about, 2);
  EXPECT_EQ(changed, 2);
}

TEST(KavlinGridViewData, EditsAreWrittenAndResortedLater) {
  Fixture f;
  f.data.SetSortOrder(*f.item, TSortOrder::soAscending);
  const int first = f.data.ShownRecord(0);
  f.data.SetValue(first, *f.item, TGridValue::String("Zebra"));
  EXPECT_EQ(f.Text(first, *f.item), "Zebra");
  EXPECT_EQ(f.data.ShownRecord(0), first);  // the order holds until the next sort
  // Setting the same order again still sorts: "Zebra" goes behind "Lone", from position 0 to 5.
  f.data.SetSortOrder(*f.item, TSortOrder::soAscending);
  EXPECT_EQ(f.data.ShownRecord(5), first);

  // Grouped: an edit followed by a filter change regroups on sorted values, so no value
  // ends up in two groups.
  f.data.SetGroupIndex(*f.site, 0);
  // The first group is the null site, so this gives "Lone" the site South while it still stands
  // ahead of North. Grouping in that old order would yield South, North and South again.
  f.data.SetValue(f.data.ShownRecord(f.data.Node(f.data.Node(0).ChildBegin).RowBegin), *f.site, TGridValue::String("South"));
  f.data.SetFilterRowValue(*f.count, "");
  f.data.SetFilterRowValue(*f.item, "%");
  std::vector<std::string> groups;
  // A caption keeps the case of the group's first row, so it is lowered before comparing.
  for (int n = f.data.Node(0).ChildBegin; n < f.data.Node(0).ChildEnd; ++n) groups.push_back(LowerAscii(f.data.GroupDisplayText(n)));
  EXPECT_EQ(groups, (std::vector<std::string>{"north", "south"}));
}

TEST(KavlinGridViewData, ColumnPositions) {
  Fixture f;
  // Moving due to the front shifts the others right; the result lists column indexes by position.
  f.data.SetPosition(*f.due, 0);
  EXPECT_EQ(f.data.PositionOrder(), (std::vector<int>{3, 0, 1, 2}));
  f.item->Visible = false;
  f.data.SetGroupIndex(*f.site, 0);
  // Headers leave out the hidden item column and the grouped site column, and keep the position
  // order for the rest.
  const auto header = f.data.HeaderColumns();
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[0], f.due);
  EXPECT_EQ(header[1], f.count);
}
