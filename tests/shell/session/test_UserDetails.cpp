/*
 * Checks how a logon reply becomes a TBrindorUserDetails and what can be asked of it afterwards.
 * Reply builds the JSON, LoadFromDataSet reads it into a fresh object, and the tests compare the
 * fields, the role set and the password date. Role names arrive as one delimited text, so the
 * splitting rules are tested first, on their own. The sign-off list takes a separate path, an XML
 * text decoded and encoded by the same object.
 */
#include <gtest/gtest.h>

#include "cls_DelimitedText.h"
#include "cls_JsonHelpers.h"
#include "cls_UserDetails.h"

namespace {

// A comma and a run of blanks each end an item, and blanks around a comma belong to it, so "  a  ,
// b  " gives two items. Two commas in a row, or one at the end, give an empty item. Quotes keep
// blanks inside an item, and a doubled quote stands for one.
TEST(DelimitedText, SplitsLikeTheServiceWritesLists) {
  struct TCase { const char* Text; std::vector<std::string> Items; };
  const std::vector<TCase> cases = {
      {"", {}},
      {"a,b", {"a", "b"}},
      {"arUserAdmin, arRemoveAction,bogus", {"arUserAdmin", "arRemoveAction", "bogus"}},
      {"a b\tc", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"  a  ,  b  ", {"a", "b"}},
      {R"("a b",c)", {"a b", "c"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {R"("a"b)", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDelimitedText(c.Text), c.Items) << c.Text;
}

// Leaves out nextChangeDate, so the date test can add it or let it be absent.
TJson Reply(const std::string& roles, bool tembra = false, const std::string& extra = "") {
  return TJson{{"userInfo",
                {{"userId", 42}, {"userName", "ann"}, {"fullName", "Ann Example"}, {"eMailAddress", "ann@example.com"},
                 {"tembraUser", tembra}, {"applicationRoles", roles}, {"sharedAccount", true}, {"extraInfo", extra}}}};
}

// Unknown role names are dropped and case does not matter. With tembraUser set the user gets every
// role, whatever the list says.
TEST(UserDetails, LoadsDetailsAndRoles) {
  struct TCase { const char* Roles; bool Tembra; TBrindorAppRoles Expected; };
  const std::vector<TCase> cases = {
      {"arUserAdmin, arRemoveAction,notARole", false, {arUserAdmin, arRemoveAction}},
      {"ARUSERCOMMENTS", false, {arUserComments}},
      {"", false, {}},
      {"", true, TBrindorAppRoles::All()},
      {"arUserAdmin", true, TBrindorAppRoles::All()},
  };
  for (const auto& c : cases) {
    TBrindorUserDetails user;
    const TJson reply = Reply(c.Roles, c.Tembra);
    user.LoadFromDataSet(&reply);
    EXPECT_EQ(user.AppRoles, c.Expected) << c.Roles;
  }
  TBrindorUserDetails user;
  const TJson reply = Reply("arUserAdmin,arOrvexUser");
  user.LoadFromDataSet(&reply);
  EXPECT_EQ(user.UserId, 42);
  EXPECT_EQ(user.UserName, "ann");
  EXPECT_EQ(user.FullName, "Ann Example");
  EXPECT_EQ(user.EMailAddress, "ann@example.com");
  EXPECT_TRUE(user.SharedAccount);
  EXPECT_EQ(user.RolesAsString(), "arUserAdmin,arOrvexUser");
  EXPECT_EQ(user.SessionId, -1);  // the logon screen sets it
}

// The password's change date from the logon reply, and whether it is due now: on or after its
// day by the local clock; none, an empty or an unreadable text: never.
TEST(UserDetails, NextChangeDateAndWhenTheChangeIsDue) {
  // A fixed moment in mid-morning: 18:00 on the same day is still ahead of it and yet counts as
  // due, which shows that days are compared and not times.
  const double now = StrToDateTimeISO("2024-06-15T10:30:00");
  struct TCase {
    const char* Name;
    TJson Member;  // null: the member is absent
    bool Due;
  };
  const std::vector<TCase> cases = {
      {"due today", "2024-06-15", true},
      {"due later today", "2024-06-15T18:00:00", true},
      {"past", "2024-06-01T08:00:00", true},
      {"future", "2024-06-16", false},
      {"none", nullptr, false},
      {"empty", "", false},
      {"unreadable", "soon", false},
      {"impossible date", "2024-02-30", false},
      {"not text", 45000, false},
  };
  for (const auto& c : cases) {
    TJson reply = Reply("");
    if (!c.Member.is_null()) reply["userInfo"]["nextChangeDate"] = c.Member;
    TBrindorUserDetails user;
    user.LoadFromDataSet(&reply);
    EXPECT_EQ(user.PasswordChangeDue(now), c.Due) << c.Name;
    EXPECT_EQ(user.UserName, "ann") << c.Name;  // the rest reads as ever
  }
  TJson reply = Reply("");
  reply["userInfo"]["nextChangeDate"] = "2024-06-15T18:00:00";
  TBrindorUserDetails user;
  user.LoadFromDataSet(&reply);
  EXPECT_EQ(user.NextChangeDate, StrToDateTimeISO("2024-06-15T18:00:00"));
  // Date values count in days, so now - 1 is 10:30 on 14 June, the day before the change date.
  EXPECT_FALSE(user.PasswordChangeDue(now - 1));  // the day before
}

// Without a reply UserId reads -1, but a userId that is not a number reads 0. Members of the wrong
// type read as empty or false and do not stop the load.
TEST(UserDetails, MissingOrMalformedMembersReadAsEmpty) {
  TBrindorUserDetails user;
  user.LoadFromDataSet(nullptr);
  EXPECT_EQ(user.UserId, -1);
  const TJson odd = TJson{{"userInfo", {{"userId", "x"}, {"userName", 5}, {"tembraUser", "yes"}, {"applicationRoles", 3}}}};
  user.LoadFromDataSet(&odd);
  EXPECT_EQ(user.UserId, 0);
  EXPECT_EQ(user.UserName, "");
  EXPECT_FALSE(user.TembraUser);
  EXPECT_TRUE(user.AppRoles.Empty());
  EXPECT_EQ(user.RolesAsString(), "");
}

// The root element's name does not matter. A document that breaks off gives no items at all, not
// even the 1 already seen, and an external entity adds nothing to the list.
TEST(UserDetails, ExtraInfoSignOffList) {
  struct TCase { const char* Xml; std::vector<int32_t> List; };
  const std::vector<TCase> cases = {
      {"<ExtraUserInfo><ReportSignOffList>1,2</ReportSignOffList></ExtraUserInfo>", {1, 2}},
      {"<?xml version=\"1.0\"?><Other><ReportSignOffList>7</ReportSignOffList></Other>", {7}},
      {"<ExtraUserInfo><ReportSignOffList>3,x,4,</ReportSignOffList></ExtraUserInfo>", {3, 4}},  // bad items skipped
      {"<ExtraUserInfo/>", {}},
      {"<ExtraUserInfo><ReportSignOffList>1", {}},  // malformed document
      {"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x><ReportSignOffList>&e;</ReportSignOffList></x>", {}},
  };
  for (const auto& c : cases) {
    TBrindorUserDetails user;
    user.ExtraInfoDecode(c.Xml);
    EXPECT_EQ(user.RepSignOffList, c.List) << c.Xml;
  }

  // The ids must survive encoding and decoding, and be written with bare commas.
  TBrindorUserDetails user;
  user.RepSignOffList = {5, 9};
  TBrindorUserDetails back;
  back.ExtraInfoDecode(user.ExtraInfoEncode());
  EXPECT_EQ(back.RepSignOffList, (std::vector<int32_t>{5, 9}));
  EXPECT_NE(user.ExtraInfoEncode().find("<ReportSignOffList>5,9</ReportSignOffList>"), std::string::npos);
  EXPECT_TRUE(user.SignOffAllowed(9));
  EXPECT_FALSE(user.SignOffAllowed(1));
  // For such a user the list is not consulted: 1 is not in {5, 9} and is allowed all the same.
  user.TembraUser = true;
  EXPECT_TRUE(user.SignOffAllowed(1));
}

}  // namespace
