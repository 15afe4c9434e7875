#pragma once
// Module "appconfig-update": the client's files offered as upgrades. "CheckForUpdates" gives
// the version entries of the files a client asks about, "GetUpdatePart" a file's bytes in
// parts. The entries (and the logon reply's "appVersions") come from the store's app_files,
// which `serve --upgrades DIR` fills from a folder of upgrade files at start.
//
// The folder holds the files and "upgrades.json", an array of entries:
//   {"file": name in the folder, "filename": the client file it replaces (default: "file"),
//    "releaseId": number (default: the release id of the file's version block), "isBeta",
//    "title", "versionString", "releaseDate", "details"}
// The service works out each file's MD5 and size itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cls_Json.h"

class TSvcDatabase;

namespace SvcUpdates {

// The largest part one GetUpdatePart call returns, in bytes (before base64).
constexpr size_t PartSize = 256 * 1024;

// Replaces every offered file with the folder's entries; throws std::runtime_error naming the
// entry when the index or a file cannot be read. Returns the number of entries.
size_t ImportFolder(TSvcDatabase& db, const std::string& folder);

// Every offered file's version entry, in the order they were published: the logon reply's
// "appVersions" and what CheckForUpdates picks from.
TJson AppVersions(TSvcDatabase& db);

// Makes Folder an upgrade folder offering a newer build of ClientFile (the demo's): a copy of
// it as "OrvexReport" whose version block carries ReleaseId (0: the file's own release id + 1),
// and an "upgrades.json" naming it. Throws std::runtime_error when the file has no version block
// or the folder cannot be written. Returns the new release id.
int64_t MakeUpgradeFolder(const std::string& ClientFile, const std::string& Folder, int64_t ReleaseId = 0);

}  // namespace SvcUpdates
