#pragma once
// The stand-in's "display" module: one report, rendered as a PDF with its flags, status and
// comments, for the sessions that may see it (cls_SvcScope.h); comments added, the two flags
// and the asset status set, each behind its role.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcDisplay {

// The reply of "GetRenderedReport" for a report the session may see; throws TSvcError 404
// alike for an unknown report and for one out of the session's reach.
TJson RenderedReport(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid);

// Throws TSvcError 404 unless the session may see the report.
void CheckVisible(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid);

// The report's comments, oldest first: [{"commentDate", "commentBy", "comment", "commentGuid"}].
TJson CommentList(TSvcDatabase& db, const std::string& reportGuid);

// The asset statuses a report may set: the empty one first.
const std::vector<std::string>& StatusItems();

// The longest comment taken, in bytes of UTF-8.
inline constexpr size_t kMaxCommentBytes = 4000;

}  // namespace SvcDisplay
