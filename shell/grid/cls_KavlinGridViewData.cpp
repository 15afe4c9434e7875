/*
 * Turns the records of a JSON data source into the rows a grid shows, through three lists built in
 * a fixed order: BuildSorted orders the record handles, BuildShown keeps those passing the
 * filters, and BuildNodes cuts the result into a tree of groups. A change to source, sorting,
 * grouping or filter goes through Changed, which either runs Apply at once or collects flags until
 * the update bracket closes. Sorting and grouping compare small integer ranks, cached per column
 * beside the keys and dropped when the data or the compare function changes. Display text and
 * values are read from the source on demand.
 */
#include "cls_KavlinGridViewData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "cls_ColumnInfo.h"
#include "cls_Json.h"

// ---------------------------------------------------------------------------------------------
// Column

TcxKavlinGridColumn::TcxKavlinGridColumn() = default;
TcxKavlinGridColumn::~TcxKavlinGridColumn() = default;

void TcxKavlinGridColumn::SetBinding(std::unique_ptr<TKavlinJsonBinding> binding) { fBinding = std::move(binding); }

// A column carries either a TColumnInfo or a plain number. While it owns an info object the tag is
// that object's address, so a tag read earlier dangles once SetTag or SetColumnInfo replaces the
// info. Each setter clears the other form, so the two cannot disagree.
intptr_t TcxKavlinGridColumn::Tag() const { return fInfo ? reinterpret_cast<intptr_t>(fInfo.get()) : fTag; }

void TcxKavlinGridColumn::SetTag(intptr_t tag) {
  fInfo.reset();
  fTag = tag;
}

void TcxKavlinGridColumn::SetColumnInfo(std::unique_ptr<TColumnInfo> info) {
  fInfo = std::move(info);
  fTag = 0;
}

// ---------------------------------------------------------------------------------------------
// View data

TcxKavlinGridViewData::TcxKavlinGridViewData() { fNodes.push_back(TGridNode{}); }

// The listener captures this, so it must be removed before the object goes. The source is not
// owned here and must still exist at this point, or have been detached earlier with
// SetDataSource(nullptr).
TcxKavlinGridViewData::~TcxKavlinGridViewData() {
  if (fSource) fSource->RemoveDataChangedListener(fListenerId);
}

void TcxKavlinGridViewData::SetDataSource(TKavlinJsonDataSource* source) {
  if (fSource == source) return;
  if (fSource) fSource->RemoveDataChangedListener(fListenerId);
  fSource = source;
  if (fSource) fListenerId = fSource->AddDataChangedListener([this] { Changed(chData); });
  Changed(chData);
}

// Record handles are counted within the master record, so another master gives the same numbers to
// other rows. That is why this counts as a data change and not just as a new filter.
void TcxKavlinGridViewData::SetMasterRecord(int masterIndex) {
  if (fMasterRecord == masterIndex) return;
  fMasterRecord = masterIndex;
  Changed(chData);
}

// The id is the column's index in fColumns, fKeys and fGroupKeys alike, so the three vectors must
// grow together. Columns are held by pointer, which keeps the returned reference valid when more
// are added. The new column takes the last position.
TcxKavlinGridColumn& TcxKavlinGridViewData::CreateColumn() {
  auto column = std::make_unique<TcxKavlinGridColumn>();
  column->fId = static_cast<int>(fColumns.size());
  fColumns.push_back(std::move(column));
  fKeys.emplace_back();
  fGroupKeys.emplace_back();
  fPositions.push_back(fColumns.back()->fId);
  return *fColumns.back();
}

TcxKavlinGridColumn* TcxKavlinGridViewData::Column(int id) const {
  return id >= 0 && id < static_cast<int>(fColumns.size()) ? fColumns[static_cast<size_t>(id)].get() : nullptr;
}

int TcxKavlinGridViewData::Position(const TcxKavlinGridColumn& c) const {
  const auto it = std::find(fPositions.begin(), fPositions.end(), c.fId);
  return it == fPositions.end() ? -1 : static_cast<int>(it - fPositions.begin());
}

