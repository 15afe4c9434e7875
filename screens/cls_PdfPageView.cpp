/*
 * Shows a PDF held in memory as one scrolling column of pages, with zoom, rotation, text selection
 * and search. Relayout turns page sizes, zoom and rotation into fPageRects; painting, hit tests
 * and scrolling all work from those rectangles less the scroll values. Selections and search
 * results are kept in points of the unrotated page and converted when drawn, so they outlast a
 * zoom or a turn. A change of scale or rotation must clear fCache and call Relayout. fScrolling
 * marks the view's own scrolling, which must not change the current page. TPdfViewActions wraps
 * the view's methods as actions and follows its signals for the check marks.
 */
#include "cls_PdfPageView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace PdfPageLayout {

namespace {
// Slack for comparing zoom steps, so that a factor a rounding error away from a step counts as
// that step.
constexpr double kEpsilon = 1e-6;
}

// Must stay in ascending order: the first and last entries are the zoom limits, the step functions
// take the first match, and the zoom actions are found by their position here.
const QList<int>& ZoomPercents() {
  static const QList<int> percents{10, 25, 50, 75, 100, 125, 150, 200, 400, 500};
  return percents;
}

double ClampZoom(double Factor) {
  const double low = ZoomPercents().front() / 100.0;
  const double high = ZoomPercents().back() / 100.0;
  // A NaN would pass through std::clamp unchanged and spoil every size worked out from it.
  if (!std::isfinite(Factor)) return 1.0;
  return std::clamp(Factor, low, high);
}

// The first step clearly above Factor: 1.10 gives 1.25, 1.25 gives 1.50, and 5.00 stays 5.00.
double NextZoomIn(double Factor) {
  for (int p : ZoomPercents())
    if (p / 100.0 > Factor + kEpsilon) return p / 100.0;
  return ZoomPercents().back() / 100.0;
}

// Walks the steps from the largest down, for the first one clearly below Factor: 1.10 gives 1.00,
// and 0.10 stays 0.10.
double NextZoomOut(double Factor) {
  const QList<int>& percents = ZoomPercents();
  for (auto it = percents.rbegin(); it != percents.rend(); ++it)
    if (*it / 100.0 < Factor - kEpsilon) return *it / 100.0;
  return percents.front() / 100.0;
}

// A quarter turn swaps width and height; a half turn leaves them.
QSizeF RotatedSize(QSizeF Points, int Rotation) {
  return (Rotation == 90 || Rotation == 270) ? Points.transposed() : Points;
}

double FitWidthFactor(QSizeF Points, int ViewportWidth, double Dpi) {
  if (Points.width() <= 0 || Dpi <= 0) return 1.0;
  // At least one pixel, so a viewport narrower than its margins still gives a positive factor,
  // which ClampZoom lifts to the lowest step. With 816 pixels free, a page of 612 points at 96 dpi
  // gets 816 * 72 / (612 * 96) = 1.0.
  const double pixels = std::max(1, ViewportWidth - 2 * Margin);
  return ClampZoom(pixels * 72.0 / (Points.width() * Dpi));
}

double PageLevelFactor(QSizeF Points, QSize Viewport, double Dpi) {
  if (Points.isEmpty() || Dpi <= 0) return 1.0;
  const double across = std::max(1, Viewport.width() - 2 * Margin) * 72.0 / (Points.width() * Dpi);
  const double down = std::max(1, Viewport.height() - 2 * Margin) * 72.0 / (Points.height() * Dpi);
  // The smaller factor lets both sides fit. The clamp goes last, so at the lowest zoom a very
  // large page may still be bigger than the viewport.
  return ClampZoom(std::min(across, down));
}

// Takes a point of the unrotated page to its place on the page as shown, with y growing downwards.
// Points is the unrotated size in both directions of the conversion. On a page of 600 x 800 turned
// by 90, (100, 200) goes to (800 - 200, 100) = (600, 100).
QPointF ToRotated(QPointF P, QSizeF Points, int Rotation) {
  const double w = Points.width(), h = Points.height();
  switch (Rotation) {
    case 90: return {h - P.y(), P.x()};
    case 180: return {w - P.x(), h - P.y()};
    case 270: return {P.y(), w - P.x()};
    default: return P;
  }
}

// Undoes ToRotated for the same Points and Rotation: at 90 on a page of 600 x 800, (600, 100) goes
// back to (100, 800 - 600) = (100, 200). The two switches must be changed together, or selections
// and marks drift from the text.
QPointF FromRotated(QPointF R, QSizeF Points, int Rotation) {
  const double w = Points.width(), h = Points.height();
  switch (Rotation) {
    case 90: return {R.y(), h - R.x()};
    case 180: return {w - R.x(), h - R.y()};
    case 270: return {w - R.y(), R.x()};
    default: return R;
  }
}

}  // namespace PdfPageLayout

