#pragma once
// Module "app-config": the user's settings object, kept whole per user and returned by the
// next logon as "appConfig".

#include <cstddef>

namespace SvcAppConfig {

// A settings object larger than this (in its JSON text) is refused.
constexpr size_t MaxSettingsSize = 64 * 1024;

}  // namespace SvcAppConfig
