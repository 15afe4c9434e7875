// The batch commands against a scripted service: which rows of a selection are fetched, the
// folder browser, a hostile report number refused, two reports of one number kept apart, the
// e-mail's attachments, no mail when nothing could be fetched, and the progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <filesystem>
#include <fstream>

#include "ModalTestSupport.h"
#include "ReportViewTestSupport.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "TestFolders.h"
#include "cls_BatchReports.h"
#include "cls_JsonHelpers.h"
#include "cls_QtText.h"
#include "dlg_BatchPrint.h"
#include "dlg_BatchProgress.h"

#include <QPushButton>
#include <QSpinBox>

namespace fs = std::filesystem;
using ReportViewTest::TReportView;
using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// The text starts with the %PDF- header that the reply reader looks for, and the tag makes each
// document's bytes different, so a test can tell which one ended up in which file.
std::string Pdf(const std::string& tag) { return "%PDF-1.4\n% " + tag + "\n%%EOF\n"; }

// Builds the reply for one report the way the service sends it, with the document as Base64 text.
// The report id goes in unchecked, which lets a test send one that is no usable file name.
std::string Rendered(const std::string& reportId, const std::string& orientation, const std::string& pdf) {
  TJson reply = {{"orientation", orientation}, {"pdfData", StreamToBase64(pdf)}};
  reply["reportId"] = reportId;
  return reply.dump();
}

// A set makes the comparison independent of the order in which the directory is listed. It holds
// bare names of all entries, so an unexpected extra file fails the test too.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class BatchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Session->WebApi.WebApiKey = "tok-1";
  }
  // The GUIDs asked for, in order.
  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (const auto& r : Server.Requests()) {
      EXPECT_EQ(r.Method, "GET");
      // Cuts off the query so that only the path is compared.
      EXPECT_EQ(r.Target.substr(0, r.Target.find('?')), "/api/v1/display/GetRenderedReport");
      // The offset 11 is the length of "reportGuid=". Everything after it is taken, so the GUID
      // has to be the last parameter of the address.
      out.push_back(r.Target.substr(r.Target.find("reportGuid=") + 11));
    }
    return out;
  }
  // Answers the folder browser with Folder (empty: Cancel).
  static void ChooseFolder(const std::string& Folder) {
    // Has to be called before the command, which blocks inside the dialog. The folder is captured
    // by value because the handler runs after this function has returned.
    WhenModal<QFileDialog>([Folder](QFileDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Please select the output folder");
      if (Folder.empty()) {
        d->reject();
        return;
      }
      d->setDirectory(ToQ(Folder));
      d->selectFile(ToQ(Folder));
      // QFileDialog declares accept as protected, so the call goes through the public QDialog one.
      // It is virtual, and the file dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
    });
  }

  // Declared before Session, so the server's port is known when SetUp builds the session, and the
  // session is destroyed while the server still exists.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> Session;
};

