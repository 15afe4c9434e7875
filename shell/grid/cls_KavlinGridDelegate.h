#pragma once
// Painting of the grid's cells and group rows.

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>
#include <string>

class QPainter;
class TcxKavlinGridColumn;
struct TGridStyle;

enum class TGroupRowStyle { grsStandard, grsOffice11 };
enum class TGridLines { glNone, glBoth, glHorizontal, glVertical };

// How the view's design lays out its cells.
struct TGridCellLayout {
  bool CellAutoHeight = true;      // rows grow to fit their text ...
  int CellAutoHeightMaxLines = 4;  // ... up to this many lines
  TGridLines GridLines = TGridLines::glNone;
};

// What the delegate asks of the view it paints for; the view implements it.
class IKavlinGridCellView {
 public:
  virtual ~IKavlinGridCellView() = default;
  virtual bool IsGroupRow(const QModelIndex& index) const = 0;
  virtual TcxKavlinGridColumn* ColumnOfIndex(const QModelIndex& index) const = 0;
  virtual const TGridStyle* CellStyle(const QModelIndex& index, const QStyleOptionViewItem& option) const = 0;
  virtual int CellTextWidth(const QModelIndex& index) const = 0;  // room for the text of a cell
  virtual TGridCellLayout CellLayout() const = 0;
};

// What a group row is painted with; the shared group-cell drawing handler fills the colours
// and texts. A row that nobody fills paints with empty texts and colour 0.
struct TcxKavlinGridGroupRowViewInfo {
  QColor GroupColour = QColor(0, 0, 0);
  QColor GroupTextColour = QColor(0, 0, 0);
  std::string SubCount;
  std::string TextData;
  // Geometry and state.
  QRect Bounds;      // the whole row
  QRect ExpandArea;  // the expand button
  QRect TextArea;    // right of the expand button
  bool Expanded = false;
  bool Selected = false;
  bool Expandable = true;
  QColor CanvasBrush;  // the colour the platform painted the row with
};

class TcxKavlinGridGroupRowPainter {
 public:
  // What is painted first: the background and the expand button.
  static void PaintBackground(QPainter& painter, const TcxKavlinGridGroupRowViewInfo& info);
  // Our layout over it: group colour, group text left, sub-item count right.
  static void Paint(QPainter& painter, const TcxKavlinGridGroupRowViewInfo& info, TGroupRowStyle style, TGridLines lines);
  static std::string OneLine(std::string text);  // CR LF (and lone breaks) become one blank
};

class TKavlinGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // The view owns the delegate (it is its parent) and outlives it.
  TKavlinGridDelegate(const IKavlinGridCellView& view, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

  // How many times a cell height was computed (the view must not do it for hidden rows).
  mutable long long SizeHintCalls = 0;

  // Cell text layout shared with printing: the text wrapped into at most maxLines lines of
  // width, the last line elided.
  static QStringList WrapText(const QString& text, const QFont& font, int width, int maxLines, bool wrap);
  static constexpr int CellPadding = 2;

 private:
  QRect CheckRect(const QRect& cell) const;
  const IKavlinGridCellView& fView;
};
