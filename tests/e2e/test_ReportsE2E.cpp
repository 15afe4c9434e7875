// Batch e-mail, export and print of reports, and the policy filter at logon, against the
// stand-in service: the client logs on through its logon screen, the test fills a report list
// with reports of the store, and the stand-in decides who may fetch which report.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "LogonTestSupport.h"
#include "ModalTestSupport.h"
#include "ReportViewTestSupport.h"
#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_BatchReports.h"
#include "cls_QtText.h"
#include "dlg_BatchPrint.h"
#include "dlg_PolicyFilter.h"
#include "dm_WebApiModule.h"
#include "fam_UserLogon.h"

namespace fs = std::filesystem;
using namespace LogonTest;
using ReportViewTest::TReportView;
using ReportViewTest::TRows;

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, which
// PdfPages counts as 0 pages, so the callers' "at least 1" checks cover missing files too.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Pages of a PDF as QtPdf reads it; 0 when it is none.
int PdfPages(const std::string& bytes) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&buffer);
  return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : 0;
}

void UnsetProxies() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
}

// GoogleTest builds a new fixture object for each test, so each has its own Svc and store. The
// helpers take expected guids and file names from that store instead of fixing them in the tests.
class ReportsE2E : public TLogonScreenTest {
 protected:
  void SetUp() override {
    UnsetProxies();
    TLogonScreenTest::SetUp();
  }
  // Logs on through the logon screen; the first screen is open afterwards.
  void LogOn(const TServiceFixture::TUser& user) {
    // Address and CA file come from the running fixture, so the session has to be built after Svc
    // is up.
    TWebApiSettings settings;
    settings.ApiHost = Svc.HostPort();
    settings.CaFile = Svc.CaFile();
    BuildSession(settings, false);
    QCoreApplication::sendPostedEvents();
    TUserLogon* logon = Logon();
    // ASSERT macros return without a value, so LogOn has to stay void. A failure here ends LogOn,
    // not the test that called it.
    ASSERT_TRUE(logon);
    logon->editUserName->setText(ToQ(user.EMail));
    logon->editPassword->setText(ToQ(user.Password));
    logon->btnLogon->click();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Current(), "Today");
  }
  const TServiceFixture::TUser& User(const std::string& email) const {
    for (const auto& u : Svc.Users())
      if (u.EMail == email) return u;
    // An unknown address throws, which GoogleTest reports as a failure of the test.
    throw std::runtime_error("no demo user " + email);
  }
  // Reports of the user's policies (ordered by number), and one of a policy the user lacks.
  std::vector<std::string> ReportsOf(const std::string& email) const {
    // The fixed order makes mine[0] and mine[1] the same reports for the same store.
    return Svc.QueryTexts(
        "SELECT r.report_guid FROM reports r JOIN user_policies up ON up.policy_no = r.policy_no "
        "JOIN users u ON u.user_id = up.user_id WHERE u.email = ? ORDER BY r.report_id",
        email);
  }
  std::string ForeignReport(const std::string& email) const {
    // at(0) throws if the user holds the policies of all reports, so no test runs with an empty
    // guid.
    return Svc
        .QueryTexts(
            "SELECT report_guid FROM reports WHERE policy_no NOT IN (SELECT up.policy_no FROM user_policies up "
            "JOIN users u ON u.user_id = up.user_id WHERE u.email = ?) ORDER BY report_id LIMIT 1",
            email)
        .at(0);
  }
  std::string FileNameOf(const std::string& guid) const {
    // Report 12 gives "L-12.pdf" when its orientation is Landscape and "P-12.pdf" for anything
    // else, NULL included.
    const auto row = Svc.QueryTexts(
        "SELECT CASE orientation WHEN 'Landscape' THEN 'L-' ELSE 'P-' END || report_id || '.pdf' "
        "FROM reports WHERE report_guid = ?",
        guid);
    return row.at(0);
  }

  TServiceFixture Svc;
  const std::string kClient = "ann.baker@harrowfield.example";
  const std::string kStaff = "owen.hale@orvex.example";
};

