// The upgrade files the stand-in offers: a folder imported at start, the version entries of
// "CheckForUpdates" and the logon reply, and a file's bytes through "GetUpdatePart".
#include <filesystem>
#include <fstream>

#include "SvcServiceTest.h"
#include "TestFolders.h"
#include "cls_JsonHelpers.h"
#include "cls_SvcCrypto.h"
#include "cls_SvcUpdates.h"
#include "cls_VersionBlock.h"

namespace {

using namespace SvcTestData;

// Binary mode keeps the bytes as given on every platform. An existing file is replaced, which the
// tests use to swap the index or to spoil a program file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Each test starts with two offered files, one with a version block and one plain, and with a
// token of kClient. The files stay in fDir, so a test can compare what the service sends with what
// is on disk, or change the index and import again.
class SvcUpdatesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fDir = TestSupport::NewTempDir("upgrades");
    // Larger than one part, so the download takes several.
    fBody = std::string(SvcUpdates::PartSize + 1000, 'x');
    // Every 97th byte gets a value that depends on its position, for example 97 at index 97 and 40
    // at index 291 (291 - 251). Parts joined in the wrong order or from a wrong offset then change
    // the content.
    for (size_t i = 0; i < fBody.size(); i += 97) fBody[i] = static_cast<char>(i % 251);
    // The last field of the block is the release id, which the update check must report for this
    // file. The name on disk ends in ".new", unlike the name under which the file is offered.
    VersionBlock::WriteFile(fDir + "/OrvexReport.new", {"1.0.0.2", "Orvex Report", "OrvexReport", "2027010101"}, fBody);
    WriteText(fDir + "/notes.txt", "plain file");
    // In the index "file" is the name on disk and "filename" the name offered to clients. The
    // first entry leaves out the release id, the second the filename, so both fallbacks are used:
    // the version block and the name on disk.
    WriteText(fDir + "/upgrades.json", R"([
      {"file": "OrvexReport.new", "filename": "OrvexReport", "title": "Orvex Report",
       "versionString": "1.0.0.2", "releaseDate": "2027-01-01", "details": "<p>New</p>"},
      {"file": "notes.txt", "releaseId": 5, "isBeta": true, "title": "Notes", "versionString": "5",
       "releaseDate": "2027-01-02"}])");
    // If the import fails, googletest skips the test body, so no test runs against a half-filled
    // store.
    ASSERT_EQ(SvcUpdates::ImportFolder(fService->Db(), fDir), 2u);
    fToken = TokenOf(kClient);
  }

  std::string fDir, fBody, fToken;
};

TEST_F(SvcUpdatesTest, CheckForUpdatesAnswersTheListedFilesInAnyCase) {
  // The name is asked for in lower case but returned as the index spells it. One entry is
  // expected, because notes.txt is offered too but was not asked for.
  const auto r = Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", {"orvexreport"}}}, fToken);
  ASSERT_EQ(r.Status, 200);
  const TJson* list = Json::Arr(r.Body, "versionData");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const TJson& e = (*list)[0];
  EXPECT_EQ(Json::Str(e, "filename"), "OrvexReport");
  // The release id comes from the file's own version block when the index gives none.
  EXPECT_EQ(Json::Int(e, "releaseId"), 2027010101);
  EXPECT_FALSE(Json::Bool(e, "isBeta"));
  const std::string file = std::filesystem::exists(fDir + "/OrvexReport.new") ? fDir + "/OrvexReport.new" : "";
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Size and checksum cover the file as it lies on disk, version block included, and not just
  // fBody. A client can therefore check a finished download without knowing about the block.
  EXPECT_EQ(Json::Int(e, "fileSize"), static_cast<int64_t>(content.size()));
  EXPECT_EQ(Json::Str(e, "fileCheckSum"), SvcCrypto::Md5HexUpper(content.data(), content.size()));
}

TEST_F(SvcUpdatesTest, TheLogonReplyOffersTheSameEntries) {
  const auto r = Login(kClient, UserNamed(kClient).Password);
  const TJson* list = Json::Arr(r.Body, "appVersions");
  ASSERT_TRUE(list);
  // Without an import the logon reply lists one OrvexReport entry with release id 0. Two entries
  // here mean that the imported one has taken its place and does not stand beside it.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(Json::Str((*list)[1], "filename"), "notes.txt");
  EXPECT_EQ(Json::Int((*list)[1], "releaseId"), 5);
  EXPECT_TRUE(Json::Bool((*list)[1], "isBeta"));
}

