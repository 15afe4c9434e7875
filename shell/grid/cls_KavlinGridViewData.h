#pragma once
// The rows a grid view shows: columns, sorting, grouping, the filter row and the resulting
// tree of group rows and data rows. Qt-free.
//
// Speed: per column that sorts, groups or filters, one key per record is built once (texts
// are views into the row JSON) and kept until the data or the column changes. A sort orders
// record numbers by those keys; grouping then cuts the sorted order into contiguous ranges,
// so a group row is two numbers and a data row is a position in one vector.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cls_DateRangeGrouping.h"
#include "cls_GridValue.h"
#include "cls_KavlinJsonDataSource.h"

class TColumnInfo;
class TcxKavlinGridColumn;

enum class TSortOrder { soNone, soAscending, soDescending };
enum class TEditorKind { ekText, ekMemo, ekDate, ekCheckBox };
enum class THorzAlign { haLeft, haRight, haCenter };
enum class TVertAlign { vaTop, vaCenter, vaBottom };

// Display-text event of a column: record is the record handle, or -1 when the text is a
// group value's (then text holds the value as text on entry).
using TGetDisplayTextEvent = std::function<void(const TcxKavlinGridColumn& sender, int record, std::string& text)>;

// The column tag: 0, -99 (a column without column information), or a TColumnInfo the view owns.
constexpr intptr_t ColumnTagNoInfo = -99;

class TcxKavlinGridColumn {
 public:
  TcxKavlinGridColumn();
  ~TcxKavlinGridColumn();

  int Id() const { return fId; }  // creation order; stable for the column's life
  std::string Name;
  std::string Caption;
  TValueType ValueType = TValueType::vtNone;

  // The column's binding, owned.
  const TKavlinJsonBinding* Binding() const { return fBinding.get(); }
  void SetBinding(std::unique_ptr<TKavlinJsonBinding> binding);

  // Tag: 0, ColumnTagNoInfo, or column information owned by the column's view.
  intptr_t Tag() const;
  TColumnInfo* ColumnInfo() const { return fInfo.get(); }
  void SetTag(intptr_t tag);  // 0 or ColumnTagNoInfo; drops owned information
  void SetColumnInfo(std::unique_ptr<TColumnInfo> info);

  bool Visible = true;
  bool VisibleForCustomization = true;  // may be shown from the customization form
  bool Grouping = true;                 // the user may group by it
  bool Sorting = true;                  // the user may sort by it
  bool Editing = false;                 // cells may be edited (check boxes toggled)
  bool IncSearch = false;
  int Width = 0;                        // 0: share the width with the others
  int MinWidth = 20;

  TEditorKind Editor = TEditorKind::ekText;
  THorzAlign HorzAlign = THorzAlign::haLeft;
  TVertAlign VertAlign = TVertAlign::vaTop;
  bool HeaderCentred = false;
  bool ShowTime = true;                 // date editors: false shows and keeps the date only
  std::string CheckedValue = "1", UncheckedValue = "0";  // check boxes of integer/text columns

  TGetDisplayTextEvent OnGetDisplayText;
  TGetDisplayTextEvent OnGetDataText;
  std::function<void(TcxKavlinGridColumn&, int record)> OnPropertiesChange;  // a check box was toggled

  // Set through the view data so that the rows follow.
  int GroupIndex() const { return fGroupIndex; }
  TSortOrder SortOrder() const { return fSortOrder; }
  int SortIndex() const { return fSortIndex; }
  // Shown in the header: visible and not grouped (grouped columns show as group rows).
  bool ShownInHeader() const { return Visible && fGroupIndex < 0; }
  // Shown at all, as a header or as grouping.
  bool VisibleOrGrouped() const { return Visible || fGroupIndex >= 0; }

 private:
  friend class TcxKavlinGridViewData;
  int fId = -1;
  std::unique_ptr<TKavlinJsonBinding> fBinding;
  std::unique_ptr<TColumnInfo> fInfo;
  intptr_t fTag = 0;
  int fGroupIndex = -1;
  TSortOrder fSortOrder = TSortOrder::soNone;
  int fSortIndex = -1;
};

