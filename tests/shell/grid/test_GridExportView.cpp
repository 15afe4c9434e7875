// The list export and e-mail attachment of the grid helper on a real view, and their dialogs:
// the view keeps its layout and open groups on every path, failures included.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <sys/stat.h>

#include "ExportReadBack.h"
#include "GridTestSupport.h"
#include "ModalTestSupport.h"
#include "TestFolders.h"
#include "dlg_GridExportOptions.h"

using namespace GridTest;
using namespace ExportReadBack;
namespace fs = std::filesystem;

namespace {

const char* Rows = R"({"reportsList":[
  {"reportGuid":"g1","reportId":1,"site":"Zürich","item":"Crane"},
  {"reportGuid":"g2","reportId":2,"site":"Leeds","item":"Hoist"},
  {"reportGuid":"g3","reportId":3,"site":"Zürich","item":"Boiler"}]})";

struct TExportViewFixture : TGridFixture {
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
    TGridExportEnvironment& env = Helper.ExportEnvironment();
    env.AskMode = [this](QWidget*, TGridExportMode& mode) {
      mode = Mode;
      return true;
    };
    env.AskFileName = [this](QWidget*, bool, std::string& name) {
      name = Target;
      return true;
    };
    env.ShowFileError = [this](const std::string& text) { Errors.push_back(text); };
    env.TempPath = [this] { return Dir; };
    env.AttachmentFormat = [this] { return Attachment; };
    env.ExpandOnSend = [this] { return Expand; };
    env.MailFile = [this](const std::string& path, const std::string& subject) { Mailed.emplace_back(path, subject); };
  }
  // The layout as the service would get it, and which groups are open.
  std::pair<std::string, std::vector<bool>> State() {
    std::vector<bool> open;
    for (int row = 0; row < View->GridModel()->rowCount(); ++row) open.push_back(View->isExpanded(Top(row)));
    return {Helper.EncodeLayout(*View).dump(), open};
  }
};

}  // namespace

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
      EXPECT_EQ(f.State(), before) << name << " " << mode;
    }
  // Files are written with groups as they are on screen: Zürich is closed.
  f.Mode = gemHeadings;
  f.Target = f.Dir + "open.csv";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  EXPECT_EQ(ParseCsv(ReadFile(f.Target)),
            (std::vector<std::vector<std::string>>{{"Id", "Item"}, {"Site : Leeds"}, {"2", "Hoist"}, {"Site : Zürich"}}));
  EXPECT_TRUE(f.Errors.empty());
}

TEST(GridExportView, AFileThatCannotBeCreatedIsReportedAndNothingChanges) {
  TExportViewFixture f;
  const auto before = f.State();
  f.Mode = gemFlatten;
  f.Target = f.Dir + "missing/list.xlsx";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  // An existing file that may not be written.
  const std::string locked = f.Dir + "locked.csv";
  std::ofstream(locked) << "old";
  ::chmod(locked.c_str(), 0400);
  f.Target = locked;
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  // Root writes any file: then only the missing folder fails.
  ASSERT_EQ(f.Errors.size(), ::geteuid() != 0 ? 2u : 1u);
  EXPECT_EQ(f.Errors[0], "Export aborted. Kavlin cannot create the file \"" + f.Dir + "missing/list.xlsx\".");
  if (::geteuid() != 0) {
    EXPECT_EQ(f.Errors[1], "Export aborted. Kavlin cannot create the file \"" + locked +
                               "\". The file exists and is locked by another program.");
  }
  EXPECT_EQ(f.State(), before);
}

TEST(GridExportView, PdfGoesToTheCallbackAndWithoutOneNoFileIsMade) {
  TExportViewFixture f;
  f.Target = f.Dir + "list.pdf";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  EXPECT_FALSE(fs::exists(f.Target));
  std::vector<std::string> called;
  f.Helper.ExportGridToFile(*f.View, "List", [&](TGridHelper& sender, const std::string& name) {
    EXPECT_EQ(&sender, &f.Helper);
    called.push_back(name);
  });
  EXPECT_EQ(called, std::vector<std::string>{f.Target});
}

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
    EXPECT_EQ(f.Mailed[0].second, "Overdue: A/B");
    EXPECT_EQ(f.State(), before) << c.File;
  }
  // The HTML attachment was sent open, in ASCII, with its accented letter kept.
  const std::string html = ReadFile(f.Dir + "Overdue  A B.html");
  EXPECT_NE(html.find("Site : Z&#252;rich"), std::string::npos);
  EXPECT_NE(html.find("Boiler"), std::string::npos);
  // The CSV one kept the closed groups closed.
  EXPECT_EQ(ParseCsv(ReadFile(f.Dir + "Overdue  A B.csv")).size(), 3u);
}

TEST(GridExportView, CancelWritesNothing) {
  TExportViewFixture f;
  f.Helper.ExportEnvironment().AskMode = [](QWidget*, TGridExportMode&) { return false; };
  f.Target = f.Dir + "list.csv";
  f.Helper.ExportGridToFile(*f.View, "List", nullptr);
  f.Helper.EMailGridTo(*f.View, "List", nullptr);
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
  WhenModal<TGridExportOptions>([](TGridExportOptions* d) {
    d->radFlattenGrid->setChecked(true);
    d->btnOK->click();
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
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
      EXPECT_EQ(d->nameFilters().size(), c.WithPdf ? 5 : 4);
      if (!c.Filter.empty()) d->selectNameFilter(QString::fromStdString(c.Filter));
      d->selectFile(QString::fromStdString(dir + c.Typed));
      QMetaObject::invokeMethod(d, "accept");
    });
    std::string name = "Overdue: A/B";
    ASSERT_TRUE(ShowSaveListAsDialog(nullptr, c.WithPdf, name)) << c.Typed;
    EXPECT_EQ(name, dir + c.Expected);
  }
}
