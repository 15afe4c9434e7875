#pragma once
// Module "history": one asset with all its reports and its documents, and the documents
// themselves: parts of a stored one, uploads (stored or as a link) and deletes. Whoever may
// see the asset's reports may see, add and delete its documents; anything else is answered
// 404, unknown and out of reach alike.

#include <string>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcHistory {

// "assetInfo", "reportHistory" and "attachedDocuments" for a report the session may see;
// throws TSvcError(404) otherwise.
TJson HistoryOf(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid);

// Whether Name may be a stored document's file name: no folder, no control character, not
// "." or "..", within the length limit.
bool IsPlainFileName(const std::string& Name);

}  // namespace SvcHistory
