/*
 * Saves a row as a path of items, from the row up through its parent groups, and later walks that
 * path back down to focus the row again. The item list is the shared state: index 0 is the row
 * itself, the last item its outermost group. StoreNodeLocation fills it before a reload and
 * FindNodeInGrid replays it afterwards, comparing with SameData. The top index is not captured
 * here; the owner sets it.
 */
#include "cls_NodeLocator.h"

#include <cstdlib>
#include <utility>

TcxNodeLocator::TcxNodeLocator(TGroupTextOf groupText) : fGroupText(std::move(groupText)) {}

// The reference lasts only until the next Add, which may move the items as the vector grows.
TcxNodeLocatorItem& TcxNodeLocator::Add() {
  fItems.emplace_back();
  return fItems.back();
}

TcxNodeLocatorItem* TcxNodeLocator::Item(int index) {
  return index >= 0 && index < Count() ? &fItems[static_cast<size_t>(index)] : nullptr;
}

void TcxNodeLocator::SetItem(int index, const TcxNodeLocatorItem& item) {
  if (TcxNodeLocatorItem* target = Item(index)) target->Assign(item);
}

// Copies the items only; the view, top index and group text callback of the target stay as they
// were.
void TcxNodeLocator::Assign(const TcxNodeLocator& source) {
  if (&source == this) return;
  fItems = source.fItems;
}

TGridValue TcxNodeLocator::KeyValue(const TGridRowRef& row) const {
  const std::string names = fDataView->GetKeyFieldNames();
  if (names.empty()) return {};
  if (names.find(';') == std::string::npos) {
    const int column = fDataView->GetKeyColumnIndex(names);
    return column < 0 ? TGridValue{} : fDataView->RowColumnValue(row, column);
  }
  std::string joined;
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t semi = names.find(';', start);
    const std::string name = names.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    const int column = fDataView->GetKeyColumnIndex(name);
    // One unknown member makes the whole key null, since a partial key could match the wrong row.
    if (column < 0) return {};
    if (!first) joined += ';';
    joined += fDataView->RowColumnValue(row, column).AsText();
    first = false;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return TGridValue::String(joined);
}

std::string TcxNodeLocator::GroupText(const TGridRowRef& row) const {
  return fGroupText ? fGroupText(row) : fDataView->RowGroupText(row);
}

TGridValue TcxNodeLocator::RowData(const TGridRowRef& row) const {
  if (fDataView->RowIsData(row)) return KeyValue(row);
  return TGridValue::String(GroupText(row));
}

// Two nulls match; a null never matches a value.
bool TcxNodeLocator::SameData(const TGridValue& a, const TGridValue& b) {
  using K = TGridValue::TKind;
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.Kind() == b.Kind()) return a == b;
  const bool aText = a.Kind() == K::String, bText = b.Kind() == K::String;
  if (!aText && !bText) return a.AsFloat() == b.AsFloat();
  // A text against a number compares as numbers when the text is one; otherwise the two
  // cannot be compared and do not match.
  const TGridValue& text = aText ? a : b;
  const TGridValue& other = aText ? b : a;
  char* end = nullptr;
  const std::string& s = text.AsStringRef();
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be consumed: "12" matches 12, "12a" does not. Empty text needs its own
  // test, as its end pointer would also equal the end of the string.
  if (s.empty() || end != s.c_str() + s.size()) return false;
  return other.Kind() != K::Boolean && v == other.AsFloat();
}

void TcxNodeLocator::StoreNodeLocation(const TGridRowRef& theRow) {
  fItems.clear();
  if (!theRow.IsValid() || !fDataView) return;
  TcxNodeLocatorItem& self = Add();
  self.Level = fDataView->RowLevel(theRow);
  self.RowIndex = fDataView->RowVisibleIndex(theRow);
  self.Data = RowData(theRow);
  for (TGridRowRef parent = fDataView->RowParent(theRow); parent.IsValid(); parent = fDataView->RowParent(parent)) {
    TcxNodeLocatorItem& item = Add();
    item.Level = fDataView->RowLevel(parent);
    item.RowIndex = fDataView->RowVisibleIndex(parent);
    item.Data = TGridValue::String(GroupText(parent));
  }
}

void TcxNodeLocator::FindNodeInGrid(bool selectItem) {
  if (!fDataView || fDataView->RecordCount() == 0) return;
  fDataView->CollapseAll();
  fDataView->SetTopRowIndex(fTopIndex);
  bool found = false;
  // Outermost group first: for a row in B inside A the items are row, B, A, and B's rows only show
  // once A is expanded.
  for (int i = Count() - 1; i >= 0 && !found; --i) {
    const TcxNodeLocatorItem& item = fItems[static_cast<size_t>(i)];
    const int steps = fDataView->ViewRowCount();
    TGridRowRef row = fDataView->FirstViewRow();
    for (int step = 0; step < steps && row.IsValid(); ++step, row = fDataView->NextViewRow(row)) {
      if (fDataView->RowLevel(row) != item.Level) continue;
      if (!SameData(RowData(row), item.Data)) continue;
      if (fDataView->RowExpandable(row)) {
        fDataView->FocusRow(row);
        fDataView->ExpandRow(row);
        // The pass goes on, so another group with the same level and text is opened too.
        continue;
      }
      fDataView->FocusRow(row);
      if (selectItem) fDataView->SetRowSelected(row, true);
      found = true;
      break;
    }
  }
  // Also reached when the stored row was itself an expandable group, which is focused above but
  // never counts as found.
  if (!found) {
    const TGridRowRef focused = fDataView->FocusedViewRow();
    if (focused.IsValid()) fDataView->SetRowSelected(focused, selectItem);
  }
}
