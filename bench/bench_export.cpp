// List export speed and memory on 100,000 rows x 15 columns: XLSX and CSV export against
// libxlsxwriter's constant-memory mode writing the same cells alone, and the heap an export
// adds while it runs (sampled every 1,000 rows) against the heap the loaded grid holds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <xlsxwriter.h>

#include "TestFolders.h"
#include "cls_GridExport.h"
#include "cls_Json.h"
#include "cls_KavlinGridViewData.h"

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 15;

size_t HeapInUse() { return mallinfo2().uordblks; }

struct TLoadedGrid {
  TKavlinJsonDataSource source;
  TcxKavlinGridViewData data;
  size_t heap = 0;
  TLoadedGrid() {
    const size_t before = HeapInUse();
    for (int c = 0; c < Cols; ++c) {
      TcxKavlinGridColumn& col = data.CreateColumn();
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
        if (c % 3 == 1) row["f" + std::to_string(c)] = r * 7 + c;
        else row["f" + std::to_string(c)] = "Text " + std::to_string(r % 977) + " of column " + std::to_string(c);
      }
      rows.push_back(std::move(row));
    }
    data.SetDataSource(&source);
    source.TakeData(reply, "rows");
    data.Refresh();
    heap = HeapInUse() - before;
  }
};

TLoadedGrid& Grid() {
  static TLoadedGrid grid;
  return grid;
}

std::string Target(const char* name) {
  static const std::string dir = TestSupport::NewTempDir("bench");
  return dir + "/" + name;
}

void BM_XlsxWriterAlone(benchmark::State& state) {
  TLoadedGrid& g = Grid();
  // The cells as the export writes them, made beforehand so only the writing is timed.
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(Rows) * Cols);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) texts.push_back(g.data.DisplayText(r, *g.data.Column(c)));
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(Target("alone.xlsx").c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < Cols; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), "Field", nullptr);
    size_t i = 0;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c, ++i) {
        if (c % 3 == 1) worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), r * 7.0 + c, nullptr);
        else worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), texts[i].c_str(), nullptr);
      }
    workbook_close(book);
  }
}

void Export(benchmark::State& state, TGridExportFormat format, const char* name) {
  TLoadedGrid& g = Grid();
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    TGridExportLayout layout(g.data, gemHeadings, false, nullptr);
    std::unique_ptr<IGridExportWriter> writer = CreateGridExportWriter(format, Target(name));
    writer->Begin(layout);
    int n = 0;
    layout.Walk([&](int level, const std::string& text) { writer->GroupRow(level, text); },
                [&](int record, int level) {
                  writer->DataRow(record, level);
                  if (++n % 1000 == 0) peak = std::max(peak, HeapInUse() > before ? HeapInUse() - before : 0);
                });
    writer->End();
  }
  state.counters["grid_heap_MB"] = static_cast<double>(g.heap) / 1e6;
  state.counters["peak_growth_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["growth_pct"] = 100.0 * static_cast<double>(peak) / static_cast<double>(g.heap);
}

void BM_ExportXlsx(benchmark::State& state) { Export(state, gefXLSX, "list.xlsx"); }
void BM_ExportCsv(benchmark::State& state) { Export(state, gefCSV, "list.csv"); }
void BM_ExportHtml(benchmark::State& state) { Export(state, gefHTML, "list.html"); }
void BM_ExportXml(benchmark::State& state) { Export(state, gefXML, "list.xml"); }

}  // namespace

BENCHMARK(BM_XlsxWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  TestSupport::IsolateFolders();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
