/*
 * Loads a PDF from memory, waits until it is readable, then renders each page to an image and
 * paints that centred on the printer. A failure returns false with its reason, ending the painter
 * first if it had begun.
 */
#include "cls_PdfSilentPrint.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

namespace {

bool Fail(QString* Error, const QString& Text) {
  if (Error) *Error = Text;
  return false;
}

}  // namespace

bool PrintPdfSilently(const std::string& PdfBytes, QPrinter& Printer, QString* Error) {
  // The document reads through the buffer and the buffer from these bytes, so both are declared
  // before it and outlive it.
  QByteArray bytes(PdfBytes.data(), static_cast<qsizetype>(PdfBytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() == QPdfDocument::Status::Loading) {
    QEventLoop wait;
    QObject::connect(&document, &QPdfDocument::statusChanged, &wait, [&](QPdfDocument::Status s) {
      if (s != QPdfDocument::Status::Loading) wait.quit();
    });
    // User input is held back while waiting, so nothing can be clicked meanwhile.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
    return Fail(Error, QStringLiteral("The document could not be read as a PDF."));

  const QSizeF first = document.pagePointSize(0);
  // Set before painting begins, so that the first page already has it; a square page counts as
  // portrait.
  Printer.setPageOrientation(first.width() > first.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPainter painter;
  if (!painter.begin(&Printer)) return Fail(Error, QStringLiteral("The printer could not be started."));
  // Pages are rendered at the printer's resolution, capped so that a page stays a few megabytes.
  const int dpi = std::min(Printer.resolution(), 200);
  for (int page = 0; page < document.pageCount(); ++page) {
    if (page > 0 && !Printer.newPage()) {
      painter.end();
      return Fail(Error, QStringLiteral("The printer refused a new page."));
    }
    const QSizeF points = document.pagePointSize(page);
    // Points are 1/72 inch: 595 by 842 at 200 dpi gives 1653 by 2339 pixels. At least one pixel
    // each way keeps the size valid.
    const QSize pixels(qMax(1, qRound(points.width() * dpi / 72.0)), qMax(1, qRound(points.height() * dpi / 72.0)));
    const QImage image = document.render(page, pixels);
    if (image.isNull()) {
      painter.end();
      return Fail(Error, QStringLiteral("Page %1 could not be rendered.").arg(page + 1));
    }
    const QRect area = painter.viewport();
    QSize target = image.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect place(area.x() + (area.width() - target.width()) / 2, area.y() + (area.height() - target.height()) / 2,
                      target.width(), target.height());
    painter.drawImage(place, image);
  }
  if (!painter.end()) return Fail(Error, QStringLiteral("The printer did not finish the document."));
  return true;
}
