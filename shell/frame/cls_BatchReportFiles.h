#pragma once
// What the batch e-mail, export and print of reports share below their windows: the list of
// report GUIDs of a selection, fetching one rendered report, the batch file names and saving a
// batch file inside its folder. No widgets, so it is tested without a window.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cls_Json.h"

class TWebApiDataModule;

// Report GUIDs in the order added, without duplicates (compared without regard to case) and
// without empty ones.
class TReportGuidList {
 public:
  // False when the GUID was empty or already listed.
  bool Add(const std::string& Guid);
  const std::vector<std::string>& Items() const { return fItems; }
  size_t Count() const { return fItems.size(); }
  bool Empty() const { return fItems.empty(); }

 private:
  std::vector<std::string> fItems;
  std::set<std::string> fKeys;  // lower-case
};

// A report number that may become part of a file name: one or more of [A-Za-z0-9_-].
bool IsPlainReportId(std::string_view ReportId);

// "L-" + reportId + ".pdf" when "orientation" is exactly "Landscape", else "P-" + reportId +
// ".pdf"; nullopt when the report number is not a plain id. The number is read as text, so a
// JSON number serves as well.
std::optional<std::string> BatchFileName(const TJson& Reply);

// One report of a batch, as fetched.
struct TBatchReport {
  std::string Guid;
  std::string ReportId;   // as text; empty when the reply had none
  std::string FileName;   // the batch file name; empty when there is none
  std::string Pdf;        // the document's bytes
  std::string Problem;    // why the report is skipped; empty when it is usable
  bool Ok() const { return Problem.empty(); }
  // How a message names the report: its number when known, else its GUID.
  std::string Name() const;
};

// Checks a reply of "display"/"GetRenderedReport": it must hold a PDF in "pdfData" and, when
// NeedFileName, a report number that makes a plain file name.
TBatchReport ReadRenderedReport(const std::string& Guid, const TJson* Reply, bool NeedFileName);

// GET "display"/"GetRenderedReport" for one GUID, synchronously. A failed request is not shown
// here: its reason is in Problem, for the batch's one message at the end (an expired session is
// still renewed by the module).
TBatchReport FetchRenderedReport(TWebApiDataModule& WebApi, const std::string& Guid, bool NeedFileName);

// Unique file names within one batch: a name already given (compared without regard to case)
// gets " (2)", " (3)", ... before its extension.
class TBatchFileNames {
 public:
  std::string Unique(const std::string& Name);

 private:
  std::set<std::string> fUsed;
};

// Writes Bytes as Folder/Name, replacing a file of that name, and answers the path written.
// Throws std::runtime_error (saying why) when Name is not a plain name, the folder is not a
// folder, or the resolved path would leave the folder (a link in its place).
std::string SaveBatchFile(const std::string& Folder, const std::string& Name, const std::string& Bytes);

// The message that names the reports a batch skipped, one a line with the reason; empty when
// none was skipped. What is "exported", "printed", "attached".
std::string BatchProblemText(const std::vector<TBatchReport>& Skipped, size_t Total, const std::string& What);
