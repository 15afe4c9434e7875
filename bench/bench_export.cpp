// List export speed and memory on 100,000 rows x 15 columns: XLSX and CSV export against
// libxlsxwriter's constant-memory mode writing the same cells alone, and the heap an export
// adds while it runs (sampled every 1,000 rows) against the heap the loaded grid holds.
// Also the PDF of a grouped list through the print renderer at 10,000 and 100,000 rows: the
// time must grow with the rows, 100,000 at most 12 x the time of 10,000.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <map>

#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <xlsxwriter.h>

#include "../tests/shell/grid/ReplyGenerator.h"
#include "TestFolders.h"
#include "cls_GridHelper.h"
#include "cls_GridReportLink.h"
#include "cls_KavlinGrid.h"
#include "cls_GridExport.h"
#include "cls_Json.h"
#include "cls_KavlinGridViewData.h"

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 15;

// The bytes malloc counts as in use, not the resident size of the process. Callers compare two
// readings, so what was allocated earlier cancels out.
size_t HeapInUse() { return mallinfo2().uordblks; }

// The shared test data: columns first, then the rows as JSON, then the source handed to the view
// data. The source is declared before the data that points to it, so it is destroyed after it.
struct TLoadedGrid {
  TKavlinJsonDataSource source;
  TcxKavlinGridViewData data;
  size_t heap = 0;
  TLoadedGrid() {
    const size_t before = HeapInUse();
    for (int c = 0; c < Cols; ++c) {
      TcxKavlinGridColumn& col = data.CreateColumn();
      // Columns 1, 4, 7, 10 and 13 are integers and the other ten are text. The row loop below and
      // BM_XlsxWriterAlone repeat this test, so the three must change together.
      const bool number = c % 3 == 1;
      col.SetBinding(std::make_unique<TKavlinJsonBinding>("f" + std::to_string(c),
                                                          number ? TFieldType::ftInteger : TFieldType::ftString));
      col.ValueType = number ? TValueType::vtInteger : TValueType::vtString;
      col.Caption = "Field " + std::to_string(c);
    }
    TJson reply = TJson::object();
    TJson& rows = reply["rows"] = TJson::array();
    for (int r = 0; r < Rows; ++r) {
      TJson row = TJson::object();
      for (int c = 0; c < Cols; ++c) {
        // Row 2, column 4 holds 2 * 7 + 4 = 18. Text cells repeat every 977 rows, so each text
        // column has 977 different values.
        if (c % 3 == 1) row["f" + std::to_string(c)] = r * 7 + c;
        else row["f" + std::to_string(c)] = "Text " + std::to_string(r % 977) + " of column " + std::to_string(c);
      }
      rows.push_back(std::move(row));
    }
    data.SetDataSource(&source);
    source.TakeData(reply, "rows");
    data.Refresh();
    // Read while reply is still in scope, so whatever TakeData leaves in it counts towards the
    // figure.
    heap = HeapInUse() - before;
  }
};

// Built on the first call and shared from then on, so a run that filters out these benchmarks does
// not pay for the load. Callers fetch it before their timed loop.
TLoadedGrid& Grid() {
  static TLoadedGrid grid;
  return grid;
}

// The folder is made once per process, so repeated rounds with the same name write to the same
// path.
std::string Target(const char* name) {
  static const std::string dir = TestSupport::NewTempDir("bench");
  return dir + "/" + name;
}

