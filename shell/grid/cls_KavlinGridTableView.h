#pragma once
// The grid view every list of the client shows: a tree view over the grouping model, whose
// columns are bound to members of the JSON rows.
//
// Only rows on screen are measured and painted (per-item scrolling, heights computed when a
// row is shown), so 100,000 rows cost no more to show than 30.
//
// The view owns its parts (model, header with the filter row, delegate, column chooser) and
// hands each only what it needs: the view data, a small interface the view implements, or
// callbacks. The grid helper configures the view from outside by installing the handlers
// below; the view never calls it.

#include <QLocale>
#include <QPersistentModelIndex>
#include <QSet>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cls_KavlinGridDelegate.h"
#include "cls_KavlinGridFilterRow.h"
#include "cls_KavlinGridViewData.h"
#include "cls_NodeLocator.h"

class QMenu;
class TGridColumnChooser;
class TcxKavlinGridTableView;
class TKavlinGridModel;
struct TGridStyle;

// The options a designed view carries into the view that replaces it. The defaults are those
// every list grid is designed with.
struct TDesignedTableView {
  std::string Name = "TableView";
  bool Editing = false;           // check box columns may be toggled
  bool MultiSelect = true;        // several rows at once
  bool CellAutoHeight = true;     // rows grow to fit their text ...
  int CellAutoHeightMaxLines = 4; // ... up to this many lines
  bool ColumnAutoWidth = true;    // columns share the width of the view
  TGridLines GridLines = TGridLines::glNone;
  TGroupRowStyle GroupRowStyle = TGroupRowStyle::grsOffice11;
  bool FilterRowVisible = false;
  bool GroupSummaryCount = true;  // the group summary that counts rows
  bool ColumnMoving = true;
  bool HeaderVisible = true;
  bool Grouping = true;           // the user may group from the header
};

// A row as the style events see it.
struct TGridRecordInfo {
  QModelIndex Row;  // column 0
  bool IsGroup = false;
  int Index = 0;  // position among the rows shown; even rows have an even index
  bool Selected = false;
};

using TGridDateRanges = std::vector<std::unique_ptr<TcxGridDateRange>>;

struct TcxKavlinGridTableViewStyles {
  const TGridStyle* Group = nullptr;
  const TGridStyle* Selection = nullptr;
  const TGridStyle* Header = nullptr;
  const TGridStyle* Content = nullptr;
  std::function<const TGridStyle*(const TcxKavlinGridTableView&, const TGridRecordInfo* record, const TcxKavlinGridColumn* item)>
      OnGetContentStyle;
  std::function<const TGridStyle*(const TcxKavlinGridTableView&, const TcxKavlinGridColumn* column)> OnGetHeaderStyle;
};

// The short date format of a locale as the grid's neutral pattern (cls_GridDateTime.h): the
// locale's order, separators and leading zeros, with the year always in four digits, since a
// two-digit year can neither show the earliest and latest dates a field takes nor be read
// back without guessing its century. Day and month names become numbers.
std::string ShortDatePattern(const QLocale& locale);

