// The PDF page view: layout arithmetic, navigation, zoom, rotation, find and selection, on a small
// PDF written here with QPdfWriter.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "cls_PdfPageView.h"

namespace {

using TZoomMode = TPdfPageView::TZoomMode;

// One text per page, each page A4 portrait unless Landscape names it (pages from 0).
QByteArray MakePdf(const QStringList& Texts, int Landscape = -1) {
  // The writer fills this array through the buffer, so the whole PDF is built in memory and no
  // test needs a file on disk.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dpi one painter unit is one point, and with zero margins the origin is the corner of the
  // sheet. The text below therefore starts 72 points from the left, with its baseline 100 points
  // from the top.
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  for (int i = 0; i < Texts.size(); ++i) {
    // The orientation applies to the page that is started next, so it has to be set before begin()
    // or newPage().
    writer.setPageOrientation(i == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // begin() opens the first page itself; calling newPage() there as well would shift every text
    // by a page.
    if (i == 0)
      painter.begin(&writer);
    else
      writer.newPage();
    // The font is set after begin(), since begin() resets the painter's state.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(72, 100), Texts[i]);
  }
  // Ending the painter makes the writer finish the file. Bytes taken before this would be a PDF
  // without its closing part.
  painter.end();
  return bytes;
}

// Mouse events straight to the viewport, with the button held while moving.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  // The left button is named as the cause, while held is the state after the event: still down for
  // a press, already up for a release. sendEvent() runs the handler before it returns, so a test
  // can check the result at once.
  QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}
// With from equal to to this amounts to a plain click, which the selection test uses to drop a
// selection.
void Drag(QWidget* target, QPoint from, QPoint to) {
  Mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(target, QEvent::MouseMove, to, Qt::LeftButton);
  Mouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The tests lean on these words: "Zanzibar" is on page 1 alone, "page" is once on each of the
// three, and "Alpha" comes before "Charlie".
const QStringList kTexts{QStringLiteral("Alpha report first page"), QStringLiteral("Bravo Zanzibar second page"),
                         QStringLiteral("Charlie third page")};

// A shown view of known size, built anew by each test so that page, zoom, rotation and selection
// never carry over. It is shown at construction because the tests compare against the real
// geometry of the viewport and the find bar.
struct View {
  TPdfPageView view;
  explicit View(QSize size = QSize(700, 600)) {
    view.resize(size);
    view.show();
  }
  // The default argument is evaluated at each call, so a plain Load() writes a new three page PDF
  // in A4 portrait.
  bool Load(const QByteArray& bytes = MakePdf(kTexts)) { return view.LoadFromBytes(bytes); }
  int ViewportWidth() const { return view.viewport()->width(); }
  // Any overlap counts: a page of which a single row of pixels shows is in view.
  bool PageInView(int page) const { return view.PageViewportRect(page).intersects(view.viewport()->rect()); }
};

// ---- arithmetic

TEST(PdfPageLayout, ZoomStepsFollowTheList) {
  // The factor need not be a step itself: 0.834 goes in to 1.0 and out to 0.75. At and beyond the
  // ends the result stays in the list, so 0.05 gives 0.1 both ways and 5.0 zooms in to 5.0.
  struct Case {
    double factor, in, out;
  };
  const Case cases[] = {
      {1.0, 1.25, 0.75}, {0.1, 0.25, 0.1}, {5.0, 5.0, 4.0}, {0.834, 1.0, 0.75},
      {0.05, 0.1, 0.1},  {2.0, 4.0, 1.5},  {4.5, 5.0, 4.0}, {0.25, 0.5, 0.1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(PdfPageLayout::NextZoomIn(c.factor), c.in) << c.factor;
    EXPECT_DOUBLE_EQ(PdfPageLayout::NextZoomOut(c.factor), c.out) << c.factor;
  }
  // The order matters as well: the test of the actions picks zoom entries by index, 6 for 150 %
  // and 7 for 200 %.
  EXPECT_EQ(PdfPageLayout::ZoomPercents(), (QList<int>{10, 25, 50, 75, 100, 125, 150, 200, 400, 500}));
}

TEST(PdfPageLayout, FitFactorsLeaveTheMargins) {
  // 600 points at 96 dpi are 800 pixels at 100 %.
  EXPECT_DOUBLE_EQ(PdfPageLayout::FitWidthFactor(QSizeF(600, 800), 800 + 2 * PdfPageLayout::Margin, 96), 1.0);
  // Half the room for the same 800 pixels of page. The margins are added to the width passed in
  // because the function takes them off again on both sides.
  EXPECT_DOUBLE_EQ(PdfPageLayout::FitWidthFactor(QSizeF(600, 800), 400 + 2 * PdfPageLayout::Margin, 96), 0.5);
  // At 72 dpi a point is a pixel, so 300 points have to fill 800 pixels, a factor of about 2.67
  // that is none of the zoom steps.
  EXPECT_DOUBLE_EQ(PdfPageLayout::FitWidthFactor(QSizeF(300, 800), 800 + 2 * PdfPageLayout::Margin, 72), 800.0 / 300);
  // Kept inside the steps' range.
  EXPECT_DOUBLE_EQ(PdfPageLayout::FitWidthFactor(QSizeF(600, 800), 30, 96), 0.1);
  // Ten points are about 13 pixels here, so the room would call for a factor in the thousands and
  // 5.0 caps it. The 30 pixels before this are the other end: even without margins 30 / 800 is
  // below 0.04, and 0.1 comes back.
  EXPECT_DOUBLE_EQ(PdfPageLayout::FitWidthFactor(QSizeF(10, 10), 100000, 96), 5.0);
  // The whole page: the tighter of the two ways.
  const int m2 = 2 * PdfPageLayout::Margin;
  // The width allows exactly 1.0. The page is about 1067 pixels high at 100 %, so a height of 2000
  // would allow more and does not decide.
  EXPECT_DOUBLE_EQ(PdfPageLayout::PageLevelFactor(QSizeF(600, 800), QSize(800 + m2, 2000), 96), 1.0);
  // Now the height decides: 533 pixels for about 1067 give just under 0.5, while the width would
  // allow more than twice that.
  EXPECT_DOUBLE_EQ(PdfPageLayout::PageLevelFactor(QSizeF(600, 800), QSize(2000, 533 + m2), 96),
                   533.0 * 72 / (800 * 96));
}

TEST(PdfPageLayout, RotationMapsPointsBothWays) {
  // The sides differ so that a mix-up of width and height changes the results.
  const QSizeF page(100, 200);
  struct Case {
    int rotation;
    QPointF in, out;
    QSizeF size;
  };
  // The points fit these rules for a page W by H: 90 takes (x, y) to (H - y, x), 180 to (W - x, H
  // - y) and 270 to (y, W - x). For 180 that is (100 - 10, 200 - 20) = (90, 180).
  const Case cases[] = {
      {0, {10, 20}, {10, 20}, {100, 200}},
      {90, {0, 0}, {200, 0}, {200, 100}},  // the top left corner goes to the top right
      {90, {0, 200}, {0, 0}, {200, 100}},  // the bottom left corner goes to the top left
      {180, {10, 20}, {90, 180}, {100, 200}},
      {270, {0, 0}, {0, 100}, {200, 100}},  // the top left corner goes to the bottom left
      {270, {100, 0}, {0, 0}, {200, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PdfPageLayout::ToRotated(c.in, page, c.rotation), c.out) << c.rotation;
    // The way back takes the size of the upright page too, not the turned one.
    EXPECT_EQ(PdfPageLayout::FromRotated(c.out, page, c.rotation), c.in) << c.rotation;
    EXPECT_EQ(PdfPageLayout::RotatedSize(page, c.rotation), c.size) << c.rotation;
  }
}

// ---- the view

TEST(PdfPageView, LoadsPagesAndRefusesWhatIsNoPdf) {
  View v;
  QSignalSpy changed(&v.view, &TPdfPageView::DocumentChanged);
  ASSERT_TRUE(v.Load());
  EXPECT_TRUE(v.view.HasDocument());
  EXPECT_EQ(v.view.PageCount(), 3);
  EXPECT_EQ(v.view.CurrentPage(), 0);
  EXPECT_EQ(changed.count(), 1);

  // Cut in half, this gives a file that starts like a real PDF but lacks its end, a harder case
  // than plain garbage.
  const QByteArray good = MakePdf(kTexts);
  for (const QByteArray& bad :
       {QByteArray(), QByteArray("not a pdf at all"), QByteArray("%PDF-1.4\n%broken"), good.left(good.size() / 2)}) {
    // The first bad input arrives while a good document is loaded, so this also checks that a
    // failed load leaves the view empty instead of keeping the old pages.
    EXPECT_FALSE(v.view.LoadFromBytes(bad)) << bad.constData();
    EXPECT_FALSE(v.view.HasDocument());
    EXPECT_EQ(v.view.PageCount(), 0);
    EXPECT_EQ(v.view.CurrentPage(), -1);
    // Every action is harmless on an empty view.
    v.view.NextPage();
    v.view.LastPage();
    v.view.SelectAll();
    v.view.Find(QStringLiteral("Zanzibar"));
    v.view.FitWidth();
    v.view.RotateClockwise();
    v.view.grab();
    EXPECT_EQ(v.view.CurrentPage(), -1);
    EXPECT_EQ(v.view.SearchResultCount(), 0);
    EXPECT_TRUE(v.view.SelectedText().isEmpty());
    // Pairs with the clockwise turn above, so the turns cancel out in each round and the rotation
    // is expected to be 0 after the loop.
    v.view.RotateCounterClockwise();
  }
  // Fit width chosen on the empty view holds for the next document.
  ASSERT_TRUE(v.Load());
  EXPECT_EQ(v.view.ZoomMode(), TZoomMode::zmFitWidth);
  EXPECT_EQ(v.view.Rotation(), 0);
  // All pages have the same width here, so the first one spans the viewport as well as any.
  EXPECT_EQ(v.view.PageRect(0).width(), v.ViewportWidth() - 2 * PdfPageLayout::Margin);
  v.view.Clear();
  EXPECT_FALSE(v.view.HasDocument());
  EXPECT_EQ(v.view.PageCount(), 0);
}

TEST(PdfPageView, NavigationStaysInsideTheDocument) {
  View v;
  ASSERT_TRUE(v.Load());
  // Connected after the load, so the count below covers navigation alone.
  QSignalSpy pages(&v.view, &TPdfPageView::CurrentPageChanged);
  struct Step {
    void (TPdfPageView::*action)();
    int page;
  };
  // The steps run in sequence, each from the page the one before it left. Three of the nine change
  // nothing: going back from the first page, twice, and going on from the last. That leaves the
  // six signals counted below.
  const Step steps[] = {
      {&TPdfPageView::PreviousPage, 0}, {&TPdfPageView::NextPage, 1},  {&TPdfPageView::NextPage, 2},
      {&TPdfPageView::NextPage, 2},     {&TPdfPageView::FirstPage, 0}, {&TPdfPageView::LastPage, 2},
      {&TPdfPageView::PreviousPage, 1}, {&TPdfPageView::FirstPage, 0}, {&TPdfPageView::PreviousPage, 0},
  };
  for (const Step& s : steps) {
    (v.view.*s.action)();
    EXPECT_EQ(v.view.CurrentPage(), s.page);
    EXPECT_TRUE(v.PageInView(s.page)) << s.page;
  }
  EXPECT_EQ(pages.count(), 6);  // only real changes are announced
  // Numbers outside the document are clamped to its nearest end: 99 becomes page 2 and -4 becomes
  // page 0.
  v.view.GoToPage(99);
  EXPECT_EQ(v.view.CurrentPage(), 2);
  v.view.GoToPage(-4);
  EXPECT_EQ(v.view.CurrentPage(), 0);
  // A zoom keeps the page, even when every page then fits and nothing scrolls.
  v.view.GoToPage(1);
  // At 10 % an A4 page is about 84 points high, so all three fit into the viewport. The scroll
  // position then says nothing about the current page, which has to be remembered.
  v.view.SetZoomPercent(10);
  EXPECT_EQ(v.view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(v.view.CurrentPage(), 1);
  v.view.ActualSize();
  EXPECT_EQ(v.view.CurrentPage(), 1);
  EXPECT_TRUE(v.PageInView(1));

  // Scrolling by hand moves the current page along.
  v.view.verticalScrollBar()->setValue(v.view.PageRect(1).top());
  EXPECT_EQ(v.view.CurrentPage(), 1);
  v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->maximum());
  EXPECT_EQ(v.view.CurrentPage(), 2);
}

TEST(PdfPageView, ZoomStepsAndModes) {
  View v;
  ASSERT_TRUE(v.Load());
  QSignalSpy zooms(&v.view, &TPdfPageView::ZoomChanged);
  // Read from the widget, so that the expected widths hold at whatever resolution the test runs.
  const double dpi = v.view.viewport()->logicalDpiX();
  const QSizeF a4 = v.view.Document()->pagePointSize(0);
  EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), 1.0);
  EXPECT_EQ(v.view.PageRect(0).width(), qRound(a4.width() * dpi / 72));

  struct Step {
    void (TPdfPageView::*action)();
    double factor;
  };
  // ZoomIn climbs through the list to its end, where the sixth call stays at 5.0. ActualSize then
  // restarts from 1.0 for the two steps down.
  const Step steps[] = {
      {&TPdfPageView::ZoomIn, 1.25},    {&TPdfPageView::ZoomIn, 1.5},   {&TPdfPageView::ZoomIn, 2.0},
      {&TPdfPageView::ZoomIn, 4.0},     {&TPdfPageView::ZoomIn, 5.0},   {&TPdfPageView::ZoomIn, 5.0},
      {&TPdfPageView::ActualSize, 1.0}, {&TPdfPageView::ZoomOut, 0.75}, {&TPdfPageView::ZoomOut, 0.5}};
  for (const Step& s : steps) {
    (v.view.*s.action)();
    EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), s.factor);
    EXPECT_EQ(v.view.PageRect(0).width(), qRound(a4.width() * dpi / 72 * s.factor));
  }
  v.view.SetZoomPercent(10);
  v.view.ZoomOut();
  EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), 0.1);
  for (int percent : PdfPageLayout::ZoomPercents()) {
    v.view.SetZoomPercent(percent);
    EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), percent / 100.0);
    EXPECT_EQ(v.view.ZoomMode(), TZoomMode::zmFactor);
  }

  // Fit width: the page spans the viewport less the margins, and keeps doing so on resize.
  v.view.FitWidth();
  EXPECT_EQ(v.view.ZoomMode(), TZoomMode::zmFitWidth);
  EXPECT_EQ(v.view.PageRect(0).width(), v.ViewportWidth() - 2 * PdfPageLayout::Margin);
  EXPECT_EQ(v.view.horizontalScrollBar()->maximum(), 0);
  v.view.resize(900, 600);
  // Delivers the events that the resize may have left pending before the new width is measured.
  QApplication::processEvents();
  EXPECT_EQ(v.view.PageRect(0).width(), v.ViewportWidth() - 2 * PdfPageLayout::Margin);
  // A zoom step leaves the mode, from wherever fitting put the factor.
  const double fitted = v.view.ZoomFactor();
  v.view.ZoomIn();
  EXPECT_EQ(v.view.ZoomMode(), TZoomMode::zmFactor);
  EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), PdfPageLayout::NextZoomIn(fitted));

  // Page level: a whole page inside the viewport, touching it one way.
  v.view.ZoomToPageLevel();
  EXPECT_EQ(v.view.ZoomMode(), TZoomMode::zmPageLevel);
  const QRect page = v.view.PageRect(0);
  const QSize room = v.view.viewport()->size() - QSize(2, 2) * PdfPageLayout::Margin;
  // One pixel of slack, here and below, for rounding the page size to whole pixels.
  EXPECT_LE(page.height(), room.height() + 1);
  EXPECT_LE(page.width(), room.width() + 1);
  // Without this a page that is far too small would pass as well; one side has to fill the room.
  EXPECT_TRUE(std::abs(page.height() - room.height()) <= 1 || std::abs(page.width() - room.width()) <= 1);
  // A lower bound, since the test does not pin down how many signals the fitting modes and the
  // resize send. The steps and the percent loop alone change the factor more than ten times.
  EXPECT_GE(zooms.count(), 10);
}