TEST_F(SvcUpdatesTest, PartsFromOffsetsMakeUpTheWholeFile) {
  const auto check = Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", {"OrvexReport"}}}, fToken);
  const TJson& e = (*Json::Arr(check.Body, "versionData"))[0];
  const int64_t id = Json::Int(e, "fileId"), size = Json::Int(e, "fileSize");
  std::string got;
  int parts = 0;
  // The number of bytes received so far is the next offset, which is how a client downloads or
  // resumes. The limit of 10 ends the loop if the service keeps sending empty parts.
  while (static_cast<int64_t>(got.size()) < size && parts < 10) {
    const auto r = Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=" + std::to_string(id) +
                                   "&fileOffset=" + std::to_string(got.size()), {}, fToken);
    ASSERT_EQ(r.Status, 200);
    const auto bytes = Base64DecodeStrict(Json::Str(r.Body, "partData"));
    ASSERT_TRUE(bytes);
    got += *bytes;
    ++parts;
  }
  // The file is larger than PartSize but smaller than twice that, so one full part and one shorter
  // part must do.
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(SvcCrypto::Md5HexUpper(got.data(), got.size()), Json::Str(e, "fileCheckSum"));
  // At the end the part is empty; past it the offset is refused.
  const auto end = Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=" + std::to_string(id) +
                                   "&fileOffset=" + std::to_string(size), {}, fToken);
  EXPECT_EQ(end.Status, 200);
  EXPECT_EQ(Json::Str(end.Body, "partData"), "");
  // An offset equal to the size is the last one accepted. One more is refused, and so is a
  // negative one.
  for (const int64_t bad : {size + 1, int64_t{-1}}) {
    const auto r = Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=" + std::to_string(id) +
                                   "&fileOffset=" + std::to_string(bad), {}, fToken);
    EXPECT_EQ(r.Status, 400) << bad;
  }
}

