/*
 * Shows the grouped, sorted and filtered rows of a view data object in a Qt tree and keeps header,
 * selection and focus in step with it. Changes to columns go to the view data first, then
 * SyncHeader copies order, visibility and widths to the header with its signals blocked; moves and
 * resizes by the user travel the other way. Selected rows are kept in a list in order of
 * selection, which selectionChanged feeds and which is repaired after layout changes and emptied
 * on a reset. BeginUpdate and EndUpdate bracket bulk changes, so that the model and the header
 * catch up once.
 */
#include "cls_KavlinGridTableView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <functional>

#include "cls_GridColumnChooser.h"
#include "cls_GridStyles.h"
#include "cls_KavlinGridModel.h"
#include "cls_QtText.h"

// Translates Qt's short date format into the pattern handed to TShortDateFormat. Qt writes the
// month as M, the result as m, and the year always gets four digits: "M/d/yy" becomes "m/d/yyyy".
// Everything that is not a day, month or year field passes through the literal helper.
std::string ShortDatePattern(const QLocale& locale) {
  const QString qt = locale.dateFormat(QLocale::ShortFormat);
  std::string out;
  // Literal text: letters and quotes are quoted so that none reads as a field.
  auto literal = [&out](QChar c) {
    if (c == QLatin1Char('\'')) {
      out += "''";
    } else if (c.isLetter()) {
      out += "'" + FromQ(QString(c)) + "'";
    } else {
      out += FromQ(QString(c));
    }
  };
  bool dropSeparator = false;  // after a dropped day name, its separator goes too
  for (qsizetype i = 0; i < qt.size();) {
    const QChar c = qt[i];
    if (c == QLatin1Char('\'')) {
      // Quoted text; '' is one quote.
      if (i + 1 < qt.size() && qt[i + 1] == QLatin1Char('\'')) {
        literal(c);
        i += 2;
        continue;
      }
      // Copies up to the closing quote, taking a doubled quote inside as one quote character. A
      // quote that is never closed runs to the end of the format; the outer loop then stops, since
      // i is past the size.
      for (++i; i < qt.size(); ++i) {
        if (qt[i] == QLatin1Char('\'')) {
          if (i + 1 < qt.size() && qt[i + 1] == QLatin1Char('\'')) {
            literal(qt[i]);
            ++i;
            continue;
          }
          break;
        }
        literal(qt[i]);
      }
      ++i;
      continue;
    }
    if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
      qsizetype run = 0;
      while (i + run < qt.size() && qt[i + run] == c) ++run;
      i += run;
      dropSeparator = false;
      // One or two d are the day number, three or more are a day name, which the result leaves
      // out. "dddd, dd.MM.yyyy" gives "dd.mm.yyyy": the name is dropped, then the comma and the
      // space after it, until the next field clears dropSeparator.
      if (c == QLatin1Char('d')) {
        if (run > 2) {
          dropSeparator = true;
          continue;
        }
        out += run == 1 ? "d" : "dd";
      } else if (c == QLatin1Char('M')) {
        // A month name (MMM or MMMM) also becomes the two-digit number, so the pattern holds
        // numeric fields only.
        out += run == 1 ? "m" : "mm";
      } else {
        out += "yyyy";
      }
      continue;
    }
    // After a dropped day name, punctuation and spaces are swallowed; a letter or digit is real
    // text, so it is kept and ends the swallowing.
    if (!dropSeparator || c.isLetterOrNumber()) {
      dropSeparator = false;
      literal(c);
    }
    ++i;
  }
  return out;
}

TcxKavlinGridTableView::TcxKavlinGridTableView(QWidget* parent)
    : QTreeView(parent), fViewData(std::make_unique<TcxKavlinGridViewData>()) {
  fViewData->SetShortDateFormat(GridDate::TShortDateFormat(ShortDatePattern(QLocale())));
  fModel = new TKavlinGridModel(*fViewData, this);
  // The callbacks read the view's state when they are called, so a later change of
  // GroupTextProvider or of fOptions.Editing takes effect without telling the model again.
  fModel->GroupText = [this](const QModelIndex& groupRow) { return GroupText(groupRow); };
  fModel->EditingAllowed = [this] { return fOptions.Editing; };
  fHeader = new TKavlinGridHeader(*this, *fViewData, this);
  setHeader(fHeader);
  setModel(fModel);
  fDelegate = new TKavlinGridDelegate(*this, this);
  setItemDelegate(fDelegate);
  setUniformRowHeights(false);
  // TopRowIndex and SetTopRowIndex use the value of the scroll bar as a row number, which holds
  // only while scrolling goes item by item.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setAlternatingRowColors(true);  // tells the painting which rows are odd
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setRootIsDecorated(false);
  setIndentation(16);
  setExpandsOnDoubleClick(true);
  setWordWrap(true);
  // Connected after setModel, so the base view and its selection model have handled a reset or
  // layout change before these handlers run. SelectionLayoutChanged relies on that, as it looks up
  // rows through persistent indexes that must already be up to date.
  connect(fModel, &QAbstractItemModel::modelReset, this, [this] { ModelReset(); });
  connect(fModel, &QAbstractItemModel::layoutChanged, this, [this] { SelectionLayoutChanged(); });
  connect(fHeader, &QHeaderView::sectionMoved, this, [this] { HeaderSectionMoved(); });
  connect(fHeader, &QHeaderView::sectionResized, this,
          [this](int logical, int, int newSize) { HeaderSectionResized(logical, newSize); });
  // Comes last because it needs fHeader and the finished view; it brings the widgets into line
  // with the default options.
  ApplyDesign(fOptions);
}

