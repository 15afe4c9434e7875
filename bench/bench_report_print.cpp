// Printing a report to a PDF file through the display screen's print job: its pages are
// rendered and painted one at a time, so a 40-page report must take at most 1.2 x the peak
// memory of a 4-page report in the same run. Each print runs in a child process of this
// program, whose peak resident memory the kernel reports when it ends (the whole process:
// Qt, the document, the page images and the PDF writer).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFolders.h"
#include "cls_GridHelper.h"
#include "cls_GridStyles.h"
#include "cls_ReportPrintJob.h"

extern char** environ;

namespace {

// A report of Pages pages, each with a heading, lines of text and a table of boxes.
QByteArray MakeReport(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  for (int p = 0; p < pages; ++p) {
    if (p > 0) writer.newPage();
    painter.drawText(QPointF(40, 50), QStringLiteral("Lifting Equipment Thorough Examination, page %1").arg(p + 1));
    for (int line = 0; line < 40; ++line) {
      painter.drawText(QPointF(40, 80 + line * 16),
                       QStringLiteral("%1. Guard %2 shows light surface corrosion; to be seen again.").arg(line + 1).arg(p));
      painter.drawRect(QRectF(420, 70 + line * 16, 120, 14));
    }
  }
  painter.end();
  return bytes;
}

// Prints a report of Pages pages into Dir; the child's work.
int PrintInChild(int pages, const std::string& dir) {
  const QByteArray bytes = MakeReport(pages);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  TGridStyles styles;
  TGridHelper helper(&styles);
  QPdfWriter writer(QString::fromStdString(dir + "/report.pdf"));
  TReportPrintJob job(helper);
  job.Document = &document;
  return job.Print(writer) && job.DocumentPages() == pages ? 0 : 1;
}

std::string gSelf;
std::map<int, double> gPeakMb;

void BM_PrintReportToPdf(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string dir = TestSupport::NewTempDir("print");
  double peak = 0;
  for (auto _ : state) {
    const std::string count = std::to_string(pages);
    char* args[] = {gSelf.data(), const_cast<char*>("--print-child"), const_cast<char*>(count.c_str()),
                    const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, gSelf.c_str(), nullptr, nullptr, args, environ) != 0) {
      state.SkipWithError("the child could not be started");
      return;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the report could not be printed");
      return;
    }
    peak = std::max(peak, usage.ru_maxrss / 1024.0);  // kilobytes on Linux
  }
  gPeakMb[pages] = peak;
  state.counters["pages"] = pages;
  state.counters["peak_rss_MB"] = peak;
  if (gPeakMb.count(4) && pages != 4) state.counters["x_of_4_pages"] = peak / gPeakMb[4];
  std::filesystem::remove_all(dir);
}

}  // namespace

// The 4-page report first: the 40-page one is compared with it.
BENCHMARK(BM_PrintReportToPdf)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--print-child") == 0) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return PrintInChild(std::atoi(argv[2]), argv[3]);
  }
  gSelf = std::filesystem::read_symlink("/proc/self/exe").string();
  TestSupport::IsolateFolders();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
