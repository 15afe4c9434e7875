#pragma once
// The report-type titles of the logon reply ("templateList"): report type -> report title,
// shown by the grids in place of the report-type number; the grid helper holds them.

#include <cstdint>
#include <map>
#include <string>

#include "cls_Json.h"

using TTemplateDictionary = std::map<int32_t, std::string>;

// Adds each element's "reportType" (an integer) -> "reportTitle" (a text), in list order. A
// report type already held keeps its first title; an element that is no object, or whose
// members are missing or of another type, is skipped. Answers how many were skipped. A list
// that is no array adds nothing.
int AddTemplateList(TTemplateDictionary& Dictionary, const TJson* TemplateList);
