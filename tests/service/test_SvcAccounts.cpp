// What the service holds of a user's account: member names as the client spells them,
// password expiry, the reset that mails a temporary password, and the upgrade setting that
// only the service may switch off.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "SvcServiceTest.h"
#include "cls_SvcAppConfig.h"
#include "cls_SvcDates.h"
#include "cls_SvcMail.h"
#include "cls_SvcRateLimit.h"
#include "cls_SvcUsers.h"

namespace {

using namespace SvcTestData;
namespace fs = std::filesystem;

const std::string kDue = "site.office@northgate.example";  // the seeded user whose password is due

// Binary mode keeps the CRLF line ends that ParseMail and TempPassword count on. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A mail of the outbox, split into its header fields and its body.
struct TMail {
  std::string Path, Text, Body;
  std::vector<std::pair<std::string, std::string>> Fields;

  // Names are compared with their exact case and the first match wins. A missing field gives a
  // marker with its name instead of an empty string, so a failed comparison shows which header was
  // absent.
  std::string Field(const std::string& name) const {
    for (const auto& [n, v] : Fields)
      if (n == name) return v;
    return "<missing " + name + ">";
  }
  // The line of the body that holds the temporary password (indented on its own).
  std::string TempPassword() const {
    // getline cuts at LF only, so each line still ends in CR. For "    abcd" plus CR the size is
    // 9, and substr(4, 4) gives "abcd". A body without an indented line gives an empty string,
    // which callers must check.
    std::istringstream lines(Body);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("    ", 0) == 0) return line.substr(4, line.size() - 5);  // without the CR
    return {};
  }
};

TMail ParseMail(const std::string& path) {
  TMail m;
  m.Path = path;
  m.Text = ReadFile(path);
  const size_t split = m.Text.find("\r\n\r\n");
  // Without a blank line the mail keeps its Path and Text, but has no fields and no body.
  if (split == std::string::npos) return m;
  m.Body = m.Text.substr(split + 4);
  // split + 2 keeps the CRLF of the last header line, so every header line ends in CR and the
  // length sum below holds for the last one too.
  std::istringstream head(m.Text.substr(0, split + 2));
  for (std::string line; std::getline(head, line);) {
    const size_t colon = line.find(": ");
    // The 3 taken off are the colon, the space and the trailing CR: "To: x" plus CR has size 6 and
    // its colon at 2, so the value is substr(4, 1), "x". A line without ": " adds no field.
    if (colon != std::string::npos) m.Fields.emplace_back(line.substr(0, colon), line.substr(colon + 2, line.size() - colon - 3));
  }
  return m;
}

class AccountTest : public ServiceTest {
 protected:
  std::vector<TMail> Mails() {
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code, an outbox that does not exist yet reads as empty instead of throwing;
    // tests look at it before any mail has been written.
    for (const auto& e : fs::directory_iterator(fService->OutboxDir(), ec)) paths.push_back(e.path().string());
    // Directory order is unspecified. Sorting makes the list repeatable, but it is an order of
    // names, not of writing.
    std::sort(paths.begin(), paths.end());
    std::vector<TMail> mails;
    for (const auto& p : paths) mails.push_back(ParseMail(p));
    return mails;
  }

  TSvcReply Reset(const std::string& email) {
    return Call("POST", "/api/v1/auth/ResetPassword", {{"emailAddress", email}});
  }

  // Resets the user's password and gives the temporary password of the mail it wrote (the
  // names of mails written in the same second do not tell their order).
  std::string ResetAndReadMail(const std::string& email) {
    // The new mail is found as the path that was not there before the reset, which works whatever
    // its name sorts next to.
    std::set<std::string> before;
    for (const auto& m : Mails()) before.insert(m.Path);
    EXPECT_EQ(Reset(email).Status, 200);
    std::vector<TMail> added;
    for (auto& m : Mails())
      if (!before.count(m.Path)) added.push_back(std::move(m));
    // EXPECT is used because ASSERT cannot return from a function that gives a value. The test
    // goes on, so the next line must cope with an empty list.
    EXPECT_EQ(added.size(), 1u);
    return added.empty() ? std::string() : added[0].TempPassword();
  }

  // Gives only the status. The token decides whose session makes the change, and the tests pass
  // tokens of different sessions of the same user to tell them apart.
  int ChangePassword(const std::string& token, const std::string& email, const std::string& oldPw,
                     const std::string& newPw) {
    return Call("PATCH", "/api/v1/auth/ChangePassword",
                {{"eMailAddress", email}, {"oldPassword", oldPw}, {"newPassword", newPw}}, token)
        .Status;
  }

  // Null means that the logon told of no change to make. The reply is often a temporary in the
  // calling expression, so do not keep the pointer beyond it.
  const TJson* NextChange(const TSvcReply& logon) { return Json::Find(logon.Body, "userInfo.nextChangeDate"); }
};

