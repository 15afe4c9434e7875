// Speed of the report list screen pattern on 100,000 rows, against the grid load of the same
// reply measured in the same run (as BM_LoadGroupedSorted of bench_grid measures it):
//
//   refresh (reload of a canned reply, the focused row found again inside its group)   goal <= 1.2 x load
//   select all rows and update the menus                                              goal <= 0.1 x load
//   the "IdList" of Clear Selected over all rows                                      goal <= 0.1 x load
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "../tests/shell/grid/ReplyGenerator.h"
#include "SessionTestSupport.h"
#include "cls_GridHelper.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinJsonDataSource.h"
#include "fam_AlertScreen.h"
#include "fam_ReportListScreen.h"

namespace {

using BenchSupport::TSummaryReporter;
using BenchSupport::GridConfig;

constexpr int Rows = 100000;
// Filled by main before the benchmarks run. It must hold the reply before the first call of
// Shared(), because the TBench constructor already loads it.
std::string gReply;


// A one-list screen whose data load reads the canned reply text in place of a request.
class TBenchScreen : public TReportListScreen {
 public:
  explicit TBenchScreen(TSessionContext& session)
      : TReportListScreen(session, Descriptor(), nullptr) {
    resize(1200, 800);
    Session.GridHelper.ConfigureGrid(*ListView(0), GridConfig());
  }
  // Static, because the constructor calls it for the base class argument, before the screen object
  // exists.
  static TReportListScreenDescriptor Descriptor() {
    TReportListScreenDescriptor d;
    d.Caption = "Bench";
    d.Module = "bench";
    d.DataFunction = "BenchData";
    // "reportsList" is the same key that BM_LoadGroupedSorted passes to TakeData, so the refresh
    // and its baseline read the same array of the reply.
    d.Lists = {{"level", QStringLiteral("Bench"), "BenchView", "gridBench", "reportsList"}};
    return d;
  }
  // Parses the text afresh on each call, so a refresh pays for the parse just as the baseline load
  // does and the ratio compares like with like.
  void LoadCanned() {
    BeginDataLoad();
    TJson reply = TJson::parse(std::string_view(gReply));
    DataReply(&reply);
    EndDataLoad();
  }

 protected:
  void ReloadForRefresh() override { LoadCanned(); }
};

// Member order matters: Session is built before Screen, which takes its context, and is destroyed
// after it.
struct TBench {
  SessionTest::TTestSession Session;
  TBenchScreen Screen{Session.Context()};
  TBench() {
    Screen.show();
    Screen.LoadCanned();
  }
};

// Built on the first call, which comes from a benchmark body outside its timed loop, when main's
// QApplication already exists. It is never deleted, so no widget is torn down after the
// application has gone. The benchmarks share this one view, so expansion and selection left by one
// are met by the next.
TBench& Shared() {
  static TBench* bench = new TBench;
  return *bench;
}

void BM_LoadGroupedSorted(benchmark::State& state) {
  TBench& b = Shared();
  TcxKavlinGridTableView* view = b.Screen.ListView(0);
  for (auto _ : state) {
    view->BeginUpdate();
    TJson reply = TJson::parse(std::string_view(gReply));
    view->DataSource()->TakeData(reply, "reportsList");
    view->EndUpdate();
    view->UpdateActiveBindings();
    benchmark::DoNotOptimize(view->GridModel()->rowCount());
  }
}

void BM_RefreshKeepingAGroupedRow(benchmark::State& state) {
  TBench& b = Shared();
  TcxKavlinGridTableView* view = b.Screen.ListView(0);
  for (auto _ : state) {
    state.PauseTiming();
    view->FullCollapse();
    // With the groups collapsed, the top-level rows are the groups, so this takes the middle one:
    // of 9 groups, index 4.
    const QModelIndex group = view->GridModel()->index(view->GridModel()->rowCount() / 2, 0);
    view->ExpandRow(view->RefOf(group));
    // Row 3 is the fourth child, so the chosen group needs at least four rows for a valid index.
    const QModelIndex row = view->GridModel()->index(3, 0, group);
    view->ClearSelectedRows();
    view->SetFocusedRow(row);
    view->SelectRow(row, true);
    state.ResumeTiming();
    b.Screen.RefreshData();
    benchmark::DoNotOptimize(view->FocusedRecord());
  }
}

void BM_SelectAllAndUpdateMenus(benchmark::State& state) {
  TBench& b = Shared();
  TcxKavlinGridTableView* view = b.Screen.ListView(0);
  // The view is shared and the refresh benchmark collapses its groups, so they are opened again
  // here, untimed.
  view->FullExpand();
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass must start with nothing selected, or later passes would time selecting rows that
    // are selected already.
    view->ClearSelectedRows();
    state.ResumeTiming();
    view->selectAll();
    b.Screen.UpdateMenus();
    benchmark::DoNotOptimize(b.Screen.mnu_BatchPrint->isEnabled());
  }
  state.counters["selected"] = view->SelectedRowCount();
}

void BM_ClearSelectedIdListOfAllRows(benchmark::State& state) {
  TBench& b = Shared();
  TcxKavlinGridTableView* view = b.Screen.ListView(0);
  view->FullExpand();
  view->selectAll();
  // Declared outside the loop so the last list's size outlives it and can be reported.
  size_t ids = 0;
  for (auto _ : state) {
    TJson list = TJson::array();
    for (int64_t id : TAlertScreen::SelectedReportIds(*view)) list.push_back(id);
    ids = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["ids"] = static_cast<double>(ids);
}

// The iteration count and real-time setting become part of the reported name,
// "/iterations:5/real_time", which main uses to look up results. Change them here and there
// together.
BENCHMARK(BM_LoadGroupedSorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RefreshKeepingAGroupedRow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SelectAllAndUpdateMenus)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ClearSelectedIdListOfAllRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform when constructed. A value already set in
  // the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  gReply = GridTest::GenerateReportReply(Rows);
  std::printf("Reply: %d rows, %.1f MB of text\n", Rows, gReply.size() / 1e6);
  benchmark::Initialize(&argc, argv);
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double load = reporter.Millis["BM_LoadGroupedSorted/iterations:5/real_time"];
  const auto ratio = [&](const char* name, double goal) {
    reporter.PrintRatio(name, "/iterations:5/real_time", "load", load, goal, 36);
  };
  std::printf("\nload %.1f ms\n", load);
  // Goals are multiples of the load time: with a load of 500 ms, 1.2 allows 600 ms and 0.1 allows
  // 50 ms.
  ratio("BM_RefreshKeepingAGroupedRow", 1.2);
  ratio("BM_SelectAllAndUpdateMenus", 0.1);
  ratio("BM_ClearSelectedIdListOfAllRows", 0.1);
  return 0;
}
