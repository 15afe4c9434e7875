// Speed and memory of the Search screen's results on 100,000 rows, against a bare parse of the
// same reply text measured in the same run:
//
//   reply text to rows shown with the count (parse, rows moved into the grid, the view laid out
//   and painted, "%d Matches")                                   goal <= 1.5 x parse
//   emptying the previous rows (as a new search or report type does)   goal <= 0.1 x parse
//   (the rows' memory is then given back by the event loop, while the next request waits for
//   its reply; that part is measured on its own, with no goal)
//   peak memory of the first, above what the screen held before   goal <= 2.5 x the parsed JSON
//
// Memory is counted by this program's own operator new and delete (every allocation of the JSON
// and the grid goes through them); Qt's own malloc'd buffers are not counted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <new>
#include <string>

#include "BenchSupport.h"
#include "../tests/shell/grid/ReplyGenerator.h"
#include "SessionTestSupport.h"
#include "cls_GridHelper.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "fam_SearchScreen.h"

// ---- counting allocator ----

namespace {

using BenchSupport::GridConfig;
using BenchSupport::TSummaryReporter;

std::atomic<long long> gCurrent{0};
std::atomic<long long> gPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const long long now = gCurrent.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  gCurrent.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

constexpr int Rows = 100000;
std::string gReply;

// The Search screen whose search reads the canned reply text where the service's reply would
// come in; without search settings it asks the service nothing.
class TBenchSearch : public TSearchScreen {
 public:
  explicit TBenchSearch(TSessionContext& session) : TSearchScreen(session, nullptr) {
    resize(1200, 800);
    Session.GridHelper.ConfigureGrid(*DataView, GridConfig());
  }
  // The reply of a search, from its text to the rows on screen with their count.
  void ShowReply() {
    BeginDataLoad();
    TJson reply = TJson::parse(std::string_view(gReply));
    DataReply(&reply);
    EndDataLoad();
    DataView->viewport()->repaint();
    PanelMatchCount->repaint();
  }
  void Empty() { EmptyResults(); }
  // What the event loop does next: give back the rows' memory.
  static void RunEventLoopOnce() { QCoreApplication::sendPostedEvents(); }
};

struct TBench {
  SessionTest::TTestSession Session;
  TBenchSearch Screen{Session.Context()};
  TBench() { Screen.show(); }
};

TBench& Shared() {
  static TBench* bench = new TBench;
  return *bench;
}

// What the parsed reply holds, and the peak of a search's reply shown.
long long gParsedBytes = 0;
long long gShowPeakBytes = 0;

void BM_ParseReply(benchmark::State& state) {
  for (auto _ : state) {
    const long long before = gCurrent.load();
    TJson reply = TJson::parse(std::string_view(gReply));
    benchmark::DoNotOptimize(reply.size());
    state.PauseTiming();
    gParsedBytes = gCurrent.load() - before;
    reply = TJson();
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(gParsedBytes) / 1e6;
}

void BM_ReplyToRowsShown(benchmark::State& state) {
  TBench& b = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    b.Screen.Empty();
    TBenchSearch::RunEventLoopOnce();
    const long long start = gCurrent.load();
    gPeak = start;
    state.ResumeTiming();
    b.Screen.ShowReply();
    state.PauseTiming();
    gShowPeakBytes = gPeak.load() - start;
    state.ResumeTiming();
  }
  state.counters["rows"] = b.Screen.DataView->RecordCount();
  state.counters["peakMB"] = static_cast<double>(gShowPeakBytes) / 1e6;
}

void BM_EmptyThePreviousRows(benchmark::State& state) {
  TBench& b = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    b.Screen.ShowReply();
    state.ResumeTiming();
    b.Screen.Empty();
    benchmark::DoNotOptimize(b.Screen.DataView->RecordCount());
    state.PauseTiming();
    TBenchSearch::RunEventLoopOnce();
    state.ResumeTiming();
  }
}

void BM_FreeTheEmptiedRowsInTheEventLoop(benchmark::State& state) {
  TBench& b = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    b.Screen.ShowReply();
    b.Screen.Empty();
    state.ResumeTiming();
    TBenchSearch::RunEventLoopOnce();
  }
}

BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReplyToRowsShown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_EmptyThePreviousRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FreeTheEmptiedRowsInTheEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Freed memory stays with the process, so that no run pays for pages another run gave back.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  QApplication app(argc, argv);
  gReply = GridTest::GenerateReportReply(Rows, "searchResults");
  std::printf("Reply: %d rows, %.1f MB of text\n", Rows, gReply.size() / 1e6);
  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double parse = reporter.Millis["BM_ParseReply/iterations:5/real_time"];
  const auto ratio = [&](const char* name, double goal) {
    reporter.PrintRatio(name, "/iterations:5/real_time", "parse", parse, goal, 28);
  };
  std::printf("\nparse %.1f ms\n", parse);
  ratio("BM_ReplyToRowsShown", 1.5);
  ratio("BM_EmptyThePreviousRows", 0.1);
  const auto freed = reporter.Millis.find("BM_FreeTheEmptiedRowsInTheEventLoop/iterations:5/real_time");
  if (freed != reporter.Millis.end())
    std::printf("%-28s %8.1f ms  %.3f x parse  (in the event loop, while the next request waits)\n",
                "memory of the emptied rows", freed->second, parse > 0 ? freed->second / parse : 0.0);
  if (gParsedBytes > 0 && gShowPeakBytes > 0) {
    const double memory = static_cast<double>(gShowPeakBytes) / static_cast<double>(gParsedBytes);
    std::printf("%-28s %8.1f MB  %.3f x parsed JSON (%.1f MB)  (goal <= 2.5)  %s\n", "peak of BM_ReplyToRowsShown",
                gShowPeakBytes / 1e6, memory, gParsedBytes / 1e6, memory <= 2.5 ? "ok" : "OVER");
  }
  return 0;
}