void BM_XlsxWriterAlone(benchmark::State& state) {
  TLoadedGrid& g = Grid();
  // The cells as the export writes them, made beforehand so only the writing is timed.
  std::vector<std::string> texts;
  // Room for 1,500,000 texts, stored row by row; the writing loop must read them in that same
  // order.
  texts.reserve(static_cast<size_t>(Rows) * Cols);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) texts.push_back(g.data.DisplayText(r, *g.data.Column(c)));
  for (auto _ : state) {
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory, so cells have to be written
    // in row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(Target("alone.xlsx").c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < Cols; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), "Field", nullptr);
    // Steps on for number cells too, so it stays at r * 15 + c: row 2, column 4 reads entry 34.
    size_t i = 0;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c, ++i) {
        // The number is worked out again with the formula the grid was filled with. Sheet row 0
        // holds the headings, hence r + 1.
        if (c % 3 == 1) worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), r * 7.0 + c, nullptr);
        else worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), texts[i].c_str(), nullptr);
      }
    // Finishes the file and frees the workbook, so it belongs inside the timing.
    workbook_close(book);
  }
}

// The common body of the four format benchmarks. Each round takes a new layout and a new writer,
// and Walk drives the writer through one callback for group rows and one for data rows.
void Export(benchmark::State& state, TGridExportFormat format, const char* name) {
  TLoadedGrid& g = Grid();
  size_t peak = 0;
  for (auto _ : state) {
    // Read before the layout is built, so the layout's own memory counts as growth.
    const size_t before = HeapInUse();
    TGridExportLayout layout(g.data, gemHeadings, false, nullptr);
    std::unique_ptr<IGridExportWriter> writer = CreateGridExportWriter(format, Target(name));
    writer->Begin(layout);
    int n = 0;
    layout.Walk([&](int level, const std::string& text) { writer->GroupRow(level, text); },
                [&](int record, int level) {
                  writer->DataRow(record, level);
                  // HeapInUse is unsigned, so a heap smaller than at the start would wrap to a
                  // huge number; the comparison turns that case into 0. The peak is kept across
                  // all rounds.
                  if (++n % 1000 == 0) peak = std::max(peak, HeapInUse() > before ? HeapInUse() - before : 0);
                });
    writer->End();
  }
  state.counters["grid_heap_MB"] = static_cast<double>(g.heap) / 1e6;
  state.counters["peak_growth_MB"] = static_cast<double>(peak) / 1e6;
  // The largest growth as a share of the loaded grid: 5 MB on top of a 100 MB grid shows as 5.
  state.counters["growth_pct"] = 100.0 * static_cast<double>(peak) / static_cast<double>(g.heap);
}

void BM_ExportXlsx(benchmark::State& state) { Export(state, gefXLSX, "list.xlsx"); }
void BM_ExportCsv(benchmark::State& state) { Export(state, gefCSV, "list.csv"); }
void BM_ExportHtml(benchmark::State& state) { Export(state, gefHTML, "list.html"); }
void BM_ExportXml(benchmark::State& state) { Export(state, gefXML, "list.xml"); }

// ---- PDF of a grouped list ----

TJson PrintConfig() {
  // The site is a group field and not a list field, so it appears as group rows. The reportGuid is
  // available without being listed, and TPrintedGrid uses it as the key.
  return TJson::parse(R"({"availableFields":[
    {"fieldTitle":"Report","sqlDataType":"Text","jsonBinding":"reportGuid"},
    {"fieldTitle":"Id","sqlDataType":"Integer","jsonBinding":"reportId"},
    {"fieldTitle":"Site","sqlDataType":"Text","jsonBinding":"site"},
    {"fieldTitle":"Item","sqlDataType":"Text","jsonBinding":"item"},
    {"fieldTitle":"Due","sqlDataType":"DateTime","jsonBinding":"due"},
    {"fieldTitle":"Engineer","sqlDataType":"Text","jsonBinding":"engineer"},
    {"fieldTitle":"Status","sqlDataType":"Text","jsonBinding":"status"},
    {"fieldTitle":"Cost","sqlDataType":"Decimal","jsonBinding":"cost"},
    {"fieldTitle":"Description","sqlDataType":"Memo","jsonBinding":"description"}],
    "groupFields":[{"jsonBinding":"site","sortOrder":"Ascending"}],
    "listFields":[{"jsonBinding":"reportId"},{"jsonBinding":"item","sortOrder":"Ascending"},{"jsonBinding":"due"},
                  {"jsonBinding":"engineer"},{"jsonBinding":"status"},{"jsonBinding":"cost"},{"jsonBinding":"description"}]})");
}

