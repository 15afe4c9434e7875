#include "cls_SvcDisplay.h"

#include "cls_JsonHelpers.h"
#include "cls_SvcReportPdf.h"
#include "cls_SvcScope.h"
#include "cls_SvcService.h"

namespace SvcDisplay {

TJson RenderedReport(TSvcDatabase& db, const TSvcIdentity& who, const std::string& reportGuid) {
  switch (SvcScope::ReportAccess(db, who, reportGuid)) {
    case SvcScope::TReportAccess::Unknown: throw TSvcError(404, "No such report");
    case SvcScope::TReportAccess::Hidden: throw TSvcError(403, "This report is not available to this session");
    case SvcScope::TReportAccess::Visible: break;
  }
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
  const std::string guid = st.Text(0);
  SvcReportPdf::TReportContent content;
  content.ReportId = st.Int(1);
  content.Title = st.Text(2);
  const std::string orientation = st.Text(3);
  content.Landscape = orientation == "Landscape";
  content.Facts = {{"Client", st.Text(12)},          {"Policy No", st.Text(13)},
                   {"Works", st.Text(14)},           {"Site Address", st.Text(15)},
                   {"Location", st.Text(16)},        {"Registration No", st.Text(7)},
                   {"Description", st.Text(8)},      {"Manufacturer", st.Text(9)},
                   {"Serial No", st.Text(10)},       {"Safe Working Load", st.Text(11)},
                   {"Inspection Date", st.Text(17)}, {"Report Date", st.Text(18)},
                   {"Next Thorough", st.Text(19)},   {"Result", st.Text(20)},
                   {"Inspector", st.Text(21)}};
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

  auto comments = db.Prepare(
      "SELECT comment_date, comment_by, comment, comment_guid FROM report_comments "
      "WHERE report_guid = ? ORDER BY comment_date, comment_guid");
  comments.BindAll(guid);
  TJson list = TJson::array();
  while (comments.Step()) {
    content.Comments.push_back({comments.Text(0), comments.Text(1), comments.Text(2)});
    list.push_back({{"commentDate", comments.Text(0)}, {"commentBy", comments.Text(1)},
                    {"comment", comments.Text(2)}, {"commentGuid", comments.Text(3)}});
  }
  reply["commentsList"] = std::move(list);
  reply["pdfData"] = StreamToBase64(SvcReportPdf::Render(content));
  return reply;
}

namespace {

TSvcReply GetRenderedReport(TSvcService& svc, const TSvcCall& call) {
  const auto guid = call.Text("reportGuid");
  if (!guid || guid->empty()) return TSvcReply::Error(400, "missing member: reportGuid");
  return TSvcReply::Ok(RenderedReport(svc.Db(), call.User(), *guid));
}

const TSvcModule kModule("display", {
    {"GetRenderedReport", {"GET"}, TSvcAccess::Token, GetRenderedReport, {{"reportGuid"}}},
});

}  // namespace

}  // namespace SvcDisplay
