/*
 * Exports PDF files and reads them back through Qt's own PDF reader, so the document information
 * is judged by what a reader finds and not by the bytes written. One test goes through the grid's
 * report link, the others call WritePdfFile with a small painting callback or SetPdfDocumentInfo
 * on raw bytes. The failure cases check that a refused or failed export leaves the earlier content
 * as it was.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include "GridTestSupport.h"
#include "TestFolders.h"
#include "cls_PdfExportOptions.h"

using namespace GridTest;

namespace {

struct TPdfInfo {
  QString Creator, Author, Title, Producer;
  int Pages = -1;
};

// What a PDF reader finds in the file's document information.
TPdfInfo ReadInfo(const QString& fileName) {
  QPdfDocument document;
  TPdfInfo info;
  // A file that does not load keeps Pages at -1 and the texts empty, so a page count check on it
  // fails.
  if (document.load(fileName) != QPdfDocument::Error::None) return info;
  info.Creator = document.metaData(QPdfDocument::MetaDataField::Creator).toString();
  info.Author = document.metaData(QPdfDocument::MetaDataField::Author).toString();
  info.Title = document.metaData(QPdfDocument::MetaDataField::Title).toString();
  info.Producer = document.metaData(QPdfDocument::MetaDataField::Producer).toString();
  info.Pages = document.pageCount();
  return info;
}

// The result of end() is passed on, as the callback's answer decides whether WritePdfFile keeps
// the output.
bool PaintTwoPages(QPdfWriter& writer) {
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  painter.drawText(100, 100, QStringLiteral("one"));
  writer.newPage();
  painter.drawText(100, 100, QStringLiteral("two"));
  return painter.end();
}

QString TempFile(const char* name) { return QString::fromStdString(TestSupport::NewTempDir("pdf") + "/" + name); }

}  // namespace

TEST(PdfExportOptions, AGridPdfNamesTheClientAndTheUser) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"site"}])"));
  f.Load(GenerateReportReply(200));
  TGridReportLink link(f.Helper);
  link.Component = f.View;
  link.ReportTitle = "Reports";
  link.Author = "jane.doe";
  const QString file = TempFile("grid.pdf");
  ASSERT_TRUE(link.ExportToPDF(file));
  const TPdfInfo info = ReadInfo(file);
  EXPECT_EQ(info.Creator, "Orvex Report");
  EXPECT_EQ(info.Author, "jane.doe");
  EXPECT_EQ(info.Title, "Reports");
  EXPECT_TRUE(info.Producer.startsWith("Qt "));
  // With a single page the comparison below could not show that later pages survive.
  EXPECT_GT(link.PageCount(), 1);
  EXPECT_EQ(info.Pages, link.PageCount());  // the pages are all still there after the update
}

// Any name comes back as it went in: quotes, brackets and backslashes cannot end the string,
// and letters beyond Latin-1 survive.
TEST(PdfExportOptions, NamesOfEveryKindReadBack) {
  const QString names[] = {QStringLiteral("O'Brien (Ltd) <x> \\ ) /Author"), QString::fromUtf8("\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w"),
                           QStringLiteral("a\nb"), QString()};
  int n = 0;
  for (const QString& name : names) {
    const QString file = TempFile(("named" + std::to_string(n++) + ".pdf").c_str());
    // The "T: " prefix keeps title and author apart, so swapped fields would be noticed.
    ASSERT_TRUE(WritePdfFile(file, CreatePdfExportOptions(name, name.isEmpty() ? QString() : "T: " + name), PaintTwoPages)) << name.toStdString();
    const TPdfInfo info = ReadInfo(file);
    // QString treats null and empty as equal, so the nameless case passes for either.
    EXPECT_EQ(info.Author, name);
    EXPECT_EQ(info.Title, name.isEmpty() ? QString() : "T: " + name);
    EXPECT_EQ(info.Creator, "Orvex Report");
    EXPECT_EQ(info.Pages, 2);
  }
}

TEST(PdfExportOptions, NothingIsWrittenWhenPaintingFails) {
  const QString file = TempFile("kept.pdf");
  {
    // The inner block closes the file, which puts "earlier" on disk before the export starts.
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
  }
  EXPECT_FALSE(WritePdfFile(file, CreatePdfExportOptions("u"), [](QPdfWriter&) { return false; }));
  QFile existing(file);
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("earlier"));
  EXPECT_FALSE(WritePdfFile(TempFile("no/such/folder.pdf"), CreatePdfExportOptions("u"), PaintTwoPages));
}

TEST(PdfExportOptions, RefusesWhatItCannotUpdate) {
  // A fixed time keeps the result independent of the clock.
  const QDateTime when(QDate(2024, 5, 16), QTime(9, 0), Qt::UTC);
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("not a pdf"),
      QByteArray("%PDF-1.4\ntrailer\n<<\n/Root 2 0 R\n>>\nstartxref\n9\n%%EOF\n"),                      // no size
      QByteArray("%PDF-1.4\ntrailer\n<<\n/Size 3\n>>\nstartxref\n9\n%%EOF\n"),                          // no catalogue
      QByteArray("%PDF-1.4\ntrailer\n<<\n/Size 3\n/Root 2 0 R\n/Encrypt 4 0 R\n>>\nstartxref\n9\n%%EOF\n"),  // encrypted
  };
  for (const QByteArray& c : cases) {
    // The function changes its argument in place. The copy detaches on the first write, so c stays
    // the original to compare with.
    QByteArray pdf = c;
    EXPECT_FALSE(SetPdfDocumentInfo(pdf, CreatePdfExportOptions("u"), when)) << c.toStdString();
    EXPECT_EQ(pdf, c);
  }
}