// The list follows the order of selection, not the order of the rows. Selecting the North group,
// G2, G3, the row without a GUID, g3 and G1 gives G2, G3, G1: g3 repeats G3 in another letter
// case, and the group row stands for no report.
TEST_F(BatchCommandsTest, SelectionOrderWithoutGroupRowsRepeatsOrEmptyGuids) {
  TReportView list({{"G3", "North"}, {"G1", "North"}, {"g3", "South"}, {"", "South"}, {"G2", "East"}}, true);
  list.View->ClearSelectedRows();
  list.View->SelectRow(list.GroupOf("North"), true);
  for (const char* g : {"G2", "G3", "", "g3", "G1"}) list.View->SelectRow(list.RowOf(g), true);
  EXPECT_EQ(CollectReportGuids(*list.View).Items(), (std::vector<std::string>{"G2", "G3", "G1"}));

  // Group rows alone: nothing is asked for and no window opens.
  list.View->ClearSelectedRows();
  list.View->SelectRow(list.GroupOf("North"), true);
  EXPECT_TRUE(BatchEMailReports(Session->Context(), *list.View, nullptr).empty());
  BatchPrintReports(Session->Context(), *list.View, nullptr);
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_TRUE(Session->Mail.Sent.empty());
  // A command that ends early must also leave no wait cursor behind.
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// Four reports cover four outcomes: G1 brings a number that is a path, G2 and G3 share number 7,
// and G4 has no document. One bad report does not stop the batch, so all four are requested and
// two files are written.
TEST_F(BatchCommandsTest, ExportRefusesAHostileNumberAndKeepsTwoReportsOfOneNumberApart) {
  const fs::path dir = TestSupport::NewTempDir("export");
  TReportView list({{"G1", "A"}, {"G2", "A"}, {"G3", "A"}, {"G4", "A"}});
  list.Select({"G1", "G2", "G3", "G4"});
  Server.Reply(200, "OK", Rendered("../../escape", "Portrait", Pdf("one")));
  Server.Reply(200, "OK", Rendered("7", "Landscape", Pdf("two")));
  Server.Reply(200, "OK", Rendered("7", "Landscape", Pdf("three")));
  Server.Reply(200, "OK", R"({"reportId":8,"orientation":"Portrait"})");
  ChooseFolder(dir.string());
  const auto written = BatchExportReports(Session->Context(), *list.View, nullptr);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
  // The second report 7 gets " (2)" before the extension. Without it the third reply would
  // overwrite the second within the same batch.
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"L-7.pdf", "L-7 (2).pdf"}));
  EXPECT_EQ(ReadAll(dir / "L-7.pdf"), Pdf("two"));
  EXPECT_EQ(ReadAll(dir / "L-7 (2).pdf"), Pdf("three"));
  EXPECT_EQ(written.size(), 2u);
  // This is where "../../escape" would lead from the export folder if the number were used as a
  // path.
  EXPECT_FALSE(fs::exists(dir.parent_path().parent_path() / "escape"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "P-..pdf"));
  ASSERT_EQ(Session->Messages.Boxes.size(), 1u);
  EXPECT_EQ(Session->Messages.Boxes[0].Caption, "Batch Export");
  // All failures are gathered into one box after the run. G1 is named by its GUID because its
  // number is not a plain one, while the fourth report is named by its number 8.
  EXPECT_EQ(Session->Messages.Boxes[0].Text,
            "2 of 4 reports were not exported:\nG1: its report number cannot be part of a file name\n"
            "8: the service sent no document for it");
  EXPECT_TRUE(Session->ModuleMessages.Boxes.empty());
  EXPECT_FALSE(QGuiApplication::overrideCursor());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<TBatchProgress*>(w)) << "progress window left";
}

// The folder is asked for before the first request, so Cancel leaves the server untouched and
// shows no message.
TEST_F(BatchCommandsTest, CancelledFolderBrowserDoesNothing) {
  TReportView list(ReportViewTest::TRows{{"G1", "A"}});
  list.Select({"G1"});
  ChooseFolder("");
  EXPECT_TRUE(BatchExportReports(Session->Context(), *list.View, nullptr).empty());
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_TRUE(Session->Messages.Boxes.empty());
}

// The requests go out as G3, G1, G2, in selection order. G1 fails with status 500 and is skipped,
// and the other two both carry number 5, so they are attached as P-5.pdf and P-5 (2).pdf.
TEST_F(BatchCommandsTest, EMailAttachesEachFetchedReportOnceInRequestOrder) {
  TReportView list({{"G1", "A"}, {"G2", "A"}, {"G3", "A"}});
  list.Select({"G3", "G1", "G2"});
  Server.Reply(200, "OK", Rendered("5", "Portrait", Pdf("five")));
  Server.Reply(500, "Internal Server Error", R"({"message":"boom"})");
  Server.Reply(200, "OK", Rendered("5", "Portrait", Pdf("again")));
  const auto files = BatchEMailReports(Session->Context(), *list.View, nullptr);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"G3", "G1", "G2"}));
  ASSERT_EQ(Session->Mail.Sent.size(), 1u);
  const auto& sent = Session->Mail.Sent[0];
  EXPECT_EQ(sent.Message.Subject, std::optional<std::string>(""));
  ASSERT_EQ(sent.Message.Attachments.size(), 2u);
  EXPECT_EQ(sent.Message.Attachments, files);
  const std::string temp = Session->AppInfo.TempPath();
  // The attachment paths are canonical, so the expected path has links in the temp folder resolved
  // as well.
  EXPECT_EQ(sent.Message.Attachments[0], fs::canonical(temp).string() + "/P-5.pdf");
  EXPECT_EQ(sent.Message.Attachments[1], fs::canonical(temp).string() + "/P-5 (2).pdf");
  EXPECT_EQ(sent.Contents, (std::vector<std::string>{Pdf("five"), Pdf("again")}));
  ASSERT_EQ(Session->Messages.Boxes.size(), 1u);
  EXPECT_EQ(Session->Messages.Boxes[0].Caption, "Batch E-Mail");
  // Compares the first 39 characters, up to the first letter of the reason, so the test does not
  // depend on the full wording for a server error.
  EXPECT_EQ(Session->Messages.Boxes[0].Text.substr(0, 39), "1 of 3 reports were not attached:\nG1: T");
}

