// The stand-in's calendar and graph lists: only the session's reports, by inspection day and
// by the month an examination falls due; dates, months and years out of range are refused.
#include <gtest/gtest.h>

#include <set>

#include "SvcServiceTest.h"
#include "cls_SvcDateLists.h"

using namespace SvcTestData;

namespace {

// Checks the calendar and graph replies against report ids worked out by direct SQL on the
// service's own database. SetUp fixes the clock and takes one client's token. Ok then fetches a
// target with that token and hands back the body, Ids reduces its rows to a set of report ids, and
// Expected builds the set to compare with by matching a date prefix and keeping only reports under
// that client's policies. The comparisons are between sets, so the order of rows plays no part.
class SvcDateListsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fNow = 1751284800;  // 2025-06-30 12:00 UTC, the seed's today
    Token = TokenOf(kClient);
  }
  // Sends the client's token with the request, so the 401 checks have to go through Call directly.
  TSvcReply Get(const std::string& target) { return Call("GET", target, {}, Token); }
  // Uses EXPECT because gtest's ASSERT macros can only return from void functions. After a wrong
  // status the body is still returned, and the caller's own checks run on it.
  TJson Ok(const std::string& target) {
    const auto r = Get(target);
    EXPECT_EQ(r.Status, 200) << target << " " << r.Body.dump();
    return r.Body;
  }
  std::set<std::string> Policies() {
    auto st = fService->Db().Prepare(
        "SELECT up.policy_no FROM user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?");
    st.BindAll(kClient);
    std::set<std::string> out;
    while (st.Step()) out.insert(st.Text(0));
    return out;
  }
  // The client's report ids whose Column lies in the period (a "yyyy-mm" or "yyyy-mm-dd" prefix).
  std::set<int64_t> Expected(const char* column, const std::string& prefix, bool currentOnly = false) {
    // A column name cannot be a bound parameter, so it is joined into the SQL and must be a
    // literal from the tests. With "2025-07" the condition becomes substr(column, 1, 7) =
    // '2025-07'. A NULL date equals nothing and drops out.
    auto st = fService->Db().Prepare(std::string("SELECT report_id, policy_no, is_current FROM reports WHERE substr(") +
                                     column + ", 1, ?) = ?");
    st.BindAll(static_cast<int64_t>(prefix.size()), prefix);
    // The policies are read once, before the loop, and not again for each report.
    const auto own = Policies();
    std::set<int64_t> out;
    while (st.Step())
      if (own.count(st.Text(1)) && (!currentOnly || st.Int(2) != 0)) out.insert(st.Int(0));
    return out;
  }
  static std::set<int64_t> Ids(const TJson& rows) {
    std::set<int64_t> ids;
    for (const auto& r : rows) ids.insert(r["report"]["reportId"].get<int64_t>());
    return ids;
  }
  std::string Token;
};

TEST(SvcSelectedDay, DateWithOptionalTime) {
  struct TCase {
    const char* Text;
    const char* Day;  // nullptr: refused
  } cases[] = {
      {"2025-06-30", "2025-06-30"},          {"2025-06-30T00:00:00", "2025-06-30"},
      {"2024-02-29T23:59", "2024-02-29"},    {"2025-06-30T10:15:00.250", "2025-06-30"},
      {"", nullptr},                         {"2025-02-29", nullptr},
      {"30/06/2025", nullptr},               {"2025-06-30x", nullptr},
      {"2025-06-30T24:00:00", nullptr},      {"2025-06-30T10:61", nullptr},
      {"2025-06-30 10:15", nullptr},         {"2025-6-30", nullptr},
      {"2025-06-30T", nullptr},              {"2025-06-30T10:15:00.", nullptr},
  };
  for (const auto& c : cases) {
    // SelectedDay is called directly, without a service. The accepted cases show that a time part
    // is checked and then dropped: 2024-02-29T23:59 gives 2024-02-29, while 2025-02-29 is refused
    // because 2025 is no leap year.
    const auto day = SvcDateLists::SelectedDay(c.Text);
    // Comparing whole optionals makes an unexpected refusal a plain mismatch, where reading the
    // value of an empty one would not be allowed.
    if (c.Day)
      EXPECT_EQ(day, std::optional<std::string>(c.Day)) << c.Text;
    else
      EXPECT_FALSE(day) << c.Text;
  }
}

