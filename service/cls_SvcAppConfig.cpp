#include "cls_SvcAppConfig.h"

#include "cls_SvcRouter.h"
#include "cls_SvcService.h"

namespace SvcAppConfig {

TSvcMemberNames SettingsMembers() {
  return {"autoUpgrade", "eMailSystem", "promptOnExit", "autoClense", "slackPeriod", "defectLevel",
          "pdfConfig", "pdfConfig.allowPrinting", "pdfConfig.allowCopying", "pdfConfig.allowEditing",
          "pdfConfig.encryptDocument", "pdfConfig.userPassword", "pdfConfig.ownerPassword",
          "gridConfig", "gridConfig.printInColour", "gridConfig.printGridLines", "gridConfig.lookAndFeel",
          "gridConfig.attachmentType", "gridConfig.expandOnSend", "gridConfig.maxResults"};
}

namespace {

// The body is the whole settings object, stored as sent (member order included): the client
// reads it back member by member at its next logon. Only the service switches software
// updates off ("udServerDisabled"); a client's settings may not switch them back on.
TSvcReply UpdateAppSettings(TSvcService& svc, const TSvcCall& call) {
  const auto& who = call.User();
  if (!call.Params.is_object() || call.Params.empty())
    return TSvcReply::Error(400, "The settings must be a JSON object with members");
  const std::string text = call.Params.dump();
  if (text.size() > MaxSettingsSize) return TSvcReply::Error(413, "The settings object is too large");
  auto& db = svc.Db();
  auto st = db.Prepare("SELECT app_config FROM users WHERE user_id = ?");
  st.BindAll(who.UserId);
  if (!st.Step()) throw TSvcError(401, "Unauthorized");
  const auto stored = Json::TryParse(st.Text(0));
  if (stored && Json::Str(*stored, "autoUpgrade") == ServerDisabled &&
      Json::Str(call.Params, "autoUpgrade") != ServerDisabled)
    return TSvcReply::Error(400, std::string("Software updates are switched off by the service: "
                                             "\"autoUpgrade\" must stay \"") + ServerDisabled + "\"");
  db.Prepare("UPDATE users SET app_config = ? WHERE user_id = ?").BindAll(text, who.UserId).Run();
  return TSvcReply::Ok();
}

const TSvcModule kModule("app-config", {
    {"UpdateAppSettings", {"PATCH"}, TSvcAccess::Token, UpdateAppSettings, {SettingsMembers()}},
});

}  // namespace

}  // namespace SvcAppConfig
