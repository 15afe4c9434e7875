/*
 * Presents the view data's tree of group nodes and data rows to Qt as an item model. An index
 * carries its parent's node in its id, and RefOf turns it into either a group node or a leaf plus
 * row; nearly every other method starts from that answer. The view data announces row changes
 * through two callbacks. Between them the model either resets or, when the structure stays,
 * carries persistent indexes over by record, so the first callback must come while the old rows
 * can still be read.
 */
#include "cls_KavlinGridModel.h"

#include <limits>

#include "cls_QtText.h"

namespace {

// An index's id is the node of its parent. Qt hashes an index as (row << 4) + column + id with
// no mixing, so small node numbers put every row of a large list into a narrow band of hash
// buckets, and each persistent index (selection, expansion, layout changes) made on a list of
// 100,000 rows would probe past all the others. Multiplying by an odd constant (undone by its
// inverse) spreads the parents of the rows over the whole table.
constexpr quintptr kIdSpread = sizeof(quintptr) == 8 ? quintptr(0x9E3779B97F4A7C15ull) : quintptr(0x9E3779B9u);
// Unsigned products wrap at the word size, so multiplying by both constants gives back the node;
// the assertion below proves the pair for the platform being built.
constexpr quintptr kIdUnspread = sizeof(quintptr) == 8 ? quintptr(0xF1DE83E19937733Dull) : quintptr(0x144CBC89u);
static_assert(quintptr(kIdSpread * kIdUnspread) == 1);

}  // namespace

quintptr TKavlinGridModel::IdOfNode(int node) { return static_cast<quintptr>(node) * kIdSpread; }

// An id not made by IdOfNode usually unspreads to a huge number; anything beyond int becomes -1,
// which callers treat as no node. Callers still compare the result with NodeCount.
int TKavlinGridModel::NodeOfId(quintptr id) {
  const quintptr node = id * kIdUnspread;
  return node > static_cast<quintptr>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(node);
}

TKavlinGridModel::TKavlinGridModel(TcxKavlinGridViewData& data, QObject* parent)
    : QAbstractItemModel(parent), fData(data), fColumnCount(data.ColumnCount()) {
  // Assigning replaces any handler set before, so a view data object reports to one model at a
  // time.
  fData.OnRowsAboutToChange = [this](bool structure) { RowsAboutToChange(structure); };
  fData.OnRowsChanged = [this](bool structure) { RowsChanged(structure); };
}

QModelIndex TKavlinGridModel::index(int row, int column, const QModelIndex& parent) const {
  // Only the first column of a group row has children (rowCount says none for the others).
  if (row < 0 || column < 0 || column >= fColumnCount || parent.column() > 0) return {};
  // Node 0 is the invisible root, used for top-level rows. A data row as parent gives -1 and so
  // has no children.
  const int node = parent.isValid() ? NodeOfGroup(parent) : 0;
  if (node < 0 || row >= fData.ChildCount(node)) return {};
  return createIndex(row, column, IdOfNode(node));
}

// The id already names the parent, so only its position within its own parent is looked up. Root
// as parent means a top-level row, whose parent is the invalid index.
QModelIndex TKavlinGridModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int node = NodeOfId(child.internalId());
  if (node <= 0 || node >= fData.NodeCount()) return {};
  const TGridNode& n = fData.Node(node);
  return createIndex(n.IndexInParent, 0, IdOfNode(n.Parent));
}

int TKavlinGridModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return fData.ChildCount(0);
  if (parent.column() > 0) return 0;
  const int node = NodeOfGroup(parent);
  return node < 0 ? 0 : fData.ChildCount(node);
}

int TKavlinGridModel::columnCount(const QModelIndex&) const { return fColumnCount; }

bool TKavlinGridModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return fData.ChildCount(0) > 0;
  // Answers from the kind of row alone, without counting: a group's node is above 0, a data row
  // gives -1.
  return parent.column() == 0 && NodeOfGroup(parent) > 0;
}

// Under a leaf node the row counts data rows. Under any other node it counts child groups, whose
// nodes are numbered consecutively: with ChildBegin 5, row 2 is node 7. Foreign, invalid or
// out-of-range indexes give an invalid reference.
TGridRowRef TKavlinGridModel::RefOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return {};
  const int parentNode = NodeOfId(index.internalId());
  if (parentNode < 0 || parentNode >= fData.NodeCount()) return {};
  if (fData.IsLeaf(parentNode))
    return index.row() < fData.ChildCount(parentNode) ? TGridRowRef{parentNode, index.row()} : TGridRowRef{};
  const int node = fData.Node(parentNode).ChildBegin + index.row();
  return node < fData.Node(parentNode).ChildEnd ? TGridRowRef{node, -1} : TGridRowRef{};
}

