/*
 * Draws the breadcrumb bar and turns a click on a crumb, or a choice in the history drop-down,
 * into one callback with the crumb's index. The panel owns its crumbs as Qt children, while its
 * list holds plain pointers in history order, and that order is the index the callback reports.
 * DoLayout runs after each added crumb and each resize and decides which crumbs show. HistoryClick
 * later reads that visibility to fill the drop-down, so it relies on the latest layout. However
 * the drop-down closes, it emits OnCloseUp, and HistoryCloseUp then looks at the current row to
 * see whether a line was chosen.
 */
#include "cls_Breadcrumb.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <stdexcept>

#include "cls_BreadcrumbLayout.h"

namespace {
// The glyph resources are 16 x 16 bitmaps whose top-left pixel marks the transparent colour.
QPixmap LoadGlyph(const QString& Name) {
  QImage image(QStringLiteral(":/glyphs/%1.bmp").arg(Name));
  // A missing resource gives a null pixmap; the paint code tests for that and draws a line or text
  // mark instead.
  if (image.isNull()) return {};
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
  return pixmap;
}

// Draws nested one-pixel rings, so width 2 gives two. The second colour is drawn last and takes
// the bottom-left and top-right corners. A light first colour makes the frame look raised, as on a
// crumb under the mouse; a dark one makes it look sunken, as on the panel.
void DrawFrame3D(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width) {
  QRect r = rect;
  for (int i = 0; i < width; ++i) {
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
  }
}
}  // namespace

// ---- TBreadcrumb ----

TBreadcrumb::TBreadcrumb(QWidget* AOwner) : QWidget(AOwner), fCaption(QStringLiteral("New Breadcrumb")) {
  SetBreadCrumbType(bcNormal);
  resize(50, 50);
}

void TBreadcrumb::SetCaption(const QString& Value) {
  if (Value == fCaption || fBreadCrumbType == bcHistory) return;
  fCaption = Value;
  const QFontMetrics metrics(font());
  // The 20 extra pixels hold the left margin and the arrow: a text 60 wide gives a crumb 80 wide,
  // with the text at 2 and a 16-pixel glyph from 62 to 78. With a font height of 14 the crumb is
  // 20 high, as 14 + 4 stays below the minimum.
  resize(metrics.horizontalAdvance(fCaption) + 20, std::max(metrics.height() + 4, 20));
  update();
}

void TBreadcrumb::SetBreadCrumbType(TBreadcrumbType Value) {
  fBreadCrumbType = Value;
  if (Value == bcNormal) {
    CrumbBitmap = LoadGlyph(QStringLiteral("BREADCRUMB"));
  } else {
    CrumbBitmap = LoadGlyph(QStringLiteral("BREADCRUMB_HISTORY"));
    // Room for the 16-pixel glyph with 2 pixels on either side. SetCaption does nothing on a
    // history crumb, so a caption cannot change this size.
    resize(20, 20);
  }
  update();
}

void TBreadcrumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = rect();
  if (fMouseOver) {
    painter.fillRect(client, QColor(0xC0, 0xC0, 0xC0));
    DrawFrame3D(painter, client, QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80), 2);
  } else {
    painter.fillRect(client, Qt::white);
  }
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font());
  if (fBreadCrumbType == bcNormal) {
    const int textTop = qRound(client.height() / 2.0 - metrics.height() / 2.0);
    painter.drawText(QRect(2, textTop, metrics.horizontalAdvance(fCaption) + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, fCaption);
    // Must use the same font metrics as SetCaption, or the arrow would no longer fit the width
    // chosen there.
    const int glyphLeft = metrics.horizontalAdvance(fCaption) + 2;
    if (!CrumbBitmap.isNull()) {
      painter.drawPixmap(glyphLeft, qRound(client.height() / 2.0 - CrumbBitmap.height() / 2.0), CrumbBitmap);
    } else {
      // Draws a small ">" from two strokes, 4 pixels wide and 8 high around the middle, within the
      // space kept for the glyph.
      const int mid = client.height() / 2;
      painter.drawLine(glyphLeft + 6, mid - 4, glyphLeft + 10, mid);
      painter.drawLine(glyphLeft + 10, mid, glyphLeft + 6, mid + 4);
    }
  } else if (!CrumbBitmap.isNull()) {
    painter.drawPixmap(2, qRound(client.height() / 2.0 - CrumbBitmap.height() / 2.0), CrumbBitmap);
  } else {
    const int mid = client.height() / 2;
    painter.drawText(QRect(2, mid - 8, 16, 16), Qt::AlignCenter, QStringLiteral("\u00AB"));
  }
}

void TBreadcrumb::enterEvent(QEnterEvent*) {
  fMouseOver = true;
  update();
}

void TBreadcrumb::leaveEvent(QEvent*) {
  fMouseOver = false;
  update();
}

void TBreadcrumb::mouseReleaseEvent(QMouseEvent* Event) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // position is tested: pressing a crumb and letting go elsewhere cancels the click.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit Clicked();
}