namespace {

using namespace PdfPageLayout;

// A whole page is rendered and cached up to this many device pixels (about 32 MB); beyond, only
// the part in view is rendered, each time it is painted.
constexpr qint64 kWholePagePixels = 8'000'000;
// The cache's budget in kilobytes.
constexpr int kCacheKilobytes = 64 * 1024;

// Used for whole pages only; PaintPage renders a part of a page unrotated and turns it with the
// painter.
QPdfDocumentRenderOptions::Rotation RenderRotation(int Rotation) {
  switch (Rotation) {
    case 90: return QPdfDocumentRenderOptions::Rotation::Clockwise90;
    case 180: return QPdfDocumentRenderOptions::Rotation::Clockwise180;
    case 270: return QPdfDocumentRenderOptions::Rotation::Clockwise270;
    default: return QPdfDocumentRenderOptions::Rotation::None;
  }
}

// The captions are bare symbols, so the name serves both as the tooltip and as what a screen
// reader says.
QToolButton* FindButton(const QString& Text, const QString& Name, QWidget* Parent) {
  auto* b = new QToolButton(Parent);
  b->setText(Text);
  b->setAccessibleName(Name);
  b->setToolTip(Name);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

TPdfPageView::TPdfPageView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setObjectName(QStringLiteral("PdfPageView"));
  setAccessibleName(QStringLiteral("PDF pages"));
  setFocusPolicy(Qt::StrongFocus);
  // Always there, so that fitting the width does not make it come and go.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, move events come only while a button is held, which is all that dragging
  // needs.
  viewport()->setMouseTracking(false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
  // The budget and the cost given in RenderWhole are both in kilobytes. A page at the whole-page
  // limit costs 32000000 / 1024 = 31250, so two of them fit in 65536.
  fCache.setMaxCost(kCacheKilobytes);

  fDocument = new QPdfDocument(this);
  fSearchModel = new QPdfSearchModel(this);
  fSearchModel->setDocument(fDocument);

  // A child of the view and not of the viewport: it lies in the strip that PositionFindBar frees
  // above the pages and does not scroll with them.
  fFindBar = new QWidget(this);
  fFindBar->setObjectName(QStringLiteral("PdfFindBar"));
  fFindBar->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(fFindBar);
  row->setContentsMargins(6, 3, 6, 3);
  auto* label = new QLabel(QStringLiteral("Find:"), fFindBar);
  fFindEdit = new QLineEdit(fFindBar);
  fFindEdit->setObjectName(QStringLiteral("PdfFindEdit"));
  fFindEdit->setClearButtonEnabled(true);
  label->setBuddy(fFindEdit);
  QToolButton* previous = FindButton(QStringLiteral("\u25B2"), QStringLiteral("Find Previous"), fFindBar);
  QToolButton* next = FindButton(QStringLiteral("\u25BC"), QStringLiteral("Find Next"), fFindBar);
  QToolButton* close = FindButton(QStringLiteral("\u2715"), QStringLiteral("Close Find"), fFindBar);
  fFindStatus = new QLabel(fFindBar);
  fFindStatus->setObjectName(QStringLiteral("PdfFindStatus"));
  row->addWidget(label);
  row->addWidget(fFindEdit, 1);
  row->addWidget(previous);
  row->addWidget(next);
  row->addWidget(fFindStatus);
  row->addWidget(close);
  fFindBar->hide();
  // textEdited comes from typing only, so the setText inside Find does not call Find again.
  connect(fFindEdit, &QLineEdit::textEdited, this, [this](const QString& t) { Find(t); });
  connect(fFindEdit, &QLineEdit::returnPressed, this, [this] {
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
      FindPrevious();
    else
      FindNext();
  });
  connect(previous, &QToolButton::clicked, this, &TPdfPageView::FindPrevious);
  connect(next, &QToolButton::clicked, this, &TPdfPageView::FindNext);
  connect(close, &QToolButton::clicked, this, &TPdfPageView::HideFind);
  // Lets eventFilter see Escape while the edit line has the focus.
  fFindEdit->installEventFilter(this);

  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!fScrolling) ReadCurrentPageFromScroll();
  });
}

TPdfPageView::~TPdfPageView() {
  // The document reads from the buffer until it is closed.
  fSearchModel->setDocument(nullptr);
  // fBytes goes as a member before QObject deletes the child objects, so the document has to let
  // go of the buffer here.
  fDocument->close();
}

