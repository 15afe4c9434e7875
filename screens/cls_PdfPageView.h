#pragma once
// A page view over QPdfDocument: the pages one under the other, rendered only when they come
// into view (and kept in a small cache), with rotation, zoom (steps, fit width, whole page),
// page navigation, text selection with copy, a hand tool that drags the pages, and find with
// the matches marked on the pages. TPdfViewActions makes the bar's actions for one view.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QList>
#include <QPdfSelection>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QBuffer;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPdfDocument;
class QPdfSearchModel;
class QToolButton;

// The arithmetic of the view, apart from any widget.
namespace PdfPageLayout {

// Blank pixels around the pages and between two pages.
constexpr int Margin = 10;
// The zoom steps, per cent.
const QList<int>& ZoomPercents();
// The next step above or below a factor (1.0 = 100 %); the ends of the list stay put.
double NextZoomIn(double Factor);
double NextZoomOut(double Factor);
// Factors are kept inside the steps' range.
double ClampZoom(double Factor);
// A page's size in points after a clockwise rotation of 0, 90, 180 or 270 degrees.
QSizeF RotatedSize(QSizeF Points, int Rotation);
// The factor at which pages of this (rotated) size in points fill a viewport of this many pixels
// across, margins included; at a screen of this many dots per inch.
double FitWidthFactor(QSizeF Points, int ViewportWidth, double Dpi);
// The factor at which a whole page of this size fits the viewport both ways.
double PageLevelFactor(QSizeF Points, QSize Viewport, double Dpi);
// A point of the unrotated page (points) mapped onto the rotated page (points), and back.
QPointF ToRotated(QPointF PagePoint, QSizeF Points, int Rotation);
QPointF FromRotated(QPointF RotatedPoint, QSizeF Points, int Rotation);

}  // namespace PdfPageLayout

class TPdfPageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class TZoomMode { zmFactor, zmActualSize, zmPageLevel, zmFitWidth };
  Q_ENUM(TZoomMode)
  enum class TTool { ptSelect, ptHand };
  Q_ENUM(TTool)

  explicit TPdfPageView(QWidget* Parent = nullptr);
  ~TPdfPageView() override;

  // Shows the PDF in these bytes from its first page (the view keeps its own copy). False, and
  // an empty view, when they are not a PDF that can be read.
  bool LoadFromBytes(const QByteArray& Bytes);
  // An empty view.
  void Clear();
  bool HasDocument() const;
  QPdfDocument* Document() const { return fDocument; }

  int PageCount() const;
  int CurrentPage() const { return fCurrentPage; }  // from 0; -1 without a document
  double ZoomFactor() const { return fZoom; }       // 1.0 = 100 %
  TZoomMode ZoomMode() const { return fZoomMode; }
  int Rotation() const { return fRotation; }  // clockwise degrees: 0, 90, 180, 270
  TTool Tool() const { return fTool; }

  QString SelectedText() const;
  bool HasSelection() const { return !fSelection.empty(); }

  QString SearchText() const { return fSearchText; }
  int SearchResultCount() const { return static_cast<int>(fResults.size()); }
  int CurrentSearchResult() const { return fCurrentResult; }  // -1 when none
  int SearchResultPage(int Index) const;
  QPdfSearchModel* SearchModel() const { return fSearchModel; }
  QWidget* FindBar() const { return fFindBar; }
  QLineEdit* FindEdit() const { return fFindEdit; }

  // Device-independent pixels per PDF point at the present zoom.
  double PixelsPerPoint() const;
  // Where a page lies in the scrolled content (pixels), and in the viewport.
  QRect PageRect(int Page) const;
  QRect PageViewportRect(int Page) const;
  // A page's rendered image is held in the cache.
  bool IsPageCached(int Page) const;

 public slots:
  void GoToPage(int Page);
  void FirstPage();
  void PreviousPage();
  void NextPage();
  void LastPage();

  void RotateClockwise();
  void RotateCounterClockwise();

  void ZoomIn();
  void ZoomOut();
  void SetZoomPercent(int Percent);
  void SetZoomFactor(double Factor);
  void ActualSize();
  void ZoomToPageLevel();
  void FitWidth();

  void UseSelectTool();
  void UseHandTool();
  void SelectAll();
  void ClearSelection();
  void CopySelection();

  // The find bar above the pages; Find marks every match and goes to the first one at or after
  // the current page.
  void ShowFind();
  void HideFind();
  void Find(const QString& Text);
  void FindNext();
  void FindPrevious();

 signals:
  void DocumentChanged();
  void CurrentPageChanged(int Page);
  void ZoomChanged(double Factor, TPdfPageView::TZoomMode Mode);
  void RotationChanged(int Rotation);
  void ToolChanged(TPdfPageView::TTool Tool);
  void SelectionChanged();
  void SearchResultsChanged(int Count, int Current);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TResult {
    int Page;
    QList<QRectF> Rectangles;  // points, unrotated page
  };
  struct TPageSelection {
    int Page;
    QPdfSelection Selection;
  };

  QPdfDocument* fDocument = nullptr;
  QPdfSearchModel* fSearchModel = nullptr;
  QByteArray fBytes;
  QBuffer* fBuffer = nullptr;
  bool fLoaded = false;

  int fCurrentPage = -1;
  double fZoom = 1.0;
  TZoomMode fZoomMode = TZoomMode::zmFactor;
  int fRotation = 0;
  TTool fTool = TTool::ptSelect;

  std::vector<QRect> fPageRects;  // content pixels
  QSize fContentSize;
  bool fScrolling = false;  // the view scrolls itself: the current page is not read back

  // Rendered pages by page number; each image knows its size, rotation is cleared on change.
  mutable QCache<int, QImage> fCache;

  std::vector<TPageSelection> fSelection;
  std::optional<int> fDragPage;  // selecting on this page
  QPointF fDragAnchor;           // points, unrotated page
  QPoint fHandStart;
  QPoint fHandScroll;
  bool fHandDragging = false;

  QString fSearchText;
  std::vector<TResult> fResults;
  int fCurrentResult = -1;

  QWidget* fFindBar = nullptr;
  QLineEdit* fFindEdit = nullptr;
  QLabel* fFindStatus = nullptr;

  double Dpi() const;
  QSizeF PagePoints(int Page) const;  // rotated
  QSizeF LargestPagePoints() const;
  void Relayout(bool KeepPlace);
  void ApplyZoom(double Factor, TZoomMode Mode);
  double FactorForMode(TZoomMode Mode) const;
  void ScrollToPage(int Page, double Fraction = 0.0);
  void ScrollToRect(int Page, const QRectF& PointsRect);
  void SetCurrentPage(int Page);
  void ReadCurrentPageFromScroll();
  void UpdateScrollBars();
  void PositionFindBar();
  void UpdateFindStatus();
  void SetCurrentResult(int Index);

  int PageAt(QPoint ViewportPoint) const;
  QPointF ToPagePoints(int Page, QPoint ViewportPoint) const;
  QPolygonF ToViewport(int Page, const QPolygonF& PagePolygon) const;
  QRectF ToViewport(int Page, const QRectF& PageRect) const;
  void PaintPage(QPainter& Painter, int Page, const QRect& Exposed);
  QImage RenderWhole(int Page, QSize DevicePixels);
};

// The actions of the bar "PDF Actions", bound to one view. The screen lays them out; the checked
// tool and zoom items follow the view.
class TPdfViewActions : public QObject {
  Q_OBJECT
 public:
  TPdfViewActions(TPdfPageView* View, QObject* Parent);

  QAction* actFind = nullptr;
  QAction* actSelectTool = nullptr;
  QAction* actHandTool = nullptr;
  QAction* actSelectAll = nullptr;
  QMenu* mnuNavigation = nullptr;
  QAction* actFirstPage = nullptr;
  QAction* actPreviousPage = nullptr;
  QAction* actNextPage = nullptr;
  QAction* actLastPage = nullptr;
  QMenu* mnuRotateView = nullptr;
  QAction* actRotateClockwise = nullptr;
  QAction* actRotateCounterClockwise = nullptr;
  QAction* actZoomOut = nullptr;
  QAction* actZoomIn = nullptr;
  QMenu* mnuZoom = nullptr;
  std::vector<QAction*> actZoomPercents;  // in the order of PdfPageLayout::ZoomPercents
  QAction* actActualSize = nullptr;
  QAction* actZoomPageLevel = nullptr;
  QAction* actFitWidth = nullptr;

  // Every action above, in bar order (menus as their menu actions).
  QList<QAction*> All() const;

 private:
  TPdfPageView* fView;
  QActionGroup* fTools = nullptr;
  QActionGroup* fZooms = nullptr;
  void SyncChecks();
};
