#pragma once
// Which of the service's version entries the "Application Upgrades" dialog offers: the rules
// of the check, without a window. A file name from the service becomes a path only when it is
// a plain relative name that stays inside the program folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cls_Json.h"

// One offered entry: a row of the dialog's grid.
struct TUpgradeOfferRow {
  bool Selected = true;
  std::string Title;
  std::string VersionString;
  std::optional<double> ReleaseDate;  // empty when the service's text is no date
  std::string Details;                // the release notes, HTML
  std::string FileName;               // relative to the program folder, as the service gave it
  int32_t FileId = 0;
  std::string MD5CheckSum;
  int64_t FileSize = 0;
  int64_t ReleaseId = 0;
  bool IsBeta = false;
};

namespace UpgradeOffer {

// Empty when Name may name a file of the program folder: relative, "/"-separated, no empty,
// "." or ".." part, no backslash and no control character; otherwise why not.
std::string FileNameProblem(const std::string& Name);

// The file Name names in ProgramFolder, when the name is acceptable and the path, with any
// symbolic links followed, stays inside the folder; nullopt otherwise.
std::optional<std::filesystem::path> ResolveProgramFile(const std::string& ProgramFolder, const std::string& Name);

struct TOfferRules {
  // Entries marked "isBeta" count only when true.
  bool IncludeBetas = false;
  // The release of an installed file (its path); 0 when unknown.
  std::function<int64_t(const std::filesystem::path&)> LocalReleaseId;
};

// The rows to offer, in the entries' order: the first entry of a file name (compared without
// regard to ASCII case) counts, and it is offered when its file exists in the program folder
// with a lower release. Entries that are no object, name no acceptable file, or carry a
// "fileId" that is not a 32-bit number are passed over. Never throws on the entries' content.
std::vector<TUpgradeOfferRow> BuildOffer(const TJson* VersionData, const std::string& ProgramFolder,
                                         const TOfferRules& Rules);

// The installed release of files that carry no version block, remembered per file name
// together with the MD5 of the file that was installed, so the file is offered once per
// release and offered again when it is replaced by other means. Kept as one JSON text.
class TInstalledReleases {
 public:
  explicit TInstalledReleases(std::string JsonText = {});
  // The remembered release of Name when the file's MD5 is still MD5; else 0.
  int64_t Get(const std::string& Name, const std::string& MD5) const;
  void Put(const std::string& Name, const std::string& MD5, int64_t ReleaseId);
  std::string ToJsonText() const;

 private:
  TJson fData;
};

// MD5 of a file as 32 upper-case hex digits; empty when it cannot be read.
std::string FileMd5(const std::filesystem::path& File);

}  // namespace UpgradeOffer