TEST(PdfPageView, RotationSwapsThePageSize) {
  View v;
  ASSERT_TRUE(v.Load());
  // The middle page has a neighbour on both sides, so a turn that lost the place could end on
  // either.
  v.view.GoToPage(1);
  const QSize upright = v.view.PageRect(1).size();
  ASSERT_GT(upright.height(), upright.width());
  QSignalSpy turns(&v.view, &TPdfPageView::RotationChanged);
  const int expected[] = {90, 180, 270, 0};
  for (int r : expected) {
    v.view.RotateClockwise();
    EXPECT_EQ(v.view.Rotation(), r);
    // The remainder is nonzero for 90 and 270, the two turns that swap width and height.
    EXPECT_EQ(v.view.PageRect(1).size(), (r % 180) ? upright.transposed() : upright) << r;
    EXPECT_EQ(v.view.CurrentPage(), 1) << "the view stays on its page";
  }
  // One step back from 0 wraps to 270 and does not become -90.
  v.view.RotateCounterClockwise();
  EXPECT_EQ(v.view.Rotation(), 270);
  EXPECT_EQ(v.view.PageRect(1).size(), upright.transposed());
  EXPECT_EQ(turns.count(), 5);

  // The rendered page is turned too: the text, at the top left upright, is at the top right.
  v.view.SetZoomPercent(50);
  v.view.RotateClockwise();  // 0 again
  v.view.RotateClockwise();  // 90
  const QImage shot = v.view.viewport()->grab().toImage();
  const QRect place = v.view.PageViewportRect(v.view.CurrentPage());
  // Counts the dark pixels of an area. The bounds are cut to the image, so an area that reaches
  // beyond the shot is counted as far as it shows and pixel() is not called outside.
  auto inkIn = [&](const QRect& area) {
    int ink = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
        if (qGray(shot.pixel(x, y)) < 128) ++ink;
    return ink;
  };
  // The baseline is 100 of 842 points from the top. Turned clockwise it lies about an eighth of
  // the width from the right edge, inside this quarter. The left quarter is the former foot of the
  // page and has to be blank.
  const QRect right(place.left() + place.width() * 3 / 4, place.top(), place.width() / 4, place.height());
  const QRect left(place.left(), place.top(), place.width() / 4, place.height());
  EXPECT_GT(inkIn(right), 0);
  EXPECT_EQ(inkIn(left), 0);
}

