/*
 * Builds the full view of one report and applies the small edits a session can make to it. The
 * handlers go through CheckVisible before they read or change a report, and then work with the
 * GUID as stored. RenderedReport gathers the report row, its defects and its comments into one
 * content object, renders that to a PDF and returns it in base64 beside the flags. Failures leave
 * either as an error reply or as a thrown TSvcError.
 */
#include "cls_SvcDisplay.h"

#include <algorithm>

#include "cls_JsonHelpers.h"
#include "cls_SvcCrypto.h"
#include "cls_SvcDates.h"
#include "cls_SvcReportPdf.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcDisplay {

// Built once, on first use, and returned by reference. SetStatusValue compares against it exactly,
// so a change of spelling here changes what is accepted.
const std::vector<std::string>& StatusItems() {
  static const std::vector<std::string> items = {"",         "Under Repair", "Out of Service", "Inspection Requested",
                                                 "Scrapped", "Low Priority", "High Priority",  "Deferred"};
  return items;
}

void CheckVisible(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid) {
  // A report of another firm answers as an unknown one, so nobody learns which GUIDs exist.
  if (SvcScope::ReportAccess(db, who, reportGuid) != SvcScope::TReportAccess::Visible)
    throw TSvcError(404, "No such report");
}

// Does no visibility check of its own; the callers here run CheckVisible first. The subquery turns
// a GUID in any letter case into its stored spelling, and an unknown report gives an empty array.
// The comment GUID settles the order of comments written in the same second.
TJson CommentList(TSvcDatabase& db, const std::string& reportGuid) {
  auto comments = db.Prepare(
      "SELECT comment_date, comment_by, comment, comment_guid FROM report_comments "
      "WHERE report_guid = (SELECT report_guid FROM reports WHERE report_guid = ? COLLATE NOCASE) "
      "ORDER BY comment_date, comment_guid");
  comments.BindAll(reportGuid);
  TJson list = TJson::array();
  while (comments.Step())
    list.push_back({{"commentDate", comments.Text(0)}, {"commentBy", comments.Text(1)},
                    {"comment", comments.Text(2)}, {"commentGuid", comments.Text(3)}});
  return list;
}