TEST_F(SvcDateListsTest, CalendarListsByInspectionDayAndMonth) {
  // A day of the seed with inspections of this client.
  auto st = fService->Db().Prepare("SELECT inspection_date FROM reports WHERE policy_no IN (SELECT up.policy_no FROM "
                                   "user_policies up JOIN users u ON u.user_id = up.user_id WHERE u.email = ?) "
                                   "GROUP BY inspection_date ORDER BY count(*) DESC LIMIT 1");
  // The query picks the day on which this client has the most inspections, so the test names no
  // date and does not depend on a particular one in the seed.
  st.BindAll(kClient);
  ASSERT_TRUE(st.Step());
  // Only the first ten characters are kept, "yyyy-mm-dd", so a time stored behind the date would
  // not get into the request. The month below is the first seven of them.
  const std::string day = st.Text(0).substr(0, 10);
  const TJson both = Ok("/api/v1/calendar/ReportsByDateData?selectedDate=" + day + "T09:30:00&dayDataOnly=false");
  EXPECT_EQ(Ids(both["reportsForDay"]), Expected("inspection_date", day));
  EXPECT_EQ(Ids(both["reportsForMonth"]), Expected("inspection_date", day.substr(0, 7)));
  EXPECT_FALSE(both["reportsForDay"].empty());
  // This is "at least as many in the month as on the day". It leans on the check before it: for an
  // empty day list the unsigned 0 - 1 would wrap to the largest size and this line would fail too.
  EXPECT_GT(both["reportsForMonth"].size(), both["reportsForDay"].size() - 1);
  // The day alone: no month list at all.
  const TJson dayOnly = Ok("/api/v1/calendar/ReportsByDateData?selectedDate=" + day + "&dayDataOnly=true");
  EXPECT_FALSE(dayOnly.contains("reportsForMonth"));
  EXPECT_EQ(Ids(dayOnly["reportsForDay"]), Expected("inspection_date", day));
  // A day without inspections gives empty lists.
  const TJson none = Ok("/api/v1/calendar/ReportsByDateData?selectedDate=1990-01-01&dayDataOnly=false");
  EXPECT_TRUE(none["reportsForDay"].empty());
  EXPECT_TRUE(none["reportsForMonth"].empty());
}

TEST_F(SvcDateListsTest, BadParametersAreRefused) {
  const char* targets[] = {
      "/api/v1/calendar/ReportsByDateData",
      "/api/v1/calendar/ReportsByDateData?selectedDate=2025-13-01",
      "/api/v1/calendar/ReportsByDateData?selectedDate=yesterday&dayDataOnly=false",
      "/api/v1/calendar/ReportsByDateData?selectedDate=2025-06-30&dayDataOnly=maybe",
      "/api/v1/graphing/GraphData?month=0&year=2025",
      "/api/v1/graphing/GraphData?month=13&year=2025",
      "/api/v1/graphing/GraphData?month=June&year=2025",
      "/api/v1/graphing/GraphData?year=2025",
      "/api/v1/graphing/GraphData?month=6&year=1899",
      "/api/v1/graphing/GraphData?month=6&year=10000",
      "/api/v1/graphing/GraphData?month=6&year=65535",
      "/api/v1/graphing/GraphData?month=6",
      "/api/v1/graphing/GraphData?month=6&year=2025&monthDataOnly=2",
  };
  for (const char* t : targets) EXPECT_EQ(Get(t).Status, 400) << t;
  // Without a token, nothing.
  EXPECT_EQ(Call("GET", "/api/v1/graphing/GraphData?month=6&year=2025").Status, 401);
  // Both requests without a token carry valid parameters, so 401 can come only from the missing
  // token and not from the query.
  EXPECT_EQ(Call("GET", "/api/v1/calendar/ReportsByDateData?selectedDate=2025-06-30").Status, 401);
  // The edges are taken.
  EXPECT_EQ(Get("/api/v1/graphing/GraphData?month=1&year=1900").Status, 200);
  // Together with the request before it this takes both ends of both ranges, months 1 to 12 and
  // years 1900 to 9999. Years 1899 and 10000 in the list above lie one step outside.
  EXPECT_EQ(Get("/api/v1/graphing/GraphData?month=12&year=9999").Status, 200);
}

