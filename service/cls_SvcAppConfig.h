#pragma once
// Module "app-config": the user's settings object, kept whole per user and returned by the
// next logon as "appConfig".

#include <cstddef>

#include "cls_SvcRouter.h"

namespace SvcAppConfig {

// The members of the settings object, as the client spells them.
TSvcMemberNames SettingsMembers();

// The upgrade setting that only the service may choose.
constexpr const char* ServerDisabled = "udServerDisabled";

// A settings object larger than this (in its JSON text) is refused.
constexpr size_t MaxSettingsSize = 64 * 1024;

}  // namespace SvcAppConfig