TEST(PdfPageView, ALandscapePageFitsTheWidthToo) {
  View v;
  ASSERT_TRUE(v.Load(MakePdf(kTexts, 2)));
  v.view.FitWidth();
  // The widest page fits, the others are centred.
  EXPECT_EQ(v.view.PageRect(2).width(), v.ViewportWidth() - 2 * PdfPageLayout::Margin);
  // The factor is shared by all pages and set by the widest, so the portrait pages stay narrower
  // than the viewport.
  EXPECT_LT(v.view.PageRect(0).width(), v.view.PageRect(2).width());
  EXPECT_NEAR(v.view.PageRect(0).center().x(), v.view.PageRect(2).center().x(), 1);
  EXPECT_EQ(v.view.horizontalScrollBar()->maximum(), 0);
}

TEST(PdfPageView, PagesAreRenderedOnlyWhenInView) {
  // Smaller than one page at 100 %, so that the second page is out of view at the start.
  View v(QSize(500, 400));
  ASSERT_TRUE(v.Load());
  // Grabbing makes the viewport paint, and painting is what renders a page. The cache is therefore
  // looked at after each grab.
  v.view.viewport()->grab();
  EXPECT_TRUE(v.view.IsPageCached(0));
  EXPECT_FALSE(v.view.IsPageCached(1));
  EXPECT_FALSE(v.view.IsPageCached(2));
  v.view.LastPage();
  v.view.viewport()->grab();
  EXPECT_TRUE(v.view.IsPageCached(2));
  // LastPage() jumps past the middle page without painting it, so nothing was rendered for it.
  EXPECT_FALSE(v.view.IsPageCached(1));
  // A new zoom renders anew.
  v.view.ZoomIn();
  // Checked without another grab: the zoom itself drops the old rendering.
  EXPECT_FALSE(v.view.IsPageCached(2));
}

