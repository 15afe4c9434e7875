// The batch commands' logic below their windows: the selection's GUID list, the batch file
// names and which report numbers may become one, reading a rendered report, unique names within
// a batch, and saving a file so that it stays inside its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestFolders.h"
#include "cls_BatchReportFiles.h"
#include "cls_JsonHelpers.h"

namespace fs = std::filesystem;

namespace {

// Reads the raw bytes so that a saved document can be compared exactly with what was sent.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The smallest text these tests need as a PDF: it starts with the %PDF- header, which is what
// separates it from the HTML document refused below.
const std::string kPdf = "%PDF-1.4\n1 0 obj\n%%EOF\n";

}  // namespace

// Add tells whether the GUID was taken. The spelling and place of the first one stay: after G-b,
// the later g-B is refused and the list still holds G-b.
TEST(BatchReportFiles, GuidListKeepsOrderAndDropsEmptyAndRepeatsInAnyCase) {
  TReportGuidList list;
  EXPECT_TRUE(list.Add("G-b"));
  EXPECT_FALSE(list.Add(""));
  EXPECT_TRUE(list.Add("G-a"));
  EXPECT_FALSE(list.Add("g-B"));
  EXPECT_FALSE(list.Add("G-a"));
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"G-b", "G-a"}));
}

// The prefix is L only for exactly "Landscape" and P for anything else, a missing orientation
// included. An id may be a whole number or a text of letters, digits, underscore and hyphen.
TEST(BatchReportFiles, FileNamesFollowTheOrientationAndRefuseIdsThatAreNoPlainName) {
  struct TCase {
    const char* Reply;
    std::optional<std::string> Name;
  };
  // No dot is accepted, so "1.2" is refused along with the path steps. The backslash case is a raw
  // literal: JSON parsing turns its two backslashes into one. Refused ids are not cleaned up into
  // something usable; they give no name at all.
  const TCase cases[] = {
      {R"({"reportId":123,"orientation":"Landscape"})", "L-123.pdf"},
      {R"({"reportId":123,"orientation":"landscape"})", "P-123.pdf"},  // exactly "Landscape" only
      {R"({"reportId":"A_7-b","orientation":"Portrait"})", "P-A_7-b.pdf"},
      {R"({"reportId":"12"})", "P-12.pdf"},
      {R"({"reportId":"../../.bashrc","orientation":"Landscape"})", std::nullopt},
      {R"({"reportId":"sub/dir"})", std::nullopt},
      {R"({"reportId":"a\\b"})", std::nullopt},
      {R"({"reportId":"1.2"})", std::nullopt},
      {R"({"reportId":" 12"})", std::nullopt},
      {R"({"reportId":""})", std::nullopt},
      {R"({"reportId":null})", std::nullopt},
      {R"({"reportId":1.5})", std::nullopt},
      {R"({"orientation":"Landscape"})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchFileName(TJson::parse(c.Reply)), c.Name) << c.Reply;
}

// Each failure has its own reason, and the document stays empty unless the report is usable.
// Base64 that cannot be decoded counts as no document, while an HTML page that decodes well is
// refused for not being a PDF.
TEST(BatchReportFiles, RepliesWithoutAPdfAreSkippedWithTheirReason) {
  const std::string pdf64 = StreamToBase64(kPdf);
  struct TCase {
    std::string Reply;
    // Exporting and mailing need a file name, printing does not, so the same reply with "../x" is
    // accepted or refused depending on this flag.
    bool NeedName;
    bool Ok;
    std::string Problem;
  };
  const TCase cases[] = {
      {R"({"reportId":5,"pdfData":")" + pdf64 + R"("})", true, true, ""},
      {R"({"reportId":"../x","pdfData":")" + pdf64 + R"("})", false, true, ""},  // printing needs no name
      {R"({"reportId":"../x","pdfData":")" + pdf64 + R"("})", true, false, "its report number cannot be part of a file name"},
      {R"({"reportId":5})", true, false, "the service sent no document for it"},
      {R"({"reportId":5,"pdfData":""})", true, false, "the service sent no document for it"},
      {R"({"reportId":5,"pdfData":"%%% not base64 %%%"})", true, false, "the service sent no document for it"},
      {R"({"reportId":5,"pdfData":")" + StreamToBase64("<html>oops</html>") + R"("})", true, false,
       "the document the service sent is not a PDF"},
      {R"([1,2])", true, false, "the service sent no report"},
  };
  for (const auto& c : cases) {
    const TJson reply = TJson::parse(c.Reply);
    const TBatchReport r = ReadRenderedReport("G1", &reply, c.NeedName);
    EXPECT_EQ(r.Ok(), c.Ok) << c.Reply;
    EXPECT_EQ(r.Problem, c.Problem) << c.Reply;
    EXPECT_EQ(r.Pdf, c.Ok ? kPdf : std::string()) << c.Reply;
  }
  // A null reply is a normal input here and gives the same reason as a reply that is no object.
  EXPECT_EQ(ReadRenderedReport("G1", nullptr, false).Problem, "the service sent no report");
  // A message names a report by its number when that is a plain one, else by its GUID.
  TBatchReport named{"G1", "77", "", "", "x"};
  EXPECT_EQ(named.Name(), "77");
  named.ReportId = "../x";
  EXPECT_EQ(named.Name(), "G1");
}

// The counter ignores letter case, since two names that differ only in case would be one file on
// some file systems. The third request therefore gets (3), yet keeps its own spelling: p-1
// (3).PDF.
TEST(BatchReportFiles, NamesWithinABatchAreUnique) {
  TBatchFileNames names;
  EXPECT_EQ(names.Unique("P-1.pdf"), "P-1.pdf");
  EXPECT_EQ(names.Unique("P-1.pdf"), "P-1 (2).pdf");
  EXPECT_EQ(names.Unique("p-1.PDF"), "p-1 (3).PDF");
  EXPECT_EQ(names.Unique("L-1.pdf"), "L-1.pdf");
}

TEST(BatchReportFiles, SavedFilesStayInTheirFolder) {
  const fs::path dir = TestSupport::NewTempDir("batch");
  const fs::path outside = TestSupport::NewTempDir("outside");
  // The returned path is the canonical one, so it can differ from the folder passed in when a link
  // is on the way.
  EXPECT_EQ(SaveBatchFile(dir.string(), "P-1.pdf", kPdf), (fs::canonical(dir) / "P-1.pdf").string());
  EXPECT_EQ(ReadAll(dir / "P-1.pdf"), kPdf);
  // An existing file is replaced.
  SaveBatchFile(dir.string(), "P-1.pdf", "%PDF-2");
  EXPECT_EQ(ReadAll(dir / "P-1.pdf"), "%PDF-2");

  // A link in the file's place would write elsewhere.
  fs::create_symlink(outside / "target.pdf", dir / "L-2.pdf");
  EXPECT_THROW(SaveBatchFile(dir.string(), "L-2.pdf", kPdf), std::runtime_error);
  EXPECT_FALSE(fs::exists(outside / "target.pdf"));
  // A name must be one plain path component; anything with a separator, and the two dot names, end
  // in an exception before a file is written.
  for (const char* name : {"../P-3.pdf", "sub/P-3.pdf", "", ".", ".."})
    EXPECT_THROW(SaveBatchFile(dir.string(), name, kPdf), std::runtime_error) << name;
  EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "P-3.pdf"));
  fs::create_directory(dir / "P-4.pdf");
  EXPECT_THROW(SaveBatchFile(dir.string(), "P-4.pdf", kPdf), std::runtime_error);
  // A missing folder is an error and is not created on the way.
  EXPECT_THROW(SaveBatchFile((dir / "missing").string(), "P-5.pdf", kPdf), std::runtime_error);
}

// No skipped reports give no text, which lets a caller use an empty result as "nothing to show".
// G2 has no number and is listed by its GUID.
TEST(BatchReportFiles, ProblemTextNamesEverySkippedReport) {
  EXPECT_EQ(BatchProblemText({}, 3, "exported"), "");
  const std::vector<TBatchReport> skipped{{"G1", "11", "", "", "no access"}, {"G2", "", "", "", "not a PDF"}};
  EXPECT_EQ(BatchProblemText(skipped, 3, "exported"), "2 of 3 reports were not exported:\n11: no access\nG2: not a PDF");
  // Singular or plural follows the total, not the number skipped: "1 of 1 report was", but "2 of 3
  // reports were".
  EXPECT_EQ(BatchProblemText({skipped[0]}, 1, "printed"), "1 of 1 report was not printed:\n11: no access");
}