TcxKavlinGridTableView::~TcxKavlinGridTableView() {
  // A form still open goes without telling anyone: the view is going, not being customised.
  fCustomizing = false;
  delete fChooser;
  fChooser = nullptr;
  // The model reads the view data and the view data listens to the source: take them down
  // in that order, before the source.
  setModel(nullptr);
  // The model is a child of the view, so left alone it would be deleted by the QObject base, after
  // the member fViewData it refers to had gone.
  delete fModel;
  fModel = nullptr;
  fViewData.reset();
  if (fFreeDataSourceOnDestroy) delete fDataSource;
}

// Copies the options and passes on those that Qt or the header must know. The others, such as
// ColumnAutoWidth or GridLines, are read from fOptions when they are needed, so the items only
// have to be laid out again.
void TcxKavlinGridTableView::ApplyDesign(const TDesignedTableView& design) {
  fOptions = design;
  setObjectName(ToQ(design.Name));
  setSelectionMode(design.MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  fHeader->setSectionsMovable(design.ColumnMoving);
  setHeaderHidden(!design.HeaderVisible);
  fHeader->SetFilterRowVisible(design.FilterRowVisible);
  scheduleDelayedItemsLayout();
}

// Makes this view a copy of another one's design, columns, grouping, sorting and positions over
// the same data source. Columns are matched by id and positions are lists of ids, so this view
// must have no columns of its own when it is called.
void TcxKavlinGridTableView::AssignFrom(const TcxKavlinGridTableView& source) {
  ApplyDesign(source.fOptions);
  fKeyFields = source.fKeyFields;
  // The source object is shared with the other view, so this copy must not delete it in its
  // destructor.
  fFreeDataSourceOnDestroy = false;
  fDataSource = source.fDataSource;
  fViewData->SetShortDateFormat(source.fViewData->ShortDateFormat());
  // Holds back the model and the header while columns are created; without the lock each
  // CreateColumn would start the model over and sync the header.
  BeginUpdate();
  fViewData->SetDataSource(fDataSource);
  for (int id = 0; id < source.ColumnCount(); ++id) {
    const TcxKavlinGridColumn& from = *source.Column(id);
    TcxKavlinGridColumn& to = CreateColumn();
    to.Name = from.Name;
    to.Caption = from.Caption;
    to.ValueType = from.ValueType;
    // Cloned so that the two columns do not share one binding object.
    if (from.Binding()) to.SetBinding(from.Binding()->Clone());
    to.Visible = from.Visible;
    to.VisibleForCustomization = from.VisibleForCustomization;
    to.Grouping = from.Grouping;
    to.Sorting = from.Sorting;
    to.Editing = from.Editing;
    to.IncSearch = from.IncSearch;
    to.Width = from.Width;
    to.MinWidth = from.MinWidth;
    to.Editor = from.Editor;
    to.HorzAlign = from.HorzAlign;
    to.VertAlign = from.VertAlign;
    to.HeaderCentred = from.HeaderCentred;
    to.ShowTime = from.ShowTime;
    to.CheckedValue = from.CheckedValue;
    to.UncheckedValue = from.UncheckedValue;
    to.OnGetDisplayText = from.OnGetDisplayText;
    to.OnGetDataText = from.OnGetDataText;
    to.SetTag(0);  // column information stays with the source view
    if (from.GroupIndex() >= 0) fViewData->SetGroupIndex(to, from.GroupIndex());
    if (from.SortOrder() != TSortOrder::soNone) fViewData->SetSortOrder(to, from.SortOrder());
  }
  // Set only after the loop, because the order names the ids of all columns and they have to exist
  // by then.
  fViewData->SetPositionOrder(source.fViewData->PositionOrder());
  EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Data

void TcxKavlinGridTableView::SetDataSource(TKavlinJsonDataSource* source) {
  // Setting the same source again must stop here: with fFreeDataSourceOnDestroy set, the code
  // below would delete the very object it is about to use.
  if (fDataSource == source) return;
  if (fDataSource && fFreeDataSourceOnDestroy) {
    // The view data lets go of the old source before it is deleted, as it listens to it.
    fViewData->SetDataSource(nullptr);
    delete fDataSource;
  }
  fDataSource = source;
  fViewData->SetDataSource(source);
}

void TcxKavlinGridTableView::SetMasterRecord(int masterIndex) { fViewData->SetMasterRecord(masterIndex); }

void TcxKavlinGridTableView::SetShortDateFormat(const GridDate::TShortDateFormat& format) {
  fViewData->SetShortDateFormat(format);
  viewport()->update();
}

// Calls may be nested. The view keeps its own count beside the view data's lock to know when the
// outermost EndUpdate is reached.
void TcxKavlinGridTableView::BeginUpdate() {
  ++fUpdateLock;
  fViewData->BeginUpdate();
}

void TcxKavlinGridTableView::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count cannot go below zero and the view
  // data gets no unmatched call.
  if (fUpdateLock == 0) return;
  --fUpdateLock;
  // However many columns were created under the lock, the model starts over once, and it does so
  // while the view data is still locked. SyncHeader has to wait until after that, since it returns
  // early as long as the model's column count differs.
  if (fUpdateLock == 0 && fColumnsDirty) {
    fColumnsDirty = false;
    fModel->ColumnsChanged();
  }
  fViewData->EndUpdate();
  if (fUpdateLock == 0) SyncHeader();
}

void TcxKavlinGridTableView::Empty() { fViewData->Empty(); }

int TcxKavlinGridTableView::RecordCount() const { return fViewData->RecordCount(); }

int TcxKavlinGridTableView::FilteredRecordCount() const { return fViewData->FilteredRecordCount(); }

// A reset empties Qt's selection without a selectionChanged call, so the view's own list and the
// remembered focus must be dropped here, or they would point at rows of the old tree.
void TcxKavlinGridTableView::ModelReset() {
  SelectionClear();
  fLastFocused = QPersistentModelIndex();
  setRootIsDecorated(fViewData->GroupCount() > 0);
}

// ---------------------------------------------------------------------------------------------
// Columns

TcxKavlinGridColumn& TcxKavlinGridTableView::CreateColumn() {
  TcxKavlinGridColumn& c = fViewData->CreateColumn();
  // Gives a default name from the object name and the id counted from 1: in a view named "Grid"
  // the column with id 0 becomes "GridColumn1".
  c.Name = FromQ(objectName()) + "Column" + std::to_string(c.Id() + 1);
  if (fUpdateLock > 0) {
    fColumnsDirty = true;
  } else {
    fModel->ColumnsChanged();
    SyncHeader();
  }
  return c;
}

// Searches in position order, so if two columns have the same path the one placed first is
// returned. Columns without a binding are skipped; the result is null when nothing matches.
TcxKavlinGridColumn* TcxKavlinGridTableView::GetColumnByBinding(std::string_view path) const {
  for (int id : fViewData->PositionOrder()) {
    TcxKavlinGridColumn* c = Column(id);
    if (c->Binding() && SameTextAscii(c->Binding()->Path(), path)) return c;
  }
  return nullptr;
}

bool TcxKavlinGridTableView::IsVisible(std::string_view path) const {
  const TcxKavlinGridColumn* c = GetColumnByBinding(path);
  return c && c->VisibleOrGrouped();
}

void TcxKavlinGridTableView::SetColumnVisible(TcxKavlinGridColumn& c, bool visible) {
  // A grouped column counts as shown even when Visible is false (see VisibleOrGrouped), so hiding
  // it has to take it out of the grouping first.
  if (!visible && c.GroupIndex() >= 0) fViewData->SetGroupIndex(c, -1);
  c.Visible = visible;
  SyncHeader();
}

void TcxKavlinGridTableView::SetColumnGroupIndex(TcxKavlinGridColumn& c, int index) {
  // A column that leaves the grouping comes back as a header.
  if (index < 0 && c.GroupIndex() >= 0) c.Visible = true;
  fViewData->SetGroupIndex(c, index);
  if (fUpdateLock == 0) SyncHeader();
}

void TcxKavlinGridTableView::SetColumnSortOrder(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts) {
  fViewData->SetSortOrder(c, order, keepOtherSorts);
  // Sorting changes neither order nor width of the columns, so a repaint of the header is enough
  // and SyncHeader is not needed.
  fHeader->viewport()->update();
}

void TcxKavlinGridTableView::SetColumnPosition(TcxKavlinGridColumn& c, int position) {
  fViewData->SetPosition(c, position);
  if (fUpdateLock == 0) SyncHeader();
}

// The entry for sorting done by the user in the header. SetColumnSortOrder itself emits nothing,
// so sorting set by the program does not raise UserLayoutChanged.
void TcxKavlinGridTableView::HeaderSortBy(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts) {
  SetColumnSortOrder(c, order, keepOtherSorts);
  emit UserLayoutChanged();
}

void TcxKavlinGridTableView::HeaderGroupBy(TcxKavlinGridColumn& c, int groupIndex) {
  SetColumnGroupIndex(c, groupIndex);
  emit UserLayoutChanged();
}

void TcxKavlinGridTableView::ClearSorting() {
  fViewData->ClearSorting();
  fHeader->viewport()->update();
}

void TcxKavlinGridTableView::SetDataControllerCompare(TKeyCompare compare) {
  fCompare = compare;
  fViewData->SetCompare(compare);
}

void TcxKavlinGridTableView::SetOnInitGroupingDateRanges(std::function<void(TcxKavlinGridColumn&, TGridDateRanges&)> handler) {
  OnInitGroupingDateRanges = std::move(handler);
  // The cached ranges came from the previous handler; clearing them makes DateRangeOf ask the new
  // one.
  fDateRanges.clear();
  if (OnInitGroupingDateRanges)
    fViewData->SetDateRangeProvider([this](const TcxKavlinGridColumn& c) { return DateRangeOf(c); });
  else
    fViewData->SetDateRangeProvider({});
}

// Asks the handler once for each column, on first use, and keeps the answer, even an empty one,
// until the handler is replaced. Only the first range of the list is used; null means the column
// has none.
const TcxGridDateRange* TcxKavlinGridTableView::DateRangeOf(const TcxKavlinGridColumn& c) {
  if (!OnInitGroupingDateRanges) return nullptr;
  auto it = fDateRanges.find(c.Id());
  if (it == fDateRanges.end()) {
    it = fDateRanges.emplace(c.Id(), TGridDateRanges{}).first;
    OnInitGroupingDateRanges(*Column(c.Id()), it->second);
  }
  return it->second.empty() ? nullptr : it->second.front().get();
}

// Records the binding paths of the columns shown now. Both DataRefreshRequired methods treat this
// list as what the loaded data covers, so it has to be called when data has been fetched for these
// columns.
void TcxKavlinGridTableView::UpdateActiveBindings() {
  fActiveBindings.clear();
  for (int id : fViewData->PositionOrder()) {
    const TcxKavlinGridColumn* c = Column(id);
    if (c->VisibleOrGrouped() && c->Binding()) fActiveBindings.push_back(c->Binding()->Path());
  }
}

// True when a shown column is bound to a path that was not loaded. With "A" and "B" recorded,
// showing a column bound to "C" gives true, while hiding "B" gives false. While the customization
// form is open the answer stays false, so a reload can wait until the user has finished choosing.
bool TcxKavlinGridTableView::DataRefreshRequired() const {
  if (fCustomizing || RecordCount() == 0) return false;
  for (int id = 0; id < ColumnCount(); ++id) {
    const TcxKavlinGridColumn* c = Column(id);
    if (!c->VisibleOrGrouped() || !c->Binding()) continue;
    const bool loaded = std::any_of(fActiveBindings.begin(), fActiveBindings.end(),
                                    [&](const std::string& p) { return SameTextAscii(p, c->Binding()->Path()); });
    if (!loaded) return true;
  }
  return false;
}

// Asks the reverse of the overload above: true when the named field is among the recorded paths,
// so that a change to it concerns data already loaded.
bool TcxKavlinGridTableView::DataRefreshRequired(std::string_view fieldName) const {
  if (RecordCount() == 0) return false;
  return std::any_of(fActiveBindings.begin(), fActiveBindings.end(),
                     [&](const std::string& p) { return SameTextAscii(p, fieldName); });
}

void TcxKavlinGridTableView::SyncHeader() {
  if (fModel->columnCount() != ColumnCount()) return;  // the columns are being added
  const std::vector<int>& order = fViewData->PositionOrder();
  // Without the block, moveSection would call HeaderSectionMoved, which would write a half-sorted
  // order back to the view data and report a program change as the user's.
  const QSignalBlocker block(fHeader);
  for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
    // Works from left to right; a move shifts only sections at or right of the current place, so
    // finished places stay put. For the order 2, 0, 1 and a header showing 0, 1, 2, moving section
    // 2 to the front already gives the result, and the other two steps do nothing.
    const int from = fHeader->visualIndex(order[static_cast<size_t>(visual)]);
    if (from >= 0 && from != visual) fHeader->moveSection(from, visual);
  }
  for (int id = 0; id < ColumnCount(); ++id) fHeader->setSectionHidden(id, !Column(id)->ShownInHeader());
  setRootIsDecorated(fViewData->GroupCount() > 0);
  FitColumnWidths();
  fHeader->SyncFilterEditors();
  fHeader->viewport()->update();
  if (fChooser) fChooser->Refresh();
}

