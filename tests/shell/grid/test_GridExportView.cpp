// The list export and e-mail attachment of the grid helper on a real view, and their dialogs:
// the view keeps its layout and open groups on every path, failures included.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <sys/stat.h>

#include "ExportReadBack.h"
#include "GridTestSupport.h"
#include "ModalTestSupport.h"
#include "TestFolders.h"
#include "cls_GridReportLink.h"
#include "dlg_GridExportOptions.h"

using namespace GridTest;
using namespace ExportReadBack;
namespace fs = std::filesystem;

namespace {

// Two of the three rows share a site, so one group has a single row and the other has two. Sorted,
// Leeds is top row 0 and Zürich top row 1.
const char* Rows = R"({"reportsList":[
  {"reportGuid":"g1","reportId":1,"site":"Zürich","item":"Crane"},
  {"reportGuid":"g2","reportId":2,"site":"Leeds","item":"Hoist"},
  {"reportGuid":"g3","reportId":3,"site":"Zürich","item":"Boiler"}]})";

// A real view whose questions to the user are answered from the members below: a test sets Mode,
// Target, Attachment or Expand and then looks at Errors, Mailed or the files in Dir.
struct TExportViewFixture : TGridFixture {
  // Ends in a slash because file names are appended to it directly.
  std::string Dir = TestSupport::NewTempDir("export") + "/";
  std::vector<std::string> Errors;
  std::vector<std::pair<std::string, std::string>> Mailed;
  TGridExportMode Mode = gemHeadings;
  std::string Target;
  TGridExportFormat Attachment = gefXLSX;
  bool Expand = false;

  TExportViewFixture() : TGridFixture(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])",
                                                        R"([{"jsonBinding":"reportId"},{"jsonBinding":"item","sortOrder":"Ascending"}])")) {
    Load(Rows);
    // The handlers replace the dialogs, the error message, the temporary folder, the settings and
    // the mail program. They capture this, so the fixture must stay where it was constructed.
    TGridExportEnvironment& env = Helper.ExportEnvironment();
    env.AskMode = [this](QWidget*, TGridExportMode& mode) {
      mode = Mode;
      return true;
    };
    // Puts Target in place of the suggested name and acts as if the user had confirmed it.
    env.AskFileName = [this](QWidget*, bool, std::string& name) {
      name = Target;
      return true;
    };
    env.ShowFileError = [this](const std::string& text) { Errors.push_back(text); };
    env.TempPath = [this] { return Dir; };
    env.AttachmentFormat = [this] { return Attachment; };
    env.ExpandOnSend = [this] { return Expand; };
    // Nothing is sent; path and subject are kept for the test to check.
    env.MailFile = [this](const std::string& path, const std::string& subject) { Mailed.emplace_back(path, subject); };
  }
  // The layout as the service would get it, and which groups are open.
  std::pair<std::string, std::vector<bool>> State() {
    // The open groups are collected separately by top row, next to the encoded layout, so a group
    // that an export opened or closed is noticed.
    std::vector<bool> open;
    for (int row = 0; row < View->GridModel()->rowCount(); ++row) open.push_back(View->isExpanded(Top(row)));
    return {Helper.EncodeLayout(*View).dump(), open};
  }
};

}  // namespace

// One open and one closed group make a lost or a wrongly restored state visible; with both alike a
// reset could pass unnoticed. The upper-case .XML also checks that the format is picked from the
// extension whatever its case.
TEST(GridExportView, ExportsLeaveTheViewAsItWas) {
  TExportViewFixture f;
  f.View->collapse(f.Top(1));
  f.View->expand(f.Top(0));
  const auto before = f.State();
  for (TGridExportMode mode : {gemHeadings, gemValues, gemFlatten})
    for (const char* name : {"list.csv", "list.xlsx", "list.XML", "list.html"}) {
      f.Mode = mode;
      f.Target = f.Dir + name;
      f.Helper.ExportGridToFile(*f.View, "List", nullptr);
      EXPECT_TRUE(fs::exists(f.Target)) << name;
      // Compared after every single export, so a failure names the file and mode that caused it.
      EXPECT_EQ(f.State(), before) << name << " " << mode;
    }
  // Files are written with groups as they are on screen: Zürich is closed.
  f.Mode = gemHeadings;
  // Uses CSV because it reads back as plain rows. Zürich contributes its heading but neither Crane
  // nor Boiler.
  f.Target = f.Dir + "open.csv";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  EXPECT_EQ(ParseCsv(ReadFile(f.Target)),
            (std::vector<std::vector<std::string>>{{"Id", "Item"}, {"Site : Leeds"}, {"2", "Hoist"}, {"Site : Zürich"}}));
  EXPECT_TRUE(f.Errors.empty());
}

