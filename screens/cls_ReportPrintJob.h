#pragma once
// The printed form of a report as the display screen prints, previews and sets up its pages:
// the rendered PDF's pages as pictures (centred, scaled to fit, each page turned as it is),
// then the list of the report's comments, all with one footer: the time printed on the left
// and "Page n of m" on the right, counted over the whole job.
//
// Pages are rendered and painted one at a time, so a long report costs no more memory than a
// short one.

#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <string>

class QPagedPaintDevice;
class QPdfDocument;
class TGridHelper;
class TcxKavlinGridTableView;

class TReportPrintJob {
 public:
  explicit TReportPrintJob(const TGridHelper& Helper);

  // The document's pages; none or an empty document prints the comments alone.
  QPdfDocument* Document = nullptr;
  // The comments list; none prints the document alone.
  TcxKavlinGridTableView* Comments = nullptr;
  // A4, margins 6.4 mm. The pages of the document take their own orientation; the comments
  // are printed in this one.
  QPageLayout PageLayout;
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // Pages are rendered at the device's resolution, at most this many dots per inch.
  int MaxRenderDpi = 200;

  // Prints every page onto the device; false with the reason in Error when it could not.
  bool Print(QPagedPaintDevice& Device, QString* Error = nullptr);
  // The pages of the last print: the document's and the comments'.
  int DocumentPages() const { return fDocumentPages; }
  int CommentPages() const { return fCommentPages; }

  // A4 with the job's margins, in the orientation given.
  static QPageLayout DefaultLayout(QPageLayout::Orientation Orientation = QPageLayout::Portrait);

 private:
  const TGridHelper& fHelper;
  int fDocumentPages = 0;
  int fCommentPages = 0;
};