// Runs one table of calls against a single store, in order. That order matters: the checks at the
// end read what the last accepted UpdateAppSettings call stored, and the refused calls before it
// must have left no trace.
TEST_F(AccountTest, MembersAreMatchedWithTheirExactCaseOnEveryRoute) {
  const std::string token = TokenOf(kAdmin);
  const std::string password = UserNamed(kClient).Password;
  const TJson settings = SvcUsers::DefaultAppConfig();
  struct TCase {
    const char* Verb;
    const char* Target;
    TJson Body;
    bool WithToken;
    int Status;
    const char* Misspelt;  // the member the refusal names
  };
  // The logon takes two whole spellings, one starting in lower case and one in upper case, but no
  // mixture. With "appId" and "eMailAddress" beside "Password", the first spelling fits better, so
  // "Password" is the one named.
  const TCase cases[] = {
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"eMailAddress", kClient}, {"password", password}}, false, 200, ""},
      {"POST", "/api/v1/auth/UserLogin", {{"AppId", "a"}, {"EMailAddress", kClient}, {"Password", password}}, false, 200, ""},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"Emailaddress", kClient}, {"password", password}}, false, 400, "Emailaddress"},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"emailAddress", kClient}, {"password", password}}, false, 400, "emailAddress"},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"eMailAddress", kClient}, {"Password", password}}, false, 400, "Password"},
      {"POST", "/api/v1/auth/UserLogin", {{"APPID", "a"}, {"EMailAddress", kClient}, {"Password", password}}, false, 400, "APPID"},
      {"POST", "/api/v1/auth/UserLogin", {{"appid", "a"}, {"eMailAddress", kClient}, {"password", password}}, false, 400, "appid"},
      {"POST", "/api/v1/auth/ResetPassword", {{"emailAddress", "nobody@example.com"}}, false, 200, ""},
      {"POST", "/api/v1/auth/ResetPassword", {{"eMailAddress", kClient}}, false, 400, "eMailAddress"},
      {"POST", "/api/v1/auth/ResetPassword", {{"EmailAddress", kClient}}, false, 400, "EmailAddress"},
      // Past the member check, the old password is wrong.
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"oldPassword", "x"}, {"newPassword", "long enough"}}, true, 412, ""},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"EMailAddress", kAdmin}, {"oldPassword", "x"}, {"newPassword", "long enough"}}, true, 400, "EMailAddress"},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"OldPassword", "x"}, {"newPassword", "long enough"}}, true, 400, "OldPassword"},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"oldPassword", "x"}, {"newpassword", "long enough"}}, true, 400, "newpassword"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", settings, true, 200, ""},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"AutoUpgrade", "udDisabled"}}, true, 400, "AutoUpgrade"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"PDFConfig", TJson::object()}}, true, 400, "PDFConfig"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"gridConfig", {{"MaxResults", 10}}}}, true, 400, "gridConfig.MaxResults"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"pdfConfig", {{"encryptdocument", true}}}}, true, 400, "pdfConfig.encryptdocument"},
      // Members the settings do not name are kept, whatever their spelling.
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"Note", 1}}, true, 200, ""},
      {"GET", "/api/v1/auth/ping?Anything=1", TJson::object(), false, 200, ""},
  };
  for (const auto& c : cases) {
    const auto r = Call(c.Verb, c.Target, c.Body, c.WithToken ? token : std::string());
    EXPECT_EQ(r.Status, c.Status) << c.Target << " " << c.Body.dump();
    const std::string message = Json::Str(r.Body, "message");
    // An empty Misspelt marks a case whose message is not checked. The name is searched for with
    // its quotes, so a longer name that merely contains it does not count. Nested members are
    // named by their dotted path.
    if (*c.Misspelt) {
      EXPECT_NE(message.find(std::string("\"") + c.Misspelt + "\""), std::string::npos) << message;
    }
  }
  // The refused calls changed nothing: the admin's password and the last settings stand.
  EXPECT_EQ(Login(kAdmin, UserNamed(kAdmin).Password).Status, 200);
  // This logon reads the settings back from the store. "Note" is there only if the unknown member
  // went through the last accepted call untouched.
  const auto next = Login(kAdmin, UserNamed(kAdmin).Password);
  EXPECT_EQ(Json::Str(next.Body, "appConfig.autoUpgrade"), "udEnabled");
  EXPECT_EQ(Json::Int(next.Body, "appConfig.Note"), 1);
  // The one accepted reset was for an unknown address, and the two for the seeded user were
  // refused, so no mail may exist.
  EXPECT_EQ(Mails().size(), 0u);
}