// Replaces the document; the zoom mode, rotation and tool carry over. fBuffer reads straight from
// fBytes, so fBytes must not change while a document is open. Empty bytes, a document that does
// not become ready and one without pages all return false and leave the view empty.
bool TPdfPageView::LoadFromBytes(const QByteArray& Bytes) {
  Clear();
  if (Bytes.isEmpty()) return false;
  fBytes = Bytes;
  fBuffer = new QBuffer(&fBytes, this);
  fBuffer->open(QIODevice::ReadOnly);
  fDocument->load(fBuffer);
  if (fDocument->status() == QPdfDocument::Status::Loading) {
    // A local loop waits for the status to leave Loading. User input is held back, so no click can
    // start something else on a half-loaded view; fLoaded is still false, so a repaint meanwhile
    // draws no page.
    QEventLoop wait;
    connect(fDocument, &QPdfDocument::statusChanged, &wait, [&](QPdfDocument::Status s) {
      if (s != QPdfDocument::Status::Loading) wait.quit();
    });
    if (fDocument->status() == QPdfDocument::Status::Loading) wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (fDocument->status() != QPdfDocument::Status::Ready || fDocument->pageCount() < 1) {
    Clear();
    return false;
  }
  // Set before the zoom and the layout: PageCount gives 0 and FactorForMode just returns the
  // present zoom until then.
  fLoaded = true;
  fCurrentPage = 0;
  // A fit mode chosen earlier, even with no document open, is worked out for the new pages. Clear
  // has already emptied the cache.
  if (fZoomMode == TZoomMode::zmFitWidth || fZoomMode == TZoomMode::zmPageLevel) {
    const double factor = FactorForMode(fZoomMode);
    if (std::abs(factor - fZoom) > 1e-9) {
      fZoom = factor;
      emit ZoomChanged(fZoom, fZoomMode);
    }
  }
  Relayout(false);
  ScrollToPage(0);
  horizontalScrollBar()->setValue(0);
  emit DocumentChanged();
  emit CurrentPageChanged(0);
  return true;
}

void TPdfPageView::Clear() {
  // Noted before the reset. A failed load has a buffer but no fLoaded, and listeners are told
  // about that as well; clearing an empty view stays silent.
  const bool had = fLoaded || fBuffer;
  fSearchModel->setSearchString(QString());
  // Closed before its buffer is deleted and the bytes are dropped, as it may read from them until
  // then.
  fDocument->close();
  if (fBuffer) {
    fBuffer->close();
    delete fBuffer;
    fBuffer = nullptr;
  }
  fBytes.clear();
  fLoaded = false;
  fCache.clear();
  fSelection.clear();
  fDragPage.reset();
  fResults.clear();
  fCurrentResult = -1;
  fSearchText.clear();
  fCurrentPage = -1;
  fPageRects.clear();
  // With fLoaded false this lays out no pages and brings the scroll ranges down to 0.
  Relayout(false);
  UpdateFindStatus();
  viewport()->update();
  // Signals go out last, so a slot that asks the view for its state finds it fully empty.
  if (had) {
    emit DocumentChanged();
    emit CurrentPageChanged(-1);
    emit SelectionChanged();
    emit SearchResultsChanged(0, -1);
  }
}

bool TPdfPageView::HasDocument() const { return fLoaded; }

// Gives 0 until a load has succeeded, so the loops over pages need no test of their own.
int TPdfPageView::PageCount() const { return fLoaded ? fDocument->pageCount() : 0; }

double TPdfPageView::Dpi() const {
  const int dpi = viewport()->logicalDpiX();
  return dpi > 0 ? dpi : 96.0;
}

// A point is 1/72 inch: at zoom 1.0 and 96 dpi this is 1.333, and a page 612 points wide takes 816
// pixels.
double TPdfPageView::PixelsPerPoint() const { return fZoom * Dpi() / 72.0; }

// The size as shown, after rotation. Conversions of points need the unrotated pagePointSize
// instead.
QSizeF TPdfPageView::PagePoints(int Page) const { return RotatedSize(fDocument->pagePointSize(Page), fRotation); }

QSizeF TPdfPageView::LargestPagePoints() const {
  // Width and height grow separately, so the result need not be the size of a real page: 600 x 800
  // and 800 x 600 give 800 x 800.
  QSizeF largest;
  for (int p = 0; p < PageCount(); ++p) largest = largest.expandedTo(PagePoints(p));
  return largest;
}

// In content coordinates, from the top of the first margin and regardless of scrolling; a page out
// of range gives a null rectangle.
QRect TPdfPageView::PageRect(int Page) const {
  if (Page < 0 || Page >= static_cast<int>(fPageRects.size())) return {};
  return fPageRects[static_cast<size_t>(Page)];
}

QRect TPdfPageView::PageViewportRect(int Page) const {
  return PageRect(Page).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

bool TPdfPageView::IsPageCached(int Page) const { return fCache.contains(Page); }

int TPdfPageView::SearchResultPage(int Index) const {
  if (Index < 0 || Index >= SearchResultCount()) return -1;
  return fResults[static_cast<size_t>(Index)].Page;
}

// ---- layout and scrolling

double TPdfPageView::FactorForMode(TZoomMode Mode) const {
  // The fit modes measure the largest page, so one factor serves the whole document. Without a
  // document the zoom stays as it is and only the mode is remembered for the next load.
  switch (Mode) {
    case TZoomMode::zmActualSize: return 1.0;
    case TZoomMode::zmFitWidth:
      return fLoaded ? FitWidthFactor(LargestPagePoints(), viewport()->width(), Dpi()) : fZoom;
    case TZoomMode::zmPageLevel:
      return fLoaded ? PageLevelFactor(LargestPagePoints(), viewport()->size(), Dpi()) : fZoom;
    default: return fZoom;
  }
}

// Rebuilds the page rectangles, the content size and the scroll ranges from the present zoom,
// rotation and viewport, so these must be set before the call. KeepPlace holds the reader's place
// in the current page, which has to be measured before the old rectangles go.
void TPdfPageView::Relayout(bool KeepPlace) {
  // Where the view stands in the current page, to stand there again after the change.
  const int anchorPage = fCurrentPage;
  double fraction = 0.0;
  if (KeepPlace && anchorPage >= 0) {
    const QRect r = PageRect(anchorPage);
    // The inverse of ScrollToPage: with the page's top at 1000, its height 800 and value + Margin
    // at 1400, the fraction is 0.5. At double zoom the view then starts 800 pixels into a page
    // 1600 high.
    if (r.height() > 0) fraction = (verticalScrollBar()->value() + Margin - r.top()) / double(r.height());
  }
  const int oldWidth = fContentSize.width();
  // Across, the middle of the view is kept, not its left edge: content 1000 wide in a viewport of
  // 400 at value 300 gives 0.5, and at a width of 2000 the value becomes 1000 - 200 = 800.
  const double hFraction = oldWidth > 0 ? (horizontalScrollBar()->value() + viewport()->width() / 2.0) / oldWidth : 0.5;

  fPageRects.clear();
  const int pages = PageCount();
  const double scale = PixelsPerPoint();
  int widest = 0;
  std::vector<QSize> sizes;
  sizes.reserve(static_cast<size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    const QSizeF pts = PagePoints(p);
    // At least one pixel each way, so that no page gets an empty rectangle.
    const QSize px(std::max(1, qRound(pts.width() * scale)), std::max(1, qRound(pts.height() * scale)));
    sizes.push_back(px);
    widest = std::max(widest, px.width());
  }
  const int contentWidth = pages ? widest + 2 * Margin : 0;
  // Pages are centred in the wider of content and viewport: a page of 600 in a viewport of 1000
  // starts at 200.
  const int across = std::max(contentWidth, viewport()->width());
  int y = Margin;
  for (const QSize& s : sizes) {
    fPageRects.emplace_back(QPoint((across - s.width()) / 2, y), s);
    // A margin follows each page, so after the last one y is the full content height with the
    // bottom margin in it.
    y += s.height() + Margin;
  }
  fContentSize = QSize(contentWidth, pages ? y : 0);
  // New ranges may clamp the scroll value; that is no move of the reader's.
  fScrolling = true;
  UpdateScrollBars();
  fScrolling = false;

  if (KeepPlace && anchorPage >= 0 && anchorPage < pages) {
    // A view that began above the page's top gives a negative fraction; the clamp makes it the top
    // of the page.
    ScrollToPage(anchorPage, std::clamp(fraction, 0.0, 1.0));
    if (fContentSize.width() > 0)
      horizontalScrollBar()->setValue(qRound(hFraction * fContentSize.width() - viewport()->width() / 2.0));
  }
  viewport()->update();
}

void TPdfPageView::UpdateScrollBars() {
  const QSize vp = viewport()->size();
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // The range is what does not fit: content 3000 high in a viewport of 800 scrolls from 0 to 2200,
  // and content that fits gives 0.
  v->setRange(0, std::max(0, fContentSize.height() - vp.height()));
  v->setPageStep(std::max(1, vp.height()));
  h->setRange(0, std::max(0, fContentSize.width() - vp.width()));
  h->setPageStep(std::max(1, vp.width()));
}

void TPdfPageView::ScrollToPage(int Page, double Fraction) {
  const QRect r = PageRect(Page);
  if (r.isNull()) return;
  // Keeps valueChanged from reading a page out of the new position; a caller that means to change
  // the current page does so itself.
  fScrolling = true;
  verticalScrollBar()->setValue(r.top() - Margin + qRound(Fraction * r.height()));
  fScrolling = false;
}

// Moves only in a direction where the rectangle is partly out of view, and then centres it: a
// centre at y 1000 in a viewport of 600 scrolls on by 700. A result already in view leaves the
// page still.
void TPdfPageView::ScrollToRect(int Page, const QRectF& PointsRect) {
  const QRectF area = ToViewport(Page, PointsRect);
  const QSize vp = viewport()->size();
  fScrolling = true;
  if (area.top() < 0 || area.bottom() > vp.height())
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(area.center().y() - vp.height() / 2.0));
  if (area.left() < 0 || area.right() > vp.width())
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(area.center().x() - vp.width() / 2.0));
  fScrolling = false;
  viewport()->update();
}