// The column is taken out first, so position counts among the other columns. With the order
// 0,1,2,3, moving column 0 to position 2 leaves 1,2,3 and then gives 1,2,0,3. Positions out of
// range are clamped to either end.
void TcxKavlinGridViewData::SetPosition(TcxKavlinGridColumn& c, int position) {
  const auto it = std::find(fPositions.begin(), fPositions.end(), c.fId);
  if (it == fPositions.end()) return;
  fPositions.erase(it);
  position = std::clamp(position, 0, static_cast<int>(fPositions.size()));
  fPositions.insert(fPositions.begin() + position, c.fId);
}

// Accepts nothing but a permutation of all column ids and otherwise leaves the old order
// untouched: for three columns 2,0,1 is taken, while 0,0,2 fails at the second sorted entry.
// HeaderColumns indexes fColumns with these ids unchecked and relies on this.
void TcxKavlinGridViewData::SetPositionOrder(const std::vector<int>& ids) {
  if (ids.size() != fColumns.size()) return;
  std::vector<int> check = ids;
  std::sort(check.begin(), check.end());
  for (size_t i = 0; i < check.size(); ++i)
    if (check[i] != static_cast<int>(i)) return;
  fPositions = ids;
}

std::vector<TcxKavlinGridColumn*> TcxKavlinGridViewData::GroupedColumns() const {
  std::vector<TcxKavlinGridColumn*> r;
  for (const auto& c : fColumns)
    if (c->fGroupIndex >= 0) r.push_back(c.get());
  std::stable_sort(r.begin(), r.end(), [](auto* a, auto* b) { return a->fGroupIndex < b->fGroupIndex; });
  return r;
}

std::vector<TcxKavlinGridColumn*> TcxKavlinGridViewData::SortedColumns() const {
  std::vector<TcxKavlinGridColumn*> r;
  for (const auto& c : fColumns)
    if (c->fSortOrder != TSortOrder::soNone) r.push_back(c.get());
  std::stable_sort(r.begin(), r.end(), [](auto* a, auto* b) { return a->fSortIndex < b->fSortIndex; });
  return r;
}

std::vector<TcxKavlinGridColumn*> TcxKavlinGridViewData::HeaderColumns() const {
  std::vector<TcxKavlinGridColumn*> r;
  for (const int id : fPositions)
    if (fColumns[static_cast<size_t>(id)]->ShownInHeader()) r.push_back(fColumns[static_cast<size_t>(id)].get());
  return r;
}

// Closes the gaps that ungrouping leaves, so group indexes 0 and 2 become 0 and 1. GroupColumn
// looks a column up by its level and needs the numbers to run from 0 without holes.
void TcxKavlinGridViewData::RenumberGroups() {
  auto grouped = GroupedColumns();
  for (size_t i = 0; i < grouped.size(); ++i) grouped[i]->fGroupIndex = static_cast<int>(i);
}

void TcxKavlinGridViewData::RenumberSorts() {
  auto sorted = SortedColumns();
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i]->fSortIndex = static_cast<int>(i);
  for (const auto& c : fColumns)
    if (c->fSortOrder == TSortOrder::soNone) c->fSortIndex = -1;
}

// A negative index ungroups. Otherwise the index is counted without the column itself and capped
// at the end: with A and B grouped, putting C at 1 gives A, C, B. Grouping is reported as a sort
// change because the grouped columns are the leading sort keys.
void TcxKavlinGridViewData::SetGroupIndex(TcxKavlinGridColumn& c, int index) {
  if (index < 0) {
    if (c.fGroupIndex < 0) return;
    c.fGroupIndex = -1;
  } else {
    // Insert before the column now at index; the others move up.
    auto grouped = GroupedColumns();
    grouped.erase(std::remove(grouped.begin(), grouped.end(), &c), grouped.end());
    index = std::min(index, static_cast<int>(grouped.size()));
    grouped.insert(grouped.begin() + index, &c);
    for (size_t i = 0; i < grouped.size(); ++i) grouped[i]->fGroupIndex = static_cast<int>(i);
  }
  RenumberGroups();
  Changed(chSort);
}