// A list screen's grid grouped by site, every group open.
struct TPrintedGrid {
  // The order of the members matters: Helper takes the address of Styles, and Grid is destroyed
  // before both of them.
  TGridStyles Styles;
  TGridHelper Helper{&Styles};
  TcxKavlinGrid Grid;
  TcxKavlinGridTableView* View = nullptr;
  explicit TPrintedGrid(int rows) {
    Grid.resize(1200, 800);
    TcxKavlinGridLevel* level = Grid.AddLevel("level");
    TDesignedTableView design;
    design.Name = "PrintView";
    ConvertToKavlinGridView(&Grid, level, design, View, nullptr);
    auto* source = new TKavlinJsonDataSource();
    source->SetKeyPath("reportGuid");
    View->SetDataSource(source);
    View->SetKeyFields("reportGuid");
    Helper.SetCommonEvents(*View);
    Helper.ConfigureGrid(*View, PrintConfig());
    TJson reply = TJson::parse(GridTest::GenerateReportReply(rows));
    // The rows are replaced within one update bracket; the bindings are refreshed and the groups
    // opened only after it has closed.
    View->BeginUpdate();
    source->TakeData(reply, "reportsList");
    View->EndUpdate();
    View->UpdateActiveBindings();
    View->expandAll();
  }
};

// Freed before the application object goes.
std::map<int, std::unique_ptr<TPrintedGrid>> gPrintedGrids;

// One grid per row count, built on first use, so both PDF benchmarks share it. If building throws,
// the entry stays null and the next call tries again.
TPrintedGrid& PrintedGrid(int rows) {
  auto& g = gPrintedGrids[rows];
  if (!g) g = std::make_unique<TPrintedGrid>(rows);
  return *g;
}

// The view as it is on screen.
void BM_PdfOfView(benchmark::State& state) {
  // Fetched before the loop, so generating and loading the rows is not part of the PDF time.
  TPrintedGrid& g = PrintedGrid(static_cast<int>(state.range(0)));
  TGridReportLink link(g.Helper);
  link.Component = g.View;
  link.ReportTitle = "Reports";
  link.Author = "bench";
  for (auto _ : state)
    if (!link.ExportToPDF(QString::fromStdString(Target("view.pdf")))) state.SkipWithError("no PDF");
  state.counters["pages"] = link.PageCount();
  // The row count is multiplied by the rounds and divided by the time: 10,000 rows in 2 seconds
  // show as 5,000.
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// The PDF a flattened list export writes: the export's layout, the grouped column as a column.
void BM_PdfOfFlattenedList(benchmark::State& state) {
  TPrintedGrid& g = PrintedGrid(static_cast<int>(state.range(0)));
  TGridReportLink link(g.Helper);
  link.Component = g.View;
  link.ReportTitle = "Reports";
  link.Author = "bench";
  for (auto _ : state) {
    // Taking the layout is part of a flattened export, so it is timed. The link holds only a plain
    // pointer and the layout is freed at the end of the round, so the pointer is set again each
    // time.
    const std::unique_ptr<TGridExportLayout> layout = TGridHelper::TakeExportLayout(*g.View, gemFlatten, false);
    link.Layout = layout.get();
    if (!link.ExportToPDF(QString::fromStdString(Target("flat.pdf")))) state.SkipWithError("no PDF");
  }
  state.counters["pages"] = link.PageCount();
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time is used so that waiting for the disk counts as well as processor time.
BENCHMARK(BM_PdfOfFlattenedList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfOfView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_XlsxWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A global map would otherwise be destroyed after main returns, when app is already gone, and
  // its grids are widgets.
  gPrintedGrids.clear();
  return 0;
}
