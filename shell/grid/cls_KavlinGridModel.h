#pragma once
// The grouping item model: group rows and data rows of the view data as a Qt tree.
// It holds no copy of the rows; an index is (row, column, node of the parent, spread over the
// hash table). What the rows do not say (the text of a group row, whether the design allows
// editing) its owner tells it through the callbacks below.

#include <QAbstractItemModel>
#include <functional>
#include <string>
#include <vector>

#include "cls_KavlinGridViewData.h"

class TKavlinGridModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum TRole {
    IsGroupRole = Qt::UserRole + 1,  // bool
    RecordRole,                      // record handle of a data row, -1 for a group row
    LevelRole,                       // grouping level of the row
  };

  explicit TKavlinGridModel(TcxKavlinGridViewData& data, QObject* parent = nullptr);

  // The text of a group row; without it, the view data's display text of the group.
  std::function<std::string(const QModelIndex& groupRow)> GroupText;
  // Whether the cells may be edited at all (check boxes toggled); without it, never.
  std::function<bool()> EditingAllowed;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  TGridRowRef RefOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TGridRowRef& ref, int column = 0) const;
  bool IsGroup(const QModelIndex& index) const { return index.isValid() && !RefOf(index).IsData(); }
  int RecordOf(const QModelIndex& index) const;  // -1 for group rows
  int NodeOfGroup(const QModelIndex& index) const;  // -1 for data rows

  // The columns changed (added): the model starts over. Until then it shows the columns it
  // had, so that nobody sees columns it has not announced.
  void ColumnsChanged();

 private:
  static quintptr IdOfNode(int node);
  static int NodeOfId(quintptr id);
  struct TSaved {
    bool IsData;
    int Record;  // data row: its record; group row: its first record
    int Level;
  };
  void RowsAboutToChange(bool structure);
  void RowsChanged(bool structure);

  TcxKavlinGridViewData& fData;
  int fColumnCount;
  QModelIndexList fSavedIndexes;
  std::vector<TSaved> fSaved;
};