void TPdfPageView::SetCurrentPage(int Page) {
  // Scrolling asks for the same page again and again; the signal goes out only for a real change.
  if (Page == fCurrentPage) return;
  fCurrentPage = Page;
  emit CurrentPageChanged(Page);
}

// Picks the page at the middle of the view. The end is tested only when there is something to
// scroll, or a document that fits whole would count as scrolled to its last page.
void TPdfPageView::ReadCurrentPageFromScroll() {
  const int pages = PageCount();
  if (pages == 0) return;
  QScrollBar* v = verticalScrollBar();
  // At the very end the last page counts, even when it can never reach the middle.
  if (v->maximum() > 0 && v->value() >= v->maximum()) {
    SetCurrentPage(pages - 1);
    return;
  }
  const int middle = v->value() + viewport()->height() / 2;
  int page = 0;
  // The rectangles run from top to bottom, so the last page that starts at or above the middle
  // wins. Its upper margin belongs to it.
  for (int p = 0; p < pages; ++p)
    if (PageRect(p).top() - Margin <= middle) page = p;
  SetCurrentPage(page);
}

// paintEvent places the pages by the scroll values, so a scroll needs no more than a repaint.
void TPdfPageView::scrollContentsBy(int, int) { viewport()->update(); }

void TPdfPageView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // Placed before the fit is worked out, as the bar takes height from the viewport that
  // zmPageLevel measures.
  PositionFindBar();
  // A fit mode follows the size of the window; the fixed factors only need the layout below, which
  // centres the pages again and sets new ranges.
  if (fZoomMode == TZoomMode::zmFitWidth || fZoomMode == TZoomMode::zmPageLevel) {
    const double factor = FactorForMode(fZoomMode);
    if (std::abs(factor - fZoom) > 1e-9) {
      fZoom = factor;
      fCache.clear();
      Relayout(true);
      emit ZoomChanged(fZoom, fZoomMode);
      return;
    }
  }
  Relayout(true);
}

// ---- navigation

void TPdfPageView::GoToPage(int Page) {
  if (!fLoaded) return;
  // fLoaded guarantees at least one page, so the upper bound is never below 0, as std::clamp
  // requires.
  Page = std::clamp(Page, 0, PageCount() - 1);
  ScrollToPage(Page);
  // Set by hand, since the scroll bar may stop short: a small last page cannot reach the top of
  // the view.
  SetCurrentPage(Page);
  viewport()->update();
}

void TPdfPageView::FirstPage() { GoToPage(0); }
void TPdfPageView::PreviousPage() {
  if (fCurrentPage > 0) GoToPage(fCurrentPage - 1);
}
void TPdfPageView::NextPage() {
  if (fLoaded && fCurrentPage < PageCount() - 1) GoToPage(fCurrentPage + 1);
}
// Without a document this passes -1, which GoToPage turns away before it clamps.
void TPdfPageView::LastPage() { GoToPage(PageCount() - 1); }

// ---- rotation and zoom

void TPdfPageView::RotateClockwise() {
  fRotation = (fRotation + 90) % 360;
  // The size test in RenderWhole cannot tell every turn: a square page keeps its size, and after
  // two turns any page has its old size again, with an image that stands on its head.
  fCache.clear();
  if (fZoomMode == TZoomMode::zmFitWidth || fZoomMode == TZoomMode::zmPageLevel) fZoom = FactorForMode(fZoomMode);
  Relayout(true);
  emit RotationChanged(fRotation);
}

void TPdfPageView::RotateCounterClockwise() {
  // Adding 270 is a turn back by 90 that never goes negative: 0 becomes 270, and 90 becomes 0.
  fRotation = (fRotation + 270) % 360;
  fCache.clear();
  if (fZoomMode == TZoomMode::zmFitWidth || fZoomMode == TZoomMode::zmPageLevel) fZoom = FactorForMode(fZoomMode);
  Relayout(true);
  emit RotationChanged(fRotation);
}

// Every zoom command ends here. A change of mode alone, such as from fit width at exactly 1.0 to
// actual size, keeps the cache and the layout but still sends ZoomChanged, so the check marks
// follow. The signal comes after the layout, when the rectangles match the new factor.
void TPdfPageView::ApplyZoom(double Factor, TZoomMode Mode) {
  Factor = ClampZoom(Factor);
  const bool changed = std::abs(Factor - fZoom) > 1e-9 || Mode != fZoomMode;
  fZoomMode = Mode;
  if (std::abs(Factor - fZoom) > 1e-9) {
    fZoom = Factor;
    fCache.clear();
    Relayout(true);
  }
  if (changed) emit ZoomChanged(fZoom, fZoomMode);
}

