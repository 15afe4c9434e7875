/*
 * Draws the header's captions and sort marks and keeps a row of line edits lined up beneath them.
 * Section numbers serve directly as column ids in the view data, which the header reads for
 * captions' sort order, sorting rights and filter values. Typing in an editor goes straight to the
 * view data, while clicks and menu choices are handed to the view through its interface.
 * SyncFilterEditors brings the editors back in line with sections and stored filter values, so it
 * has to run after whatever moves, resizes or hides a section.
 */
#include "cls_KavlinGridFilterRow.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "cls_QtText.h"

void TcxKavlinGridFilterRow::SetValue(TcxKavlinGridViewData& data, TcxKavlinGridColumn& column, const std::string& value) {
  data.SetFilterRowValue(column, value);
}

TKavlinGridHeader::TKavlinGridHeader(IKavlinGridHeaderView& view, TcxKavlinGridViewData& viewData, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), fView(view), fData(viewData) {
  setSectionsClickable(true);
  setSectionsMovable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  // Qt's own indicator stays off because paintSection draws the mark from each column's SortOrder,
  // which also allows marks on several columns at once.
  setSortIndicatorShown(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setMinimumSectionSize(20);
  connect(this, &QHeaderView::sectionClicked, this, &TKavlinGridHeader::SectionClicked);
  // The editors follow the sections wherever they go.
  auto sync = [this] { SyncFilterEditors(); };
  connect(this, &QHeaderView::sectionResized, this, sync);
  connect(this, &QHeaderView::sectionMoved, this, sync);
  connect(this, &QHeaderView::sectionCountChanged, this, sync);
  connect(this, &QHeaderView::geometriesChanged, this, sync);
}

void TKavlinGridHeader::resizeEvent(QResizeEvent* event) {
  QHeaderView::resizeEvent(event);
  SyncFilterEditors();
}


// The base class is called by name: our own sizeHint adds the filter row, and the captions must
// not grow with it.
int TKavlinGridHeader::LabelHeight() const { return QHeaderView::sizeHint().height(); }

QSize TKavlinGridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // Room for one line of text plus 8 pixels for the editor's frame and margins; a font 16 high
  // adds 24.
  if (fFilterRowVisible) s.setHeight(s.height() + fontMetrics().height() + 8);
  return s;
}

void TKavlinGridHeader::SetFilterRowVisible(bool visible) {
  if (fFilterRowVisible == visible) return;
  fFilterRowVisible = visible;
  SyncFilterEditors();
  updateGeometry();
  fView.HeaderHeightChanged();
}

// Editors are children of the viewport, which deletes them; the map only refers to them. The
// handler keeps the column's id and looks the column up at each edit, so an id without a column is
// ignored.
QLineEdit* TKavlinGridHeader::FilterEditor(int columnId) {
  auto& editor = fEditors[columnId];
  if (!editor) {
    editor = new QLineEdit(viewport());  // scrolls with the sections
    editor->setFrame(true);
    editor->setPlaceholderText(QString());
    connect(editor, &QLineEdit::textEdited, this, [this, columnId](const QString& text) {
      if (TcxKavlinGridColumn* c = fData.Column(columnId)) {
        QLineEdit* self = fEditors[columnId];
        TcxKavlinGridFilterRow::SetValue(fData, *c, FromQ(text));
        // The filter row keeps the focus while the rows change under it.
        if (self && !self->hasFocus()) self->setFocus();
      }
    });
  }
  return editor;
}

void TKavlinGridHeader::SyncFilterEditors() {
  const int top = LabelHeight();
  const int height = sizeHint().height() - top;
  for (int id = 0; id < fData.ColumnCount(); ++id) {
    // Hidden sections and a hidden filter row only hide an editor that exists; none is created for
    // them.
    const bool shown = fFilterRowVisible && !isSectionHidden(id);
    if (!shown) {
      if (auto it = fEditors.find(id); it != fEditors.end()) it->second->hide();
      continue;
    }
    QLineEdit* e = FilterEditor(id);
    const QString value = ToQ(fData.FilterRowValue(*fData.Column(id)));
    // Setting equal text would still move the cursor to the end, disturbing somebody typing in the
    // middle. setText does not emit textEdited, so this cannot set the filter again.
    if (e->text() != value) e->setText(value);
    const QRect r(sectionViewportPosition(id), top, sectionSize(id), height);
    if (e->geometry() != r) e->setGeometry(r);
    e->show();
  }
}

void TKavlinGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QRect label = rect;
  label.setHeight(LabelHeight());
  painter->save();
  QHeaderView::paintSection(painter, label, logicalIndex);
  painter->restore();
  const TcxKavlinGridColumn* c = fData.Column(logicalIndex);
  if (!c || c->SortOrder() == TSortOrder::soNone) return;
  // A small triangle at the right: up for ascending, down for descending.
  const int size = 7;
  // With label.right() at 99 and the centre at 10, x is 88 and the mark spans 88 to 95; an
  // ascending one has its base at 13 and its tip at 7.
  const int x = label.right() - size - 4, y = label.center().y();
  QPainterPath path;
  if (c->SortOrder() == TSortOrder::soAscending) {
    path.moveTo(x, y + size / 2);
    path.lineTo(x + size, y + size / 2);
    path.lineTo(x + size / 2.0, y - size / 2);
  } else {
    path.moveTo(x, y - size / 2);
    path.lineTo(x + size, y - size / 2);
    path.lineTo(x + size / 2.0, y + size / 2);
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->fillPath(path, palette().color(QPalette::ButtonText));
  painter->restore();
}

void TKavlinGridHeader::mousePressEvent(QMouseEvent* event) {
  // sectionClicked carries no modifiers, so those held at the press are kept for SectionClicked.
  fPressModifiers = event->modifiers();
  QHeaderView::mousePressEvent(event);
}

// A plain click sorts ascending, then toggles between descending and ascending, dropping other
// sorts. Shift keeps the others, and Ctrl takes just this column out of the sort.
void TKavlinGridHeader::SectionClicked(int logicalIndex) {
  TcxKavlinGridColumn* c = fData.Column(logicalIndex);
  if (!c || !c->Sorting) return;
  if (fPressModifiers & Qt::ControlModifier) {
    fView.HeaderSortBy(*c, TSortOrder::soNone, true);
  } else {
    const TSortOrder next = c->SortOrder() == TSortOrder::soAscending ? TSortOrder::soDescending : TSortOrder::soAscending;
    fView.HeaderSortBy(*c, next, (fPressModifiers & Qt::ShiftModifier) != 0);
  }
}

void TKavlinGridHeader::contextMenuEvent(QContextMenuEvent* event) {
  const int logical = logicalIndexAt(event->pos());
  TcxKavlinGridColumn* c = logical >= 0 ? fData.Column(logical) : nullptr;
  QMenu menu(this);
  if (c && c->Sorting) {
    menu.addAction("Sort Ascending", this, [this, c] { fView.HeaderSortBy(*c, TSortOrder::soAscending, false); });
    menu.addAction("Sort Descending", this, [this, c] { fView.HeaderSortBy(*c, TSortOrder::soDescending, false); });
    menu.addAction("Clear Sorting", this, [this, c] { fView.HeaderSortBy(*c, TSortOrder::soNone, true); });
    menu.addSeparator();
  }
  if (fView.HeaderGroupingAllowed()) {
    // The new group goes innermost: with two grouped columns it gets index 2.
    if (c && c->Grouping)
      menu.addAction("Group By This Field", this,
                     [this, c] { fView.HeaderGroupBy(*c, static_cast<int>(fData.GroupedColumns().size())); });
    for (TcxKavlinGridColumn* g : fData.GroupedColumns())
      menu.addAction("Ungroup " + ToQ(g->Caption), this, [this, g] { fView.HeaderGroupBy(*g, -1); });
    menu.addSeparator();
  }
  menu.addAction(fFilterRowVisible ? "Hide Filter Row" : "Show Filter Row", this,
                 [this] { fView.HeaderShowFilterRow(!fFilterRowVisible); });
  menu.addAction("Field Chooser", this, [this] { fView.HeaderShowFieldChooser(); });
  menu.exec(event->globalPos());
}