class TcxKavlinGridTableView : public QTreeView,
                               public INodeLocatorView,
                               public IKavlinGridCellView,
                               private IKavlinGridHeaderView {
  Q_OBJECT
 public:
  explicit TcxKavlinGridTableView(QWidget* parent = nullptr);
  ~TcxKavlinGridTableView() override;

  // Design.
  void ApplyDesign(const TDesignedTableView& design);
  const TDesignedTableView& Options() const { return fOptions; }
  // A view that takes over another: options, key fields and columns (with their own copies
  // of the bindings, tags 0); the data source is shared and stays the source view's.
  void AssignFrom(const TcxKavlinGridTableView& source);

  // Data.
  TKavlinJsonDataSource* DataSource() const { return fDataSource; }
  // The view frees the source with itself unless FreeDataSourceOnDestroy is false.
  void SetDataSource(TKavlinJsonDataSource* source);
  bool FreeDataSourceOnDestroy() const { return fFreeDataSourceOnDestroy; }
  void SetFreeDataSourceOnDestroy(bool v) { fFreeDataSourceOnDestroy = v; }
  const std::string& KeyFields() const { return fKeyFields; }
  void SetKeyFields(std::string keys) { fKeyFields = std::move(keys); }
  // Detail views: the master record whose rows are shown.
  void SetMasterRecord(int masterIndex);
  TcxKavlinGridViewData& ViewData() { return *fViewData; }
  const TcxKavlinGridViewData& ViewData() const { return *fViewData; }
  TKavlinGridModel* GridModel() const { return fModel; }
  TKavlinGridDelegate* Delegate() const { return fDelegate; }
  TKavlinGridHeader* GridHeader() const { return fHeader; }
  // Dates show in the user's short date format, taken from the default locale when the view
  // is made; this sets another (the rows are shown again).
  void SetShortDateFormat(const GridDate::TShortDateFormat& format);

  // Update bracket of the data controller: loads and layout changes inside it are applied once.
  void BeginUpdate();
  void EndUpdate();
  void Empty();  // no rows until the next load
  int RecordCount() const override;  // records of the data source
  int FilteredRecordCount() const;  // records passing the filter row

  // Columns.
  TcxKavlinGridColumn& CreateColumn();
  int ColumnCount() const { return fViewData->ColumnCount(); }
  TcxKavlinGridColumn* Column(int id) const { return fViewData->Column(id); }
  TcxKavlinGridColumn* ColumnOfIndex(const QModelIndex& index) const override { return Column(index.column()); }
  TcxKavlinGridColumn* GetColumnByBinding(std::string_view path) const;
  bool IsVisible(std::string_view path) const;
  void SetColumnVisible(TcxKavlinGridColumn& c, bool visible);
  void SetColumnGroupIndex(TcxKavlinGridColumn& c, int index);
  void SetColumnSortOrder(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts = true);
  void SetColumnPosition(TcxKavlinGridColumn& c, int position);
  void ClearSorting();
  // Compare event of the data controller (nullptr: the plain comparison).
  TKeyCompare DataControllerCompare() const { return fCompare; }
  void SetDataControllerCompare(TKeyCompare compare);

  // Which bound columns were shown at the last load.
  const std::vector<std::string>& ActiveBindings() const { return fActiveBindings; }
  void UpdateActiveBindings();
  bool DataRefreshRequired() const;
  bool DataRefreshRequired(std::string_view fieldName) const;

  // Rows.
  bool IsGroupRow(const QModelIndex& index) const override;
  bool IsDataRow(const QModelIndex& index) const;
  int RecordOf(const QModelIndex& index) const;  // record handle of a data row, else -1
  int RowLevel(const QModelIndex& index) const;
  TGridValue RowValue(const QModelIndex& row, const TcxKavlinGridColumn& c) const;
  std::string RowDisplayText(const QModelIndex& row, const TcxKavlinGridColumn& c) const;
  QModelIndex IndexOfRef(const TGridRowRef& ref) const;
  TGridRowRef RefOf(const QModelIndex& index) const;
  // The group text of a group row: GroupTextProvider's when one is installed (the grid
  // helper's), else the view data's display text of the group.
  std::string GroupText(const QModelIndex& groupRow) const;
  std::function<std::string(const TcxKavlinGridTableView&, const QModelIndex&)> GroupTextProvider;
  std::function<std::string(const TcxKavlinGridTableView&, const QModelIndex&)> GroupSubCountProvider;

  // Focus and selection. The focused row is not necessarily selected; the selection holds
  // whole rows, kept in the order the user selected them.
  QModelIndex FocusedRow() const;
  int FocusedRecord() const;  // record handle of the focused data row, else -1
  void SetFocusedRow(const QModelIndex& row);  // leaves the selection alone
  std::vector<QModelIndex> SelectedRows() const;
  int SelectedRowCount() const;
  std::vector<int> SelectedRecords() const;  // data rows only, in selection order
  void SelectRow(const QModelIndex& row, bool selected);
  void ClearSelectedRows();
  // Every row shown (the children of opened groups), as one range per run of siblings.
  void selectAll() override;
  void GotoFirst();  // focus and select the first row
  void FullExpand();
  void FullCollapse();
  int TopRowIndex() const override;  // the row at the top, counted among the rows shown
  void SetTopRowIndex(int index) override;
  int VisibleRowCount() const;

  // Filter row: see TcxKavlinGridViewData::SetFilterRowValue.
  void SetFilterRowVisible(bool visible);
  void SetFilterRowValue(TcxKavlinGridColumn& c, const std::string& text);

  // Customization form (the column chooser).
  void ShowCustomizationForm();
  void HideCustomizationForm();
  bool IsCustomizing() const { return fCustomizing; }
  TGridColumnChooser* CustomizationForm() const { return fChooser; }

  // Events, installed by the grid helper or the screen.
  std::function<void(TcxKavlinGridTableView&, QPainter&, const QModelIndex&, TcxKavlinGridGroupRowViewInfo&, bool& done)>
      OnCustomDrawGroupCell;
  std::function<void(TcxKavlinGridTableView&)> OnCustomization;
  std::function<void(TcxKavlinGridTableView&)> OnFocusedRecordChanged;
  std::function<void(TcxKavlinGridTableView&)> OnSelectionChanged;
  std::function<void(TcxKavlinGridColumn&, TGridDateRanges&)> OnInitGroupingDateRanges;
  void SetOnInitGroupingDateRanges(std::function<void(TcxKavlinGridColumn&, TGridDateRanges&)> handler);
  TcxKavlinGridTableViewStyles Styles;
  // 1 marks a view that is being printed.
  intptr_t Tag() const { return fTag; }
  void SetTag(intptr_t tag) { fTag = tag; }
  QMenu* PopupMenu = nullptr;

  // Painting helpers shared with the delegate and the printing.
  const TGridStyle* CellStyle(const QModelIndex& index, const QStyleOptionViewItem& option) const override;
  const TGridStyle* ContentStyle(const TGridRecordInfo& record, const TcxKavlinGridColumn* column) const;
  int CellTextWidth(const QModelIndex& index) const override;
  TGridCellLayout CellLayout() const override;
  // Applies the column layout to the header (visibility, order, widths).
  void SyncHeader();

  // INodeLocatorView
  std::string GetKeyFieldNames() const override { return fKeyFields; }
  int GetKeyColumnIndex(const std::string& name) const override;
  TGridValue RowColumnValue(const TGridRowRef& row, int columnIndex) const override;
  std::string RowGroupText(const TGridRowRef& row) const override { return GroupText(IndexOfRef(row)); }
  void CollapseAll() override { FullCollapse(); }
  int ViewRowCount() const override { return VisibleRowCount(); }
  TGridRowRef FirstViewRow() const override;
  TGridRowRef NextViewRow(const TGridRowRef& row) const override;
  int RowVisibleIndex(const TGridRowRef& row) const override;
  int RowLevel(const TGridRowRef& row) const override;
  bool RowIsData(const TGridRowRef& row) const override { return row.IsData(); }
  bool RowExpandable(const TGridRowRef& row) const override { return row.IsValid() && !row.IsData(); }
  TGridRowRef RowParent(const TGridRowRef& row) const override;
  void ExpandRow(const TGridRowRef& row) override;
  void FocusRow(const TGridRowRef& row) override;
  void SetRowSelected(const TGridRowRef& row, bool selected) override;
  TGridRowRef FocusedViewRow() const override { return RefOf(FocusedRow()); }

 signals:
  void FocusedRecordChanged();
  void SelectionChanged();
  void DblClick();
  void CustomizationChanged(bool open);
  void UserLayoutChanged();  // the user sorted, grouped, moved or resized from the header

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // IKavlinGridHeaderView
  void HeaderSortBy(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts) override;
  void HeaderGroupBy(TcxKavlinGridColumn& c, int groupIndex) override;
  bool HeaderGroupingAllowed() const override { return fOptions.Grouping; }
  void HeaderShowFilterRow(bool visible) override { SetFilterRowVisible(visible); }
  void HeaderShowFieldChooser() override { ShowCustomizationForm(); }
  void HeaderHeightChanged() override { updateGeometries(); }

  void ChooserClosed();
  void FitColumnWidths();
  void HeaderSectionMoved();
  void HeaderSectionResized(int logical, int newSize);
  void ModelReset();
  int VisibleCount(const QModelIndex& row) const;
  const TcxGridDateRange* DateRangeOf(const TcxKavlinGridColumn& c);
  TcxKavlinGridGroupRowViewInfo GroupViewInfo(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  TDesignedTableView fOptions;
  std::unique_ptr<TcxKavlinGridViewData> fViewData;
  TKavlinGridModel* fModel = nullptr;
  TKavlinGridDelegate* fDelegate = nullptr;
  TKavlinGridHeader* fHeader = nullptr;
  TKavlinJsonDataSource* fDataSource = nullptr;
  bool fFreeDataSourceOnDestroy = true;
  std::string fKeyFields;
  std::vector<std::string> fActiveBindings;
  TKeyCompare fCompare = nullptr;
  intptr_t fTag = 0;
  bool fCustomizing = false;
  TGridColumnChooser* fChooser = nullptr;
  bool fColumnsDirty = false;
  bool fFitting = false;
  int fUpdateLock = 0;
  std::map<int, TGridDateRanges> fDateRanges;
  // The selection in the order it was made. Data rows are kept by record, which sorting and
  // grouping leave alone, group rows by a persistent index; every row knows its place, so a
  // change costs one step per row it names, whatever the size of the selection.
  struct TSelectedRow {
    int Record = -1;              // a data row
    QPersistentModelIndex Group;  // a group row
    bool Live = true;             // false once deselected (the place is reused at compaction)
    quint64 Change = 0;           // the selection change that put it here
  };
  static constexpr size_t NoPlace = static_cast<size_t>(-1);
  void SelectionClear();
  void SelectionAdd(const QModelIndex& row);
  void SelectionRemove(const QModelIndex& row);
  size_t* SelectionPlace(const QModelIndex& row, int& record, int& groupNode);
  void SelectionCompact();
  void SelectionLayoutChanged();
  std::vector<TSelectedRow> fSelection;
  std::vector<size_t> fSelectionOfRecord;             // record -> place, NoPlace when not selected
  std::unordered_map<int, size_t> fSelectionOfGroup;  // group node -> place
  size_t fSelectedCount = 0;
  quint64 fSelectionChange = 0;
  QPersistentModelIndex fLastFocused;
};