// ---- TBreadcrumbList ----

TBreadcrumb* TBreadcrumbList::GetObject(int Index) const {
  // An index out of range, negative ones included, gives nullptr, so HistoryCloseUp can pass on a
  // stored index and test only the result.
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)] : nullptr;
}

void TBreadcrumbList::SetObject(int Index, TBreadcrumb* Item) {
  // Replaces the pointer only; the list neither grows nor deletes the crumb that was there.
  if (Index >= 0 && Index < Count()) fItems[static_cast<size_t>(Index)] = Item;
}

int TBreadcrumbList::IndexOf(const TBreadcrumb* Item) const {
  auto it = std::find(fItems.begin(), fItems.end(), Item);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

// ---- TZarvoPopupListBox ----

TZarvoPopupListBox::TZarvoPopupListBox(QWidget* AOwner) : QListWidget(AOwner) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  // One line height for all, so the list's height follows from its number of lines.
  setUniformItemSizes(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The click that closes the list outside must not reach what lies beneath (the history
  // crumb would open it again at once).
  setAttribute(Qt::WA_NoMouseReplay);
}

void TZarvoPopupListBox::ShowBeneath(QWidget* aControl) {
  if (!aControl) throw std::logic_error("ShowBeneath: aControl cannot be nil");
  if (!aControl->parentWidget()) throw std::logic_error("ShowBeneath: aControl.Parent cannot be nil");
  // The popup is a window of its own, so the control's lower left corner is converted to screen
  // coordinates.
  move(aControl->mapToGlobal(QPoint(0, aControl->height())));
  // Clears the choice of the last time; otherwise closing the list untouched could report an old
  // line.
  setCurrentRow(-1);
  clearSelection();
  show();
  if (!hasFocus()) setFocus();
}

// Closes the list and reports it once. hide() runs hideEvent before it returns, and fClosing keeps
// that handler from emitting a second OnCloseUp. The flag is cleared before the signal, so a slot
// may show or close the list again.
void TZarvoPopupListBox::CloseUp() {
  if (fClosing) return;
  fClosing = true;
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber == this) releaseMouse();
  hide();
  fClosing = false;
  emit OnCloseUp();
}

void TZarvoPopupListBox::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The current row is left as it is, which is how the panel learns the chosen line.
      CloseUp();
      return;
    case Qt::Key_Escape:
      // Without a current row HistoryCloseUp finds no line and does not jump.
      setCurrentRow(-1);
      CloseUp();
      return;
    default:
      QListWidget::keyPressEvent(Event);
  }
}

void TZarvoPopupListBox::mouseReleaseEvent(QMouseEvent* Event) {
  // The base class goes first, so that it has finished with the click before the list is hidden.
  QListWidget::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton) CloseUp();
}

void TZarvoPopupListBox::hideEvent(QHideEvent* Event) {
  QListWidget::hideEvent(Event);
  // Closed by a click elsewhere: the selection stays as it was.
  if (!fClosing) {
    // Set while the signal runs, so a slot that calls CloseUp returns at once and does not report
    // the same closing twice.
    fClosing = true;
    emit OnCloseUp();
    fClosing = false;
  }
}

// ---- TBreadcrumbPanel ----