TEST(PdfPageView, LargeZoomRendersThePartInViewAsTheWholePageWould) {
  // At 500 % a page is too large to keep whole; what is painted must match a whole render.
  for (int rotation : {0, 90, 180, 270}) {
    View v(QSize(600, 500));
    ASSERT_TRUE(v.Load());
    while (v.view.Rotation() != rotation) v.view.RotateClockwise();
    v.view.SetZoomPercent(500);
    v.view.Find(QStringLiteral("Zanzibar"));  // brings the word into view
    // Ends the search, so that no marks lie over the text when the view is compared with a plain
    // render. The view is expected to stay where the word is.
    v.view.Find(QString());
    const QImage shot = v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The page has just been painted, so a missing entry means it was drawn without keeping the
    // whole of it.
    EXPECT_FALSE(v.view.IsPageCached(1));

    const QRect place = v.view.PageViewportRect(1);
    QPdfDocumentRenderOptions options;
    // The size passed to render() below is that of the turned page, so the same turn has to be
    // named here.
    options.setRotation(rotation == 90    ? QPdfDocumentRenderOptions::Rotation::Clockwise90
                        : rotation == 180 ? QPdfDocumentRenderOptions::Rotation::Clockwise180
                        : rotation == 270 ? QPdfDocumentRenderOptions::Rotation::Clockwise270
                                          : QPdfDocumentRenderOptions::Rotation::None);
    QImage whole(place.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; white stands for the paper wherever the render is
    // transparent.
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      p.drawImage(0, 0, v.view.Document()->render(1, place.size(), options));
    }
    // The page is far larger than the viewport, so just the part that shows can be compared.
    const QRect visible = place & v.view.viewport()->rect();
    ASSERT_FALSE(visible.isEmpty());
    // The two renderings may round the page's place differently by a pixel or two; what counts
    // is that they agree once aligned, which a wrong turn or clip would never do.
    const QRect inner = visible.adjusted(4, 4, -4, -4);
    // The inset of 4 pixels is more than the largest shift of 3, so the shifted reads below stay
    // inside the visible part. The start value is more than any shift can count, as every second
    // pixel each way is sampled.
    int inked = 0, differing = inner.width() * inner.height();
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        int ink = 0, d = 0;
        for (int y = inner.top(); y <= inner.bottom(); y += 2)
          for (int x = inner.left(); x <= inner.right(); x += 2) {
            // Viewport coordinates less the page's corner give the pixel in the whole render; the
            // corner is often negative at this zoom.
            const int b = qGray(whole.pixel(x - place.left(), y - place.top()));
            if (b < 128) ++ink;
            // A difference of up to 80 grey levels passes, as the edges of letters are smoothed
            // differently when the page is placed a fraction of a pixel off.
            if (std::abs(qGray(shot.pixel(x + dx, y + dy)) - b) > 80) ++d;
          }
        // The ink is counted in the whole render, which is not shifted, so this is the same number
        // for all 49 shifts.
        inked = ink;
        differing = std::min(differing, d);
      }
    EXPECT_GT(inked, 0) << "the view should show text here, rotation " << rotation;
    // Under a tenth of the dark samples may differ at the best shift: with 2000 of them, fewer
    // than 200. The floor of 3 keeps the limit usable when there is little ink.
    EXPECT_LT(differing, std::max(3, inked / 10)) << "rotation " << rotation;
  }
}

