#pragma once
// The rendered form of a report: a PDF of a page or two with the report's asset, result,
// defects and comments, as the service sends it to be shown, saved, mailed or printed.

#include <string>
#include <vector>

namespace SvcReportPdf {

struct TDefectLine {
  int Severity = 0;
  std::string Defect, Action, RepairBy;
  bool Completed = false;
};

struct TCommentLine {
  std::string Date, By, Text;
};

struct TReportContent {
  long long ReportId = 0;
  std::string Title;  // the report type's title
  bool Landscape = false;
  std::vector<std::pair<std::string, std::string>> Facts;  // caption, value; in order
  std::vector<TDefectLine> Defects;
  std::vector<TCommentLine> Comments;
};

// The PDF's bytes; throws std::runtime_error when the PDF library fails. Texts are UTF-8;
// letters outside the PDF's standard font encoding show as "?".
std::string Render(const TReportContent& content);

}  // namespace SvcReportPdf
