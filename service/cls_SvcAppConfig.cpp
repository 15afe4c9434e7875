#include "cls_SvcAppConfig.h"

#include "cls_SvcRouter.h"
#include "cls_SvcService.h"

namespace SvcAppConfig {

namespace {

// The body is the whole settings object, stored as sent (member order included): the client
// reads it back member by member at its next logon.
TSvcReply UpdateAppSettings(TSvcService& svc, const TSvcCall& call) {
  const auto& who = call.User();
  if (!call.Params.is_object() || call.Params.empty())
    return TSvcReply::Error(400, "The settings must be a JSON object with members");
  const std::string text = call.Params.dump();
  if (text.size() > MaxSettingsSize) return TSvcReply::Error(413, "The settings object is too large");
  svc.Db().Prepare("UPDATE users SET app_config = ? WHERE user_id = ?").BindAll(text, who.UserId).Run();
  return TSvcReply::Ok();
}

const TSvcModule kModule("app-config", {
    {"UpdateAppSettings", {"PATCH"}, TSvcAccess::Token, UpdateAppSettings},
});

}  // namespace

}  // namespace SvcAppConfig