TEST_F(SvcUpdatesTest, CallsNeedATokenAndAKnownFile) {
  EXPECT_EQ(Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", {"OrvexReport"}}}).Status, 401);
  EXPECT_EQ(Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=1&fileOffset=0").Status, 401);
  // With a valid token an unknown file id is a 404. The call above has no token and gets a 401
  // before the file matters.
  EXPECT_EQ(Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=999&fileOffset=0", {}, fToken).Status, 404);
  // fileList must be an array even for one name; a plain string is a 400.
  EXPECT_EQ(Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", "OrvexReport"}}, fToken).Status, 400);
}

TEST_F(SvcUpdatesTest, AnIndexNamingAFileOutsideTheFolderIsRefused) {
  // A path through the parent folder, an absolute path, a path into a subfolder and an empty name
  // are refused alike. An index entry has to be a plain name within the folder itself.
  for (const char* name : {"../secret", "/etc/passwd", "sub/file", ""}) {
    WriteText(fDir + "/upgrades.json", std::string(R"([{"file": ")") + name + R"("}])");
    EXPECT_THROW(SvcUpdates::ImportFolder(fService->Db(), fDir), std::runtime_error) << name;
  }
  // A refused import leaves the earlier offer as it was.
  EXPECT_EQ(Count("SELECT count(*) FROM app_files"), 2);
}


TEST_F(SvcUpdatesTest, APartFromAnyOffsetHoldsTheFilesBytesFromThere) {
  const auto check = Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", {"OrvexReport"}}}, fToken);
  const TJson& e = (*Json::Arr(check.Body, "versionData"))[0];
  const int64_t id = Json::Int(e, "fileId"), size = Json::Int(e, "fileSize");
  std::ifstream in(fDir + "/OrvexReport.new", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(static_cast<int64_t>(content.size()), size);
  const int64_t part = static_cast<int64_t>(SvcUpdates::PartSize);
  // The offsets lie on and around the part boundary. A part that starts at 1 must still hold
  // PartSize bytes and so runs across that boundary, while size - 1 must give a single byte.
  for (const int64_t offset : {int64_t{1}, int64_t{1000}, part - 1, part, part + 1, size - 1}) {
    const auto r = Call("GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=" + std::to_string(id) +
                                   "&fileOffset=" + std::to_string(offset), {}, fToken);
    ASSERT_EQ(r.Status, 200) << offset;
    const auto bytes = Base64DecodeStrict(Json::Str(r.Body, "partData"));
    ASSERT_TRUE(bytes) << offset;
    EXPECT_EQ(*bytes, content.substr(static_cast<size_t>(offset), SvcUpdates::PartSize)) << offset;
  }
}

TEST_F(SvcUpdatesTest, AnUpgradeFolderOffersTheSameProgramWithTheNextRelease) {
  const std::string client = TestSupport::NewTempDir("program") + "/OrvexReport";
  VersionBlock::WriteFile(client, {"1.0.0.1", "Orvex Report", "OrvexReport", "100"}, "code before", "code after");
  const std::string folder = TestSupport::NewTempDir("offer");
  // Without a given id the new release is the client's own plus one, so 100 becomes 101.
  EXPECT_EQ(SvcUpdates::MakeUpgradeFolder(client, folder), 101);
  std::ifstream a(client, std::ios::binary), b(folder + "/OrvexReport", std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string after((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  // The id is replaced without moving any other byte: the size stays the same, and the 11
  // characters before the block and the 10 after it are still in place.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(VersionBlock::GetReleaseId(folder + "/OrvexReport"), 101);
  EXPECT_EQ(VersionBlock::GetReleaseId(client), 100) << "the client itself is left as it was";
  EXPECT_EQ(after.substr(0, 11), "code before");
  EXPECT_EQ(after.substr(after.size() - 10), "code after");

  // The folder can be imported as it stands, so MakeUpgradeFolder must also have left the index
  // that ImportFolder reads.
  ASSERT_EQ(SvcUpdates::ImportFolder(fService->Db(), folder), 1u);
  const auto r = Call("POST", "/api/v1/appconfig-update/CheckForUpdates", {{"fileList", {"OrvexReport"}}}, fToken);
  const TJson* list = Json::Arr(r.Body, "versionData");
  ASSERT_TRUE(list && list->size() == 1u) << r.Body.dump();
  EXPECT_EQ(Json::Int((*list)[0], "releaseId"), 101);
  EXPECT_EQ(Json::Int((*list)[0], "fileSize"), static_cast<int64_t>(after.size()));

  // A given release id; a file without a version block is refused.
  EXPECT_EQ(SvcUpdates::MakeUpgradeFolder(client, folder, 500), 500);
  EXPECT_EQ(VersionBlock::GetReleaseId(folder + "/OrvexReport"), 500);
  WriteText(client, "no version block here");
  EXPECT_THROW(SvcUpdates::MakeUpgradeFolder(client, folder), std::runtime_error);
}

TEST(SvcUpdatesSchema, AStoreThatKeptWholeFilesServesThemInPartsOnceRaised) {
  const std::string path = FreshCopy();
  // Two full parts and 5 bytes, so three calls are needed. The byte pattern repeats only after 253
  // bytes, which makes a shifted part visible.
  std::string body(2 * SvcUpdates::PartSize + 5, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7) % 253);
  {
    // A store of the second version: the file's bytes in the entry's own row.
    auto db = TSvcDatabase::OpenExisting(path);
    // Turns a current store back into an old one by removing the later columns and the parts
    // table, restoring the content column and setting the version to 2. A new schema version that
    // adds something to the store may need its own step here.
    db->ExecScript(
        "ALTER TABLE users DROP COLUMN start_filter_active; ALTER TABLE users DROP COLUMN start_filter_info; "
        "DROP TABLE app_file_parts; ALTER TABLE app_files ADD COLUMN content BLOB NOT NULL DEFAULT x''; "
        "DELETE FROM app_files; UPDATE meta SET value = '2' WHERE key = 'schema_version';");
    // The three placeholders are filled in order: content, checksum, size. The fixed file id 7 is
    // the one requested below.
    db->Prepare(
          "INSERT INTO app_files (file_id, filename, release_id, title, version_string, release_date, content, "
          "file_checksum, file_size) VALUES (7, 'OrvexReport', 9, 't', 'v', '2027-01-01', ?, ?, ?)")
        .BindAll(TSqlBlob{body.data(), body.size()}, SvcCrypto::Md5HexUpper(body.data(), body.size()),
                 static_cast<int64_t>(body.size()))
        .Run();
  }
  // The inner block has closed the first connection, so the store is opened afresh, as at a
  // service start, and has to be raised from version 2. The logon that follows also reads the
  // users table, which had lost two columns.
  TSvcService service(TSvcDatabase::OpenExisting(path), TSvcOptions{3600});
  const auto& user = UserNamed(kClient);
  const auto logon = service.Handle({"POST", "/api/v1/auth/UserLogin",
                                     TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}}.dump(),
                                     "", "127.0.0.1"});
  ASSERT_EQ(logon.Status, 200);
  const std::string token = Json::Str(logon.Body, "apiToken");
  ASSERT_FALSE(token.empty()) << logon.Body.dump();
  std::string got;
  for (int parts = 0; got.size() < body.size() && parts < 10; ++parts) {
    const auto r = service.Handle({"GET", "/api/v1/appconfig-update/GetUpdatePart?fileId=7&fileOffset=" + std::to_string(got.size()),
                                   "", "Bearer " + token, "127.0.0.1"});
    ASSERT_EQ(r.Status, 200);
    const auto bytes = Base64DecodeStrict(Json::Str(r.Body, "partData"));
    // An empty part would leave the offset unchanged, so the test stops here instead of asking for
    // the same part again.
    ASSERT_TRUE(bytes && !bytes->empty());
    got += *bytes;
  }
  EXPECT_EQ(got, body);
}

}  // namespace
