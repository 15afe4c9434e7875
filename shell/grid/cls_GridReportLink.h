#pragma once
// Prints a grid view as it is laid out on screen (columns, groups as opened, sorting) onto
// pages: a printer, a PDF file or the print preview. While it renders, the view is in
// printing mode, so the row and header styles are the print styles (black and white when
// the user's settings say so). Given an export layout, it prints that instead: the columns and
// group rows a list export writes, so a PDF of a list matches its other formats.
//
// Rows are measured once and laid out page by page, so the time grows with the rows.

#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <string>

#include "cls_GridHelper.h"

class QPagedPaintDevice;
class QPainter;
class TcxKavlinGridTableView;

// Printing mode of one view for the life of the object.
class TGridPrintingScope {
 public:
  explicit TGridPrintingScope(TcxKavlinGridTableView& view);
  ~TGridPrintingScope();
  TGridPrintingScope(const TGridPrintingScope&) = delete;
  TGridPrintingScope& operator=(const TGridPrintingScope&) = delete;

 private:
  TcxKavlinGridTableView& fView;
  intptr_t fOldTag;
};

class TGridReportLink {
 public:
  explicit TGridReportLink(const TGridHelper& helper);

  TcxKavlinGridTableView* Component = nullptr;
  // When set, the rows and columns printed (taken from Component's data); Component still
  // gives the styles and the column widths.
  const TGridExportLayout* Layout = nullptr;
  std::string ReportTitle;
  // The signed-on user's name: the author a PDF of the grid names (the grid layer knows no
  // session, so whoever makes the link sets it).
  std::string Author;
  // A4, margins 12.7 mm on every side.
  QPageLayout PageLayout;
  // When the pages say they were printed.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // Renders every page; false when there is no component or the device cannot be painted.
  bool Print(QPagedPaintDevice& device);

  // The grid as one part of a longer print job: its pages go on after the job's pages so
  // far, painted with the job's painter, with the job's footer (the time printed on the left,
  // "Page n of m" on the right, counted over the whole job) instead of the list's own page
  // furniture. CountJobPages tells how many pages the part takes on the device, so that the
  // job knows its total before it prints; PrintInJob starts with a new page when
  // NewPageFirst is set and numbers its pages from FirstPage of TotalPages.
  int CountJobPages(QPagedPaintDevice& device);
  bool PrintInJob(QPagedPaintDevice& device, QPainter& painter, bool NewPageFirst, int FirstPage, int TotalPages);
  // The footer's left text: when the job was printed.
  static QString JobPrintedText(const QDateTime& when);
  // A PDF file of the pages, made by "Orvex Report", by Author, titled ReportTitle.
  bool ExportToPDF(const QString& fileName);
  int PageCount() const { return fPageCount; }

 private:
  struct TJobPart {
    QPainter* Painter = nullptr;  // none: only count the pages
    bool NewPageFirst = false;
    int FirstPage = 1;
    int TotalPages = 0;
  };
  // One pass: Job none prints the list on its own.
  bool Run(QPagedPaintDevice& device, const TJobPart* Job);

  const TGridHelper& fHelper;
  int fPageCount = 0;
};

// The PDF callback of a plain list for ExportGridToFile and EMailGridTo: writes the export's
// layout (flattened or expanded as the user chose) of view as a PDF titled title, by author
// (the signed-on user). Called outside an export it prints the view as it is on screen.
// Throws EGridExportError when the PDF cannot be written.
TOnStringDataEvent SaveGridAsPDF(TcxKavlinGridTableView& view, const std::string& title, const std::string& author);
