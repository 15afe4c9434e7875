// The stand-in's "display" calls besides the rendering: comments added, the two flags and the
// asset status set, each behind its role and only on reports the session may see.
#include <gtest/gtest.h>

#include <string>

#include "SvcServiceTest.h"
#include "cls_JsonHelpers.h"
#include "cls_SvcDisplay.h"

using namespace SvcTestData;

namespace {

// Holds arUserComments, arRemoveOverdue and arRemoveAction; sees one firm.
const std::string kAllRoles = "priya.shah@caldervalley.example";

// Fixture that picks reports straight from the database and reads the changed columns back the
// same way, so a call is judged by what it stored as well as by its status.
class SvcDisplayCalls : public ServiceTest {
 protected:
  // A report the user sees, and one of another firm.
  std::string OwnReport(const std::string& email) { return ReportOf(email, true); }
  std::string ForeignReport(const std::string& email) { return ReportOf(email, false); }
  // The own flag only puts NOT in front of IN, so both kinds of report come from one query. Taking
  // the smallest guid gives the same report at each call while the data stay as they are, and
  // tests can rely on that.
  std::string ReportOf(const std::string& email, bool own) {
    auto st = fService->Db().Prepare(
        std::string("SELECT min(r.report_guid) FROM reports r WHERE r.policy_no ") + (own ? "" : "NOT ") +
        "IN (SELECT up.policy_no FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?)");
    st.BindAll(email);
    EXPECT_TRUE(st.Step());
    return st.Text(0);
  }
  // The column name is joined into the SQL since it cannot be bound, so callers pass literals
  // only. The flag comes back as the stored integer, 0 or 1.
  int64_t Flag(const char* column, const std::string& guid) {
    auto st = fService->Db().Prepare(std::string("SELECT ") + column + " FROM reports WHERE report_guid = ?");
    st.BindAll(guid);
    EXPECT_TRUE(st.Step());
    return st.Int(0);
  }
  // The status belongs to the asset, not to the report, and is reached through asset_guid. Setting
  // it by one report therefore changes it for the other reports of that asset too.
  std::string Status(const std::string& guid) {
    auto st = fService->Db().Prepare(
        "SELECT a.status FROM assets a JOIN reports r ON r.asset_guid = a.asset_guid WHERE r.report_guid = ?");
    st.BindAll(guid);
    EXPECT_TRUE(st.Step());
    return st.Text(0);
  }
  TSvcReply Rendered(const std::string& guid, const std::string& token) {
    return Call("GET", "/api/v1/display/GetRenderedReport?reportGuid=" + guid, {}, token);
  }
};

TEST_F(SvcDisplayCalls, CommentAppendKeepsTheTextAsSentAndAnswersTheWholeList) {
  const std::string token = TokenOf(kAllRoles);
  const std::string guid = OwnReport(kAllRoles);
  // The report may already have comments, so the test counts from what is there.
  const size_t before = Rendered(guid, token).Body["commentsList"].size();
  // Three texts that careless handling would change: one with spaces at both ends, an empty one,
  // and one with a line break and a character of three bytes in UTF-8.
  for (const std::string text : {"  Guard refitted.  ", "", "Line one\nLine two \xE2\x82\xAC"}) {
    const auto r = Call("PUT", "/api/v1/display/CommentAppend", {{"reportGuid", guid}, {"commentText", text}}, token);
    ASSERT_EQ(r.Status, 200) << r.Body.dump();
    ASSERT_TRUE(r.Body.is_array());
    // The reply is the whole list with the newest comment last, so the one just sent is at the
    // back.
    const TJson& last = r.Body.back();
    EXPECT_EQ(Json::Str(last, "comment"), text);
    EXPECT_EQ(Json::Str(last, "commentBy"), "Priya Shah");
    EXPECT_EQ(Json::Str(last, "commentDate"), SvcDates::FormatLocalDateTime(fNow));
    // A guid in its usual text form has 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(Json::Str(last, "commentGuid").size(), 36u);
    // The service dates comments by fNow. Moving it on a minute gives the next comment another
    // date, so a date left over from the one before would be noticed.
    fNow += 60;
  }
  // The report itself answers the same list.
  const TJson list = Rendered(guid, token).Body["commentsList"];
  EXPECT_EQ(list.size(), before + 3);
  EXPECT_EQ(Json::Str(list.back(), "comment"), "Line one\nLine two \xE2\x82\xAC");
}

TEST_F(SvcDisplayCalls, CallsAreRefusedWithoutTheirRoleOrOnAReportOutOfReach) {
  struct TCase {
    const char* Verb;
    const char* Function;
    TJson Value;
  };
  // Each value is one its call accepts, so a refusal below must come from the role, the report or
  // the token and not from the body.
  const TCase calls[] = {
      {"PUT", "CommentAppend", "text"},
      {"PATCH", "SetRemoveOverdueFlag", true},
      {"PATCH", "SetActionsCompleteFlag", true},
      {"PATCH", "SetStatusValue", "Scrapped"},
  };
  // The calls differ in the member that carries the value: commentText for CommentAppend, value
  // for the other three.
  auto body = [](const TCase& c, const std::string& guid) {
    TJson b = {{"reportGuid", guid}};
    b[std::string(c.Function) == "CommentAppend" ? "commentText" : "value"] = c.Value;
    return b;
  };
  // A user without any role: every call but the status needs one.
  const std::string plain = TokenOf(kClient);
  const std::string own = OwnReport(kClient);
  // Read before the refused calls, so the checks after the loop can show that a 403 left both
  // flags alone.
  const int64_t overdue = Flag("ignore_overdue", own), actions = Flag("actions_complete", own);
  for (const auto& c : calls) {
    // The status call needs no role, so it succeeds here and really sets the asset to Scrapped.
    const int expected = std::string(c.Function) == "SetStatusValue" ? 200 : 403;
    EXPECT_EQ(Call(c.Verb, std::string("/api/v1/display/") + c.Function, body(c, own), plain).Status, expected)
        << c.Function;
  }
  EXPECT_EQ(Flag("ignore_overdue", own), overdue);
  EXPECT_EQ(Flag("actions_complete", own), actions);
  // Comments alone do not clear alerts.
  const std::string commenter = TokenOf(kAdmin);  // arUserAdmin, arUserComments
  for (const auto& c : calls) {
    const std::string f = c.Function;
    // The report was picked for kClient, so the two 200s also need this second user to be able to
    // see it.
    const int expected = f == "CommentAppend" || f == "SetStatusValue" ? 200 : 403;
    EXPECT_EQ(Call(c.Verb, "/api/v1/display/" + f, body(c, own), commenter).Status, expected) << f;
  }
  EXPECT_EQ(Flag("ignore_overdue", own), overdue);
  // Holding every role: another firm's report and an unknown one are alike not found.
  const std::string token = TokenOf(kAllRoles);
  const std::string foreign = ForeignReport(kAllRoles);
  // The status is noted first because SetStatusValue with "Scrapped" is about to be tried on this
  // report.
  const std::string status = Status(foreign);
  for (const auto& c : calls)
    for (const std::string& guid : {foreign, std::string("no-such-report")})
      EXPECT_EQ(Call(c.Verb, std::string("/api/v1/display/") + c.Function, body(c, guid), token).Status, 404)
          << c.Function << " " << guid;
  EXPECT_EQ(Rendered(foreign, token).Status, 404);
  // The flag is compared with 0 and not with an earlier reading, so the foreign report has to
  // start with it clear.
  EXPECT_EQ(Flag("ignore_overdue", foreign), 0);
  EXPECT_EQ(Status(foreign), status);
  // Without a token nothing is answered.
  for (const auto& c : calls)
    EXPECT_EQ(Call(c.Verb, std::string("/api/v1/display/") + c.Function, body(c, own)).Status, 401) << c.Function;
}

TEST_F(SvcDisplayCalls, FlagsAreSetAndClearedAndReadBack) {
  const std::string token = TokenOf(kAllRoles);
  const std::string guid = OwnReport(kAllRoles);
  struct TCase {
    const char* Function;
    const char* Column;
    const char* Member;
  };
  for (const TCase c : {TCase{"SetRemoveOverdueFlag", "ignore_overdue", "ignoreOverdue"},
                        TCase{"SetActionsCompleteFlag", "actions_complete", "actionsComplete"}}) {
    // Going true, false, true sets and clears the flag whatever it was at the start, and the last
    // round shows that it can be set again after clearing.
    for (const bool value : {true, false, true}) {
      ASSERT_EQ(Call("PATCH", std::string("/api/v1/display/") + c.Function, {{"reportGuid", guid}, {"value", value}},
                     token)
                    .Status,
                200)
          << c.Function;
      EXPECT_EQ(Flag(c.Column, guid), value ? 1 : 0) << c.Function;
      // The same flag is a number in the table and a Boolean in the rendered report, so both forms
      // are checked.
      EXPECT_EQ(Json::Bool(Rendered(guid, token).Body, c.Member), value) << c.Function;
    }
    // Text, an empty array and null: the value must be a Boolean, and null does not count as
    // false.
    for (const TJson& bad : {TJson("maybe"), TJson(TJson::array()), TJson()})
      EXPECT_EQ(Call("PATCH", std::string("/api/v1/display/") + c.Function, {{"reportGuid", guid}, {"value", bad}},
                     token)
                    .Status,
                400)
          << c.Function << " " << bad.dump();
    // A body without reportGuid is a bad request, 400, whereas a guid that matches no report gives
    // 404.
    EXPECT_EQ(Call("PATCH", std::string("/api/v1/display/") + c.Function, {{"value", true}}, token).Status, 400);
  }
}

TEST_F(SvcDisplayCalls, StatusTakesOnlyTheEightItems) {
  const std::string token = TokenOf(kAllRoles);
  const std::string guid = OwnReport(kAllRoles);
  for (const std::string& item : ::SvcDisplay::StatusItems()) {
    ASSERT_EQ(Call("PATCH", "/api/v1/display/SetStatusValue", {{"reportGuid", guid}, {"value", item}}, token).Status,
              200)
        << item;
    EXPECT_EQ(Status(guid), item);
    EXPECT_EQ(Json::Str(Rendered(guid, token).Body, "assetStatus"), item);
  }
  // Fixes the number of items, so a change to the list has to be made here as well.
  EXPECT_EQ(::SvcDisplay::StatusItems().size(), 8u);
  const std::string last = Status(guid);
  // Items must match exactly: another case, a trailing space, an unknown word, a number and null
  // are all refused, and the status must stay at the last item the loop stored.
  for (const TJson& bad : {TJson("scrapped"), TJson("Scrapped "), TJson("Broken"), TJson(4), TJson()})
    EXPECT_EQ(Call("PATCH", "/api/v1/display/SetStatusValue", {{"reportGuid", guid}, {"value", bad}}, token).Status,
              400)
        << bad.dump();
  EXPECT_EQ(Status(guid), last);
}

TEST_F(SvcDisplayCalls, CommentTextMustBeTextOfALimitedLength) {
  const std::string token = TokenOf(kAllRoles);
  const std::string guid = OwnReport(kAllRoles);
  const size_t before = Rendered(guid, token).Body["commentsList"].size();
  struct TCase {
    TJson Text;
    int Status;
  };
  // The limit counts bytes and is inclusive: a text of exactly kMaxCommentBytes is taken, one byte
  // more is refused.
  const TCase cases[] = {
      {std::string(::SvcDisplay::kMaxCommentBytes, 'x'), 200},
      {std::string(::SvcDisplay::kMaxCommentBytes + 1, 'x'), 400},
      {42, 400},
      {TJson(), 400},
  };
  size_t added = 0;
  for (const auto& c : cases) {
    // The message shows only the first 20 characters, since the longest texts would otherwise
    // flood the test output.
    EXPECT_EQ(
        Call("PUT", "/api/v1/display/CommentAppend", {{"reportGuid", guid}, {"commentText", c.Text}}, token).Status,
        c.Status)
        << c.Text.dump().substr(0, 20);
    if (c.Status == 200) ++added;
  }
  // Here the member is left out altogether, while the null case above sends it without a value.
  EXPECT_EQ(Call("PUT", "/api/v1/display/CommentAppend", {{"reportGuid", guid}}, token).Status, 400);
  EXPECT_EQ(Rendered(guid, token).Body["commentsList"].size(), before + added);
}

}  // namespace

