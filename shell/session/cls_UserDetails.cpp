/*
 * Turns the logon reply into the signed-on user's details and answers what that user may do.
 * LoadFromDataSet fills the plain members, then the roles, and hands the embedded XML text to
 * ExtraInfoDecode for the sign-off list; ExtraInfoEncode writes that list back to XML. Roles and
 * sign-off entries are added to those already held, so each load needs a fresh object.
 */
#include "cls_UserDetails.h"

#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>

#include "cls_DelimitedText.h"
#include "cls_JsonHelpers.h"
#include "cls_TextCodec.h"

namespace {
// Sets the order of names in RolesAsString and which names a logon can grant; a new role must also
// be added to RoleName and All.
constexpr TBrindorAppRole kRoles[] = {arUserAdmin, arUserComments, arRemoveOverdue, arRemoveAction, arOrvexUser};

bool ParseInt32(const std::string& text, int32_t& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no leading plus sign, so it is passed over here. The whole text must then be
  // used up: "+7" gives 7, while "7a", "+" and numbers beyond 32 bits are refused.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}
}  // namespace

const char* RoleName(TBrindorAppRole role) {
  switch (role) {
    case arUserAdmin: return "arUserAdmin";
    case arUserComments: return "arUserComments";
    case arRemoveOverdue: return "arRemoveOverdue";
    case arRemoveAction: return "arRemoveAction";
    case arOrvexUser: return "arOrvexUser";
  }
  return "";
}

void TBrindorUserDetails::LoadFromDataSet(const TJson* logonInfo) {
  if (!logonInfo) return;
  const TJson& info = *logonInfo;
  UserId = static_cast<int32_t>(Json::Int(info, "userInfo.userId"));
  UserName = Json::Str(info, "userInfo.userName");
  FullName = Json::Str(info, "userInfo.fullName");
  EMailAddress = Json::Str(info, "userInfo.eMailAddress");
  TembraUser = Json::Bool(info, "userInfo.tembraUser");
  // A Tembra user holds every role, and the reply's role list is not read. For others, names that
  // match no role are dropped.
  if (TembraUser) {
    AppRoles = TBrindorAppRoles::All();
  } else {
    for (const auto& item : SplitDelimitedText(Json::Str(info, "userInfo.applicationRoles"))) {
      for (auto role : kRoles)
        if (!item.empty() && TextCodec::EqualsNoCase(item, RoleName(role))) AppRoles.Include(role);
    }
  }
  SharedAccount = Json::Bool(info, "userInfo.sharedAccount");
  ExtraInfoDecode(Json::Str(info, "userInfo.extraInfo"));
  // An ISO date or date-time; a text that is no date reads as no date, like a missing member.
  try {
    NextChangeDate = StrToDateTimeISO(Json::Str(info, "userInfo.nextChangeDate"));
  } catch (const EConvertError&) {
    NextChangeDate = 0;
  }
}

bool TBrindorUserDetails::PasswordChangeDue(double Now) const {
  // Whole days are compared, so a change date of 45000.75 is already due at 45000.25.
  return NextChangeDate != 0 && std::floor(Now) >= std::floor(NextChangeDate);
}

void TBrindorUserDetails::ExtraInfoDecode(const std::string& text) {
  if (text.empty()) return;
  pugi::xml_document doc;
  // Text that does not parse, or that lacks the list element, leaves the sign-off list as it was.
  // The root element's name is not checked.
  if (!doc.load_string(text.c_str())) return;
  const pugi::xml_node root = doc.document_element();
  if (!root) return;
  const pugi::xml_node list = root.child("ReportSignOffList");
  if (!list) return;
  for (const auto& item : SplitDelimitedText(list.child_value())) {
    int32_t value = 0;
    if (ParseInt32(item, value)) RepSignOffList.push_back(value);
  }
}

std::string TBrindorUserDetails::ExtraInfoEncode() const {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  std::string numbers;
  // The comma goes before each number but the first: 3 and 7 become "3,7".
  for (size_t i = 0; i < RepSignOffList.size(); ++i) numbers += (i ? "," : "") + std::to_string(RepSignOffList[i]);
  doc.append_child("ExtraUserInfo").append_child("ReportSignOffList").text().set(numbers.c_str());
  std::ostringstream out;
  // Raw format with no indent keeps the XML on one line.
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

std::string TBrindorUserDetails::RolesAsString() const {
  std::string text;
  for (auto role : kRoles)
    if (AppRoles.Contains(role)) text += std::string(RoleName(role)) + ",";
  // Each name was added with a comma after it; the last comma is removed here, and an empty set
  // stays empty text.
  if (!text.empty()) text.pop_back();
  return text;
}

bool TBrindorUserDetails::SignOffAllowed(int32_t ReportType) const {
  // Tembra users may sign off every report type, whatever their list holds.
  if (TembraUser) return true;
  for (int32_t t : RepSignOffList)
    if (t == ReportType) return true;
  return false;
}