TEST(PdfPageView, FindMarksTheWordAndGoesToItsPage) {
  View v;
  ASSERT_TRUE(v.Load());
  QSignalSpy results(&v.view, &TPdfPageView::SearchResultsChanged);
  // Lower case on purpose: the page has "Zanzibar", so the search has to ignore case. The results
  // are read right after the call, without waiting.
  v.view.Find(QStringLiteral("zanzibar"));
  EXPECT_EQ(v.view.SearchResultCount(), 1);
  EXPECT_EQ(v.view.CurrentSearchResult(), 0);
  EXPECT_EQ(v.view.SearchResultPage(0), 1);
  EXPECT_EQ(v.view.CurrentPage(), 1);
  EXPECT_TRUE(v.PageInView(1));
  ASSERT_FALSE(results.isEmpty());
  EXPECT_EQ(results.last().at(0).toInt(), 1);

  // "page" is on every page: next and previous go round, from the current page on.
  v.view.FirstPage();
  v.view.Find(QStringLiteral("page"));
  ASSERT_EQ(v.view.SearchResultCount(), 3);
  EXPECT_EQ(v.view.CurrentPage(), 0);
  // Starting from the match on page 0, the third step wraps from the last match to the first.
  const int pages[] = {1, 2, 0};
  for (int p : pages) {
    v.view.FindNext();
    EXPECT_EQ(v.view.CurrentPage(), p);
  }
  v.view.FindPrevious();
  EXPECT_EQ(v.view.CurrentPage(), 2);
  // Searching for the same word again must start from where the reader is now, not from the match
  // reached before.
  v.view.GoToPage(1);
  v.view.Find(QStringLiteral("page"));
  EXPECT_EQ(v.view.CurrentSearchResult(), 1) << "the first match at or after the current page";

  v.view.Find(QStringLiteral("nowhere"));
  EXPECT_EQ(v.view.SearchResultCount(), 0);
  EXPECT_EQ(v.view.CurrentSearchResult(), -1);
  // Without a match there is nowhere to go, and the page must stay as it was.
  v.view.FindNext();
  EXPECT_EQ(v.view.CurrentPage(), 1);

  // The marks are painted where the word is.
  v.view.Find(QStringLiteral("Zanzibar"));
  const QList<QPdfLink> links = v.view.SearchModel()->resultsOnPage(1);
  ASSERT_EQ(links.size(), 1);
  const QRectF word = links[0].rectangles().value(0);
  const QRect place = v.view.PageViewportRect(1);
  const double s = v.view.PixelsPerPoint();
  // The match is in points from the page's corner, so it is scaled to pixels and moved to the
  // page's place in the viewport. Two pixels in from the left edge keep the probe inside the mark.
  const QPoint inWord = place.topLeft() + QPointF(word.left() * s + 2, word.center().y() * s).toPoint();
  const QImage shot = v.view.viewport()->grab().toImage();
  const QColor mark = shot.pixelColor(inWord);
  // White paper and black letters have equal red and blue, so the gap appears only where the mark
  // is painted, whichever of the two the probe hits.
  EXPECT_GT(mark.red(), mark.blue() + 40) << "orange over the current match";
}