// A status of 200 is not enough: an HTML page in place of JSON counts as a failure just like the
// 404. With nothing to attach the mail step is left out, and both reasons still reach the user.
TEST_F(BatchCommandsTest, NoMailOpensWhenNoReportCouldBeFetched) {
  TReportView list({{"G1", "A"}, {"G2", "A"}});
  list.Select({"G1", "G2"});
  Server.Reply(404, "Not Found", "{}");
  Server.Reply(200, "OK", R"(<html><body>proxy says no</body></html>)", "text/html");
  EXPECT_TRUE(BatchEMailReports(Session->Context(), *list.View, nullptr).empty());
  EXPECT_TRUE(Session->Mail.Sent.empty());
  ASSERT_EQ(Session->Messages.Boxes.size(), 1u);
  EXPECT_EQ(Session->Messages.Boxes[0].Text,
            "2 of 2 reports were not attached:\nG1: The requested item was not found on the server.\n"
            "G2: the service sent a web page in place of the report");
}

// The report is fetched and stored before the mail program fails. The command then reports a file
// error, returns no files and removes the stored P-9.pdf.
TEST_F(BatchCommandsTest, AMailProgramThatFailsIsReportedAndTheFilesAreGone) {
  TReportView list(ReportViewTest::TRows{{"G1", "A"}});
  list.Select({"G1"});
  Server.Reply(200, "OK", Rendered("9", "Portrait", Pdf("nine")));
  Session->Mail.Fails = true;
  EXPECT_TRUE(BatchEMailReports(Session->Context(), *list.View, nullptr).empty());
  ASSERT_EQ(Session->Messages.Boxes.size(), 1u);
  EXPECT_EQ(Session->Messages.Boxes[0].Caption, "File Error");
  EXPECT_FALSE(fs::exists(Session->AppInfo.TempPath() + "P-9.pdf"));
}

// Pins the state the dialog opens with: a batch size from 10 to 100 starting at 20, and a Stop
// button that is disabled while nothing prints.
TEST_F(BatchCommandsTest, BatchPrintDialogBeforeItPrints) {
  TBatchPrint dialog(Session->Context());
  EXPECT_EQ(dialog.windowTitle(), "Batch Print");
  EXPECT_EQ(dialog.lblBatchSize->text(), "Batch Request Size");
  EXPECT_EQ(dialog.editBatchSize->minimum(), 10);
  EXPECT_EQ(dialog.editBatchSize->maximum(), 100);
  EXPECT_EQ(dialog.editBatchSize->value(), 20);
  EXPECT_EQ(dialog.lblProgressInfo->text(), "Progress Info");
  EXPECT_EQ(dialog.btnPrint->text(), "Print");
  EXPECT_EQ(dialog.btnPrintStop->text(), "Stop Print");
  EXPECT_FALSE(dialog.btnPrintStop->isEnabled());
  EXPECT_EQ(dialog.btnClose->text(), "Close");
  EXPECT_EQ(dialog.lblDownload->text(), "Downloading report batch");
  EXPECT_EQ(dialog.lblPrinting->text(), "Printing report batch");
  EXPECT_EQ(dialog.lblOverallPrgress->text(), "Overall Progress:");
  EXPECT_EQ(dialog.PrintingProgress->maximum(), 100);
  // A cancelled printer choice prints nothing and asks for nothing.
  dialog.ChoosePrinter = [](QPrinter&) { return false; };
  const std::vector<std::string> ids{"G1"};
  // The dialog keeps a pointer to the list, not a copy, so the vector has to stay alive while the
  // click is handled.
  dialog.IdList = &ids;
  dialog.btnPrint->click();
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_TRUE(dialog.btnPrint->isEnabled());
}

// The bar's maximum is one less than the number of reports, so with 5 reports it is full at 4. The
// fifth step moves only the text and DCount, and a new SetMax starts both counts again at 0.
TEST(BatchProgress, CountsTheReportsStarted) {
  TBatchProgress progress;
  EXPECT_EQ(progress.windowTitle(), "Processing Batch Request");
  progress.SetMax(5);
  EXPECT_EQ(progress.ProgressBar1->maximum(), 4);
  progress.IncProgress();
  EXPECT_EQ(progress.lblSpeed->text(), "Processing 1 of 5");
  for (int i = 0; i < 3; ++i) progress.IncProgress();
  EXPECT_EQ(progress.ProgressBar1->value(), 4);  // full from the fourth report on
  progress.IncProgress();
  EXPECT_EQ(progress.lblSpeed->text(), "Processing 5 of 5");
  EXPECT_EQ(progress.DCount, 5);
  progress.SetMax(2);
  EXPECT_EQ(progress.DCount, 0);
  EXPECT_EQ(progress.ProgressBar1->value(), 0);
}

}  // namespace
