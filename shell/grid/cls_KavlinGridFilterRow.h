#pragma once
// The header of the grid view: captions with sort marks, sorting and grouping from the
// header, and the filter row under the captions.

#include <QHeaderView>
#include <map>
#include <string>

#include "cls_KavlinGridViewData.h"

class QLineEdit;

// Setting a value typed into the filter row: an empty value removes the column's condition;
// a text column matches "%" + value with LIKE, so abc keeps the rows ending with abc and abc%
// those containing it; any other column matches by equality.
class TcxKavlinGridFilterRow {
 public:
  static void SetValue(TcxKavlinGridViewData& data, TcxKavlinGridColumn& column, const std::string& value);
};

// What the header asks of its view, for what the user does in it; the view implements it.
// The header reads the columns from the view data itself.
class IKavlinGridHeaderView {
 public:
  virtual ~IKavlinGridHeaderView() = default;
  // The user sorted or grouped from the header: the view changes its layout and says so.
  virtual void HeaderSortBy(TcxKavlinGridColumn& c, TSortOrder order, bool keepOtherSorts) = 0;
  virtual void HeaderGroupBy(TcxKavlinGridColumn& c, int groupIndex) = 0;  // -1 ungroups
  virtual bool HeaderGroupingAllowed() const = 0;
  virtual void HeaderShowFilterRow(bool visible) = 0;
  virtual void HeaderShowFieldChooser() = 0;
  virtual void HeaderHeightChanged() = 0;  // the filter row came or went
};

class TKavlinGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  // view and viewData outlive the header (the view owns both).
  TKavlinGridHeader(IKavlinGridHeaderView& view, TcxKavlinGridViewData& viewData, QWidget* parent);

  void SetFilterRowVisible(bool visible);
  bool FilterRowVisible() const { return fFilterRowVisible; }
  QLineEdit* FilterEditor(int columnId);  // created on demand
  void SyncFilterEditors();

  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int LabelHeight() const;
  void SectionClicked(int logicalIndex);

  IKavlinGridHeaderView& fView;
  TcxKavlinGridViewData& fData;
  bool fFilterRowVisible = false;
  std::map<int, QLineEdit*> fEditors;
  Qt::KeyboardModifiers fPressModifiers;
};
