/*
 * Turns the service's replies for single reports into checked in-memory reports and writes them as
 * files inside a chosen folder. FetchRenderedReport makes one request and hands the reply to
 * ReadRenderedReport, which fills either the document or a reason in Problem. A report without a
 * Problem can then get a distinct name from TBatchFileNames and go to SaveBatchFile, which throws
 * instead of recording its failure, so the caller has to turn the exception into a Problem.
 * BatchProblemText finally joins the collected reasons into one message.
 */
#include "cls_BatchReportFiles.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "cls_HttpDataRequest.h"
#include "cls_JsonHelpers.h"
#include "cls_TextCodec.h"
#include "dm_WebApiModule.h"

namespace fs = std::filesystem;

bool TReportGuidList::Add(const std::string& Guid) {
  // The lower-case key decides on duplicates, while fItems keeps the spelling that came first:
  // adding "AB-1" and then "ab-1" leaves only "AB-1".
  if (Guid.empty()) return false;
  if (!fKeys.insert(TextCodec::LowerAscii(Guid)).second) return false;
  fItems.push_back(Guid);
  return true;
}

// Dots, slashes, spaces and non-ASCII bytes fail the test, so an id that passes cannot add a path
// step or a second extension to a file name. The ranges are spelled out, which keeps the result
// independent of the locale.
bool IsPlainReportId(std::string_view ReportId) {
  if (ReportId.empty()) return false;
  for (const char c : ReportId) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

namespace {

std::string ReportIdText(const TJson& Reply) {
  if (!Reply.is_object()) return {};
  const auto it = Reply.find("reportId");
  if (it == Reply.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // An integer 1042 becomes the text "1042". A fraction, a boolean or null falls through to the
  // empty text, which IsPlainReportId then refuses.
  if (it->is_number_integer()) return it->dump();
  return {};
}

}  // namespace

// A reply with reportId 1042 and orientation "Landscape" gives "L-1042.pdf"; with "landscape" in
// lower case it gives "P-1042.pdf".
std::optional<std::string> BatchFileName(const TJson& Reply) {
  const std::string id = ReportIdText(Reply);
  if (!IsPlainReportId(id)) return std::nullopt;
  return (Json::Str(Reply, "orientation") == "Landscape" ? "L-" : "P-") + id + ".pdf";
}

// An id that is not plain is left out of messages too; the GUID stands in for it.
std::string TBatchReport::Name() const { return ReportId.empty() || !IsPlainReportId(ReportId) ? Guid : ReportId; }

TBatchReport ReadRenderedReport(const std::string& Guid, const TJson* Reply, bool NeedFileName) {
  TBatchReport report;
  report.Guid = Guid;
  if (!Reply || !Reply->is_object()) {
    report.Problem = "the service sent no report";
    return report;
  }
  // Set before the document is checked, so that a report skipped further down can still be named
  // by its number.
  report.ReportId = ReportIdText(*Reply);
  const auto pdf = Base64DecodeStrict(Json::Str(*Reply, "pdfData"));
  if (!pdf || pdf->empty()) {
    report.Problem = "the service sent no document for it";
    return report;
  }
  // A document shorter than five bytes fails here as well, because compare then sees unequal
  // lengths.
  if (pdf->compare(0, 5, "%PDF-") != 0) {
    report.Problem = "the document the service sent is not a PDF";
    return report;
  }
  if (NeedFileName) {
    const auto name = BatchFileName(*Reply);
    if (!name) {
      report.Problem = "its report number cannot be part of a file name";
      return report;
    }
    report.FileName = *name;
  }
  // Filled only after the last check, so a report with a Problem carries no document bytes.
  report.Pdf = std::move(*pdf);
  return report;
}

TBatchReport FetchRenderedReport(TWebApiDataModule& WebApi, const std::string& Guid, bool NeedFileName) {
  TBatchReport report;
  report.Guid = Guid;
  // Stands as the result if none of the callbacks below runs; each of them replaces it.
  report.Problem = "the service sent no reply";
  auto request = WebApi.CreateApiCall(1, "display", "GetRenderedReport", rtGet);
  request->SetRequestParam("reportGuid", Guid);
  // The batch names every skipped report in one message at its end.
  request->OnError = nullptr;
  // The callbacks write to the local report by reference, so they must have run by the time
  // CallApi returns.
  request->OnSuccessInline = [&](THttpDataRequest&, TJson* reply) { report = ReadRenderedReport(Guid, reply, NeedFileName); };
  request->OnHtmlPage = [&](THttpDataRequest&, const std::string&) {
    report.Problem = "the service sent a web page in place of the report";
  };
  request->OnErrorInline = [&](THttpDataRequest&, const EApiError& e) {
    report.Problem = TWebApiDataModule::DefaultErrorText(e);
  };
  request->CallApi();
  return report;
}

// Each refused insert moves on to the next number: the third "L-7.pdf" of a batch tries "L-7
// (2).pdf", finds it used and becomes "L-7 (3).pdf". The number goes before the last dot, or at
// the end when there is none.
std::string TBatchFileNames::Unique(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  const std::string stem = dot == std::string::npos ? Name : Name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : Name.substr(dot);
  std::string candidate = Name;
  for (int n = 2; !fUsed.insert(TextCodec::LowerAscii(candidate)).second; ++n)
    candidate = stem + " (" + std::to_string(n) + ")" + ext;
  return candidate;
}

std::string SaveBatchFile(const std::string& Folder, const std::string& Name, const std::string& Bytes) {
  const fs::path name(Name);
  if (Name.empty() || name.has_parent_path() || !name.has_filename() || Name == "." || Name == ".." ||
      Name.find('/') != std::string::npos || Name.find('\0') != std::string::npos)
    throw std::runtime_error("\"" + Name + "\" is not a plain file name");
  std::error_code ec;
  // Resolves links in the folder's own path first; otherwise the comparison with the target's
  // resolved parent below would fail for a folder reached through a link.
  const fs::path folder = fs::canonical(fs::path(Folder), ec);
  if (ec || !fs::is_directory(folder)) throw std::runtime_error("the folder " + Folder + " cannot be used");
  const fs::path target = folder / name;
  // A link in the file's place would write somewhere else.
  if (fs::is_symlink(fs::symlink_status(target, ec)) || fs::weakly_canonical(target, ec).parent_path() != folder || ec)
    throw std::runtime_error(Name + " would be written outside the folder " + folder.string());
  // An existing regular file passes and is overwritten; a directory or device of that name is
  // refused.
  if (fs::exists(target) && !fs::is_regular_file(target))
    throw std::runtime_error(Name + " is there already and is not a file");
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Closed before the state is tested, because buffered bytes may reach the disk only now and a
  // full disk would show up here.
  out.close();
  if (!out) throw std::runtime_error(Name + " could not be written to " + folder.string());
  return target.string();
}

// Total is the size of the whole batch, not of the skipped part: two skipped out of five reads "2
// of 5 reports were not exported:", followed by one line for each.
std::string BatchProblemText(const std::vector<TBatchReport>& Skipped, size_t Total, const std::string& What) {
  if (Skipped.empty()) return {};
  std::string text = std::to_string(Skipped.size()) + " of " + std::to_string(Total) +
                     (Total == 1 ? " report was not " : " reports were not ") + What + ":";
  for (const auto& r : Skipped) text += "\n" + r.Name() + ": " + r.Problem;
  return text;
}