// Dropping the other sorts spares grouped columns, since their sort order sets the direction of
// the groups. A column that is already sorted keeps its place in the sequence when its direction
// changes; a newly sorted one gets an index above every existing one, which RenumberSorts then
// makes dense.
void TcxKavlinGridViewData::SetSortOrder(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts) {
  if (!keepOtherSorts) {
    for (const auto& other : fColumns)
      if (other.get() != &c && other->fGroupIndex < 0) {
        other->fSortOrder = TSortOrder::soNone;
        other->fSortIndex = -1;
      }
  }
  if (order == TSortOrder::soNone) {
    c.fSortOrder = TSortOrder::soNone;
    c.fSortIndex = -1;
  } else {
    if (c.fSortOrder == TSortOrder::soNone) c.fSortIndex = static_cast<int>(fColumns.size()) + 1;  // last
    c.fSortOrder = order;
  }
  RenumberSorts();
  Changed(chSort);
}

// Unlike SetSortOrder this also resets grouped columns. They stay grouped, and their groups then
// run ascending, because BuildSorted reverses a key for soDescending alone.
void TcxKavlinGridViewData::ClearSorting() {
  for (const auto& c : fColumns) {
    c->fSortOrder = TSortOrder::soNone;
    c->fSortIndex = -1;
  }
  Changed(chSort);
}

// Rows are not rebuilt, because sorting, grouping and filtering pay no attention to visibility: a
// hidden column's filter stays in force.
void TcxKavlinGridViewData::SetVisible(TcxKavlinGridColumn& c, bool visible) { c.Visible = visible; }

// The function decides more than the order: values it calls equal share a rank and so fall into
// one group, and the integer and float filters match with it. A null pointer restores
// CompareKeysPlain.
void TcxKavlinGridViewData::SetCompare(TKeyCompare compare) {
  fCompare = compare ? compare : CompareKeysPlain;
  InvalidateKeys();  // the ranks follow the compare function
  Changed(chSort);
}

void TcxKavlinGridViewData::SetDateRangeProvider(TDateRangeProvider provider) {
  fDateRanges = std::move(provider);
  // The plain keys do not depend on the ranges, so they are kept.
  for (auto& k : fGroupKeys) k.reset();
  Changed(chSort);
}

bool TcxKavlinGridViewData::GroupedByDateRange(const TcxKavlinGridColumn& c) const {
  return c.ValueType == TValueType::vtDateTime && fDateRanges && fDateRanges(c) != nullptr;
}

// Sorting and grouping work on date numbers and texts are formatted when asked for, so without a
// filter no row changes and no callback fires; repainting is then up to the caller.
void TcxKavlinGridViewData::SetShortDateFormat(GridDate::TShortDateFormat format) {
  if (format == fShortDate) return;
  fShortDate = std::move(format);
  // Dates typed into the filter row are read again in the new format.
  if (!fFilters.empty()) Changed(chFilter);
}

// Each column has at most one filter. Empty text removes it, and setting the text it already has
// returns early without rebuilding the rows.
void TcxKavlinGridViewData::SetFilterRowValue(TcxKavlinGridColumn& c, const std::string& text) {
  const auto it = std::find_if(fFilters.begin(), fFilters.end(), [&](const TFilter& f) { return f.ColumnId == c.fId; });
  if (text.empty()) {
    if (it == fFilters.end()) return;
    fFilters.erase(it);
  } else if (it != fFilters.end()) {
    if (it->Text == text) return;
    it->Text = text;
  } else {
    fFilters.push_back({c.fId, text});
  }
  Changed(chFilter);
}

std::string TcxKavlinGridViewData::FilterRowValue(const TcxKavlinGridColumn& c) const {
  for (const auto& f : fFilters)
    if (f.ColumnId == c.fId) return f.Text;
  return {};
}

void TcxKavlinGridViewData::ClearFilter() {
  if (fFilters.empty()) return;
  fFilters.clear();
  Changed(chFilter);
}

void TcxKavlinGridViewData::BeginUpdate() { ++fUpdateLock; }

void TcxKavlinGridViewData::EndUpdate() {
  // A surplus EndUpdate is ignored. Brackets nest, and the collected changes are applied when the
  // outermost one closes.
  if (fUpdateLock == 0) return;
  if (--fUpdateLock == 0 && fPending != chNone) {
    const int what = fPending;
    // Cleared before Apply, so that a bracket opened from one of its callbacks starts with no
    // leftover changes.
    fPending = chNone;
    Apply(what);
  }
}

