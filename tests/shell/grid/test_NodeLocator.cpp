/*
 * Checks that a grid's focused row is found again after a reload, with an in-memory tree of rows
 * standing in for the grid view. The typical test stores the location of a row in one view, which
 * leaves the row's key and its groups' texts in the locator, innermost first. It then points the
 * same locator at a second view and lets it search, so the stored items have to survive
 * SetDataView. Row ids are plain indices in order of creation, and the outcome is read from the
 * view's focus, its row flags and its call log.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cls_NodeLocator.h"

namespace {

// A grid view as a tree of rows: groups with a text, data rows with column values.
class TFakeView : public INodeLocatorView {
 public:
  struct Row {
    int Parent = -1;
    int Level = 0;
    bool Data = false;
    std::string Text;
    std::map<int, TGridValue> Values;
    std::vector<int> Children;
    bool Expanded = false;
    bool Selected = false;
  };
  std::vector<Row> Rows;
  std::vector<int> Top;
  std::string KeyNames = "reportGuid";
  // The names are kept in lower case because GetKeyColumnIndex lowers its argument before the
  // lookup; an entry with a capital letter would never be found.
  std::map<std::string, int> Columns = {{"reportguid", 0}, {"report.reportid", 1}};
  int Focused = -1;
  int TopIndexValue = 0;
  // Takes an entry for a scroll, a collapse and an expand, in call order. Focus and selection
  // changes leave no entry, so an empty log does not rule them out.
  std::vector<std::string> Log;

  // The parent has to be added first, since its level is read here: a group under a level 0 group
  // gets level 1. A negative parent makes a top row.
  int AddGroup(int parent, const std::string& text) {
    Row r;
    r.Parent = parent;
    r.Level = parent < 0 ? 0 : Rows[static_cast<size_t>(parent)].Level + 1;
    r.Text = text;
    return Attach(r);
  }
  int AddData(int parent, const std::string& key, int id = 0) {
    Row r;
    r.Parent = parent;
    r.Level = parent < 0 ? 0 : Rows[static_cast<size_t>(parent)].Level + 1;
    r.Data = true;
    r.Values[0] = TGridValue::String(key);
    r.Values[1] = TGridValue::Integer(id);
    return Attach(r);
  }
  // The row is appended before its id is taken, so the id is the last index. Growing Rows can move
  // its elements, so the parent's child list is looked up only afterwards, and r should be a row
  // of the caller's own rather than an element of Rows.
  int Attach(const Row& r) {
    Rows.push_back(r);
    const int id = static_cast<int>(Rows.size()) - 1;
    (r.Parent < 0 ? Top : Rows[static_cast<size_t>(r.Parent)].Children).push_back(id);
    return id;
  }
  // Node is the id plus one, so row 0 travels as Node 1 and Id takes the one off again. A negative
  // id becomes a default reference, which stands for no row, as with the parent of a top row.
  static TGridRowRef Ref(int id) { return id < 0 ? TGridRowRef{} : TGridRowRef{id + 1, -1}; }
  static int Id(const TGridRowRef& r) { return r.Node - 1; }
  const Row& R(const TGridRowRef& r) const { return Rows[static_cast<size_t>(Id(r))]; }
  Row& R(const TGridRowRef& r) { return Rows[static_cast<size_t>(Id(r))]; }

  // Walks depth first and enters a group only when it is expanded. With A=0, A1=1, A2=2, B=3 and
  // all closed this gives 0, 3; once A is open it gives 0, 1, 2, 3.
  std::vector<int> Shown() const {
    std::vector<int> out;
    std::function<void(const std::vector<int>&)> walk = [&](const std::vector<int>& ids) {
      for (int id : ids) {
        out.push_back(id);
        if (Rows[static_cast<size_t>(id)].Expanded) walk(Rows[static_cast<size_t>(id)].Children);
      }
    };
    walk(Top);
    return out;
  }

  std::string GetKeyFieldNames() const override { return KeyNames; }
  int GetKeyColumnIndex(const std::string& name) const override {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = Columns.find(lower);
    return it == Columns.end() ? -1 : it->second;
  }
  TGridValue RowColumnValue(const TGridRowRef& row, int column) const override {
    const auto it = R(row).Values.find(column);
    return it == R(row).Values.end() ? TGridValue() : it->second;
  }
  std::string RowGroupText(const TGridRowRef& row) const override { return R(row).Text; }
  // Adds the Data flags as 0 or 1, so rows in closed groups count and group rows do not: a full
  // Fill gives 4.
  int RecordCount() const override {
    int n = 0;
    for (const auto& r : Rows) n += r.Data;
    return n;
  }
  int TopRowIndex() const override { return TopIndexValue; }
  void SetTopRowIndex(int index) override {
    TopIndexValue = index;
    Log.push_back("top " + std::to_string(index));
  }
  void CollapseAll() override {
    for (auto& r : Rows) r.Expanded = false;
    Log.push_back("collapse");
  }
  int ViewRowCount() const override { return static_cast<int>(Shown().size()); }
  TGridRowRef FirstViewRow() const override { return Top.empty() ? TGridRowRef{} : Ref(Top[0]); }
  // Steps through the rows shown at this moment, so expanding a group between two calls changes
  // what comes next. The last row and a row hidden in a closed group both give a default
  // reference.
  TGridRowRef NextViewRow(const TGridRowRef& row) const override {
    const auto shown = Shown();
    const auto it = std::find(shown.begin(), shown.end(), Id(row));
    return it == shown.end() || it + 1 == shown.end() ? TGridRowRef{} : Ref(*(it + 1));
  }
  // A hidden row gives the number of shown rows, not -1, because the search then ends at the end
  // of the list.
  int RowVisibleIndex(const TGridRowRef& row) const override {
    const auto shown = Shown();
    return static_cast<int>(std::find(shown.begin(), shown.end(), Id(row)) - shown.begin());
  }
  int RowLevel(const TGridRowRef& row) const override { return R(row).Level; }
  bool RowIsData(const TGridRowRef& row) const override { return R(row).Data; }
  bool RowExpandable(const TGridRowRef& row) const override { return !R(row).Data; }
  TGridRowRef RowParent(const TGridRowRef& row) const override { return Ref(R(row).Parent); }
  // Leaves Focused alone, so a focus that moves during a search comes from a FocusRow call.
  void ExpandRow(const TGridRowRef& row) override {
    R(row).Expanded = true;
    Log.push_back("expand " + R(row).Text);
  }
  void FocusRow(const TGridRowRef& row) override { Focused = Id(row); }
  void SetRowSelected(const TGridRowRef& row, bool selected) override { R(row).Selected = selected; }
  TGridRowRef FocusedViewRow() const override { return Ref(Focused); }
};

// Groups A and B, each with two rows, in the given group order.
void Fill(TFakeView& v, bool bFirst, const char* missingKey = nullptr) {
  const char* order[2] = {"A", "B"};
  if (bFirst) std::swap(order[0], order[1]);
  for (const char* g : order) {
    const int group = v.AddGroup(-1, g);
    for (int i = 1; i <= 2; ++i) {
      const std::string key = std::string(g) + std::to_string(i);
      if (missingKey && key == missingKey) continue;
      v.AddData(group, key);
    }
  }
}

}  // namespace

TEST(NodeLocator, FindsTheFocusedRowInItsGroupAfterAReload) {
  TFakeView before;
  Fill(before, false);
  TcxNodeLocator locator;
  locator.SetDataView(&before);
  locator.StoreNodeLocation(TFakeView::Ref(2));  // A2
  ASSERT_EQ(locator.Count(), 2);
  EXPECT_EQ(locator.Item(0)->Data, TGridValue::String("A2"));
  EXPECT_EQ(locator.Item(0)->Level, 1);
  EXPECT_EQ(locator.Item(1)->Data, TGridValue::String("A"));
  EXPECT_EQ(locator.Item(2), nullptr);

  TFakeView after;
  Fill(after, true);  // the groups come back in another order
  // Opened beforehand so that the last check can tell a real collapse from a group that was never
  // open.
  after.Rows[0].Expanded = true;
  locator.SetDataView(&after);
  locator.FindNodeInGrid(true);
  const int a2 = 5;  // B, B1, B2, A, A1, A2
  // Guards the fixed index: if Fill ever changes its order, the test stops here instead of
  // checking the wrong row.
  ASSERT_EQ(after.Rows[a2].Values[0], TGridValue::String("A2"));
  EXPECT_EQ(after.Focused, a2);
  EXPECT_TRUE(after.Rows[a2].Selected);
  EXPECT_TRUE(after.Rows[3].Expanded);
  EXPECT_FALSE(after.Rows[0].Expanded);  // everything else collapsed
}

TEST(NodeLocator, OpensNestedGroupsOutermostFirst) {
  TFakeView before;
  const int x = before.AddGroup(-1, "X");
  const int y = before.AddGroup(x, "Y");
  before.AddData(y, "K1");
  const int k2 = before.AddData(y, "K2");
  TcxNodeLocator locator;
  locator.SetDataView(&before);
  locator.StoreNodeLocation(TFakeView::Ref(k2));
  // One item for K2 and one for each group above it, Y and then X.
  ASSERT_EQ(locator.Count(), 3);

  TFakeView after;
  const int w = after.AddGroup(-1, "W");
  after.AddData(after.AddGroup(w, "Y"), "K2");  // same texts at other places do not match
  const int x2 = after.AddGroup(-1, "X");
  const int y2 = after.AddGroup(x2, "Y");
  after.AddData(y2, "K1");
  const int k2b = after.AddData(y2, "K2");
  locator.SetDataView(&after);
  locator.SetTopIndex(3);
  locator.FindNodeInGrid(true);
  EXPECT_EQ(after.Focused, k2b);
  EXPECT_TRUE(after.Rows[static_cast<size_t>(k2b)].Selected);
  // The order matters as much as the calls. Y is reachable through NextViewRow only once X is
  // open, and the top index is set after the collapse but before any group opens.
  const std::vector<std::string> expected = {"collapse", "top 3", "expand X", "expand Y"};
  EXPECT_EQ(after.Log, expected);
}

TEST(NodeLocator, CompositeKeysAreOneText) {
  TFakeView v;
  // The key order differs from the column order: column 1 comes first with the integer 42, then
  // column 0 with "G-7", joined by a semicolon.
  v.KeyNames = "report.reportId;reportGuid";
  const int row = v.AddData(-1, "G-7", 42);
  TcxNodeLocator locator;
  locator.SetDataView(&v);
  locator.StoreNodeLocation(TFakeView::Ref(row));
  EXPECT_EQ(locator.Item(0)->Data, TGridValue::String("42;G-7"));
  v.Focused = -1;
  locator.FindNodeInGrid(false);
  EXPECT_EQ(v.Focused, row);
  // The argument false moves the focus without selecting the row; the tests that pass true expect
  // both.
  EXPECT_FALSE(v.Rows[static_cast<size_t>(row)].Selected);

  // A key member that names no column gives no key: only null keys match then.
  v.KeyNames = "nothing;reportGuid";
  // Storing again replaces the earlier items, otherwise Item(0) would still hold "42;G-7".
  locator.StoreNodeLocation(TFakeView::Ref(row));
  EXPECT_TRUE(locator.Item(0)->Data.IsNull());
}

TEST(NodeLocator, AFocusedGroupRowIsExpandedAndKeepsTheFocus) {
  TFakeView before;
  Fill(before, false);
  TcxNodeLocator locator;
  locator.SetDataView(&before);
  locator.StoreNodeLocation(TFakeView::Ref(3));  // group B
  ASSERT_EQ(locator.Count(), 1);
  TFakeView after;
  Fill(after, false);
  locator.SetDataView(&after);
  locator.FindNodeInGrid(true);
  EXPECT_EQ(after.Focused, 3);
  EXPECT_TRUE(after.Rows[3].Expanded);
  EXPECT_TRUE(after.Rows[3].Selected);
}

TEST(NodeLocator, AVanishedRowLeavesItsGroupsOpenAndSelectsThePlatformsFocus) {
  TFakeView before;
  Fill(before, false);
  TcxNodeLocator locator;
  locator.SetDataView(&before);
  locator.StoreNodeLocation(TFakeView::Ref(5));  // B2
  TFakeView after;
  Fill(after, false, "B2");
  // Starts the focus on group A, so that ending on 3 proves it was moved and not merely left where
  // it was.
  after.Focused = 0;
  locator.SetDataView(&after);
  locator.FindNodeInGrid(true);
  EXPECT_EQ(after.Focused, 3);  // group B got the focus when it was opened
  EXPECT_TRUE(after.Rows[3].Expanded);
  EXPECT_TRUE(after.Rows[3].Selected);
}

TEST(NodeLocator, NothingHappensWithoutRecordsOrRow) {
  TFakeView empty;
  TcxNodeLocator locator;
  locator.SetDataView(&empty);
  locator.StoreNodeLocation(TGridRowRef{});
  EXPECT_EQ(locator.Count(), 0);
  locator.FindNodeInGrid(true);
  // An empty log means that the view was neither collapsed nor scrolled when there was nothing to
  // look for.
  EXPECT_TRUE(empty.Log.empty());
}

TEST(NodeLocator, AssignCopiesItems) {
  TcxNodeLocator a, b;
  TcxNodeLocatorItem& item = a.Add();
  item.Level = 2;
  item.RowIndex = 7;
  item.Data = TGridValue::String("x");
  // Gives b two items first, so that a count of 1 shows that Assign replaces the list and does not
  // append to it.
  b.Add();
  b.Add();
  b.Assign(a);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Item(0)->Level, 2);
  EXPECT_EQ(b.Item(0)->RowIndex, 7);
  TcxNodeLocatorItem other;
  other.Level = 5;
  b.SetItem(0, other);
  EXPECT_EQ(b.Item(0)->Level, 5);
  // Values of different types match when they read the same: the text "5" equals the integer 5,
  // while "x" does not.
  EXPECT_TRUE(TcxNodeLocator::SameData(TGridValue::String("5"), TGridValue::Integer(5)));
  EXPECT_FALSE(TcxNodeLocator::SameData(TGridValue::String("x"), TGridValue::Integer(5)));
}

// Group rows go by the text their owner gives (the grid helper's), when one is given, both
// when the location is stored and when it is looked for; the view's own texts then do not count.
TEST(NodeLocator, GroupRowsGoByTheOwnersGroupText) {
  TFakeView before, after;
  Fill(before, false);
  Fill(after, true);
  for (auto& r : after.Rows)
    if (!r.Data) r.Text = LowerAscii(r.Text);  // "a", "b": what the view itself now says
  const TFakeView* current = &before;
  // The lambda holds current by reference, so the locator asks whichever view it points to at the
  // time of the call.
  TcxNodeLocator locator([&](const TGridRowRef& row) { return "Site " + LowerAscii(current->R(row).Text); });
  locator.SetDataView(&before);
  locator.StoreNodeLocation(TFakeView::Ref(2));  // A2
  ASSERT_EQ(locator.Count(), 2);
  EXPECT_EQ(locator.Item(1)->Data, TGridValue::String("Site a"));

  // Has to change together with the data view: a row reference is just an index, and Node 1 is
  // group A in before but group B in after.
  current = &after;
  locator.SetDataView(&after);
  locator.FindNodeInGrid(true);
  EXPECT_EQ(after.Focused, 5);  // b, B1, B2, a, A1, A2
  EXPECT_TRUE(after.Rows[3].Expanded);

  // Without the owner's texts the same walk finds no group: "A" is not "a".
  TcxNodeLocator plain;
  plain.SetDataView(&before);
  plain.StoreNodeLocation(TFakeView::Ref(2));
  TFakeView again;
  Fill(again, true);
  for (auto& r : again.Rows)
    if (!r.Data) r.Text = LowerAscii(r.Text);
  plain.SetDataView(&again);
  plain.FindNodeInGrid(true);
  // The stored "A" meets only "a" and "b", so the focus keeps its initial -1 and no group is
  // opened.
  EXPECT_EQ(again.Focused, -1);
  EXPECT_FALSE(again.Rows[3].Expanded);
}
