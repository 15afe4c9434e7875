#pragma once
// The stand-in's "display" module: one report, rendered as a PDF with its flags, status and
// comments, for the sessions that may see it (cls_SvcScope.h).

#include <optional>
#include <string>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcDisplay {

// The reply of "GetRenderedReport" for a report the session may see; throws TSvcError 404
// for an unknown report and 403 for one out of the session's reach.
TJson RenderedReport(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid);

}  // namespace SvcDisplay