// Drops the rows but leaves columns, sorting and filters alone. fEmptied makes the next Apply,
// whatever caused it, sort afresh from the source and report a structural change, so a mere filter
// change also brings the rows back.
void TcxKavlinGridViewData::Empty() {
  if (OnRowsAboutToChange) OnRowsAboutToChange(true);
  fSorted.clear();
  fShown.clear();
  fNodes.assign(1, TGridNode{});
  fPositionOf.clear();
  fFirstLeaf = 0;
  fGroupCount = 0;
  fEmptied = true;
  if (OnRowsChanged) OnRowsChanged(true);
}

void TcxKavlinGridViewData::Changed(int what) {
  // Done even inside a bracket: text keys can point into the JSON that has just changed, so they
  // must not survive until EndUpdate.
  if (what & chData) InvalidateKeys();
  if (fUpdateLock > 0) {
    fPending |= what;
    // The old rows name records of the old data: show nothing until the bracket ends.
    if ((what & chData) && !fEmptied) Empty();
    return;
  }
  Apply(what);
}

// Runs at once, even inside an update bracket; changes already pending there are still applied
// when it closes.
void TcxKavlinGridViewData::Refresh() { Apply(chData); }

// The three builds depend on each other in this order: BuildShown filters fSorted and keeps its
// order, and BuildNodes needs equal group values side by side in fShown. A filter change alone
// therefore reuses the existing sort. The two callbacks enclose the rebuild, and their argument
// tells whether the rows were replaced because of new data or an emptied view.
void TcxKavlinGridViewData::Apply(int what) {
  // After an edit the order may no longer follow the values: sort again before grouping.
  if (fEdited) what |= chSort;
  fEdited = false;
  const bool structure = (what & chData) || fEmptied;
  if (OnRowsAboutToChange) OnRowsAboutToChange(structure);
  if (what & chData) InvalidateKeys();
  if (what & (chData | chSort) || fEmptied) BuildSorted();
  BuildShown();
  BuildNodes();
  fEmptied = false;
  if (OnRowsChanged) OnRowsChanged(structure);
}

void TcxKavlinGridViewData::InvalidateKeys() {
  for (auto& k : fKeys) k.reset();
  for (auto& k : fGroupKeys) k.reset();
}

int TcxKavlinGridViewData::RecordCount() const { return fSource ? fSource->GetRecordCount(fMasterRecord) : 0; }

int TcxKavlinGridViewData::ArrayIndex(int record) const {
  return fSource ? fSource->ArrayIndexOf(record, fMasterRecord) : -1;
}

// Returns the cached keys and ranks of a column, one per record handle, and builds them on first
// use. A column grouped by date ranges has a second slot for grouping, because filters must still
// see the exact dates. Each slot is a separate heap object, so building one column's keys leaves
// pointers into another's valid.
const TcxKavlinGridViewData::TKeyColumn& TcxKavlinGridViewData::Keys(const TcxKavlinGridColumn& c, bool forGrouping) {
  const bool dateGrouped = forGrouping && GroupedByDateRange(c);
  auto& slot = dateGrouped ? fGroupKeys[static_cast<size_t>(c.fId)] : fKeys[static_cast<size_t>(c.fId)];
  if (slot && slot->Valid) return *slot;
  slot = std::make_unique<TKeyColumn>();
  const int n = RecordCount();
  slot->Keys.resize(static_cast<size_t>(n));
  const TKavlinJsonBinding* binding = c.Binding();
  if (binding && fSource) {
    const TFieldType ft = binding->FieldType();
    const bool flat = !fSource->IsDetail();
    for (int r = 0; r < n; ++r) {
      // In a flat source the handle is the array index itself; in a detail source it has to be
      // translated through the master record.
      const int index = flat ? r : fSource->ArrayIndexOf(r, fMasterRecord);
      const TJson* row = fSource->RowAt(index);
      slot->Keys[static_cast<size_t>(r)] = row ? JsonCell::ReadKey(binding->Find(*row), ft, c.ValueType, slot->Pool) : TGridKey{};
    }
  }
  if (dateGrouped) {
    const TcxGridDateRange* range = fDateRanges(c);
    // Dates within the range are replaced by the range's value, so different dates with the same
    // value get one rank and form one group. Dates outside it keep their own value.
    for (TGridKey& k : slot->Keys)
      if (k.Kind == TGridKey::kFloat && range->Contains(k.D)) k.D = range->GetValue(k.D);
    slot->DateGrouped = true;
  }
  BuildRanks(*slot);
  slot->Valid = true;
  return *slot;
}