TBreadcrumbPanel::TBreadcrumbPanel(QWidget* AOwner) : QWidget(AOwner) {
  setObjectName(QStringLiteral("BreadcrumbPanel"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  QFont panelFont(QStringLiteral("Arial"));
  panelFont.setPointSize(8);
  setFont(panelFont);
  setFixedHeight(24);

  // DoLayout uses the history crumb without a null check, so it has to exist before the first
  // crumb is added or the panel is first resized.
  HistoryCrumb = new TBreadcrumb(this);
  HistoryCrumb->SetBreadCrumbType(bcHistory);
  HistoryCrumb->hide();
  connect(HistoryCrumb, &TBreadcrumb::Clicked, this, &TBreadcrumbPanel::HistoryClick);

  HistoryList = new TZarvoPopupListBox(this);
  HistoryList->hide();
  connect(HistoryList, &TZarvoPopupListBox::OnCloseUp, this, &TBreadcrumbPanel::HistoryCloseUp);
}

// With the callback cleared, CrumbClick does nothing from here on. The crumbs and the drop-down
// are children and are deleted by Qt.
TBreadcrumbPanel::~TBreadcrumbPanel() { OnCrumbClick = nullptr; }

void TBreadcrumbPanel::AddItem(const QString& Caption, const QString& Hint) {
  auto* crumb = new TBreadcrumb(this);
  // The crumb already has the panel as parent and so takes its font; the width measured here is
  // the one DoLayout works with.
  crumb->SetCaption(Caption);
  if (!Hint.isEmpty()) crumb->setAccessibleDescription(Hint);  // kept, not shown
  crumb->show();
  connect(crumb, &TBreadcrumb::Clicked, this, [this, crumb] { CrumbClick(crumb); });
  fBreadcrumbList.Add(crumb);
  DoLayout();
}

// Appends copies to what this panel already holds and creates new widgets, so the two panels share
// no crumbs. Source has to be a different panel, since its count is read on each pass while
// AddItem lengthens this one's list.
void TBreadcrumbPanel::CopyCrumbList(const TBreadcrumbPanel* Source) {
  if (!Source) return;
  for (int i = 0; i < Source->fBreadcrumbList.Count(); ++i) {
    TBreadcrumb* crumb = Source->fBreadcrumbList.GetObject(i);
    AddItem(crumb->Caption(), crumb->accessibleDescription());
  }
}

std::vector<QString> TBreadcrumbPanel::Captions() const {
  std::vector<QString> captions;
  for (int i = 0; i < fBreadcrumbList.Count(); ++i) captions.push_back(fBreadcrumbList.GetObject(i)->Caption());
  return captions;
}

void TBreadcrumbPanel::DoLayout() {
  std::vector<TCrumbSize> sizes;
  for (int i = 0; i < fBreadcrumbList.Count(); ++i) {
    TBreadcrumb* crumb = fBreadcrumbList.GetObject(i);
    sizes.push_back({crumb->width(), crumb->height()});
  }
  // The places are read back by the same index as the sizes, so the layout has to answer one place
  // per crumb, in the same order.
  const TBreadcrumbLayout layout = LayoutBreadcrumbs(width(), height(), sizes);
  for (int i = 0; i < fBreadcrumbList.Count(); ++i) {
    TBreadcrumb* crumb = fBreadcrumbList.GetObject(i);
    const TCrumbPlace& place = layout.Crumbs[static_cast<size_t>(i)];
    // A hidden crumb keeps its old geometry, so the next layout still measures its real width and
    // can bring it back when the panel grows.
    if (place.Visible) crumb->setGeometry(place.Left, place.Top, place.Width, place.Height);
    crumb->setVisible(place.Visible);
  }
  if (layout.History.Visible)
    HistoryCrumb->setGeometry(layout.History.Left, layout.History.Top, layout.History.Width, layout.History.Height);
  HistoryCrumb->setVisible(layout.History.Visible);
}

void TBreadcrumbPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  DoLayout();
}

void TBreadcrumbPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  DrawFrame3D(painter, rect(), QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0), 2);
}

void TBreadcrumbPanel::CrumbClick(TBreadcrumb* Crumb) {
  // The index is looked up at the time of the click. A crumb that is not in the list gives -1 and
  // no callback.
  const int index = fBreadcrumbList.IndexOf(Crumb);
  if (index >= 0 && OnCrumbClick) OnCrumbClick(this, index);
}

void TBreadcrumbPanel::HistoryClick() {
  if (HistoryList->isVisible()) {
    // Clearing the row first makes this a plain dismissal: CloseUp leads to HistoryCloseUp, which
    // then finds nothing chosen.
    HistoryList->setCurrentRow(-1);
    HistoryList->CloseUp();
    return;
  }
  HistoryList->clear();
  const QFontMetrics metrics(font());
  int width = 120;
  for (int i = 0; i < fBreadcrumbList.Count(); ++i) {
    TBreadcrumb* crumb = fBreadcrumbList.GetObject(i);
    // Asks whether the layout hid the crumb itself; isVisible would also be false whenever a
    // parent is hidden.
    if (crumb->isVisibleTo(this)) continue;
    auto* line = new QListWidgetItem(crumb->Caption());
    // Rows run opposite to the history, so the crumb's index travels with the line: with crumbs 0,
    // 1 and 2 hidden, row 0 shows crumb 2.
    line->setData(Qt::UserRole, i);
    HistoryList->insertItem(0, line);
    width = std::max(width, metrics.horizontalAdvance(crumb->Caption()) +
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
  }
  // As tall as its lines, up to HistoryListMaxLines; a longer history scrolls.
  const int lines = std::min(HistoryList->count(), HistoryListMaxLines);
  // sizeHintForRow answers -1 when it has no row to measure, so the height is kept from going
  // negative.
  const int lineHeight = lines > 0 ? std::max(HistoryList->sizeHintForRow(0), 0) : 0;
  HistoryList->resize(width, lines * lineHeight + 2 * HistoryList->frameWidth());
  HistoryList->ShowBeneath(HistoryCrumb);
}

void TBreadcrumbPanel::HistoryCloseUp() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // Takes the keyboard focus back from the popup on each closing, whether or not a line was
  // chosen.
  setFocus();
  QListWidgetItem* line = HistoryList->currentRow() >= 0 ? HistoryList->item(HistoryList->currentRow()) : nullptr;
  if (!line) return;
  const int index = line->data(Qt::UserRole).toInt();
  // Goes through CrumbClick, so a choice in the list and a click on a visible crumb reach the same
  // callback with the same kind of index.
  if (TBreadcrumb* crumb = fBreadcrumbList.GetObject(index)) CrumbClick(crumb);
}
