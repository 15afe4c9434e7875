/*
 * Prints a grid view onto a paged device, either as a PDF of its own or as one part of a larger
 * job sharing a painter. Every entry point ends in Run, which marks the view as printing, fits the
 * columns to the page, gathers and measures the rows, splits them into pages and then paints. The
 * rows come from an export layout when one is set, otherwise from the view as it stands. A job is
 * counted first and painted later, so that its footers can show the total number of pages.
 */
#include "cls_GridReportLink.h"

#include <QHeaderView>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <deque>

#include "cls_GridHelper.h"
#include "cls_KavlinGridModel.h"
#include "cls_PdfExportOptions.h"
#include "cls_QtText.h"

// Tag 1 is what TGridHelper::IsPrinting looks for, so the helper treats the view as printed while
// this object lives. The destructor puts the old tag back on whichever return path Run takes.
TGridPrintingScope::TGridPrintingScope(TcxKavlinGridTableView& view) : fView(view), fOldTag(view.Tag()) { fView.SetTag(1); }

TGridPrintingScope::~TGridPrintingScope() { fView.SetTag(fOldTag); }

TGridReportLink::TGridReportLink(const TGridHelper& helper)
    : PageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter),
      fHelper(helper) {}

namespace {

// One printed row: a row of the view (Index), or of an export layout (a record, or a group
// row whose text is kept aside).
struct TPrintRow {
  // Set for rows taken from the view; stays invalid for rows of an export layout.
  QModelIndex Index;
  // The layout's record number, passed to Layout->CellText; -1 for group rows and for rows of the
  // view.
  int Record = -1;
  // Position in Run's groupTexts, or -1 when the row has no text kept there.
  int GroupText = -1;
  bool Group = false;
  // Nesting depth; a group row starts this many indents from the left edge of the page.
  int Level = 0;
  // In device pixels, with the padding above and below included.
  int Height = 0;
};

// A style's font resolved for the print device, with its metrics. The style pointer is the key;
// null is a valid key and stands for the base font.
struct TCellFont {
  const TGridStyle* Style;
  QFont Font;
  QFontMetrics Metrics;
};

QFont StyleFont(const TGridStyle* style, const QFont& fallback) { return style ? style->Font : fallback; }

}  // namespace

bool TGridReportLink::ExportToPDF(const QString& fileName) {
  return WritePdfFile(fileName, CreatePdfExportOptions(ToQ(Author), ToQ(ReportTitle)), [this](QPdfWriter& writer) {
    // Must come before Print, because Run derives its sizes from the device's dpi: at 300 the
    // scale is 300 / 96 = 3.125, so an indent of 16 becomes 50 pixels.
    writer.setResolution(300);
    return Print(writer);
  });
}

bool TGridReportLink::Print(QPagedPaintDevice& device) { return Run(device, nullptr); }

int TGridReportLink::CountJobPages(QPagedPaintDevice& device) {
  // A job part without a painter tells Run to stop after pagination. The device still receives
  // PageLayout, as the page size decides the count.
  const TJobPart count;
  return Run(device, &count) ? fPageCount : 0;
}

// The painter must already be active on the device, and it is left active for the next part.
// FirstPage is the number shown on this part's first page: with FirstPage 4, TotalPages 10 and
// three pages, the footers run from "Page 4 of 10" to "Page 6 of 10".
bool TGridReportLink::PrintInJob(QPagedPaintDevice& device, QPainter& painter, bool NewPageFirst, int FirstPage,
                                 int TotalPages) {
  TJobPart part;
  part.Painter = &painter;
  part.NewPageFirst = NewPageFirst;
  part.FirstPage = FirstPage;
  part.TotalPages = TotalPages;
  return Run(device, &part);
}

QString TGridReportLink::JobPrintedText(const QDateTime& when) { return when.toString("dd/MM/yyyy HH:mm"); }