// Gives every record a number that sorts as its value does, so that later comparisons are integer
// comparisons. Nulls keep rank 0 and come first when ascending. For b, null, a, b the distinct ids
// are b=0 and a=1, ordering puts a before b, and the ranks come out as 2, 0, 1, 2.
void TcxKavlinGridViewData::BuildRanks(TKeyColumn& column) const {
  // Distinct values first (texts by their bytes, others by kind and bits), then only those are
  // ordered with the compare function: a column of 100,000 rows holds far fewer values.
  const size_t n = column.Keys.size();
  column.Rank.assign(n, 0);
  constexpr uint32_t none = UINT32_MAX;
  std::vector<uint32_t> distinctOf(n, none);
  std::vector<uint32_t> firstOf;
  std::unordered_map<std::string_view, uint32_t> texts;
  struct TBitsHash {
    size_t operator()(const std::pair<int, int64_t>& p) const { return std::hash<int64_t>()(p.second) * 31 + static_cast<size_t>(p.first); }
  };
  std::unordered_map<std::pair<int, int64_t>, uint32_t, TBitsHash> others;
  for (size_t r = 0; r < n; ++r) {
    const TGridKey& k = column.Keys[r];
    if (k.Kind == TGridKey::kNull) continue;
    const uint32_t next = static_cast<uint32_t>(firstOf.size());
    uint32_t id;
    if (k.Kind == TGridKey::kText) {
      id = texts.try_emplace(k.S, next).first->second;
    } else {
      int64_t bits = k.I;
      if (k.Kind == TGridKey::kFloat) std::memcpy(&bits, &k.D, sizeof bits);
      id = others.try_emplace(std::make_pair(static_cast<int>(k.Kind), bits), next).first->second;
    }
    // The id equals next just when try_emplace inserted a new value; this record then stands for
    // that value in the comparisons below.
    if (id == next) firstOf.push_back(static_cast<uint32_t>(r));
    distinctOf[r] = id;
  }
  std::vector<uint32_t> order(firstOf.size());
  std::iota(order.begin(), order.end(), 0u);
  const TKeyCompare cmp = fCompare;
  const TGridKey* keys = column.Keys.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return cmp(keys[firstOf[a]], keys[firstOf[b]]) < 0; });
  std::vector<uint32_t> rankOf(firstOf.size());
  uint32_t rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // The rank rises only where neighbours compare unequal. Texts with different bytes that the
    // compare function treats as equal thus share a rank.
    if (i == 0 || cmp(keys[firstOf[order[i - 1]]], keys[firstOf[order[i]]]) != 0) ++rank;
    rankOf[order[i]] = rank;
  }
  for (size_t r = 0; r < n; ++r)
    if (distinctOf[r] != none) column.Rank[r] = rankOf[distinctOf[r]];
}

void TcxKavlinGridViewData::BuildSorted() {
  const int n = RecordCount();
  fSorted.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) fSorted[static_cast<size_t>(i)] = i;

  struct TRef {
    const uint32_t* Rank;
    bool Descending;
  };
  std::vector<TRef> refs;
  const auto grouped = GroupedColumns();
  fGroupCount = static_cast<int>(grouped.size());
  // Grouped columns go first, in group order, so that each group's records end up adjacent. Their
  // own sort order sets the direction, with soNone counting as ascending.
  for (auto* c : grouped) refs.push_back({Keys(*c, true).Rank.data(), c->fSortOrder == TSortOrder::soDescending});
  for (auto* c : SortedColumns())
    if (c->fGroupIndex < 0) refs.push_back({Keys(*c, false).Rank.data(), c->fSortOrder == TSortOrder::soDescending});
  if (refs.empty() || n < 2) return;
  std::sort(fSorted.begin(), fSorted.end(), [&](int a, int b) {
    for (const TRef& r : refs) {
      const uint32_t x = r.Rank[a], y = r.Rank[b];
      if (x != y) return r.Descending ? y < x : x < y;
    }
    return a < b;  // equal values keep the order of the source
  });
}

