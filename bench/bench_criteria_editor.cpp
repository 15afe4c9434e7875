// Speed of the criteria editor offscreen, each against a baseline in the same run:
//
//   LoadStoredFilter/200    goal <= 12 x LoadStoredFilter/20 (no re-arranging of every row per
//                           added row)
//   LoadStoredFilter/200    goal <= 6 x BareComboBoxes/200 (200 QComboBoxes of the same 60 titles)
//   CategoryRefill/200      goal <= LoadStoredFilter/200
//
// The stored filter: 20 criteria per 2 groups or 200 in 20 groups, over 60 fields, a third of the
// criteria with two or-values. A load replaces the previous frames, as a host's reload does.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <cstdlib>
#include <memory>
#include <string>

#include "cls_SearchCriteriaList.h"
#include "frame_SearchEntry.h"

namespace {

// Sixty is a multiple of the four search types and shares no factor with 7. So the type cycle fits
// the field list exactly, and the title formula gives each field a different title.
constexpr int kFields = 60;

TKavlinSearchType FieldType(int i) {
  static const TKavlinSearchType types[] = {KavlinSearchText, KavlinSearchNumeric, KavlinSearchDate, KavlinSearchCheck};
  return types[i % 4];
}

// The salt moves only the titles; names and types stay the same, so stored criteria still match
// their fields. Field 1 is "Field title 7" with salt 0 and "Field title 8" with salt 1.
void FillFields(TSearchFieldList& fields, int salt) {
  fields.BeginUpdate();
  fields.Clear();
  for (int i = 0; i < kFields; ++i) {
    TSearchFieldObject* f = fields.NewField();
    f->FieldName = "r.field" + std::to_string(i);
    f->FieldTitle = "Field title " + std::to_string((i * 7 + salt) % kFields);
    f->SetSearchType(FieldType(i));
  }
  fields.EndUpdate();
}

std::string StoredFilter(int criteria) {
  TSearchCriteriaList list;
  // Whole groups of ten only: 200 gives 20 groups and 20 gives 2, while a count below ten would
  // give an empty filter.
  const int groups = criteria / 10;
  for (int g = 0; g < groups; ++g) {
    TSearchGroupObj* group = list.NewSearchGroup();
    for (int k = 0; k < 10; ++k) {
      // The running number across all groups. Criterion 65 is k = 5 in group 6 and uses field 65 %
      // 60 = 5, which is numeric because 5 % 4 is 1.
      const int i = g * 10 + k;
      const int field = i % kFields;
      TSearchCriteriaObj* c = group->NewCriteria();
      c->PrimaryField = "r.field" + std::to_string(field);
      c->SearchType = FieldType(field);
      switch (c->SearchType) {
        case KavlinSearchText:
          c->OperationType = sotContains;
          c->Criteria1 = TSearchValue::FromText("crane " + std::to_string(i));
          break;
        case KavlinSearchNumeric:
          c->OperationType = sotIsBetween;
          c->Criteria1 = TSearchValue::FromText(std::to_string(i));
          c->Criteria2 = TSearchValue::FromText(std::to_string(i + 10));
          break;
        case KavlinSearchDate:
          c->OperationType = sotIsExactly;
          c->Criteria1 = TSearchValue::FromDateTime(45000.0 + i);
          break;
        default:
          c->OperationType = sotIsExactly;
          c->Criteria1 = TSearchValue::FromBoolean(i % 2 == 0);
          break;
      }
      // Check criteria get no or-values: of criteria 0 to 11, numbers 0, 6 and 9 get two each,
      // while 3 is a check and gets none.
      if (i % 3 == 0 && c->SearchType != KavlinSearchCheck) {
        for (int o = 0; o < 2; ++o) {
          TSearchCriteriaOrObj* alt = c->NewOrItem();
          alt->Criteria1 = c->Criteria1;
          alt->Criteria2 = c->Criteria2;
        }
      }
    }
  }
  return list.SaveToJsonString();
}

// The fields are filled before any criteria are loaded, and the editor is shown so that later work
// is done on a visible widget.
std::unique_ptr<TSearchCriteriaEntry> NewEntry() {
  auto entry = std::make_unique<TSearchCriteriaEntry>();
  entry->resize(900, 700);
  FillFields(entry->SearchFields(), 0);
  entry->show();
  return entry;
}

void LoadStoredFilter(benchmark::State& state) {
  // Built before the loop, so making the JSON text is not timed.
  const std::string json = StoredFilter(static_cast<int>(state.range(0)));
  auto entry = NewEntry();
  for (auto _ : state) {
    entry->SearchCriteria().LoadFromJsonString(json);
    benchmark::DoNotOptimize(entry->GroupList().data());
  }
  // Counts criteria instead of loads, so the rates for 20 and 200 can be compared directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadStoredFilter)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BareComboBoxes(benchmark::State& state) {
  QStringList titles;
  // The same titles in the same order as FillFields gives with salt 0.
  for (int i = 0; i < kFields; ++i) titles << QString("Field title %1").arg((i * 7) % kFields);
  QWidget parent;
  parent.resize(900, 700);
  parent.show();
  for (auto _ : state) {
    // The boxes are destroyed at the end of each round, inside the timing. Each one leaves its
    // parent's child list as it goes, so the parent does not delete it again.
    std::vector<std::unique_ptr<QComboBox>> boxes;
    boxes.reserve(static_cast<size_t>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i) {
      auto box = std::make_unique<QComboBox>(&parent);
      box->addItems(titles);
      box->show();
      boxes.push_back(std::move(box));
    }
    benchmark::DoNotOptimize(boxes.data());
  }
}
BENCHMARK(BareComboBoxes)->Arg(200)->Unit(benchmark::kMillisecond);

void CategoryRefill(benchmark::State& state) {
  auto entry = NewEntry();
  entry->SearchCriteria().LoadFromJsonString(StoredFilter(static_cast<int>(state.range(0))));
  int salt = 0;
  // NewEntry filled the fields with salt 0, so the first round uses 1, the next 0, and so on. Each
  // refill therefore really changes the titles.
  for (auto _ : state) FillFields(entry->SearchFields(), ++salt % 2);
}
BENCHMARK(CategoryRefill)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
