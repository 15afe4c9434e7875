#include "cls_KavlinGridFilterRow.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"

void TcxKavlinGridFilterRow::SetValue(TcxKavlinGridTableView& view, TcxKavlinGridColumn& column, const std::string& value) {
  view.SetFilterRowValue(column, value);
}

TKavlinGridHeader::TKavlinGridHeader(TcxKavlinGridTableView& view) : QHeaderView(Qt::Horizontal, &view), fView(view) {
  setSectionsClickable(true);
  setSectionsMovable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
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


int TKavlinGridHeader::LabelHeight() const { return QHeaderView::sizeHint().height(); }

QSize TKavlinGridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  if (fFilterRowVisible) s.setHeight(s.height() + fontMetrics().height() + 8);
  return s;
}

void TKavlinGridHeader::SetFilterRowVisible(bool visible) {
  if (fFilterRowVisible == visible) return;
  fFilterRowVisible = visible;
  SyncFilterEditors();
  updateGeometry();
  fView.updateGeometries();
}

QLineEdit* TKavlinGridHeader::FilterEditor(int columnId) {
  auto& editor = fEditors[columnId];
  if (!editor) {
    editor = new QLineEdit(viewport());  // scrolls with the sections
    editor->setFrame(true);
    editor->setPlaceholderText(QString());
    connect(editor, &QLineEdit::textEdited, this, [this, columnId](const QString& text) {
      if (TcxKavlinGridColumn* c = fView.Column(columnId)) {
        QLineEdit* self = fEditors[columnId];
        TcxKavlinGridFilterRow::SetValue(fView, *c, FromQ(text));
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
  for (int id = 0; id < fView.ColumnCount(); ++id) {
    const bool shown = fFilterRowVisible && !isSectionHidden(id);
    if (!shown) {
      if (auto it = fEditors.find(id); it != fEditors.end()) it->second->hide();
      continue;
    }
    QLineEdit* e = FilterEditor(id);
    const QString value = ToQ(fView.ViewData().FilterRowValue(*fView.Column(id)));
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
  const TcxKavlinGridColumn* c = fView.Column(logicalIndex);
  if (!c || c->SortOrder() == TSortOrder::soNone) return;
  // A small triangle at the right: up for ascending, down for descending.
  const int size = 7;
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
  fPressModifiers = event->modifiers();
  QHeaderView::mousePressEvent(event);
}

void TKavlinGridHeader::SectionClicked(int logicalIndex) {
  TcxKavlinGridColumn* c = fView.Column(logicalIndex);
  if (!c || !c->Sorting) return;
  if (fPressModifiers & Qt::ControlModifier) {
    fView.SetColumnSortOrder(*c, TSortOrder::soNone, true);
  } else {
    const TSortOrder next = c->SortOrder() == TSortOrder::soAscending ? TSortOrder::soDescending : TSortOrder::soAscending;
    fView.SetColumnSortOrder(*c, next, (fPressModifiers & Qt::ShiftModifier) != 0);
  }
  emit fView.UserLayoutChanged();
}

void TKavlinGridHeader::contextMenuEvent(QContextMenuEvent* event) {
  const int logical = logicalIndexAt(event->pos());
  TcxKavlinGridColumn* c = logical >= 0 ? fView.Column(logical) : nullptr;
  QMenu menu(this);
  if (c && c->Sorting) {
    menu.addAction("Sort Ascending", this, [this, c] {
      fView.SetColumnSortOrder(*c, TSortOrder::soAscending, false);
      emit fView.UserLayoutChanged();
    });
    menu.addAction("Sort Descending", this, [this, c] {
      fView.SetColumnSortOrder(*c, TSortOrder::soDescending, false);
      emit fView.UserLayoutChanged();
    });
    menu.addAction("Clear Sorting", this, [this, c] {
      fView.SetColumnSortOrder(*c, TSortOrder::soNone, true);
      emit fView.UserLayoutChanged();
    });
    menu.addSeparator();
  }
  if (fView.Options().Grouping) {
    if (c && c->Grouping)
      menu.addAction("Group By This Field", this, [this, c] {
        fView.SetColumnGroupIndex(*c, static_cast<int>(fView.ViewData().GroupedColumns().size()));
        emit fView.UserLayoutChanged();
      });
    for (TcxKavlinGridColumn* g : fView.ViewData().GroupedColumns())
      menu.addAction("Ungroup " + ToQ(g->Caption), this, [this, g] {
        fView.SetColumnGroupIndex(*g, -1);
        emit fView.UserLayoutChanged();
      });
    menu.addSeparator();
  }
  menu.addAction(fFilterRowVisible ? "Hide Filter Row" : "Show Filter Row", this,
                 [this] { fView.SetFilterRowVisible(!fFilterRowVisible); });
  menu.addAction("Field Chooser", this, [this] { fView.ShowCustomizationForm(); });
  menu.exec(event->globalPos());
}