// Job selects one of three modes: null prints a whole document with its own painter, a Job with a
// painter prints a part, and a Job without one only counts. False means no Component, a painter
// that is not active or cannot begin, or a page that cannot be added.
bool TGridReportLink::Run(QPagedPaintDevice& device, const TJobPart* Job) {
  fPageCount = 0;
  if (!Component) return false;
  TcxKavlinGridTableView& view = *Component;
  const TGridPrintingScope printing(view);
  // In a job the layout applies from the part's first page on.
  device.setPageLayout(PageLayout);
  const bool countOnly = Job && !Job->Painter;
  QPainter own;
  QPainter* active = Job && Job->Painter ? Job->Painter : &own;  // counting paints nothing
  if (!Job && !own.begin(&device)) return false;
  if (Job && Job->Painter && !Job->Painter->isActive()) return false;
  QPainter& painter = *active;

  // Sizes are given for a 96 dpi screen and scaled to the device.
  const double scale = device.logicalDpiY() / 96.0;
  const int pad = std::max(1, qRound(TKavlinGridDelegate::CellPadding * scale));
  const int indent = qRound(16 * scale);
  const QRect page(0, 0, device.width(), device.height());
  const TGridStyles& styles = fHelper.Styles();
  const TGridLookSettings& settings = fHelper.LookSettings();
  std::vector<const TcxKavlinGridColumn*> columns;
  // A layout brings its own columns, which may include grouped ones written as ordinary columns;
  // the view offers just those in its header.
  if (Layout) {
    columns = Layout->Columns();
  } else {
    for (const TcxKavlinGridColumn* c : view.ViewData().HeaderColumns()) columns.push_back(c);
  }
  const int groups = Layout ? Layout->GroupLevels() : view.ViewData().GroupCount();

  // Column widths: the page width shared as on screen. A grouped column written as an
  // ordinary one has no width on screen; it gets the header's default.
  auto screenWidth = [&view](const TcxKavlinGridColumn* c) {
    const QHeaderView* header = view.header();
    const int w = header->isSectionHidden(c->Id()) ? header->defaultSectionSize() : header->sectionSize(c->Id());
    // At least 1, so the total that the widths are divided by cannot be zero.
    return std::max(1, w);
  };
  // Cells start to the right of one indent per group level, whatever the level of their row.
  const int left = page.left() + indent * groups;
  std::vector<int> widths;
  double total = 0;
  for (const auto* c : columns) total += screenWidth(c);
  int used = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    // The last column takes what truncation left over, so the columns end exactly at the page
    // edge: three equal columns on 1000 pixels get 333, 333 and 334.
    const int w = i + 1 == columns.size() ? page.right() + 1 - left - used
                                          : static_cast<int>((page.width() - indent * groups) * screenWidth(columns[i]) / total);
    widths.push_back(w);
    used += w;
  }

  // The rows as the view shows them (or the layout writes them), each measured once for the page.
  const QFont base = styles.Item_Even.Font;
  // When counting, the painter was never begun, so it must not be touched.
  if (!countOnly) painter.setFont(base);
  const int lineSpacing = QFontMetrics(base, &device).lineSpacing();
  const QFont measure(base, &device);
  auto cellText = [&](const TPrintRow& row, const TcxKavlinGridColumn& c) {
    return ToQ(Layout ? Layout->CellText(row.Record, c) : view.RowDisplayText(row.Index, c));
  };
  std::vector<TPrintRow> rows;
  std::vector<std::string> groupTexts;
  // Group rows take one line. Other rows take as many as their tallest wrapped cell when
  // CellAutoHeight is on: three lines at a spacing of 50 with a padding of 6 give 162.
  auto addMeasured = [&](TPrintRow& row) {
    int lines = 1;
    if (!row.Group && view.Options().CellAutoHeight) {
      for (size_t i = 0; i < columns.size(); ++i) {
        const QString text = cellText(row, *columns[i]);
        if (text.isEmpty()) continue;
        const int n = static_cast<int>(
            TKavlinGridDelegate::WrapText(text, measure, widths[i] - 2 * pad, view.Options().CellAutoHeightMaxLines, true).size());
        lines = std::max(lines, n);
      }
    }
    row.Height = lines * lineSpacing + 2 * pad;
    rows.push_back(row);
  };
  if (Layout) {
    Layout->Walk(
        [&](int level, const std::string& text) {
          TPrintRow row;
          row.Group = true;
          row.Level = level;
          row.GroupText = static_cast<int>(groupTexts.size());
          groupTexts.push_back(text);
          addMeasured(row);
        },
        [&](int record, int level) {
          TPrintRow row;
          row.Record = record;
          row.Level = level;
          addMeasured(row);
        });
  } else {
    // indexBelow steps through the visible rows, so the contents of collapsed groups are not
    // printed. An empty model gives an invalid first index and no rows.
    for (QModelIndex index = view.GridModel()->index(0, 0); index.isValid(); index = view.indexBelow(index)) {
      TPrintRow row;
      row.Index = index;
      row.Group = view.IsGroupRow(index);
      row.Level = view.RowLevel(index);
      addMeasured(row);
    }
  }

  // Page furniture.
  QFont titleFont("Times New Roman");
  titleFont.setPointSize(14);
  titleFont.setBold(true);
  const int furniture = lineSpacing + 2 * pad;
  // A list has its page number above and the date below; a job's part only its footer.
  const int topBand = Job ? 0 : furniture;
  const int titleHeight = ReportTitle.empty() ? 0 : QFontMetrics(titleFont, &device).height() + 2 * pad;
  const int headerHeight = lineSpacing + 2 * pad;

  // Pagination first, so every page knows the count.
  std::vector<size_t> pageStarts{0};
  {
    int y = topBand + titleHeight + headerHeight;
    for (size_t i = 0; i < rows.size(); ++i) {
      // A row moves to the next page when it would reach into the footer band, unless it is the
      // first on its page; otherwise an overlong row would leave an empty page behind. With a page
      // height of 1000, bands and header of 50 each, no title and rows of 100, rows start at 100
      // and must end by 950: eight fit, so 20 rows start pages at 0, 8 and 16.
      if (y + rows[i].Height > page.height() - furniture && y > topBand + headerHeight + (pageStarts.size() == 1 ? titleHeight : 0)) {
        pageStarts.push_back(i);
        y = topBand + headerHeight;
      }
      y += rows[i].Height;
    }
  }
  fPageCount = static_cast<int>(pageStarts.size());
  // Counting leaves before anything is painted or a page is added.
  if (countOnly) return true;

  // The fonts of the cell styles, made for the device once.
  std::deque<TCellFont> fonts;  // references stay valid as it grows
  auto fontOf = [&](const TGridStyle* style) -> const TCellFont& {
    for (const TCellFont& f : fonts)
      if (f.Style == style) return f;
    const QFont font(StyleFont(style, base), &device);
    fonts.push_back(TCellFont{style, font, QFontMetrics(font, &device)});
    return fonts.back();
  };

  const QDateTime now = Now();
  const QString printed = Job ? JobPrintedText(now) : now.date().toString("dd/MM/yyyy");
  // Runs on across pages and counts group rows too, so the even and odd pattern does not restart
  // at a page break.
  int position = 0;  // the row's index among the rows printed: even and odd styles
  for (int p = 0; p < fPageCount; ++p) {
    // The device already has its first page, so one is added for later pages, or before a part
    // that must not continue on the page of the part before it.
    if (p > 0 || (Job && Job->NewPageFirst)) {
      if (!device.newPage()) return false;
    }
    // The previous page ended with the font and pen of its last cell, so both are reset for the
    // footer.
    painter.setFont(base);
    painter.setPen(Qt::black);
    const QRect bottom(page.left(), page.bottom() - furniture, page.width(), furniture);
    if (Job) {
      painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, printed);
      painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
                       QString("Page %1 of %2").arg(Job->FirstPage + p).arg(Job->TotalPages));
    } else {
      painter.drawText(QRect(page.left(), page.top(), page.width(), furniture), Qt::AlignRight | Qt::AlignVCenter,
                       QString("Page %1 of %2").arg(p + 1).arg(fPageCount));
      painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, printed);
    }
    int y = page.top() + topBand;
    if (p == 0 && titleHeight > 0) {
      painter.setFont(titleFont);
      painter.drawText(QRect(page.left(), y, page.width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, ToQ(ReportTitle));
      y += titleHeight;
    }
    // Column headers.
    int x = left;
    for (size_t i = 0; i < columns.size(); ++i) {
      // The helper's style for the column wins, then the view's header style, then the common
      // heading style.
      const TGridStyle* style = fHelper.GetHeaderStyle(view, columns[i]);
      if (!style) style = view.Styles.Header ? view.Styles.Header : &styles.HeadingRow;
      const QRect cell(x, y, widths[i], headerHeight);
      if (style->Color.isValid()) painter.fillRect(cell, style->Color);
      painter.setFont(style->Font);
      painter.setPen(style->TextColor.isValid() ? style->TextColor : QColor(Qt::black));
      painter.drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(style->Font, &device).elidedText(ToQ(columns[i]->Caption), Qt::ElideRight, cell.width() - 2 * pad));
      painter.setPen(QColor(0x80, 0x80, 0x80));
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
      x += widths[i];
    }
    y += headerHeight;
    // One past the last row of this page: the next page's first row, or the end of the list on the
    // last page.
    const size_t end = p + 1 < fPageCount ? pageStarts[static_cast<size_t>(p) + 1] : rows.size();
    for (size_t r = pageStarts[static_cast<size_t>(p)]; r < end; ++r, ++position) {
      const TPrintRow& row = rows[r];
      // What the helper chooses a content style by. Row is invalid when printing from a layout, so
      // there only IsGroup and Index describe the row.
      TGridRecordInfo record;
      record.Row = row.Index;
      record.IsGroup = row.Group;
      record.Index = position;
      if (row.Group) {
        TcxKavlinGridGroupRowViewInfo info;
        // The + 1 is needed because QRect::right() is left + width - 1; the bar thus reaches the
        // page edge from its own level's indent.
        info.Bounds = QRect(page.left() + indent * row.Level, y, page.right() + 1 - page.left() - indent * row.Level, row.Height);
        info.ExpandArea = QRect(info.Bounds.left(), y, indent, row.Height);
        info.TextArea = QRect(QPoint(info.ExpandArea.right() + 1, y), info.Bounds.bottomRight());
        // A layout hands over the rows to be written, so its groups are drawn as open; the view's
        // groups show their real state.
        info.Expanded = Layout ? true : view.isExpanded(row.Index);
        info.Expandable = false;
        const TGridStyle* style = fHelper.GetContentStyle(view, &record, nullptr);
        info.GroupColour = style && style->Color.isValid() ? style->Color : QColor(Qt::white);
        info.GroupTextColour = style && style->TextColor.isValid() ? style->TextColor : QColor(Qt::black);
        info.CanvasBrush = info.GroupColour;
        if (Layout) {
          // The layout's text is used alone; the sub count is added just for rows taken from the
          // view.
          info.TextData = groupTexts[static_cast<size_t>(row.GroupText)];
        } else {
          info.TextData = fHelper.GetDataForGroupNode(view, row.Index);
          info.SubCount = fHelper.GetGroupSubCount(view, row.Index);
        }
        painter.setFont(StyleFont(style, base));
        TcxKavlinGridGroupRowPainter::PaintBackground(painter, info);
        TcxKavlinGridGroupRowPainter::Paint(painter, info, view.Options().GroupRowStyle, TGridLines::glNone);
      } else {
        x = left;
        for (size_t i = 0; i < columns.size(); ++i) {
          const TGridStyle* style = fHelper.GetContentStyle(view, &record, columns[i]);
          const QRect cell(x, y, widths[i], row.Height);
          if (style && style->Color.isValid()) painter.fillRect(cell, style->Color);
          const TCellFont& font = fontOf(style);
          painter.setFont(font.Font);
          painter.setPen(style && style->TextColor.isValid() ? style->TextColor : QColor(Qt::black));
          const QString text = cellText(row, *columns[i]);
          const int width = cell.width() - 2 * pad;
          const int align = columns[i]->HorzAlign == THorzAlign::haRight ? Qt::AlignRight
                            : columns[i]->HorzAlign == THorzAlign::haCenter ? Qt::AlignHCenter
                                                                            : Qt::AlignLeft;
          // A line that fits is drawn at its place; only one that does not is laid out and
          // clipped to the cell.
          auto drawLine = [&](const QString& line, int ty, int advance) {
            if (advance < 0) advance = font.Metrics.horizontalAdvance(line);
            if (advance <= width) {
              const int tx = align == Qt::AlignRight ? x + pad + width - advance
                             : align == Qt::AlignHCenter ? x + pad + (width - advance) / 2
                                                         : x + pad;
              painter.drawText(QPoint(tx, ty + font.Metrics.ascent()), line);
            } else {
              painter.drawText(QRect(x + pad, ty, width, lineSpacing), align | Qt::AlignTop, line);
            }
          };
          const bool oneLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
          const int advance = oneLine ? font.Metrics.horizontalAdvance(text) : -1;
          // The common case of one line that fits skips the wrapping and reuses the measured
          // advance.
          if (oneLine && advance <= width) {
            if (!text.isEmpty()) drawLine(text, y + pad, advance);
          } else {
            int ty = y + pad;
            for (const QString& line : TKavlinGridDelegate::WrapText(text, font.Font, width, view.Options().CellAutoHeightMaxLines,
                                                                     view.Options().CellAutoHeight)) {
              drawLine(line, ty, -1);
              // Steps by the base font's line spacing, the same unit the row height was measured
              // in.
              ty += lineSpacing;
            }
          }
          if (settings.PrintGridLines) {
            // Drawn after the fill and the text, so neither covers the lines.
            painter.setPen(QColor(0xA0, 0xA0, 0xA0));
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
          }
          x += widths[i];
        }
      }
      y += row.Height;
    }
  }
  // A job's painter belongs to the caller, who goes on using it for the following parts.
  if (!Job) painter.end();
  return true;
}

// The callback keeps a pointer to the view, so the view must outlive it. The export layout is
// fetched when the callback runs, since the helper provides it just for that time. A failed write
// is raised as EGridExportError, as the callback has no result to return.
TOnStringDataEvent SaveGridAsPDF(TcxKavlinGridTableView& view, const std::string& title, const std::string& author) {
  TcxKavlinGridTableView* target = &view;
  return [target, title, author](TGridHelper& sender, const std::string& fileName) {
    TGridReportLink link(sender);
    link.Component = target;
    link.Layout = sender.CurrentExportLayout();
    link.ReportTitle = title;
    link.Author = author;
    if (!link.ExportToPDF(QString::fromStdString(fileName)))
      throw EGridExportError("Cannot write the file \"" + fileName + "\"");
  };
}