// Tests MisspeltMember on its own. Only members that equal a known name apart from case can be
// misspelt: "other" and "OTHER" match nothing and pass, as does an empty object.
TEST(SvcMembers, NamesTheFirstMisspeltMemberOfTheBetterFittingSpelling) {
  const TSvcMemberSpellings spellings = {{"appId", "eMailAddress", "password"}, {"AppId", "EMailAddress", "Password"}};
  struct TCase {
    TJson Params;
    std::string Says;  // empty: accepted
  };
  // The spelling with more exact matches decides. "appId" and "password" against "EMailAddress" is
  // two to one for the first spelling, so the address is at fault; in the sixth case it is two to
  // one for the second. "PASSWORD" fits neither, and the tie goes to the first spelling.
  const TCase cases[] = {
      {{{"appId", 1}, {"eMailAddress", 1}, {"password", 1}}, ""},
      {{{"AppId", 1}, {"EMailAddress", 1}, {"Password", 1}}, ""},
      {TJson::object(), ""},
      {{{"other", 1}, {"OTHER", 2}}, ""},
      {{{"appId", 1}, {"EMailAddress", 1}, {"password", 1}},
       "The member \"EMailAddress\" is misspelt; this call spells it \"eMailAddress\""},
      {{{"AppId", 1}, {"EMailAddress", 1}, {"password", 1}},
       "The member \"password\" is misspelt; this call spells it \"Password\""},
      {{{"PASSWORD", 1}}, "The member \"PASSWORD\" is misspelt; this call spells it \"password\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MisspeltMember(c.Params, spellings).value_or(""), c.Says) << c.Params.dump();
  // Nested members are reached only through an object member of the exact name.
  const TSvcMemberSpellings nested = {{"gridConfig", "gridConfig.maxResults"}};
  EXPECT_EQ(MisspeltMember({{"gridConfig", {{"maxresults", 1}}}}, nested).value_or(""),
            "The member \"gridConfig.maxresults\" is misspelt; this call spells it \"gridConfig.maxResults\"");
  // The outer name is reported and the search stops there: the misspelt "maxresults" inside it is
  // not mentioned.
  EXPECT_EQ(MisspeltMember({{"GridConfig", {{"maxresults", 1}}}}, nested).value_or(""),
            "The member \"GridConfig\" is misspelt; this call spells it \"gridConfig\"");
  // A value that is no object, whether under a known name or as the whole body, has no members to
  // check and is let through; judging its type is not this function's task.
  EXPECT_FALSE(MisspeltMember({{"gridConfig", 5}}, nested).has_value());
  EXPECT_FALSE(MisspeltMember(TJson::array({1}), nested).has_value());
}

TEST_F(AccountTest, LogonTellsWhenThePasswordMustBeChanged) {
  fNow = SvcDates::NowUnix();  // the seeded due time follows the real clock
  const auto due = Login(kDue, UserNamed(kDue).Password);
  ASSERT_EQ(due.Status, 200);
  ASSERT_NE(NextChange(due), nullptr);
  const std::string dueText = Json::Str(due.Body, "userInfo.nextChangeDate");
  // 19 characters are date, 'T' and time to the second: 10 + 1 + 8. The fixed width, with the
  // largest unit first, is what lets the comparisons below order times as plain text.
  EXPECT_EQ(dueText.size(), 19u);
  EXPECT_EQ(SvcDates::Parse(dueText.substr(0, 10)).has_value(), true) << dueText;
  EXPECT_EQ(dueText[10], 'T');
  EXPECT_LE(dueText, SvcDates::FormatLocalDateTime(fNow));  // due: today or before
  // Together with the line above this places the due time within the last two days, since the
  // seed's exact moment is not known here.
  EXPECT_GT(dueText, SvcDates::FormatLocalDateTime(fNow - 2 * 86400));

  // Users whose passwords do not expire get no date.
  for (const auto& email : {kClient, kAdmin, kStaff, kOperator})
    EXPECT_EQ(NextChange(Login(email, UserNamed(email).Password)), nullptr) << email;

  // A change renews an expiring password for its lifetime, and leaves others without a date.
  const auto change = [&](const std::string& email) {
    // Logs on with the seeded password to get a token, so it works once per user: after the change
    // that password is no longer accepted.
    const auto logon = Login(email, UserNamed(email).Password);
    return ChangePassword(Json::Str(logon.Body, "apiToken"), email, UserNamed(email).Password, "chosen anew 1");
  };
  // Moves the clock away from the logons above, so that a new due time counted from anything but
  // the moment of the change would show.
  fNow += 3600;
  ASSERT_EQ(change(kDue), 200);
  ASSERT_EQ(change(kClient), 200);
  // The seeded lifetime is 90 days, 7,776,000 seconds from the change. The expected text is made
  // from the shifted Unix time by the same formatter, so a daylight saving change in between does
  // no harm.
  EXPECT_EQ(Json::Str(Login(kDue, "chosen anew 1").Body, "userInfo.nextChangeDate"),
            SvcDates::FormatLocalDateTime(fNow + 90 * 86400));
  EXPECT_EQ(NextChange(Login(kClient, "chosen anew 1")), nullptr);
}

// Follows one reset from the mail to the new password. The steps build on each other: the
// temporary password is taken from the mail, spent on one logon, and then given as the old
// password by the session of that logon.
TEST_F(AccountTest, AResetMailsATemporaryPasswordThatLogsOnOnceBesideTheOldOne) {
  const auto& user = UserNamed(kClient);
  // The blanks around the address must be ignored, or no user would be found and no mail written,
  // while the status would still be 200.
  ASSERT_EQ(Reset(" " + kClient + " ").Status, 200);
  const auto mails = Mails();
  ASSERT_EQ(mails.size(), 1u);
  const TMail& mail = mails[0];
  EXPECT_EQ(fs::path(mail.Path).extension(), ".eml");
  // The outbox lies beside the database file, so a store in its own directory has its own mails.
  EXPECT_EQ(fs::path(mail.Path).parent_path(), fs::path(fService->Db().Path()).parent_path() / "outbox");
  EXPECT_EQ(mail.Field("To"), "Ann Baker <" + kClient + ">");
  EXPECT_EQ(mail.Field("From"), "Orvex Portal <noreply@orvex.example>");
  EXPECT_EQ(mail.Field("Subject"), "Your Orvex Report password has been reset");
  EXPECT_EQ(mail.Field("Date"), SvcMail::DateHeader(fNow));
  EXPECT_EQ(mail.Field("Content-Type"), "text/plain; charset=UTF-8");
  struct stat st {};
  ASSERT_EQ(::stat(mail.Path.c_str(), &st), 0);
  // The mail holds a usable password in plain text, so only the owner may read it. The mask drops
  // the file type bits that st_mode also carries; the directory below is held to the same rule.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fService->OutboxDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string temp = mail.TempPassword();
  ASSERT_EQ(temp.size(), 19u) << mail.Body;
  EXPECT_NE(temp, user.Password);
  const std::string expires = SvcDates::FormatLocalDateTime(fNow + 24 * 3600);
  // The mail gives the end without the 'T' and the seconds: "2025-07-01T12:00:00" is looked for as
  // "until 2025-07-01 12:00", from the first 10 characters and the 5 from position 11.
  EXPECT_NE(mail.Body.find("until " + expires.substr(0, 10) + " " + expires.substr(11, 5)), std::string::npos)
      << mail.Body;
  // Only a hash of it is kept.
  auto plain = fService->Db().Prepare("SELECT count(*) FROM temp_passwords WHERE instr(CAST(pw_hash AS TEXT), ?)");
  plain.BindAll(temp);
  plain.Step();
  EXPECT_EQ(plain.Int(0), 0);
  // Shows that a row was there to search. With an empty table the zero above would prove nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM temp_passwords"), 1);

  // The old password keeps working, and tells of no change to make.
  const auto old = Login(kClient, user.Password);
  ASSERT_EQ(old.Status, 200);
  EXPECT_EQ(NextChange(old), nullptr);

  // A minute passes so that the next check can tell the time of the logon from the time of the
  // reset. The date given is the logon's own, which means that the change is due at once.
  fNow += 60;
  const auto withTemp = Login(kClient, temp);
  ASSERT_EQ(withTemp.Status, 200);
  EXPECT_EQ(Json::Str(withTemp.Body, "userInfo.nextChangeDate"), SvcDates::FormatLocalDateTime(fNow));
  EXPECT_EQ(Login(kClient, temp).Status, 401);        // once only
  EXPECT_EQ(Login(kClient, temp, true).Status, 401);  // the re-logon too

  // The session it logged on changes the password with it as the old one.
  const std::string token = Json::Str(withTemp.Body, "apiToken");
  // The password is spent for logging on, yet this session may still give it as the old one.
  // Otherwise a user who has forgotten the own password could never set a new one.
  EXPECT_EQ(ChangePassword(token, kClient, temp, "chosen anew 1"), 200);
  EXPECT_EQ(Login(kClient, "chosen anew 1").Status, 200);
  EXPECT_EQ(NextChange(Login(kClient, "chosen anew 1")), nullptr);
  EXPECT_EQ(Login(kClient, temp).Status, 401);
  EXPECT_EQ(Login(kClient, user.Password).Status, 401);
  // The change removes the reset's row, so neither the temporary password nor the one from before
  // works any more.
  EXPECT_EQ(Count("SELECT count(*) FROM temp_passwords"), 0);
}

TEST_F(AccountTest, ATemporaryPasswordExpiresAfterADay) {
  const int64_t start = fNow;
  struct TCase {
    int64_t After;
    int Status;
  };
  // The day is 86,400 seconds with its end excluded: a logon after 86,399 seconds passes, one
  // after exactly 86,400 does not.
  const TCase cases[] = {{0, 200}, {24 * 3600 - 1, 200}, {24 * 3600, 401}, {30 * 24 * 3600, 401}};
  for (const auto& c : cases) {
    // Sets the clock back before each reset, so that every temporary password is issued at the
    // same moment and After alone decides its age.
    fNow = start;
    const std::string temp = ResetAndReadMail(kClient);  // replaces the one before
    fNow = start + c.After;
    EXPECT_EQ(Login(kClient, temp).Status, c.Status) << c.After;
  }
}

TEST_F(AccountTest, OnlyTheLatestResetAndOnlyItsOwnSessionCount) {
  const auto& user = UserNamed(kClient);
  const std::string first = ResetAndReadMail(kClient);
  const std::string second = ResetAndReadMail(kClient);
  // Both resets happen at the same clock time, so the password may not be derived from the time
  // alone.
  EXPECT_NE(first, second);
  EXPECT_EQ(Login(kClient, first).Status, 401);

  // A session of the own password may not give the temporary one as the old password, nor may
  // the session it logged on once it has expired.
  const std::string ownToken = Json::Str(Login(kClient, user.Password).Body, "apiToken");
  // 412 is the answer to a wrong old password. The refused try does not use the temporary password
  // up, as the logon after it shows.
  EXPECT_EQ(ChangePassword(ownToken, kClient, second, "chosen anew 1"), 412);
  ASSERT_EQ(Login(kClient, second).Status, 200);
  // Tried again now that the temporary password has begun a session. The right to give it as the
  // old password belongs to that session, not to the user as a whole.
  EXPECT_EQ(ChangePassword(ownToken, kClient, second, "chosen anew 1"), 412);
  // The re-logon renews the token of the latest session, the one the temporary password began.
  fNow += 24 * 3600;
  const std::string later = Json::Str(Login(kClient, user.Password, true).Body, "apiToken");
  EXPECT_EQ(ChangePassword(later, kClient, second, "chosen anew 1"), 412);

  // A change with the own password ends a pending reset.
  const std::string third = ResetAndReadMail(kClient);
  // The token is the same one that was refused above. Only the old password differs, so it was the
  // expired temporary password that was turned down, not the session.
  EXPECT_EQ(ChangePassword(later, kClient, user.Password, "chosen anew 2"), 200);
  EXPECT_EQ(Login(kClient, third).Status, 401);
  EXPECT_EQ(Login(kClient, "chosen anew 2").Status, 200);
}

TEST_F(AccountTest, AnUnknownAddressGetsTheSameAnswerAndNoMail) {
  // The reply for a real user is the yardstick: status and body must be equal for unknown
  // addresses, so that the answer does not tell who has an account.
  const auto known = Reset(kClient);
  // Besides a plain unknown address there are an empty one, one cut short, and one with SQL in it,
  // which must be taken as a mere value and match nobody.
  for (const std::string email : {"nobody@example.com", "", "ann.baker@harrowfield", "' OR 1=1 --"}) {
    const auto unknown = Reset(email);
    EXPECT_EQ(unknown.Status, known.Status) << email;
    EXPECT_EQ(unknown.Body, known.Body) << email;
  }
  EXPECT_EQ(Mails().size(), 1u);
  EXPECT_EQ(Count("SELECT count(*) FROM temp_passwords"), 1);
  // One known and four unknown addresses make five rows: each request is recorded, whether or not
  // it found a user.
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets"), 5);
  // The address in another case is the user's, and the mail goes to the address on record.
  fService->Db().Prepare("UPDATE users SET full_name = 'Ann Baker-Other' WHERE email = ?").BindAll(kClient).Run();
  ASSERT_EQ(Reset("ANN.BAKER@harrowfield.example").Status, 200);
  const auto mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  bool toRecord = false;
  // The new name tells the second mail from the first, which went to "Ann Baker". All mails are
  // searched because their order says nothing about which came last.
  for (const auto& m : mails) toRecord = toRecord || m.Field("To") == "Ann Baker-Other <" + kClient + ">";
  EXPECT_TRUE(toRecord);
}

TEST_F(AccountTest, AResetWhoseMailCannotBeWrittenFailsAndKeepsNothing) {
  // A plain file at the outbox path keeps the directory from being made. The unnamed stream closes
  // at the end of the statement, so the file is on disk before the reset.
  std::ofstream(fService->OutboxDir()) << "a file where the outbox should be";
  const auto r = Reset(kClient);
  EXPECT_EQ(r.Status, 500);
  EXPECT_EQ(Json::Str(r.Body, "message"), "Internal Server Error");
  // The temporary password and the record of the request must both go when the mail fails; a row
  // left here would be a password nobody was told.
  EXPECT_EQ(Count("SELECT count(*) FROM temp_passwords"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets"), 0);
  EXPECT_EQ(Login(kClient, UserNamed(kClient).Password).Status, 200);
}

TEST_F(AccountTest, SettingsMayNotLiftTheServicesUpgradeLock) {
  const std::string target = "/api/v1/app-config/UpdateAppSettings";
  // Reads the setting through a fresh logon, so it shows what is stored and not what the last call
  // answered.
  const auto storedUpgrade = [&] {
    return Json::Str(Login(kAdmin, UserNamed(kAdmin).Password).Body, "appConfig.autoUpgrade");
  };
  const auto withUpgrade = [](const char* value) {
    TJson settings = SvcUsers::DefaultAppConfig();
    // Null takes the member out altogether, since leaving it out could drop the lock just as well
    // as another value. promptOnExit is the change that is looked for once a call is accepted.
    if (value) settings["autoUpgrade"] = value;
    else settings.erase("autoUpgrade");
    settings["promptOnExit"] = true;
    return settings;
  };
  const std::string token = TokenOf(kAdmin);
  TJson locked = SvcUsers::DefaultAppConfig();
  locked["autoUpgrade"] = "udServerDisabled";
  // Writes the lock straight into the user's row, past the route under test.
  fService->Db().Prepare("UPDATE users SET app_config = ? WHERE email = ?").BindAll(locked.dump(), kAdmin).Run();

  struct TCase {
    const char* Sent;  // nullptr: the member left out
    int Status;
  };
  const TCase refused[] = {{"udDisabled", 400}, {"udEnabled", 400}, {"udEnabledWithBeta", 400}, {nullptr, 400}};
  for (const auto& c : refused) {
    const auto r = Call("PATCH", target, withUpgrade(c.Sent), token);
    EXPECT_EQ(r.Status, c.Status) << (c.Sent ? c.Sent : "(none)");
    EXPECT_NE(Json::Str(r.Body, "message").find("\"autoUpgrade\""), std::string::npos);
    // Compares the whole settings as text: a refused call may not store its other members, such as
    // promptOnExit, either.
    EXPECT_EQ(Login(kAdmin, UserNamed(kAdmin).Password).Body["appConfig"].dump(), locked.dump());
  }
  // The rest of the settings may change while the lock stays.
  ASSERT_EQ(Call("PATCH", target, withUpgrade("udServerDisabled"), token).Status, 200);
  EXPECT_EQ(storedUpgrade(), "udServerDisabled");
  EXPECT_TRUE(Json::Bool(Login(kAdmin, UserNamed(kAdmin).Password).Body, "appConfig.promptOnExit"));

  // Without the lock the client chooses freely.
  const std::string other = TokenOf(kClient);
  EXPECT_EQ(Call("PATCH", target, withUpgrade("udDisabled"), other).Status, 200);
  EXPECT_EQ(Json::Str(Login(kClient, UserNamed(kClient).Password).Body, "appConfig.autoUpgrade"), "udDisabled");
}

TEST(SvcSchema, AStoreOfTheFirstVersionIsRaisedOnOpening) {
  const std::string path = FreshCopy();
  // Describes a table as text, one line per column in table order. Comparing two such texts
  // therefore checks names, types, null rules, defaults and the order of the columns. "notnull" is
  // quoted because it is also an SQL keyword.
  const auto columns = [](TSvcDatabase& db, const char* table) {
    std::string out;
    auto st = db.Prepare(std::string("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('") + table + "')");
    while (st.Step()) out += st.Text(0) + " " + st.Text(1) + " " + st.Text(2) + " " + st.Text(3) + "\n";
    return out;
  };
  std::string users, temps;
  {
    // The block closes the store before it is opened again below; the raise takes place on
    // opening.
    auto db = TSvcDatabase::OpenExisting(path);
    users = columns(*db, "users");
    temps = columns(*db, "temp_passwords");
    // Turns a current store back into one of version 1: takes out the tables and columns that the
    // raise must add, and puts back the content column that it must remove. A new schema version
    // needs its own undo here.
    db->ExecScript(
        "DROP TABLE temp_passwords; ALTER TABLE users DROP COLUMN pw_change_due; "
        "ALTER TABLE users DROP COLUMN pw_lifetime_days; "
        "ALTER TABLE users DROP COLUMN start_filter_active; ALTER TABLE users DROP COLUMN start_filter_info; "
        "DROP TABLE app_file_parts; ALTER TABLE app_files ADD COLUMN content BLOB NOT NULL DEFAULT x''; "
        "UPDATE meta SET value = '1' WHERE key = 'schema_version';");
  }
  {
    auto db = TSvcDatabase::OpenExisting(path);
    EXPECT_EQ(columns(*db, "users"), users);
    EXPECT_EQ(columns(*db, "temp_passwords"), temps);
    auto version = db->Prepare("SELECT value FROM meta WHERE key = 'schema_version'");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Text(0), std::to_string(TSvcDatabase::SchemaVersion));
    // The raised store serves: no user's password expires there.
    TSvcService service(std::move(db));
    // This user had a password that was due. The columns that said so were dropped with their
    // values, so after the raise there is no date to tell.
    const auto& user = UserNamed(kDue);
    const auto r = service.Handle({"POST", "/api/v1/auth/UserLogin",
                                   TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}}.dump(),
                                   "", ""});
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Json::Find(r.Body, "userInfo.nextChangeDate"), nullptr);
  }
  // Another version is refused with what it is.
  const std::string later = std::to_string(TSvcDatabase::SchemaVersion + 1);
  {
    auto db = TSvcDatabase::OpenExisting(path);
    db->Prepare("UPDATE meta SET value = ? WHERE key = 'schema_version'").BindAll(later).Run();
  }
  try {
    TSvcDatabase::OpenExisting(path);
    FAIL() << "a store of version " << later << " was opened";
  } catch (const TSqlError& e) {
    // The message must give both the version found and the one expected.
    const std::string expected =
        "schema version " + later + ", expected " + std::to_string(TSvcDatabase::SchemaVersion);
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

TEST_F(AccountTest, AChangedPasswordEndsTheUsersOtherSessionsButNotTheOneThatChangedIt) {
  const auto& user = UserNamed(kClient);
  // Two sessions of one user and one of another: the change may end only the first. The settings
  // call below serves as the probe, 200 for a live token and 401 for an ended one.
  const std::string other = TokenOf(kClient);
  const std::string changer = TokenOf(kClient);
  const std::string someoneElse = TokenOf(kAdmin);
  const auto settings = [&](const std::string& token) {
    return Call("PATCH", "/api/v1/app-config/UpdateAppSettings", SvcUsers::DefaultAppConfig(), token)
        .Status;
  };
  ASSERT_EQ(settings(other), 200);
  ASSERT_EQ(ChangePassword(changer, kClient, user.Password, "chosen anew 1"), 200);
  EXPECT_EQ(settings(other), 401);
  EXPECT_EQ(settings(changer), 200);
  EXPECT_EQ(settings(someoneElse), 200);
  // A refused change ends nothing.
  const std::string third = Json::Str(Login(kClient, "chosen anew 1").Body, "apiToken");
  // One refusal for a wrong old password and one for a new one that is too short, so both ways of
  // failing are shown to leave the sessions alone.
  EXPECT_EQ(ChangePassword(changer, kClient, "wrong old one", "chosen anew 2"), 412);
  EXPECT_EQ(ChangePassword(changer, kClient, "chosen anew 1", "short"), 400);
  EXPECT_EQ(settings(third), 200);
}

TEST_F(AccountTest, ANewPasswordIsCountedInCharactersAndMayNotBeBlank) {
  // Blankness is judged before length: the empty text gets the blank message, and so do eight
  // spaces, which would be long enough. Blanks inside or around other characters count, so the
  // last case has 9 characters and is accepted.
  struct TCase {
    std::string Password;
    int Status;
    std::string Message;
  } cases[] = {
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 400,
       "The new password must have at least 8 characters"},  // 7 characters in 14 bytes
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 400,
       "The new password must have at least 8 characters"},  // 5 characters in 15 bytes
      {"        ", 400, "The new password must not be blank"},
      {" \t \r\n \t \t  ", 400, "The new password must not be blank"},
      {"", 400, "The new password must not be blank"},
      {"1234567", 400, "The new password must have at least 8 characters"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 200, ""},  // 8 characters
      {"  a b c  ", 200, ""},
  };
  // Holds the password in force. Two cases are accepted, and the one after an accepted case must
  // give the password just set as its old one.
  std::string current = UserNamed(kClient).Password;
  const std::string token = TokenOf(kClient);
  for (const auto& c : cases) {
    const auto r = Call("PATCH", "/api/v1/auth/ChangePassword",
                        {{"eMailAddress", kClient}, {"oldPassword", current}, {"newPassword", c.Password}}, token);
    EXPECT_EQ(r.Status, c.Status) << c.Password;
    if (c.Status != 200) {
      EXPECT_EQ(Json::Str(r.Body, "message"), c.Message) << c.Password;
    } else {
      current = c.Password;
      EXPECT_EQ(Login(kClient, current).Status, 200);
    }
  }
}