// A record must pass the filters of all columns. Text that cannot be read as the column's type
// sets matchesNothing, and the rows are then empty; the fallback values captured by such tests are
// never compared, because the function returns before running them.
void TcxKavlinGridViewData::BuildShown() {
  if (fFilters.empty()) {
    fShown = fSorted;
    return;
  }
  using TTest = std::function<bool(const TGridKey&)>;
  std::vector<std::pair<const TKeyColumn*, TTest>> tests;
  bool matchesNothing = false;
  for (const TFilter& f : fFilters) {
    const TcxKavlinGridColumn* c = Column(f.ColumnId);
    if (!c) continue;
    const TKeyColumn& keys = Keys(*c, false);
    const TKeyCompare cmp = fCompare;
    switch (c->ValueType) {
      case TValueType::vtString: {
        const std::string pattern = "%" + f.Text;
        tests.emplace_back(&keys, [pattern](const TGridKey& k) { return k.Kind == TGridKey::kText && MatchesLike(k.S, pattern); });
        break;
      }
      case TValueType::vtInteger: {
        const TJson typed(f.Text);
        TGridValue v = JsonCell::Read(&typed, TFieldType::ftInteger, TValueType::vtInteger);
        if (v.IsNull()) matchesNothing = true;
        const TGridKey want = KeyOf(v);
        tests.emplace_back(&keys, [want, cmp](const TGridKey& k) { return k.Kind != TGridKey::kNull && cmp(k, want) == 0; });
        break;
      }
      case TValueType::vtFloat: {
        const TJson typed(f.Text);
        TGridValue v = JsonCell::Read(&typed, TFieldType::ftFloat, TValueType::vtFloat);
        if (v.IsNull()) matchesNothing = true;
        const TGridKey want = KeyOf(v);
        tests.emplace_back(&keys, [want, cmp](const TGridKey& k) { return k.Kind != TGridKey::kNull && cmp(k, want) == 0; });
        break;
      }
      case TValueType::vtDateTime: {
        const auto d = GridDate::ParseDisplayDate(f.Text, fShortDate);
        if (!d) matchesNothing = true;
        // A date typed without a time finds every time on that day; one typed with a time must
        // match exactly.
        const bool dateOnly = d && !GridDate::HasTime(*d);
        const double want = d.value_or(0.0);
        tests.emplace_back(&keys, [want, dateOnly](const TGridKey& k) {
          if (k.Kind != TGridKey::kFloat) return false;
          return (dateOnly ? GridDate::DateOf(k.D) : k.D) == want;
        });
        break;
      }
      case TValueType::vtBoolean: {
        std::optional<bool> want;
        if (SameTextAscii(f.Text, "true") || f.Text == "1" || f.Text == c->CheckedValue) want = true;
        // Tested after the true texts, so a text that fits both lists counts as false.
        if (SameTextAscii(f.Text, "false") || f.Text == "0" || f.Text == c->UncheckedValue) want = false;
        if (!want) matchesNothing = true;
        const int64_t w = want.value_or(false) ? 1 : 0;
        tests.emplace_back(&keys, [w](const TGridKey& k) { return k.Kind == TGridKey::kBoolean && k.I == w; });
        break;
      }
      case TValueType::vtNone:
        matchesNothing = true;
        break;
    }
  }
  fShown.clear();
  if (matchesNothing) return;
  fShown.reserve(fSorted.size());
  for (const int r : fSorted) {
    bool pass = true;
    for (const auto& [keys, test] : tests)
      if (!test(keys->Keys[static_cast<size_t>(r)])) {
        pass = false;
        break;
      }
    if (pass) fShown.push_back(r);
  }
}

