// The stand-in's asset history: one asset's reports and documents for whoever may see its
// reports, parts of stored documents, uploads and deletes, and 404 for anything out of reach.
#include <gtest/gtest.h>

#include "SvcServiceTest.h"
#include "cls_DocumentLimits.h"
#include "cls_JsonHelpers.h"

using namespace SvcTestData;

namespace {

// Runs the history calls as users of two firms, each with a demo asset, and compares the replies
// with the stored rows. DemoAsset finds a user's asset, ReportOf gives a report by which its
// history is opened, and DocOf and Content reach a document's id and its bytes. Requests go out
// with the token SetUp keeps in fToken unless a test passes another. Documents a test uploads are
// followed by the docGuid in the reply, which the calls for parts and deletes then take.
const std::string kOther = "priya.shah@caldervalley.example";  // another firm than kClient's

class SvcHistory : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fNow = 1751284800;
    fToken = TokenOf(kClient);
  }
  // An empty token stands for the first user's, so this helper cannot send a request without one.
  // The question mark is added only when there is a query.
  TSvcReply Get(const std::string& function, const std::string& query, const std::string& token = {}) {
    return Call("GET", "/api/v1/history/" + function + (query.empty() ? "" : "?" + query), {},
                token.empty() ? fToken : token);
  }
  TSvcReply Upload(const TJson& body, const std::string& token = {}) {
    return Call("PUT", "/api/v1/history/DocumentUpload", body, token.empty() ? fToken : token);
  }
  // The request names both the asset and the document, which lets a test pair an asset with a
  // document that is not its own.
  TSvcReply Delete(const std::string& asset, const std::string& doc, const std::string& token = {}) {
    return Call("DELETE", "/api/v1/history/DocumentDelete", {{"assetGuid", asset}, {"docGuid", doc}},
                token.empty() ? fToken : token);
  }
  // Gives the first column of the first row, or an empty text when there is no row. An empty arg
  // binds nothing, so it suits only SQL without a placeholder.
  std::string Text(const std::string& sql, const std::string& arg = {}) {
    auto st = fService->Db().Prepare(sql);
    if (!arg.empty()) st.BindAll(arg);
    return st.Step() ? st.Text(0) : std::string();
  }
  // The seeded demo asset of the user's firm (the one with a procedure PDF, notes and a link).
  std::string DemoAsset(const std::string& email) {
    // Goes from the document through its asset, site and policy to the user. The description picks
    // out the demo asset, and a user without one gets an empty text, which tests check before
    // going on.
    return Text("SELECT d.asset_guid FROM asset_documents d JOIN assets a ON a.asset_guid = d.asset_guid "
                "JOIN sites s ON s.site_id = a.site_id JOIN user_policies up ON up.policy_no = s.policy_no "
                "JOIN users u ON u.user_id = up.user_id WHERE u.email = ? "
                "AND d.description = 'Thorough Examination Procedure'",
                email);
  }
  std::string ReportOf(const std::string& asset) {
    // Ascending order makes this the asset's oldest report. The history covers the whole asset, so
    // any of its reports would open it.
    return Text("SELECT report_guid FROM reports WHERE asset_guid = ? ORDER BY report_date", asset);
  }
  std::string DocOf(const std::string& asset, const std::string& description) {
    // Two values have to be bound here and Text takes only one, so the statement is prepared
    // directly.
    auto st = fService->Db().Prepare("SELECT doc_guid FROM asset_documents WHERE asset_guid = ? AND description = ?");
    st.BindAll(asset, description);
    return st.Step() ? st.Text(0) : std::string();
  }
  std::string Content(const std::string& doc) {
    auto st = fService->Db().Prepare("SELECT content FROM asset_documents WHERE doc_guid = ?");
    st.BindAll(doc);
    // A missing row and a NULL content both give an empty string.
    if (!st.Step() || st.IsNull(0)) return {};
    const auto blob = st.Blob(0);
    // Built from the blob's two ends and not from a C string, so zero bytes are kept.
    return std::string(blob.begin(), blob.end());
  }
  std::string fToken;
};