TEST_F(ReportsE2E, ExportWritesTheReportsTheUserMaySeeAndNamesTheOneRefused) {
  LogOn(User(kClient));
  const auto mine = ReportsOf(kClient);
  ASSERT_GE(mine.size(), 2u);
  const std::string foreign = ForeignReport(kClient);
  // The refused report sits between two permitted ones, so the export has to carry on past it to
  // write mine[1].
  TReportView list(TRows{{mine[0], "A"}, {foreign, "A"}, {mine[1], "A"}});
  list.Select({mine[0], foreign, mine[1]});
  const fs::path dir = TestSupport::NewTempDir("export");
  WhenModal<QFileDialog>([dir](QFileDialog* d) {
    d->setDirectory(ToQ(dir.string()));
    d->selectFile(ToQ(dir.string()));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own accept still runs.
    static_cast<QDialog*>(d)->accept();
  });
  const auto written = BatchExportReports(Session->Context(), *list.View, nullptr);
  ASSERT_EQ(written.size(), 2u);
  std::set<std::string> names;
  // Listing the whole folder catches an extra file as well as a missing one.
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{FileNameOf(mine[0]), FileNameOf(mine[1])}));
  for (const auto& name : names) EXPECT_GE(PdfPages(ReadAll(dir / name)), 1) << name;
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Batch Export");
  // rfind from position 0 tests for a prefix: the count, the heading and the guid are fixed, while
  // the reason after the colon is left open.
  EXPECT_EQ(Boxes()[0].Text.rfind("1 of 3 reports were not exported:\n" + foreign + ": ", 0), 0u) << Boxes()[0].Text;
}

TEST_F(ReportsE2E, EMailAttachesTheFetchedReportsThroughTheMailLayer) {
  LogOn(User(kClient));
  const auto mine = ReportsOf(kClient);
  ASSERT_GE(mine.size(), 2u);
  // The same report twice, in another case: attached once.
  std::string lower = mine[1];
  // Only letters change, so this is the same guid in another spelling. The cast matters because
  // tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  TReportView list(TRows{{mine[1], "A"}, {mine[0], "A"}, {lower, "B"}});
  list.Select({mine[1], lower, mine[0]});
  BatchEMailReports(Session->Context(), *list.View, nullptr);
  ASSERT_EQ(Session->Mail.Sent.size(), 1u);
  const auto& sent = Session->Mail.Sent[0];
  ASSERT_EQ(sent.Message.Attachments.size(), 2u);
  // mine[1] comes first although its report number is higher, so the attachments follow the
  // selection and not the number. The lower-case repeat adds nothing.
  EXPECT_EQ(fs::path(sent.Message.Attachments[0]).filename(), FileNameOf(mine[1]));
  EXPECT_EQ(fs::path(sent.Message.Attachments[1]).filename(), FileNameOf(mine[0]));
  for (const auto& content : sent.Contents) EXPECT_GE(PdfPages(content), 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsE2E, PrintToPdfFilesStopsInTheMiddleAndStartsAgainFromTheFirst) {
  LogOn(User(kClient));
  const auto mine = ReportsOf(kClient);
  ASSERT_GE(mine.size(), 3u);
  TReportView list(TRows{{mine[0], "A"}, {mine[1], "A"}, {mine[2], "A"}});
  list.Select({mine[0], mine[1], mine[2]});
  const fs::path dir = TestSupport::NewTempDir("print");
  // Takes the place of a printer choice by the user. Each report gets its own file, the position
  // added to the chosen name: batch.pdf becomes batch-1.pdf, batch-2.pdf and so on.
  const auto choose = [dir](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQ((dir / "batch.pdf").string()));
    return true;
  };
  bool stoppedRunChecked = false;
  WhenModal<TBatchPrint>([&](TBatchPrint* d) {
    EXPECT_EQ(d->ProgressOverall->maximum(), 3);
    // The index counts from 1. The stop is clicked from inside the signal, while the btnPrint
    // click below is still running, so the third report is not started.
    const auto stopAfterTwo = QObject::connect(d, &TBatchPrint::ReportDone, d, [d](int index) {
      if (index == 2) d->btnPrintStop->click();
    });
    d->btnPrint->click();
    // Stopped after the second report: the dialog stays, ready to start again.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ProgressOverall->value(), 2);
    EXPECT_TRUE(d->btnPrint->isEnabled());
    EXPECT_FALSE(d->btnPrintStop->isEnabled());
    EXPECT_EQ(d->btnPrintStop->text(), "Stop Print");
    EXPECT_TRUE(fs::exists(dir / "batch-1.pdf"));
    EXPECT_TRUE(fs::exists(dir / "batch-2.pdf"));
    EXPECT_FALSE(fs::exists(dir / "batch-3.pdf"));
    // If batch-1.pdf is there again at the end, the second run began with the first report and did
    // not resume at the third.
    fs::remove(dir / "batch-1.pdf");
    // Checked after the dialog closes, since the expectations in this handler would otherwise be
    // skipped unnoticed if it did not run.
    stoppedRunChecked = true;
    // Left connected, it would stop the second run after two reports as well.
    QObject::disconnect(stopAfterTwo);
    d->btnPrint->click();  // the whole list again, from the first report; the dialog closes
  });
  BatchPrintReports(Session->Context(), *list.View, nullptr, choose);
  EXPECT_TRUE(stoppedRunChecked);
  for (const char* name : {"batch-1.pdf", "batch-2.pdf", "batch-3.pdf"})
    EXPECT_GE(PdfPages(ReadAll(dir / name)), 1) << name;
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsE2E, APrintedBatchWithARefusedReportNamesItAndStaysOpen) {
  LogOn(User(kClient));
  const auto mine = ReportsOf(kClient);
  const std::string foreign = ForeignReport(kClient);
  TReportView list(TRows{{mine[0], "A"}, {foreign, "A"}});
  // The refused report is selected first although it is the second row. Printing follows the
  // selection, so it takes number 1 and mine[0] takes number 2.
  list.Select({foreign, mine[0]});
  const fs::path dir = TestSupport::NewTempDir("print");
  int handled = 0;
  WhenModal<TBatchPrint>([&](TBatchPrint* d) {
    int done = 0;
    QObject::connect(d, &TBatchPrint::ReportDone, d, [&done](int) { ++done; });
    d->btnPrint->click();
    EXPECT_EQ(done, 2);  // one pass, every report tried once
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ProgressOverall->value(), 2);
    ASSERT_EQ(d->Failed().size(), 1u);
    EXPECT_EQ(d->Failed()[0].Guid, foreign);
    // Set only once the assertion above has passed; that assertion leaves just the lambda, and
    // handled would then stay 0 and fail the check below.
    handled = done;
    // A batch with a failure does not close the dialog itself, so it is closed here to let
    // BatchPrintReports return.
    d->btnClose->click();
  });
  BatchPrintReports(Session->Context(), *list.View, nullptr, [dir](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQ((dir / "batch.pdf").string()));
    return true;
  });
  EXPECT_EQ(handled, 2);
  // A refused report leaves a gap in the numbering: there is no batch-1.pdf, and mine[0] is in
  // batch-2.pdf.
  EXPECT_FALSE(fs::exists(dir / "batch-1.pdf"));
  EXPECT_GE(PdfPages(ReadAll(dir / "batch-2.pdf")), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "Batch Print");
  EXPECT_EQ(Boxes()[0].Text.rfind("1 of 2 reports were not printed:\n" + foreign + ": ", 0), 0u) << Boxes()[0].Text;
}

