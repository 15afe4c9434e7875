// Stored and sent search criteria in their JSON form. A load either succeeds or throws one of
// the two reading errors and leaves the list exactly as it was; what loaded writes out and
// reads back to the same text.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cls_Json.h"
#include "cls_JsonHelpers.h"
#include "cls_SearchCriteriaList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TSearchCriteriaList list;
  list.NewSearchGroup()->NewCriteria()->PrimaryField = "kept";
  int events = 0;
  list.OnSearchLoadBegin = [&](TSearchCriteriaList*) { ++events; };
  list.OnSearchLoadEnd = [&](TSearchCriteriaList*) { ++events; };
  const std::string before = list.SaveAsJson().dump();
  try {
    list.LoadFromJsonString(text);
  } catch (const ESearchCriteriaError&) {
    FUZZ_CHECK(events == 0 && list.SaveAsJson().dump() == before);
    return 0;
  } catch (const EConvertError&) {
    FUZZ_CHECK(events == 0 && list.SaveAsJson().dump() == before);
    return 0;
  }
  FUZZ_CHECK(events == 2);
  // Written and read again, the search writes the same text.
  const std::string written = list.SaveToJsonString();
  TSearchCriteriaList again;
  again.LoadFromJsonString(written);
  FUZZ_CHECK(again.SaveToJsonString() == written);
  TSearchFieldList fields;
  fields.NewField()->FieldName = "r.site";
  list.Today = [] { return 45322.0; };
  (void)list.AsSQL(fields);
  (void)list.SaveToXMLString();
  return 0;
}