TEST_F(SvcHistory, HistoryDataGivesTheAssetAllItsReportsNewestFirstAndItsDocuments) {
  const std::string asset = DemoAsset(kClient);
  ASSERT_FALSE(asset.empty());
  const auto r = Get("HistoryData", "reportGuid=" + ReportOf(asset));
  ASSERT_EQ(r.Status, 200) << r.Body.dump();
  const TJson& info = r.Body["assetInfo"];
  EXPECT_EQ(Json::Str(info, "assetGuid"), asset);
  EXPECT_EQ(Json::Str(info, "registrationNo"), Text("SELECT registration_no FROM assets WHERE asset_guid = ?", asset));
  EXPECT_EQ(Json::Str(info, "description"), Text("SELECT description FROM assets WHERE asset_guid = ?", asset));
  for (const char* member : {"company", "works", "plantBlock", "unitBlock", "location"})
    EXPECT_TRUE(info.contains(member) && info[member].is_string()) << member;
  EXPECT_FALSE(Json::Str(info, "company").empty());

  const TJson& reports = r.Body["reportHistory"];
  // The history was opened by the oldest report, yet it must list as many reports as the asset has
  // in the table.
  EXPECT_EQ(static_cast<int64_t>(reports.size()),
            std::stoll(Text("SELECT count(*) FROM reports WHERE asset_guid = ?", asset)));
  // With fewer than two reports the order check in the loop would compare nothing.
  EXPECT_GE(reports.size(), 2u);
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(Text("SELECT asset_guid FROM reports WHERE report_guid = ?", Json::Str(reports[i], "reportGuid")), asset);
    if (i > 0) {
      // The dates are compared as text, which follows time only while the year comes first, then
      // month and day. Equal dates are allowed.
      EXPECT_GE(Json::Str(reports[i - 1], "reportDate"), Json::Str(reports[i], "reportDate"));
    }
  }

  const TJson& docs = r.Body["attachedDocuments"];
  // Looking documents up by description keeps the test free of their order in the reply.
  std::map<std::string, TJson> byDescription;
  for (const auto& d : docs) byDescription[Json::Str(d, "description")] = d;
  // Asserted first because the map's operator[] would quietly add a null entry for a missing
  // description.
  ASSERT_TRUE(byDescription.count("Thorough Examination Procedure"));
  const TJson& pdf = byDescription["Thorough Examination Procedure"];
  EXPECT_FALSE(Json::Bool(pdf, "isLink"));
  EXPECT_EQ(Json::Str(pdf, "fileUnc").substr(Json::Str(pdf, "fileUnc").size() - 4), ".pdf");
  EXPECT_EQ(Json::Int(pdf, "fileSize"), static_cast<int64_t>(Content(Json::Str(pdf, "docGuid")).size()));
  // A PDF begins with these five characters, so the content is the file itself and not its base64
  // form.
  EXPECT_EQ(Content(Json::Str(pdf, "docGuid")).substr(0, 5), "%PDF-");
  ASSERT_TRUE(byDescription.count("Equipment manuals (shared folder)"));
  EXPECT_TRUE(Json::Bool(byDescription["Equipment manuals (shared folder)"], "isLink"));
  // For a link, fileUnc holds the path as given, while for a stored document it is a file name.
  EXPECT_EQ(Json::Str(byDescription["Equipment manuals (shared folder)"], "fileUnc"), "/usr/share/doc");
}