TEST(PdfPageView, TheFindBarSearchesAsTyped) {
  View v;
  ASSERT_TRUE(v.Load());
  EXPECT_FALSE(v.view.FindBar()->isVisible());
  v.view.ShowFind();
  EXPECT_TRUE(v.view.FindBar()->isVisible());
  EXPECT_GT(v.view.viewport()->geometry().top(), 0) << "the pages make room for the bar";
  // Found by name: the label is the edit's buddy, the icon buttons have names.
  const auto* label = v.view.FindBar()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Find:"));
  EXPECT_EQ(label->buddy(), v.view.FindEdit());
  QStringList names;
  // The names come in the order of the children, so the comparison also fixes the order in which
  // the buttons were added.
  for (const QToolButton* b : v.view.FindBar()->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    names << b->accessibleName();
  EXPECT_EQ(names, (QStringList{"Find Previous", "Find Next", "Close Find"}));

  const auto* status = v.view.FindBar()->findChild<QLabel*>(QStringLiteral("PdfFindStatus"));
  ASSERT_NE(status, nullptr);
  QTest::keyClicks(v.view.FindEdit(), QStringLiteral("Zanzibar"));
  EXPECT_EQ(v.view.SearchResultCount(), 1);
  EXPECT_EQ(v.view.CurrentPage(), 1);
  EXPECT_EQ(status->text(), QStringLiteral("1 of 1"));
  // The edit now holds "Zanzibarx", which is on no page. Backspace then brings the word and its
  // match back.
  QTest::keyClicks(v.view.FindEdit(), QStringLiteral("x"));
  EXPECT_EQ(status->text(), QStringLiteral("Not found"));
  QTest::keyClick(v.view.FindEdit(), Qt::Key_Backspace);
  // Enter goes to the next match, round to the first.
  QTest::keyClick(v.view.FindEdit(), Qt::Key_Return);
  // With a single match, going on wraps round to the same one.
  EXPECT_EQ(v.view.CurrentSearchResult(), 0);
  EXPECT_EQ(status->text(), QStringLiteral("1 of 1"));
  QTest::keyClick(v.view.FindEdit(), Qt::Key_Escape);
  EXPECT_FALSE(v.view.FindBar()->isVisible());
  // The room for the bar is given back: the viewport starts right below the frame again.
  EXPECT_EQ(v.view.viewport()->geometry().top(), v.view.frameWidth());
}

TEST(PdfPageView, SelectAllGivesTheTextAndCopies) {
  View v;
  ASSERT_TRUE(v.Load());
  QSignalSpy selection(&v.view, &TPdfPageView::SelectionChanged);
  v.view.SelectAll();
  EXPECT_TRUE(v.view.HasSelection());
  const QString text = v.view.SelectedText();
  // Looks for the parts and not for one exact string, as what separates the pages' texts is left
  // open.
  for (const QString& t : kTexts) EXPECT_TRUE(text.contains(t)) << t.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("Alpha")), text.indexOf(QStringLiteral("Charlie")));
  v.view.CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text(), text);
  v.view.ClearSelection();
  EXPECT_FALSE(v.view.HasSelection());
  // One signal for selecting and one for clearing; copying must not announce a change.
  EXPECT_EQ(selection.count(), 2);
}

