#pragma once
// Remembers the focused row of a grid view before a reload by what identifies it (its key,
// and the group texts above it) and finds it again afterwards. Works over a small view
// interface, so it is tested without widgets.

#include <functional>
#include <string>
#include <vector>

#include "cls_GridValue.h"
#include "cls_KavlinGridViewData.h"

// What the locator needs of a grid view.
class INodeLocatorView {
 public:
  virtual ~INodeLocatorView() = default;
  virtual std::string GetKeyFieldNames() const = 0;               // ";" between several
  virtual int GetKeyColumnIndex(const std::string& name) const = 0;  // -1: no such column
  virtual TGridValue RowColumnValue(const TGridRowRef& row, int columnIndex) const = 0;
  virtual std::string RowGroupText(const TGridRowRef& row) const = 0;
  virtual int RecordCount() const = 0;
  virtual int TopRowIndex() const = 0;
  virtual void SetTopRowIndex(int index) = 0;
  virtual void CollapseAll() = 0;
  // The rows shown now, from the top.
  virtual int ViewRowCount() const = 0;
  virtual TGridRowRef FirstViewRow() const = 0;
  virtual TGridRowRef NextViewRow(const TGridRowRef& row) const = 0;  // invalid after the last
  virtual int RowVisibleIndex(const TGridRowRef& row) const = 0;
  virtual int RowLevel(const TGridRowRef& row) const = 0;
  virtual bool RowIsData(const TGridRowRef& row) const = 0;
  virtual bool RowExpandable(const TGridRowRef& row) const = 0;
  virtual TGridRowRef RowParent(const TGridRowRef& row) const = 0;  // invalid for a top row
  virtual void ExpandRow(const TGridRowRef& row) = 0;                // one level
  virtual void FocusRow(const TGridRowRef& row) = 0;
  virtual void SetRowSelected(const TGridRowRef& row, bool selected) = 0;
  virtual TGridRowRef FocusedViewRow() const = 0;
};

class TcxNodeLocatorItem {
 public:
  int Level = 0;
  int RowIndex = 0;  // for information only
  TGridValue Data;   // data row: its key value; group row: its group text
  void Assign(const TcxNodeLocatorItem& source) { *this = source; }
};

class TcxNodeLocator {
 public:
  // The text a group row is known by; the owner passes the one its grids show (the grid
  // helper's), else the view's own RowGroupText counts.
  using TGroupTextOf = std::function<std::string(const TGridRowRef& groupRow)>;
  explicit TcxNodeLocator(TGroupTextOf groupText = {});

  INodeLocatorView* DataView() const { return fDataView; }
  void SetDataView(INodeLocatorView* view) { fDataView = view; }
  int TopIndex() const { return fTopIndex; }
  void SetTopIndex(int index) { fTopIndex = index; }

  int Count() const { return static_cast<int>(fItems.size()); }
  TcxNodeLocatorItem& Add();
  TcxNodeLocatorItem* Item(int index);  // nullptr at or beyond the count
  void SetItem(int index, const TcxNodeLocatorItem& item);
  void Assign(const TcxNodeLocator& source);
  void Clear() { fItems.clear(); }

  void StoreNodeLocation(const TGridRowRef& theRow);
  // Opens the stored groups and focuses the stored row again. Handles no pending events on
  // the way: the view's rows follow its expansions at once, and input handled in the middle
  // of the walk could change the rows under it.
  void FindNodeInGrid(bool selectItem);

  // The key value of a data row: typed for one key member, the members' texts joined by ";"
  // for several; null without key members or when a member names no column.
  TGridValue KeyValue(const TGridRowRef& row) const;
  static bool SameData(const TGridValue& a, const TGridValue& b);

 private:
  TGridValue RowData(const TGridRowRef& row) const;
  std::string GroupText(const TGridRowRef& row) const;

  TGroupTextOf fGroupText;
  INodeLocatorView* fDataView = nullptr;
  int fTopIndex = 0;
  std::vector<TcxNodeLocatorItem> fItems;
};