// The password hash is the slowest part of a call: while logons hash, other calls go on.
TEST(SvcCallStoreLock, IsFreeWhileSlowWorkRunsAndHeldAgainAfter) {
  std::mutex store;
  std::unique_lock<std::mutex> held(store);
  TSvcCall call;
  call.StoreLock = &held;
  const bool freeInside = call.WithoutStore([&] {
    bool free = false;
    // The try has to come from another thread, since trying a std::mutex that the same thread
    // already holds is undefined. The join makes sure that the result is written before it is
    // read.
    std::thread([&] {
      std::unique_lock<std::mutex> other(store, std::try_to_lock);
      free = other.owns_lock();
    }).join();
    return free;
  });
  EXPECT_TRUE(freeInside);
  EXPECT_TRUE(held.owns_lock());
  // A throwing piece of work gives the lock back as well.
  EXPECT_THROW(call.WithoutStore([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(held.owns_lock());
}

TEST_F(AccountTest, FailedLogonsDoNotHoldUpOtherCalls) {
  // A dear hash for the one user, made dearer until one failed logon takes a good while, so
  // that a call held behind the hashes would stand out from scheduling noise on a busy machine.
  int iterations = 200000;
  std::chrono::steady_clock::duration oneHash{};
  for (;;) {
    // Only the count is changed and the stored hash stays as it was, so not even the right
    // password would log on now. The test needs nothing but failed logons.
    fService->Db().Prepare("UPDATE users SET pw_iterations = ? WHERE email = ?").BindAll(iterations, kClient).Run();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Login(kClient, "wrong password").Status, 401);
    oneHash = std::chrono::steady_clock::now() - start;
    // Doubling stops once a logon takes 250 ms, or at 12,800,000 iterations, reached after six
    // doublings, so a very fast machine cannot loop forever.
    if (oneHash >= std::chrono::milliseconds(250) || iterations >= 12800000) break;
    iterations *= 2;
  }

  std::atomic<int> failed{0};
  // Starts at 8 before any thread runs. Counted up by the threads instead, it could still be 0 at
  // the loop below, which would then end without a single ping.
  std::atomic<int> running{8};
  std::vector<std::thread> attackers;
  for (int i = 0; i < 8; ++i)
    attackers.emplace_back([&] {
      for (int n = 0; n < 3; ++n)
        if (Login(kClient, "wrong password " + std::to_string(n)).Status == 401) ++failed;
      --running;
    });
  std::chrono::steady_clock::duration slowest{};
  int calls = 0;
  while (running > 0) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Call("GET", "/api/v1/auth/ping").Status, 200);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& t : attackers) t.join();
  EXPECT_EQ(failed.load(), 24);
  // Without a ping the slowest time would be zero and the next check would pass for nothing.
  EXPECT_GT(calls, 0);
  // Held behind the lock, a call would wait for at least one whole hash, often several.
  EXPECT_LT(slowest, oneHash / 2);
}

}  // namespace

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // The mark lies outside the 0777 mask, so it never equals the mode of a file that exists, and a
  // missing file fails the checks below.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;  // 01000: missing
}