void TcxKavlinGridTableView::FitColumnWidths() {
  // resizeSection can signal back into HeaderSectionResized. The flag stops that, as the computed
  // sizes would otherwise be stored as if the user had set them.
  if (fFitting) return;
  fFitting = true;
  const auto columns = fViewData->HeaderColumns();
  if (fOptions.ColumnAutoWidth && !columns.empty()) {
    const int available = std::max(0, viewport()->width());
    double total = 0;
    // A column without a width counts as 100, here and in the shares below, so total is above zero
    // whenever there are columns.
    for (const auto* c : columns) total += c->Width > 0 ? c->Width : 100;
    int used = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const auto* c = columns[i];
      // Each column gets its share rounded down and the last one takes the rest, so no pixel is
      // lost: three equal columns in 1000 pixels get 333, 333 and 334. MinWidth is applied
      // afterwards, so narrow views can end up with columns wider together than the viewport.
      int size = i + 1 == columns.size() ? available - used
                                          : static_cast<int>(available * (c->Width > 0 ? c->Width : 100) / total);
      size = std::max(size, c->MinWidth);
      fHeader->resizeSection(c->Id(), size);
      used += size;
    }
  } else {
    for (const auto* c : columns) fHeader->resizeSection(c->Id(), c->Width > 0 ? c->Width : 100);
  }
  fFitting = false;
}