TEST(PdfPageView, DraggingTheSelectToolSelectsTheWord) {
  for (int rotation : {0, 90}) {
    View v;
    ASSERT_TRUE(v.Load());
    if (rotation) v.view.RotateClockwise();
    v.view.Find(QStringLiteral("Zanzibar"));  // brings the word into view
    v.view.Find(QString());
    // The view's own search has just been ended, so a separate model finds the word. It returns
    // its results by value, and they outlive the model.
    const QList<QPdfLink> links = [&] {
      QPdfSearchModel model;
      model.setDocument(v.view.Document());
      model.setSearchString(QStringLiteral("Zanzibar"));
      return model.resultsOnPage(1);
    }();
    ASSERT_EQ(links.size(), 1);
    // A match may come in several rectangles; their union runs from its first letter to its last.
    QRectF word;
    for (const QRectF& r : links[0].rectangles()) word |= r;
    const QRect place = v.view.PageViewportRect(1);
    const double s = v.view.PixelsPerPoint();
    const QSizeF points = v.view.Document()->pagePointSize(1);
    // Turns a point of the upright page into a viewport position: rotate in points first, then
    // scale to pixels, then add the page's corner. Scaling first would not fit the page size,
    // which is in points.
    auto at = [&](QPointF p) {
      return place.topLeft() + (PdfPageLayout::ToRotated(p, points, rotation) * s).toPoint();
    };
    QWidget* vp = v.view.viewport();
    // One point inside the word at both ends, so that the drag does not reach the neighbouring
    // characters.
    Drag(vp, at({word.left() + 1, word.center().y()}), at({word.right() - 1, word.center().y()}));
    EXPECT_EQ(v.view.SelectedText().trimmed(), QStringLiteral("Zanzibar")) << rotation;
    // Ctrl+C copies it.
    QTest::keyClick(&v.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QStringLiteral("Zanzibar"));
    // A click elsewhere drops it.
    Drag(vp, place.center(), place.center());
    EXPECT_FALSE(v.view.HasSelection());
  }
}