// Steps from the factor in use, whatever mode set it: a fit at 1.10 goes to 1.25. zmFactor ends
// the fit, so a later resize leaves the zoom alone.
void TPdfPageView::ZoomIn() { ApplyZoom(NextZoomIn(fZoom), TZoomMode::zmFactor); }
void TPdfPageView::ZoomOut() { ApplyZoom(NextZoomOut(fZoom), TZoomMode::zmFactor); }
void TPdfPageView::SetZoomPercent(int Percent) { ApplyZoom(Percent / 100.0, TZoomMode::zmFactor); }
void TPdfPageView::SetZoomFactor(double Factor) { ApplyZoom(Factor, TZoomMode::zmFactor); }
void TPdfPageView::ActualSize() { ApplyZoom(1.0, TZoomMode::zmActualSize); }
void TPdfPageView::ZoomToPageLevel() { ApplyZoom(FactorForMode(TZoomMode::zmPageLevel), TZoomMode::zmPageLevel); }
void TPdfPageView::FitWidth() { ApplyZoom(FactorForMode(TZoomMode::zmFitWidth), TZoomMode::zmFitWidth); }

// ---- tools and selection

void TPdfPageView::UseSelectTool() {
  // Choosing the tool already in use sends no signal. A selection made before survives a change of
  // tool.
  if (fTool == TTool::ptSelect) return;
  fTool = TTool::ptSelect;
  viewport()->setCursor(Qt::IBeamCursor);
  emit ToolChanged(fTool);
}

void TPdfPageView::UseHandTool() {
  if (fTool == TTool::ptHand) return;
  fTool = TTool::ptHand;
  viewport()->setCursor(Qt::OpenHandCursor);
  emit ToolChanged(fTool);
}

QString TPdfPageView::SelectedText() const {
  QStringList parts;
  // Page texts are joined by a line break, in the order they stand in fSelection.
  for (const TPageSelection& s : fSelection) parts << s.Selection.text();
  return parts.join(QLatin1Char('\n'));
}

void TPdfPageView::SelectAll() {
  if (!fLoaded) return;
  fSelection.clear();
  for (int p = 0; p < PageCount(); ++p) {
    QPdfSelection s = fDocument->getAllText(p);
    // Pages without text, such as scans, are left out, so they add no blank lines to the copied
    // text.
    if (s.isValid() && !s.text().isEmpty()) fSelection.push_back({p, s});
  }
  viewport()->update();
  emit SelectionChanged();
}

void TPdfPageView::ClearSelection() {
  if (fSelection.empty()) return;
  fSelection.clear();
  viewport()->update();
  emit SelectionChanged();
}

