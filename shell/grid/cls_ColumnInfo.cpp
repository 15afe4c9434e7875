/*
 * Turns a column's tag into a JSON object and converts editor kinds to and from their names
 * through one table shared by both directions.
 */
#include "cls_ColumnInfo.h"

#include "cls_GridValue.h"
#include "cls_Json.h"

namespace {
// Indexed by the enum value, so the order must match TKavlinEditorType exactly: entry 4 is
// KavlinEditDate.
const char* const EditorNames[] = {
    "KavlinEditNone", "KavlinEditText", "KavlinEditMemo", "KavlinEditBinaryMemo", "KavlinEditDate",
    "KavlinEditNumeric", "KavlinEditCheck", "KavlinEditFrequency", "KavlinEditPickList",
    "KavlinEditPickListEditable", "KavlinEditImage", "KavlinEditModule", "KavlinEditSeverityGroup",
    "KavlinEditStatic", "KavlinEditOSIcon", "KavlinEditFileSize", "KavlinEditDateTime",
    "KavlinEdiDefectSeverity", "KavlinEditTime"};
}

TJson TColumnInfo::ToJson() const {
  TJson j = TJson::object();
  j["ModuleCode"] = ModuleCode;
  j["LastWidth"] = LastWidth;
  j["CalculatedField"] = CalculatedField;
  j["CalculationSQL"] = CalculationSQL;
  j["CustomColumn"] = CustomColumn;
  j["BrindorCompany"] = BrindorCompany;
  // Written as null even while an export has the pointer set; the key itself stays present.
  j["ExportInfo"] = nullptr;
  j["OnChangeFunction"] = OnChangeFunction;
  j["JsonBinding"] = JsonBinding;
  return j;
}

std::optional<TKavlinEditorType> KavlinEditorTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(EditorNames); ++i)
    if (SameTextAscii(name, EditorNames[i])) return static_cast<TKavlinEditorType>(i);
  return std::nullopt;
}

// Indexes without a range check, so t must be a declared enumerator.
const char* KavlinEditorTypeName(TKavlinEditorType t) { return EditorNames[static_cast<size_t>(t)]; }
