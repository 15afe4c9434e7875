// An asset's documents against the stand-in service over TLS: the history of a report of the
// user's firm, a stored document downloaded by the download window (bytes equal to the store)
// and handed to the shell-open layer, and a document uploaded and deleted again through the
// module's PUT and DELETE bodies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

#include "ServiceFixture.h"
#include "SessionTestSupport.h"
#include "cls_JsonHelpers.h"
#include "dlg_DownloadDocument.h"

using SessionTest::TTestSession;

namespace {

// The first column of the first row, as bytes; empty when there is none.
std::string QueryBytes(const std::string& dbPath, const std::string& sql, const std::string& arg) {
  // Works on a private read-only connection, and a failed open or prepare gives the same empty
  // result as a missing row.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
      // The value is copied by its byte length, so zero bytes inside a document survive. SQLite
      // converts a number to text when it is read as a blob, so a count(*) comes back as "0".
      if (sqlite3_step(st) == SQLITE_ROW)
        out.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a comparison with non-empty content then fails.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Logs on once per test through the web API and leaves a session that the tests use both for raw
// calls to the history module and for the download window. Each test has its own fixture object,
// and so its own service.
class HistoryDocumentsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy variables are cleared before the session exists, so that its requests go straight to
    // the local service.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    TWebApiSettings settings;
    settings.ApiHost = Svc.HostPort();
    settings.CaFile = Svc.CaFile();
    S = std::make_unique<TTestSession>(settings, false);
    const auto& user = Svc.PlainUser();
    auto logon = S->WebApi.CreateApiCall(1, "auth", "UserLogin", rtPost);
    logon->SetRequestParam("appId", "e2e");
    logon->SetRequestParam("eMailAddress", user.EMail);
    logon->SetRequestParam("password", user.Password);
    logon->CallApi();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on having a
    // key.
    ASSERT_FALSE(S->WebApi.WebApiKey.empty());
    Email = user.EMail;
  }

  // A JSON reply of a call; null when it failed.
  TJson Call(const std::string& function, THttpRequestType verb, const TJson& params) {
    // Stays null unless the success handler runs. A success without a body becomes an empty
    // object, so is_object() alone tells success from failure.
    TJson out;
    auto r = S->WebApi.CreateApiCall(1, "history", function, verb);
    r->OverrideRequestParam(params);
    // The handler writes to a local by reference, so it must have run by the time CallApi returns.
    r->OnSuccessInline = [&out](THttpDataRequest&, TJson* reply) { out = reply ? *reply : TJson::object(); };
    r->CallApi();
    return out;
  }

  // A report of the user's firm whose asset has the demo documents.
  std::string DemoReport() {
    // The joins demand both the demo document on the report's asset and a policy of the logged-on
    // user. LIMIT 1 without an order means that any such report will do.
    return QueryBytes(Svc.DbPath(),
                      "SELECT r.report_guid FROM reports r JOIN asset_documents d ON d.asset_guid = r.asset_guid "
                      "JOIN user_policies up ON up.policy_no = r.policy_no JOIN users u ON u.user_id = up.user_id "
                      "WHERE u.email = ?1 AND d.description = 'Thorough Examination Procedure' LIMIT 1",
                      Email);
  }

  // Members are destroyed in reverse order, so the session S goes before the service it talks to.
  // Keep Svc declared first.
  TServiceFixture Svc;
  std::unique_ptr<TTestSession> S;
  std::string Email;
};

TEST_F(HistoryDocumentsE2E, AStoredDocumentDownloadsAsStoredAndIsOpened) {
  const TJson history = Call("HistoryData", rtGet, {{"reportGuid", DemoReport()}});
  ASSERT_TRUE(history.is_object());
  EXPECT_FALSE(Json::Str(history, "assetInfo.registrationNo").empty());
  EXPECT_GE(history["reportHistory"].size(), 2u);
  // Points into history, so the loop has to walk by reference and history must outlive the
  // pointer. If several entries match, the last one is used.
  const TJson* pdf = nullptr;
  for (const auto& d : history["attachedDocuments"])
    if (Json::Str(d, "description") == "Thorough Examination Procedure") pdf = &d;
  ASSERT_NE(pdf, nullptr);
  const std::string guid = Json::Str(*pdf, "docGuid");
  const std::string fileUnc = Json::Str(*pdf, "fileUnc");

  TDownloadDocument dialog(S->Context());
  // The extension is passed with its dot, as in ".pdf" from "procedure.pdf". A name without a dot
  // would make substr throw std::out_of_range.
  ASSERT_TRUE(dialog.DownloadAndDisplayAttachedDoc(guid, "Thorough Examination Procedure",
                                                   fileUnc.substr(fileUnc.rfind('.')), Json::Int(*pdf, "fileSize")));
  const std::string stored = QueryBytes(Svc.DbPath(), "SELECT content FROM asset_documents WHERE doc_guid = ?1", guid);
  // Proves that the store really returned a PDF, so the comparison below cannot pass on two empty
  // strings.
  ASSERT_EQ(stored.substr(0, 5), "%PDF-");
  // canonical resolves symbolic links in the temporary folder, since the path is compared as text
  // with the one handed to the shell-open layer. The file name is built from the document's guid,
  // not its description.
  const std::string path = std::filesystem::canonical(S->AppInfo.TempPath()).string() + "/Doc-" + guid + ".pdf";
  EXPECT_EQ(ReadAll(path), stored);
  EXPECT_EQ(S->ShellOpen.Opened, std::vector<std::string>{path});
  EXPECT_TRUE(S->Messages.Empty());
  EXPECT_TRUE(S->ModuleMessages.Empty());
}