void TPdfPageView::CopySelection() {
  const QString text = SelectedText();
  // With nothing selected the clipboard keeps what it held.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// ---- find

void TPdfPageView::ShowFind() {
  // Shown before PositionFindBar, which gives the bar height only while it is visible.
  fFindBar->show();
  PositionFindBar();
  fFindEdit->setFocus();
  fFindEdit->selectAll();
}

void TPdfPageView::HideFind() {
  // Only the bar goes: the results and their marks stay, and FindNext still steps through them.
  fFindBar->hide();
  PositionFindBar();
  setFocus();
}

void TPdfPageView::PositionFindBar() {
  const int height = fFindBar->isVisible() ? fFindBar->sizeHint().height() : 0;
  // The margin moves the viewport down, so the bar covers no part of a page; a height of 0 gives
  // the space back.
  setViewportMargins(0, height, 0, 0);
  if (height > 0) fFindBar->setGeometry(0, 0, width(), height);
}

// Searches the whole document at once, for typed text as well as for a caller's. Blank text counts
// as no search. The results are collected page by page, and the choice of the first one below
// relies on that order.
void TPdfPageView::Find(const QString& Text) {
  if (fFindEdit->text() != Text) fFindEdit->setText(Text);
  fSearchText = Text;
  fResults.clear();
  fCurrentResult = -1;
  fSearchModel->setSearchString(Text.trimmed().isEmpty() ? QString() : Text);
  if (fLoaded && !Text.trimmed().isEmpty()) {
    for (int p = 0; p < PageCount(); ++p)
      for (const QPdfLink& link : fSearchModel->resultsOnPage(p)) fResults.push_back({p, link.rectangles()});
  }
  // Starts at the first result on or after the current page, else from the beginning: with results
  // on pages 1, 4 and 9, page 5 gives the third and page 10 the first. The result found becomes
  // the current page, so typing on searches from there.
  int first = -1;
  for (int i = 0; i < SearchResultCount() && first < 0; ++i)
    if (fResults[static_cast<size_t>(i)].Page >= fCurrentPage) first = i;
  if (first < 0 && !fResults.empty()) first = 0;
  if (first >= 0) {
    SetCurrentResult(first);
  } else {
    UpdateFindStatus();
    viewport()->update();
    emit SearchResultsChanged(0, -1);
  }
}

void TPdfPageView::FindNext() {
  if (fResults.empty()) {
    // Clear empties fSearchText but leaves the edit line alone, so the first FindNext in a new
    // document searches again for the text still standing there. Text already searched without
    // success is not searched twice.
    if (fSearchText != fFindEdit->text()) Find(fFindEdit->text());
    return;
  }
  SetCurrentResult((fCurrentResult + 1) % SearchResultCount());
}

void TPdfPageView::FindPrevious() {
  if (fResults.empty()) {
    if (fSearchText != fFindEdit->text()) Find(fFindEdit->text());
    return;
  }
  // The count is added before the remainder, which would otherwise be negative: from index 0 of 3
  // this gives 2, the last result.
  SetCurrentResult((fCurrentResult - 1 + SearchResultCount()) % SearchResultCount());
}

// Index must be a valid place in fResults. A match that runs over a line end has several
// rectangles, and their union is what is scrolled into view.
void TPdfPageView::SetCurrentResult(int Index) {
  fCurrentResult = Index;
  const TResult& r = fResults[static_cast<size_t>(Index)];
  QRectF area;
  for (const QRectF& rect : r.Rectangles) area = area.united(rect);
  SetCurrentPage(r.Page);
  ScrollToRect(r.Page, area);
  UpdateFindStatus();
  viewport()->update();
  emit SearchResultsChanged(SearchResultCount(), fCurrentResult);
}

void TPdfPageView::UpdateFindStatus() {
  // Blank text shows nothing. Otherwise the index is shown counted from 1: index 1 of seven
  // results reads "2 of 7".
  if (fSearchText.trimmed().isEmpty())
    fFindStatus->clear();
  else if (fResults.empty())
    fFindStatus->setText(QStringLiteral("Not found"));
  else
    fFindStatus->setText(QStringLiteral("%1 of %2").arg(fCurrentResult + 1).arg(SearchResultCount()));
}

// ---- coordinates

int TPdfPageView::PageAt(QPoint ViewportPoint) const {
  for (int p = 0; p < PageCount(); ++p)
    if (PageViewportRect(p).contains(ViewportPoint)) return p;
  // The margins around and between the pages belong to no page.
  return -1;
}

// Goes from the viewport to the page's corner, then to points as shown, then to the unrotated
// page. At 2 pixels a point, with the corner at (100, 50), the viewport point (300, 250) is (100,
// 100) on an unturned page. The clamp lets a drag that leaves the page select up to its edge.
QPointF TPdfPageView::ToPagePoints(int Page, QPoint ViewportPoint) const {
  const QRect r = PageViewportRect(Page);
  const double scale = PixelsPerPoint();
  const QPointF rotated((ViewportPoint.x() - r.left()) / scale, (ViewportPoint.y() - r.top()) / scale);
  const QSizeF points = fDocument->pagePointSize(Page);
  const QPointF p = FromRotated(rotated, points, fRotation);
  return {std::clamp(p.x(), 0.0, points.width()), std::clamp(p.y(), 0.0, points.height())};
}

// The way back from ToPagePoints, with its steps reversed: turn, scale, then add the page's
// corner.
QPolygonF TPdfPageView::ToViewport(int Page, const QPolygonF& PagePolygon) const {
  const QRect r = PageViewportRect(Page);
  const double scale = PixelsPerPoint();
  const QSizeF points = fDocument->pagePointSize(Page);
  QPolygonF out;
  out.reserve(PagePolygon.size());
  for (const QPointF& p : PagePolygon) out << QPointF(r.topLeft()) + ToRotated(p, points, fRotation) * scale;
  return out;
}

QRectF TPdfPageView::ToViewport(int Page, const QRectF& PageRect) const {
  // Turning changes which corner is the top left one; the bounding rectangle of the turned corners
  // puts them in order again.
  return ToViewport(Page, QPolygonF(PageRect)).boundingRect();
}

// ---- painting

QImage TPdfPageView::RenderWhole(int Page, QSize DevicePixels) {
  // The size is compared because a move to a screen with another pixel ratio changes it without
  // clearing the cache.
  if (QImage* cached = fCache.object(Page); cached && cached->size() == DevicePixels) return *cached;
  QPdfDocumentRenderOptions options;
  options.setRotation(RenderRotation(fRotation));
  QImage image = fDocument->render(Page, DevicePixels, options);
  // A failed render is not cached, so the next paint tries again.
  if (image.isNull()) return image;
  const int cost = std::max<qint64>(1, image.sizeInBytes() / 1024);
  // The cache owns the copy and may delete it whenever it needs room, so the caller gets its own
  // QImage; the two share their pixels.
  fCache.insert(Page, new QImage(image), cost);
  return image;
}

void TPdfPageView::PaintPage(QPainter& Painter, int Page, const QRect& Exposed) {
  const QRect place = PageViewportRect(Page);
  const double ratio = viewport()->devicePixelRatioF();
  // White first, so that a page that cannot be rendered still shows as an empty sheet.
  Painter.fillRect(place, Qt::white);
  const QSize device(qRound(place.width() * ratio), qRound(place.height() * ratio));
  // A page of 612 x 792 points at 96 dpi and a pixel ratio of 2 needs 1632 x 2112, about 3.4
  // million pixels, and is kept whole; at 200 percent it needs about 13.8 million and is drawn in
  // part. The product is taken in 64 bits, as int could overflow at high zoom.
  if (qint64(device.width()) * device.height() <= kWholePagePixels) {
    const QImage image = RenderWhole(Page, device);
    if (!image.isNull()) Painter.drawImage(place, image);
    return;
  }
  // Too large to keep whole: render the part in view. The clip is taken on the unrotated page,
  // and the painter turns it.
  const QRect visible = place & Exposed;
  if (visible.isEmpty()) return;
  const QSizeF points = fDocument->pagePointSize(Page);
  const double scale = PixelsPerPoint() * ratio;
  // The full page in device pixels before any turn: the space in which the clip is cut and the
  // tile is drawn.
  const QSize unrotated(qRound(points.width() * scale), qRound(points.height() * scale));
  QRectF clipPoints;
  {
    const double s = PixelsPerPoint();
    QPolygonF corners;
    // QRect's right and bottom are the last pixels inside, so 1 is added to reach the outer edge;
    // without it the part would come out a pixel short.
    for (const QPoint& c : {visible.topLeft(), visible.topRight() + QPoint(1, 0), visible.bottomLeft() + QPoint(0, 1),
                            visible.bottomRight() + QPoint(1, 1)})
      corners << FromRotated(QPointF(c - place.topLeft()) / s, points, fRotation);
    clipPoints = corners.boundingRect();
  }
  // Rounded outwards so that no edge pixel is missed, then cut to the page.
  const QRect clip = QRectF(clipPoints.topLeft() * scale, clipPoints.bottomRight() * scale).toAlignedRect() &
                     QRect(QPoint(0, 0), unrotated);
  if (clip.isEmpty()) return;
  QPdfDocumentRenderOptions options;
  options.setScaledSize(unrotated);
  options.setScaledClipRect(clip);
  const QImage tile = fDocument->render(Page, clip.size(), options);
  if (tile.isNull()) return;
  Painter.save();
  // Set while the painter still works in viewport coordinates. It cuts off what the rounding
  // outwards added to the tile.
  Painter.setClipRect(visible);
  // Device pixels of the unrotated page onto the viewport.
  QTransform t;
  t.translate(place.left(), place.top());
  const QSizeF rotated = RotatedSize(QSizeF(unrotated) / ratio, fRotation);
  // Turning about the top left corner swings the page out of its place, and the shift before it
  // brings it back. At 90 a point (x, y) turns to (-y, x), and adding the shown width gives the
  // same result as ToRotated.
  switch (fRotation) {
    case 90:
      t.translate(rotated.width(), 0);
      t.rotate(90);
      break;
    case 180:
      t.translate(rotated.width(), rotated.height());
      t.rotate(180);
      break;
    case 270:
      t.translate(0, rotated.height());
      t.rotate(270);
      break;
    default: break;
  }
  // The call made last acts first on the tile: device pixels become viewport pixels, then they are
  // turned, then moved.
  t.scale(1.0 / ratio, 1.0 / ratio);
  Painter.setTransform(t, true);
  Painter.drawImage(clip.topLeft(), tile);
  // Back to plain viewport coordinates, in which paintEvent draws the marks next.
  Painter.restore();
}

void TPdfPageView::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  const QRect exposed = Event->rect();
  if (!fLoaded) return;
  // The marks are see-through, as they are painted over the page and its text must stay readable.
  const QColor mark(255, 230, 0, 110);
  const QColor current(255, 140, 0, 150);
  const QColor selection = [this] {
    QColor c = palette().color(QPalette::Highlight);
    c.setAlpha(90);
    return c;
  }();
  for (int p = 0; p < PageCount(); ++p) {
    const QRect place = PageViewportRect(p);
    // Only pages touching the exposed part are rendered, so a long document costs no more to paint
    // than what is in view.
    if (!place.intersects(exposed)) continue;
    PaintPage(painter, p, exposed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < SearchResultCount(); ++i) {
      const TResult& r = fResults[static_cast<size_t>(i)];
      if (r.Page != p) continue;
      painter.setBrush(i == fCurrentResult ? current : mark);
      for (const QRectF& rect : r.Rectangles) painter.drawRect(ToViewport(p, rect));
    }
    painter.setBrush(selection);
    for (const TPageSelection& s : fSelection) {
      if (s.Page != p) continue;
      for (const QPolygonF& polygon : s.Selection.bounds()) painter.drawPolygon(ToViewport(p, polygon));
    }
  }
}

