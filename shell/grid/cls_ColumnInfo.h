#pragma once
// What every configured grid column keeps as its tag, and the editor kinds the service names.
// Qt-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cls_JsonFwd.h"

class TExportColInfo;  // the saved state of a column during an export

class TColumnInfo {
 public:
  TColumnInfo() = default;

  int32_t ModuleCode = 0;
  int32_t LastWidth = 0;
  bool CalculatedField = false;
  std::string CalculationSQL;
  bool CustomColumn = false;
  std::string BrindorCompany;
  TExportColInfo* ExportInfo = nullptr;  // not owned; set only during an export
  std::string OnChangeFunction;
  std::string JsonBinding;

  TJson ToJson() const;
};

enum class TKavlinEditorType {
  KavlinEditNone, KavlinEditText, KavlinEditMemo, KavlinEditBinaryMemo, KavlinEditDate, KavlinEditNumeric,
  KavlinEditCheck, KavlinEditFrequency, KavlinEditPickList, KavlinEditPickListEditable, KavlinEditImage,
  KavlinEditModule, KavlinEditSeverityGroup, KavlinEditStatic, KavlinEditOSIcon, KavlinEditFileSize,
  KavlinEditDateTime, KavlinEdiDefectSeverity, KavlinEditTime
};

// The value a name stands for (compared case-insensitively); nullopt for an unknown name.
std::optional<TKavlinEditorType> KavlinEditorTypeFromName(std::string_view name);
const char* KavlinEditorTypeName(TKavlinEditorType t);
