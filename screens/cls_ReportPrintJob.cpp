/*
 * Prints a PDF document's pages and then an optional grid of comments as one job on a paged
 * device, numbered through in a single sequence. Print first counts both parts, since each
 * document footer shows the total. It then draws each document page as an image above a footer
 * line, and last hands the same painter to the grid link for the comment pages.
 */
#include "cls_ReportPrintJob.h"

#include <QFontMetrics>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfDocument>
#include <algorithm>

#include "cls_GridReportLink.h"

namespace {

// Always returns false, so a caller can set the message and leave in one statement; Error may be
// null.
bool Fail(QString* Error, const QString& Text) {
  if (Error) *Error = Text;
  return false;
}

}  // namespace

TReportPrintJob::TReportPrintJob(const TGridHelper& Helper) : PageLayout(DefaultLayout()), fHelper(Helper) {}

QPageLayout TReportPrintJob::DefaultLayout(QPageLayout::Orientation Orientation) {
  return QPageLayout(QPageSize(QPageSize::A4), Orientation, QMarginsF(6.4, 6.4, 6.4, 6.4), QPageLayout::Millimeter);
}

bool TReportPrintJob::Print(QPagedPaintDevice& Device, QString* Error) {
  // A document that is absent or not ready counts as no pages, so comments can still print alone.
  fDocumentPages = Document && Document->status() == QPdfDocument::Status::Ready ? Document->pageCount() : 0;
  fCommentPages = 0;
  // One time on every page of the job.
  const QDateTime now = Now();
  TGridReportLink link(fHelper);
  link.Component = Comments;
  link.PageLayout = PageLayout;
  link.Now = [now] { return now; };
  if (Comments) {
    fCommentPages = link.CountJobPages(Device);
    if (fCommentPages < 1) return Fail(Error, QStringLiteral("The comments could not be laid out."));
  }
  const int total = fDocumentPages + fCommentPages;
  if (total == 0) return Fail(Error, QStringLiteral("There is nothing to print."));

  // The first page's layout is the device's before painting starts.
  auto pageLayoutOf = [this](int page) {
    const QSizeF points = Document->pagePointSize(page);
    QPageLayout layout = PageLayout;
    // Only the orientation follows the PDF page; paper size and margins stay those of PageLayout.
    // A square page becomes portrait.
    layout.setOrientation(points.width() > points.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return layout;
  };
  Device.setPageLayout(fDocumentPages > 0 ? pageLayoutOf(0) : PageLayout);
  QPainter painter;
  if (!painter.begin(&Device)) return Fail(Error, QStringLiteral("The printer could not be started."));
  const QString printed = TGridReportLink::JobPrintedText(now);
  const QFontMetrics metrics(painter.font(), &Device);
  const int pad = std::max(1, metrics.height() / 4);
  const int footer = metrics.lineSpacing() + 2 * pad;

  for (int page = 0; page < fDocumentPages; ++page) {
    if (page > 0) {
      // The layout must be set before newPage, because it applies to the page begun next, not the
      // current one.
      Device.setPageLayout(pageLayoutOf(page));
      if (!Device.newPage()) {
        painter.end();
        return Fail(Error, QStringLiteral("The printer refused a new page."));
      }
    }
    const QRect area(0, 0, Device.width(), Device.height());
    const QRect body(area.left(), area.top(), area.width(), std::max(1, area.height() - footer));
    const QSizeF points = Document->pagePointSize(page);
    const int dpi = std::min(Device.logicalDpiX(), MaxRenderDpi);
    // Rendered no larger than it is drawn, and freed before the next page.
    QSize pixels(std::max(1, qRound(points.width() * dpi / 72.0)), std::max(1, qRound(points.height() * dpi / 72.0)));
    // 612 x 792 points at 150 dpi give 1275 x 1650 pixels; a larger result than the body is shrunk
    // in proportion.
    if (pixels.width() > body.width() || pixels.height() > body.height())
      pixels = pixels.scaled(body.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    {
      const QImage image = Document->render(page, pixels);
      if (image.isNull()) {
        painter.end();
        return Fail(Error, QStringLiteral("Page %1 could not be rendered.").arg(page + 1));
      }
      // Fits the page to the body, enlarging if need be: 600 x 800 points in a 1200 x 1500 body
      // become 1125 x 1500, placed 37 pixels in.
      const QSize target = points.toSize().scaled(body.size(), Qt::KeepAspectRatio);
      const QRect place(body.x() + (body.width() - target.width()) / 2, body.y() + (body.height() - target.height()) / 2,
                        target.width(), target.height());
      painter.drawImage(place, image);
    }
    painter.setPen(Qt::black);
    const QRect bottom(area.left(), area.bottom() - footer, area.width(), footer);
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, printed);
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, QString("Page %1 of %2").arg(page + 1).arg(total));
  }
  // After 3 document pages and with 2 of comments, this passes true, 4 and 5, so numbering carries
  // on.
  if (Comments && !link.PrintInJob(Device, painter, fDocumentPages > 0, fDocumentPages + 1, total)) {
    painter.end();
    return Fail(Error, QStringLiteral("The comments could not be printed."));
  }
  if (!painter.end()) return Fail(Error, QStringLiteral("The printer did not finish the document."));
  return true;
}
