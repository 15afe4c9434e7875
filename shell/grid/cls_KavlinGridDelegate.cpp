/*
 * Paints group rows and cells, measures row heights and toggles check boxes. Group rows are drawn
 * from a prepared view info; the cell delegate asks its view for the column, style and layout of
 * an index. WrapText serves both sizeHint and paint, so the height measured and the lines drawn
 * follow the same breaks, and CheckRect serves both paint and editorEvent, so a click is tested
 * against the box as drawn. A change to either affects both sides.
 */
#include "cls_KavlinGridDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include "cls_GridStyles.h"
#include "cls_KavlinGridViewData.h"
#include "cls_QtText.h"

// ---------------------------------------------------------------------------------------------
// Group rows

std::string TcxKavlinGridGroupRowPainter::OneLine(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair becomes one space, not two: "a\r\nb" gives "a b". A lone CR or LF becomes a
    // space as well.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

void TcxKavlinGridGroupRowPainter::PaintBackground(QPainter& painter, const TcxKavlinGridGroupRowViewInfo& info) {
  painter.fillRect(info.Bounds, info.CanvasBrush.isValid() ? info.CanvasBrush : QColor(Qt::white));
  if (!info.Expandable || info.ExpandArea.isEmpty()) return;
  // A small box with a plus or a minus.
  const int size = std::min(9, std::min(info.ExpandArea.width(), info.ExpandArea.height()) - 2);
  // The box is at most 9 pixels and leaves 2 pixels of the expand area free: an area of 8 by 8
  // gives a box of 6. Below 5 there is no room for the sign, so nothing is drawn.
  if (size < 5) return;
  QRect box(0, 0, size, size);
  box.moveCenter(info.ExpandArea.center());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.setBrush(Qt::white);
  // drawRect with a one-pixel pen covers one pixel more than the rectangle in each direction, so
  // it is made smaller to stay inside the box.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.setPen(Qt::black);
  // In a box of 9 the middle is offset 4 and the line runs from offset 2 to 6, so the sign is
  // symmetrical.
  const int mid = box.top() + box.height() / 2;
  painter.drawLine(box.left() + 2, mid, box.right() - 2, mid);
  // The horizontal line alone is the minus of an open group; this one turns it into a plus.
  if (!info.Expanded) {
    const int c = box.left() + box.width() / 2;
    painter.drawLine(c, box.top() + 2, c, box.bottom() - 2);
  }
  painter.restore();
}

void TcxKavlinGridGroupRowPainter::Paint(QPainter& painter, const TcxKavlinGridGroupRowViewInfo& info,
                                         TGroupRowStyle style, TGridLines lines) {
  painter.save();
  const QString text = ToQ(OneLine(info.TextData));
  const QString sub = ToQ(info.SubCount);
  if (style == TGroupRowStyle::grsOffice11) {
    QRect r = info.TextArea;
    painter.fillRect(r, info.GroupColour);
    // Text starts half the width of an "A" to the right of the expand area, measured in the font
    // the painter had on entry.
    r.setLeft(info.ExpandArea.right() + 1 + qRound(painter.fontMetrics().horizontalAdvance('A') / 2.0));
    r.setBottom(r.bottom() - 2);
    QFont font = painter.font();
    font.setBold(true);
    font.setFamily("Arial");
    painter.setFont(font);
    painter.setPen(info.GroupTextColour);
    const QFontMetrics fm(font);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, r.width()));
    painter.drawText(r, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, fm.elidedText(sub, Qt::ElideRight, r.width()));
  } else {
    QRect r = info.Bounds;
    // Pulls the fill in by a pixel at the edges where grid lines run, so it doesn't cover them.
    // With vertical lines it also starts at the expand area instead of the row's left edge.
    switch (lines) {
      case TGridLines::glBoth:
        r.setTop(r.top() + 1);
        r.setLeft(info.ExpandArea.left() + 1);
        r.setRight(r.right() - 1);
        r.setBottom(r.bottom() - 1);
        break;
      case TGridLines::glVertical:
        r.setLeft(info.ExpandArea.left() + 1);
        r.setRight(r.right() - 1);
        break;
      case TGridLines::glHorizontal:
        r.setTop(r.top() + 1);
        r.setBottom(r.bottom() - 1);
        break;
      case TGridLines::glNone:
        break;
    }
    painter.fillRect(r, info.GroupColour);
    // The narrowed rectangle was for the fill only; the text is placed from the text area again.
    r = info.TextArea;
    QFont font = painter.font();
    font.setFamily("Arial");
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(info.GroupTextColour);
    const QFontMetrics fm(font);
    r.setLeft(info.ExpandArea.right() + 1 + qRound(fm.horizontalAdvance('A') / 2.0));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, r.width()));
    painter.drawText(r, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, fm.elidedText(sub, Qt::ElideRight, r.width()));
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Cells

