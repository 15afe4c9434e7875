// Speed of the criteria model's forms, each against the bare library work on the same data in
// the same run:
//
//   SaveAsJson + dump          goal <= 2 x a bare dump of the same TJson
//   parse + LoadFromJsonObject goal <= 2 x a bare TJson::parse of the same text
//   SaveToXMLString            goal <= 2 x pugixml's bare save of the same document
//   LoadFromXMLString          goal <= 2 x pugixml's bare load of the same text
//   AsSQL                      goal <= the JSON encode
//
// on a wide tree (groups of criteria, a third of them with two or-values; 2,000 criteria in
// 100 groups at the largest size) and a deep one (groups nested to the cap). The wide cases
// run at three sizes so the fitted complexity shows nothing grows faster than the criteria.
//
// Two more cases show where the JSON encode's time goes: building and freeing the TJson alone
// (JsonBuildOnly), and the library's own copy and free of the same finished TJson (JsonBareCopy),
// which is as few allocations as that tree can be made with.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "cls_Json.h"
#include "cls_SearchCriteriaList.h"

namespace {

void FillCriteria(TSearchCriteriaObj& c, int i) {
  static const TKavlinSearchType types[] = {KavlinSearchText, KavlinSearchNumeric, KavlinSearchDate,
                                            KavlinSearchCheck, KavlinSearchFrequency, KavlinSearchPickList};
  c.SearchType = types[i % 6];
  c.PrimaryField = "r.field" + std::to_string(i % 40);
  switch (c.SearchType) {
    case KavlinSearchText:
    case KavlinSearchPickList:
      c.OperationType = sotContains;
      c.Criteria1 = TSearchValue::FromText("O'Neil " + std::to_string(i));
      break;
    case KavlinSearchDate:
      c.OperationType = sotIsBetween;
      c.Criteria1 = TSearchValue::FromDateTime(45000.0 + i % 300);
      c.Criteria2 = TSearchValue::FromText("+1 M");
      break;
    case KavlinSearchCheck:
      c.OperationType = sotIsExactly;
      c.CheckBitPos = i % 32 + 1;
      c.Criteria1 = TSearchValue::FromBoolean(i % 2 == 0);
      break;
    default:
      c.OperationType = sotIsBetween;
      c.Criteria1 = TSearchValue::FromText(std::to_string(i));
      c.Criteria2 = TSearchValue::FromText(std::to_string(i + 10));
      break;
  }
  if (i % 3 == 0 && c.SearchType != KavlinSearchCheck) {
    for (int k = 0; k < 2; ++k) {
      TSearchCriteriaOrObj* alt = c.NewOrItem();
      alt->Criteria1 = c.Criteria1;
      alt->Criteria2 = c.Criteria2;
    }
  }
}

// criteria / 20 groups of 20 criteria each.
void FillWide(TSearchCriteriaList& list, int criteria) {
  int i = 0;
  for (int g = 0; g < criteria / 20; ++g) {
    TSearchGroupObj* group = list.NewSearchGroup();
    for (int k = 0; k < 20; ++k) FillCriteria(*group->NewCriteria(), i++);
  }
}

// One chain of groups nested to the cap, 60 criteria at each level.
void FillDeep(TSearchCriteriaList& list) {
  TSearchGroupObj* group = list.NewSearchGroup();
  int i = 0;
  for (int level = 1; level <= MaxSearchGroupDepth; ++level) {
    for (int k = 0; k < 60; ++k) FillCriteria(*group->NewCriteria(), i++);
    if (level < MaxSearchGroupDepth) group = group->NewSearchGroup();
  }
}

void Fill(TSearchCriteriaList& list, const benchmark::State& state) {
  if (state.range(0) == 0)
    FillDeep(list);
  else
    FillWide(list, static_cast<int>(state.range(0)));
}

void Fields(TSearchFieldList& fields) {
  for (int i = 0; i < 40; ++i) fields.NewField()->FieldName = "r.field" + std::to_string(i);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(500)->Arg(1000)->Arg(2000)->Arg(0)->Unit(benchmark::kMicrosecond);
}

void BM_JsonEncode(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  for (auto _ : state) benchmark::DoNotOptimize(list.SaveAsJson().dump());
}
void BM_JsonBuildOnly(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  for (auto _ : state) benchmark::DoNotOptimize(list.SaveAsJson());
}
void BM_JsonBareCopy(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const TJson json = list.SaveAsJson();
  for (auto _ : state) benchmark::DoNotOptimize(TJson(json));
}
void BM_JsonBareDump(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const TJson json = list.SaveAsJson();
  for (auto _ : state) benchmark::DoNotOptimize(json.dump());
}
void BM_JsonDecode(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const std::string text = list.SaveAsJson().dump();
  for (auto _ : state) {
    TSearchCriteriaList back;
    const TJson json = TJson::parse(text);
    back.LoadFromJsonObject(&json);
    benchmark::DoNotOptimize(back.Count());
  }
}
void BM_JsonBareParse(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const std::string text = list.SaveAsJson().dump();
  for (auto _ : state) benchmark::DoNotOptimize(TJson::parse(text));
}
void BM_XmlSave(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  for (auto _ : state) benchmark::DoNotOptimize(list.SaveToXMLString());
}
void BM_XmlBareSave(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  pugi::xml_document doc;
  const std::string text = list.SaveToXMLString();
  doc.load_buffer(text.data(), text.size());
  struct TWriter : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
  };
  for (auto _ : state) {
    TWriter writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    benchmark::DoNotOptimize(writer.Text);
  }
}
void BM_XmlLoad(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const std::string text = list.SaveToXMLString();
  for (auto _ : state) {
    TSearchCriteriaList back;
    back.LoadFromXMLString(text);
    benchmark::DoNotOptimize(back.Count());
  }
}
void BM_XmlBareLoad(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  const std::string text = list.SaveToXMLString();
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
  }
}
void BM_AsSQL(benchmark::State& state) {
  TSearchCriteriaList list;
  Fill(list, state);
  list.Today = [] { return 45322.0; };
  TSearchFieldList fields;
  Fields(fields);
  if (list.AsSQL(fields).empty()) state.SkipWithError("no SQL text");
  for (auto _ : state) benchmark::DoNotOptimize(list.AsSQL(fields));
}

}  // namespace

BENCHMARK(BM_JsonEncode)->Apply(Sizes);
BENCHMARK(BM_JsonBuildOnly)->Apply(Sizes);
BENCHMARK(BM_JsonBareCopy)->Apply(Sizes);
BENCHMARK(BM_JsonBareDump)->Apply(Sizes);
BENCHMARK(BM_JsonDecode)->Apply(Sizes);
BENCHMARK(BM_JsonBareParse)->Apply(Sizes);
BENCHMARK(BM_XmlSave)->Apply(Sizes);
BENCHMARK(BM_XmlBareSave)->Apply(Sizes);
BENCHMARK(BM_XmlLoad)->Apply(Sizes);
BENCHMARK(BM_XmlBareLoad)->Apply(Sizes);
BENCHMARK(BM_AsSQL)->Apply(Sizes);

// The C library's allocator hands freed memory at the top of its heap back to the system and
// moves its thresholds for that as it meets larger blocks, so whether a case pays page faults on
// every iteration depended on which cases ran before it (the model's ran first, on a fresh
// heap) and on the free memory of the moment; on a virtual machine those faults cost more than
// the work measured. Fixed thresholds put every case, the bare library's included, on the same
// footing.
static void SettleHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SettleHeap();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