// ---- mouse and keys

void TPdfPageView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !fLoaded) return QAbstractScrollArea::mousePressEvent(Event);
  const QPoint at = Event->position().toPoint();
  if (fTool == TTool::ptHand) {
    fHandDragging = true;
    // The start of the drag is kept, and each move is measured from it, so stops at the end of the
    // scroll range do not add up to an offset between hand and page.
    fHandStart = at;
    fHandScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  // A press clears the old selection even in a margin, where no new one can begin.
  ClearSelection();
  const int page = PageAt(at);
  if (page < 0) return;
  fDragPage = page;
  // Kept in page points, so the anchor stays on its text if the view scrolls or zooms during the
  // drag.
  fDragAnchor = ToPagePoints(page, at);
}

void TPdfPageView::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  if (fHandDragging) {
    const QPoint moved = at - fHandStart;
    fScrolling = true;
    horizontalScrollBar()->setValue(fHandScroll.x() - moved.x());
    fScrolling = false;
    // Set with fScrolling off, so that valueChanged updates the current page as the hand moves.
    // Dragging down by 30 lowers the value by 30, and the page follows the pointer.
    verticalScrollBar()->setValue(fHandScroll.y() - moved.y());
    return;
  }
  if (!fDragPage) return QAbstractScrollArea::mouseMoveEvent(Event);
  // A selection stays on the page where it began.
  const int page = *fDragPage;
  QPdfSelection s = fDocument->getSelection(page, fDragAnchor, ToPagePoints(page, at));
  // Each move builds the selection anew from the anchor, so it holds one entry at most, and none
  // while no text is covered.
  fSelection.clear();
  if (s.isValid() && !s.text().isEmpty()) fSelection.push_back({page, s});
  viewport()->update();
  emit SelectionChanged();
}

void TPdfPageView::mouseReleaseEvent(QMouseEvent* Event) {
  if (fHandDragging) {
    fHandDragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    return;
  }
  if (fDragPage) {
    // Ends the drag only; the selection stays for copying.
    fDragPage.reset();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(Event);
}

bool TPdfPageView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == fFindEdit && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    HideFind();
    // Handled here, so Escape goes no further, for example to a dialog that would close on it.
    return true;
  }
  return QAbstractScrollArea::eventFilter(Watched, Event);
}

void TPdfPageView::keyPressEvent(QKeyEvent* Event) {
  if (Event == QKeySequence::Copy) return CopySelection();
  if (Event == QKeySequence::SelectAll) return SelectAll();
  if (Event == QKeySequence::Find) return ShowFind();
  if (Event == QKeySequence::FindNext) return FindNext();
  if (Event == QKeySequence::FindPrevious) return FindPrevious();
  // Other keys, such as the arrows and Page Down, are left to the scroll area.
  QAbstractScrollArea::keyPressEvent(Event);
}

// ---- the bar's actions