void TcxKavlinGridTableView::HeaderSectionMoved() {
  std::vector<int> order;
  // Walks all sections, hidden ones included, because the view data expects a place for every
  // column.
  for (int visual = 0; visual < fHeader->count(); ++visual) order.push_back(fHeader->logicalIndex(visual));
  fViewData->SetPositionOrder(order);
  emit UserLayoutChanged();
}

void TcxKavlinGridTableView::HeaderSectionResized(int logical, int newSize) {
  if (fFitting) return;
  TcxKavlinGridColumn* c = Column(logical);
  if (!c || fHeader->isSectionHidden(logical)) return;
  // With auto width, dragging one of two 200-pixel columns to 300 in a 400-pixel view leaves the
  // widths 300 and 200 as shares; the fit then gives 400 * 300 / 500 = 240 and 160. Without auto
  // width the new size is simply kept.
  if (fOptions.ColumnAutoWidth) {
    // The user's widths become the shares of the available width.
    for (auto* h : fViewData->HeaderColumns()) h->Width = fHeader->sectionSize(h->Id());
    c->Width = newSize;
    FitColumnWidths();
  } else {
    c->Width = newSize;
  }
  scheduleDelayedItemsLayout();  // heights follow the widths
}

void TcxKavlinGridTableView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  if (fOptions.ColumnAutoWidth) {
    FitColumnWidths();
    scheduleDelayedItemsLayout();
  }
}

// ---------------------------------------------------------------------------------------------
// Rows

TGridRowRef TcxKavlinGridTableView::RefOf(const QModelIndex& index) const { return fModel->RefOf(index); }

QModelIndex TcxKavlinGridTableView::IndexOfRef(const TGridRowRef& ref) const { return fModel->IndexOf(ref); }

bool TcxKavlinGridTableView::IsGroupRow(const QModelIndex& index) const { return fModel->IsGroup(index); }

bool TcxKavlinGridTableView::IsDataRow(const QModelIndex& index) const { return RefOf(index).IsData(); }

int TcxKavlinGridTableView::RecordOf(const QModelIndex& index) const { return fModel->RecordOf(index); }

// Group rows have the level of their node; data rows lie below all groupings, so with two grouped
// columns their level is 2. An invalid index gives -1.
int TcxKavlinGridTableView::RowLevel(const QModelIndex& index) const {
  const TGridRowRef ref = RefOf(index);
  if (!ref.IsValid()) return -1;
  return ref.IsData() ? fViewData->GroupCount() : fViewData->Node(ref.Node).Level;
}