TEST_F(HistoryDocumentsE2E, ADocumentOfAnotherFirmDownloadsNothing) {
  // Picks a document with stored content, not a link, whose asset stands on a site under a policy
  // the user does not hold.
  const std::string foreign = QueryBytes(
      Svc.DbPath(),
      "SELECT d.doc_guid FROM asset_documents d JOIN assets a ON a.asset_guid = d.asset_guid "
      "JOIN sites s ON s.site_id = a.site_id WHERE d.is_link = 0 AND s.policy_no NOT IN (SELECT up.policy_no "
      "FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?1) LIMIT 1",
      Email);
  ASSERT_FALSE(foreign.empty());
  TDownloadDocument dialog(S->Context());
  EXPECT_FALSE(dialog.DownloadAndDisplayAttachedDoc(foreign, "Foreign", ".pdf", 1000));
  EXPECT_TRUE(S->ShellOpen.Opened.empty());
  // The refusal is reported once, through the web-API module's own message list, and nothing
  // reaches the shell-open layer.
  ASSERT_EQ(S->ModuleMessages.Count(), 1u);
  EXPECT_EQ(S->ModuleMessages.Boxes[0].Text, "The requested item was not found on the server.");
}

TEST_F(HistoryDocumentsE2E, AnUploadedDocumentIsStoredListedAndDeletedAgain) {
  const std::string report = DemoReport();
  const std::string asset = Json::Str(Call("HistoryData", rtGet, {{"reportGuid", report}}), "assetInfo.assetGuid");
  ASSERT_FALSE(asset.empty());
  std::string bytes;
  // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks sized in
  // powers of two: byte 65536 has the value 25, not 0. A lost or swapped block would therefore
  // show. It also contains zero bytes.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i % 251);
  // JSON cannot carry raw bytes, so the content travels as Base64 and must be stored decoded.
  const TJson added = Call("DocumentUpload", rtPut,
                           {{"assetGuid", asset}, {"description", "Wiring diagram"}, {"isLink", false},
                            {"fileUnc", "wiring.dat"}, {"docData", StreamToBase64(bytes)}});
  const std::string guid = Json::Str(added, "docGuid");
  ASSERT_FALSE(guid.empty());
  EXPECT_EQ(QueryBytes(Svc.DbPath(), "SELECT content FROM asset_documents WHERE doc_guid = ?1", guid), bytes);
  bool listed = false;
  const TJson after = Call("HistoryData", rtGet, {{"reportGuid", report}});
  // Guid, name and size must match in one and the same entry; matches spread over several entries
  // do not count.
  for (const auto& d : after["attachedDocuments"])
    listed = listed || (Json::Str(d, "docGuid") == guid && Json::Str(d, "fileUnc") == "wiring.dat" &&
                        Json::Int(d, "fileSize") == static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(listed);

  // Two parts, joined again by the download window.
  TDownloadDocument dialog(S->Context());
  // Here the extension is given without a dot, unlike in the stored PDF's test.
  ASSERT_TRUE(dialog.DownloadAndDisplayAttachedDoc(guid, "Wiring diagram", "dat", Json::Int(added, "fileSize")));
  EXPECT_EQ(ReadAll(dialog.DownloadedFile()), bytes);

  EXPECT_TRUE(Call("DocumentDelete", rtDelete, {{"assetGuid", asset}, {"docGuid", guid}}).is_object());
  // Counts rows instead of reading the content, because an empty content could also mean a failed
  // query, while "0" can only come from one that ran.
  EXPECT_EQ(QueryBytes(Svc.DbPath(), "SELECT count(*) FROM asset_documents WHERE doc_guid = ?1", guid), "0");
  // Deleting the same document again must fail: the reply stays null and is not an object.
  EXPECT_FALSE(Call("DocumentDelete", rtDelete, {{"assetGuid", asset}, {"docGuid", guid}}).is_object());
}

}  // namespace
