// Speed and memory of the grid layer on a reply of 100,000 report rows of about 20 members,
// measured against a bare parse of the same reply text in the same run.
//
//   load    reply text -> grouped, sorted model ready to show   goal <= 1.5 x parse
//   regroup / resort by another column, refilter from the filter row   goal <= 1 x parse
//   first paint and a page scroll of the view                  goal: a small fraction of parse
//   peak memory with the rows loaded                           goal <= 2.5 x the parsed JSON

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QScrollBar>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "BenchSupport.h"
#include "../tests/shell/grid/ReplyGenerator.h"
#include "cls_GridHelper.h"
#include "cls_Json.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"

// ---------------------------------------------------------------------------------------------
// Counting allocator: live and peak bytes of everything allocated with new.

namespace {

using BenchSupport::TSummaryReporter;
using BenchSupport::GridConfig;
std::atomic<long long> gLive{0}, gPeak{0};

void* Counted(void* p) {
  if (!p) throw std::bad_alloc();
  const long long now = gLive.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new(size_t n, std::align_val_t a) {
  return Counted(std::aligned_alloc(static_cast<size_t>(a), (n + static_cast<size_t>(a) - 1) / static_cast<size_t>(a) * static_cast<size_t>(a)));
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }

// ---------------------------------------------------------------------------------------------
// The grid under test.

namespace {

constexpr int Rows = 100000;
std::string gReply;


struct TGrid {
  TGridStyles Styles;
  TGridHelper Helper{&Styles};
  TcxKavlinGrid Grid;
  TcxKavlinGridTableView* View = nullptr;
  TKavlinJsonDataSource* Source = nullptr;

  explicit TGrid(const TJson& config) {
    Grid.resize(1200, 800);
    TcxKavlinGridLevel* level = Grid.AddLevel("level");
    TDesignedTableView design;
    design.Name = "BenchView";
    ConvertToKavlinGridView(&Grid, level, design, View, nullptr);
    Source = new TKavlinJsonDataSource();
    Source->SetKeyPath("reportGuid");
    View->SetDataSource(Source);
    View->SetKeyFields("reportGuid");
    Helper.SetCommonEvents(*View);
    Helper.ConfigureGrid(*View, config);
  }
  // What a screen does with a reply: parse, take the list, build the rows.
  void Load(std::string_view text) {
    TJson reply = TJson::parse(text);
    View->BeginUpdate();
    Source->TakeData(reply, "reportsList");
    View->EndUpdate();
    View->UpdateActiveBindings();
  }
  TcxKavlinGridColumn& Col(const char* path) { return *View->GetColumnByBinding(path); }
};

TGrid& Shared() {
  static TGrid* grid = [] {
    auto* g = new TGrid(GridConfig());
    g->Load(gReply);
    g->Grid.show();
    return g;
  }();
  return *grid;
}

// ---------------------------------------------------------------------------------------------

// Freeing what a run made is left out of the timing, here and in the load.
void BM_BareParse(benchmark::State& state) {
  for (auto _ : state) {
    TJson parsed = TJson::parse(std::string_view(gReply));
    benchmark::DoNotOptimize(parsed);
    state.PauseTiming();
    parsed = TJson();
    state.ResumeTiming();
  }
}

void BM_LoadGroupedSorted(benchmark::State& state) {
  TGrid grid(GridConfig());
  for (auto _ : state) {
    grid.Load(gReply);
    benchmark::DoNotOptimize(grid.View->GridModel()->rowCount());
    state.PauseTiming();
    grid.Source->Clear();
    state.ResumeTiming();
  }
  grid.Load(gReply);
  state.counters["groups"] = grid.View->GridModel()->rowCount();
}

// The same pair with the freeing in: a parse whose result is dropped, and a reload that
// replaces rows already shown (both the old and the new rows live while the new are built).
void BM_BareParseAndFree(benchmark::State& state) {
  for (auto _ : state) {
    TJson parsed = TJson::parse(std::string_view(gReply));
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_ReloadReplacingRows(benchmark::State& state) {
  TGrid grid(GridConfig());
  grid.Load(gReply);
  for (auto _ : state) {
    grid.Load(gReply);
    benchmark::DoNotOptimize(grid.View->GridModel()->rowCount());
  }
}

// Each iteration groups by a column whose keys have not been built yet.
void BM_RegroupByAnotherColumn(benchmark::State& state) {
  TGrid& grid = Shared();
  const char* columns[] = {"engineer", "status", "client", "policy", "location", "asset"};
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    grid.View->SetColumnGroupIndex(grid.Col("site"), -1);
    grid.Load(gReply);  // a fresh load: no keys but those of the layout
    state.ResumeTiming();
    grid.View->SetColumnGroupIndex(grid.Col(columns[i++ % 6]), 0);
    benchmark::DoNotOptimize(grid.View->GridModel()->rowCount());
    state.PauseTiming();
    grid.View->SetColumnGroupIndex(grid.Col(columns[(i - 1) % 6]), -1);
    grid.View->SetColumnGroupIndex(grid.Col("site"), 0);
    state.ResumeTiming();
  }
}

void BM_ResortByAnotherColumn(benchmark::State& state) {
  TGrid& grid = Shared();
  const char* columns[] = {"description", "serial", "location", "reportGuid", "policy", "notes"};
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    grid.Load(gReply);
    state.ResumeTiming();
    grid.View->SetColumnSortOrder(grid.Col(columns[i++ % 6]), TSortOrder::soDescending, false);
    benchmark::DoNotOptimize(grid.View->GridModel()->rowCount());
  }
  grid.View->SetColumnSortOrder(grid.Col("item"), TSortOrder::soAscending, false);
}

// Typing "Smi" into the filter row of a column, one key at a time, then clearing it.
void BM_RefilterFromFilterRow(benchmark::State& state) {
  TGrid& grid = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    grid.Load(gReply);
    state.ResumeTiming();
    TcxKavlinGridColumn& c = grid.Col("engineer");
    grid.View->SetFilterRowValue(c, "S%");
    grid.View->SetFilterRowValue(c, "Sm%");
    grid.View->SetFilterRowValue(c, "Smi%");
    benchmark::DoNotOptimize(grid.View->FilteredRecordCount());
    grid.View->SetFilterRowValue(c, "");
  }
  state.counters["steps"] = 4;
}

void BM_FirstPaintFlat(benchmark::State& state) {
  TJson config = GridConfig();
  config.erase("groupFields");
  TGrid grid(config);
  grid.Grid.show();
  for (auto _ : state) {
    state.PauseTiming();
    grid.Load(gReply);
    state.ResumeTiming();
    benchmark::DoNotOptimize(grid.Grid.grab());
  }
}

void BM_FirstPaintGroupedExpanded(benchmark::State& state) {
  TGrid& grid = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    grid.Load(gReply);
    state.ResumeTiming();
    grid.View->FullExpand();
    benchmark::DoNotOptimize(grid.Grid.grab());
  }
}

void BM_PageScroll(benchmark::State& state) {
  TGrid& grid = Shared();
  grid.View->FullExpand();
  grid.Grid.grab();
  QScrollBar* bar = grid.View->verticalScrollBar();
  bar->setValue(bar->maximum() / 3);
  grid.Grid.grab();
  for (auto _ : state) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    benchmark::DoNotOptimize(grid.Grid.grab());
  }
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadGroupedSorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_BareParseAndFree)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReloadReplacingRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RegroupByAnotherColumn)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_ResortByAnotherColumn)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_RefilterFromFilterRow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FirstPaintFlat)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FirstPaintGroupedExpanded)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Collects each benchmark's time per iteration for the summary.