namespace {

// Pages of a rendered PDF: its page objects, which the PDF library writes uncompressed.
int PageObjects(const std::string& pdf) {
  int pages = 0;
  // The search text is also the start of "/Type /Pages", the entry of the page tree's inner nodes.
  // Comparing 12 characters takes in the final "s" and leaves those nodes out of the count.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  return pages;
}

TEST_F(SvcDisplayCalls, LongDefectListsRenderOnSeveralPagesAndLandscapeTypesTurned) {
  // The queries choose reports by orientation and number of defects without looking at policies,
  // so this user has to be able to see whichever report they pick.
  const std::string token = TokenOf(kOperator);
  struct TCase {
    const char* Sql;
    int MinPages;
    const char* MediaBox;
  };
  // Both boxes have the same two lengths, swapped for landscape. They are searched for as text, so
  // they must be spelled exactly as the PDF library writes its numbers.
  const TCase cases[] = {
      {"SELECT r.report_guid FROM reports r WHERE r.orientation = 'Portrait' AND (SELECT count(*) FROM report_defects d "
       "WHERE d.report_guid = r.report_guid) >= 40 ORDER BY r.report_id LIMIT 1",
       2, "/MediaBox [ 0 0 595.276 841.89001 ]"},
      {"SELECT r.report_guid FROM reports r WHERE r.orientation = 'Landscape' ORDER BY r.report_id LIMIT 1", 1,
       "/MediaBox [ 0 0 841.89001 595.276 ]"},
  };
  for (const TCase& c : cases) {
    auto st = fService->Db().Prepare(c.Sql);
    // Without a matching report there would be nothing to render, so a seed lacking one ends the
    // test here.
    ASSERT_TRUE(st.Step()) << c.Sql;
    const auto r = Rendered(st.Text(0), token);
    ASSERT_EQ(r.Status, 200);
    const auto pdf = Base64ToStream(Json::Str(r.Body, "pdfData"));
    // The decoded document is an optional and must hold a value before the checks below read
    // through it.
    ASSERT_TRUE(pdf);
    EXPECT_GE(PageObjects(*pdf), c.MinPages) << c.Sql;
    EXPECT_NE(pdf->find(c.MediaBox), std::string::npos) << c.Sql;
  }
  // Every firm has such long reports among its current ones, with comments.
  EXPECT_GE(Count("SELECT count(DISTINCT p.client_id) FROM reports r JOIN policies p ON p.policy_no = r.policy_no "
                  "WHERE r.is_current = 1 AND (SELECT count(*) FROM report_defects d WHERE d.report_guid = "
                  "r.report_guid) >= 40 AND EXISTS (SELECT 1 FROM report_comments c WHERE c.report_guid = "
                  "r.report_guid)"),
            Count("SELECT count(*) FROM clients"));
}

}  // namespace