TEST_F(SvcHistory, WhatIsOutOfReachIsNotFoundLikeWhatDoesNotExist) {
  const std::string own = DemoAsset(kClient);
  const std::string foreign = DemoAsset(kOther);
  ASSERT_FALSE(foreign.empty());
  ASSERT_NE(own, foreign);
  const std::string foreignDoc = DocOf(foreign, "Thorough Examination Procedure");
  const std::string ownDoc = DocOf(own, "Load Test Certificate");
  // Has the form of a guid, so the 404s for it do not come from a malformed id. The test relies on
  // no report or document having it.
  const std::string unknown = "00000000-1111-2222-3333-444444444444";
  // The requests are sent while this array is being filled, in the order written. When the loop
  // below starts, all the deletes have already been tried.
  const struct {
    const char* Name;
    TSvcReply Reply;
  } cases[] = {
      {"history of a foreign report", Get("HistoryData", "reportGuid=" + ReportOf(foreign))},
      {"history of an unknown report", Get("HistoryData", "reportGuid=" + unknown)},
      {"part of a foreign document", Get("GetAttachDocPart", "docGuid=" + foreignDoc + "&fileOffset=0")},
      {"part of an unknown document", Get("GetAttachDocPart", "docGuid=" + unknown + "&fileOffset=0")},
      {"part of a link", Get("GetAttachDocPart", "docGuid=" + DocOf(own, "Equipment manuals (shared folder)") +
                                                     "&fileOffset=0")},
      {"upload to a foreign asset",
       Upload({{"assetGuid", foreign}, {"description", "x"}, {"isLink", true}, {"fileUnc", "/tmp/x"}})},
      {"delete of a foreign document", Delete(foreign, foreignDoc)},
      {"delete naming the own asset and a foreign document", Delete(own, foreignDoc)},
      {"delete naming a foreign asset and an own document", Delete(foreign, ownDoc)},
      {"delete of an unknown document", Delete(own, unknown)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Reply.Status, 404) << c.Name << " " << c.Reply.Body.dump();
  // The refused deletes must have left both documents in place, also where one of the two ids was
  // within the user's reach.
  EXPECT_EQ(Content(foreignDoc).substr(0, 5), "%PDF-");
  EXPECT_FALSE(Content(ownDoc).empty());
  // The other firm's user reaches its own asset.
  EXPECT_EQ(Get("HistoryData", "reportGuid=" + ReportOf(foreign), TokenOf(kOther)).Status, 200);
}

TEST_F(SvcHistory, PartsComeFromTheOffsetAndJoinToTheDocument) {
  const std::string asset = DemoAsset(kClient);
  // A document of more than two parts, with every byte value.
  std::string bytes;
  // Makes 614400 bytes. Since 7 is odd, i * 7 runs through all 256 byte values before it repeats,
  // so zero bytes and bytes above 127 pass through the base64 too.
  for (int i = 0; i < 600 * 1024; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  const auto up = Upload({{"assetGuid", asset}, {"description", "Large"}, {"isLink", false},
                          {"fileUnc", "large.bin"}, {"docData", StreamToBase64(bytes)}});
  ASSERT_EQ(up.Status, 200) << up.Body.dump();
  const std::string doc = Json::Str(up.Body, "docGuid");
  std::string joined;
  int parts = 0;
  while (static_cast<int64_t>(joined.size()) < static_cast<int64_t>(bytes.size())) {
    // The next offset is the number of bytes received so far, just as a client would go on with a
    // download.
    const auto r = Get("GetAttachDocPart", "docGuid=" + doc + "&fileOffset=" + std::to_string(joined.size()));
    ASSERT_EQ(r.Status, 200);
    const auto part = Base64DecodeStrict(Json::Str(r.Body, "partData"));
    // An empty part would leave the offset where it is and the loop would never end, so it stops
    // the test.
    ASSERT_TRUE(part && !part->empty());
    EXPECT_LE(static_cast<int64_t>(part->size()), DocumentLimits::DownloadPartSize);
    joined += *part;
    ++parts;
  }
  // 614400 bytes in parts of 262144 make two full parts and a last one of 90112.
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(joined, bytes);

  const std::string size = std::to_string(bytes.size());
  // Offsets run from 0 up to and including the size. 614399 gives the last single byte, 614400 is
  // accepted with an empty part, and 614401 is refused, as are a negative number, a word and
  // nothing at all.
  const struct {
    std::string Offset;
    int Status;
    size_t PartSize;
  } offsets[] = {{"0", 200, 256 * 1024},      {"614399", 200, 1}, {size, 200, 0},  {"-1", 400, 0},
                 {std::to_string(bytes.size() + 1), 400, 0}, {"abc", 400, 0},    {"", 400, 0}};
  for (const auto& o : offsets) {
    const auto r = Get("GetAttachDocPart", "docGuid=" + doc + "&fileOffset=" + o.Offset);
    EXPECT_EQ(r.Status, o.Status) << o.Offset;
    if (o.Status == 200) {
      // A part that does not decode counts as size 0 here, so it fails where bytes are expected.
      EXPECT_EQ(Base64ToStream(Json::Str(r.Body, "partData")).value_or("").size(), o.PartSize);
    }
  }
}

TEST_F(SvcHistory, UploadsAreCheckedBeforeAnythingIsStored) {
  const std::string asset = DemoAsset(kClient);
  const int64_t before = Count("SELECT count(*) FROM asset_documents");
  // Starts from a body the service accepts and overwrites only the members named in the changes,
  // so a refusal has one cause. A nullptr sends the member as null and does not remove it.
  auto stored = [&](TJson changes) {
    TJson body = {{"assetGuid", asset}, {"description", "Drawing"}, {"isLink", false},
                  {"fileUnc", "drawing.pdf"}, {"docData", StreamToBase64("%PDF-1.4 tiny")}};
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return Upload(body).Status;
  };
  const std::string description255(255, 'd');
  // Shows that the limit of 255 counts characters and not bytes: this text passes with 510 bytes,
  // while 256 plain letters are refused.
  std::string accented;
  for (int i = 0; i < 255; ++i) accented += "\xC3\xA9";  // 255 characters, 510 bytes
  // An empty description is refused but one of spaces is taken. The file name of a stored document
  // must carry no folder, whichever way the slashes lean.
  const struct {
    const char* Name;
    TJson Changes;
    int Status;
  } cases[] = {
      {"no description", {{"description", ""}}, 400},
      {"description too long", {{"description", description255 + "d"}}, 400},
      {"description of two lines", {{"description", "a\nb"}}, 400},
      {"description of 255 characters of two bytes", {{"description", accented}}, 200},
      {"description of spaces", {{"description", "   "}}, 200},
      {"a folder in the file name", {{"fileUnc", "../drawing.pdf"}}, 400},
      {"a Windows folder in the file name", {{"fileUnc", "C:\\x\\drawing.pdf"}}, 400},
      {"no file name", {{"fileUnc", ""}}, 400},
      {"data that is not base64", {{"docData", "%%%"}}, 400},
      {"no data", {{"docData", nullptr}}, 400},
      {"isLink missing", {{"isLink", nullptr}}, 400},
      {"base64 with line breaks", {{"docData", StreamToBase64(std::string(200, 'x'))}}, 200},
  };
  int added = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(stored(c.Changes), c.Status) << c.Name;
    if (c.Status == 200) ++added;
  }
  // Three cases are accepted, so exactly three rows may have been added. A refused upload that
  // still left a row would show here.
  EXPECT_EQ(Count("SELECT count(*) FROM asset_documents"), before + added);
}

TEST_F(SvcHistory, AStoredDocumentAndALinkAreStoredAsSentAndDeletedAgain) {
  const std::string asset = DemoAsset(kClient);
  // The length is passed because the text has a zero byte inside, at which a plain C string would
  // end. The 26 bytes are the 25 written out and the literal's own closing zero.
  const std::string bytes = std::string("line one\r\nline two\0binary", 26);
  const auto stored = Upload({{"assetGuid", asset}, {"description", "Notes"}, {"isLink", false},
                              {"fileUnc", "notes.txt"}, {"docData", StreamToBase64(bytes)}});
  ASSERT_EQ(stored.Status, 200);
  EXPECT_EQ(Json::Str(stored.Body, "description"), "Notes");
  EXPECT_EQ(Json::Str(stored.Body, "fileUnc"), "notes.txt");
  // The third argument is the opposite of what is expected, so a reply without isLink does not
  // pass. The -1 for the link's fileSize below serves the same end.
  EXPECT_FALSE(Json::Bool(stored.Body, "isLink", true));
  EXPECT_EQ(Json::Int(stored.Body, "fileSize"), 26);
  EXPECT_EQ(Content(Json::Str(stored.Body, "docGuid")), bytes);

  // The space and the ampersand are there to show that a link's path comes back exactly as sent.
  const std::string path = "/home/user/Shared Drawings/Plan & Elevation.dwg";
  const auto link = Upload({{"assetGuid", asset}, {"description", "Plan"}, {"isLink", true}, {"fileUnc", path}});
  ASSERT_EQ(link.Status, 200);
  EXPECT_TRUE(Json::Bool(link.Body, "isLink"));
  EXPECT_EQ(Json::Str(link.Body, "fileUnc"), path);
  EXPECT_EQ(Json::Int(link.Body, "fileSize", -1), 0);
  // The slash in front makes the path one character longer than MaxLinkPathLength.
  EXPECT_EQ(Upload({{"assetGuid", asset}, {"description", "Long"}, {"isLink", true},
                    {"fileUnc", "/" + std::string(DocumentLimits::MaxLinkPathLength, 'p')}})
                .Status,
            400);

  // The history shows both, last.
  const auto history = Get("HistoryData", "reportGuid=" + ReportOf(asset));
  const TJson& docs = history.Body["attachedDocuments"];
  // Needed before size() - 2 below, which would wrap round for a shorter list.
  ASSERT_GE(docs.size(), 2u);
  // The two uploads stand at the end in the order they were made, and each entry equals the whole
  // reply its upload gave, member for member.
  EXPECT_EQ(docs[docs.size() - 2], stored.Body);
  EXPECT_EQ(docs[docs.size() - 1], link.Body);

  for (const TSvcReply* r : {&stored, &link}) {
    EXPECT_EQ(Delete(asset, Json::Str(r->Body, "docGuid")).Status, 200);
    // The second delete of the same document finds nothing, so the first one really removed it.
    EXPECT_EQ(Delete(asset, Json::Str(r->Body, "docGuid")).Status, 404);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM asset_documents WHERE description IN ('Notes', 'Plan')"), 0);
}

TEST_F(SvcHistory, ADocumentLargerThanTheServiceStoresIsRefused) {
  const std::string asset = DemoAsset(kClient);
  const int64_t before = Count("SELECT count(*) FROM asset_documents");
  // One byte over the limit, counted on the decoded document. The base64 text that carries it is
  // about a third longer.
  const std::string tooLarge(static_cast<size_t>(DocumentLimits::MaxStoredDocumentSize) + 1, 'z');
  const auto r = Upload({{"assetGuid", asset}, {"description", "Huge"}, {"isLink", false}, {"fileUnc", "huge.bin"},
                         {"docData", StreamToBase64(tooLarge)}});
  // Too large a document is answered with 413, apart from the 400 that faulty members get.
  EXPECT_EQ(r.Status, 413) << r.Body.dump();
  EXPECT_EQ(Count("SELECT count(*) FROM asset_documents"), before);
}

TEST_F(SvcHistory, TheGridLayoutIsKeptPerUser) {
  const auto config = Get("Configuration", "");
  ASSERT_EQ(config.Status, 200);
  ASSERT_TRUE(config.Body.contains("gridHistory"));
  TJson layout = config.Body["gridHistory"];
  // availableFields is taken out, so the layout sent back holds only what the user may choose. It
  // is then cut to its first field, which makes it differ from a longer default.
  layout.erase("availableFields");
  layout["listFields"] = TJson::array({layout["listFields"][0]});
  EXPECT_EQ(Call("PATCH", "/api/v1/history/UpdateConfiguration", {{"gridHistory", layout}}, fToken).Status, 200);
  EXPECT_EQ(Get("Configuration", "").Body["gridHistory"]["listFields"], layout["listFields"]);
  // A field the grid does not know is refused, as it is for the calendar's layouts.
  EXPECT_EQ(Call("PATCH", "/api/v1/history/UpdateConfiguration", {{"gridHistory", {{"listFields", {"nope"}}}}}, fToken)
                .Status,
            400);
}

}  // namespace
