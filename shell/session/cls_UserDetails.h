#pragma once
// The signed-on user: details and roles from the logon reply.

#include <cstdint>
#include <string>
#include <vector>

#include "cls_Json.h"

enum TBrindorAppRole { arUserAdmin, arUserComments, arRemoveOverdue, arRemoveAction, arOrvexUser };

// A set of roles.
class TBrindorAppRoles {
 public:
  TBrindorAppRoles() = default;
  TBrindorAppRoles(std::initializer_list<TBrindorAppRole> roles) {
    for (auto r : roles) Include(r);
  }
  static TBrindorAppRoles All() { return {arUserAdmin, arUserComments, arRemoveOverdue, arRemoveAction, arOrvexUser}; }
  void Include(TBrindorAppRole r) { fBits |= 1u << r; }
  bool Contains(TBrindorAppRole r) const { return (fBits >> r) & 1u; }
  bool Empty() const { return fBits == 0; }
  bool operator==(const TBrindorAppRoles&) const = default;

 private:
  unsigned fBits = 0;
};

const char* RoleName(TBrindorAppRole role);

class TBrindorUserDetails {
 public:
  int32_t UserId = -1;
  int32_t SessionId = -1;
  bool TembraUser = false;
  std::string UserName;
  std::string FullName;
  std::string EMailAddress;
  TBrindorAppRoles AppRoles;
  bool SharedAccount = false;
  std::vector<int32_t> RepSignOffList;
  double ExpiryDate = 0;
  // When the password must next be changed ("userInfo.nextChangeDate"); 0: never.
  double NextChangeDate = 0;

  // From the logon reply; members that are missing or malformed read as 0, false or empty.
  void LoadFromDataSet(const TJson* logonInfo);
  std::string ExtraInfoEncode() const;
  // An entry of the sign-off list that is not a number is skipped.
  void ExtraInfoDecode(const std::string& text);
  std::string RolesAsString() const;
  bool SignOffAllowed(int32_t ReportType) const;
  // True when the password must be changed now: a change date is set and Now (a date-time
  // value of the local clock) falls on or after its day.
  bool PasswordChangeDue(double Now) const;
};
