/*
 * Publishes files as upgrades and serves them to clients in parts. ImportFolder reads a folder's
 * index and stores each file as one app_files row plus pieces of PartSize bytes. AppVersions lists
 * those rows, CheckForUpdates filters that list by file name, and GetUpdatePart puts a requested
 * byte range together from the pieces. MakeUpgradeFolder works ahead of all this: it writes a
 * folder in the form ImportFolder reads.
 */
#include "cls_SvcUpdates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "cls_JsonHelpers.h"
#include "cls_SvcCrypto.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcDates.h"
#include "cls_SvcRouter.h"
#include "cls_SvcService.h"
#include "cls_VersionBlock.h"

namespace SvcUpdates {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Accepts a single path component. The slash test matters because joining an absolute path to a
// folder discards the folder. The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting
// as negative and so as control characters.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Reads columns by position, so the order must match the SELECT in AppVersions.
TJson Entry(TSqlStmt& st) {
  TJson e = TJson::object();
  e["filename"] = st.Text(0);
  e["releaseId"] = st.Int(1);
  e["isBeta"] = st.Int(2) != 0;
  e["title"] = st.Text(3);
  e["versionString"] = st.Text(4);
  e["releaseDate"] = st.Text(5);
  e["details"] = st.Text(6);
  e["fileId"] = st.Int(7);
  e["fileCheckSum"] = st.Text(8);
  e["fileSize"] = st.Int(9);
  return e;
}

// The entries of the files named in "fileList" (names compared without regard to ASCII case),
// in the order they were published.
TSvcReply CheckForUpdates(TSvcService& svc, const TSvcCall& call) {
  const TJson* list = call.Param("fileList");
  if (!list || !list->is_array()) return TSvcReply::Error(400, "\"fileList\" must be an array of file names");
  std::vector<std::string> wanted;
  for (const auto& name : *list) {
    if (!name.is_string()) return TSvcReply::Error(400, "\"fileList\" must be an array of file names");
    wanted.push_back(LowerAscii(name.get<std::string>()));
  }
  TJson versions = TJson::array();
  for (auto& entry : AppVersions(svc.Db())) {
    const std::string name = LowerAscii(entry["filename"].get<std::string>());
    // Walking the published entries, not the wanted names, keeps their order and yields an entry
    // once even if its name was sent twice. Names that match nothing are left out without an
    // error.
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) versions.push_back(std::move(entry));
  }
  TJson reply = TJson::object();
  reply["versionData"] = std::move(versions);
  return TSvcReply::Ok(std::move(reply));
}

// The bytes of a file from "fileOffset" on, at most PartSize of them, as base64 "partData";
// at the end of the file the part is empty. Only the stored pieces that hold those bytes are
// read, so a part costs the same wherever it lies in the file.
TSvcReply GetUpdatePart(TSvcService& svc, const TSvcCall& call) {
  const auto fileId = call.Int("fileId");
  const auto offset = call.Int("fileOffset");
  if (!fileId || !offset) return TSvcReply::Error(400, "\"fileId\" and \"fileOffset\" must be numbers");
  auto size = svc.Db().Prepare("SELECT file_size FROM app_files WHERE file_id = ?");
  size.BindAll(*fileId);
  if (!size.Step()) return TSvcReply::Error(404, "No such file");
  const int64_t fileSize = size.Int(0);
  // An offset equal to the size is allowed and leads to an empty part. Checking the range first
  // also keeps the sum below from overflowing on a huge offset.
  if (*offset < 0 || *offset > fileSize) return TSvcReply::Error(400, "\"fileOffset\" lies outside the file");
  const int64_t end = std::min(fileSize, *offset + static_cast<int64_t>(PartSize));
  // From the piece that holds the first byte to the last one that starts before the end.
  auto pieces = svc.Db().Prepare(
      "SELECT start, data FROM app_file_parts WHERE file_id = ?1 AND start < ?3 AND start >= "
      "(SELECT coalesce(max(start), 0) FROM app_file_parts WHERE file_id = ?1 AND start <= ?2) ORDER BY start");
  // In a file of 600000 bytes, offset 300000 gives end 562144. The inner SELECT finds the piece at
  // 262144, and the one at 524288 also starts before the end. They supply 224288 and 37856 bytes,
  // together 262144, one full part.
  pieces.BindAll(*fileId, *offset, end);
  std::string bytes;
  while (pieces.Step()) {
    const int64_t start = pieces.Int(0);
    const auto data = pieces.Blob(1);
    const int64_t from = std::max(*offset, start), to = std::min(end, start + static_cast<int64_t>(data.size()));
    // Each piece must continue exactly where the collected bytes stop. Leaving the loop early
    // makes the length check below fail, so the client gets an error and not a part with bytes
    // missing.
    if (from != *offset + static_cast<int64_t>(bytes.size())) break;  // a gap: the pieces are not whole
    if (to > from)
      bytes.append(reinterpret_cast<const char*>(data.data()) + (from - start), static_cast<size_t>(to - from));
  }
  if (*offset + static_cast<int64_t>(bytes.size()) != end) return TSvcReply::Error(500, "The file is incomplete");
  TJson reply = TJson::object();
  reply["partData"] = StreamToBase64(bytes);
  return TSvcReply::Ok(std::move(reply));
}

