/*
 * Shows an asset's past reports with its attached documents, and lets sessions download, add and
 * delete those documents. Access is decided in SQL: an asset is reached through the policy of its
 * site, and a document through its asset. The Visible functions return GUIDs in their stored
 * spelling, which later statements compare exactly. Documents are either stored content, sent out
 * in parts, or links that hold only a path.
 */
#include "cls_SvcHistory.h"

#include <algorithm>

#include "cls_DocumentLimits.h"
#include "cls_JsonHelpers.h"
#include "cls_SvcCrypto.h"
#include "cls_SvcReportRows.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcHistory {

namespace {

// Shared by reading and saving the configuration, so both handlers work on the same grids.
const std::vector<std::string> kGrids = {"gridHistory"};

// Characters, not bytes, of UTF-8 text.
size_t CharacterCount(const std::string& Text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is 0xC3 0xA9, and
  // 0xA9 & 0xC0 is 0x80, so it counts as 1.
  return static_cast<size_t>(std::count_if(Text.begin(), Text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool HasControlCharacter(const std::string& Text) {
  // The parameter must be unsigned char: where char is signed, the bytes of non-ASCII letters
  // would be negative, fall below 0x20 and be refused. Tabs and line breaks do count as control
  // characters.
  return std::any_of(Text.begin(), Text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string NewGuid() {
  static const char hex[] = "0123456789ABCDEF";
  std::vector<uint8_t> b = SvcCrypto::RandomBytes(16);
  // This line and the next set the version 4 and variant bits; the remaining 122 bits stay random.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

// The asset when the session may see it (its policy is within the session's reach); 404
// otherwise, so an asset of another firm is indistinguishable from none.
std::string VisibleAsset(TSvcDatabase& db, const TSvcIdentity& who, const std::string& assetGuid) {
  // ?1 is the GUID and ?2 the session that PolicyCondition refers to, matching the order in
  // BindAll. The stored spelling is returned so that DocumentDelete can compare asset GUIDs with a
  // plain !=.
  auto st = db.Prepare("SELECT a.asset_guid FROM assets a JOIN sites s ON s.site_id = a.site_id "
                       "WHERE a.asset_guid = ?1 COLLATE NOCASE AND " + SvcScope::PolicyCondition("s.policy_no", 2));
  st.BindAll(assetGuid, who.SessionId);
  if (!st.Step()) throw TSvcError(404, "No such asset");
  return st.Text(0);
}

// What the access check learns about a document. The content is not part of it, so checking does
// not load it.
struct TDocument {
  std::string DocGuid, AssetGuid;
  bool IsLink = false;
  int64_t FileSize = 0;
};

// A document of an asset the session may see; 404 otherwise.
TDocument VisibleDocument(TSvcDatabase& db, const TSvcIdentity& who, const std::string& docGuid) {
  // The policy is found by going from the document to its asset and on to the site, the same reach
  // that VisibleAsset grants.
  auto st = db.Prepare("SELECT d.doc_guid, d.asset_guid, d.is_link, d.file_size FROM asset_documents d "
                       "JOIN assets a ON a.asset_guid = d.asset_guid JOIN sites s ON s.site_id = a.site_id "
                       "WHERE d.doc_guid = ?1 COLLATE NOCASE AND " + SvcScope::PolicyCondition("s.policy_no", 2));
  st.BindAll(docGuid, who.SessionId);
  if (!st.Step()) throw TSvcError(404, "No such document");
  return {st.Text(0), st.Text(1), st.Int(2) != 0, st.Int(3)};
}

// Used for the history list and for the upload reply, so a client gets a new document in the same
// shape as the listed ones.
TJson DocumentJson(const std::string& description, const std::string& fileUnc, const std::string& docGuid,
                   bool isLink, int64_t fileSize) {
  TJson doc = TJson::object();
  doc["description"] = description;
  doc["fileUnc"] = fileUnc;
  doc["docGuid"] = docGuid;
  doc["isLink"] = isLink;
  doc["fileSize"] = fileSize;
  return doc;
}

// Does not test for an empty text; a caller that must refuse one checks for it itself, as
// DocumentUpload does.
std::string RequiredText(const TSvcCall& call, const char* name) {
  const auto text = call.Text(name);
  if (!text) throw TSvcError(400, std::string("\"") + name + "\" is required");
  return *text;
}

TSvcReply Configuration(TSvcService& svc, const TSvcCall& call) {
  return TSvcReply::Ok(SvcReportRows::Configuration(svc.Db(), call.User(), "history", kGrids));
}

TSvcReply UpdateConfiguration(TSvcService& svc, const TSvcCall& call) {
  SvcReportRows::SaveConfiguration(svc.Db(), call.User(), "history", kGrids, call, TJson::object());
  return TSvcReply::Ok();
}

TSvcReply HistoryData(TSvcService& svc, const TSvcCall& call) {
  return TSvcReply::Ok(HistoryOf(svc.Db(), call.User(), RequiredText(call, "reportGuid")));
}

TSvcReply GetAttachDocPart(TSvcService& svc, const TSvcCall& call) {
  const TDocument doc = VisibleDocument(svc.Db(), call.User(), RequiredText(call, "docGuid"));
  // A link has no content here: the file is wherever the link points.
  if (doc.IsLink) throw TSvcError(404, "The document is a link, not stored");
  const auto offset = call.Int("fileOffset");
  // An offset equal to the size is allowed and gives an empty part, so a client that advances by
  // the bytes received can read on until nothing comes back.
  if (!offset || *offset < 0 || *offset > doc.FileSize)
    return TSvcReply::Error(400, "\"fileOffset\" must be a whole number from 0 to the document's size");
  // Only the part is read out of the store, never the whole document.
  auto st = svc.Db().Prepare("SELECT rowid FROM asset_documents WHERE doc_guid = ?");
  st.BindAll(doc.DocGuid);
  std::vector<uint8_t> part;
  if (st.Step()) part = svc.Db().ReadBlobPart("asset_documents", "content", st.Int(0), *offset, DocumentLimits::DownloadPartSize);
  TJson reply = TJson::object();
  reply["partData"] = StreamToBase64(std::string_view(reinterpret_cast<const char*>(part.data()), part.size()));
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply DocumentUpload(TSvcService& svc, const TSvcCall& call) {
  const TSvcIdentity& who = call.User();
  // Access to the asset is settled first, before the description and the content are examined.
  const std::string asset = VisibleAsset(svc.Db(), who, RequiredText(call, "assetGuid"));
  const std::string description = RequiredText(call, "description");
  if (description.empty()) return TSvcReply::Error(400, "\"description\" must not be empty");
  if (CharacterCount(description) > DocumentLimits::MaxDescriptionLength || HasControlCharacter(description))
    return TSvcReply::Error(400, "\"description\" must be one line of at most " +
                                     std::to_string(DocumentLimits::MaxDescriptionLength) + " characters");
  const auto isLink = call.Bool("isLink");
  if (!isLink) return TSvcReply::Error(400, "\"isLink\" must be true or false");
  const std::string fileUnc = RequiredText(call, "fileUnc");
  std::string content;
  if (*isLink) {
    // A link may be a path with separators, so only emptiness, length and control characters are
    // tested; stored documents have the stricter IsPlainFileName.
    if (fileUnc.empty() || CharacterCount(fileUnc) > DocumentLimits::MaxLinkPathLength || HasControlCharacter(fileUnc))
      return TSvcReply::Error(400, "\"fileUnc\" must be a path of at most " +
                                       std::to_string(DocumentLimits::MaxLinkPathLength) + " characters");
  } else {
    if (!IsPlainFileName(fileUnc)) return TSvcReply::Error(400, "\"fileUnc\" must be a plain file name");
    const auto data = call.Text("docData");
    if (!data) return TSvcReply::Error(400, "\"docData\" is required for a stored document");
    // Base64 takes 4 characters for 3 bytes: refused by its length before it is decoded.
    const size_t alphabet = static_cast<size_t>(
        std::count_if(data->begin(), data->end(), [](char c) { return c != '\r' && c != '\n' && c != ' '; }));
    // The estimate counts padding as data: 4 bytes encode to 8 characters, which gives 6. It can
    // be up to 2 too high, and the slack of 3 keeps a document of exactly the limit from being
    // refused. The exact test follows after decoding.
    if (static_cast<int64_t>(alphabet / 4 * 3) > DocumentLimits::MaxStoredDocumentSize + 3)
      return TSvcReply::Error(413, "The document is larger than the service stores");
    // An empty text is accepted as a document of zero bytes and does not go through the decoder.
    std::optional<std::string> bytes = data->empty() ? std::optional<std::string>("") : Base64DecodeStrict(*data);
    if (!bytes) return TSvcReply::Error(400, "\"docData\" must be base64");
    if (static_cast<int64_t>(bytes->size()) > DocumentLimits::MaxStoredDocumentSize)
      return TSvcReply::Error(413, "The document is larger than the service stores");
    content = std::move(*bytes);
  }
  const std::string docGuid = NewGuid();
  const int64_t size = *isLink ? 0 : static_cast<int64_t>(content.size());
  // SQLite's 'now' is UTC and this format stops at whole seconds, which is why HistoryOf also
  // sorts by rowid.
  auto insert = svc.Db().Prepare(
      "INSERT INTO asset_documents (doc_guid, asset_guid, description, file_unc, is_link, file_size, content, "
      "uploaded_by, uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, strftime('%Y-%m-%dT%H:%M:%S', 'now'))");
  // Two calls because the content argument differs in type: a link stores NULL, a document a blob.
  // TSqlBlob holds only a pointer and a size, and content stays alive and unchanged until Run() is
  // done.
  if (*isLink)
    insert.BindAll(docGuid, asset, description, fileUnc, true, size, TSqlNull{}, who.UserId);
  else
    insert.BindAll(docGuid, asset, description, fileUnc, false, size, TSqlBlob{content.data(), content.size()},
                   who.UserId);
  insert.Run();
  return TSvcReply::Ok(DocumentJson(description, fileUnc, docGuid, *isLink, size));
}

TSvcReply DocumentDelete(TSvcService& svc, const TSvcCall& call) {
  // Both GUIDs must be visible to the session, and the document must belong to the asset, before
  // anything is deleted.
  const std::string asset = VisibleAsset(svc.Db(), call.User(), RequiredText(call, "assetGuid"));
  const TDocument doc = VisibleDocument(svc.Db(), call.User(), RequiredText(call, "docGuid"));
  // Only a document of the asset named: a guid of another asset's document deletes nothing.
  if (doc.AssetGuid != asset) throw TSvcError(404, "No such document");
  svc.Db().Prepare("DELETE FROM asset_documents WHERE doc_guid = ?").BindAll(doc.DocGuid).Run();
  return TSvcReply::Ok();
}

// The base64 of the largest document with its line breaks, and the other members.
constexpr size_t kMaxUploadBody = static_cast<size_t>(DocumentLimits::MaxStoredDocumentSize) / 3 * 4 / 76 * 78 + (1 << 20);

// DocumentUpload alone passes its own body limit, kMaxUploadBody. That turns 3 bytes into 4
// characters and 76 characters into 78 for the line breaks, then adds 1048576 bytes for the other
// members.
const TSvcModule kHistory("history", {
    {"Configuration", {"GET"}, TSvcAccess::Token, Configuration},
    {"UpdateConfiguration", {"PATCH"}, TSvcAccess::Token, UpdateConfiguration, {{"gridHistory"}}},
    {"HistoryData", {"GET"}, TSvcAccess::Token, HistoryData, {{"reportGuid"}}},
    {"GetAttachDocPart", {"GET"}, TSvcAccess::Token, GetAttachDocPart, {{"docGuid", "fileOffset"}}},
    {"DocumentUpload", {"PUT"}, TSvcAccess::Token, DocumentUpload,
     {{"assetGuid", "description", "isLink", "fileUnc", "docData"}}, kMaxUploadBody},
    {"DocumentDelete", {"DELETE"}, TSvcAccess::Token, DocumentDelete, {{"assetGuid", "docGuid"}}},
});

}  // namespace

// Refuses both kinds of separator, whichever system the name comes from: "report.pdf" passes,
// "a/report.pdf" and "a\report.pdf" fail, and so do the directory names "." and "..".
bool IsPlainFileName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && CharacterCount(Name) <= DocumentLimits::MaxFileNameLength &&
         Name.find('/') == std::string::npos && Name.find('\\') == std::string::npos && !HasControlCharacter(Name);
}

// Starts from a report but describes its asset: the report only proves access and leads to the
// asset GUID, which then selects the history and the documents.
TJson HistoryOf(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid) {
  if (SvcScope::ReportAccess(db, who, reportGuid) != SvcScope::TReportAccess::Visible)
    throw TSvcError(404, "No such report");
  // Site, policy and client are taken from the asset's site, not from the site and policy recorded
  // in the report.
  auto st = db.Prepare(
      "SELECT a.asset_guid, a.registration_no, a.description, c.name, s.name, a.plant_block, a.unit_block, "
      "COALESCE(l.name, '') FROM reports r JOIN assets a ON a.asset_guid = r.asset_guid "
      "JOIN sites s ON s.site_id = a.site_id JOIN policies p ON p.policy_no = s.policy_no "
      "JOIN clients c ON c.client_id = p.client_id LEFT JOIN locations l ON l.location_id = a.location_id "
      "WHERE r.report_guid = ?1 COLLATE NOCASE");
  st.BindAll(reportGuid);
  if (!st.Step()) throw TSvcError(404, "No such report");
  const std::string assetGuid = st.Text(0);
  TJson reply = TJson::object();
  reply["assetInfo"] = {{"registrationNo", st.Text(1)}, {"description", st.Text(2)}, {"assetGuid", assetGuid},
                        {"company", st.Text(3)},        {"works", st.Text(4)},       {"plantBlock", st.Text(5)},
                        {"unitBlock", st.Text(6)},      {"location", st.Text(7)}};
  // The session is passed on to Select along with the asset condition; the callback binds only ?2,
  // the asset.
  reply["reportHistory"] =
      SvcReportRows::Select(db, who, "r.asset_guid = ?2", [&](TSqlStmt& s) { s.Bind(2, assetGuid); });
  TJson documents = TJson::array();
  // Oldest upload first. The content column is left out, so listing does not read the stored
  // files; GetAttachDocPart fetches them.
  auto docs = db.Prepare("SELECT description, file_unc, doc_guid, is_link, file_size FROM asset_documents "
                         "WHERE asset_guid = ? ORDER BY uploaded_at, rowid");
  docs.BindAll(assetGuid);
  while (docs.Step())
    documents.push_back(DocumentJson(docs.Text(0), docs.Text(1), docs.Text(2), docs.Int(3) != 0, docs.Int(4)));
  reply["attachedDocuments"] = std::move(documents);
  return reply;
}

}  // namespace SvcHistory