// The inverse of RefOf. A reference that no longer fits the tree gives an invalid index, but the
// column is taken as passed, so callers must give a valid one.
QModelIndex TKavlinGridModel::IndexOf(const TGridRowRef& ref, int column) const {
  if (!ref.IsValid() || ref.Node >= fData.NodeCount()) return {};
  if (ref.IsData()) {
    if (!fData.IsLeaf(ref.Node) || ref.DataRow >= fData.ChildCount(ref.Node)) return {};
    return createIndex(ref.DataRow, column, IdOfNode(ref.Node));
  }
  const TGridNode& n = fData.Node(ref.Node);
  return createIndex(n.IndexInParent, column, IdOfNode(n.Parent));
}

int TKavlinGridModel::RecordOf(const QModelIndex& index) const {
  const TGridRowRef ref = RefOf(index);
  if (!ref.IsData()) return -1;
  // A leaf covers a run of the shown rows from RowBegin, so with RowBegin 40 data row 3 is shown
  // row 43, which is then mapped to its record.
  return fData.ShownRecord(fData.Node(ref.Node).RowBegin + ref.DataRow);
}

int TKavlinGridModel::NodeOfGroup(const QModelIndex& index) const {
  const TGridRowRef ref = RefOf(index);
  return ref.IsValid() && !ref.IsData() ? ref.Node : -1;
}