struct TMemory {
  long long ParsedJson = 0;   // the reply parsed, nothing else
  long long PeakLoading = 0;  // the peak while parsing and building the grouped, sorted view
  long long Loaded = 0;       // after the load
  long long HeapLoaded = 0;   // every heap byte in use after load, open groups and paint (malloc included)
  long long PeakReloading = 0;  // a second load while the first rows are still shown
  long long HeapBase = 0;
};

TMemory MeasureMemory() {
  TMemory m;
  {
    const long long before = gLive.load();
    TJson parsed = TJson::parse(gReply);
    m.ParsedJson = gLive.load() - before;
  }
  TGrid grid(GridConfig());
  grid.Grid.show();
  grid.Grid.grab();
  m.HeapBase = static_cast<long long>(mallinfo2().uordblks);
  const long long base = gLive.load();
  gPeak.store(base);
  grid.Load(gReply);
  m.PeakLoading = gPeak.load() - base;
  m.Loaded = gLive.load() - base;
  grid.View->FullExpand();
  grid.Grid.grab();
  m.HeapLoaded = static_cast<long long>(mallinfo2().uordblks) - m.HeapBase;
  gPeak.store(gLive.load());
  grid.Load(gReply);
  m.PeakReloading = gPeak.load() - base;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  gReply = GridTest::GenerateReportReply(Rows);
  std::printf("Reply: %d rows, %.1f MB of text\n", Rows, gReply.size() / 1e6);

  const TMemory memory = MeasureMemory();

  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double parse = reporter.Millis["BM_BareParse/iterations:5/real_time"];
  auto ratio = [&](const char* name) {
    for (const auto& [key, ms] : reporter.Millis)
      if (key.rfind(name, 0) == 0 && key.size() > std::string(name).size() && key[std::string(name).size()] == '/')
        return std::make_pair(ms, parse > 0 ? ms / parse : 0.0);
    return std::make_pair(0.0, 0.0);
  };
  std::printf("\nAgainst the bare parse (%.1f ms):\n", parse);
  struct Goal {
    const char* name;
    const char* what;
    double goal;
  };
  const double parseAndFree = ratio("BM_BareParseAndFree").first;
  const double reload = ratio("BM_ReloadReplacingRows").first;
  std::printf("  %-34s %9.1f ms  %6.3f x parse and free (%.1f ms)\n", "reload replacing 100,000 rows", reload,
              parseAndFree > 0 ? reload / parseAndFree : 0.0, parseAndFree);
  const Goal goals[] = {{"BM_LoadGroupedSorted", "reply -> grouped, sorted model", 1.5},
                        {"BM_RegroupByAnotherColumn", "regroup by another column", 1.0},
                        {"BM_ResortByAnotherColumn", "resort by another column", 1.0},
                        {"BM_RefilterFromFilterRow", "filter row, 4 refilters", 1.0},
                        {"BM_FirstPaintFlat", "first paint, 100,000 flat rows", 0.1},
                        {"BM_FirstPaintGroupedExpanded", "open all groups + first paint", 0.1},
                        {"BM_PageScroll", "page scroll + paint", 0.1}};
  bool ok = true;
  for (const Goal& g : goals) {
    const auto [ms, r] = ratio(g.name);
    const bool met = r <= g.goal;
    ok = ok && met;
    std::printf("  %-34s %9.1f ms  %6.3f x parse  (goal <= %.1f x) %s\n", g.what, ms, r, g.goal, met ? "ok" : "MISSED");
  }
  const double peak = memory.ParsedJson ? static_cast<double>(memory.PeakLoading) / memory.ParsedJson : 0;
  std::printf("\nMemory (bytes allocated with new):\n");
  std::printf("  parsed JSON alone                  %8.1f MB\n", memory.ParsedJson / 1e6);
  std::printf("  peak while loading                 %8.1f MB  %5.2f x parsed  (goal <= 2.5 x) %s\n", memory.PeakLoading / 1e6,
              peak, peak <= 2.5 ? "ok" : "MISSED");
  std::printf("  held after loading                 %8.1f MB  %5.2f x parsed\n", memory.Loaded / 1e6,
              memory.ParsedJson ? static_cast<double>(memory.Loaded) / memory.ParsedJson : 0);
  std::printf("  whole heap after load, open, paint %8.1f MB  %5.2f x parsed\n", memory.HeapLoaded / 1e6,
              memory.ParsedJson ? static_cast<double>(memory.HeapLoaded) / memory.ParsedJson : 0);
  std::printf("  peak while reloading over the rows  %8.1f MB  %5.2f x parsed\n", memory.PeakReloading / 1e6,
              memory.ParsedJson ? static_cast<double>(memory.PeakReloading) / memory.ParsedJson : 0);
  ok = ok && peak <= 2.5;
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