// A row of the tree: a group row is its node (DataRow -1); a data row is a row of a leaf node.
struct TGridRowRef {
  int Node = -1;
  int DataRow = -1;
  bool IsValid() const { return Node >= 0 && (DataRow >= 0 || Node > 0); }
  bool IsData() const { return DataRow >= 0; }
  bool operator==(const TGridRowRef& o) const { return Node == o.Node && DataRow == o.DataRow; }
};

// One node of the row tree: the root (level -1) or a group row.
struct TGridNode {
  int Parent = -1;
  int Level = -1;
  int IndexInParent = 0;
  int ChildBegin = 0, ChildEnd = 0;  // child group nodes (when not a leaf group)
  int RowBegin = 0, RowEnd = 0;      // the positions in the shown order that the node covers
};

class TcxKavlinGridViewData {
 public:
  TcxKavlinGridViewData();
  ~TcxKavlinGridViewData();

  // Source. A detail source shows the records of MasterRecord.
  TKavlinJsonDataSource* DataSource() const { return fSource; }
  void SetDataSource(TKavlinJsonDataSource* source);
  int MasterRecord() const { return fMasterRecord; }
  void SetMasterRecord(int masterIndex);

  // Columns, in creation order (Id); Index order is the position order below.
  TcxKavlinGridColumn& CreateColumn();
  int ColumnCount() const { return static_cast<int>(fColumns.size()); }
  TcxKavlinGridColumn* Column(int id) const;
  // Column positions (the platform's column Index), hidden columns included.
  const std::vector<int>& PositionOrder() const { return fPositions; }
  int Position(const TcxKavlinGridColumn& c) const;
  void SetPosition(TcxKavlinGridColumn& c, int position);
  void SetPositionOrder(const std::vector<int>& ids);
  // Grouped columns in grouping order; sorted columns in sort order.
  std::vector<TcxKavlinGridColumn*> GroupedColumns() const;
  std::vector<TcxKavlinGridColumn*> SortedColumns() const;
  // Columns in the header, left to right.
  std::vector<TcxKavlinGridColumn*> HeaderColumns() const;

  // Layout changes (each rebuilds the rows unless inside BeginUpdate/EndUpdate).
  void SetGroupIndex(TcxKavlinGridColumn& c, int index);  // -1 ungroups
  void SetSortOrder(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts = true);
  void ClearSorting();
  void SetVisible(TcxKavlinGridColumn& c, bool visible);

  // Comparison of values: natural (the shared compare event) or the plain default.
  void SetCompare(TKeyCompare compare);
  TKeyCompare Compare() const { return fCompare; }
  // Date grouping: the ranges a date column is grouped by; none groups by the value.
  using TDateRangeProvider = std::function<const TcxGridDateRange*(const TcxKavlinGridColumn&)>;
  void SetDateRangeProvider(TDateRangeProvider provider);

  // The user's short date format: date cells show in it and the filter row reads dates typed
  // in it. The widget side sets it from the desktop's locale.
  void SetShortDateFormat(GridDate::TShortDateFormat format);
  const GridDate::TShortDateFormat& ShortDateFormat() const { return fShortDate; }

  // Filter row: an empty text removes the column's condition; a string column matches
  // "%" + text with LIKE (case-insensitive), any other column by equality.
  void SetFilterRowValue(TcxKavlinGridColumn& c, const std::string& text);
  std::string FilterRowValue(const TcxKavlinGridColumn& c) const;
  void ClearFilter();
  bool Filtered() const { return !fFilters.empty(); }

  // Update bracket: changes inside it are applied once, at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  bool InUpdate() const { return fUpdateLock > 0; }
  // Told before and after the rows change. Structure: the rows were rebuilt from new data
  // (everything is new); otherwise the same records were reordered, regrouped or refiltered.
  std::function<void(bool structure)> OnRowsAboutToChange, OnRowsChanged;
  // Empties the rows at once (a screen's "record count := 0" before a load).
  void Empty();

  // Records of the source (under the master record).
  int RecordCount() const;
  int ArrayIndex(int record) const;
  int FilteredRecordCount() const { return static_cast<int>(fShown.size()); }

