#pragma once
// The header of the grid view: captions with sort marks, sorting and grouping from the
// header, and the filter row under the captions.

#include <QHeaderView>
#include <map>
#include <string>

class QLineEdit;
class TcxKavlinGridColumn;
class TcxKavlinGridTableView;

// Setting a value typed into the filter row: an empty value removes the column's condition;
// a text column matches "%" + value with LIKE, so abc keeps the rows ending with abc and abc%
// those containing it; any other column matches by equality.
class TcxKavlinGridFilterRow {
 public:
  static void SetValue(TcxKavlinGridTableView& view, TcxKavlinGridColumn& column, const std::string& value);
};

class TKavlinGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TKavlinGridHeader(TcxKavlinGridTableView& view);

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

  TcxKavlinGridTableView& fView;
  bool fFilterRowVisible = false;
  std::map<int, QLineEdit*> fEditors;
  Qt::KeyboardModifiers fPressModifiers;
};
