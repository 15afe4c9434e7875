// Stored search criteria in their XML form (versions 1 to 4). A load either succeeds or throws
// one of the two reading errors and leaves the list exactly as it was; what loaded, written out
// as version 4 and read back, then writes and reads back to the same text.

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
  const std::string before = list.SaveToXMLString();
  try {
    list.LoadFromXMLString(text);
  } catch (const ESearchCriteriaError&) {
    FUZZ_CHECK(events == 0 && list.SaveToXMLString() == before);
    return 0;
  } catch (const EConvertError&) {
    FUZZ_CHECK(events == 0 && list.SaveToXMLString() == before);
    return 0;
  }
  FUZZ_CHECK(text.empty() ? events == 0 : events == 2);
  // Version 4 drops what older versions kept for the blank operators (their alternatives), so
  // the text settles after one trip through it.
  TSearchCriteriaList again;
  again.LoadFromXMLString(list.SaveToXMLString());
  const std::string written = again.SaveToXMLString();
  TSearchCriteriaList third;
  third.LoadFromXMLString(written);
  FUZZ_CHECK(third.SaveToXMLString() == written);
  TSearchFieldList fields;
  fields.NewField()->FieldName = "r.site";
  list.Today = [] { return 45322.0; };
  (void)list.AsSQL(fields);
  (void)list.SaveAsJson().dump(-1, ' ', false, TJson::error_handler_t::replace);
  return 0;
}
