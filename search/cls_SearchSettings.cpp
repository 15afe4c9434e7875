/*
 * Reads the service's search settings to fill a category chooser and to build one category's field
 * list. LoadModuleFields finds the category's module through FindModuleSettings, then looks up
 * module 0 the same way and appends its fields. Array elements that are not objects are skipped
 * without a report.
 */
#include "cls_SearchSettings.h"

#include <string>
#include <vector>

#include "cls_SearchFieldList.h"
#include "cls_TextCodec.h"
#include "frame_SearchEntry.h"

namespace {

bool Remembered(const std::vector<std::string>& Names, const std::string& Name) {
  for (const std::string& known : Names)
    if (TextCodec::EqualsNoCase(known, Name)) return true;
  return false;
}

void AddField(TSearchFieldList& Fields, const TJson& Element, std::vector<std::string>& Names) {
  auto field = std::make_unique<TSearchFieldObject>(false);
  field->FieldName = Json::Str(Element, "fieldname");
  field->FieldTitle = Json::Str(Element, "fieldTitle");
  field->SetSearchType(SearchTypeFromName(Json::Str(Element, "searchType")));
  // The name must be taken before the move below leaves field null.
  Names.push_back(field->FieldName);
  Fields.Add(std::move(field));
}

}  // namespace

const TJson* FindModuleSettings(const TJson& Settings, int32_t Code) {
  if (!Settings.is_array()) return nullptr;
  for (const TJson& module : Settings) {
    if (!module.is_object()) continue;
    const TJson* code = Json::Find(module, "moduleCode");
    // A moduleCode written as text or as 3.0 is no integer and never matches.
    if (!code || !code->is_number_integer()) continue;
    // The sign test matters: -1 cast to uint64_t becomes 18446744073709551615, which a huge
    // unsigned code could equal.
    if (code->is_number_unsigned() ? code->get<uint64_t>() == static_cast<uint64_t>(Code) && Code >= 0
                                   : code->get<int64_t>() == static_cast<int64_t>(Code))
      return &module;
  }
  return nullptr;
}

void AddModuleCategories(TSearchCriteriaEntry& Frame, const TJson& Settings) {
  if (!Settings.is_array()) return;
  for (const TJson& module : Settings)
    if (module.is_object())
      Frame.CategoryAddOption(Json::Str(module, "caption"), QVariant(static_cast<int32_t>(Json::Int(module, "moduleCode"))));
}

bool LoadModuleFields(TSearchFieldList& Fields, const TJson& Settings, int32_t Code) {
  const TJson* module = FindModuleSettings(Settings, Code);
  if (!module) return false;
  Fields.BeginUpdate();
  Fields.Clear();
  std::vector<std::string> names;
  if (const TJson* list = Json::Arr(*module, "fieldList"))
    for (const TJson& element : *list)
      if (element.is_object()) AddField(Fields, element, names);
  // Code 0 has its fields already. AddField also records each common name, so own "Name" with
  // common "name", "Date", "date" gives Name, Date; repeats within the module's own list stay.
  if (Code != 0)
    if (const TJson* common = FindModuleSettings(Settings, 0))
      if (const TJson* list = Json::Arr(*common, "fieldList"))
        for (const TJson& element : *list)
          if (element.is_object() && !Remembered(names, Json::Str(element, "fieldname"))) AddField(Fields, element, names);
  Fields.EndUpdate();
  return true;
}