TKavlinGridDelegate::TKavlinGridDelegate(const IKavlinGridCellView& view, QObject* parent)
    : QStyledItemDelegate(parent), fView(view) {}

// Returns at least one line and, when wrapping, at most maxLines, each cut to width. With a limit
// of 2, "a\nb\nc" gives "a" and "b…", the ellipsis showing that text is left out.
QStringList TKavlinGridDelegate::WrapText(const QString& text, const QFont& font, int width, int maxLines, bool wrap) {
  const QFontMetrics metrics(font);
  QStringList out;
  if (width <= 0) width = 1;
  maxLines = std::max(1, maxLines);
  bool truncated = false;
  if (!wrap) {
    // Without wrapping the whole text is one line, whatever maxLines says, so breaks turn into
    // spaces.
    out.push_back(QString(text).replace("\r\n", " ").replace('\n', ' ').replace('\r', ' '));
  } else {
    // CR LF is replaced first; otherwise it would count as two breaks and add an empty line.
    const QStringList paragraphs = QString(text).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (const QString& para : paragraphs) {
      if (static_cast<int>(out.size()) >= maxLines) {
        truncated = true;
        break;
      }
      // Short paragraphs skip the costlier text layout. An empty paragraph also passes here and
      // keeps its blank line.
      if (metrics.horizontalAdvance(para) <= width) {
        out.push_back(para);
        continue;
      }
      QTextLayout layout(para, font);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Tested only after a further valid line exists, so text that exactly fills the limit is
        // not marked as cut.
        if (static_cast<int>(out.size()) >= maxLines) {
          truncated = true;
          break;
        }
        line.setLineWidth(width);
        out.push_back(para.mid(line.textStart(), line.textLength()).trimmed());
      }
      layout.endLayout();
    }
  }
  if (out.isEmpty()) out.push_back(QString());
  for (QString& line : out) line = metrics.elidedText(line, Qt::ElideRight, width);
  // The ellipsis is added before eliding, so it appears even when the last line would have fitted
  // by itself.
  if (truncated) out.back() = metrics.elidedText(out.back() + QChar(0x2026), Qt::ElideRight, width);
  return out;
}

// Centred across the cell but placed at its top, so in a tall row the box lines up with the first
// line of text.
QRect TKavlinGridDelegate::CheckRect(const QRect& cell) const {
  QRect r(0, 0, 13, 13);
  r.moveCenter(cell.center());
  r.moveTop(cell.top() + CellPadding);
  return r;
}

QSize TKavlinGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  ++SizeHintCalls;
  const TGridStyle* style = fView.CellStyle(index, option);
  const QFont font = style ? style->Font : option.font;
  const QFontMetrics fm(font);
  if (fView.IsGroupRow(index)) {
    // The same 9 point Arial that the group painter uses outside the Office 11 style. The taller
    // of it and the style's font decides the height.
    QFont group("Arial");
    group.setPointSize(9);
    return QSize(0, std::max(QFontMetrics(group).height(), fm.height()) + 6);
  }
  const TcxKavlinGridColumn* column = fView.ColumnOfIndex(index);
  const int oneLine = fm.height() + 2 * CellPadding;
  const TGridCellLayout layout = fView.CellLayout();
  // These rows don't grow with their content. The minimum of 17 pixels keeps a small font from
  // making the row lower than the 13 pixel check box.
  if (!column || column->Editor == TEditorKind::ekCheckBox || !layout.CellAutoHeight) return QSize(0, std::max(oneLine, 17));
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return QSize(0, oneLine);
  // This width has to agree with the padded cell width in paint; otherwise the text breaks
  // differently there and the height no longer fits the lines.
  const int width = fView.CellTextWidth(index);
  const int lines = static_cast<int>(WrapText(text, font, width, std::max(1, layout.CellAutoHeightMaxLines), true).size());
  return QSize(0, lines * fm.lineSpacing() + 2 * CellPadding);
}

void TKavlinGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TcxKavlinGridColumn* column = fView.ColumnOfIndex(index);
  const TGridStyle* style = fView.CellStyle(index, option);
  const TGridCellLayout layout = fView.CellLayout();
  painter->save();
  // An unset style colour falls back to the palette, which gives the BW odd rows their background.
  const QColor back = style && style->Color.isValid() ? style->Color : option.palette.color(QPalette::Base);
  painter->fillRect(option.rect, back);
  const QColor textColour = style && style->TextColor.isValid() ? style->TextColor : option.palette.color(QPalette::Text);
  const QFont font = style ? style->Font : option.font;
  painter->setFont(font);
  painter->setPen(textColour);
  const QRect cell = option.rect.adjusted(CellPadding, CellPadding, -CellPadding, -CellPadding);
  if (column && column->Editor == TEditorKind::ekCheckBox) {
    QStyleOptionButton box;
    box.rect = CheckRect(option.rect);
    box.state = QStyle::State_Enabled | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
  } else {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
      const QFontMetrics fm(font);
      const int maxLines = layout.CellAutoHeight ? std::max(1, layout.CellAutoHeightMaxLines) : 1;
      // The row may be lower than sizeHint asked for, so only whole lines that fit are drawn, but
      // at least one: a height of 30 with a spacing of 14 gives 2. WrapText then marks the cut.
      const int fit = std::max(1, cell.height() / std::max(1, fm.lineSpacing()));
      const QStringList lines = WrapText(text, font, cell.width(), std::min(maxLines, fit), layout.CellAutoHeight);
      const int align = index.data(Qt::TextAlignmentRole).toInt();
      int y = cell.top();
      // QRect's bottom is top + height - 1, hence the + 1. With top 10, height 40 and two lines of
      // 14, y is 49 - 28 + 1 = 22, and the text ends on the cell's last pixel row.
      if (align & Qt::AlignBottom) y = cell.bottom() - static_cast<int>(lines.size()) * fm.lineSpacing() + 1;
      if (align & Qt::AlignVCenter) y = cell.top() + (cell.height() - static_cast<int>(lines.size()) * fm.lineSpacing()) / 2;
      for (const QString& line : lines) {
        painter->drawText(QRect(cell.left(), y, cell.width(), fm.lineSpacing()), (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop, line);
        y += fm.lineSpacing();
      }
    }
  }
  // Drawn after the fill, which would cover them. Each cell draws only its bottom and right edge,
  // so neighbours share one line; glBoth passes both tests below.
  if (layout.GridLines != TGridLines::glNone) {
    painter->setPen(QColor(0xD0, 0xD0, 0xD0));
    if (layout.GridLines != TGridLines::glVertical)
      painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (layout.GridLines != TGridLines::glHorizontal)
      painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  }
  if (option.state & QStyle::State_HasFocus) {
    QPen pen(textColour);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  }
  painter->restore();
}

bool TKavlinGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The box counts as hit up to 3 pixels outside its edge, a target of 19 by 19 pixels.
    if (mouse->button() != Qt::LeftButton || !CheckRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint()))
      return false;
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    // A double click on the box is taken without toggling, since the mouse releases around it
    // already toggle.
    return CheckRect(option.rect).adjusted(-3, -3, 3, 3).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
  } else {
    return false;
  }
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // Any state other than checked becomes checked. The model has the last word: when it refuses the
  // change, the event counts as not handled.
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