// Each node covers the half-open range RowBegin to RowEnd of fShown, and a new child starts
// wherever the rank changes. Ranks 1,1,2 give the children [0,2) and [2,3). Only neighbouring rows
// are joined, so fShown must already be sorted by the grouped columns. Without grouping the root
// is the sole node and holds the rows itself.
void TcxKavlinGridViewData::BuildNodes() {
  fPositionOf.clear();
  fNodes.assign(1, TGridNode{});
  TGridNode& root = fNodes[0];
  root.RowBegin = 0;
  root.RowEnd = static_cast<int>(fShown.size());
  fFirstLeaf = 0;
  if (fGroupCount == 0) return;
  std::vector<const uint32_t*> levelRanks;
  for (auto* c : GroupedColumns()) levelRanks.push_back(Keys(*c, true).Rank.data());
  // Breadth first, so the children of every node are contiguous.
  for (size_t parent = 0; parent < fNodes.size(); ++parent) {
    // Nodes are reached by index throughout this loop, because push_back may move the vector and a
    // reference held across it would dangle.
    const int level = fNodes[parent].Level + 1;
    if (level >= fGroupCount) continue;
    if (level == fGroupCount - 1 && fFirstLeaf == 0) fFirstLeaf = static_cast<int>(fNodes.size());
    const uint32_t* ranks = levelRanks[static_cast<size_t>(level)];
    const int begin = fNodes[parent].RowBegin, end = fNodes[parent].RowEnd;
    const int firstChild = static_cast<int>(fNodes.size());
    int start = begin;
    // The step to p == end closes the last run; the p < end test keeps it from reading past the
    // rows.
    for (int p = begin + 1; p <= end; ++p) {
      if (p < end && ranks[fShown[static_cast<size_t>(p)]] == ranks[fShown[static_cast<size_t>(start)]]) continue;
      TGridNode node;
      node.Parent = static_cast<int>(parent);
      node.Level = level;
      node.IndexInParent = static_cast<int>(fNodes.size()) - firstChild;
      node.RowBegin = start;
      node.RowEnd = p;
      fNodes.push_back(node);
      start = p;
    }
    fNodes[parent].ChildBegin = firstChild;
    fNodes[parent].ChildEnd = static_cast<int>(fNodes.size());
  }
  if (fFirstLeaf == 0) fFirstLeaf = static_cast<int>(fNodes.size());  // no rows at all
}

int TcxKavlinGridViewData::ChildCount(int nodeId) const {
  const TGridNode& n = Node(nodeId);
  return IsLeaf(nodeId) ? n.RowEnd - n.RowBegin : n.ChildEnd - n.ChildBegin;
}

// Finds the last leaf starting at or before the position, then checks that it reaches that far.
// With leaves [0,3) and [3,5), position 3 gives the second leaf and position 5 gives -1. Without
// grouping the root is returned for any position, unchecked.
int TcxKavlinGridViewData::LeafNodeOfPosition(int position) const {
  if (fGroupCount == 0) return 0;
  // Leaves are the last nodes, in row order.
  auto first = fNodes.begin() + fFirstLeaf;
  auto it = std::upper_bound(first, fNodes.end(), position, [](int p, const TGridNode& n) { return p < n.RowBegin; });
  if (it == first) return -1;
  const int id = static_cast<int>((it - 1) - fNodes.begin());
  return position < fNodes[static_cast<size_t>(id)].RowEnd ? id : -1;
}

// The record-to-position table is built on the first lookup after BuildNodes or Empty has cleared
// it, so rebuilding rows costs nothing extra when nobody asks. A record hidden by the filter has
// position -1 and yields false, as does a handle out of range. The row is counted within its leaf
// group.
bool TcxKavlinGridViewData::LocateRecord(int record, int& leafNode, int& row) const {
  if (fPositionOf.size() != static_cast<size_t>(RecordCount())) {
    fPositionOf.assign(static_cast<size_t>(RecordCount()), -1);
    for (size_t p = 0; p < fShown.size(); ++p)
      if (fShown[p] >= 0 && static_cast<size_t>(fShown[p]) < fPositionOf.size()) fPositionOf[static_cast<size_t>(fShown[p])] = static_cast<int>(p);
  }
  if (record < 0 || static_cast<size_t>(record) >= fPositionOf.size() || fPositionOf[static_cast<size_t>(record)] < 0) return false;
  const int position = fPositionOf[static_cast<size_t>(record)];
  leafNode = LeafNodeOfPosition(position);
  if (leafNode < 0) return false;
  row = position - Node(leafNode).RowBegin;
  return true;
}

int TcxKavlinGridViewData::AncestorAtLevel(int nodeId, int level) const {
  while (nodeId > 0 && Node(nodeId).Level > level) nodeId = Node(nodeId).Parent;
  return nodeId;
}

TGridValue TcxKavlinGridViewData::Value(int record, const TcxKavlinGridColumn& c) const {
  if (!fSource) return {};
  return fSource->GetValue(record, c.Binding(), c.ValueType, fMasterRecord);
}

