// The PDF page view on reports of 4, 40 and 200 pages: opening one and painting what is in view
// should hardly grow with the pages (only visible pages are rendered), and reading through the
// whole report page by page holds no more than the page cache, whatever the length.
#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <map>

#include "cls_PdfPageView.h"

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

// A report of this many A4 pages, each with a title and fifty lines of defect text.
const QByteArray& Report(int Pages) {
  static std::map<int, QByteArray> made;
  QByteArray& bytes = made[Pages];
  if (!bytes.isEmpty()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  for (int p = 0; p < Pages; ++p) {
    if (p > 0) writer.newPage();
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(QPointF(50, 60), QStringLiteral("Inspection report, page %1 of %2").arg(p + 1).arg(Pages));
    font.setPointSize(9);
    painter.setFont(font);
    for (int line = 0; line < 50; ++line)
      painter.drawText(QPointF(50, 100 + line * 14),
                       QStringLiteral("Defect %1.%2: guard rail corroded at the lower fixing, replace before use")
                           .arg(p + 1)
                           .arg(line + 1));
    painter.drawRect(QRectF(40, 40, 515, 760));
  }
  painter.end();
  return bytes;
}

void BM_OpenAndPaint(benchmark::State& State) {
  const QByteArray& bytes = Report(static_cast<int>(State.range(0)));
  TPdfPageView view;
  view.resize(900, 1000);
  view.show();
  view.FitWidth();
  for (auto _ : State) {
    view.LoadFromBytes(bytes);
    view.viewport()->grab();
  }
  State.counters["pages"] = static_cast<double>(State.range(0));
}
BENCHMARK(BM_OpenAndPaint)->Arg(4)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every page in turn, as a reader paging down; the heap the view holds at the end.
void BM_ReadThrough(benchmark::State& State) {
  const int pages = static_cast<int>(State.range(0));
  const QByteArray& bytes = Report(pages);
  size_t held = 0;
  double millis = 0;
  for (auto _ : State) {
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    {
      TPdfPageView view;
      view.resize(900, 1000);
      view.show();
      view.LoadFromBytes(bytes);
      view.FitWidth();
      for (int p = 0; p < pages; ++p) {
        view.GoToPage(p);
        view.viewport()->grab();
      }
      held = HeapInUse() - before;
    }
    millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  State.counters["pages"] = pages;
  State.counters["held_MB"] = static_cast<double>(held) / 1e6;
  State.counters["ms_per_page"] = millis / pages;
}
BENCHMARK(BM_ReadThrough)->Arg(4)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