// Flattening changes the columns the most, so it is the mode in which a failed export would leave
// the clearest traces.
TEST(GridExportView, AFileThatCannotBeCreatedIsReportedAndNothingChanges) {
  TExportViewFixture f;
  const auto before = f.State();
  f.Mode = gemFlatten;
  f.Target = f.Dir + "missing/list.xlsx";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  // An existing file that may not be written.
  const std::string locked = f.Dir + "locked.csv";
  // The temporary stream closes here, so the file exists with its content before its permissions
  // are cut to read-only.
  std::ofstream(locked) << "old";
  ::chmod(locked.c_str(), 0400);
  f.Target = locked;
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  // Root writes any file: then only the missing folder fails.
  ASSERT_EQ(f.Errors.size(), ::geteuid() != 0 ? 2u : 1u);
  // The wording depends on whether the file exists: a missing folder gives the short text, an
  // existing file the one that calls it locked.
  EXPECT_EQ(f.Errors[0], "Export aborted. Kavlin cannot create the file \"" + f.Dir + "missing/list.xlsx\".");
  // The second entry exists only when permissions bind the user, so it must not be indexed
  // otherwise.
  if (::geteuid() != 0) {
    EXPECT_EQ(f.Errors[1], "Export aborted. Kavlin cannot create the file \"" + locked +
                               "\". The file exists and is locked by another program.");
  }
  EXPECT_EQ(f.State(), before);
}

// The grid helper does not write PDF itself: it passes the file name to the callback. Without a
// callback the export ends quietly.
TEST(GridExportView, PdfGoesToTheCallbackAndWithoutOneNoFileIsMade) {
  TExportViewFixture f;
  f.Target = f.Dir + "list.pdf";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  EXPECT_FALSE(fs::exists(f.Target));
  std::vector<std::string> called;
  // The callback gets the helper that runs the export and the name the user chose, and is called
  // once.
  f.Helper.ExportGridToFile(*f.View, "List", [&](TGridHelper& sender, const std::string& name) {
    EXPECT_EQ(&sender, &f.Helper);
    called.push_back(name);
  });
  EXPECT_EQ(called, std::vector<std::string>{f.Target});
}

