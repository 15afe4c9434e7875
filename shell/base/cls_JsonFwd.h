#pragma once
// The JSON alias for headers that only pass it by reference, pointer or as a declared return
// type: they skip the full nlohmann header. Code that builds, reads or copies JSON includes
// cls_Json.h (the same alias, plus the tolerant readers).

#include <nlohmann/json_fwd.hpp>

using TJson = nlohmann::ordered_json;