TJson RenderedReport(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid) {
  CheckVisible(db, who, reportGuid);
  // The location is a LEFT JOIN because an asset may have none; its name then becomes an empty
  // text. The other joins are inner, so a missing related row yields no result and ends in the 404
  // below.
  auto st = db.Prepare(
      "SELECT r.report_guid, r.report_id, t.title, r.orientation, r.ignore_overdue, r.actions_complete, "
      "a.status, a.registration_no, a.description, a.manufacturer, a.serial_no, a.safe_working_load, "
      "c.name, r.policy_no, s.name, s.address, coalesce(l.name, ''), r.inspection_date, r.report_date, "
      "coalesce(r.next_thorough_date, ''), r.result, r.inspector, r.not_available_reason "
      "FROM reports r JOIN report_types t ON t.report_type = r.report_type "
      "JOIN assets a ON a.asset_guid = r.asset_guid JOIN sites s ON s.site_id = r.site_id "
      "JOIN policies p ON p.policy_no = r.policy_no JOIN clients c ON c.client_id = p.client_id "
      "LEFT JOIN locations l ON l.location_id = a.location_id WHERE r.report_guid = ? COLLATE NOCASE");
  st.BindAll(reportGuid);
  if (!st.Step()) throw TSvcError(404, "No such report");
  // The stored spelling, not the caller's: the defects query compares without NOCASE and would
  // find nothing for a GUID typed in another case.
  const std::string guid = st.Text(0);
  SvcReportPdf::TReportContent content;
  content.ReportId = st.Int(1);
  content.Title = st.Text(2);
  const std::string orientation = st.Text(3);
  content.Landscape = orientation == "Landscape";
  // The column numbers follow the order of the SELECT list above, counted from 0, so inserting a
  // column there shifts the numbers here and in the flags below.
  content.Facts = {{"Client", st.Text(12)},          {"Policy No", st.Text(13)},
                   {"Works", st.Text(14)},           {"Site Address", st.Text(15)},
                   {"Location", st.Text(16)},        {"Registration No", st.Text(7)},
                   {"Description", st.Text(8)},      {"Manufacturer", st.Text(9)},
                   {"Serial No", st.Text(10)},       {"Safe Working Load", st.Text(11)},
                   {"Inspection Date", st.Text(17)}, {"Report Date", st.Text(18)},
                   {"Next Thorough", st.Text(19)},   {"Result", st.Text(20)},
                   {"Inspector", st.Text(21)}};
  // This fact appears only when a reason is stored; the others are listed even when empty.
  if (!st.Text(22).empty()) content.Facts.emplace_back("Not available", st.Text(22));
  TJson reply = TJson::object();
  reply["orientation"] = orientation;
  reply["reportId"] = content.ReportId;
  reply["ignoreOverdue"] = st.Int(4) != 0;
  reply["actionsComplete"] = st.Int(5) != 0;
  reply["assetStatus"] = st.Text(6);

  auto defects = db.Prepare(
      "SELECT severity, defect, action_required, coalesce(repair_by, ''), completed FROM report_defects "
      "WHERE report_guid = ? ORDER BY seq");
  defects.BindAll(guid);
  while (defects.Step())
    content.Defects.push_back({static_cast<int>(defects.Int(0)), defects.Text(1), defects.Text(2), defects.Text(3),
                               defects.Int(4) != 0});

  TJson list = CommentList(db, guid);
  // One list serves both the PDF and the reply, and it has to be read before the move below
  // empties it. The comment GUID goes only into the reply.
  for (const TJson& c : list)
    content.Comments.push_back({Json::Str(c, "commentDate"), Json::Str(c, "commentBy"), Json::Str(c, "comment")});
  reply["commentsList"] = std::move(list);
  // Rendering comes last because it needs the facts, defects and comments already collected in
  // content.
  reply["pdfData"] = StreamToBase64(SvcReportPdf::Render(content));
  return reply;
}

namespace {

TSvcReply GetRenderedReport(TSvcService& svc, const TSvcCall& call) {
  const auto guid = call.Text("reportGuid");
  if (!guid || guid->empty()) return TSvcReply::Error(400, "missing member: reportGuid");
  return TSvcReply::Ok(RenderedReport(svc.Db(), call.User(), *guid));
}

// A random (version 4) GUID in upper case, as the service's other GUIDs.
std::string NewGuid() {
  std::vector<uint8_t> b = SvcCrypto::RandomBytes(16);
  // Sets the version digit to 4 and keeps the low four random bits: 0xA7 becomes 0x47.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  // Sets the two top bits to binary 10, so the digit is 8, 9, A or B: 0xFF becomes 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0F];
  }
  return out;
}

void CheckRole(const TSvcCall& call, const char* role) {
  if (!call.User().HasRole(role)) throw TSvcError(403, std::string("This needs the role ") + role);
}

// The report's GUID as stored, for a report the session may see.
std::string VisibleGuid(TSvcService& svc, const TSvcCall& call) {
  // Visibility is settled before the stored GUID is fetched. The callers need that spelling
  // because their UPDATE and INSERT statements use it without NOCASE.
  const auto guid = call.Text("reportGuid");
  if (!guid || guid->empty()) throw TSvcError(400, "missing member: reportGuid");
  CheckVisible(svc.Db(), call.User(), *guid);
  auto st = svc.Db().Prepare("SELECT report_guid FROM reports WHERE report_guid = ? COLLATE NOCASE");
  st.BindAll(*guid);
  if (!st.Step()) throw TSvcError(404, "No such report");
  return st.Text(0);
}