// Text given for a date column is parsed first, in the JSON form for time fields and in the short
// date format otherwise. Unreadable text and the absent date are both written as a null value.
void TcxKavlinGridViewData::SetValue(int record, TcxKavlinGridColumn& c, const TGridValue& v) {
  if (!fSource) return;
  if (c.ValueType == TValueType::vtDateTime && v.Kind() == TGridValue::TKind::String) {
    const bool timeOnly = c.Binding() && c.Binding()->FieldType() == TFieldType::ftTime;
    auto d = timeOnly ? GridDate::DecodeJsonDate(v.AsStringRef(), true) : GridDate::ParseDisplayDate(v.AsStringRef(), fShortDate);
    if (d == AbsentJsonDate) d.reset();
    fSource->SetValue(record, c.Binding(), c.ValueType, d ? TGridValue::DateTime(*d) : TGridValue(), fMasterRecord);
  } else {
    fSource->SetValue(record, c.Binding(), c.ValueType, v, fMasterRecord);
  }
  // Text keys may point at the member just replaced; rebuild them when next needed.
  InvalidateKeys();
  // Nothing here sorts again, so the edit itself leaves the row lists as they are; the next Apply
  // sees this flag and includes the sort.
  fEdited = true;
}

// The absent date shows as blank. A time field shows its time alone, whatever ShowTime says.
std::string TcxKavlinGridViewData::ValueText(const TGridValue& v, const TcxKavlinGridColumn& c) const {
  if (v.Kind() == TGridValue::TKind::DateTime) {
    const double d = v.AsFloat();
    if (d == AbsentJsonDate) return {};
    if (c.Binding() && c.Binding()->FieldType() == TFieldType::ftTime) return GridDate::FormatTime(d);
    if (!c.ShowTime) return GridDate::FormatDate(d, fShortDate);
    return GridDate::FormatDateTime(d, fShortDate);
  }
  return v.AsText(fShortDate);
}

// The column's handler runs last and receives the formatted text to change, so it has the final
// say.
std::string TcxKavlinGridViewData::DisplayText(int record, const TcxKavlinGridColumn& c) const {
  std::string text = ValueText(Value(record, c), c);
  if (c.OnGetDisplayText) c.OnGetDisplayText(c, record, text);
  return text;
}

TcxKavlinGridColumn* TcxKavlinGridViewData::GroupColumn(int level) const {
  for (const auto& c : fColumns)
    if (c->fGroupIndex == level) return c.get();
  return nullptr;
}

// One record speaks for the whole group. Where the compare function treats different values as
// equal, the group therefore shows that record's value. For date ranges the range's value replaces
// it, as in Keys.
TGridValue TcxKavlinGridViewData::GroupValue(int nodeId) const {
  const TGridNode& n = Node(nodeId);
  const TcxKavlinGridColumn* c = GroupColumn(n.Level);
  if (!c || n.RowBegin >= n.RowEnd) return {};
  TGridValue v = Value(GroupRecord(nodeId), *c);
  if (GroupedByDateRange(*c) && v.Kind() == TGridValue::TKind::DateTime) {
    const TcxGridDateRange* range = fDateRanges(*c);
    if (range->Contains(v.AsFloat())) return TGridValue::DateTime(range->GetValue(v.AsFloat()));
  }
  return v;
}

// A group by date range takes its text from the range, or from ValueText for a date outside it,
// and does not pass through OnGetDisplayText; a group of missing dates gets an empty text. Other
// groups use the same text as their record's cell.
std::string TcxKavlinGridViewData::GroupDisplayText(int nodeId) const {
  const TGridNode& n = Node(nodeId);
  const TcxKavlinGridColumn* c = GroupColumn(n.Level);
  if (!c || n.RowBegin >= n.RowEnd) return {};
  const int record = GroupRecord(nodeId);
  if (GroupedByDateRange(*c)) {
    const TGridValue v = Value(record, *c);
    if (v.Kind() != TGridValue::TKind::DateTime) return {};
    const TcxGridDateRange* range = fDateRanges(*c);
    return range->Contains(v.AsFloat()) ? range->GetDisplayText(v.AsFloat()) : ValueText(v, *c);
  }
  return DisplayText(record, *c);
}