  // The tree. Node 0 is the root. A node is a leaf group when its level is the last
  // grouping level (the root is a leaf when nothing is grouped); a leaf's children are data
  // rows, record = ShownRecord(RowBegin + row).
  int GroupCount() const { return fGroupCount; }
  int NodeCount() const { return static_cast<int>(fNodes.size()); }
  const TGridNode& Node(int id) const { return fNodes[static_cast<size_t>(id)]; }
  bool IsLeaf(int nodeId) const { return Node(nodeId).Level == fGroupCount - 1; }
  int ChildCount(int nodeId) const;
  int ShownRecord(int position) const { return fShown[static_cast<size_t>(position)]; }
  // The leaf node and row of a record's position in the shown order; false when filtered out.
  bool LocateRecord(int record, int& leafNode, int& row) const;
  int LeafNodeOfPosition(int position) const;
  // The group node at level of the leaf holding position.
  int AncestorAtLevel(int nodeId, int level) const;

  // Values and texts.
  TGridValue Value(int record, const TcxKavlinGridColumn& c) const;
  // Text written to a date column is read in the short date format (or a row form); text
  // that is no date writes null.
  void SetValue(int record, TcxKavlinGridColumn& c, const TGridValue& v);
  std::string DisplayText(int record, const TcxKavlinGridColumn& c) const;  // with the display event
  std::string ValueText(const TGridValue& v, const TcxKavlinGridColumn& c) const;  // the plain text
  // A group row: its grouped column, its value (the first record's value, or the date
  // range's value), the display text (the date range's caption for date grouping) and the
  // number of data rows below it.
  TcxKavlinGridColumn* GroupColumn(int level) const;
  int GroupRecord(int nodeId) const { return ShownRecord(Node(nodeId).RowBegin); }
  TGridValue GroupValue(int nodeId) const;
  std::string GroupDisplayText(int nodeId) const;
  int GroupRowCount(int nodeId) const { return Node(nodeId).RowEnd - Node(nodeId).RowBegin; }
  bool GroupedByDateRange(const TcxKavlinGridColumn& c) const;

  // Rebuilds now (keys, order, groups, filter).
  void Refresh();

 private:
  struct TKeyColumn {
    std::vector<TGridKey> Keys;
    // Order of the values by the compare function, as numbers: 0 for null, values that compare
    // equal share a rank. Sorting and grouping compare these, not the values.
    std::vector<uint32_t> Rank;
    std::deque<std::string> Pool;
    std::vector<int> DateBuckets;  // date grouping: the range value per record, as keys
    bool DateGrouped = false;
    bool Valid = false;
  };
  struct TFilter {
    int ColumnId;
    std::string Text;
  };
  enum TChange { chNone = 0, chFilter = 1, chSort = 2, chData = 4 };

  void Changed(int what);
  void Apply(int what);
  void InvalidateKeys();
  void BuildRanks(TKeyColumn& column) const;
  const TKeyColumn& Keys(const TcxKavlinGridColumn& c, bool forGrouping);
  void BuildSorted();
  void BuildShown();
  void BuildNodes();
  void RenumberGroups();
  void RenumberSorts();

  TKavlinJsonDataSource* fSource = nullptr;
  int fListenerId = 0;
  int fMasterRecord = -1;
  std::vector<std::unique_ptr<TcxKavlinGridColumn>> fColumns;
  std::vector<int> fPositions;  // column ids by position
  TKeyCompare fCompare = CompareKeysPlain;
  TDateRangeProvider fDateRanges;
  GridDate::TShortDateFormat fShortDate;
  std::vector<TFilter> fFilters;

  std::vector<std::unique_ptr<TKeyColumn>> fKeys;       // per column id (sort/group form)
  std::vector<std::unique_ptr<TKeyColumn>> fGroupKeys;  // per column id (date-range form)
  std::vector<int> fSorted;  // every record, in sort order
  std::vector<int> fShown;   // the records passing the filter, in sort order
  std::vector<TGridNode> fNodes;
  mutable std::vector<int> fPositionOf;  // record -> position in fShown, built when asked
  int fGroupCount = 0;
  int fFirstLeaf = 0;  // nodes [fFirstLeaf, end) are the leaves, in row order

  int fUpdateLock = 0;
  int fPending = chNone;
  bool fEmptied = false;
  bool fEdited = false;  // a cell was written since the last sort
};