QVariant TKavlinGridModel::data(const QModelIndex& index, int role) const {
  const TGridRowRef ref = RefOf(index);
  if (!ref.IsValid()) return {};
  const TcxKavlinGridColumn* column = fData.Column(index.column());
  // These roles come before the checks on column and group row, so they answer for both kinds of
  // row in any column.
  if (role == IsGroupRole) return !ref.IsData();
  if (role == LevelRole) return ref.IsData() ? fData.GroupCount() : fData.Node(ref.Node).Level;
  if (role == RecordRole) return RecordOf(index);
  if (!ref.IsData()) {
    // Only the first column carries the group's text; a GroupText handler, when set, takes
    // precedence over the view data's own text.
    if (role == Qt::DisplayRole && index.column() == 0)
      return ToQ(GroupText ? GroupText(index) : fData.GroupDisplayText(ref.Node));
    return {};
  }
  if (!column) return {};
  const int record = RecordOf(index);
  switch (role) {
    case Qt::DisplayRole:
      // A check box column shows its state through CheckStateRole alone, with no text beside the
      // box.
      if (column->Editor == TEditorKind::ekCheckBox) return {};
      return ToQ(fData.DisplayText(record, *column));
    case Qt::EditRole: {
      // Numbers and booleans keep their type for the caller; the remaining kinds go out as text.
      const TGridValue v = fData.Value(record, *column);
      switch (v.Kind()) {
        case TGridValue::TKind::Null: return {};
        case TGridValue::TKind::Integer: return QVariant::fromValue<qlonglong>(v.AsInteger());
        case TGridValue::TKind::Float: return v.AsFloat();
        case TGridValue::TKind::Boolean: return v.AsBoolean();
        default: return ToQ(fData.ValueText(v, *column));
      }
    }
    case Qt::CheckStateRole: {
      if (column->Editor != TEditorKind::ekCheckBox) return {};
      const TGridValue v = fData.Value(record, *column);
      // A Boolean decides by itself; any other value is checked only if its text equals
      // CheckedValue, so null and unknown values show as unchecked.
      const bool checked = v.Kind() == TGridValue::TKind::Boolean ? v.AsBoolean() : (!v.IsNull() && v.AsText() == column->CheckedValue);
      return checked ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: {
      int a = column->HorzAlign == THorzAlign::haRight ? Qt::AlignRight : column->HorzAlign == THorzAlign::haCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      a |= column->VertAlign == TVertAlign::vaTop ? Qt::AlignTop : column->VertAlign == TVertAlign::vaBottom ? Qt::AlignBottom : Qt::AlignVCenter;
      return a;
    }
    default:
      return {};
  }
}

bool TKavlinGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TGridRowRef ref = RefOf(index);
  TcxKavlinGridColumn* column = fData.Column(index.column());
  // Going through flags applies the same editing rules here as in the view, so a write to a group
  // row or a column closed to editing is refused.
  if (!ref.IsData() || !column || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  const int record = RecordOf(index);
  TGridValue v;
  if (role == Qt::CheckStateRole) {
    // The state is stored in the column's own type. For an integer column CheckedValue is parsed
    // as a number, and text that is not a number becomes 0.
    const bool checked = value.toInt() == Qt::Checked;
    if (column->ValueType == TValueType::vtBoolean)
      v = TGridValue::Boolean(checked);
    else if (column->ValueType == TValueType::vtInteger)
      v = TGridValue::Integer(QString::fromStdString(checked ? column->CheckedValue : column->UncheckedValue).toLongLong());
    else
      v = TGridValue::String(checked ? column->CheckedValue : column->UncheckedValue);
  } else if (role == Qt::EditRole) {
    if (!value.isNull()) v = TGridValue::String(FromQ(value.toString()));
  } else {
    return false;
  }
  fData.SetValue(record, *column, v);
  emit dataChanged(index, index);
  // Called last, so the handler finds the new value already stored.
  if (column->OnPropertiesChange) column->OnPropertiesChange(*column, record);
  return true;
}

Qt::ItemFlags TKavlinGridModel::flags(const QModelIndex& index) const {
  const TGridRowRef ref = RefOf(index);
  if (!ref.IsValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Data rows never have children: the view then neither asks nor remembers them as opened.
  if (ref.IsData()) f |= Qt::ItemNeverHasChildren;
  const TcxKavlinGridColumn* column = fData.Column(index.column());
  // An unset EditingAllowed counts as no permission. Being checkable needs a data row, an editable
  // column and a check box editor together.
  if (ref.IsData() && column && column->Editing && EditingAllowed && EditingAllowed() && column->Editor == TEditorKind::ekCheckBox)
    f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TKavlinGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section >= fColumnCount) return {};
  const TcxKavlinGridColumn* column = fData.Column(section);
  if (!column) return {};
  if (role == Qt::DisplayRole) return ToQ(column->Caption);
  if (role == Qt::TextAlignmentRole) return int(column->HeaderCentred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

// fColumnCount is a copy, so index and headerData keep to the old number of columns until this is
// called; it is renewed inside the reset.
void TKavlinGridModel::ColumnsChanged() {
  beginResetModel();
  fColumnCount = fData.ColumnCount();
  endResetModel();
}

// Must be followed by RowsChanged with the same flag, since each branch here opens what the
// matching branch there closes.
void TKavlinGridModel::RowsAboutToChange(bool structure) {
  if (structure) {
    beginResetModel();
    return;
  }
  emit layoutAboutToBeChanged();
  // Remember what each persistent index (selection, expansion, focus) stood for.
  fSavedIndexes = persistentIndexList();
  fSaved.clear();
  fSaved.reserve(static_cast<size_t>(fSavedIndexes.size()));
  for (const QModelIndex& index : fSavedIndexes) {
    const TGridRowRef ref = RefOf(index);
    // Node and row numbers may mean something else after the change, so a data row is remembered
    // by its record, and a group by one of its records plus its level. Record -1 marks an index
    // that could not be resolved.
    TSaved s{ref.IsData(), -1, 0};
    if (ref.IsData()) {
      s.Record = RecordOf(index);
    } else if (ref.IsValid()) {
      s.Record = fData.GroupRecord(ref.Node);
      s.Level = fData.Node(ref.Node).Level;
    }
    fSaved.push_back(s);
  }
}

void TKavlinGridModel::RowsChanged(bool structure) {
  if (structure) {
    endResetModel();
    return;
  }
  QModelIndexList to;
  to.reserve(fSavedIndexes.size());
  for (qsizetype i = 0; i < fSavedIndexes.size(); ++i) {
    const TSaved& s = fSaved[static_cast<size_t>(i)];
    int leaf = -1, row = -1;
    QModelIndex target;
    // A record that is no longer found leaves the target invalid, which drops the persistent
    // index. A group is found again as the ancestor of its record's leaf at the saved level; level
    // 1 is dropped when only one grouping level is left.
    if (s.Record >= 0 && fData.LocateRecord(s.Record, leaf, row)) {
      if (s.IsData)
        target = IndexOf({leaf, row}, fSavedIndexes[i].column());
      else if (s.Level < fData.GroupCount())
        target = IndexOf({fData.AncestorAtLevel(leaf, s.Level), -1}, fSavedIndexes[i].column());
    }
    to.push_back(target);
  }
  // Both lists must match entry by entry, which is why an invalid target is pushed too. The swap
  // comes before layoutChanged, because views read their persistent indexes again on that signal.
  changePersistentIndexList(fSavedIndexes, to);
  fSavedIndexes.clear();
  fSaved.clear();
  emit layoutChanged();
}