TEST(SvcStoreFiles, AreOwnerOnlyWhenMadeAndWhenFoundOpenToOthers) {
  // With this mask a file made in the ordinary way would be 0644, so 0600 can only come from the
  // store itself. The mask belongs to the whole process and is put back at the end.
  const mode_t oldMask = ::umask(022);
  const std::string dir = TestSupport::NewTempDir("store-modes");
  const std::string made = dir + "/made.db";
  {
    auto db = TSvcDatabase::CreateNew(made);
    // The write brings the side files into being. They are checked while the store is open,
    // because SQLite removes them when the last connection closes.
    db->Prepare("CREATE TABLE t (x)").Run();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(made + suffix), 0600u) << suffix;
  }
  // A store left readable by others (as earlier versions made them) is closed up on opening.
  const std::string found = SvcTestData::FreshCopy();
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::exists(found + suffix)) ::chmod((found + suffix).c_str(), 0644);
  {
    auto db = TSvcDatabase::OpenExisting(found);
    db->Prepare("CREATE TABLE t (x)").Run();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(found + suffix), 0600u) << suffix;
  }
  ::umask(oldMask);
}

}  // namespace

namespace {

TEST_F(AccountTest, ResetsAreLimitedPerAddressAndOverallAndTheirRecordStaysBounded) {
  // Calls Handle directly because the limit goes by the caller's address, the last member of the
  // request. The mail address is unknown, so no outbox is needed.
  const auto reset = [&](const std::string& from) {
    return fService->Handle({"POST", "/api/v1/auth/ResetPassword", TJson{{"emailAddress", "nobody@example.com"}}.dump(),
                             "", from})
        .Status;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(reset("10.0.0.1"), 200) << i;
  // Ten are allowed per address within the window; the eleventh is refused.
  EXPECT_EQ(reset("10.0.0.1"), 429);
  EXPECT_EQ(reset("10.0.0.2"), 200);  // another address still may
  fNow += 601;
  EXPECT_EQ(reset("10.0.0.1"), 200);  // the window has passed
  // Overall: 60 within the window, whatever the addresses.
  fNow += 601;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(reset("10.1.0." + std::to_string(i)), 200) << i;
  EXPECT_EQ(reset("10.2.0.1"), 429);
  // Keys whose window has passed must be dropped: only the 60 addresses of the last round may
  // remain, not those of the rounds before.
  EXPECT_LE(fService->ResetLimit().KeyCount(), 60u);
  // 10 + 1 + 1 + 60: the two refused calls leave no row.
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets"), 72);
  // A month on, the old rows are gone.
  fNow += 31 * 86400;
  EXPECT_EQ(reset("10.3.0.1"), 200);
  // The rows are cleared in the course of a reset, so only the one just made is left.
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets"), 1);
}

TEST(SvcRateLimit, KeepsNoMoreKeysThanItsBound) {
  // One call per key, a total too high to matter, a window of 600 seconds and at most 100 keys.
  // The clock moves one second per key, so hundreds are still within the window at the end and age
  // alone could not bring them down to 100.
  TSvcRateLimit limit(1, 1000000, 600, 100);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limit.Allow("k" + std::to_string(i), 1000 + i));
  EXPECT_EQ(limit.KeyCount(), 100u);
  // Was allowed at 1999 and is asked again one second later. The refusal shows that its count was
  // kept while older keys were dropped.
  EXPECT_FALSE(limit.Allow("k999", 2000));  // the latest keys are the ones kept
}

TEST_F(AccountTest, AnOverlongApplicationIdIsRefusedNotStored) {
  const auto& user = UserNamed(kClient);
  const auto logon = [&](const std::string& appId) {
    return Call("POST", "/api/v1/auth/UserLogin",
                {{"appId", appId}, {"eMailAddress", kClient}, {"password", user.Password}});
  };
  const int64_t before = Count("SELECT count(*) FROM sessions");
  // 10 MiB divided by 16, which is 655,360 characters.
  const auto r = logon(std::string(10u << 20 >> 4, 'a'));
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(Json::Str(r.Body, "message"), "The application id is too long");
  EXPECT_EQ(Count("SELECT count(*) FROM sessions"), before);
  EXPECT_EQ(logon(std::string(256, 'a')).Status, 200);
  // An id of 256 characters is accepted and stored at its full length, and no longer one is in the
  // table.
  EXPECT_EQ(Count("SELECT max(length(app_id)) FROM sessions"), 256);
}

}  // namespace