TSvcReply CommentAppend(TSvcService& svc, const TSvcCall& call) {
  // The role is tested before the report is looked up, so a session without it gets 403 whether or
  // not the report exists.
  CheckRole(call, "arUserComments");
  const std::string guid = VisibleGuid(svc, call);
  const TJson* text = call.Param("commentText");
  if (!text || !text->is_string()) return TSvcReply::Error(400, "\"commentText\" must be a text");
  // Kept exactly as typed, blanks included; only its length is limited.
  const std::string comment = text->get<std::string>();
  // size() counts bytes, so a text with accented letters reaches the limit with fewer characters.
  if (comment.size() > kMaxCommentBytes) return TSvcReply::Error(400, "The comment is too long");
  auto user = svc.Db().Prepare("SELECT full_name FROM users WHERE user_id = ?");
  user.BindAll(call.User().UserId);
  // The name is stored with the comment, so renaming the user later leaves old comments as they
  // were. Without a user row the e-mail address stands in.
  const std::string by = user.Step() ? user.Text(0) : call.User().EMail;
  svc.Db()
      .Prepare("INSERT INTO report_comments (comment_guid, report_guid, comment_date, user_id, comment_by, comment) "
               "VALUES (?, ?, ?, ?, ?, ?)")
      .BindAll(NewGuid(), guid, SvcDates::FormatLocalDateTime(svc.Now()), call.User().UserId, by, comment)
      .Run();
  // The whole list is read again, so the reply holds the new comment in its sorted place.
  return TSvcReply::Ok(CommentList(svc.Db(), guid));
}

// The two flags of a report, each behind the role that clears its alert list.
TSvcReply SetFlag(TSvcService& svc, const TSvcCall& call, const char* role, const char* column) {
  // Checks run in the order role, report, value; the UPDATE is reached only when all three pass.
  CheckRole(call, role);
  const std::string guid = VisibleGuid(svc, call);
  const auto value = call.Bool("value");
  if (!value) return TSvcReply::Error(400, "\"value\" must be true or false");
  // The column is one of our two constants.
  svc.Db()
      .Prepare(std::string("UPDATE reports SET ") + column + " = ? WHERE report_guid = ?")
      .BindAll(*value, guid)
      .Run();
  return TSvcReply::Ok();
}

TSvcReply SetRemoveOverdueFlag(TSvcService& svc, const TSvcCall& call) {
  return SetFlag(svc, call, "arRemoveOverdue", "ignore_overdue");
}

TSvcReply SetActionsCompleteFlag(TSvcService& svc, const TSvcCall& call) {
  return SetFlag(svc, call, "arRemoveAction", "actions_complete");
}

TSvcReply SetStatusValue(TSvcService& svc, const TSvcCall& call) {
  const std::string guid = VisibleGuid(svc, call);
  const TJson* value = call.Param("value");
  if (!value || !value->is_string()) return TSvcReply::Error(400, "\"value\" must be a status text");
  const std::string status = value->get<std::string>();
  const auto& items = StatusItems();
  // An exact, case-sensitive match. The empty text is in the list, so sending it clears the
  // status.
  if (std::find(items.begin(), items.end(), status) == items.end())
    return TSvcReply::Error(400, "\"" + status + "\" is not an asset status");
  // The status belongs to the asset, not to the report, so setting it through one report also
  // changes what RenderedReport shows for the asset's other reports.
  svc.Db()
      .Prepare("UPDATE assets SET status = ? WHERE asset_guid = (SELECT asset_guid FROM reports WHERE report_guid = ?)")
      .BindAll(status, guid)
      .Run();
  return TSvcReply::Ok();
}

// Each entry ties an action to its HTTP method, access level, handler and parameter names; the
// names must match those the handlers ask for.
const TSvcModule kModule("display", {
    {"GetRenderedReport", {"GET"}, TSvcAccess::Token, GetRenderedReport, {{"reportGuid"}}},
    {"CommentAppend", {"PUT"}, TSvcAccess::Token, CommentAppend, {{"reportGuid", "commentText"}}},
    {"SetRemoveOverdueFlag", {"PATCH"}, TSvcAccess::Token, SetRemoveOverdueFlag, {{"reportGuid", "value"}}},
    {"SetActionsCompleteFlag", {"PATCH"}, TSvcAccess::Token, SetActionsCompleteFlag, {{"reportGuid", "value"}}},
    {"SetStatusValue", {"PATCH"}, TSvcAccess::Token, SetStatusValue, {{"reportGuid", "value"}}},
});

}  // namespace

}  // namespace SvcDisplay