TGridValue TcxKavlinGridTableView::RowValue(const QModelIndex& row, const TcxKavlinGridColumn& c) const {
  const int record = RecordOf(row);
  return record < 0 ? TGridValue() : fViewData->Value(record, c);
}

std::string TcxKavlinGridTableView::RowDisplayText(const QModelIndex& row, const TcxKavlinGridColumn& c) const {
  const int record = RecordOf(row);
  return record < 0 ? std::string() : fViewData->DisplayText(record, c);
}

std::string TcxKavlinGridTableView::GroupText(const QModelIndex& groupRow) const {
  if (GroupTextProvider) return GroupTextProvider(*this, groupRow);
  const int node = fModel->NodeOfGroup(groupRow);
  // NodeOfGroup returns -1 for a data row; only node numbers above 0 have a text.
  return node > 0 ? fViewData->GroupDisplayText(node) : std::string();
}

QModelIndex TcxKavlinGridTableView::FocusedRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
}

int TcxKavlinGridTableView::FocusedRecord() const { return RecordOf(FocusedRow()); }

void TcxKavlinGridTableView::SetFocusedRow(const QModelIndex& row) {
  if (!row.isValid()) return;
  // NoUpdate moves the focus and leaves the selection as it is; callers that want the row selected
  // use SelectRow as well.
  selectionModel()->setCurrentIndex(row.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
  scrollTo(row, QAbstractItemView::EnsureVisible);
}

// Returns the rows in the order they were selected, not in screen order. Data rows are remembered
// by record and located anew on each call, since sorting and grouping move them; group rows have
// no record and are followed by persistent index.
std::vector<QModelIndex> TcxKavlinGridTableView::SelectedRows() const {
  std::vector<QModelIndex> rows;
  rows.reserve(fSelectedCount);
  for (const TSelectedRow& entry : fSelection) {
    if (!entry.Live) continue;
    if (entry.Record >= 0) {
      int leaf = -1, row = -1;
      if (fViewData->LocateRecord(entry.Record, leaf, row)) rows.push_back(fModel->IndexOf({leaf, row}));
    } else if (entry.Group.isValid()) {
      rows.push_back(QModelIndex(entry.Group));
    }
  }
  return rows;
}

int TcxKavlinGridTableView::SelectedRowCount() const { return static_cast<int>(fSelectedCount); }

std::vector<int> TcxKavlinGridTableView::SelectedRecords() const {
  // Straight from the order: any change that could hide a selected record starts the
  // selection over.
  std::vector<int> records;
  records.reserve(fSelectedCount);
  for (const TSelectedRow& entry : fSelection)
    if (entry.Live && entry.Record >= 0) records.push_back(entry.Record);
  return records;
}

void TcxKavlinGridTableView::SelectRow(const QModelIndex& row, bool selected) {
  if (!row.isValid()) return;
  selectionModel()->select(row.siblingAtColumn(0),
                           (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void TcxKavlinGridTableView::ClearSelectedRows() { selectionModel()->clearSelection(); }

void TcxKavlinGridTableView::selectAll() {
  if (!selectionModel() || selectionMode() == SingleSelection || selectionMode() == NoSelection) return;
  const int lastColumn = fModel->columnCount() - 1;
  if (lastColumn < 0) return;
  // The runs in the order the row walk of the tree view made them, which the selection order
  // (and so the batch commands) follows: an opened group's children before the run of
  // siblings it belongs to.
  QItemSelection selection;
  // Descends into open groups only, so rows in closed groups are not selected. With group G0 open
  // over rows a and b, and G1 closed, the ranges are a to b, then G0 to G1. Data rows are added as
  // one range without visiting them, which keeps large lists quick.
  const std::function<void(const QModelIndex&)> add = [&](const QModelIndex& parent) {
    const int n = fModel->rowCount(parent);
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
      const QModelIndex child = fModel->index(i, 0, parent);
      if (!IsGroupRow(child)) break;  // siblings are all groups or all data rows
      if (isExpanded(child)) add(child);
    }
    selection.append(QItemSelectionRange(fModel->index(0, 0, parent), fModel->index(n - 1, lastColumn, parent)));
  };
  add(QModelIndex());
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TcxKavlinGridTableView::GotoFirst() {
  const QModelIndex first = fModel->index(0, 0);
  if (!first.isValid()) return;
  // Unlike SetFocusedRow, this also makes the first row the only selected one.
  selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(first);
}

void TcxKavlinGridTableView::FullExpand() { expandAll(); }

void TcxKavlinGridTableView::FullCollapse() { collapseAll(); }

int TcxKavlinGridTableView::TopRowIndex() const { return verticalScrollBar()->value(); }

void TcxKavlinGridTableView::SetTopRowIndex(int index) {
  // The scroll bar cuts a value down to its range, so a pending layout must be done and the range
  // updated first; otherwise a row number valid for the new rows could be cut to the old range.
  const_cast<TcxKavlinGridTableView*>(this)->executeDelayedItemsLayout();
  updateGeometries();
  verticalScrollBar()->setValue(index);
}

int TcxKavlinGridTableView::VisibleCount(const QModelIndex& row) const {
  // The rows a row stands for on screen: itself, and its children when it is open.
  if (!IsGroupRow(row) || !isExpanded(row)) return 1;
  const int node = fModel->NodeOfGroup(row);
  // A leaf group holds data rows only, one screen row each, so their count is enough. Higher up
  // the children are added one by one: an open group over one open leaf with 3 rows and one closed
  // leaf gives 1 + 4 + 1 = 6.
  if (fViewData->IsLeaf(node)) return 1 + fViewData->ChildCount(node);
  int n = 1;
  const int children = fModel->rowCount(row);
  for (int i = 0; i < children; ++i) n += VisibleCount(fModel->index(i, 0, row));
  return n;
}

int TcxKavlinGridTableView::VisibleRowCount() const {
  if (fViewData->GroupCount() == 0) return fModel->rowCount();
  int n = 0;
  const int top = fModel->rowCount();
  for (int i = 0; i < top; ++i) n += VisibleCount(fModel->index(i, 0));
  return n;
}

// ---------------------------------------------------------------------------------------------
// Filter row and customization

void TcxKavlinGridTableView::SetFilterRowVisible(bool visible) {
  fOptions.FilterRowVisible = visible;
  fHeader->SetFilterRowVisible(visible);
}

void TcxKavlinGridTableView::SetFilterRowValue(TcxKavlinGridColumn& c, const std::string& text) {
  fViewData->SetFilterRowValue(c, text);
}

void TcxKavlinGridTableView::ShowCustomizationForm() {
  if (!fChooser) {
    fChooser = new TGridColumnChooser(*fViewData, this);
    fChooser->OnColumnVisibleChanged = [this](int columnId, bool visible) {
      if (TcxKavlinGridColumn* c = Column(columnId)) SetColumnVisible(*c, visible);
    };
    fChooser->OnClosed = [this] { ChooserClosed(); };
  }
  fChooser->Refresh();
  const bool wasOpen = fCustomizing;
  fCustomizing = true;
  fChooser->show();
  fChooser->raise();
  // Calling it while the form is open only refreshes and raises it; the handler and the signal
  // come once per opening.
  if (!wasOpen) {
    if (OnCustomization) OnCustomization(*this);
    emit CustomizationChanged(true);
  }
}

void TcxKavlinGridTableView::HideCustomizationForm() {
  if (fChooser && fChooser->isVisible()) fChooser->close();
}

void TcxKavlinGridTableView::ChooserClosed() {
  if (!fCustomizing) return;
  // Cleared before the handler runs, so that a handler asking DataRefreshRequired gets an answer
  // for the columns just chosen.
  fCustomizing = false;
  if (OnCustomization) OnCustomization(*this);
  emit CustomizationChanged(false);
}

// ---------------------------------------------------------------------------------------------
// Styles and painting

const TGridStyle* TcxKavlinGridTableView::ContentStyle(const TGridRecordInfo& record, const TcxKavlinGridColumn* column) const {
  if (Styles.OnGetContentStyle)
    if (const TGridStyle* s = Styles.OnGetContentStyle(*this, &record, column)) return s;
  if (record.Selected && Styles.Selection) return Styles.Selection;
  if (record.IsGroup && Styles.Group) return Styles.Group;
  return Styles.Content;
}

const TGridStyle* TcxKavlinGridTableView::CellStyle(const QModelIndex& index, const QStyleOptionViewItem& option) const {
  TGridRecordInfo record;
  record.Row = index.siblingAtColumn(0);
  record.IsGroup = IsGroupRow(index);
  // Holds only the parity of the row, 1 for alternate rows, not its number; it depends on
  // alternating row colours being switched on in the constructor.
  record.Index = (option.features & QStyleOptionViewItem::Alternate) ? 1 : 0;
  record.Selected = selectionModel() && selectionModel()->isSelected(index);
  return ContentStyle(record, ColumnOfIndex(index));
}

TGridCellLayout TcxKavlinGridTableView::CellLayout() const {
  return {fOptions.CellAutoHeight, fOptions.CellAutoHeightMaxLines, fOptions.GridLines};
}

int TcxKavlinGridTableView::CellTextWidth(const QModelIndex& index) const {
  int width = fHeader->sectionSize(index.column()) - 2 * TKavlinGridDelegate::CellPadding;
  // The first column on screen also holds the indentation of the groups.
  int firstVisual = 0;
  while (firstVisual < fHeader->count() && fHeader->isSectionHidden(fHeader->logicalIndex(firstVisual))) ++firstVisual;
  // With an indentation of 16, a data row under one grouping and a decorated root loses 16 * (1 +
  // 1) = 32 pixels here. If all sections are hidden, logicalIndex returns -1 and nothing is taken
  // off.
  if (fHeader->logicalIndex(firstVisual) == index.column())
    width -= indentation() * (RowLevel(index) + (rootIsDecorated() ? 1 : 0));
  return std::max(1, width);
}

TcxKavlinGridGroupRowViewInfo TcxKavlinGridTableView::GroupViewInfo(const QStyleOptionViewItem& option,
                                                                     const QModelIndex& index) const {
  TcxKavlinGridGroupRowViewInfo info;
  const int level = RowLevel(index);
  const int left = -horizontalOffset();
  // The group row covers all columns and, when they are narrower than the viewport, the empty
  // space beside them. Being inclusive, the right edge is one less: columns of 500 in a viewport
  // of 800 without scrolling give 799.
  const int right = std::max(left + fHeader->length(), viewport()->width()) - 1;
  info.Bounds = QRect(QPoint(left, option.rect.top()), QPoint(right, option.rect.bottom()));
  info.ExpandArea = QRect(left + indentation() * level, option.rect.top(), indentation(), option.rect.height());
  info.TextArea = QRect(QPoint(info.ExpandArea.right() + 1, option.rect.top()), info.Bounds.bottomRight());
  info.Expanded = isExpanded(index);
  info.Selected = selectionModel()->isSelected(index);
  info.Expandable = true;
  const TGridStyle* canvas = info.Selected && Styles.Selection ? Styles.Selection : Styles.Group;
  // A style without a valid colour falls back to the button colour of the palette, as in
  // drawBranches.
  info.CanvasBrush = canvas && canvas->Color.isValid() ? canvas->Color : option.palette.color(QPalette::Button);
  return info;
}

void TcxKavlinGridTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!IsGroupRow(index)) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  TcxKavlinGridGroupRowViewInfo info = GroupViewInfo(option, index);
  // Saved and restored so that the font, the pen and whatever a custom handler sets do not reach
  // the rows painted next.
  painter->save();
  const TGridStyle* group = Styles.Group;
  if (group) painter->setFont(group->Font);
  TcxKavlinGridGroupRowPainter::PaintBackground(*painter, info);
  bool done = false;
  if (OnCustomDrawGroupCell)
    OnCustomDrawGroupCell(const_cast<TcxKavlinGridTableView&>(*this), *painter, index, info, done);
  // A handler that sets done replaces the standard text and lines; the background before it and
  // the focus frame after it are drawn in either case.
  if (!done) TcxKavlinGridGroupRowPainter::Paint(*painter, info, fOptions.GroupRowStyle, fOptions.GridLines);
  if (currentIndex().isValid() && currentIndex().siblingAtColumn(0) == index.siblingAtColumn(0) && hasFocus()) {
    QPen pen(info.GroupTextColour);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawRect(info.TextArea.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

void TcxKavlinGridTableView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  // The indentation of data rows shows the colour of the groups they belong to.
  const QColor colour = Styles.Group && Styles.Group->Color.isValid() ? Styles.Group->Color : palette().color(QPalette::Button);
  painter->fillRect(rect, colour);
  Q_UNUSED(index);
}

// ---------------------------------------------------------------------------------------------
// Focus, selection, input

void TcxKavlinGridTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  // Stamps the entries added by this call, so SelectionAdd can tell a row named twice in one
  // change from a row selected again later.
  ++fSelectionChange;
  // Deselected rows go first, so a row that leaves and returns ends up selected. The list is
  // complete before the handler and the signal run, and both can read SelectedRows or
  // SelectedRecords.
  for (const QItemSelectionRange& range : deselected)
    for (int row = range.top(); row <= range.bottom(); ++row) SelectionRemove(fModel->index(row, 0, range.parent()));
  for (const QItemSelectionRange& range : selected)
    for (int row = range.top(); row <= range.bottom(); ++row) SelectionAdd(fModel->index(row, 0, range.parent()));
  SelectionCompact();
  if (OnSelectionChanged) OnSelectionChanged(*this);
  emit SelectionChanged();
}

QRegion TcxKavlinGridTableView::visualRegionForSelection(const QItemSelection& selection) const {
  // The tree view places each range by measuring every row above its end, which on a large
  // list means measuring them all; repainting what is on screen costs nothing of the kind.
  return selection.isEmpty() ? QRegion() : QRegion(viewport()->rect());
}

// Finds the slot that holds a row's position in fSelection, or NoPlace, and sets either record or
// groupNode to tell which kind of row it is. Null means the row is neither. The pointer leads into
// the lookup tables, so use it before they are changed again.
size_t* TcxKavlinGridTableView::SelectionPlace(const QModelIndex& row, int& record, int& groupNode) {
  record = -1;
  groupNode = -1;
  const TGridRowRef ref = RefOf(row);
  if (!ref.IsValid()) return nullptr;
  if (ref.IsData()) {
    record = fModel->RecordOf(row);
    if (record < 0) return nullptr;
    // Grows at once to the full record count, so selecting many records in turn does not resize
    // the table each time; new slots start as NoPlace.
    if (static_cast<size_t>(record) >= fSelectionOfRecord.size())
      fSelectionOfRecord.resize(std::max(static_cast<size_t>(record) + 1, static_cast<size_t>(RecordCount())), NoPlace);
    return &fSelectionOfRecord[static_cast<size_t>(record)];
  }
  groupNode = ref.Node;
  auto it = fSelectionOfGroup.find(groupNode);
  if (it == fSelectionOfGroup.end()) it = fSelectionOfGroup.emplace(groupNode, NoPlace).first;
  return &it->second;
}

void TcxKavlinGridTableView::SelectionAdd(const QModelIndex& row) {
  int record = -1, groupNode = -1;
  size_t* place = SelectionPlace(row, record, groupNode);
  if (!place) return;
  if (*place != NoPlace) {
    TSelectedRow& entry = fSelection[*place];
    // The first mention already placed the row, and adding it again would change its order and
    // leave a dead entry.
    if (entry.Change == fSelectionChange) return;  // named twice by one change
    // A row selected again counts from its latest selection.
    entry.Live = false;
    --fSelectedCount;
  }
  *place = fSelection.size();
  TSelectedRow entry;
  entry.Record = record;
  if (groupNode >= 0) entry.Group = QPersistentModelIndex(row);
  entry.Change = fSelectionChange;
  fSelection.push_back(std::move(entry));
  ++fSelectedCount;
}

void TcxKavlinGridTableView::SelectionRemove(const QModelIndex& row) {
  int record = -1, groupNode = -1;
  size_t* place = SelectionPlace(row, record, groupNode);
  if (!place || *place == NoPlace) {
    // SelectionPlace creates a slot for a group it does not know, so the unused one is removed
    // again.
    if (groupNode >= 0) fSelectionOfGroup.erase(groupNode);
    return;
  }
  // The entry is only marked dead, since erasing it would shift all later places held in the
  // lookup tables. SelectionCompact removes dead entries later.
  fSelection[*place].Live = false;
  fSelection[*place].Group = QPersistentModelIndex();
  *place = NoPlace;
  --fSelectedCount;
  if (groupNode >= 0) fSelectionOfGroup.erase(groupNode);
}

void TcxKavlinGridTableView::SelectionCompact() {
  const size_t dead = fSelection.size() - fSelectedCount;
  // Compacts only when more than 64 entries are dead and they outnumber the live ones: 65 dead and
  // 40 live are compacted, 65 dead and 100 live are not. The cost of copying is thus spread over
  // many changes.
  if (dead <= 64 || dead <= fSelectedCount) return;
  std::vector<TSelectedRow> live;
  live.reserve(fSelectedCount);
  for (TSelectedRow& entry : fSelection)
    if (entry.Live) live.push_back(std::move(entry));
  fSelection = std::move(live);
  fSelectionOfGroup.clear();
  for (size_t i = 0; i < fSelection.size(); ++i) {
    const TSelectedRow& entry = fSelection[i];
    // All live entries get their new places. The slots of deselected records already hold NoPlace,
    // so fSelectionOfRecord needs no clearing.
    if (entry.Record >= 0)
      fSelectionOfRecord[static_cast<size_t>(entry.Record)] = i;
    else
      fSelectionOfGroup[RefOf(entry.Group).Node] = i;
  }
}

void TcxKavlinGridTableView::SelectionLayoutChanged() {
  // Group rows are numbered anew by a layout change: find them again by their indexes, and
  // drop those that are gone (the selection model drops them too).
  fSelectionOfGroup.clear();
  for (size_t i = 0; i < fSelection.size(); ++i) {
    TSelectedRow& entry = fSelection[i];
    // Data rows are known by record, which a layout change leaves alone, so only live group
    // entries need new places.
    if (!entry.Live || entry.Record >= 0) continue;
    const TGridRowRef ref = RefOf(entry.Group);
    if (!ref.IsValid() || ref.IsData()) {
      entry.Live = false;
      entry.Group = QPersistentModelIndex();
      --fSelectedCount;
      continue;
    }
    auto [it, added] = fSelectionOfGroup.emplace(ref.Node, i);
    if (!added) {  // two selected groups became one: it keeps the later place
      fSelection[it->second].Live = false;
      fSelection[it->second].Group = QPersistentModelIndex();
      --fSelectedCount;
      it->second = i;
    }
  }
  SelectionCompact();
}

void TcxKavlinGridTableView::SelectionClear() {
  fSelection.clear();
  fSelectionOfRecord.clear();
  fSelectionOfGroup.clear();
  fSelectedCount = 0;
}

void TcxKavlinGridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  const QModelIndex row = current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
  // Moving between cells of one row is no change of focus for the handlers. The remembered index
  // is persistent, so it follows its row when rows are sorted.
  if (QModelIndex(fLastFocused) == row) return;
  fLastFocused = row;
  if (OnFocusedRecordChanged) OnFocusedRecordChanged(*this);
  emit FocusedRecordChanged();
}

void TcxKavlinGridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class runs first, so a group has already been opened or closed when DblClick is
  // emitted.
  QTreeView::mouseDoubleClickEvent(event);
  emit DblClick();
}

void TcxKavlinGridTableView::contextMenuEvent(QContextMenuEvent* event) {
  if (PopupMenu) PopupMenu->exec(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// The row locator's view

int TcxKavlinGridTableView::GetKeyColumnIndex(const std::string& name) const {
  const TcxKavlinGridColumn* c = GetColumnByBinding(name);
  return c ? c->Id() : -1;
}

// Group rows have no record and give an empty value, as does a column index that finds no column.
TGridValue TcxKavlinGridTableView::RowColumnValue(const TGridRowRef& row, int columnIndex) const {
  const TcxKavlinGridColumn* c = Column(columnIndex);
  return c ? RowValue(IndexOfRef(row), *c) : TGridValue();
}

TGridRowRef TcxKavlinGridTableView::FirstViewRow() const { return RefOf(fModel->index(0, 0)); }

// indexBelow walks the rows as displayed, so rows inside closed groups are passed over.
TGridRowRef TcxKavlinGridTableView::NextViewRow(const TGridRowRef& row) const { return RefOf(indexBelow(IndexOfRef(row))); }

// Counts the screen rows above a row by climbing to the root, so the first row has position 0. For
// the third data row of the second group, with the first group open over 3 rows: 2 rows above it,
// 1 for its own group and 4 for the first group give 7. Groups above the row are counted as if
// they were open.
int TcxKavlinGridTableView::RowVisibleIndex(const TGridRowRef& row) const {
  QModelIndex index = IndexOfRef(row);
  if (!index.isValid()) return -1;
  int position = 0;
  while (index.isValid()) {
    const QModelIndex parent = index.parent();
    if (IsGroupRow(index))
      for (int i = 0; i < index.row(); ++i) position += VisibleCount(fModel->index(i, 0, parent));
    else
      position += index.row();  // the data rows above it, one each
    if (parent.isValid()) position += 1;  // the parent row itself
    index = parent;
  }
  return position;
}

int TcxKavlinGridTableView::RowLevel(const TGridRowRef& row) const { return RowLevel(IndexOfRef(row)); }

TGridRowRef TcxKavlinGridTableView::RowParent(const TGridRowRef& row) const { return RefOf(IndexOfRef(row).parent()); }

// Opens only the row itself; if its parents are closed they stay closed and have to be expanded
// separately.
void TcxKavlinGridTableView::ExpandRow(const TGridRowRef& row) { expand(IndexOfRef(row)); }

void TcxKavlinGridTableView::FocusRow(const TGridRowRef& row) { SetFocusedRow(IndexOfRef(row)); }

void TcxKavlinGridTableView::SetRowSelected(const TGridRowRef& row, bool selected) { SelectRow(IndexOfRef(row), selected); }