TEST_F(ReportsE2E, StaffChooseTwoPoliciesAtLogonAndSeeOnlyTheirReports) {
  const auto policies = Svc.QueryTexts(
      "SELECT DISTINCT r.policy_no FROM reports r JOIN user_policies up ON up.policy_no = r.policy_no "
      "JOIN users u ON u.user_id = up.user_id WHERE u.email = ? ORDER BY r.policy_no",
      kStaff);
  // Two policies are chosen and a third is needed to be refused; the query lists only policies
  // that have reports.
  ASSERT_GE(policies.size(), 3u);
  int shownRows = 0;
  // Has to be in place before LogOn, because the filter dialog comes up during the logon.
  WhenModal<TPolicyFilter>([&](TPolicyFilter* d) {
    QAbstractItemModel* model = d->DataView->model();
    shownRows = model->rowCount();
    const TcxKavlinGridColumn& policy = *d->DataView->GetColumnByBinding("policyNo");
    for (int row = 0; row < model->rowCount(); ++row) {
      const std::string no = d->DataView->RowDisplayText(model->index(row, 0), policy);
      // Rows are matched by the policy number they show, so their order in the dialog does not
      // matter. The tick is set through the model, and SelCount must follow it.
      if (no == policies[0] || no == policies[1])
        model->setData(model->index(row, d->ColSelected->Id()), Qt::Checked, Qt::CheckStateRole);
    }
    EXPECT_EQ(d->SelCount, 2);
    d->btnApply->click();
  });
  LogOn(User(kStaff));
  EXPECT_GE(shownRows, 3);
  EXPECT_TRUE(Boxes().empty());
  const auto reportOf = [&](const std::string& policyNo) {
    // min() picks one report per policy, and the same one for the same store.
    return Svc.QueryTexts("SELECT min(report_guid) FROM reports WHERE policy_no = ?", policyNo).at(0);
  };
  EXPECT_TRUE(FetchRenderedReport(Session->WebApi, reportOf(policies[0]), true).Ok());
  EXPECT_TRUE(FetchRenderedReport(Session->WebApi, reportOf(policies[1]), true).Ok());
  // The user holds this policy too but did not tick it, so the refusal comes from the choice made
  // at logon and not from a missing right.
  const TBatchReport refused = FetchRenderedReport(Session->WebApi, reportOf(policies[2]), true);
  EXPECT_FALSE(refused.Ok());
  EXPECT_TRUE(refused.Pdf.empty());
}

}  // namespace