TPdfViewActions::TPdfViewActions(TPdfPageView* View, QObject* Parent) : QObject(Parent), fView(View) {
  // Icons from the desktop's theme where it has them; the captions carry the meaning.
  auto make = [this](const QString& Name, const QString& Text, const char* Icon, auto Slot) {
    auto* a = new QAction(QIcon::fromTheme(QLatin1String(Icon)), Text, this);
    a->setObjectName(Name);
    a->setToolTip(Text);
    // The view is the receiver and does the work; this object learns the outcome only from the
    // view's signals.
    connect(a, &QAction::triggered, fView, Slot);
    return a;
  };
  actFind = make(QStringLiteral("actFind"), QStringLiteral("Find"), "edit-find", &TPdfPageView::ShowFind);
  actSelectTool = make(QStringLiteral("actSelectTool"), QStringLiteral("Select Tool"), "edit-select-text",
                       &TPdfPageView::UseSelectTool);
  actHandTool =
      make(QStringLiteral("actHandTool"), QStringLiteral("Hand Tool"), "transform-browse", &TPdfPageView::UseHandTool);
  actSelectAll =
      make(QStringLiteral("actSelectAll"), QStringLiteral("Select All"), "edit-select-all", &TPdfPageView::SelectAll);
  actFirstPage =
      make(QStringLiteral("actFirstPage"), QStringLiteral("First Page"), "go-first", &TPdfPageView::FirstPage);
  actPreviousPage = make(QStringLiteral("actPreviousPage"), QStringLiteral("Previous Page"), "go-previous",
                         &TPdfPageView::PreviousPage);
  actNextPage = make(QStringLiteral("actNextPage"), QStringLiteral("Next Page"), "go-next", &TPdfPageView::NextPage);
  actLastPage = make(QStringLiteral("actLastPage"), QStringLiteral("Last Page"), "go-last", &TPdfPageView::LastPage);
  actRotateClockwise = make(QStringLiteral("actRotateClockwise"), QStringLiteral("Rotate Clockwise"),
                            "object-rotate-right", &TPdfPageView::RotateClockwise);
  actRotateCounterClockwise =
      make(QStringLiteral("actRotateCounterClockwise"), QStringLiteral("Rotate Counterclockwise"), "object-rotate-left",
           &TPdfPageView::RotateCounterClockwise);
  actZoomOut = make(QStringLiteral("actZoomOut"), QStringLiteral("Zoom Out"), "zoom-out", &TPdfPageView::ZoomOut);
  actZoomIn = make(QStringLiteral("actZoomIn"), QStringLiteral("Zoom In"), "zoom-in", &TPdfPageView::ZoomIn);
  for (int percent : PdfPageLayout::ZoomPercents()) {
    auto* a = new QAction(QStringLiteral("%1%").arg(percent), this);
    a->setObjectName(QStringLiteral("actZoom%1").arg(percent));
    connect(a, &QAction::triggered, fView, [this, percent] { fView->SetZoomPercent(percent); });
    // Added in the order of ZoomPercents, as SyncChecks uses a position in that list as the index
    // here.
    actZoomPercents.push_back(a);
  }
  actActualSize =
      make(QStringLiteral("actActualSize"), QStringLiteral("Actual Size"), "zoom-original", &TPdfPageView::ActualSize);
  actZoomPageLevel = make(QStringLiteral("actZoomPageLevel"), QStringLiteral("Zoom to Page Level"), "zoom-fit-best",
                          &TPdfPageView::ZoomToPageLevel);
  actFitWidth =
      make(QStringLiteral("actFitWidth"), QStringLiteral("Fit Width"), "zoom-fit-width", &TPdfPageView::FitWidth);

  // Exclusive by default: checking one tool unchecks the other.
  fTools = new QActionGroup(this);
  for (QAction* a : {actSelectTool, actHandTool}) {
    a->setCheckable(true);
    fTools->addAction(a);
  }
  fZooms = new QActionGroup(this);
  // Allows no action to be checked at all, which a factor between the steps needs; a strictly
  // exclusive group would not let SyncChecks take the last mark away.
  fZooms->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : actZoomPercents) fZooms->addAction(a);
  for (QAction* a : {actActualSize, actZoomPageLevel, actFitWidth}) fZooms->addAction(a);
  for (QAction* a : fZooms->actions()) a->setCheckable(true);

  mnuNavigation = new QMenu(QStringLiteral("Navigation"), View);
  mnuNavigation->setObjectName(QStringLiteral("mnuNavigation"));
  mnuNavigation->addActions({actFirstPage, actPreviousPage, actNextPage, actLastPage});
  mnuRotateView = new QMenu(QStringLiteral("Rotate View"), View);
  mnuRotateView->setObjectName(QStringLiteral("mnuRotateView"));
  mnuRotateView->addActions({actRotateClockwise, actRotateCounterClockwise});
  mnuZoom = new QMenu(QStringLiteral("Zoom"), View);
  mnuZoom->setObjectName(QStringLiteral("mnuZoom"));
  for (QAction* a : actZoomPercents) mnuZoom->addAction(a);
  mnuZoom->addSeparator();
  mnuZoom->addActions({actActualSize, actZoomPageLevel, actFitWidth});

  connect(View, &TPdfPageView::ToolChanged, this, &TPdfViewActions::SyncChecks);
  connect(View, &TPdfPageView::ZoomChanged, this, &TPdfViewActions::SyncChecks);
  // The signals report changes only, so the state the view already has is read once here.
  SyncChecks();
}

QList<QAction*> TPdfViewActions::All() const {
  // The page, rotation and fixed zoom commands appear through the menuAction of their menu, not
  // one by one.
  QList<QAction*> all{actFind,
                      actSelectTool,
                      actHandTool,
                      actSelectAll,
                      mnuNavigation->menuAction(),
                      mnuRotateView->menuAction(),
                      actZoomOut,
                      actZoomIn,
                      mnuZoom->menuAction()};
  return all;
}

// Sets the marks from the view's own state. setChecked does not emit triggered, so this never
// calls back into the view.
void TPdfViewActions::SyncChecks() {
  (fView->Tool() == TPdfPageView::TTool::ptHand ? actHandTool : actSelectTool)->setChecked(true);
  QAction* zoom = nullptr;
  switch (fView->ZoomMode()) {
    case TPdfPageView::TZoomMode::zmActualSize: zoom = actActualSize; break;
    case TPdfPageView::TZoomMode::zmPageLevel: zoom = actZoomPageLevel; break;
    case TPdfPageView::TZoomMode::zmFitWidth: zoom = actFitWidth; break;
    default: {
      const int percent = qRound(fView->ZoomFactor() * 100.0);
      const int at = PdfPageLayout::ZoomPercents().indexOf(percent);
      // Rounding alone is not enough: 1.25 finds 125 at index 5 and checks that action, while
      // 1.254 also rounds to 125 but is 0.4 off and checks none.
      if (at >= 0 && std::abs(fView->ZoomFactor() * 100.0 - percent) < 1e-6) zoom = actZoomPercents[size_t(at)];
    }
  }
  if (zoom) {
    zoom->setChecked(true);
  } else if (QAction* checked = fZooms->checkedAction()) {
    // No action stands for this zoom, so the mark left from the one before is removed.
    checked->setChecked(false);
  }
}
