#pragma once
// The service's search settings: an array of modules, each a report category with its
// searchable fields ("caption", "moduleCode", "fieldList"); module 0 holds the fields common to
// every category. The data filter and the Search screen build their field lists from them alike.

#include <cstdint>

#include "cls_Json.h"

class TSearchCriteriaEntry;
class TSearchFieldList;

// The first module whose "moduleCode" equals Code; nullptr when none does or Settings is no
// array.
const TJson* FindModuleSettings(const TJson& Settings, int32_t Code);

// Fills Fields for the category Code: the module's own fields in order, then those of module 0
// whose names (without case) it lacks, in one update of the list. When no module has the code,
// the list is left as it was and false comes back.
bool LoadModuleFields(TSearchFieldList& Fields, const TJson& Settings, int32_t Code);

// Adds each module to the frame's category chooser, in array order: its "caption" as the text,
// its "moduleCode" as the 32-bit data value (0 when it has none). Nothing when Settings is no
// array.
void AddModuleCategories(TSearchCriteriaEntry& Frame, const TJson& Settings);