TEST(PdfPageView, TheHandToolDragsThePages) {
  View v;
  ASSERT_TRUE(v.Load());
  // Large enough that there is room to scroll both ways; at 100 % the drag to the side could have
  // no effect.
  v.view.SetZoomPercent(200);
  v.view.FirstPage();
  v.view.UseHandTool();
  EXPECT_EQ(v.view.Tool(), TPdfPageView::TTool::ptHand);
  QWidget* vp = v.view.viewport();
  const int top = v.view.verticalScrollBar()->value();
  const int left = v.view.horizontalScrollBar()->value();
  // The pages follow the hand: moving 300 up and 50 to the left raises the scroll values by the
  // same amounts.
  Drag(vp, QPoint(300, 400), QPoint(250, 100));
  EXPECT_EQ(v.view.verticalScrollBar()->value(), top + 300);
  EXPECT_EQ(v.view.horizontalScrollBar()->value(), left + 50);
  EXPECT_FALSE(v.view.HasSelection()) << "the hand selects nothing";
  v.view.UseSelectTool();
  EXPECT_EQ(v.view.Tool(), TPdfPageView::TTool::ptSelect);
}

TEST(PdfViewActions, TheBarsActionsDriveTheView) {
  View v;
  ASSERT_TRUE(v.Load());
  // Declared after the view, so it is destroyed before the view it works on.
  TPdfViewActions actions(&v.view, nullptr);
  EXPECT_EQ(actions.mnuNavigation->title(), QStringLiteral("Navigation"));
  EXPECT_EQ(actions.mnuRotateView->title(), QStringLiteral("Rotate View"));
  EXPECT_EQ(actions.mnuZoom->title(), QStringLiteral("Zoom"));
  QStringList zoomItems;
  for (QAction* a : actions.mnuZoom->actions())
    if (!a->isSeparator()) zoomItems << a->text();
  // The ten percentages come first, in the order of ZoomPercents(), followed by the three modes.
  EXPECT_EQ(zoomItems, (QStringList{"10%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "500%",
                                    "Actual Size", "Zoom to Page Level", "Fit Width"}));
  for (QAction* a : actions.All()) EXPECT_FALSE(a->text().isEmpty());

  actions.actLastPage->trigger();
  EXPECT_EQ(v.view.CurrentPage(), 2);
  actions.actPreviousPage->trigger();
  EXPECT_EQ(v.view.CurrentPage(), 1);
  actions.actRotateCounterClockwise->trigger();
  EXPECT_EQ(v.view.Rotation(), 270);
  // Entry 7 is 200 %, counting from 10 % as entry 0.
  actions.actZoomPercents[7]->trigger();
  EXPECT_DOUBLE_EQ(v.view.ZoomFactor(), 2.0);
  EXPECT_TRUE(actions.actZoomPercents[7]->isChecked());
  // The step out goes from 200 % to 150 %, entry 6. Its check mark has to move although that entry
  // was not triggered itself, so the marks follow the view.
  actions.actZoomOut->trigger();
  EXPECT_TRUE(actions.actZoomPercents[6]->isChecked());
  actions.actFitWidth->trigger();
  EXPECT_TRUE(actions.actFitWidth->isChecked());
  // Fitting the width is a mode of its own, so no percentage may stay checked next to it.
  EXPECT_FALSE(actions.actZoomPercents[6]->isChecked());
  actions.actHandTool->trigger();
  EXPECT_EQ(v.view.Tool(), TPdfPageView::TTool::ptHand);
  EXPECT_TRUE(actions.actHandTool->isChecked());
  EXPECT_FALSE(actions.actSelectTool->isChecked());
  actions.actSelectAll->trigger();
  EXPECT_TRUE(v.view.HasSelection());
  actions.actFind->trigger();
  EXPECT_TRUE(v.view.FindBar()->isVisible());
}

}  // namespace