namespace {

struct TPdfText {
  std::string Text;  // every page's text
  QString Author, Creator, Title;
};

TPdfText ReadPdf(const std::string& fileName) {
  QPdfDocument document;
  TPdfText pdf;
  // A file that cannot be read gives empty fields, so the caller's comparisons fail with a message
  // instead of the helper stopping the test.
  if (document.load(QString::fromStdString(fileName)) != QPdfDocument::Error::None) return pdf;
  for (int page = 0; page < document.pageCount(); ++page) pdf.Text += document.getAllText(page).text().toStdString() + "\n";
  pdf.Author = document.metaData(QPdfDocument::MetaDataField::Author).toString();
  pdf.Creator = document.metaData(QPdfDocument::MetaDataField::Creator).toString();
  pdf.Title = document.metaData(QPdfDocument::MetaDataField::Title).toString();
  return pdf;
}

// Counts matches that do not overlap, since the search resumes behind the last one: "aa" occurs
// twice in "aaaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

// The PDF of a list prints the export's layout, not the view as it is on screen: flattened, the
// site is a column of every row; with headings, groups are open as the export asks.
TEST(GridExportView, PdfOfAListFollowsTheExportLayout) {
  TExportViewFixture f;
  f.View->expand(f.Top(0));  // Leeds open, Zürich closed on screen
  f.View->collapse(f.Top(1));
  const auto before = f.State();
  struct TCase {
    TGridExportMode Mode;
    bool Mail, Expand;
    size_t Headings, Zurich;  // "Site : " group rows; "Zürich" anywhere
    bool Boiler;              // a row of the closed group
  };
  // Flattened, Zürich is printed once for each of its two rows. With headings to a file it appears
  // once, in the row of the closed group, and Boiler stays out. By mail with Expand set the group
  // is opened, so Boiler is printed although the site still appears once. Expand makes no
  // difference when flattened, as no group is left to be closed.
  const TCase cases[] = {
      {gemFlatten, false, false, 0, 2, true},
      {gemHeadings, false, false, 2, 1, false},
      {gemValues, true, true, 0, 1, true},
      {gemFlatten, true, false, 0, 2, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << (c.Mail ? " mail" : " file"));
    f.Mode = c.Mode;
    f.Expand = c.Expand;
    // Set in every case, though only the mail path asks for it; a file export goes by the
    // extension of Target.
    f.Attachment = gefPDF;
    f.Mailed.clear();
    std::string file = f.Dir + "list.pdf";
    f.Target = file;
    // SaveGridAsPDF only returns a callback here. The PDF is made when the helper calls it, during
    // the export.
    const TOnStringDataEvent pdf = SaveGridAsPDF(*f.View, "Overdue reports", "jane.doe");
    if (c.Mail) {
      f.Helper.EMailGridTo(*f.View, "Overdue", pdf);
      ASSERT_EQ(f.Mailed.size(), 1u);
      // The attachment is named after the subject, so its path has to be taken from the mail.
      file = f.Mailed[0].first;
    } else {
      f.Helper.ExportGridToFile(*f.View, "List", pdf);
    }
    // The export layout is published only while an export runs; a leftover pointer would refer to
    // a layout that is gone.
    EXPECT_EQ(f.Helper.CurrentExportLayout(), nullptr);
    const TPdfText read = ReadPdf(file);
    EXPECT_EQ(read.Creator, "Orvex Report");
    EXPECT_EQ(read.Author, "jane.doe");
    EXPECT_EQ(read.Title, "Overdue reports");
    EXPECT_NE(read.Text.find("Overdue reports"), std::string::npos) << read.Text;
    // The space and colon tell a group heading from the plain column caption "Site" that a
    // flattened list prints.
    EXPECT_EQ(Occurrences(read.Text, "Site : "), c.Headings) << read.Text;
    EXPECT_EQ(Occurrences(read.Text, "Zürich"), c.Zurich) << read.Text;
    EXPECT_EQ(read.Text.find("Boiler") != std::string::npos, c.Boiler) << read.Text;
    EXPECT_NE(read.Text.find("Hoist"), std::string::npos) << read.Text;
    EXPECT_NE(read.Text.find("Page 1 of 1"), std::string::npos) << read.Text;
    if (c.Mode == gemFlatten) {
      // The grouped column's caption heads a column; each row carries its site.
      EXPECT_NE(read.Text.find("Site"), std::string::npos);
      EXPECT_EQ(Occurrences(read.Text, "Leeds"), 1u);
    }
    EXPECT_EQ(f.State(), before);
    // Two cases share the name list.pdf. Without the removal, one that wrote nothing would be
    // checked against the file of the one before.
    fs::remove(file);
  }
}

// A PDF callback that fails leaves no empty file behind, the error reaches the caller and the
// grid is as it was.
TEST(GridExportView, AFailingPdfCallbackLeavesNoFile) {
  TExportViewFixture f;
  f.Mode = gemFlatten;
  const auto before = f.State();
  f.Target = f.Dir + "list.pdf";
  // The exception must pass through ExportGridToFile unchanged, while the flattened layout is
  // still undone on the way out.
  EXPECT_THROW(f.Helper.ExportGridToFile(*f.View, "List",
                                         [](TGridHelper&, const std::string&) { throw EGridExportError("no printer"); }),
               EGridExportError);
  EXPECT_FALSE(fs::exists(f.Target));
  EXPECT_EQ(f.Helper.CurrentExportLayout(), nullptr);
  EXPECT_EQ(f.State(), before);
}

// Both groups start closed, so what is open in an attachment comes from the Expand setting and not
// from the screen.
TEST(GridExportView, EMailAttachmentFollowsTheSettings) {
  TExportViewFixture f;
  f.View->collapse(f.Top(0));
  f.View->collapse(f.Top(1));
  const auto before = f.State();
  struct TCase {
    TGridExportFormat Type;
    bool WithPdf, Expand;
    std::string File;
  };
  // PDF without a callback falls back to xlsx, as the fourth case shows.
  const TCase cases[] = {
      {gefHTML, false, true, "Overdue  A B.html"},
      {gefCSV, false, false, "Overdue  A B.csv"},
      {gefXLSX, false, true, "Overdue  A B.xlsx"},
      {gefPDF, false, false, "Overdue  A B.xlsx"},
      {gefPDF, true, false, "Overdue  A B.pdf"},
  };
  for (const TCase& c : cases) {
    f.Mailed.clear();
    f.Attachment = c.Type;
    f.Expand = c.Expand;
    TOnStringDataEvent pdf;
    if (c.WithPdf) pdf = [](TGridHelper&, const std::string& name) { std::ofstream(name) << "%PDF-1.4"; };
    f.Helper.EMailGridTo(*f.View, "Overdue: A/B", pdf);
    ASSERT_EQ(f.Mailed.size(), 1u) << c.File;
    EXPECT_EQ(f.Mailed[0].first, f.Dir + c.File);
    // The subject keeps its colon and slash; they are replaced only in the file name.
    EXPECT_EQ(f.Mailed[0].second, "Overdue: A/B");
    EXPECT_EQ(f.State(), before) << c.File;
  }
  // The HTML attachment was sent open, in ASCII, with its accented letter kept.
  const std::string html = ReadFile(f.Dir + "Overdue  A B.html");
  // This file dates from the first case; the later ones write other extensions and leave it alone.
  EXPECT_NE(html.find("Site : Z&#252;rich"), std::string::npos);
  EXPECT_NE(html.find("Boiler"), std::string::npos);
  // The CSV one kept the closed groups closed.
  EXPECT_EQ(ParseCsv(ReadFile(f.Dir + "Overdue  A B.csv")).size(), 3u);
}

TEST(GridExportView, CancelWritesNothing) {
  TExportViewFixture f;
  // The file name handler would still say yes, so it is this refusal alone that stops both the
  // export and the mail.
  f.Helper.ExportEnvironment().AskMode = [](QWidget*, TGridExportMode&) { return false; };
  f.Target = f.Dir + "list.csv";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  f.Helper.EMailGridTo(*f.View, "List", nullptr);
  // The folder is new for this fixture, so anything in it would come from one of the two calls.
  EXPECT_TRUE(fs::is_empty(f.Dir));
  EXPECT_TRUE(f.Mailed.empty());
}

TEST(GridExportOptionsDialog, ThreeModesHeadingsFirst) {
  TGridExportOptions dialog;
  EXPECT_EQ(dialog.windowTitle(), "Grid Export Options");
  EXPECT_EQ(dialog.radExportHeaindings->text(), "Export group headings and values  (Field Title : Value)");
  EXPECT_EQ(dialog.radExportValues->text(), "Export values only");
  EXPECT_EQ(dialog.radFlattenGrid->text(), "Flatten groupings");
  EXPECT_EQ(dialog.Mode(), gemHeadings);
  // Has to be arranged before exec, which blocks until the dialog closes. The handler then works
  // on the open dialog as a user would.
  WhenModal<TGridExportOptions>([](TGridExportOptions* d) {
    d->radFlattenGrid->setChecked(true);
    d->btnOK->click();
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  // The mode is read from the dialog after it has closed, so the choice must outlast exec.
  EXPECT_EQ(dialog.Mode(), gemFlatten);
}

TEST(SaveListAsDialog, FilterExtensionIsAddedToANameWithoutOne) {
  const std::string dir = TestSupport::NewTempDir("save") + "/";
  struct TCase {
    bool WithPdf;
    std::string Typed, Filter, Expected;
  };
  const TCase cases[] = {
      {false, "report", "", "report.xlsx"},  // the Excel entry is preselected
      {true, "report", "", "report.xlsx"},
      {false, "report.CSV", "", "report.CSV"},
      {true, "list", "PDF File (*.pdf)", "list.pdf"},
  };
  for (const TCase& c : cases) {
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Save List As");
      // The PDF entry is offered only when the caller can produce one, which makes five filters
      // instead of four.
      EXPECT_EQ(d->nameFilters().size(), c.WithPdf ? 5 : 4);
      if (!c.Filter.empty()) d->selectNameFilter(QString::fromStdString(c.Filter));
      d->selectFile(QString::fromStdString(dir + c.Typed));
      // QFileDialog declares accept as protected, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(d, "accept");
    });
    // Goes in as a list title, with characters a file name should not have, and comes back as the
    // full path chosen.
    std::string name = "Overdue: A/B";
    ASSERT_TRUE(ShowSaveListAsDialog(nullptr, c.WithPdf, name)) << c.Typed;
    EXPECT_EQ(name, dir + c.Expected);
  }
}