TEST_F(SvcDateListsTest, GraphCountsAreTheDueReportsOfEachMonth) {
  const TJson reply = Ok("/api/v1/graphing/GraphData?monthDataOnly=false&month=7&year=2025");
  ASSERT_TRUE(reply["countData"].is_array());
  // The loop below indexes entries 0 to 11, so a wrong size has to end the test here.
  ASSERT_EQ(reply["countData"].size(), 12u);
  int64_t total = 0;
  for (int m = 1; m <= 12; ++m) {
    // The array counts from 0 and monthIndex from 1, so July, month 7, is entry 6.
    const TJson& e = reply["countData"][static_cast<size_t>(m - 1)];
    char month[8];
    // The zero padding is needed to match the stored prefix: 7 gives "2025-07". Seven characters
    // and the terminator just fill the buffer.
    std::snprintf(month, sizeof month, "2025-%02d", m);
    // Historics are counted while the stored setting says so (the default).
    EXPECT_EQ(e["monthIndex"], m);
    EXPECT_EQ(e["thoroughCount"], static_cast<int64_t>(Expected("next_thorough_date", month).size())) << m;
    EXPECT_EQ(e["workingCount"], static_cast<int64_t>(Expected("next_working_date", month).size())) << m;
    total += e["thoroughCount"].get<int64_t>() + e["workingCount"].get<int64_t>();
  }
  // Without this, twelve zero counts matching twelve empty sets would pass.
  EXPECT_GT(total, 0);
  // The month's list: due in July by either kind.
  std::set<int64_t> due = Expected("next_thorough_date", "2025-07");
  // A report due in July by both kinds is one id in this set, although it adds to both of July's
  // counts.
  for (int64_t id : Expected("next_working_date", "2025-07")) due.insert(id);
  EXPECT_EQ(Ids(reply["reportsList"]), due);
  // The month alone carries no counts.
  const TJson month = Ok("/api/v1/graphing/GraphData?monthDataOnly=true&month=7&year=2025");
  EXPECT_FALSE(month.contains("countData"));
  EXPECT_EQ(Ids(month["reportsList"]), due);
}

TEST_F(SvcDateListsTest, TheStoredKindsChooseTheMonthsListAndHistorics) {
  const TJson config = Ok("/api/v1/graphing/Configuration");
  EXPECT_EQ(config["includeThorough"], true);
  EXPECT_EQ(config["includeWorking"], true);
  EXPECT_EQ(config["includeHistorics"], true);
  EXPECT_TRUE(config["gridReports"].contains("availableFields"));

  ASSERT_EQ(Call("PATCH", "/api/v1/graphing/UpdateConfiguration",
                 {{"includeThorough", true}, {"includeWorking", false}, {"includeHistorics", false}}, Token)
                .Status,
            200);
  // The steps from here on build on each other: each PATCH changes what the one before it stored.
  const TJson stored = Ok("/api/v1/graphing/Configuration");
  EXPECT_EQ(stored["includeWorking"], false);
  EXPECT_EQ(stored["includeHistorics"], false);
  const TJson reply = Ok("/api/v1/graphing/GraphData?monthDataOnly=false&month=7&year=2025");
  // Only the thorough dates are expected because working is now off, and only current reports
  // because historics are off.
  EXPECT_EQ(Ids(reply["reportsList"]), Expected("next_thorough_date", "2025-07", true));
  EXPECT_EQ(reply["countData"][6]["thoroughCount"],
            static_cast<int64_t>(Expected("next_thorough_date", "2025-07", true).size()));

  // This names one setting alone. The list is expected to be empty afterwards, which also needs
  // includeWorking to have kept the false stored before.
  ASSERT_EQ(Call("PATCH", "/api/v1/graphing/UpdateConfiguration", {{"includeThorough", false}}, Token).Status, 200);
  EXPECT_TRUE(Ok("/api/v1/graphing/GraphData?monthDataOnly=true&month=7&year=2025")["reportsList"].empty());

  // A setting that is no Boolean is refused and nothing is stored.
  EXPECT_EQ(Call("PATCH", "/api/v1/graphing/UpdateConfiguration", {{"includeThorough", "yes"}}, Token).Status, 400);
  // False is what the previous PATCH stored, so "yes" was neither saved nor read as true.
  EXPECT_EQ(Ok("/api/v1/graphing/Configuration")["includeThorough"], false);
  // Another user's settings are untouched.
  EXPECT_EQ(Call("GET", "/api/v1/graphing/Configuration", {}, TokenOf(kAdmin)).Body["includeWorking"], true);
}

TEST_F(SvcDateListsTest, CalendarLayoutsAreStoredPerUser) {
  // The nested braces build an object whose listFields is an array of two objects, each with one
  // jsonBinding.
  const TJson layout = {{"listFields", {{{"jsonBinding", "reportId"}}, {{"jsonBinding", "result"}}}}};
  ASSERT_EQ(Call("PATCH", "/api/v1/calendar/UpdateConfiguration", {{"gridDay", layout}}, Token).Status, 200);
  const TJson config = Ok("/api/v1/calendar/Configuration");
  // Only listFields is compared, so the answered layout may carry further members. gridMonth was
  // never sent, yet it must come back with fields of its own.
  EXPECT_EQ(config["gridDay"]["listFields"], layout["listFields"]);
  EXPECT_TRUE(config["gridMonth"].contains("listFields"));
  EXPECT_EQ(Call("PATCH", "/api/v1/calendar/UpdateConfiguration",
                 {{"gridMonth", {{"listFields", {{{"jsonBinding", "noSuchField"}}}}}}}, Token)
                .Status,
            400);
}

}  // namespace