// GetUpdatePart is a GET and takes its two numbers from the query; CheckForUpdates needs a POST
// because a query carries only texts, not an array.
const TSvcModule kModule("appconfig-update", {
    {"CheckForUpdates", {"POST"}, TSvcAccess::Token, CheckForUpdates, {{"fileList"}}},
    {"GetUpdatePart", {"GET"}, TSvcAccess::Token, GetUpdatePart, {{"fileId", "fileOffset"}}},
});

}  // namespace

size_t ImportFolder(TSvcDatabase& db, const std::string& folder) {
  const std::filesystem::path dir(folder);
  const auto index = Json::TryParse(ReadWhole(dir / "upgrades.json"));
  if (!index || !index->is_array()) throw std::runtime_error((dir / "upgrades.json").string() + " is no JSON array");
  // The index is read and checked before this point, so a bad one throws before any row is
  // touched. Commit is reached only when every entry has been stored.
  TSvcDatabase::TTransaction tx(db);
  db.Prepare("DELETE FROM app_files").Run();
  auto insert = db.Prepare(
      "INSERT INTO app_files (filename, release_id, is_beta, title, version_string, release_date, "
      "details, file_checksum, file_size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto piece = db.Prepare("INSERT INTO app_file_parts (file_id, start, data) VALUES (?, ?, ?)");
  size_t count = 0;
  for (const auto& e : *index) {
    const std::string file = Json::Str(e, "file");
    // The index names files of this folder only.
    if (!PlainName(file)) throw std::runtime_error("upgrades.json: \"file\" must name a file of the folder");
    const auto path = dir / file;
    const std::string content = ReadWhole(path);
    const std::string target = Json::Find(e, "filename") ? Json::Str(e, "filename") : file;
    // An explicit "releaseId" wins; without one the number is read from the file itself.
    const int64_t releaseId =
        Json::Find(e, "releaseId") ? Json::Int(e, "releaseId") : VersionBlock::GetReleaseId(path.string());
    insert.Reset();
    insert
        .BindAll(target, releaseId, Json::Bool(e, "isBeta"), Json::Str(e, "title"), Json::Str(e, "versionString"),
                 Json::Str(e, "releaseDate"), Json::Str(e, "details"),
                 SvcCrypto::Md5HexUpper(content.data(), content.size()), static_cast<int64_t>(content.size()))
        .Run();
    // Must be read before the pieces go in, because their inserts can change the last id.
    const int64_t fileId = db.LastInsertId();
    // 600000 bytes become pieces at 0, 262144 and 524288, the last 75712 bytes long. An empty file
    // gets no piece. The blobs point into content, which has to outlive each Run.
    for (size_t start = 0; start < content.size(); start += PartSize) {
      piece.Reset();
      piece.BindAll(fileId, static_cast<int64_t>(start),
                    TSqlBlob{content.data() + start, std::min(PartSize, content.size() - start)})
          .Run();
    }
    ++count;
  }
  tx.Commit();
  return count;
}


int64_t MakeUpgradeFolder(const std::string& ClientFile, const std::string& Folder, int64_t ReleaseId) {
  std::string bytes = ReadWhole(ClientFile);
  const auto values = VersionBlock::Find(bytes);
  if (!values) throw std::runtime_error(ClientFile + " carries no version block");
  // Zero or a negative ReleaseId means one above the file's own: 41 becomes 42.
  const int64_t release = ReleaseId > 0 ? ReleaseId : VersionBlock::ReleaseIdOf(values->ReleaseId) + 1;
  // The old block is rebuilt from its parsed values to find its place in the file, so Build must
  // reproduce the stored bytes exactly. If it does not, or if the new number changes the block's
  // length, the check below throws before anything is written.
  const std::string old = VersionBlock::Build(*values);
  auto changed = *values;
  changed.ReleaseId = std::to_string(release);
  const std::string block = VersionBlock::Build(changed);
  // The block keeps its length, so nothing else in the program moves.
  const size_t at = bytes.find(old);
  if (at == std::string::npos || block.size() != old.size())
    throw std::runtime_error("the version block of " + ClientFile + " cannot be changed in place");
  bytes.replace(at, old.size(), block);

  const std::filesystem::path dir(Folder);
  std::filesystem::create_directories(dir);
  const auto write = [](const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so a full disk shows up in the test that follows.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  };
  write(dir / "OrvexReport", bytes);
  // The entry has no "filename" and no "releaseId": ImportFolder then uses "file" as the name and
  // reads the number from the block just changed. "file" must therefore match the name written
  // above.
  TJson entry = TJson::object();
  entry["file"] = "OrvexReport";
  entry["title"] = "Orvex Report";
  entry["versionString"] = values->FileVersion + " (release " + std::to_string(release) + ")";
  entry["releaseDate"] = SvcDates::Format(SvcDates::LocalToday());
  entry["details"] = "<p>A newer build of Orvex Report.</p>";
  write(dir / "upgrades.json", TJson::array({entry}).dump(2) + "\n");
  return release;
}

TJson AppVersions(TSvcDatabase& db) {
  auto st = db.Prepare(
      "SELECT filename, release_id, is_beta, title, version_string, release_date, details, "
      "file_id, file_checksum, file_size FROM app_files ORDER BY file_id");
  TJson list = TJson::array();
  while (st.Step()) list.push_back(Entry(st));
  return list;
}

}  // namespace SvcUpdates
