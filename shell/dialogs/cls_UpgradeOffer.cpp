/*
 * Filters the service's version entries down to the upgrades that suit this installation, and
 * remembers releases for files that cannot tell their own. BuildOffer sends each file name through
 * ResolveProgramFile, which checks its spelling with FileNameProblem and then its real location,
 * before anything on disk is consulted. The installed release comes from a callback in the rules.
 * TInstalledReleases keeps its records by lower-cased name, using the same folding as BuildOffer's
 * duplicate test.
 */
#include "cls_UpgradeOffer.h"

#include <QCryptographicHash>
#include <QFile>
#include <limits>
#include <set>

#include "cls_JsonHelpers.h"

namespace UpgradeOffer {

namespace {

// Changes A to Z only, independent of locale, so the bytes of UTF-8 names pass through untouched.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Compares whole path components, not characters: /opt/application/x is not inside /opt/app. The
// folder itself does not count as inside.
bool Inside(const std::filesystem::path& Folder, const std::filesystem::path& Path) {
  auto f = Folder.begin();
  auto p = Path.begin();
  for (; f != Folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing separator of a folder
    if (p == Path.end() || *f != *p) return false;
  }
  return p != Path.end();
}

}  // namespace

std::string FileNameProblem(const std::string& Name) {
  if (Name.empty()) return "the file name is empty";
  if (Name.front() == '/') return "the file name is not relative";
  for (const char c : Name) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
    // taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the file name holds a control character";
    if (c == '\\') return "the file name holds a backslash";
  }
  size_t start = 0;
  // The "<=" lets a trailing slash be seen: for "bin/" the second round starts at 4, the size, and
  // finds an empty part.
  while (start <= Name.size()) {
    const size_t end = std::min(Name.find('/', start), Name.size());
    const std::string part = Name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return "the file name leaves the program folder";
    start = end + 1;
  }
  return {};
}

std::optional<std::filesystem::path> ResolveProgramFile(const std::string& ProgramFolder, const std::string& Name) {
  if (!FileNameProblem(Name).empty() || ProgramFolder.empty()) return std::nullopt;
  std::error_code ec;
  // Both sides are resolved, since a program folder reached through a link would otherwise never
  // match its own files. The target need not exist for this; BuildOffer tests that separately.
  const auto folder = std::filesystem::weakly_canonical(ProgramFolder, ec);
  if (ec) return std::nullopt;
  const auto path = std::filesystem::weakly_canonical(folder / Name, ec);
  if (ec || !Inside(folder, path)) return std::nullopt;
  return path;
}

std::vector<TUpgradeOfferRow> BuildOffer(const TJson* VersionData, const std::string& ProgramFolder,
                                         const TOfferRules& Rules) {
  std::vector<TUpgradeOfferRow> rows;
  if (!VersionData || !VersionData->is_array()) return rows;
  std::set<std::string> seen;
  for (const TJson& entry : *VersionData) {
    if (!entry.is_object()) continue;
    const bool beta = Json::Bool(entry, "isBeta");
    // A beta the user does not take is as if the service had not sent it.
    if (beta && !Rules.IncludeBetas) continue;
    const std::string name = Json::Str(entry, "filename");
    // The name is claimed before the later checks, so a first entry that is then passed over still
    // hides its duplicates. Skipped betas never get here and so do not hide a later release entry.
    if (!seen.insert(LowerAscii(name)).second) continue;

    const auto path = ResolveProgramFile(ProgramFolder, name);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) continue;
    const int64_t releaseId = Json::Int(entry, "releaseId");
    // Without a callback the local release is 0, so every entry with a positive releaseId passes;
    // an equal release is not offered.
    const int64_t local = Rules.LocalReleaseId ? Rules.LocalReleaseId(*path) : 0;
    if (releaseId <= local) continue;
    const int64_t fileId = Json::Int(entry, "fileId", -1);
    // Checked before the narrowing cast below: 2147483648 is passed over rather than wrapped to a
    // negative id.
    if (fileId < 0 || fileId > std::numeric_limits<int32_t>::max()) continue;

    TUpgradeOfferRow row;
    row.Title = Json::Str(entry, "title");
    row.VersionString = Json::Str(entry, "versionString");
    try {
      const std::string date = Json::Str(entry, "releaseDate");
      if (!date.empty()) row.ReleaseDate = StrToDateTimeISO(date);
    } catch (const std::exception&) {
      // A date that cannot be read costs the row only its date, not its place in the offer.
      row.ReleaseDate.reset();
    }
    row.Details = Json::Str(entry, "details");
    row.FileName = name;
    row.FileId = static_cast<int32_t>(fileId);
    row.MD5CheckSum = Json::Str(entry, "fileCheckSum");
    row.FileSize = Json::Int(entry, "fileSize");
    row.ReleaseId = releaseId;
    row.IsBeta = beta;
    rows.push_back(std::move(row));
  }
  return rows;
}

TInstalledReleases::TInstalledReleases(std::string JsonText) {
  auto parsed = Json::TryParse(JsonText);
  // Get and Put look names up by key, so anything but a JSON object, such as damaged or empty
  // text, starts an empty record.
  fData = parsed && parsed->is_object() ? std::move(*parsed) : TJson::object();
}

int64_t TInstalledReleases::Get(const std::string& Name, const std::string& MD5) const {
  const auto it = fData.find(LowerAscii(Name));
  // An empty MD5 means the file could not be read, so it must not match a record.
  if (it == fData.end() || !it->is_object() || MD5.empty()) return 0;
  return Json::Str(*it, "md5") == MD5 ? Json::Int(*it, "releaseId") : 0;
}

void TInstalledReleases::Put(const std::string& Name, const std::string& MD5, int64_t ReleaseId) {
  fData[LowerAscii(Name)] = TJson{{"md5", MD5}, {"releaseId", ReleaseId}};
}

std::string TInstalledReleases::ToJsonText() const { return fData.dump(); }

std::string FileMd5(const std::filesystem::path& File) {
  QFile file(QString::fromStdString(File.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toUpper().toStdString();
}

}  // namespace UpgradeOffer
